// The export's outputs: the display place of a rest at the edges of what MusicXML writes, the
// refusals as one message, .mxl archives (new, or the score's own with the score replaced) and
// the careful write of a file, which replaces a regular file whole or refuses and leaves it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/musicxml/musicxml.h"
#include "support/imported_score.h"

namespace mx = host::musicxml;
namespace fs = std::filesystem;

namespace {

// One part, one measure per entry of `measures` (the inside of the <measure>).
std::string Score(const std::vector<std::string>& measures) {
    std::string s =
        "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>Oboe</part-name>"
        "</score-part></part-list><part id=\"P1\">";
    for (size_t i = 0; i < measures.size(); ++i) {
        s += "<measure number=\"" + std::to_string(i + 1) + "\">";
        // MusicXML divisions hold until changed, so stating them once covers the later measures.
        // One division is a quarter note: a duration of 4 is a whole note, 2 a half.
        if (i == 0) s += "<attributes><divisions>1</divisions></attributes>";
        s += measures[i] + "</measure>";
    }
    return s + "</part></score-partwise>\n";
}

// Used both as input and as the text an export must give. In the document a rest written this way
// is not floating and has one note, with displacement 1500 and note id 31, as the archive test
// below builds it.
const std::string kConcealed = "<note print-object=\"no\"><rest/><duration>4</duration></note>";

// The frame key is staff, measure and layer, the layer counted from 0 where messages count it from
// 1. The reference points into the document of `in`, so it must not outlive `in`. An empty frame
// throws at at(0).
EXENTRY& First(ImportedScore& in, int measure = 1) {
    return in.doc.frames[host::FrameId{1, int16_t(measure), 0}].entries.at(0);
}

// Makes the rest stand at a fixed place: it stops floating and its single note carries the place.
// Displacement counts scale steps from middle C, so 0 is C4 and 7 is C5.
void Place(EXENTRY& e, int16_t displacement) {
    e.flags &= ~FX_ENTRY_FLOATING_REST;
    e.noteCount = 1;
    e.notes[0].displacement = displacement;
    e.notes[0].noteID = 1;
}

TEST(ExportOutput, ARestIsPlacedWhereADisplayOctaveWritesIt) {
    // The octave is the displacement divided by 7, rounded down, plus 4, and the remainder picks
    // the step from C to B. Rounding down matters below zero: -1 gives -1 and remainder 6, so B3,
    // where C++ division alone would give octave 4. The ends are -28 = -4 * 7 (C0) and 41 = 5 * 7
    // + 6 (B9).
    const struct {
        int16_t displacement;
        const char* step;
        int octave;
    } cases[] = {
        {-28, "C", 0}, {-22, "B", 0}, {-8, "B", 2}, {-7, "C", 3}, {-1, "B", 3},
        {0, "C", 4},   {6, "B", 4},   {7, "C", 5},  {35, "C", 9}, {41, "B", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displacement);
        ImportedScore in(Score({kConcealed}));
        ASSERT_TRUE(in.ok) << in.error;
        Place(First(in), c.displacement);
        const host::Done checked = mx::CheckExport(in.score, in.doc);
        EXPECT_TRUE(checked) << checked.error();
        // Besides gaining the two display elements the rest must lose print-object, since a rest
        // at a real place is shown again.
        EXPECT_EQ(mx::Export(in.score, in.doc),
                  Score({std::string("<note><rest><display-step>") + c.step + "</display-step><display-octave>" +
                         std::to_string(c.octave) + "</display-octave></rest><duration>4</duration></note>"}));
    }
    // One step past each end: -29 would need octave -1 and 42 octave 10. The rest sits in the
    // second measure, behind an untouched one, so the message has to find the right measure
    // number.
    for (int16_t displacement : {-29, 42}) {
        ImportedScore in(Score({"<note><rest/><duration>4</duration></note>", kConcealed}));
        ASSERT_TRUE(in.ok) << in.error;
        Place(First(in, 2), displacement);
        const host::Done checked = mx::CheckExport(in.score, in.doc);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), "the rest in measure 2, staff 1, layer 1 is placed at displacement " +
                                       std::to_string(displacement) +
                                       ", which MusicXML cannot write (display-octave 0 to 9 holds -28 to 41)");
        // Nothing is written for it.
        EXPECT_EQ(mx::Export(in.score, in.doc), in.score.text);
    }
}

