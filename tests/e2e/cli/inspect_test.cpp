// fxhost inspect end to end: what the framework reads through the host from real score files,
// against what the scores' own <key>, <time> and <barline> elements say.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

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
    {5, 0x0002, "D major", "7/8", 0, 0},                                     // 3/8+2/4
    {6, 0x0004, "E major", "4/4", 3, 4},                                     // final barline, repeat at the start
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
    ExpectMeasures(doc["measures"], {{1, 1, "G major", "4/4", 0, 0}, {2, 1, "G major", "4/4", 0, 0},
                                     {3, 1, "G major", "4/4", 0, 0}, {4, 1, "G major", "4/4", 0, 0}});
    EXPECT_EQ(doc["selection"]["staves"], json::array({2, 3}));
}

TEST(Inspect, SelectedMeasuresOnly) {
    const Result r = Fxhost(std::string("inspect ") + FIXTURES_DIR + "/keys_times.musicxml --measures 4-5");
    ASSERT_EQ(r.status, 0) << r.out;
    ExpectMeasures(json::parse(r.out)["measures"], {kKeysTimes[3], kKeysTimes[4]});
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
