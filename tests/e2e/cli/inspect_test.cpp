// fxhost inspect end to end: what the framework reads through the host from real score files,
// against what the scores' own <key>, <time> and <barline> elements say.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace {

using nlohmann::json;

struct Result {
    int status = -1;
    std::string out;
};

// Runs fxhost with the arguments; standard error is folded into the output.
Result Fxhost(const std::string& args) {
    Result r;
    FILE* pipe = popen((std::string(FXHOST_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

struct Expected {
    int measure, keyWord;
    const char* key;
    const char* time;
    int barline, leftBarline;
};

void ExpectMeasures(const json& measures, const std::vector<Expected>& expected) {
    ASSERT_EQ(measures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const json& m = measures[i];
        SCOPED_TRACE("measure " + std::to_string(e.measure));
        EXPECT_EQ(m.value("measure", -1), e.measure);
        EXPECT_EQ(m.value("keyWord", -1), e.keyWord);
        EXPECT_EQ(m.value("key", ""), e.key);
        EXPECT_EQ(m.value("time", ""), e.time);
        EXPECT_EQ(m.value("barline", -1), e.barline);
        EXPECT_EQ(m.value("leftBarline", -1), e.leftBarline);
    }
}

// The fixture's clarinet part (first in the part list) transposes; its flute part gives the
// concert keys: C major, c minor from measure 2, D major from measure 5 (the change comes in
// the middle of measure 4), E major in measure 6. Measure 1 is a pickup of one quarter in 3/4.
const std::vector<Expected> kKeysTimes = {
    {1, 0x0000, "C major", "3/4", 0, 0}, {2, 0x01FD, "c minor", "3/4", 0, 0},
    {3, 0x01FD, "c minor", "6/8", 0, 0}, {4, 0x01FD, "c minor", "5/8", 0, 0},  // 3+2/8
    {5, 0x0002, "D major", "7/8", 0, 0},                                       // 3/8+2/4
    {6, 0x0004, "E major", "4/4", 3, 4},                                       // final barline, repeat at the start
};

TEST(Inspect, MeasuresGiveTheKeyAndTimeTheScoreSays) {
    const Result r = Fxhost(std::string("inspect ") + FIXTURES_DIR + "/keys_times.musicxml");
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["measureCount"], 6);
    EXPECT_EQ(doc["staffCount"], 2);
    ExpectMeasures(doc["measures"], kKeysTimes);
}

TEST(Inspect, MeasuresOfTheBundledExample) {
    const Result r = Fxhost(std::string("inspect ") + EXAMPLES_DIR + "/trio.musicxml --staves 2-3");
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    ExpectMeasures(doc["measures"], {{1, 1, "G major", "4/4", 0, 0},
                                     {2, 1, "G major", "4/4", 0, 0},
                                     {3, 1, "G major", "4/4", 0, 0},
                                     {4, 1, "G major", "4/4", 0, 0}});
    EXPECT_EQ(doc["selection"]["staves"], json::array({2, 3}));
}

TEST(Inspect, SelectedMeasuresOnly) {
    const Result r = Fxhost(std::string("inspect ") + FIXTURES_DIR + "/keys_times.musicxml --measures 4-5");
    ASSERT_EQ(r.status, 0) << r.out;
    ExpectMeasures(json::parse(r.out)["measures"], {kKeysTimes[3], kKeysTimes[4]});
}

// (measure, staff, name) of every note, sorted.
using Named = std::vector<std::tuple<int, int, std::string>>;

Named NamesInInspect(const json& entries) {
    Named out;
    for (const json& e : entries)
        for (const json& n : e["notes"]) out.emplace_back(e["measure"], e["staff"], n["name"]);
    std::sort(out.begin(), out.end());
    return out;
}

// The names the score's <pitch> elements spell, for the parts that do not transpose; a part's
// staves follow each other from the top.
Named NamesInScore(const std::string& path, const std::vector<std::string>& parts) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str()));
    Named out;
    int firstStaff = 1;
    for (pugi::xml_node part : doc.child("score-partwise").children("part")) {
        const bool wanted = std::find(parts.begin(), parts.end(), part.attribute("id").value()) != parts.end();
        int staves = 1, measure = 0;
        for (pugi::xml_node m : part.children("measure")) {
            ++measure;
            for (pugi::xml_node a : m.children("attributes"))
                if (a.child("staves")) staves = std::max(staves, std::atoi(a.child_value("staves")));
            for (pugi::xml_node note : m.children("note")) {
                pugi::xml_node pitch = note.child("pitch");
                if (!wanted || !pitch) continue;
                const int alter = std::atoi(pitch.child_value("alter"));
                std::string name = pitch.child_value("step");
                name += alter > 0 ? std::string(size_t(alter), '#') : std::string(size_t(-alter), 'b');
                name += pitch.child_value("octave");
                const int staff = note.child("staff") ? std::atoi(note.child_value("staff")) : 1;
                out.emplace_back(measure, firstStaff + staff - 1, name);
            }
        }
        firstStaff += staves;
    }
    std::sort(out.begin(), out.end());
    return out;
}