TEST(ExportOutput, APlacedRestMovedIsWrittenAtItsNewPlace) {
    const std::string placed =
        "<note><rest><display-step>E</display-step><display-octave>4</display-octave></rest><duration>4</duration>"
        "</note>";
    ImportedScore in(Score({placed}));
    ASSERT_TRUE(in.ok) << in.error;
    // From C4 at 0, 7 steps reach C5 and 5 more reach A5.
    First(in).notes[0].displacement = 12;  // A5
    EXPECT_EQ(mx::Export(in.score, in.doc),
              Score({"<note><rest><display-step>A</display-step><display-octave>5</display-octave></rest>"
                     "<duration>4</duration></note>"}));
    // Left where it was, it is not written again (it would lose its white space).
    const std::string spaced =
        "<note><rest> <display-step>E</display-step> <display-octave>4</display-octave> </rest>"
        "<duration>4</duration></note>";
    ImportedScore same(Score({spaced}));
    ASSERT_TRUE(same.ok) << same.error;
    // Only the note's id changes here. The displacement still says E4, so the place is unchanged
    // and the text must come back byte for byte.
    First(same).notes[0].noteID = 7;
    EXPECT_EQ(mx::Export(same.score, same.doc), Score({spaced}));
    // Made floating, a rest that holds more than its place loses the place's two elements,
    // which lie side by side.
    ImportedScore floating(
        Score({"<note><rest><display-step>B</display-step><display-octave>4</display-octave>"
               "<!-- c --></rest><duration>4</duration></note>"}));
    ASSERT_TRUE(floating.ok) << floating.error;
    EXENTRY& e = First(floating);
    e.flags |= FX_ENTRY_FLOATING_REST;
    e.noteCount = 0;
    const host::Done checked = mx::CheckExport(floating.score, floating.doc);
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_EQ(mx::Export(floating.score, floating.doc),
              Score({"<note><rest><!-- c --></rest><duration>4</duration></note>"}));
}

TEST(ExportOutput, ARestOfARewrittenVoiceIsLeftToTheVoicesWriter) {
    ImportedScore in(Score({"<note><rest/><duration>2</duration></note><note><rest/><duration>2</duration></note>"}));
    ASSERT_TRUE(in.ok) << in.error;
    // A half lasts 2048 units in the document and a quarter 1024, so the two rests start at 0 and
    // 2048.
    std::vector<EXENTRY>& entries = in.doc.frames[host::FrameId{1, 1, 0}].entries;
    ASSERT_EQ(entries.size(), 2u);
    // The first half split in quarters, and the second concealed.
    entries[0].duration = 1024;
    EXENTRY added = entries[0];
    // Each entry needs a number of its own. Taking it from the document's counter, and moving the
    // counter on, keeps the copy from sharing the number of the entry it was made from.
    added.entryNumber = in.doc.nextEntryNumber++;
    added.position = 1024;
    // Inserted between the two so that the entries stay in order of position: 0, 1024, 2048.
    entries.insert(entries.begin() + 1, added);
    // Taken only after the insert, which may move the vector's storage and would leave an earlier
    // reference dangling. The former second entry is now at index 2.
    EXENTRY& second = entries[2];
    second.flags &= ~FX_ENTRY_FLOATING_REST;
    second.noteCount = 1;
    second.notes[0].displacement = 1500;
    second.notes[0].noteID = 31;
    // The voice's writer refuses the rest changed otherwise too; the rest is not written apart.
    const host::Done checked = mx::CheckExport(in.score, in.doc);
    EXPECT_EQ(checked.error(),
              "measure 1, staff 1 (part P1 \"Oboe\"), layer 1: an entry given another duration was "
              "changed otherwise too, at position 2048");
    EXPECT_EQ(mx::Export(in.score, in.doc), in.score.text);
}

// A score whose every measure holds a tied note, which the export refuses.
std::string Refusals(int measures) {
    // Every measure gets one plain note and then a tie flag that the text does not have, so the
    // number of refusals equals the number of measures.
    ImportedScore in(Score(std::vector<std::string>(
        size_t(measures), "<note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration></note>")));
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so only compile
    // in functions that return void.
    EXPECT_TRUE(in.ok) << in.error;
    for (int m = 1; m <= measures; ++m) First(in, m).notes[0].noteFlags |= FX_NOTE_TIE;
    return mx::CheckExport(in.score, in.doc).error();
}

