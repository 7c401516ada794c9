// fxhost end to end: scores in, scores out, compared as XML trees (same elements, attributes
// and text) and, where nothing may change, byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = FIXTURES_DIR;
const std::string kTrio = kFixtures + "/trio.musicxml";
const std::string kVoices = kFixtures + "/voices.musicxml";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

struct Result {
    int status = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/fxhost-cli-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    Result Run(const std::string& args) {
        Result r;
        const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
        const int raw = std::system((std::string(FXHOST_PATH) + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    std::string dir_;
};

constexpr unsigned kParse = pugi::parse_full | pugi::parse_ws_pcdata;

// The tree as text in one normal form: quoting, entities and empty-element forms no longer
// differ, everything else (elements, attribute order and values, text, comments) does.
std::string Canonical(const pugi::xml_document& doc) {
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
    return s.str();
}

std::string CanonicalFile(const std::string& path) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str(), kParse)) << path;
    return Canonical(doc);
}

struct NoteRef {
    const char* part;
    int measure;  // ordinal, 1-based
    int note;     // index among the measure's <note> elements
};

pugi::xml_node FindNote(pugi::xml_document& doc, const NoteRef& ref) {
    pugi::xml_node part = doc.child("score-partwise").find_child_by_attribute("part", "id", ref.part);
    int m = 0;
    for (pugi::xml_node measure : part.children("measure"))
        if (++m == ref.measure) {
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
        EXPECT_TRUE(note.child("rest")) << ref.part << " " << ref.measure << " " << ref.note;
        pugi::xml_node rest = note.child("rest");
        rest.remove_child("display-step");
        rest.remove_child("display-octave");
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
        EXPECT_EQ(CanonicalFile(Path("back.xml")), CanonicalFile(in)) << name;
        // Nothing was changed: the bytes too (plain.xml has single-quoted attributes).
        EXPECT_EQ(ReadFile(Path("back.xml")), ReadFile(in)) << name;
    }
}

TEST_F(Cli, CommandThatChangesNothingWritesTheInputUnchanged) {
    // Measures 2-3 of voices.musicxml hold only floating rests: revealing them changes nothing.
    Result r = Run("reveal '" + kVoices + "' -o '" + Path("out.musicxml") + "' --measures 2-3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Revealed 0 rests in measures 2-3, staves 1-2, layers 1,2,3,4: wrote", 0), 0u) << r.out;
    EXPECT_EQ(ReadFile(Path("out.musicxml")), ReadFile(kVoices));
}

struct SelectionCase {
    const char* name;
    std::string input;
    const char* command;
    const char* options;
    std::vector<NoteRef> changed;
    const char* summary;
};

TEST_F(Cli, CommandsChangeExactlyTheRestsOfTheSelection) {
    const SelectionCase cases[] = {
        {"start inside a measure, all layers, pickup before it", kTrio, "conceal", "--measures 2-3 --from 1024",
         {{"P1", 2, 1}, {"P1", 2, 2}, {"P1", 3, 0}, {"P2", 2, 1}, {"P2", 3, 1}, {"P2", 3, 2}, {"P2", 3, 4}, {"P2", 3, 6}, {"P3", 3, 1}},
         "Concealed 9 rests in measures 2-3 (from position 1024 of measure 2), staves 1-4, layers 1,2,3,4"},
        {"end inside a measure, one layer shown, piano staves only", kTrio, "conceal",
         "--measures 2-3 --to 2047 --layers 2 --staves 2-3", {{"P2", 2, 5}, {"P2", 3, 2}},
         "Concealed 2 rests in measures 2-3 (to position 2047 of measure 3), staves 2-3, layer 2"},
        {"one measure cut at both ends", kTrio, "conceal", "--measures 3 --from 1024 --to 2048",
         {{"P2", 3, 1}, {"P2", 3, 4}, {"P2", 3, 6}, {"P3", 3, 1}}, nullptr},
        {"pickup and whole-measure rests", kTrio, "conceal", "--measures 1-2 --staves 4", {{"P3", 1, 0}, {"P3", 2, 0}},
         "Concealed 2 rests in measures 1-2, staff 4, layers 1,2,3,4"},
        {"reveal: placed and hidden rests float again", kTrio, "reveal", "", {{"P1", 2, 2}, {"P1", 3, 3}, {"P2", 3, 1}},
         "Revealed 3 rests in measures 1-4"},
        {"voices, forward, chords, two staves", kVoices, "conceal", "",
         {{"Pno", 1, 1}, {"Pno", 1, 3}, {"Pno", 1, 5}, {"Pno", 2, 0}, {"Pno", 2, 1}, {"Pno", 2, 2}, {"Pno", 3, 0}, {"Pno", 3, 1}},
         nullptr},
        {"first layer of each staff only", kVoices, "conceal", "--layers 1",
         {{"Pno", 1, 1}, {"Pno", 1, 5}, {"Pno", 2, 0}, {"Pno", 2, 1}, {"Pno", 3, 0}, {"Pno", 3, 1}}, nullptr},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path("out.musicxml");
        unlink(out.c_str());
        Result r = Run(std::string(c.command) + " '" + c.input + "' -o '" + out + "' " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.summary) {
            EXPECT_EQ(r.out.rfind(c.summary, 0), 0u) << r.out;
        }
        EXPECT_EQ(CanonicalFile(out), Expected(c.input, c.changed, std::string(c.command) == "conceal"));
    }
}

