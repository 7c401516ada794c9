// Reading scores from files: plain XML, .mxl archives (which entry holds the score) and the
// limits of what is read.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/musicxml/musicxml.h"

namespace mx = host::musicxml;

namespace {

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A zip archive of stored (uncompressed) entries, in this order.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string local, central;
    for (const auto& [name, data] : entries) {
        const uint32_t offset = uint32_t(local.size()), crc = Crc32(data), size = uint32_t(data.size());
        Put(local, 0x04034B50u, 4);
        Put(local, 20, 2);  // version needed
        Put(local, 0, 2);   // flags
        Put(local, 0, 2);   // stored
        Put(local, 0, 4);   // time and date
        Put(local, crc, 4);
        Put(local, size, 4);
        Put(local, size, 4);
        Put(local, uint32_t(name.size()), 2);
        Put(local, 0, 2);
        local += name + data;
        Put(central, 0x02014B50u, 4);
        Put(central, 20, 2);  // made by
        Put(central, 20, 2);  // version needed
        Put(central, 0, 2);
        Put(central, 0, 2);
        Put(central, 0, 4);
        Put(central, crc, 4);
        Put(central, size, 4);
        Put(central, size, 4);
        Put(central, uint32_t(name.size()), 2);
        Put(central, 0, 2);  // extra
        Put(central, 0, 2);  // comment
        Put(central, 0, 2);  // disk
        Put(central, 0, 2);  // internal attributes
        Put(central, 0, 4);  // external attributes
        Put(central, offset, 4);
        central += name;
    }
    std::string out = local + central;
    Put(out, 0x06054B50u, 4);
    Put(out, 0, 4);
    Put(out, uint32_t(entries.size()), 2);
    Put(out, uint32_t(entries.size()), 2);
    Put(out, uint32_t(central.size()), 4);
    Put(out, uint32_t(local.size()), 4);
    Put(out, 0, 2);
    return out;
}

// The archive with the size its headers give for the entry `name` (stored, so both sizes) set
// to `size`.
std::string Declared(std::string zip, const std::string& name, uint32_t size) {
    for (const auto& [signature, at, nameAt] :
         {std::make_tuple("PK\x03\x04", size_t(18), size_t(30)), std::make_tuple("PK\x01\x02", size_t(20), size_t(46))})
        for (size_t h = zip.find(signature); h != std::string::npos; h = zip.find(signature, h + 4))
            if (zip.compare(h + nameAt, name.size(), name) == 0)
                for (size_t field : {at, at + 4})
                    for (size_t i = 0; i < 4; ++i) zip[h + field + i] = char((size >> (8 * i)) & 0xFF);
    return zip;
}

// A score of one measure whose part is named `name`, so that the entry read can be told.
std::string Named(const std::string& name) {
    return "<score-partwise><part-list><score-part id=\"P1\"><part-name>" + name +
           "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1"
           "</divisions></attributes><note><rest/><duration>4</duration></note></measure></part></score-partwise>";
}

std::string Container(const std::string& rootfile) {
    return "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"" + rootfile +
           "\"/></rootfiles></container>";
}

// The file descriptors the process has open.
int OpenDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

class ReadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/fx-import-test-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& f : written_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        written_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> written_;
};

}  // namespace

TEST_F(ReadFiles, TheArchiveEntryThatHoldsTheScore) {
    const std::string mimetype = "application/vnd.recordare.musicxml";
    // A container.xml of `size` bytes that names b.xml.
    auto container = [](size_t size) {
        const std::string c = Container("b.xml");
        return c + "<!--" + std::string(size - c.size() - 7, 'x') + "-->";
    };
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* entry;  // read; null: the archive is refused with `message`
        const char* partName;
        const char* message;
    } cases[] = {
        {"the rootfile the container names",
         {{"mimetype", mimetype},
          {"META-INF/container.xml", Container("music/second.musicxml")},
          {"first.musicxml", Named("first")},
          {"music/second.musicxml", Named("second")}},
         "music/second.musicxml",
         "second",
         nullptr},
        // Past the size the container.xml may have it is not read, and the first score file is.
        {"a container of 1 MiB",
         {{"META-INF/container.xml", container(size_t(1) << 20)}, {"a.xml", Named("a")}, {"b.xml", Named("b")}},
         "b.xml",
         "b",
         nullptr},
        {"a container of a byte more than 1 MiB",
         {{"META-INF/container.xml", container((size_t(1) << 20) + 1)}, {"a.xml", Named("a")}, {"b.xml", Named("b")}},
         "a.xml",
         "a",
         nullptr},
        {"without a container, the first .musicxml or .xml file outside META-INF",
         {{"mimetype", mimetype},
          {"META-INF/other.xml", Named("meta")},
          {"notes", "no score"},
          {"read.me", "no score"},
          {"score.xml", Named("score")},
          {"later.musicxml", Named("later")}},
         "score.xml",
         "score",
         nullptr},
        {"a container that is not XML",
         {{"META-INF/container.xml", "<container"}, {"s.musicxml", Named("s")}},
         "s.musicxml",
         "s",
         nullptr},
        {"no score in it",
         {{"mimetype", mimetype}, {"META-INF/container.xml", Container("")}, {"read.me", "x"}},
         nullptr,
         nullptr,
         ": the .mxl archive holds no score (no rootfile, no .musicxml or .xml file)"},
        {"an empty rootfile",
         {{"META-INF/container.xml", Container("empty.xml")}, {"empty.xml", ""}, {"s.musicxml", Named("s")}},
         nullptr,
         nullptr,
         ": not well-formed XML at byte 0: "},
        {"a rootfile that is not there",
         {{"META-INF/container.xml", Container("gone.musicxml")}, {"s.musicxml", Named("s")}},
         nullptr,
         nullptr,
         ": cannot read the score \"gone.musicxml\" in the .mxl archive: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("in.mxl", Zip(c.entries));
        host::Document doc;
        mx::Score score;
        const host::Done loaded = mx::Load(path, score, doc);
        if (!c.entry) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().find(path + c.message), 0u) << loaded.error();
            continue;
        }
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_TRUE(score.compressed);
        EXPECT_EQ(score.archive, Zip(c.entries));
        EXPECT_EQ(score.archiveEntry, c.entry);
        ASSERT_EQ(score.staves.size(), 1u);
        EXPECT_EQ(score.staves[0].partName, c.partName);
    }
}