std::string Refusal(int measure) {
    return "measure " + std::to_string(measure) + ", staff 1 (part P1 \"Oboe\"), layer 1: a tie or another note " +
           "flag of the note at position 0 changed";
}

TEST(ExportOutput, RefusalsAreOneMessageOfAtMostTwentyNamed) {
    EXPECT_EQ(Refusals(1), Refusal(1));
    EXPECT_EQ(Refusals(2), "changes the score cannot be written with: " + Refusal(1) + "; " + Refusal(2));
    // A single refusal stands alone, while two or more get the heading and are joined by "; ".
    // From the twenty-first on they are only counted: 21 measures end in "and 1 more", 23 in "and
    // 3 more".
    std::string twenty = "changes the score cannot be written with: " + Refusal(1);
    for (int m = 2; m <= 20; ++m) twenty += "; " + Refusal(m);
    EXPECT_EQ(Refusals(20), twenty);
    EXPECT_EQ(Refusals(21), twenty + "; and 1 more");
    EXPECT_EQ(Refusals(23), twenty + "; and 3 more");
}

TEST(ExportOutput, AScoreThatCannotBeReadAgainIsNotWritten) {
    ImportedScore in(Score({kConcealed}));
    ASSERT_TRUE(in.ok) << in.error;
    // The text is spoilt after a good import, so the document is sound and only the second reading
    // of the text, which the check compares with, can fail.
    in.score.text = "<score-partwise>";
    const host::Done checked = mx::CheckExport(in.score, in.doc);
    ASSERT_FALSE(checked);
    // rfind with position 0 tests whether the message starts with this text. What follows the
    // bracket is the reader's own wording and is left open.
    EXPECT_EQ(checked.error().rfind("the score could not be read again to compare with (", 0), 0u) << checked.error();
    EXPECT_FALSE(mx::Output(in.score, in.doc, "out.musicxml"));
}

// The entries of a zip archive, by name (and the compression method of each).
std::vector<std::pair<std::string, std::string>> Entries(const std::string& bytes,
                                                         std::vector<int>* methods = nullptr) {
    std::vector<std::pair<std::string, std::string>> out;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to free the buffer. It makes no copy either, so `bytes` must outlive
    // the archive, which is discarded before returning.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr;
    zip_error_fini(&ze);
    if (!archive) {
        // An archive that opened owns its source and frees it. When opening fails the source still
        // belongs to the caller and has to be freed here.
        if (source) zip_source_free(source);
        ADD_FAILURE() << "not a zip archive";
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        std::string data(size_t(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file) {
            // An entry of no bytes has nothing to read and stays the empty string it was made as.
            if (st.size) zip_fread(file, &data[0], st.size);
            zip_fclose(file);
        }
        out.emplace_back(st.name, data);
        if (methods) methods->push_back(st.comp_method);
    }
    // Closes without writing anything back, and releases the source along with the archive.
    zip_discard(archive);
    return out;
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &ze);
    // Closing the archive drops its reference to the source. This extra one keeps the source, and
    // the finished bytes in it, alive to be read below; the zip_source_free at the end gives it
    // back.
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &ze);
    zip_error_fini(&ze);
    for (const auto& [name, data] : entries) {
        // The data is not copied, and it is read only when the archive is closed. That works
        // because `entries` lives until this function returns.
        zip_source_t* s = zip_source_buffer(archive, data.data(), data.size(), 0);
        zip_file_add(archive, name.c_str(), s, 0);
    }
    // The archive is put together here, so its size can be asked for and its bytes read only after
    // this call.
    zip_close(archive);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(source, &st);
    zip_source_open(source);
    std::string bytes(size_t(st.size), '\0');
    zip_source_read(source, &bytes[0], st.size);
    zip_source_close(source);
    zip_source_free(source);
    return bytes;
}

