// fxhost picture end to end: the pictures are read back as SVG text and their rests and notes
// counted by the class and colour the renderer gives their groups.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the fxhost program through the shell and checks its exit status, its messages and the files
// it leaves. Each test works in a scratch folder of its own: Run captures the status and output of
// one command, Draw builds on it to make one picture and hand back its bytes, and Drawn turns SVG
// text into counts that Rests and Count look up. The tests compare such counts between pictures of
// one score, or with the number fxhost prints. In the cases here status 2 goes with arguments or
// scores that do not fit the command, and status 1 with drawing or writing that could not be done.
const std::string kExample = std::string(EXAMPLES_DIR) + "/trio.musicxml";
const std::string kUnbalanced = std::string(FIXTURES_DIR) + "/unbalanced_group.musicxml";
// In a change picture red marks what was concealed, blue what was revealed and green what was
// changed. Drawn compares colours as text, so the spelling must match the SVG's color attribute,
// capitals included.
const std::string kRed = "#FF0000", kBlue = "#0066FF", kGreen = "#009E73";

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to ask Exists. Binary mode keeps the bytes as they are, which the PNG and
// encoding tests need.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next command runs.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Names that begin with a dot are listed too, so a hidden temporary file would change the counts
// the tests expect. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// What a picture draws: (class, colour) -> how many groups; the colour is "" for black.
std::map<std::pair<std::string, std::string>, int> Drawn(const std::string& svg) {
    // The attributes must come in the order id, class, color, and the class must be exactly one of
    // the four words. <g id="a" class="rest" color="#FF0000"> gives ("rest", "#FF0000"); without
    // the color attribute the second group does not take part and reads as "". The raw string has
    // its own delimiter because the pattern itself contains a closing parenthesis followed by a
    // quote.
    static const std::regex group(R"re(<g id="[^"]*" class="(rest|mRest|note|measure)"(?: color="([^"]*)")?)re");
    std::map<std::pair<std::string, std::string>, int> counts;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), group); it != std::sregex_iterator(); ++it)
        ++counts[{(*it)[1].str(), (*it)[2].str()}];
    return counts;
}

// Rest glyphs of a colour ("" black, "*" any), whole-measure rests among them.
int Rests(const std::string& svg, const std::string& colour) {
    int n = 0;
    for (const auto& [key, count] : Drawn(svg))
        if ((key.first == "rest" || key.first == "mRest") && (colour == "*" || key.second == colour)) n += count;
    return n;
}

// Looks for one exact class, so "rest" leaves out the whole-measure rests that Rests would add.
int Count(const std::string& svg, const std::string& what, const std::string& colour) {
    auto counts = Drawn(svg);
    auto it = counts.find({what, colour});
    return it == counts.end() ? 0 : it->second;
}

// The number in a summary such as "Concealed 9 rests ...".
int Leading(const std::string& text, const std::string& word) {
    // The pattern ends in "rest", so it takes both "1 rest" and "9 rests". Text that does not
    // match records a failure and gives -1, a count no picture can have.
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(word + " ([0-9]+) rest"))) << text;
    return m.empty() ? -1 : std::stoi(m[1].str());
}

struct Result {
    // Stays -1 unless the command ended by exiting, so it cannot be taken for one of the statuses
    // the tests expect.
    int status = -1;
    std::string out, err;
};

