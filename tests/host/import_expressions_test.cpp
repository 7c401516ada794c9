// What the MusicXML importer makes of measure numbers, words and rehearsal marks, read back
// through the framework: the number each measure shows and the expressions with their texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/entries/region.h"
#include "framework/text/expression.h"
#include "framework/text/measure_number_region.h"
#include "framework/text/string.h"
#include "framework/text/text_expression_def.h"
#include "host/musicxml/import_expressions.h"
#include "host/musicxml/musicxml.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"

namespace mx = host::musicxml;

namespace {

// One part of two staves; measure i has number `numbers[i]` (implicit when it starts with '*')
// and the directions `directions[i]` before a whole-measure rest on each staff.
std::string Score(const std::vector<std::string>& numbers, const std::vector<std::string>& directions) {
    std::string s =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>"
        "<part id=\"P1\">";
    for (size_t i = 0; i < numbers.size(); ++i) {
        const bool implicit = numbers[i][0] == '*';
        s += "<measure number=\"" + numbers[i].substr(implicit ? 1 : 0) + "\"" + (implicit ? " implicit=\"yes\"" : "") +
             ">";
        if (i == 0) s += "<attributes><divisions>1</divisions><staves>2</staves></attributes>";
        s += i < directions.size() ? directions[i] : "";
        s += "<note><rest/><duration>4</duration><staff>1</staff></note><backup><duration>4</duration></backup>"
             "<note><rest/><duration>4</duration><staff>2</staff></note></measure>";
    }
    return s + "</part></score-partwise>";
}

std::string Words(const std::string& text, int staff = 1) {
    return "<direction><direction-type><words>" + text + "</words></direction-type><staff>" + std::to_string(staff) +
           "</staff></direction>";
}

class ImportMarksTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        saved_ = RunningFinaleVersion;
        RunningFinaleVersion = FX_FRAMEWORK_VERSION;
    }
    void TearDown() override { RunningFinaleVersion = saved_; }

    void Import(const std::string& xml) {
        mx::Score score;
        const host::Done done = mx::Import(xml, "test.musicxml", score, Doc());
        ASSERT_TRUE(done) << done.error();
    }
    std::vector<std::string> Shown() {
        FCMeasureNumberRegions regions;
        regions.LoadAll();
        std::vector<std::string> shown;
        for (int m = 1; m <= Doc().MeasureCount(); ++m) {
            FCString out;
            regions.CalcMeasureNumber(m, &out);
            shown.push_back(out.GetCString());
        }
        return shown;
    }
    struct Found {
        int measure, staff;
        long position;
        std::string text;
        short style;
        bool operator==(const Found& o) const {
            return measure == o.measure && staff == o.staff && position == o.position && text == o.text &&
                   style == o.style;
        }
    };
    std::vector<Found> Expressions() {
        std::vector<Found> found;
        for (int m = 1; m <= Doc().MeasureCount(); ++m)
            for (int staff = 1; staff <= 2; ++staff) {
                FCCell cell(m, staff);
                FCExpressions expressions;
                expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLIST_MODE_0);
                for (int i = 0; i < expressions.GetCount(); ++i) {
                    FCExpression* e = expressions.GetItemAt(i);
                    std::unique_ptr<FCTextExpressionDef> def(e->CreateTextExpressionDef());
                    std::unique_ptr<FCString> text(def->CreateTextString());
                    text->TrimEnigmaFontTags();
                    found.push_back({m, staff, e->GetMeasurePos(), text->GetCString(), def->GetRehearsalMarkStyle()});
                }
            }
        return found;
    }

private:
    uint32_t saved_ = 0;
};

TEST_F(ImportMarksTest, EveryWholeNumberIsShownAsTheScoreNumbersIt) {
    struct Case {
        const char* what;
        std::vector<std::string> numbers, shown;
    };
    const Case cases[] = {
        {"pickup", {"*0", "1", "2"}, {"0", "1", "2"}},
        {"restart", {"1", "2", "1", "2"}, {"1", "2", "1", "2"}},
        {"jump", {"1", "2", "10", "11"}, {"1", "2", "10", "11"}},
        {"implicit half measure", {"1", "*X1", "2"}, {"1", "1", "2"}},
        {"letter suffix", {"11", "12", "12a", "13"}, {"11", "12", "12", "13"}},
        {"no digits", {"1", "A", "3"}, {"1", "2", "3"}},
        {"no digits first", {"A", "2"}, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::ResetHost();
        host::Install("FINALE.EXE", {});
        Import(Score(c.numbers, {}));
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(ImportMarksTest, SuffixedNumbersKeepTheirTextAsPrefixAndSuffix) {
    Import(Score({"12", "12a", "X3"}, {}));
    FCMeasureNumberRegions regions;
    regions.LoadAll();
    ASSERT_EQ(regions.GetCount(), 3);
    std::unique_ptr<FCString> second(regions.GetItemAt(1)->CreateDisplayedString(2));
    std::unique_ptr<FCString> third(regions.GetItemAt(2)->CreateDisplayedString(3));
    EXPECT_STREQ(second->GetCString(), "12a");
    EXPECT_STREQ(third->GetCString(), "X3");
}

TEST_F(ImportMarksTest, WordsAndRehearsalMarksBecomeExpressions) {
    const std::string metronome =
        "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>60</per-minute>"
        "</metronome></direction-type></direction>";
    const std::string dynamics = "<direction><direction-type><dynamics><f/></dynamics></direction-type></direction>";
    const std::string rehearsal =
        "<direction><direction-type><rehearsal>B2</rehearsal></direction-type><staff>2</staff></direction>";
    const std::string later =
        "<forward><duration>2</duration></forward>" + Words("dolce") + "<backup><duration>2</duration></backup>";
    // Words of no-break spaces only write nothing.
    Import(Score({"1", "2", "3"}, {Words("Allegro") + metronome + dynamics + Words("&#160; &#160;"), rehearsal + later,
                                   Words("Allegro", 2)}));
    const std::vector<Found> expected = {
        {1, 1, 0, "Allegro", 0},
        {2, 1, 2048, "dolce", 0},
        {2, 2, 0, "B2", 2},
        {3, 2, 0, "Allegro", 0},
    };
    EXPECT_EQ(Expressions(), expected);
    // One definition per distinct text.
    int definitions = 0;
    for (const auto& [id, bytes] : Doc().records) definitions += id.tag == FX_TEXT_EXPRESSION_DEF_TAG;
    EXPECT_EQ(definitions, 3);
}

TEST(RehearsalStyle, TheStyleThatWritesTheText) {
    struct Case {
        const char* text;
        int style;
    };
    const Case cases[] = {{"A", 1},   {"AA", 1}, {"A1", 2},   {"b", 3},   {"bb", 3},
                          {"c12", 4}, {"12", 5}, {"Coda", 1}, {"coda", 3}};
    for (const Case& c : cases) EXPECT_EQ(mx::ScoreMarks::RehearsalStyle(c.text), c.style) << c.text;
}

}  // namespace