// A folder of its own for each test, removed after it.
struct Folder {
    std::string path;
    Folder() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/export_output_XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        std::error_code ignored;
        // Tests leave odd modes behind. A folder its owner may not write or search could not be
        // emptied, so the owner's permissions are added back before the removal.
        for (const auto& e : fs::recursive_directory_iterator(path, ignored))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        // A directory lists its names in no set order; sorting lets tests compare them with a
        // fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A file that cannot be opened reads as the empty string, the same as an empty file, so a test
// that expects "" does not prove that the file is there.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed by the time this returns. An
// existing file is cut to nothing and refilled in place, which keeps its mode, owner and links.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(ExportOutput, AnMxlPathGetsAnArchiveAndTheScoresOwnArchiveKeepsItsEntries) {
    ImportedScore in(Score({kConcealed}));
    ASSERT_TRUE(in.ok) << in.error;
    const std::string xml = in.score.text;
    // None of these ends in the extension .mxl: "mxl" has no dot, and in "out.mxl.xml" the last
    // extension decides. Each gets the plain text.
    for (const char* path : {"out.musicxml", "-", "mxl", "out.mxl.xml", "out.xml"}) {
        const host::Result<std::string> out = mx::Output(in.score, in.doc, path);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(*out, xml) << path;
    }
    // The extension counts in any mix of cases, and also when it is the whole name.
    for (const char* path : {"out.mxl", "OUT.MXL", ".mxl", "x.Mxl"}) {
        const host::Result<std::string> out = mx::Output(in.score, in.doc, path);
        ASSERT_TRUE(out) << out.error();
        std::vector<int> methods;
        const auto entries = Entries(*out, &methods);
        ASSERT_EQ(entries.size(), 3u) << path;
        // Only the media type is stored as it is.
        EXPECT_EQ(methods, (std::vector<int>{ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_DEFLATE}));
        EXPECT_EQ(entries[0].first, "mimetype");
        EXPECT_EQ(entries[0].second, "application/vnd.recordare.musicxml");
        EXPECT_EQ(entries[1].first, "META-INF/container.xml");
        EXPECT_NE(entries[1].second.find("<rootfile full-path=\"score.musicxml\""), std::string::npos);
        EXPECT_EQ(entries[2].first, "score.musicxml");
        EXPECT_EQ(entries[2].second, xml);
    }

    // An archive of the score's own, with another name for the score and another entry: the
    // score is replaced, the rest kept.
    Folder folder;
    const std::string container =
        "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"music/piece.xml\"/></rootfiles>"
        "</container>";
    // The score is found through the container's rootfile and not by a fixed name, so it is called
    // music/piece.xml here, unlike the score.musicxml of a new archive.
    Write(folder / "in.mxl", Zip({{"mimetype", "application/vnd.recordare.musicxml"},
                                  {"META-INF/container.xml", container},
                                  {"music/piece.xml", Score({"<note><rest/><duration>4</duration></note>"})},
                                  {"notes.txt", "keep me"}}));
    host::Document doc;
    mx::Score score;
    const host::Done loaded = mx::Load(folder / "in.mxl", score, doc);
    ASSERT_TRUE(loaded) << loaded.error();
    EXENTRY& rest = doc.frames[host::FrameId{1, 1, 0}].entries.at(0);
    rest.flags &= ~FX_ENTRY_FLOATING_REST;
    rest.noteCount = 1;
    rest.notes[0].displacement = 1500;
    rest.notes[0].noteID = 31;
    const host::Done saved = mx::Save(score, doc, folder / "out.mxl");
    ASSERT_TRUE(saved) << saved.error();
    std::vector<int> methods;
    const auto entries = Entries(Read(folder / "out.mxl"), &methods);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(methods[2], ZIP_CM_DEFLATE);
    // Entries keep their order and their bytes: the container still names music/piece.xml, which
    // is where the new score must then be.
    EXPECT_EQ(entries[1].second, container);
    EXPECT_EQ(entries[2].first, "music/piece.xml");
    EXPECT_EQ(entries[2].second, Score({kConcealed}));
    EXPECT_EQ(entries[3].first, "notes.txt");
    EXPECT_EQ(entries[3].second, "keep me");
    // Written as XML, the same score.
    ASSERT_TRUE(mx::Save(score, doc, folder / "out.musicxml"));
    EXPECT_EQ(Read(folder / "out.musicxml"), Score({kConcealed}));
}

namespace {
// An entry of this name cannot be added to an archive (as when memory runs out); every other
// add goes to the library.
std::string failAdding;
}  // namespace