class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X characters, so it needs a writable
        // buffer with a closing zero rather than the string's own text.
        std::string pattern = ::testing::TempDir() + "/fxhost-picture-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
    }
    void TearDown() override {
        // Write permission is given back first, because rm cannot empty a folder that its user may
        // not write in.
        std::system(("chmod -R u+w '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // fxhost with `args`; `env` comes before it on the shell's command line (VAR=value ...).
    Result Run(const std::string& args, const std::string& env = "") {
        Result r;
        // The captured output lies in the scratch folder under hidden names and is removed before
        // returning. Tests that count the folder's files rely on that.
        const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
        // An assignment in `env` holds for this one command and leaves the test's own environment
        // alone. `args` reaches the shell as it stands, so callers put quotes round their paths. A
        // command killed by a signal ends as -1 or as a shell status above 128, never as 0, 1 or
        // 2.
        const int raw = std::system(
            (env + " " + std::string(FXHOST_PATH) + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    // Draws with `args` into `name` and returns the SVG.
    std::string Draw(const std::string& args, const std::string& name) {
        // The ending of `name` chooses between SVG and PNG. The checks are EXPECT because a
        // function that returns a value cannot use ASSERT; after a failed run the test goes on
        // with whatever the file holds, or with an empty string.
        Result r = Run("picture " + args + " -o '" + Path(name) + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("wrote " + Path(name)), std::string::npos) << r.out;
        return ReadFile(Path(name));
    }

    std::string dir_;
};

// Takes the number that conceal prints as the yardstick and checks three pictures against it: the
// score before, the score after and the changes between them. Then it goes the other way with
// reveal.
TEST_F(Picture, TheDemosConcealedRestsAreMissingAfterAndRedInTheChangePicture) {
    // The demo's command on its example.
    Result conceal =
        Run("conceal '" + kExample + "' -o '" + Path("concealed.musicxml") + "' --measures 2-3 --from 1024");
    ASSERT_EQ(conceal.status, 0) << conceal.err;
    const int concealed = Leading(conceal.out, "Concealed");
    // With nothing concealed the comparisons below would hold without showing anything.
    ASSERT_GT(concealed, 0);
    const std::string before = Draw("'" + kExample + "'", "before.svg");
    const std::string after = Draw("'" + Path("concealed.musicxml") + "'", "after.svg");
    const std::string changes =
        Draw("'" + Path("concealed.musicxml") + "' --changes-from '" + kExample + "'", "changes.svg");
    EXPECT_EQ(Rests(before, "*"), Rests(after, "*") + concealed);
    // A picture drawn without --changes-from colours no rest.
    EXPECT_EQ(Rests(before, "*"), Rests(before, ""));
    EXPECT_EQ(Rests(changes, kRed), concealed);
    // Every rest drawn before is drawn in the change picture, and nothing else is coloured.
    EXPECT_EQ(Rests(changes, "*"), Rests(before, "*"));
    // Black and red rests together make up the total, so no rest is blue or green.
    EXPECT_EQ(Rests(changes, "") + concealed, Rests(changes, "*"));
    EXPECT_EQ(Count(changes, "note", kRed) + Count(changes, "note", kBlue) + Count(changes, "note", kGreen), 0);

    // Revealing all of them again (and the rest the example hides): blue.
    Result reveal = Run("reveal '" + Path("concealed.musicxml") + "' -o '" + Path("revealed.musicxml") + "'");
    ASSERT_EQ(reveal.status, 0) << reveal.err;
    const int revealed = Leading(reveal.out, "Revealed");
    const std::string shown =
        Draw("'" + Path("revealed.musicxml") + "' --changes-from '" + Path("concealed.musicxml") + "'", "shown.svg");
    EXPECT_EQ(Rests(shown, kBlue), revealed);
    // reveal is given no measure range, so it also shows the rest that the example itself hides.
    // If conceal reported 9, reveal must report 10.
    EXPECT_EQ(Rests(shown, kBlue), concealed + 1);
    EXPECT_EQ(Rests(shown, kRed), 0);
}

// Measures are counted from 1 by their place in the part, not by their number attribute, and notes
// from 0; rests count as notes because MusicXML writes them as note elements. ("P1", 2, 0) is the
// first note of the second measure. When there is no such note the failure is recorded and a null
// node returned, on which pugixml's calls do nothing.
pugi::xml_node NoteOf(pugi::xml_document& doc, const char* part, int measure, int note) {
    pugi::xml_node p = doc.child("score-partwise").find_child_by_attribute("part", "id", part);
    int m = 0;
    for (pugi::xml_node me : p.children("measure"))
        if (++m == measure) {
            int n = 0;
            for (pugi::xml_node no : me.children("note"))
                if (n++ == note) return no;
        }
    ADD_FAILURE() << part << " " << measure << " " << note;
    return pugi::xml_node();
}

TEST_F(Picture, WhatAnyCommandChangedInNotesIsColoured) {
    // What a plug-in run might write: a pitch changed, a placed rest moved, a note and a
    // whole-measure rest hidden, a voice's only note removed.
    pugi::xml_document doc;
    // parse_full also keeps the declaration, the document type and the comments, so the saved copy
    // differs from the example in little but the edits below.
    ASSERT_TRUE(doc.load_file(kExample.c_str(), pugi::parse_full));
    // The first two edits must come out as changed, the two print-object edits as concealed and
    // the removal as one note that cannot be drawn: 2, 2 and 1 in the summary.
    NoteOf(doc, "P1", 2, 0).child("pitch").child("step").text() = "A";
    NoteOf(doc, "P1", 2, 2).child("rest").child("display-step").text() = "C";
    NoteOf(doc, "P2", 2, 0).append_attribute("print-object") = "no";
    NoteOf(doc, "P3", 2, 0).append_attribute("print-object") = "no";
    pugi::xml_node alone = NoteOf(doc, "P2", 4, 2);
    // Makes sure the note is the one in voice 5 before it goes. Notes are paired by their order
    // within a voice, so removing a voice's only note shifts no other pair.
    ASSERT_STREQ(alone.child_value("voice"), "5");
    alone.parent().remove_child(alone);
    ASSERT_TRUE(doc.save_file(Path("changed.musicxml").c_str()));

    Result r = Run("picture '" + Path("changed.musicxml") + "' --changes-from '" + kExample + "' -o '" +
                   Path("changes.svg") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 concealed (red), 0 revealed (blue), 2 changed (green), 1 note removed (not drawn)"),
              std::string::npos)
        << r.out;
    const std::string svg = ReadFile(Path("changes.svg"));
    // The two green marks are the new pitch and the moved rest; the two red ones are the hidden
    // note and the hidden whole-measure rest.
    EXPECT_EQ(Count(svg, "note", kGreen), 1);
    EXPECT_EQ(Count(svg, "rest", kGreen), 1);
    EXPECT_EQ(Count(svg, "note", kRed), 1);
    EXPECT_EQ(Count(svg, "mRest", kRed), 1);  // the renderer leaves these black; fxhost colours them
    EXPECT_EQ(Rests(svg, kBlue) + Count(svg, "note", kBlue), 0);

    // Only the measures drawn are compared.
    Result three = Run("picture '" + Path("changed.musicxml") + "' --changes-from '" + kExample +
                       "' --measures 3-4 -o '" + Path("three.svg") + "'");
    ASSERT_EQ(three.status, 0) << three.err;
    // Four of the edits are in measure 2 and drop out; the note removed from measure 4 is still
    // reported.
    EXPECT_NE(three.out.find("0 concealed (red), 0 revealed (blue), 0 changed (green), 1 note removed"),
              std::string::npos)
        << three.out;

    // Scores that are not two states of one score cannot be paired.
    Result other = Run("picture '" + Path("changed.musicxml") + "' --changes-from '" + std::string(EXAMPLES_DIR) +
                       "/../tests/e2e/cli/fixtures/voices.musicxml' -o '" + Path("other.svg") + "'");
    // The scores are refused as a pair, and no picture is left behind.
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("the change picture pairs the notes by part, measure, voice and order"), std::string::npos)
        << other.err;
    EXPECT_FALSE(Exists(Path("other.svg")));
}

TEST_F(Picture, MeasuresPagesAndFormats) {
    const std::string all = Draw("'" + kExample + "'", "all.svg");
    // The example has four measures, and each is drawn as one group, whatever the number of
    // staves.
    EXPECT_EQ(Count(all, "measure", ""), 4);
    EXPECT_EQ(Count(Draw("'" + kExample + "' --measures 2-3", "two.svg"), "measure", ""), 2);
    EXPECT_EQ(Count(Draw("'" + kExample + "' --measures 4 --page 1", "one.svg"), "measure", ""), 1);
    // The same score and options give the same bytes.
    EXPECT_TRUE(Draw("'" + kExample + "'", "again.svg") == all);

    const std::string png = Draw("'" + kExample + "' --measures 2-3", "two.png");
    ASSERT_GT(png.size(), 24u);
    // These eight bytes are the signature that opens every PNG file.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");

    Result help = Run("picture --help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind("usage: fxhost picture IN -o OUT.svg|OUT.png", 0), 0u) << help.out;

    // With -o - the SVG itself goes to standard output, so the "wrote" message has to go to
    // standard error or it would spoil the picture.
    Result out = Run("picture '" + kExample + "' --measures 2 -o -");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out.rfind("<svg", 0), 0u);
    EXPECT_NE(out.err.find("wrote standard output"), std::string::npos) << out.err;

    // `args` follows the example's path on the command line, and `message` need only appear
    // somewhere in standard error. Each case must end with status 2.
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--page 2 -o '" + Path("p.svg") + "'", "trio.musicxml: --page 2: the picture has 1 page"},
        {"--measures 3-9 -o '" + Path("p.svg") + "'", "trio.musicxml: measures 3-9 asked for, the score has 4"},
        {"--page 0 -o '" + Path("p.svg") + "'", "--page \"0\": give a page number from 1"},
        {"-o '" + Path("p.pdf") + "'", "give a .svg or .png file"},
        {"--changes-from '" + Path("none.musicxml") + "' -o '" + Path("p.svg") + "'", "none.musicxml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Run("picture '" + kExample + "' " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked once after the loop, since four of the cases name the same output file.
    EXPECT_FALSE(Exists(Path("p.svg")));
    EXPECT_FALSE(Exists(Path("p.pdf")));
}

TEST_F(Picture, ScoresInOtherEncodingsAreDrawnAsTheirUtf8Text) {
    // The renderer is given UTF-8 text with a declaration that says so, whatever the file's.
    std::string utf8 = ReadFile(kExample);
    const std::string flute = "<part-name>Flute</part-name>";
    ASSERT_NE(utf8.find(flute), std::string::npos);
    // The letter u becomes U+00FB, two bytes in UTF-8 (C3 BB) and one in Latin-1 (FB), so a reader
    // that ignores the declared encoding would get the name wrong.
    utf8.replace(utf8.find(flute), flute.size(), "<part-name>Fl\xC3\xBBte</part-name>");
    // The UTF-16 text starts with the byte order mark FF FE, which says that the low byte of each
    // unit comes first.
    std::string latin1 = utf8, utf16 = "\xFF\xFE";
    // The name takes 6 bytes in UTF-8 and 5 in Latin-1. The replacements need the example's
    // declaration to say UTF-8; if it did not, replace would throw.
    latin1.replace(latin1.find("Fl\xC3\xBBte"), 6, "Fl\xFBte");
    latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
    std::string declared16 = utf8;
    declared16.replace(declared16.find("UTF-8"), 5, "UTF-16");
    // UTF-16LE of a text that is ASCII but for its one two-byte character.
    for (size_t i = 0; i < declared16.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(declared16[i]);
        // C3 leads a two-byte character and stands for the upper bits C0; the next byte, consumed
        // here by ++i, gives the lower six. For C3 BB that is C0 | 3B = FB. Other bytes stand for
        // themselves.
        const unsigned code = c == 0xC3 ? 0xC0u | (static_cast<unsigned char>(declared16[++i]) & 0x3Fu) : c;
        utf16 += char(code & 0xFF);
        utf16 += char(code >> 8);
    }
    WriteFile(Path("utf8.musicxml"), utf8);
    WriteFile(Path("latin1.musicxml"), latin1);
    WriteFile(Path("utf16.musicxml"), utf16);
    const std::string drawn = Draw("'" + Path("utf8.musicxml") + "'", "utf8.svg");
    // Shows that the name really reaches the picture, so the equal bytes below mean that it was
    // read rightly from all three files.
    EXPECT_NE(drawn.find("Fl\xC3\xBBte"), std::string::npos);
    EXPECT_TRUE(Draw("'" + Path("latin1.musicxml") + "'", "latin1.svg") == drawn);
    EXPECT_TRUE(Draw("'" + Path("utf16.musicxml") + "'", "utf16.svg") == drawn);
}

// Tries both formats, since the PNG takes a further program after the renderer.
TEST_F(Picture, AScoreTheRendererCannotDrawGivesAnErrorAndNoFile) {
    for (const char* name : {"new.svg", "new.png"}) {
        Result r = Run("picture '" + kUnbalanced + "' -o '" + Path(name) + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("unbalanced_group.musicxml: the renderer cannot draw the score: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(Path(name)));
    }
    // A failed run must also leave an earlier picture as it was.
    WriteFile(Path("old.svg"), "keep");
    EXPECT_EQ(Run("picture '" + kUnbalanced + "' -o '" + Path("old.svg") + "'").status, 1);
    EXPECT_EQ(ReadFile(Path("old.svg")), "keep");
    // Only old.svg may remain; a temporary file would make it two.
    EXPECT_EQ(FilesIn(dir_).size(), 1u);
}

TEST_F(Picture, OutputPathsAreWrittenOnlyAsACarefulToolWrites) {
    const std::string draw = "picture '" + kExample + "' --measures 1 -o ";
    WriteFile(Path("target.svg"), "old");
    // The link's target is relative, so it resolves within the scratch folder.
    ASSERT_EQ(symlink("target.svg", Path("link.svg").c_str()), 0);
    Result linked = Run(draw + "'" + Path("link.svg") + "'");
    EXPECT_EQ(linked.status, 0) << linked.err;
    struct stat st {};
    ASSERT_EQ(lstat(Path("link.svg").c_str(), &st), 0);
    // The picture must go through the link into target.svg, and the link must stay a link.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(Path("target.svg")).rfind("<svg", 0), 0u);

    mkdir(Path("folder.svg").c_str(), 0755);
    WriteFile(Path("readonly.png"), "keep");
    chmod(Path("readonly.png").c_str(), 0444);
    WriteFile(Path("linked.svg"), "keep");
    // Gives the same file a second name. Replacing only one of the names would leave the other
    // with the old bytes.
    ASSERT_EQ(link(Path("linked.svg").c_str(), Path("second-name.svg").c_str()), 0);
    // Status 2 marks a path that names a folder, and status 1 a file or folder that cannot be
    // written.
    struct Case {
        std::string out;
        int status;
        std::string message;
    } cases[] = {
        {Path("folder.svg"), 2, "folder.svg: is a folder; give a .svg or .png file"},
        {dir_, 2, "is a folder"},
        {Path("readonly.png"), 1, "readonly.png: the file is read-only"},
        {Path("linked.svg"), 1, "linked.svg: the file has 2 hard links"},
        {Path("missing/p.svg"), 1, "p.svg: cannot write in the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Result r = Run(draw + "'" + c.out + "'");
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing was replaced and no temporary file is left.
    EXPECT_EQ(ReadFile(Path("readonly.png")), "keep");
    EXPECT_EQ(ReadFile(Path("second-name.svg")), "keep");
    // The six are target.svg, link.svg, folder.svg, readonly.png, linked.svg and second-name.svg.
    EXPECT_EQ(FilesIn(dir_).size(), 6u);
    EXPECT_TRUE(FilesIn(Path("folder.svg")).empty());
}

TEST_F(Picture, AMissingRendererNamesTheInstallStep) {
    // No node on the PATH.
    Result r = Run("picture '" + kExample + "' -o '" + Path("p.svg") + "'", "PATH=/nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Node.js (the program node), which runs the renderer, is not installed: run scripts/bootstrap"),
        std::string::npos)
        << r.err;
    // node, but no rsvg-convert.
    mkdir(Path("bin").c_str(), 0755);
    // The shell looks up node on the test's own PATH, so this test needs Node.js installed.
    ASSERT_EQ(std::system(("command -v node >'" + Path("node-path") + "'").c_str()), 0);
    std::string node = ReadFile(Path("node-path"));
    while (!node.empty() && node.back() == '\n') node.pop_back();
    ASSERT_FALSE(node.empty());
    // The bin folder holds nothing but node, so rsvg-convert is not found there even on a machine
    // that has it.
    ASSERT_EQ(symlink(node.c_str(), Path("bin/node").c_str()), 0);
    r = Run("picture '" + kExample + "' -o '" + Path("p.png") + "'", "PATH='" + Path("bin") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("rsvg-convert, which makes the PNG, is not installed (Debian's librsvg2-bin): run "
                         "scripts/bootstrap"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(Path("p.svg")));
    EXPECT_FALSE(Exists(Path("p.png")));
    // The renderer's script without its npm packages.
    WriteFile(Path("render.mjs"), ReadFile(std::string(SOURCE_DIR) + "/tools/picture/render.mjs"));
    // Node looks for packages from the script's own folder upwards, so the copy in the scratch
    // folder does not see those installed beside the original.
    const int raw = std::system(("'" + node + "' '" + Path("render.mjs") + "' '" + kExample + "' '" + Path("p.svg") +
                                 "' 2>'" + Path("log") + "'")
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_NE(ReadFile(Path("log")).find("is not installed: run scripts/bootstrap"), std::string::npos)
        << ReadFile(Path("log"));
    EXPECT_FALSE(Exists(Path("p.svg")));
}

TEST_F(Picture, TheReadmePictureIsWhatTheDemoMakesNow) {
    // scripts/demo's commands, in a scratch folder.
    ASSERT_EQ(
        Run("conceal '" + kExample + "' -o '" + Path("concealed.musicxml") + "' --measures 2-3 --from 1024").status, 0);
    const std::string made =
        Draw("'" + Path("concealed.musicxml") + "' --changes-from '" + kExample + "'", "trio-changes.svg");
    // Compares every byte. EXPECT_TRUE keeps a failure from printing both pictures in full.
    EXPECT_TRUE(made == ReadFile(std::string(SOURCE_DIR) + "/docs/images/trio-changes.svg"))
        << "docs/images/trio-changes.svg is not what scripts/demo makes now: run scripts/demo and commit the picture";
}

}  // namespace