TEST_F(ReadFiles, AnArchiveEntryThatFailsItsChecksumIsRefused) {
    const std::string zip = Zip({{"s.musicxml", Named("s")}, {"t.xml", Named("t")}});
    std::string changed = zip;  // the part name "s" made "r", still a score
    changed[changed.find("<part-name>s<") + 11] = 'r';
    const uint32_t size = uint32_t(Named("s").size());
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"a byte changed", changed},
        {"a size that reaches into the next entry", Declared(zip, "s.musicxml", size + 10)},
        {"a size that ends before the score does", Declared(zip, "s.musicxml", size - 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("in.mxl", c.archive);
        host::Document doc;
        mx::Score score;
        const host::Done loaded = mx::Load(path, score, doc);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), path + ": cannot read the score \"s.musicxml\" in the .mxl archive: CRC error");
    }
}

TEST_F(ReadFiles, ArchivesAreToldByTheirFirstFourBytes) {
    host::Document doc;
    mx::Score score;
    // Four bytes that start an archive and nothing after them: a broken archive, not XML.
    const std::string path = Write("short.mxl", "PK\x03\x04");
    const host::Done loaded = mx::Load(path, score, doc);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), path + ": not a readable .mxl archive (Not a zip archive)");
    // A plain score read from a file keeps nothing of an archive read before.
    ASSERT_TRUE(mx::Load(Write("a.mxl", Zip({{"a.xml", Named("a")}})), score, doc));
    ASSERT_TRUE(mx::Load(Write("plain.musicxml", Named("plain")), score, doc));
    EXPECT_FALSE(score.compressed);
    EXPECT_EQ(score.archiveEntry, "");
    EXPECT_EQ(score.archive, "");
    EXPECT_EQ(score.staves.at(0).partName, "plain");
}

TEST_F(ReadFiles, FilesUpToTheLimitAreReadWhole) {
    const int descriptors = OpenDescriptors();
    const size_t limit = (size_t(1) << 20) + 5;  // shown as "1 MiB"
    const std::string fits(limit, 'a');
    std::string varied = fits;
    for (size_t i = 0; i < varied.size(); i += 4093) varied[i] = char('b' + i % 7);
    host::Result<std::string> read = mx::ReadFileLimited(Write("fits", varied), limit);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, varied);
    host::Result<std::string> empty = mx::ReadFileLimited(Write("empty", ""), limit);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, "");
    const std::string over = Write("over", fits + "z");
    host::Result<std::string> tooLarge = mx::ReadFileLimited(over, limit);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error(), over + ": larger than the limit of 1 MiB");
    host::Result<std::string> folder = mx::ReadFileLimited(dir_, limit);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), dir_ + ": is a folder, not a file");
    EXPECT_EQ(OpenDescriptors(), descriptors);  // none is left open
}

TEST_F(ReadFiles, AFileLargerThanMemoryCanHoldIsClosed) {
    // A sparse file larger than a string can hold (in a 32-bit process), under a limit that
    // lets it through: the exception passes to the caller, and the file is closed.
    if (std::string().max_size() > (size_t(1) << 30)) GTEST_SKIP() << "strings hold more in this build";
    const int descriptors = OpenDescriptors();
    const std::string huge = Write("huge", "");
    ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 30), 0);
    EXPECT_ANY_THROW(mx::ReadFileLimited(huge, size_t(-1) / 2));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ReadFiles, APipeIsReadInStepsUpToTheLimit) {
    const size_t limit = size_t(2) << 20;  // where the steps' room meets the limit
    // More than the first steps' room; the last case goes one byte past the limit.
    for (size_t size : {size_t(200000), limit, limit + 1}) {
        SCOPED_TRACE(size);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string bytes(size, 'p');
        for (size_t i = 0; i < size; i += 65521) bytes[i] = char('A' + i % 26);
        std::thread writer([&] {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            close(fds[1]);
        });
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);
        // An interruption the caller met before is not taken for one of these reads.
        errno = EINTR;
        host::Result<std::string> read = mx::ReadFileLimited(path, limit);
        close(fds[0]);
        writer.join();
        if (size <= limit) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, bytes);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), path + ": larger than the limit of 2 MiB");
        }
    }
}