Named OnStaves(const Named& all, int first, int last) {
    Named out;
    for (const auto& n : all)
        if (std::get<1>(n) >= first && std::get<1>(n) <= last) out.push_back(n);
    return out;
}

// The fixture: a flute in D major, c minor and B major with chords, a grace note, double sharps
// and flats; a B-flat clarinet (written pitch) that becomes an A clarinet in the middle of
// measure 3; part names outside ASCII.
TEST(Inspect, EveryNoteHasTheNameTheScoreSpells) {
    const std::string path = std::string(FIXTURES_DIR) + "/pitches.musicxml";
    const Result r = Fxhost("inspect " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    const Named inspected = NamesInInspect(doc["entries"]);
    EXPECT_EQ(OnStaves(inspected, 1, 1), NamesInScore(path, {"P1"}));
    // The clarinet's written notes at concert pitch: a major second down, then a minor third.
    Named clarinet = {{1, 2, "D4"}, {1, 2, "F#4"},  {1, 2, "A4"},  {1, 2, "G4"},  {1, 2, "F#4"}, {2, 2, "Eb4"},
                      {2, 2, "B4"}, {2, 2, "Dbb5"}, {3, 2, "C#5"}, {3, 2, "Bb4"}, {3, 2, "A4"},  {3, 2, "C##5"}};
    std::sort(clarinet.begin(), clarinet.end());
    EXPECT_EQ(OnStaves(inspected, 2, 2), clarinet);

    const json& e = doc["entries"];
    ASSERT_EQ(e.size(), 26u);
    EXPECT_EQ(e[0]["notes"].size(), 3u);  // the chord
    EXPECT_EQ(e[1]["grace"], true);
    EXPECT_EQ(e[1]["duration"], 0);
    EXPECT_EQ(e[1]["position"], 1024);
    EXPECT_EQ(e[9]["rest"], true);
    EXPECT_EQ(e[9]["notes"], json::array());
    const json& flat = e[3]["notes"][0];  // Bb4 in D major
    EXPECT_EQ(flat["letter"], "B");
    EXPECT_EQ(flat["alteration"], -1);
    EXPECT_EQ(flat["raiseLower"], -1);
    EXPECT_EQ(flat["octave"], 4);
    // The same written C5 before and after the clarinet changes: the same place on the staff.
    EXPECT_EQ(e[23]["notes"][0]["actualDisplacement"], e[24]["notes"][0]["actualDisplacement"]);
    EXPECT_NE(e[23]["notes"][0]["name"], e[24]["notes"][0]["name"]);

    const json& staves = doc["staves"];
    ASSERT_EQ(staves.size(), 2u);
    EXPECT_EQ(staves[0]["fullName"], "Flûte");
    EXPECT_EQ(staves[0]["rawFullName"], "^font(Palatino Linotype,4096)^size(11)^nfx(0)Flûte");
    EXPECT_EQ(staves[1]["fullName"], "Klarinette in B? – A");  // the flat sign has no Windows-1252 byte
    EXPECT_EQ(staves[1]["transposeInterval"], 1);
    EXPECT_EQ(staves[1]["transposeAlteration"], 2);
}

// A staff with five voices: the fifth is layer 5, shown like the others.
TEST(Inspect, EveryLayerOfTheScoreIsShown) {
    const Result r = Fxhost("inspect " + std::string(FIXTURES_DIR) + "/five_voices.musicxml");
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    std::set<int> layers;
    for (const json& e : doc["entries"]) layers.insert(e["layer"].get<int>());
    EXPECT_EQ(layers, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(Inspect, EveryNoteAndStaffOfTheBundledExample) {
    const std::string path = std::string(EXAMPLES_DIR) + "/trio.musicxml";
    const Result r = Fxhost("inspect " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    EXPECT_EQ(NamesInInspect(doc["entries"]), NamesInScore(path, {"P1", "P2", "P3"}));
    std::vector<std::string> names;
    for (const json& s : doc["staves"]) names.push_back(s["fullName"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Flute", "Piano", "Piano", "Cello"}));
}

TEST(Inspect, KeysTimesFixtureNamesConcertPitchOfItsTransposingPart) {
    const std::string path = std::string(FIXTURES_DIR) + "/keys_times.musicxml";
    const Result r = Fxhost("inspect " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    const Named inspected = NamesInInspect(doc["entries"]);
    EXPECT_EQ(OnStaves(inspected, 2, 2), NamesInScore(path, {"P2"}));
    EXPECT_EQ(doc["staves"][0]["transposeInterval"], 1);
    // The clarinet writes every note D5: concert C5, a major second below.
    const Named clarinet = OnStaves(inspected, 1, 1);
    EXPECT_EQ(clarinet.size(), NamesInScore(path, {"P1"}).size());
    for (const auto& n : clarinet) EXPECT_EQ(std::get<2>(n), "C5") << "measure " << std::get<0>(n);
}

TEST(Inspect, BadArgumentsAreRefused) {
    const std::string score = std::string(FIXTURES_DIR) + "/keys_times.musicxml";
    const struct {
        std::string args, message;
    } cases[] = {
        {"inspect " + score + " --measures 5-7", "measures 5-7 asked for, the score has 6"},
        {"inspect " + score + " --staves 3", "staves 3 asked for, the score has 2"},
        {"inspect " + score + " --measures 2-1", "--measures \"2-1\": give A or A-B"},
        {"inspect " + score + " -o out.json", "unknown option -o for inspect"},
        {"inspect", "no input file given"},
        {"inspect " + std::string(FIXTURES_DIR) + "/broken.musicxml", "broken.musicxml"},
    };
    for (const auto& c : cases) {
        const Result r = Fxhost(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
}

}  // namespace

namespace {

// Every measure's number and every expression of a score with a pickup, an implicit half
// measure, a numbering restart, words, a metronome mark, a dynamic and a rehearsal mark.
TEST(Inspect, MeasureNumbersAndExpressionsAsTheScoreShowsThem) {
    const Result r = Fxhost(std::string("inspect ") + FIXTURES_DIR + "/numbering.musicxml");
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    std::vector<std::string> numbers;
    for (const json& m : doc["measures"]) numbers.push_back(m.value("number", "?"));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2", "1", "1", "2"}));
    const json expected = json::parse(R"([
        {"measure": 1, "staff": 1, "position": 0, "text": "Andante"},
        {"measure": 3, "staff": 1, "position": 2048, "text": "poco rit."},
        {"measure": 5, "staff": 1, "position": 0, "text": "B"},
        {"measure": 5, "staff": 1, "position": 0, "text": "a tempo"},
        {"measure": 5, "staff": 3, "position": 0, "text": "dolce"}])");
    json found = json::array();
    for (json e : doc["expressions"]) {
        EXPECT_GT(e.value("definition", 0), 0);
        e.erase("definition");
        found.push_back(e);
    }
    EXPECT_EQ(found, expected);

    const Result part = Fxhost(std::string("inspect ") + FIXTURES_DIR + "/numbering.musicxml --measures 5 --staves 3");
    ASSERT_EQ(part.status, 0) << part.out;
    const json only = json::parse(part.out);
    ASSERT_EQ(only["expressions"].size(), 1u);
    EXPECT_EQ(only["expressions"][0]["text"], "dolce");
    EXPECT_EQ(only["measures"][0]["number"], "1");
}

TEST(Inspect, TheBundledExampleShowsItsNumbersAndMarks) {
    const Result r = Fxhost(std::string("inspect ") + EXAMPLES_DIR + "/trio.musicxml");
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    std::vector<std::string> numbers;
    for (const json& m : doc["measures"]) numbers.push_back(m.value("number", "?"));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2", "3"}));
    std::vector<std::string> texts;
    for (const json& e : doc["expressions"]) texts.push_back(e.value("text", "?"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Allegretto", "A"}));

    // A staccato on the pickup, accent and tenuto on the flute's half note, fermatas on its
    // hidden rest and on the cello's last note, and the cello's closing triplet of halves.
    std::vector<std::tuple<int, int, int, std::string>> marks;
    for (const json& e : doc["entries"]) {
        std::string shown;
        for (const json& a : e["articulations"]) shown += char(a["character"].get<int>());
        if (!shown.empty()) marks.emplace_back(e["measure"], e["staff"], e["position"], shown);
    }
    EXPECT_EQ(marks, (std::vector<std::tuple<int, int, int, std::string>>{
                         {1, 1, 0, "."}, {2, 1, 0, ">-"}, {3, 1, 2048, "U"}, {4, 4, 2731, "U"}}));
    EXPECT_EQ(doc["tuplets"], json::parse(R"([{"measure": 4, "staff": 4, "layer": 1, "position": 0, "actual": 3,
        "normal": 2, "placement": 0, "numberStyle": 1, "shape": 1}])"));
}

}  // namespace

namespace {

// The symbol character of each kind of mark, as the importer's definitions draw it.
char MarkCharacter(const std::string& kind) {
    static const std::vector<std::pair<std::string, char>> kCharacters = {
        {"accent", '>'},          {"strong-accent", '^'},  {"staccato", '.'}, {"tenuto", '-'},
        {"detached-legato", ';'}, {"staccatissimo", '\''}, {"spiccato", '!'}, {"breath-mark", ','},
        {"caesura", '/'},         {"fermata", 'U'},        {"inverted", 'u'},
    };
    for (const auto& [name, c] : kCharacters)
        if (name == kind) return c;
    return '?';
}

// What the score itself puts on each entry of a one-voice part, entry by entry: the symbol
// characters of its notes' marks (each kind once, in the order met) and how many tuplets start.
struct ScoreEntry {
    std::string marks;
    int tupletStarts = 0;
};
std::vector<ScoreEntry> EntriesInScore(const std::string& path) {
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_file(path.c_str()));
    std::vector<ScoreEntry> out;
    for (pugi::xml_node m : xml.child("score-partwise").child("part").children("measure"))
        for (pugi::xml_node note : m.children("note")) {
            if (!note.child("chord")) out.emplace_back();
            for (pugi::xml_node notations : note.children("notations"))
                for (pugi::xml_node c : notations.children()) {
                    std::vector<std::string> kinds;
                    if (std::string(c.name()) == "fermata")
                        kinds.push_back(std::string(c.attribute("type").value()) == "inverted" ? "inverted"
                                                                                               : "fermata");
                    if (std::string(c.name()) == "articulations")
                        for (pugi::xml_node a : c.children()) kinds.push_back(a.name());
                    if (std::string(c.name()) == "tuplet" && std::string(c.attribute("type").value()) == "start")
                        ++out.back().tupletStarts;
                    for (const std::string& k : kinds)
                        if (out.back().marks.find(MarkCharacter(k)) == std::string::npos)
                            out.back().marks += MarkCharacter(k);
                }
        }
    return out;
}

// A fixture with accents and the other marks, both fermatas, a chord whose notes carry
// different marks, a triplet, a quintuplet, a triplet inside a triplet and two tuplets that
// start on one note.
TEST(Inspect, ArticulationsAndTupletsAtTheirEntries) {
    const std::string path = std::string(FIXTURES_DIR) + "/notations.musicxml";
    const Result r = Fxhost("inspect " + path);
    ASSERT_EQ(r.status, 0) << r.out;
    const json doc = json::parse(r.out);
    const std::vector<ScoreEntry> score = EntriesInScore(path);
    const json& entries = doc["entries"];
    ASSERT_EQ(entries.size(), score.size());
    std::map<int, int> definitionOf;  // character -> definition: one definition per kind
    for (size_t i = 0; i < score.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        std::string marks;
        for (const json& a : entries[i]["articulations"]) {
            marks += char(a["character"].get<int>());
            const auto [at, added] = definitionOf.emplace(a["character"].get<int>(), a["definition"].get<int>());
            EXPECT_EQ(at->second, a["definition"].get<int>());
        }
        EXPECT_EQ(marks, score[i].marks);
        int starts = 0;
        for (const json& t : doc["tuplets"])
            if (t["measure"] == entries[i]["measure"] && t["position"] == entries[i]["position"]) ++starts;
        EXPECT_EQ(starts, score[i].tupletStarts);
    }
    EXPECT_EQ(definitionOf.size(), 11u);

    // Counts and styles; the inner triplets are 3:2, not the 9:4 of their notes' time
    // modification. The entries hold their written durations.
    const json expected = json::parse(R"([
        {"measure": 1, "staff": 1, "layer": 1, "position": 1024, "actual": 3, "normal": 2,
         "placement": 1, "numberStyle": 1, "shape": 1},
        {"measure": 1, "staff": 1, "layer": 1, "position": 2048, "actual": 5, "normal": 4,
         "placement": 2, "numberStyle": 2, "shape": 0},
        {"measure": 2, "staff": 1, "layer": 1, "position": 0, "actual": 3, "normal": 2,
         "placement": 0, "numberStyle": 1, "shape": 0},
        {"measure": 2, "staff": 1, "layer": 1, "position": 341, "actual": 3, "normal": 2,
         "placement": 0, "numberStyle": 1, "shape": 0},
        {"measure": 2, "staff": 1, "layer": 1, "position": 1024, "actual": 3, "normal": 2,
         "placement": 1, "numberStyle": 1, "shape": 0},
        {"measure": 2, "staff": 1, "layer": 1, "position": 1024, "actual": 3, "normal": 2,
         "placement": 2, "numberStyle": 1, "shape": 0}])");
    EXPECT_EQ(doc["tuplets"], expected);
    std::vector<int> durations;
    for (const json& e : entries) durations.push_back(e["duration"]);
    EXPECT_EQ(durations, (std::vector<int>{1024, 512, 512, 512, 256, 256, 256, 256, 256, 1024, 512,
                                           256,  256, 256, 512, 256, 256, 256, 512, 512, 1024, 1024}));

    // Only the tuplets of the selected measures.
    const Result part = Fxhost("inspect " + path + " --measures 2");
    ASSERT_EQ(part.status, 0) << part.out;
    EXPECT_EQ(json::parse(part.out)["tuplets"].size(), 4u);
}

}  // namespace