// The program's own definition is found before the shared library's, so calls to zip_file_add made
// by the export arrive here too.
extern "C" zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags) {
    if (name && name == failAdding) {
        // The error is stored in the archive, where a caller looks for it after a -1.
        // ZIP_ER_MEMORY is what libzip words as "Malloc failure", the text the test below expects.
        zip_error_set(zip_get_error(archive), ZIP_ER_MEMORY, 0);
        return -1;
    }
    using Add = zip_int64_t (*)(zip_t*, const char*, zip_source_t*, zip_flags_t);
    // RTLD_NEXT looks for the next definition after this one, which is the library's. Calling
    // zip_file_add by name would only call this function again.
    static const Add add = reinterpret_cast<Add>(dlsym(RTLD_NEXT, "zip_file_add"));
    return add(archive, name, source, flags);
}

TEST(ExportOutput, AnArchiveThatCannotTakeTheScoreIsNotWritten) {
    Folder folder;
    ImportedScore in(Score({kConcealed}));
    ASSERT_TRUE(in.ok) << in.error;
    failAdding = "score.musicxml";
    const host::Done saved = mx::Save(in.score, in.doc, folder / "a.mxl");
    // Cleared before the first ASSERT, which returns from the test when it fails and would leave
    // the failure on for later tests.
    failAdding.clear();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), folder / "a.mxl: cannot make the .mxl archive (Malloc failure)");
    EXPECT_TRUE(folder.Names().empty());
}

TEST(ExportOutput, ARefusedChangeWritesNoFile) {
    Folder folder;
    ImportedScore in(Score({"<note><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration></note>"}));
    ASSERT_TRUE(in.ok) << in.error;
    First(in).notes[0].noteFlags |= FX_NOTE_TIE;
    for (const char* name : {"a.musicxml", "a.mxl"}) {
        const host::Done saved = mx::Save(in.score, in.doc, folder / name);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), Refusal(1));
    }
    EXPECT_TRUE(folder.Names().empty());
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // directly with a chmod value.
    return st.st_mode & 07777;
}

TEST(ExportOutput, AFileIsReplacedWholeAndKeepsItsMode) {
    Folder folder;
    // A new file asks for 0666, and a mask of 027 takes away group write and all of the others'
    // bits, leaving 0640.
    const mode_t mask = umask(027);
    // A new file: the mode the umask leaves.
    EXPECT_TRUE(mx::WriteFileSafely(folder / "new.musicxml", "new"));
    umask(mask);
    EXPECT_EQ(Read(folder / "new.musicxml"), "new");
    EXPECT_EQ(ModeOf(folder / "new.musicxml"), mode_t(0640));
    // An existing file keeps its mode, whichever of the write bits it has.
    for (mode_t mode : {mode_t(0604), mode_t(0751), mode_t(0200)}) {
        const std::string path = folder / "old.musicxml";
        // Longer than "fresh", so that writing over the old bytes without replacing the file would
        // leave a tail to be seen.
        Write(path, "old text, longer than the new");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_TRUE(mx::WriteFileSafely(path, "fresh")) << mode;
        EXPECT_EQ(ModeOf(path), mode);
        // The mode 0200 lets an ordinary owner write but not read, so the mode is opened up before
        // the text is checked.
        chmod(path.c_str(), 0600);
        EXPECT_EQ(Read(path), "fresh");
    }
    // Empty bytes make an empty file; a symbolic link is written through and stays a link.
    EXPECT_TRUE(mx::WriteFileSafely(folder / "old.musicxml", ""));
    EXPECT_EQ(Read(folder / "old.musicxml"), "");
    // The link's target is relative and is resolved from the link's own folder, not from the
    // current one.
    ASSERT_EQ(symlink("old.musicxml", (folder / "link.musicxml").c_str()), 0);
    EXPECT_TRUE(mx::WriteFileSafely(folder / "link.musicxml", "through"));
    EXPECT_EQ(Read(folder / "old.musicxml"), "through");
    EXPECT_TRUE(fs::is_symlink(folder / "link.musicxml"));
    // A name as long as a name may be, also of characters of two bytes: the temporary file's
    // name is cut to fit.
    const std::string longest(NAME_MAX, 'n');
    std::string wide;
    while (wide.size() + 2 <= NAME_MAX) wide += "\xC3\xA9";
    for (const std::string& name : {longest, wide}) {
        EXPECT_TRUE(mx::WriteFileSafely(folder / name, "long")) << name.size();
        EXPECT_EQ(Read(folder / name), "long");
    }
    // No temporary file is left beside them.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"link.musicxml", "new.musicxml", longest, "old.musicxml", wide}));
    // A name without a folder is written in the current one; one in a folder that is not
    // there is refused naming that folder.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked.
    fs::current_path(folder.path);
    EXPECT_TRUE(mx::WriteFileSafely("here.musicxml", "x"));
    const host::Done nowhere = mx::WriteFileSafely("n/f", "x");
    fs::current_path(before);
    EXPECT_EQ(Read(folder / "here.musicxml"), "x");
    EXPECT_EQ(nowhere.error(), "n/f: cannot write in the folder \"n\" (No such file or directory)");
}

