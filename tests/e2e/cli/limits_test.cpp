// fxhost at the edges of what the host numbers in 16 bits, with outputs that are one file under
// two names, with output names near the file-name limit, and with inspect's messages and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

const std::string kFixtures = FIXTURES_DIR;
const std::string kPlain = kFixtures + "/plain.xml";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Result {
    int status = -1;
    std::string out, err;
};

// One part, one measure of 4/4 holding `notes`.
std::string Score(const std::string& notes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n"
           "<part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>\n"
           "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>\n" +
           notes + "</measure></part></score-partwise>\n";
}

const std::string kUnchangedRatio =
    "<time-modification><actual-notes>1</actual-notes><normal-notes>1</normal-notes></time-modification>";

class Limits : public ::testing::Test {
protected:
    void SetUp() override {
        // Thousands of small files are written: a folder in memory, where there is one, spares
        // the disk their syncs.
        const std::string base =
            Exists("/dev/shm") && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ::testing::TempDir();
        std::string pattern = base + "/fxhost-limits-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs fxhost in the test's folder; `args` is shell text (globs expand there).
    Result Run(const std::string& args, const std::string& redirect = "") {
        Result r;
        const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
        const std::string streams = redirect.empty() ? " >'" + out + "'" : " " + redirect;
        const int raw = std::system(
            ("cd '" + dir_ + "' && " + std::string(FXHOST_PATH) + " " + args + streams + " 2>'" + err + "'").c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    std::string dir_;
};

// Each edge is refused by name (status 2, no output) or handled (every result written as a run
// of one score writes it).
TEST_F(Limits, SixteenBitEdgesAreRefusedByNameOrHandled) {
    std::string oneRest = "<note><rest/><duration>4</duration>" + kUnchangedRatio + "<notations>";
    for (int k = 1; k <= 32768; ++k) oneRest += "<tuplet type=\"start\" number=\"" + std::to_string(k) + "\"/>";
    oneRest += "</notations></note>\n";
    std::string pairs;
    for (int k = 0; k < 16384; ++k)
        pairs += "<note><rest/><duration>1</duration>" + kUnchangedRatio +
                 "<notations><tuplet type=\"start\" number=\"1\"/><tuplet type=\"start\" number=\"2\"/>"
                 "<tuplet type=\"stop\" number=\"2\"/><tuplet type=\"stop\" number=\"1\"/></notations></note>\n";
    const struct Edge {
        const char* what;
        std::function<std::string()> prepare;  // writes the inputs, gives the arguments
        int status;
        const char* says;
        const char* written;  // a result that must exist afterwards, or null for none at all
    } edges[] = {
        {"32768 tuplet starts on one rest",
         [&] {
             WriteFile(Path("one.musicxml"), Score(oneRest));
             return std::string("conceal one.musicxml -o out.musicxml");
         },
         2, "staff 1, measure 1, layer 1: more than 32767 tuplets", nullptr},
        {"two tuplet starts on each of 16384 rests",
         [&] {
             WriteFile(Path("pairs.musicxml"), Score(pairs));
             return std::string("conceal pairs.musicxml -o out.musicxml");
         },
         2, "staff 1, measure 1, layer 1: more than 32767 tuplets", nullptr},
        {"inspect of a frame beyond the counts", [&] { return std::string("inspect pairs.musicxml"); }, 2,
         "staff 1, measure 1, layer 1: more than 32767 tuplets", nullptr},
        {"32768 scores in one run (more than the host's document numbers)",
         [&] {
             mkdir(Path("in").c_str(), 0777);
             mkdir(Path("many").c_str(), 0777);
             WriteFile(Path("in/s0.xml"), ReadFile(kPlain));
             for (int k = 1; k < 32768; ++k)
                 EXPECT_EQ(link(Path("in/s0.xml").c_str(), Path("in/s" + std::to_string(k) + ".xml").c_str()), 0);
             return std::string("conceal in/*.xml -o many");
         },
         0, "32768 files: 32768 written, 0 bad input, 0 not written, 0 refused", "many/s32767.xml"},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.what);
        const Result r = Run(e.prepare());
        EXPECT_EQ(r.status, e.status) << r.err.substr(0, 2000);
        EXPECT_NE((r.out + r.err).find(e.says), std::string::npos) << r.err.substr(0, 2000);
        if (e.written) {
            EXPECT_TRUE(Exists(Path(e.written)));
        }
        EXPECT_FALSE(Exists(Path("out.musicxml")));
    }
    // The last score of the run was concealed as the first was, and as a run of one does.
    const Result single = Run("conceal in/s0.xml -o single.xml");
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_NE(ReadFile(Path("single.xml")), ReadFile(kPlain));
    EXPECT_EQ(ReadFile(Path("many/s32767.xml")), ReadFile(Path("single.xml")));
    EXPECT_EQ(ReadFile(Path("many/s1.xml")), ReadFile(Path("single.xml")));
}

// Two outputs of one run that are one file are refused before anything is written: a symbolic
// link to another output, a hard link, a link to an output not written yet.
TEST_F(Limits, TwoOutputsOnOneFileAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        const char* make;  // shell text run in out/ before the run
    } cases[] = {
        {"a symbolic link to the other output", "echo old > b.musicxml && ln -s b.musicxml a.musicxml"},
        {"a hard link", "echo old > b.musicxml && ln b.musicxml a.musicxml"},
        {"a link to an output not there yet", "ln -s b.musicxml a.musicxml"},
        {"a link through a folder link",
         "mkdir real && echo old > real/b.musicxml && ln -s real via && "
         "ln -s via/b.musicxml b.musicxml && ln -s real/b.musicxml a.musicxml"},
    };
    mkdir(Path("x").c_str(), 0777);
    WriteFile(Path("x/a.musicxml"), ReadFile(kPlain));
    WriteFile(Path("x/b.musicxml"), ReadFile(kPlain));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(
            ("rm -rf '" + Path("out") + "' && mkdir '" + Path("out") + "' && cd '" + Path("out") + "' && " + c.make)
                .c_str());
        const std::string before = ReadFile(Path("out/b.musicxml"));
        const Result r = Run("conceal x/a.musicxml x/b.musicxml -o out");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("are the same file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(Path("out/b.musicxml")), before);
    }
}

// A legal name of 250 bytes (and one of 255) can be written: the temporary name beside it is
// cut to the limit. Single runs, runs over many scores and convert, both ways.
TEST_F(Limits, LongOutputNamesAreWritten) {
    const std::string name250 = std::string(241, 'n') + ".musicxml";
    const std::string name255 = std::string(246, 'm') + ".musicxml";
    const std::string json250 = std::string(245, 'j') + ".json";
    ASSERT_EQ(name250.size(), 250u);
    mkdir(Path("in").c_str(), 0777);
    mkdir(Path("out").c_str(), 0777);
    mkdir(Path("back").c_str(), 0777);
    WriteFile(Path("in/" + name250), ReadFile(kPlain));
    const struct {
        std::string args, output;
    } cases[] = {
        {"conceal in/" + name250 + " -o " + name250, name250},
        {"conceal in/" + name250 + " -o " + name255, name255},
        {"conceal in/" + name250 + " -o out", "out/" + name250},
        {"convert in/" + name250 + " -o " + json250, json250},
        {"convert " + json250 + " -o back/" + name250, "back/" + name250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.substr(0, 20) + "...");
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Exists(Path(c.output)));
    }
    EXPECT_EQ(ReadFile(Path("out/" + name250)), ReadFile(Path(name250)));
    EXPECT_EQ(ReadFile(Path("back/" + name250)), ReadFile(kPlain));
}

// inspect prints what it was given escaped, and a failed write of its output is status 1.
TEST_F(Limits, InspectEscapesItsMessagesAndReportsAFailedWrite) {
    WriteFile(Path("plain.xml"), ReadFile(kPlain));
    const struct {
        const char* what;
        std::string args, redirect;
        int status;
        const char* says;
    } cases[] = {
        {"a file name with ESC and a line break", "inspect \"$(printf 'no\\033[31m\\nsuch.xml')\"", "", 2,
         "no\\x1b[31m\\x0asuch.xml"},
        {"an option with ESC", "inspect plain.xml \"$(printf -- '--\\033x')\"", "", 2, "unknown option --\\x1bx"},
        {"standard output closed", "inspect plain.xml", ">&-", 1, "standard output: writing failed"},
        {"a full disk", "inspect plain.xml", ">/dev/full", 1, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.redirect == ">/dev/full" && !Exists("/dev/full")) continue;
        const Result r = Run(c.args, c.redirect);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\033'), std::string::npos);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

}  // namespace
