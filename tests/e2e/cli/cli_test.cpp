// fxhost end to end: scores in, scores out, compared as XML trees (same elements, attributes
// and text) and, where nothing may change, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// FIXTURES_DIR, like FXHOST_PATH further down, is a macro that the build has to define. The two
// paths below are made from this string, so it must stay above them: constants in one source file
// are initialised in the order they appear.
const std::string kFixtures = FIXTURES_DIR;
const std::string kTrio = kFixtures + "/trio.musicxml";
const std::string kVoices = kFixtures + "/voices.musicxml";

// Reads in binary mode so that byte comparisons see line ends as they are. A file that cannot be
// opened gives an empty string and no error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// access follows symbolic links, so a link that leads nowhere counts as not existing.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Gives bare names in the order the system lists them, so callers that need an order must sort.
// Names starting with a dot are included, which is what makes a leftover hidden temporary file
// visible. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A status of -1 means that no normal exit was seen; it matches none of the expected codes.
struct Result {
    int status = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    // Gives each test a folder of its own. mkdtemp writes the final name over the X characters, so
    // it needs a writable, null-terminated copy of the pattern and not the string itself.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/fxhost-cli-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs the tool through the shell. The arguments go in as they are, so callers put single
    // quotes around paths themselves.
    Result Run(const std::string& args) {
        Result r;
        const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
        const int raw =
            std::system((std::string(FXHOST_PATH) + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
        // system returns a wait status, not an exit code, so the code has to be unpacked and is
        // only meaningful after a normal exit.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        // The two capture files live in the test's folder and are removed here, so that FilesIn
        // afterwards shows only what the test and the tool left there.
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    std::string dir_;
};

// parse_full keeps comments, processing instructions, the declaration and the doctype, and
// parse_ws_pcdata keeps text made only of white space. Without these flags, a lost comment or
// changed indentation would go unnoticed in a comparison.
constexpr unsigned kParse = pugi::parse_full | pugi::parse_ws_pcdata;

// The tree as text in one normal form: quoting, entities and empty-element forms no longer
// differ, everything else (elements, attribute order and values, text, comments) does.
std::string Canonical(const pugi::xml_document& doc) {
    // Raw format adds no indentation or line breaks of its own, so the white space in the result
    // is what the document held. The declaration is left out and therefore does not take part in
    // comparisons.
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
    return s.str();
}

std::string CanonicalFile(const std::string& path) {
    pugi::xml_document doc;
    // A helper that returns a value cannot use ASSERT, so a load failure is recorded here and the
    // comparison goes on with whatever was parsed.
    EXPECT_TRUE(doc.load_file(path.c_str(), kParse)) << path;
    return Canonical(doc);
}

// Points at a note by counting only, so a pickup is measure 1 whatever its number attribute says.
// For example, {"P1", 2, 1} is the second <note> in the second measure of P1. Rests, chord notes
// and the notes of other voices all count.
struct NoteRef {
    const char* part;
    int measure;  // ordinal, 1-based
    int note;     // index among the measure's <note> elements
};

// Returns an empty node when the reference leads nowhere. pugixml accepts calls on empty nodes, so
// the caller can look for a <rest> child without a null check first.
pugi::xml_node FindNote(pugi::xml_document& doc, const NoteRef& ref) {
    pugi::xml_node part = doc.child("score-partwise").find_child_by_attribute("part", "id", ref.part);
    int m = 0;
    for (pugi::xml_node measure : part.children("measure"))
        if (++m == ref.measure) {
            // Restarts in each measure, so note indexes never run on across a bar line.
            int n = 0;
            for (pugi::xml_node note : measure.children("note"))
                if (n++ == ref.note) return note;
        }
    return pugi::xml_node();
}

// The input with the given rests written as concealed (or as floating).
std::string Expected(const std::string& input, const std::vector<NoteRef>& rests, bool concealed) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(input.c_str(), kParse));
    for (const NoteRef& ref : rests) {
        pugi::xml_node note = FindNote(doc, ref);
        // Catches a wrong reference in a test table: without this check, a note that is not a rest
        // would be altered and the later mismatch would be hard to read.
        EXPECT_TRUE(note.child("rest")) << ref.part << " " << ref.measure << " " << ref.note;
        pugi::xml_node rest = note.child("rest");
        // Both forms drop the display place: a concealed rest is hidden and a floating one has no
        // fixed place. They differ only in the attribute set below.
        rest.remove_child("display-step");
        rest.remove_child("display-octave");
        // Removed before it may be added, so that the attribute appears once and, when set, comes
        // last among the note's attributes. Canonical keeps attribute order, so this position
        // matters.
        note.remove_attribute("print-object");
        if (concealed) note.append_attribute("print-object") = "no";
    }
    return Canonical(doc);
}

TEST_F(Cli, ConvertRoundTripGivesTheScoreBack) {
    for (const std::string name : {"trio.musicxml", "voices.musicxml", "plain.xml"}) {
        const std::string in = kFixtures + "/" + name;
        Result a = Run("convert '" + in + "' -o '" + Path("s.json") + "'");
        ASSERT_EQ(a.status, 0) << a.err;
        Result b = Run("convert '" + Path("s.json") + "' -o '" + Path("back.xml") + "'");
        ASSERT_EQ(b.status, 0) << b.err;
        // The tree comparison comes first, so a difference in bytes alone, such as in quoting, can
        // be told from a change of content.
        EXPECT_EQ(CanonicalFile(Path("back.xml")), CanonicalFile(in)) << name;
        // Nothing was changed: the bytes too (plain.xml has single-quoted attributes).
        EXPECT_EQ(ReadFile(Path("back.xml")), ReadFile(in)) << name;
    }
}

// A snapshot's changes go into the score on the way back; one MusicXML cannot be written with is
// refused by its measure and staff, and nothing is written.
TEST_F(Cli, ConvertBackWritesTheSnapshotsChangesAndRefusesTheRest) {
    ASSERT_EQ(Run("convert '" + kVoices + "' -o '" + Path("s.json") + "'").status, 0);
    const std::string snapshot = ReadFile(Path("s.json"));
    // Each call starts from the untouched snapshot and replaces only the first match, so the
    // duration edit further down does not carry the displacement edit with it.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = snapshot;
        const size_t at = text.find(from);  // in the first entry: the C5 of measure 1
        EXPECT_NE(at, std::string::npos) << from;
        // With no match, replace would throw on the position npos; the EXPECT above has already
        // recorded the failure.
        if (at != std::string::npos) text.replace(at, from.size(), to);
        std::ofstream(Path("e.json"), std::ios::binary) << text;
    };
    // One step up turns the C5 into a D5, which is the single change expected in the score below.
    edited("\"displacement\": 7,", "\"displacement\": 8,");
    Result r = Run("convert '" + Path("e.json") + "' -o '" + Path("up.musicxml") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = ReadFile(kVoices);
    // The length 32 is that of the whole search text, 14 characters for the step element and 18
    // for the octave element.
    expected.replace(expected.find("<step>C</step><octave>5</octave>"), 32, "<step>D</step><octave>5</octave>");
    EXPECT_EQ(ReadFile(Path("up.musicxml")), expected);

    // Halving the first entry to 512 leaves the time from 512 to 1024 empty. The refusal must name
    // the measure, the staff and the layer of that gap.
    edited("\"duration\": 1024,", "\"duration\": 512,");
    r = Run("convert '" + Path("e.json") + "' -o '" + Path("half.musicxml") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("e.json: measure 1, staff 1 (part Pno \"Piano\")"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("layer 1: the entries of the voice no longer follow each other without gaps"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(Path("half.musicxml")));
}

TEST_F(Cli, CommandThatChangesNothingWritesTheInputUnchanged) {
    // Measures 2-3 of voices.musicxml hold only floating rests: revealing them changes nothing.
    Result r = Run("reveal '" + kVoices + "' -o '" + Path("out.musicxml") + "' --measures 2-3");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 tests whether the text starts with the summary. The rest of the line
    // holds a path that differs from run to run.
    EXPECT_EQ(r.out.rfind("Revealed 0 rests in measures 2-3, staves 1-2, layers 1,2,3,4: wrote", 0), 0u) << r.out;
    EXPECT_EQ(ReadFile(Path("out.musicxml")), ReadFile(kVoices));
}

struct SelectionCase {
    const char* name;
    std::string input;
    const char* command;
    const char* options;
    // Lists every rest whose form differs in the output. A rest that is selected but already in
    // the wanted form may be left out.
    std::vector<NoteRef> changed;
    // Null when the case checks only the file and not the summary line.
    const char* summary;
};

TEST_F(Cli, CommandsChangeExactlyTheRestsOfTheSelection) {
    // A --from position cuts only the first measure of the range and a --to position only the
    // last. In the first case, P1's rest at the start of measure 3 is therefore changed although
    // its position 0 lies below 1024. Staves are counted through the parts: P1 is staff 1, P2
    // staves 2 and 3, P3 staff 4.
    const SelectionCase cases[] = {
        {"start inside a measure, all layers, pickup before it",
         kTrio,
         "conceal",
         "--measures 2-3 --from 1024",
         {{"P1", 2, 1},
          {"P1", 2, 2},
          {"P1", 3, 0},
          {"P2", 2, 1},
          {"P2", 3, 1},
          {"P2", 3, 2},
          {"P2", 3, 4},
          {"P2", 3, 6},
          {"P3", 3, 1}},
         "Concealed 9 rests in measures 2-3 (from position 1024 of measure 2), staves 1-4, layers 1,2,3,4"},
        {"end inside a measure, one layer shown, piano staves only",
         kTrio,
         "conceal",
         "--measures 2-3 --to 2047 --layers 2 --staves 2-3",
         {{"P2", 2, 5}, {"P2", 3, 2}},
         "Concealed 2 rests in measures 2-3 (to position 2047 of measure 3), staves 2-3, layer 2"},
        {"one measure cut at both ends",
         kTrio,
         "conceal",
         "--measures 3 --from 1024 --to 2048",
         {{"P2", 3, 1}, {"P2", 3, 4}, {"P2", 3, 6}, {"P3", 3, 1}},
         nullptr},
        {"pickup and whole-measure rests",
         kTrio,
         "conceal",
         "--measures 1-2 --staves 4",
         {{"P3", 1, 0}, {"P3", 2, 0}},
         "Concealed 2 rests in measures 1-2, staff 4, layers 1,2,3,4"},
        {"reveal: placed and hidden rests float again",
         kTrio,
         "reveal",
         "",
         {{"P1", 2, 2}, {"P1", 3, 3}, {"P2", 3, 1}},
         "Revealed 3 rests in measures 1-4"},
        {"voices, forward, chords, two staves",
         kVoices,
         "conceal",
         "",
         {{"Pno", 1, 1},
          {"Pno", 1, 3},
          {"Pno", 1, 5},
          {"Pno", 2, 0},
          {"Pno", 2, 1},
          {"Pno", 2, 2},
          {"Pno", 3, 0},
          {"Pno", 3, 1}},
         nullptr},
        {"first layer of each staff only",
         kVoices,
         "conceal",
         "--layers 1",
         {{"Pno", 1, 1}, {"Pno", 1, 5}, {"Pno", 2, 0}, {"Pno", 2, 1}, {"Pno", 3, 0}, {"Pno", 3, 1}},
         nullptr},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path("out.musicxml");
        // Removes the previous case's output, so a run that writes nothing cannot pass with an old
        // file.
        unlink(out.c_str());
        Result r = Run(std::string(c.command) + " '" + c.input + "' -o '" + out + "' " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.summary) {
            EXPECT_EQ(r.out.rfind(c.summary, 0), 0u) << r.out;
        }
        // The whole score is compared, so a rest changed outside the selection fails the case just
        // as a missed one does.
        EXPECT_EQ(CanonicalFile(out), Expected(c.input, c.changed, std::string(c.command) == "conceal"));
    }
}

TEST_F(Cli, RevealAfterConcealInLayerAndMeasure) {
    // Starts from a score in which every rest is concealed. The expected result is built from this
    // file and not from the original, because the rests outside measure 3 and layer 1 have to stay
    // concealed.
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("all.musicxml") + "'").status, 0);
    Result r = Run("reveal '" + Path("all.musicxml") + "' -o '" + Path("back.musicxml") + "' --measures 3 --layers 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        CanonicalFile(Path("back.musicxml")),
        Expected(Path("all.musicxml"), {{"P1", 3, 0}, {"P1", 3, 3}, {"P2", 3, 1}, {"P2", 3, 6}, {"P3", 3, 1}}, false));
}

TEST_F(Cli, CompressedScoresInAndOut) {
    // A plain score written as .mxl, read back, changed again and written as .mxl; its content
    // is what the same commands give on plain files.
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("a.mxl") + "' --measures 2").status, 0);
    // The same commands run on plain files alongside, which gives the archive route something to
    // be compared with.
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("a.musicxml") + "' --measures 2").status, 0);
    Result r = Run("reveal '" + Path("a.mxl") + "' -o '" + Path("b.mxl") + "' --staves 1");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Run("reveal '" + Path("a.musicxml") + "' -o '" + Path("b.musicxml") + "' --staves 1").status, 0);
    // Going through a snapshot unpacks the archive's score into a plain file without changing it,
    // so the bytes can be compared directly.
    ASSERT_EQ(Run("convert '" + Path("b.mxl") + "' -o '" + Path("b.json") + "'").status, 0);
    ASSERT_EQ(Run("convert '" + Path("b.json") + "' -o '" + Path("c.musicxml") + "'").status, 0);
    EXPECT_EQ(ReadFile(Path("c.musicxml")), ReadFile(Path("b.musicxml")));
    Result list = Run("list '" + Path("b.mxl") + "' --measures 2 --staves 1");
    ASSERT_EQ(list.status, 0) << list.err;
    // The columns are padded, so the spaces are part of the match. The row shows that the rest at
    // position 2048 of measure 2 floats again after the reveal on staff 1.
    EXPECT_NE(list.out.find("2       1     1     2048     1024     rest      -             floating  no"),
              std::string::npos)
        << list.out;
}