// The names of the files created in `folder` while `write` runs.
template <typename Write>
std::vector<std::string> Created(const std::string& folder, Write write) {
    // Non-blocking, so that the reading loop below ends with an error once the queue is empty
    // instead of waiting for more events.
    const int fd = inotify_init1(IN_NONBLOCK);
    EXPECT_GE(fd, 0);
    // The watch must be in place before `write` runs. Only creations are asked for: a file renamed
    // into place counts as moved, so the target itself does not show up in the list.
    inotify_add_watch(fd, folder.c_str(), IN_CREATE);
    write();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len) names.emplace_back(e->name);
            // Events vary in length: a fixed header, then `len` bytes of name with its padding.
            // Stepping by the header alone would land inside a name.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    close(fd);
    return names;
}

TEST(ExportOutput, TheTemporaryFileIsHiddenBesideTheTargetAndFitsTheLimitOfAName) {
    Folder folder;
    std::string wide;  // 254 bytes of two-byte characters
    while (wide.size() + 2 <= NAME_MAX) wide += "\xC3\xA9";
    // A dot, the stem, another dot and six characters must fit in 255 bytes, which leaves 255 - 8
    // = 247 for the stem. Longer names are cut there, or earlier so as not to split a character.
    // In the last two cases the cut runs back over continuation bytes, yet one byte is still kept.
    const struct {
        std::string name;
        std::string stem;  // of the temporary file, between "." and ".XXXXXX"
    } cases[] = {
        {"score.musicxml", "score.musicxml"},
        {std::string(247, 'a'), std::string(247, 'a')},
        {std::string(248, 'b'), std::string(247, 'b')},
        {std::string(NAME_MAX, 'c'), std::string(247, 'c')},
        {wide, wide.substr(0, 246)},  // cut before the character that byte 247 is in
        {"d" + std::string(NAME_MAX - 1, '\x80'), "d"},
        {std::string(NAME_MAX, '\x80'), std::string(1, '\x80')},  // no character starts in it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::vector<std::string> created =
            Created(folder.path, [&] { EXPECT_TRUE(mx::WriteFileSafely(folder / c.name, "x")); });
        ASSERT_EQ(created.size(), 1u);
        // The last six characters differ from run to run, so they are taken off before comparing.
        EXPECT_EQ(created[0].substr(0, created[0].size() - 6), "." + c.stem + ".");
        EXPECT_EQ(Read(folder / c.name), "x");
    }
    // A name without a folder.
    const fs::path before = fs::current_path();
    fs::current_path(folder.path);
    const std::vector<std::string> created =
        Created(".", [] { EXPECT_TRUE(mx::WriteFileSafely(std::string(NAME_MAX, 'e'), "x")); });
    fs::current_path(before);
    ASSERT_EQ(created.size(), 1u);
    // 249 is the two dots and the 247 bytes of the stem.
    EXPECT_EQ(created[0].substr(0, 249), "." + std::string(247, 'e') + ".");
}

TEST(ExportOutput, AWriteThatFailsLeavesTheFileAsItWas) {
    Folder folder;
    const std::string path = folder / "f";
    Write(path, "old");
    // Files may grow to 10 bytes: the first write is cut short, the next one fails.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard one stays, since an ordinary process could not
    // raise it again afterwards.
    const rlimit small{10, limit.rlim_max};
    // By default this signal ends the process. Ignored, it lets the write return EFBIG, the "File
    // too large" expected below.
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    // With standard input closed the temporary file gets descriptor 0, which is closed too.
    const int input = dup(STDIN_FILENO);
    close(STDIN_FILENO);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const host::Done written = mx::WriteFileSafely(path, std::string(25, 'z'));
    // Limit, signal and standard input are all restored before the first ASSERT, which could leave
    // the test early with them still changed.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFD), -1);
    dup2(input, STDIN_FILENO);
    close(input);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), path + ": writing failed (File too large)");
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"f"});
}