TEST_F(Cli, RevealAfterConcealInLayerAndMeasure) {
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("all.musicxml") + "'").status, 0);
    Result r = Run("reveal '" + Path("all.musicxml") + "' -o '" + Path("back.musicxml") + "' --measures 3 --layers 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(CanonicalFile(Path("back.musicxml")),
              Expected(Path("all.musicxml"), {{"P1", 3, 0}, {"P1", 3, 3}, {"P2", 3, 1}, {"P2", 3, 6}, {"P3", 3, 1}}, false));
}

TEST_F(Cli, CompressedScoresInAndOut) {
    // A plain score written as .mxl, read back, changed again and written as .mxl; its content
    // is what the same commands give on plain files.
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("a.mxl") + "' --measures 2").status, 0);
    ASSERT_EQ(Run("conceal '" + kTrio + "' -o '" + Path("a.musicxml") + "' --measures 2").status, 0);
    Result r = Run("reveal '" + Path("a.mxl") + "' -o '" + Path("b.mxl") + "' --staves 1");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Run("reveal '" + Path("a.musicxml") + "' -o '" + Path("b.musicxml") + "' --staves 1").status, 0);
    ASSERT_EQ(Run("convert '" + Path("b.mxl") + "' -o '" + Path("b.json") + "'").status, 0);
    ASSERT_EQ(Run("convert '" + Path("b.json") + "' -o '" + Path("c.musicxml") + "'").status, 0);
    EXPECT_EQ(ReadFile(Path("c.musicxml")), ReadFile(Path("b.musicxml")));
    Result list = Run("list '" + Path("b.mxl") + "' --measures 2 --staves 1");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("2       1     1     2048     1024     rest      -             floating  no"), std::string::npos)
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
    EXPECT_EQ(r.out.find("\n4 "), std::string::npos);
    EXPECT_EQ(r.out.find("\n3       3 "), std::string::npos);
}

TEST_F(Cli, HelpForEachCommand) {
    for (const char* command : {"conceal", "reveal", "list", "convert"}) {
        Result r = Run(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: fxhost ") + command, 0), 0u) << r.out;
    }
    EXPECT_EQ(Run("--help").status, 0);
}

TEST_F(Cli, ErrorsGiveTheirMessageAndStatusAndWriteNothing) {
    const std::string out = Path("out.musicxml");
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"conceal '" + Path("missing.musicxml") + "' -o '" + out + "'", 2, "missing.musicxml: cannot read the file"},
        {"conceal '" + kFixtures + "/broken.musicxml' -o '" + out + "'", 2, "broken.musicxml: not well-formed XML"},
        {"conceal '" + kFixtures + "/five_voices.musicxml' -o '" + out + "'", 2,
         "five_voices.musicxml: part P1 (\"Organ\"), measure 2 (number \"2a\"): staff 1 has more than four voices"},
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
        EXPECT_TRUE(FilesIn(dir_).empty()) << FilesIn(dir_).front();
    }
    // A snapshot keeps its source score as UTF-8 text: a UTF-16 score is refused plainly.
    {
        const std::string xml = ReadFile(kTrio);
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
        std::ofstream(Path("bare.json")) << "{\"format\": 1}";
        Result r = Run("convert '" + Path("bare.json") + "' -o '" + out + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("carries no source score"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out));
    }
}

}  // namespace