TEST_F(Cli, ListShowsEntriesAsTheHostHoldsThem) {
    Result r = Run("list '" + kTrio + "' --measures 3 --staves 1-2");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {
             "3       1     1     0        512      rest      -             floating  no",
             "3       1     1     2048     2048     rest      1500          placed    yes",
             "3       2     1     2048     2048     rest      8             placed    no",
             // A4 in G major: one step above the tonic G4.
             "3       2     2     1024     1024     note      1             -         -",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The leading line break ties the search to the start of a row. No row may belong to measure 4
    // or, in the next check, to staff 3, as both lie outside the selection.
    EXPECT_EQ(r.out.find("\n4 "), std::string::npos);
    EXPECT_EQ(r.out.find("\n3       3 "), std::string::npos);
}

TEST_F(Cli, HelpForEachCommand) {
    for (const char* command : {"conceal", "reveal", "list", "convert"}) {
        Result r = Run(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0);
        // Help goes to standard output and counts as success, whereas the errors in the next test
        // leave standard output empty.
        EXPECT_EQ(r.out.rfind(std::string("usage: fxhost ") + command, 0), 0u) << r.out;
    }
    EXPECT_EQ(Run("--help").status, 0);
}

TEST_F(Cli, ErrorsGiveTheirMessageAndStatusAndWriteNothing) {
    const std::string out = Path("out.musicxml");
    // The statuses seen in the table: 1 when the output cannot be written, 2 for a wrong command
    // line or an input that cannot be used, and 3 when the command itself refuses the score
    // because of its settings.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"conceal '" + Path("missing.musicxml") + "' -o '" + out + "'", 2, "missing.musicxml: cannot read the file"},
        {"conceal '" + kFixtures + "/broken.musicxml' -o '" + out + "'", 2, "broken.musicxml: not well-formed XML"},
        {"conceal '" + kTrio + "' -o '" + out + "' --measures 3-9", 2, "measures 3-9 asked for, the score has 4"},
        {"conceal '" + kTrio + "' -o '" + out + "' --staves 5", 2, "staves 5 asked for, the score has 4"},
        {"conceal '" + kTrio + "' -o '" + out + "' --staves 0", 2, "--staves \"0\""},
        {"conceal '" + kTrio + "' -o '" + out + "' --layers 1,5", 2, "--layers \"1,5\""},
        {"conceal '" + kTrio + "' -o '" + out + "' --rests-float maybe", 2, "--rests-float \"maybe\""},
        {"conceal '" + kTrio + "' -o '" + out + "' --from -5", 2, "--from \"-5\""},
        {"conceal '" + kTrio + "' -o '" + out + "' --measures 2 --from 3000 --to 1000", 2, "lies after --to"},
        {"conceal '" + kTrio + "' -o '" + out + "' --bogus", 2, "unknown option --bogus"},
        {"conceal '" + kTrio + "'", 2, "no output file given"},
        {"list '" + kTrio + "' --from 1", 2, "unknown option --from for list"},
        {"frobnicate '" + kTrio + "'", 2, "unknown command \"frobnicate\""},
        {"convert '" + kTrio + "' -o '" + out + "'", 2, "give -o FILE.json"},
        {"convert '" + kFixtures + "/broken.musicxml' -o '" + Path("out.json") + "'", 2, "not well-formed XML"},
        {"conceal '" + kTrio + "' -o '" + out + "' --rests-float no", 3,
         "conceal refused: Setting Error: You must set the 'Allow rests to float' setting on the Beams page in the "
         "Document Options for this plug-in to work."},
        {"conceal '" + kTrio + "' -o '" + Path("no/such/folder/out.musicxml") + "'", 1, "cannot write in the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Each case that names an output places it in or below this folder, so an empty folder
        // proves that nothing was written, not even a temporary file. The call of front() is
        // evaluated only when the check fails, and then the list has an entry.
        EXPECT_TRUE(FilesIn(dir_).empty()) << FilesIn(dir_).front();
    }
    // A snapshot keeps its source score as UTF-8 text: a UTF-16 score is refused plainly.
    {
        const std::string xml = ReadFile(kTrio);
        // FF FE is the byte order mark of little-endian UTF-16. In the next line each byte gets a
        // zero byte after it, which is the right encoding for ASCII characters.
        std::string utf16 = "\xFF\xFE";
        for (char c : xml) utf16 += std::string{c, '\0'};
        std::ofstream(Path("wide.musicxml"), std::ios::binary) << utf16;
        Result r = Run("convert '" + Path("wide.musicxml") + "' -o '" + Path("out.json") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("wide.musicxml: the score is not UTF-8 text"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(Path("out.json")));
        unlink(Path("wide.musicxml").c_str());
    }
    // A snapshot that does not carry its source score cannot become a score.
    {
        // Valid JSON, so the refusal must come from the absent score and not from the parser.
        std::ofstream(Path("bare.json")) << "{\"format\": 1}";
        Result r = Run("convert '" + Path("bare.json") + "' -o '" + out + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("carries no source score"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out));
    }
}

}  // namespace

namespace {

// A one-part score around the given inside of its only measure (divisions 1, 4/4).
std::string OneMeasure(const std::string& inside, const std::string& partId = "P1") {
    // Neither argument is escaped: both go into the XML as given, which lets tests plant faulty
    // markup and raw control characters. With one division to the quarter in 4/4, a <duration> of
    // 4 fills the measure.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n"
           "  <part-list><score-part id=\"" +
           partId +
           "\"><part-name>Solo</part-name></score-part></part-list>\n"
           "  <part id=\"" +
           partId +
           "\"><measure number=\"1\">\n"
           "    "
           "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>\n"
           "    " +
           inside + "\n  </measure></part>\n</score-partwise>\n";
}

// The unnamed stream is closed at the end of the statement, so the bytes are on disk before the
// tool runs.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Sets bit 0 (encrypted) of the flags of every entry of a zip archive, in its local and its
// central headers.
std::string Encrypted(std::string zip) {
    // In a zip archive the flags stand 6 bytes into a local header (PK 03 04) but 8 bytes into a
    // central one (PK 01 02). Both are marked so that they agree, whichever of them a reader
    // consults.
    for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4))
        zip[at + 6] = char(zip[at + 6] | 1);
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4))
        zip[at + 8] = char(zip[at + 8] | 1);
    return zip;
}