namespace {
// While set, the next fsync or close fails with EIO (the close still releases the descriptor, as
// the system's does); every other call goes to the system.
bool failSync = false, failClose = false;
}  // namespace

extern "C" int fsync(int fd) {
    // Goes straight to the system call, because the C library's function of this name is the one
    // replaced here.
    if (!failSync) return int(syscall(SYS_fsync, fd));
    failSync = false;
    errno = EIO;
    return -1;
}

extern "C" int close(int fd) {
    // The descriptor is released first even when a failure is to be reported, so the pretended
    // error leaks nothing. A real error is passed on as it is and leaves the flag set for the next
    // close.
    const int rc = int(syscall(SYS_close, fd));
    if (!failClose || rc != 0) return rc;
    failClose = false;
    errno = EIO;
    return -1;
}

TEST(ExportOutput, AFailedSyncOrCloseOfTheTemporaryFileIsAFailedWrite) {
    for (bool* fail : {&failSync, &failClose}) {
        SCOPED_TRACE(fail == &failSync ? "fsync" : "close");
        Folder folder;
        const std::string path = folder / "f";
        Write(path, "old");
        *fail = true;
        const host::Done written = mx::WriteFileSafely(path, "new");
        *fail = false;
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), path + ": writing failed (Input/output error)");
        EXPECT_EQ(Read(path), "old");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"f"});
    }
}

TEST(ExportOutput, TheWriteLeavesTheProcessAsItWas) {
    Folder folder;
    const bool input = fcntl(STDIN_FILENO, F_GETFD) != -1;
    const mode_t mask = umask(022);
    EXPECT_TRUE(mx::WriteFileSafely(folder / "new", "x"));
    // Setting the old mask returns the one in force, so this line both restores it and shows that
    // the write left 022 alone.
    EXPECT_EQ(umask(mask), mode_t(022));
    // Compared with the state before, since the tests may themselves be run with standard input
    // closed.
    EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFD) != -1, input);
    EXPECT_EQ(ModeOf(folder / "new"), mode_t(0644));
}

TEST(ExportOutput, AnOrdinaryUserWritesOnlyWhatTheSystemLetsThemWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "only a privileged user can become another";
    Folder folder;
    // mkdtemp makes a folder only its owner can enter, so it is opened for user 4321 to create
    // files in.
    ASSERT_EQ(chmod(folder.path.c_str(), 0777), 0);
    const std::string own = folder / "own", theirs = folder / "theirs", group = folder / "group";
    Write(theirs, "old");
    Write(group, "old");
    // With mode 0464 the owner may only read while the group may write. User 4321 becomes both
    // owner and group member, and the system goes by the owner's bits alone, so the group's write
    // bit does not help.
    ASSERT_EQ(chmod(group.c_str(), 0464), 0);
    ASSERT_EQ(chown(group.c_str(), 4321, 4321), 0);
    // Real and effective ids both, as the system checks permissions by the real one.
    gid_t rgid = 0, egid = 0, sgid = 0;
    ASSERT_EQ(getresgid(&rgid, &egid, &sgid), 0);
    // The group goes first, while the process still has the right to change it. The saved user id
    // stays 0 in the next call, which is what allows the way back.
    ASSERT_EQ(setresgid(4321, 4321, sgid), 0);
    ASSERT_EQ(setresuid(4321, 4321, 0), 0);
    const host::Done created = mx::WriteFileSafely(own, "mine");
    const host::Done other = mx::WriteFileSafely(theirs, "mine");
    const host::Done readOnly = mx::WriteFileSafely(group, "mine");  // writable for the group only
    // The reverse order on the way back: the user first, to regain the right to set the groups.
    ASSERT_EQ(setresuid(0, 0, 0), 0);
    ASSERT_EQ(setresgid(rgid, egid, sgid), 0);
    EXPECT_TRUE(created) << created.error();
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(4321));
    EXPECT_EQ(Read(own), "mine");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), theirs + ": the file is read-only");
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.error(), group + ": the file is read-only");
    EXPECT_EQ(Read(group), "old");
}

TEST(ExportOutput, WhatIsNotAWritableRegularFileIsRefusedAndLeft) {
    const struct {
        const char* name;
        const char* setup;  // shell commands run in the folder
        const char* file;
        const char* message;  // after the path
    } cases[] = {
        {"a folder", "mkdir f", "f", ": is a folder"},
        {"a pipe", "mkfifo f", "f", ": not a regular file (a device, pipe or socket); only regular files are written"},
        {"read-only", "echo old > f && chmod 444 f", "f", ": the file is read-only"},
        {"read-only for all", "echo old > f && chmod 555 f", "f", ": the file is read-only"},
        {"hard links", "echo old > f && ln f g", "f",
         ": the file has 2 hard links; replacing it would split them, so it is not written"},
        {"three hard links", "echo old > f && ln f g && ln f h", "f",
         ": the file has 3 hard links; replacing it would split them, so it is not written"},
        {"a link to nothing", "ln -s nowhere f", "f",
         ": a symbolic link that leads to no file (No such file or directory)"},
        {"a link to a folder", "mkdir d && ln -s d f", "f", ": is a folder"},
        {"no folder", "", "none/f", ": cannot write in the folder \"@/none\" (No such file or directory)"},
        {"a file for a folder", "echo old > g", "g/f", ": cannot write the file (Not a directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        // An empty setup runs the cd alone; a trailing "&&" with nothing after it would be a shell
        // error.
        ASSERT_EQ(std::system(("cd '" + folder.path + "'" + (*c.setup ? std::string(" && ") + c.setup : "")).c_str()),
                  0);
        const std::vector<std::string> names = folder.Names();
        const std::string path = folder / c.file;
        const host::Done written = mx::WriteFileSafely(path, "new");
        ASSERT_FALSE(written);
        std::string message = c.message;
        // The folder's name is known only at run time, so "@" in an expected message holds its
        // place.
        if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, folder.path);
        EXPECT_EQ(written.error(), path + message);
        EXPECT_EQ(folder.Names(), names);  // no temporary file left
        // Follows links and is false for a missing path, so only the cases with a real file are
        // read. The newline comes from echo.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(Read(path), "old\n");
        }
    }
}

TEST(ExportOutput, AFileOfAnotherOwnerKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only a privileged user can give a file away";
    Folder folder;
    // The three cases change the user alone, the group alone, and both, so keeping just one of
    // them would be noticed.
    const struct {
        uid_t uid;
        gid_t gid;
    } owners[] = {{4321, getegid()}, {geteuid(), 4322}, {4323, 4324}};
    for (const auto& o : owners) {
        const std::string path = folder / "f";
        Write(path, "old");
        ASSERT_EQ(chown(path.c_str(), o.uid, o.gid), 0);
        EXPECT_TRUE(mx::WriteFileSafely(path, "new"));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, o.uid);
        EXPECT_EQ(st.st_gid, o.gid);
        EXPECT_EQ(Read(path), "new");
    }
    // Write permission for the group only is no read-only file, for the privileged user.
    const std::string path = folder / "group";
    Write(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0020), 0);
    EXPECT_TRUE(mx::WriteFileSafely(path, "new"));
    EXPECT_EQ(ModeOf(path), mode_t(0020));
}

TEST(ExportOutput, DashIsStandardOutput) {
    Folder folder;
    const std::string path = folder / "stdout";
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDOUT_FILENO);
    // Standard output is now the only descriptor for the file, so closing it below leaves nothing
    // open to write to.
    close(fd);
    const host::Done written = mx::WriteFileSafely("-", "to the terminal");
    // A closed standard output is a failure told.
    close(STDOUT_FILENO);
    const host::Done failed = mx::WriteFileSafely("-", "lost");
    // Restored before the checks, because the test framework reports on standard output.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_TRUE(written) << written.error();
    EXPECT_EQ(Read(path), "to the terminal");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "standard output: writing failed (Bad file descriptor)");
    // Writing no bytes counts as success and adds nothing to the restored output.
    EXPECT_TRUE(mx::WriteFileSafely("-", ""));
}

}  // namespace