// The size an archive's central directory gives for its score entry, set to `size`.
std::string Expanding(std::string zip, uint32_t size) {
    // A central header has 46 fixed bytes before the file name, and the expanded size stands at
    // offset 24, low byte first. Only this entry's size is changed; the compressed data stay as
    // they were. For 500u << 20 the four bytes give 524288000.
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4))
        if (zip.compare(at + 46, 14, "score.musicxml") == 0)
            for (int i = 0; i < 4; ++i) zip[at + 24 + size_t(i)] = char((size >> (8 * i)) & 0xFF);
    return zip;
}

}  // namespace

TEST_F(Cli, CraftedInputsAreRefusedWithTheirPlaceAndNothingIsWritten) {
    const std::string pitched = "<note><pitch><step>C</step><octave>OCT</octave></pitch><duration>1</duration></note>";
    // Puts the given octave into a fresh copy of the note, so the template can be used again for
    // the next case.
    auto octave = [&](const std::string& o) {
        std::string note = pitched;
        return OneMeasure(note.replace(note.find("OCT"), 3, o));
    };
    const std::string twice =
        OneMeasure("<note print-object=\"no\" print-object=\"no\"><rest/><duration>4</duration></note>");
    // The byte offset is worked out from the text, so it stays right when OneMeasure changes. The
    // string has a name of its own because the table keeps only a pointer into it.
    const std::string twiceMessage = "in.musicxml: not well-formed XML at byte " +
                                     std::to_string(twice.find("<note ")) +
                                     ": the element <note> gives the attribute \"print-object\" twice";
    // A real archive made by the tool itself, which the two archive cases then alter in a few
    // bytes. It is deleted once read, so that the folder can be empty at the end.
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("trio.mxl") + "'").status, 0);
    const std::string mxl = ReadFile(Path("trio.mxl"));
    unlink(Path("trio.mxl").c_str());
    mkdir(Path("folder.musicxml").c_str(), 0755);
    struct Case {
        const char* name;
        std::string content;  // written to in.musicxml; empty: `input` is used as it is
        std::string input;
        const char* message;
    } cases[] = {
        {"octave overflow", octave("2147483647"), "",
         "in.musicxml: part P1 (\"Solo\"), measure 1: a <octave> of \"2147483647\" (0 to 9)"},
        {"octave that wraps the displacement", octave("5000"), "", "measure 1: a <octave> of \"5000\""},
        {"alter not a number",
         OneMeasure(
             "<note><pitch><step>C</step><alter>nan</alter><octave>4</octave></pitch><duration>1</duration></note>"),
         "", "measure 1: an <alter> of \"nan\""},
        {"duplicate attribute", twice, "", twiceMessage.c_str()},
        {"control characters in the file", OneMeasure("<note><rest/></note>", "P\x1b]0;owned\x07"), "",
         "part P\\x1b]0;owned\\x07 (\"Solo\"), measure 1: a rest without a valid <duration>"},
        {"a folder", "", Path("folder.musicxml"), "folder.musicxml: is a folder, not a file"},
        {"endless input", "", "/dev/zero", "/dev/zero: larger than the limit of 64 MiB"},
        {"encrypted archive", Encrypted(mxl), "",
         "in.musicxml: cannot read the score \"score.musicxml\" in the .mxl archive: "},
        {"archive that expands too far", Expanding(mxl, 500u << 20), "",
         "in.musicxml: cannot read the score \"score.musicxml\" in the .mxl archive: it expands to 524288000 bytes, "
         "more than the limit of 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = c.input.empty() ? Path("in.musicxml") : c.input;
        // Only cases without an `input` path use the crafted content; the folder and the device
        // are passed as they are.
        if (c.input.empty()) WriteFile(in, c.content);
        Result r = Run("conceal '" + in + "' -o '" + Path("out.musicxml") + "'");
        EXPECT_EQ(r.status, 2);
        // The message for the device that never ends can only appear if reading stops at a limit,
        // so this case would hang without one.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Names from the score are repeated in messages, so control characters must come out
        // escaped: the byte 1B is shown as the four characters \x1b. The cast keeps bytes from
        // 0x80 up from counting as negative.
        for (char ch : r.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
        EXPECT_FALSE(Exists(Path("out.musicxml")));
        unlink(Path("in.musicxml").c_str());
    }
    // The folder made for one of the cases has to go before the check that nothing is left.
    rmdir(Path("folder.musicxml").c_str());
    EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(Cli, OutputPathsAreWrittenOnlyAsACarefulToolWrites) {
    const std::string expected = Expected(kTrio, {{"P3", 1, 0}}, true);
    // Ends with the option, so each case only adds its target. The selection holds a single rest,
    // the first of P3.
    const std::string conceal = "conceal '" + kTrio + "' --measures 1 --staves 4 -o ";
    // stat follows links and so gives the mode of the file itself; the mask keeps the permission
    // bits and drops the file type.
    auto mode = [](const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    {
        SCOPED_TRACE("a symbolic link is written through to its file and stays a link");
        WriteFile(Path("target.musicxml"), "old");
        ASSERT_EQ(symlink("target.musicxml", Path("link.musicxml").c_str()), 0);
        Result r = Run(conceal + "'" + Path("link.musicxml") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        // lstat looks at the link itself. With stat the check would see the target and could not
        // tell whether the link had been replaced by a file.
        struct stat st {};
        ASSERT_EQ(lstat(Path("link.musicxml").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(CanonicalFile(Path("target.musicxml")), expected);
    }
    {
        SCOPED_TRACE("an existing file keeps its mode");
        WriteFile(Path("private.musicxml"), "old");
        // A mode narrower than a new file normally gets, so a replacement that did not copy it
        // would show.
        chmod(Path("private.musicxml").c_str(), 0600);
        EXPECT_EQ(Run(conceal + "'" + Path("private.musicxml") + "'").status, 0);
        EXPECT_EQ(mode(Path("private.musicxml")), 0600u);
        EXPECT_EQ(CanonicalFile(Path("private.musicxml")), expected);
    }
    {
        SCOPED_TRACE("standard output");
        // With "-" the score takes standard output, so the summary has to move to standard error.
        // Mixed into the score, it would make the output invalid XML.
        Result r = Run(conceal + "-");
        EXPECT_EQ(r.status, 0) << r.err;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(r.out.c_str(), kParse));
        EXPECT_EQ(Canonical(doc), expected);
        EXPECT_EQ(r.err.rfind("Concealed 1 rest in measure 1, staff 4, layers 1,2,3,4: wrote standard output", 0), 0u)
            << r.err;
    }
    const std::vector<std::string> before = {"link.musicxml", "private.musicxml", "target.musicxml"};
    mkfifo(Path("fifo.musicxml").c_str(), 0644);
    WriteFile(Path("readonly.musicxml"), "keep");
    chmod(Path("readonly.musicxml").c_str(), 0444);
    WriteFile(Path("linked.musicxml"), "keep");
    // A file with two names. Replacing it under one of them would leave the other with the old
    // content, which is why the tool is expected to refuse.
    ASSERT_EQ(link(Path("linked.musicxml").c_str(), Path("second-name.musicxml").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.musicxml", Path("dangling.musicxml").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", Path("device.musicxml").c_str()), 0);
    ASSERT_EQ(Run("convert '" + kTrio + "' -o '" + Path("a.json") + "'").status, 0);
    // Kept for the comparison at the end: converting a snapshot onto itself must be refused and
    // leave its bytes alone.
    const std::string snapshot = ReadFile(Path("a.json"));
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {conceal + "'" + Path("fifo.musicxml") + "'", 1,
         "fifo.musicxml: not a regular file (a device, pipe or socket)"},
        {conceal + "'" + Path("device.musicxml") + "'", 1,
         "device.musicxml: not a regular file (a device, pipe or socket)"},
        {conceal + "'" + Path("readonly.musicxml") + "'", 1, "readonly.musicxml: the file is read-only"},
        {conceal + "'" + Path("linked.musicxml") + "'", 1,
         "linked.musicxml: the file has 2 hard links; replacing it would split them"},
        {conceal + "'" + Path("dangling.musicxml") + "'", 1,
         "dangling.musicxml: a symbolic link that leads to no file"},
        {conceal + "'" + Path("nowhere") + "/'", 2, "give a .musicxml, .xml or .mxl file"},
        {conceal + "'" + Path("out.json") + "'", 2,
         "out.json: conceal writes a score: give a .musicxml, .xml or .mxl file"},
        {"convert '" + Path("a.json") + "' -o '" + Path("a.json") + "'", 2, "a.json: convert writes a score"},
        {"convert '" + kTrio + "' -o '" + Path("a.musicxml") + "'", 2, "give -o FILE.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing was replaced and no temporary file is left.
    struct stat st {};
    // lstat only inspects the pipe. Reading it as a file would wait for a writer.
    ASSERT_EQ(lstat(Path("fifo.musicxml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ReadFile(Path("readonly.musicxml")), "keep");
    EXPECT_EQ(ReadFile(Path("second-name.musicxml")), "keep");
    EXPECT_EQ(ReadFile(Path("a.json")), snapshot);
    // Three files from the blocks above, then the pipe, the read-only file, the two names of the
    // linked file, the two links and the snapshot make ten. One more would be a leftover.
    EXPECT_EQ(FilesIn(dir_).size(), 10u);
    chmod(Path("readonly.musicxml").c_str(), 0644);
}

TEST_F(Cli, AFullDiskLeavesNothingBehindAndSaysWhy) {
    // A 64 KiB tmpfs in a mount namespace of our own, where the system lets an unprivileged
    // user make one.
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for a small tmpfs";
    const std::string big = Path("big.musicxml");
    // Lyrics of random letters, so that the archive does not fit either.
    std::string notes;
    // The fixed seed gives the same letters in each run. 4000 notes with 40 letters make 160,000
    // letters; at about 4.7 bits for one of 26 letters, even a perfect compressor needs some
    // 94,000 bytes, more than the 65,536 of the disk.
    uint32_t seed = 1;
    for (int i = 0; i < 4000; ++i) {
        notes += "<note><rest/><duration>1</duration><lyric><text>";
        // Unsigned arithmetic wraps round by definition, which the generator relies on. The upper
        // bits are taken because the low bits of such a generator repeat after a short cycle.
        for (int k = 0; k < 40; ++k) notes += char('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
        notes += "</text></lyric></note>\n";
    }
    WriteFile(big, OneMeasure(notes));
    mkdir(Path("disk").c_str(), 0755);
    for (const char* name : {"out.musicxml", "out.mxl"}) {
        SCOPED_TRACE(name);
        // The script goes to the inner shell in double quotes, so the dollar sign is escaped;
        // otherwise the outer shell would fill in its own status. The listing has to run inside as
        // well, because the mount exists only in that namespace. The message, status and listing
        // go outside the small disk, where there is still room.
        const std::string script = "mount -t tmpfs -o size=64k none '" + Path("disk") + "' && " + FXHOST_PATH +
                                   " reveal '" + big + "' -o '" + Path("disk") + "/" + name + "' 2>'" + Path("err") +
                                   "'; echo \\$? >'" + Path("status") + "'; ls -A '" + Path("disk") + "' >'" +
                                   Path("left") + "'";
        ASSERT_EQ(std::system(("unshare -rm sh -c \"" + script + "\"").c_str()), 0);
        EXPECT_EQ(ReadFile(Path("status")), "1\n");
        EXPECT_NE(ReadFile(Path("err")).find("No space left on device"), std::string::npos) << ReadFile(Path("err"));
        // An empty listing means that the partly written output was removed again.
        EXPECT_EQ(ReadFile(Path("left")), "");
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, which reserves far more address space at start than the limit
// set here, so the tool would not even get going.
TEST_F(Cli, RunningOutOfMemoryEndsWithAMessageAndNoFile) {
    // 100,000 rests in 2,000 measures: some 4 MB of XML that cannot be read in 40 MB of
    // address space.
    std::string measures;
    // Starts at 2 because OneMeasure already supplies measure 1. Each note line is 43 bytes, and
    // 1999 measures of 50 lines give about 4.3 million bytes.
    for (int m = 2; m <= 2000; ++m) {
        measures += "<measure number=\"" + std::to_string(m) + "\">";
        for (int i = 0; i < 50; ++i) measures += "<note><rest/><duration>1</duration></note>\n";
        measures += "</measure>";
    }
    std::string xml = OneMeasure("");
    // A replacement of length 0 inserts the measures before the end tag of the part.
    xml.replace(xml.find("</part>"), 0, measures);
    WriteFile(Path("big.musicxml"), xml);
    // ulimit counts in units of 1024 bytes and holds for the inner shell and what it starts, so
    // the test program itself is not limited.
    const std::string cmd = std::string("ulimit -v 40000; ") + FXHOST_PATH + " conceal '" + Path("big.musicxml") +
                            "' -o '" + Path("out.musicxml") + "' 2>'" + Path("err") + "'; echo \\$? >'" +
                            Path("status") + "'";
    ASSERT_EQ(std::system(("sh -c \"" + cmd + "\"").c_str()), 0);
    EXPECT_EQ(ReadFile(Path("status")), "1\n");
    // The complete text is compared, so neither a second message nor output from the runtime may
    // appear beside it.
    EXPECT_EQ(ReadFile(Path("err")), "fxhost: out of memory; nothing written\n");
    EXPECT_FALSE(Exists(Path("out.musicxml")));
}
#endif

TEST_F(Cli, EveryRestOfTheSelectionIsWrittenInTheFormOfItsState) {
    // Hidden rests that also carry a display place: the command leaves their records as they
    // are, yet in the selection (measure 2) they lose the place; outside it (measure 1) the
    // file keeps every byte.
    const std::string hidden =
        "<note print-object=\"no\"><rest><display-step>E</display-step><display-octave>5</display-octave></rest>"
        "<duration>4</duration></note>";
    std::string xml = OneMeasure(hidden);
    // The 10 is the length of the end tag, which is put back before the second measure. Both
    // measures then hold the same hidden rest, and only the second is selected.
    xml.replace(xml.find("</measure>"), 10, "</measure><measure number=\"2\">" + hidden + "</measure>");
    WriteFile(Path("in.musicxml"), xml);
    Result r = Run("conceal '" + Path("in.musicxml") + "' -o '" + Path("out.musicxml") + "' --measures 2");
    ASSERT_EQ(r.status, 0) << r.err;
    // The count covers rests whose state changed. This one was hidden before, so it counts as 0
    // although its markup is rewritten.
    EXPECT_EQ(r.out.rfind("Concealed 0 rests in measure 2", 0), 0u) << r.out;
    std::string expected = xml;
    // The search from the end finds the copy in measure 2; the first copy has to stay as it is,
    // display place included.
    const size_t second = expected.rfind(hidden);
    expected.replace(second, hidden.size(), "<note print-object=\"no\"><rest/><duration>4</duration></note>");
    EXPECT_EQ(ReadFile(Path("out.musicxml")), expected);
}

TEST_F(Cli, FiveVoicesAreFiveLayers) {
    const std::string in = kFixtures + "/five_voices.musicxml";
    Result list = Run("list '" + in + "' --measures 2");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("2       1     5     0        1024     rest"), std::string::npos) << list.out;
    Result r = Run("conceal '" + in + "' -o '" + Path("out.musicxml") + "' --layers 5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Concealed 1 rest in measures 1-2, staff 1, layer 5", 0), 0u) << r.out;
    // Index 4 is the fifth <note> of measure 2, the one rest in layer 5.
    EXPECT_EQ(CanonicalFile(Path("out.musicxml")), Expected(in, {{"P1", 2, 4}}, true));
    // The highest layer allowed follows the score: layer 5 works here, while the same number is
    // refused for the trio in the error table above.
    Result bad = Run("conceal '" + in + "' -o '" + Path("x.musicxml") + "' --layers 6");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--layers \"6\": the score has 5 layers"), std::string::npos) << bad.err;
}

TEST_F(Cli, ToleratedFaultsAreReadWithAWarning) {
    // The first rest ends at division 2 and the <backup> goes back 3, so it would land 1 division
    // before the measure. That is the figure the warning must give.
    WriteFile(Path("in.musicxml"), OneMeasure("<note><rest/><duration>2</duration></note><backup><duration>3</duration>"
                                              "</backup><note><rest/><duration>4</duration><voice>2</voice></note>"));
    // Both commands only read the score; the fault must cost them neither their result nor the
    // status 0.
    for (const char* command : {"list", "inspect"}) {
        Result r = Run(std::string(command) + " '" + Path("in.musicxml") + "'");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.err.find("fxhost: warning: " + Path("in.musicxml") +
                             ": part P1 (\"Solo\"), measure 1: <backup> goes back 1 division before the start of "
                             "the measure"),
                  std::string::npos)
            << command << ": " << r.err;
    }
}

namespace {

// The fixtures that are scores, in name order.
std::vector<std::string> GoodFixtures() {
    // Takes every file in the folder except the broken one, so a newly added fixture joins the
    // batch test by itself and has to fit its expectations about measures. Sorting makes the order
    // independent of the file system.
    std::vector<std::string> names;
    for (const std::string& name : FilesIn(kFixtures))
        if (name != "broken.musicxml") names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quoted(const std::vector<std::string>& paths) {
    std::string text;
    // Each path gets a space in front, so the result can follow a command name directly.
    for (const std::string& p : paths) text += " '" + p + "'";
    return text;
}

}  // namespace

TEST_F(Cli, BatchWritesEveryGoodScoreAsItsSingleRunAndReportsTheBadOnes) {
    mkdir(Path("out").c_str(), 0755);
    mkdir(Path("single").c_str(), 0755);
    std::vector<std::string> inputs;
    for (const std::string& name : GoodFixtures()) inputs.push_back(kFixtures + "/" + name);
    inputs.push_back(Path("missing.musicxml"));
    inputs.push_back(kFixtures + "/broken.musicxml");
    for (const char* command : {"conceal", "reveal"}) {
        SCOPED_TRACE(command);
        Result r = Run(std::string(command) + Quoted(inputs) + " -o '" + Path("out") + "' --measures 2-3");
        // A bad input sets the status of the whole run, yet the good scores are still written, as
        // the checks below show.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("missing.musicxml: cannot read the file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("broken.musicxml: not well-formed XML"), std::string::npos) << r.err;
        // plain.xml has one measure: measures 2-3 lie past its end.
        EXPECT_NE(r.err.find("plain.xml: measures 2-3 asked for, the score has 1"), std::string::npos) << r.err;
        const std::vector<std::string> good = GoodFixtures();
        // Three inputs fail: the missing file, the broken one and plain.xml, which is among the
        // good fixtures but too short. With five good fixtures, for example, the line would read 7
        // files, 4 written, 3 bad input.
        EXPECT_NE(r.out.find(std::to_string(good.size() + 2) + " files: " + std::to_string(good.size() - 1) +
                             " written, 3 bad input, 0 not written, 0 refused\n"),
                  std::string::npos)
            << r.out;
        for (const std::string& name : good) {
            SCOPED_TRACE(name);
            if (name == "plain.xml") {
                EXPECT_FALSE(Exists(Path("out/" + name)));
                continue;
            }
            // A score with fewer measures is cut to them, with a note.
            const bool twoMeasures = name == "five_voices.musicxml" || name == "notations.musicxml";
            // A list by name: another fixture with only two measures has to be added here, or its
            // single run below would ask for too many.
            if (twoMeasures) {
                EXPECT_NE(r.err.find(name + ": measures 2-3 asked for, the score has 2; measures 2 used"),
                          std::string::npos)
                    << r.err;
            }
            // The single run gets the range already cut to the score, because a range that ends
            // past the last measure is an error there, while a batch shortens it and adds a note.
            Result one = Run(std::string(command) + " '" + kFixtures + "/" + name + "' -o '" + Path("single/" + name) +
                             "' --measures 2-" + (twoMeasures ? "2" : "3"));
            ASSERT_EQ(one.status, 0) << one.err;
            EXPECT_EQ(ReadFile(Path("out/" + name)), ReadFile(Path("single/" + name)));
            // Its summary line is the single run's, with the folder's path.
            std::string line = one.out.substr(0, one.out.find(": wrote "));
            EXPECT_NE(r.out.find(line + ": wrote " + Path("out/" + name) + "\n"), std::string::npos) << r.out;
        }
    }
    EXPECT_FALSE(Exists(Path("out/missing.musicxml")));
    EXPECT_FALSE(Exists(Path("out/broken.musicxml")));
}

TEST_F(Cli, BatchExitsWithTheWorstStatusOfItsFiles) {
    const std::string voices = kVoices, trio = kTrio;
    const std::string missing = Path("missing.musicxml");
    // The table fixes which failure wins, and it is not the highest number: bad input (2) is
    // reported over a failed write (1) and also over a refusal (3).
    struct Case {
        const char* name;
        std::string inputs;
        const char* options;
        bool readOnlyTrio;  // out/trio.musicxml exists read-only: its result cannot be written
        int status;
        const char* total;
    } cases[] = {
        {"all written", Quoted({trio, voices}), "", false, 0, "2 files: 2 written, 0 bad input"},
        {"refused", Quoted({trio, voices}), "--rests-float no", false, 3,
         "2 files: 0 written, 0 bad input, 0 not "
         "written, 2 refused"},
        {"not written over done", Quoted({trio, voices}), "", true, 1,
         "2 files: 1 written, 0 bad input, 1 not written"},
        {"bad input over not written", Quoted({trio, missing}), "", true, 2, "2 files: 0 written, 1 bad input, 1 not"},
        {"bad input over refused", Quoted({missing, voices}), "--rests-float no", false, 2,
         "2 files: 0 written, 1 bad input, 0 not written, 1 refused"},
        {"one input into a folder", Quoted({voices}), "", false, 0, "1 file: 1 written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty folder, so neither results nor the read-only file of an
        // earlier case can affect it.
        std::system(("rm -rf '" + Path("out") + "'").c_str());
        mkdir(Path("out").c_str(), 0755);
        if (c.readOnlyTrio) {
            std::ofstream(Path("out/trio.musicxml")) << "keep";
            chmod(Path("out/trio.musicxml").c_str(), 0444);
        }
        Result r = Run("conceal" + c.inputs + " -o '" + Path("out") + "' " + c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.total), std::string::npos) << r.out;
        if (c.readOnlyTrio) {
            EXPECT_EQ(ReadFile(Path("out/trio.musicxml")), "keep");
            EXPECT_NE(r.err.find("trio.musicxml: the file is read-only"), std::string::npos) << r.err;
        }
        if (c.status == 3) {
            EXPECT_NE(r.err.find("voices.musicxml: conceal refused: Setting Error"), std::string::npos) << r.err;
            // A refused score must not leave a file, not even an unchanged copy of its input.
            EXPECT_TRUE(FilesIn(Path("out")).empty());
        }
    }
    std::system(("chmod -R u+w '" + Path("out") + "'").c_str());
}

TEST_F(Cli, BatchRefusesWhatItCannotNameBeforeWritingAnything) {
    mkdir(Path("out").c_str(), 0755);
    mkdir(Path("copy").c_str(), 0755);
    // Has the same file name as the trio fixture but another folder, so both results would get one
    // path in the output folder.
    std::ofstream(Path("copy/trio.musicxml")) << ReadFile(kTrio);
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"conceal" + Quoted({kVoices, kTrio, Path("copy/trio.musicxml")}) + " -o '" + Path("out") + "'",
         "trio.musicxml would both be written as"},
        {"reveal" + Quoted({kVoices, kTrio}) + " -o '" + Path("out/x.musicxml") + "'",
         "-o " + Path("out/x.musicxml") + ": the results of several scores are written into a folder"},
        {"conceal" + Quoted({kVoices, kTrio}) + " -o '" + Path("nowhere") + "'", "give an existing folder"},
        {"list" + Quoted({kVoices, kTrio}), "unexpected argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Checked after each case, so the first one that writes something is the one reported.
        EXPECT_TRUE(FilesIn(Path("out")).empty());
    }
}
