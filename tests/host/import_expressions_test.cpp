// What the MusicXML importer makes of measure numbers, words and rehearsal marks, read back
// through the framework: the number each measure shows and the expressions with their texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/entries/region.h"
#include "framework/text/expression.h"
#include "framework/text/measure_number_region.h"
#include "framework/text/string.h"
#include "framework/text/text_expression_def.h"
#include "host/expression_records.h"
#include "host/musicxml/import_expressions.h"
#include "host/musicxml/musicxml.h"
#include "host/text_records.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"

namespace mx = host::musicxml;

namespace {

// One part of two staves; measure i has number `numbers[i]` (implicit when it starts with '*')
// and the directions `directions[i]` before a whole-measure rest on each staff.
std::string Score(const std::vector<std::string>& numbers, const std::vector<std::string>& directions) {
    // With one division to the quarter, a duration of 4 fills a measure of four quarters, which
    // keeps the measures' lengths out of what these tests look at.
    std::string s =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>"
        "<part id=\"P1\">";
    for (size_t i = 0; i < numbers.size(); ++i) {
        // The star is only a mark for this helper and is cut off again: "*X1" becomes number="X1"
        // implicit="yes".
        const bool implicit = numbers[i][0] == '*';
        s += "<measure number=\"" + numbers[i].substr(implicit ? 1 : 0) + "\"" + (implicit ? " implicit=\"yes\"" : "") +
             ">";
        // Divisions and staves hold until they are changed, so the first measure states them for
        // the whole part.
        if (i == 0) s += "<attributes><divisions>1</divisions><staves>2</staves></attributes>";
        // The list of directions may be shorter than the list of numbers; the measures after its
        // end get none.
        s += i < directions.size() ? directions[i] : "";
        // The backup returns to the start of the measure, so the rests of both staves begin
        // together. Directions stand before the rests and so fall at position 0, unless they move
        // the time themselves.
        s += "<note><rest/><duration>4</duration><staff>1</staff></note><backup><duration>4</duration></backup>"
             "<note><rest/><duration>4</duration><staff>2</staff></note></measure>";
    }
    return s + "</part></score-partwise>";
}

// The text goes into the XML unescaped, so callers can pass references such as &#160; but must
// escape markup on their own.
std::string Words(const std::string& text, int staff = 1) {
    return "<direction><direction-type><words>" + text + "</words></direction-type><staff>" + std::to_string(staff) +
           "</staff></direction>";
}

class ImportMarksTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // RunningFinaleVersion is a global, so its value is kept and put back in TearDown.
        // Otherwise the version set here would carry over into later tests.
        saved_ = RunningFinaleVersion;
        RunningFinaleVersion = FX_FRAMEWORK_VERSION;
    }
    void TearDown() override { RunningFinaleVersion = saved_; }

    // The Score is dropped after the import, because these tests look at the document alone.
    // ASSERT_TRUE leaves just this helper, and the calling test goes on with its own checks.
    void Import(const std::string& xml) {
        mx::Score score;
        const host::Done done = mx::Import(xml, "test.musicxml", score, Doc());
        ASSERT_TRUE(done) << done.error();
    }
    // Asks the framework for the number of each measure, counting measures from 1. What comes back
    // is the number without its prefix or suffix: a measure "12a" is listed as "12".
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
        // Lets whole vectors of Found be compared with EXPECT_EQ, which checks the order of the
        // expressions too.
        bool operator==(const Found& o) const {
            return measure == o.measure && staff == o.staff && position == o.position && text == o.text &&
                   style == o.style;
        }
    };
    // The result is ordered by measure, then by staff, then as the framework loads the cell. It
    // does not follow the order of the directions in the XML. The staves are fixed at 1 and 2, as
    // Score() writes them.
    std::vector<Found> Expressions() {
        std::vector<Found> found;
        for (int m = 1; m <= Doc().MeasureCount(); ++m)
            for (int staff = 1; staff <= 2; ++staff) {
                FCCell cell(m, staff);
                FCExpressions expressions;
                expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLIST_MODE_0);
                for (int i = 0; i < expressions.GetCount(); ++i) {
                    FCExpression* e = expressions.GetItemAt(i);
                    // The Create methods hand over new objects that the caller must delete, hence
                    // the unique_ptrs. The expression itself belongs to the collection and must
                    // not be deleted.
                    std::unique_ptr<FCTextExpressionDef> def(e->CreateTextExpressionDef());
                    std::unique_ptr<FCString> text(def->CreateTextString());
                    // The stored text begins with font tags; they are removed so that the plain
                    // words can be compared.
                    text->TrimEnigmaFontTags();
                    found.push_back({m, staff, e->GetMeasurePos(), text->GetCString(), def->GetRehearsalMarkStyle()});
                }
            }
        return found;
    }

private:
    uint32_t saved_ = 0;
};

// A region goes on while each number is one more than the last with the same prefix and suffix. In
// 1, 2, 10, 11 the 10 is not 3, so a second region starts at measure 3 with number 10. "X3" after
// 2 counts on but has a prefix, so it gets a region of its own, and so does the 4 after it.
TEST_F(ImportMarksTest, EveryWholeNumberIsShownAsTheScoreNumbersIt) {
    // The regions as "first-last:number", with "prefix|suffix" after them when either is set.
    struct Case {
        const char* what;
        std::vector<std::string> numbers, shown, regions;
    };
    // A number without digits, or above 32767, counts on from the measure before: 1, 40000, 3
    // gives 1, 2, 3 in one region. After 32767 there is nothing to count on to, so the number is
    // repeated in a new region.
    const Case cases[] = {
        {"counting up", {"1", "2", "3"}, {"1", "2", "3"}, {"1-3:1"}},
        {"pickup", {"*0", "1", "2"}, {"0", "1", "2"}, {"1-3:0"}},
        {"restart", {"1", "2", "1", "2"}, {"1", "2", "1", "2"}, {"1-2:1", "3-4:1"}},
        {"jump", {"1", "2", "10", "11"}, {"1", "2", "10", "11"}, {"1-2:1", "3-4:10"}},
        {"implicit half measure", {"1", "*X1", "2"}, {"1", "1", "2"}, {"1-1:1", "2-2:1 X|", "3-3:2"}},
        {"letter suffix", {"11", "12", "12a", "13"}, {"11", "12", "12", "13"}, {"1-2:11", "3-3:12 |a", "4-4:13"}},
        {"a prefix counting on", {"1", "2", "X3", "4"}, {"1", "2", "3", "4"}, {"1-2:1", "3-3:3 X|", "4-4:4"}},
        {"no digits", {"1", "A", "3"}, {"1", "2", "3"}, {"1-3:1"}},
        {"no digits first", {"A", "2"}, {"1", "2"}, {"1-2:1"}},
        {"white space around", {" 7 ", "\t8\n"}, {"7", "8"}, {"1-2:7"}},
        {"the largest number alone", {"9", "32767"}, {"9", "32767"}, {"1-1:9", "2-2:32767"}},
        {"no number after the largest", {"32767", "A"}, {"32767", "32767"}, {"1-1:32767", "2-2:32767"}},
        {"too many digits count on", {"1", "40000", "3"}, {"1", "2", "3"}, {"1-3:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so each case resets the host itself. Regions left by
        // the case before would otherwise be counted again.
        host::ResetHost();
        host::Install("FINALE.EXE", {});
        Import(Score(c.numbers, {}));
        EXPECT_EQ(Shown(), c.shown);
        FCMeasureNumberRegions regions;
        regions.LoadAll();
        std::vector<std::string> found;
        for (int i = 0; i < regions.GetCount(); ++i) {
            const FCMeasureNumberRegion* r = regions.GetItemAt(i);
            FCString prefix, suffix;
            r->GetPrefix(&prefix);
            r->GetSuffix(&suffix);
            std::string region = std::to_string(r->GetStartMeasure()) + "-" + std::to_string(r->GetEndMeasure()) + ":" +
                                 std::to_string(r->GetStartNumber());
            // The bar is written when either text is set, so "12a" gives "3-3:12 |a" and a plain
            // region has nothing after its number.
            if (prefix.GetLength() || suffix.GetLength())
                region += std::string(" ") + prefix.GetCString() + "|" + suffix.GetCString();
            found.push_back(region);
        }
        EXPECT_EQ(found, c.regions);
    }
}

TEST_F(ImportMarksTest, SuffixedNumbersKeepTheirTextAsPrefixAndSuffix) {
    Import(Score({"12", "12a", "X3"}, {}));
    FCMeasureNumberRegions regions;
    regions.LoadAll();
    // The count must hold before regions 1 and 2 are used below, so a mismatch stops the test
    // here.
    ASSERT_EQ(regions.GetCount(), 3);
    // The index of the region counts from 0, while the argument of CreateDisplayedString is a
    // measure counted from 1. The second region starts at measure 2.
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
    // Two quarters forward put "dolce" at 2 * 1024 = 2048 host units. The backup then returns to
    // the start of the measure, or the rests that follow would begin too late.
    const std::string later =
        "<forward><duration>2</duration></forward>" + Words("dolce") + "<backup><duration>2</duration></backup>";
    // Words of no-break spaces only write nothing.
    Import(Score({"1", "2", "3"}, {Words("Allegro") + metronome + dynamics + Words("&#160; &#160;"), rehearsal + later,
                                   Words("Allegro", 2)}));
    // The metronome mark and the dynamics do not appear among the expressions. In measure 2 the
    // rehearsal mark comes first in the XML, but "dolce" is listed before it because staff 1 is
    // read before staff 2.
    const std::vector<Found> expected = {
        {1, 1, 0, "Allegro", 0},
        {2, 1, 2048, "dolce", 0},
        {2, 2, 0, "B2", 2},
        {3, 2, 0, "Allegro", 0},
    };
    EXPECT_EQ(Expressions(), expected);
    // One definition per distinct text.
    int definitions = 0;
    // Counts the definition records in the document itself, since the framework's list of
    // expressions would show a shared definition twice. The three are "Allegro", used in measures
    // 1 and 3, "dolce" and "B2".
    for (const auto& [id, bytes] : Doc().records) definitions += id.tag == FX_TEXT_EXPRESSION_DEF_TAG;
    EXPECT_EQ(definitions, 3);
}

// The staff text must be a whole number from 1 to the part's 2 staves once white space is trimmed.
// "2x" is not read as 2, and it falls back to the first staff just like 0, 3, -2 and an empty
// element.
TEST_F(ImportMarksTest, TheDirectionsStaffIsOneOfThePartsElseItsFirst) {
    const struct {
        const char* staff;
        int expected;
    } cases[] = {{"2", 2}, {" 2\n", 2}, {"1", 1}, {"0", 1}, {"3", 1}, {"-2", 1}, {"2x", 1}, {"", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("<staff>") + c.staff);
        host::ResetHost();
        host::Install("FINALE.EXE", {});
        // The words carry white space around them too, and the expected "dolce" shows that it is
        // trimmed.
        Import(Score({"1"}, {"<direction><direction-type><words>  dolce \n</words></direction-type><staff>" +
                             std::string(c.staff) + "</staff></direction>"}));
        const std::vector<Found> expected = {{1, c.expected, 0, "dolce", 0}};
        EXPECT_EQ(Expressions(), expected);
    }
}

// The marks gathered by hand into a document of two measures and staves 1 and 2.
class ScoreMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two measures and staves 1 and 2 set the limits that the tests go beyond: measures 0 and
        // 3 and staff 9 lie outside this document.
        doc_.measures.resize(2);
        doc_.globalList = {1, 2};
        ASSERT_TRUE(
            xml_.load_string("<score-partwise/><direction><direction-type><words>w</words><rehearsal>r"
                             "</rehearsal></direction-type></direction>"));
    }
    // A direction of one words or rehearsal text.
    void Add(int measure, int firstStaff, int32_t position, const char* text, bool rehearsal = false) {
        // The same node is rewritten for each mark, so Direction() has to take its own copy of the
        // text. The kind not wanted is set to an empty text, which adds no mark.
        pugi::xml_node direction = xml_.child("direction");
        direction.child("direction-type").child("words").text().set(rehearsal ? "" : text);
        direction.child("direction-type").child("rehearsal").text().set(rehearsal ? text : "");
        // The direction has no <staff>, so the mark goes to `firstStaff`; the 1 is the number of
        // staves in the part.
        marks_.Direction(direction, measure, firstStaff, 1, position);
    }
    // Words on the part's staff as the direction writes it.
    void AddOnStaff(const char* staff, int staves) {
        // This document is gone when the helper returns, long before Finish() runs, so the marks
        // may not keep nodes of it.
        pugi::xml_document one;
        const std::string xml = std::string("<direction><direction-type><words>w</words></direction-type><staff>") +
                                staff + "</staff></direction>";
        ASSERT_TRUE(one.load_string(xml.c_str()));
        marks_.Direction(one.child("direction"), 1, 1, staves, 0);
    }
    // Writes the gathered marks into doc_. The marks stay in marks_ afterwards, so a second call
    // writes them again together with those added since; two tests below rely on that.
    host::Done Finish() { return marks_.Finish(xml_.child("score-partwise"), {"1", "2"}, doc_); }
    int Count(uint32_t tag) const {
        int n = 0;
        for (const auto& [id, bytes] : doc_.records) n += id.tag == tag;
        return n;
    }
    // The expression stored under (measure, index).
    EDTExpression At(int measure, int index) const {
        // A record that is missing or of another size gives an expression of zeros. Its staff 0
        // matches no staff the tests expect, so the comparison fails instead of reading past the
        // record.
        EDTExpression e{};
        auto it = doc_.records.find(host::MakeRecordId(FX_EXPRESSION_TAG, int16_t(measure), int16_t(index)));
        if (it != doc_.records.end() && it->second.size() == sizeof e) std::memcpy(&e, it->second.data(), sizeof e);
        return e;
    }

    host::Document doc_;
    pugi::xml_document xml_;
    mx::ScoreMarks marks_;
};

TEST_F(ScoreMarksTest, MarksAreStoredWithTheirPlaceAndThoseOutsideTheDocumentLeftOut) {
    // The new marks of measure 2 must go around this record, so they start at index 1. It is also
    // the fifth expression in the count below, next to the four that are stored.
    doc_.records[host::MakeRecordId(FX_EXPRESSION_TAG, 2, 0)] = {1};  // an index already taken
    Add(1, 1, 98305, "far");    // 0x18001 host units: low word 0x8001 (-32767), high word 2
    Add(2, 2, -3, "before");    // before the measure's start
    Add(2, 1, 5, "far");        // the same text: the same definition
    Add(2, 1, 6, "far", true);  // the same text as a rehearsal mark: a definition of its own
    Add(0, 1, 0, "none");
    Add(3, 1, 0, "none");
    Add(1, 9, 0, "none");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Count(FX_EXPRESSION_TAG), 5);
    EXPECT_EQ(Count(FX_TEXT_EXPRESSION_DEF_TAG), 3);
    const struct {
        // A position is high * 65536 + low with a signed low word: 2 * 65536 - 32767 = 98305, and
        // 0 * 65536 - 3 = -3. The high word is therefore one more than a plain shift gives
        // whenever the low word is negative.
        int measure, index, staff, low, high;
    } expected[] = {{1, 0, 1, -32767, 2}, {2, 1, 2, -3, 0}, {2, 2, 1, 5, 0}, {2, 3, 1, 6, 0}};
    for (const auto& x : expected) {
        SCOPED_TRACE("measure " + std::to_string(x.measure) + " index " + std::to_string(x.index));
        const EDTExpression e = At(x.measure, x.index);
        EXPECT_EQ(e.staff, x.staff);
        EXPECT_EQ(e.positionLow, x.low);
        EXPECT_EQ(e.positionHigh, x.high);
    }
    // Equal texts share a definition across measures and staves, but words and a rehearsal mark
    // with the same text do not.
    EXPECT_EQ(At(1, 0).definition, At(2, 2).definition);
    EXPECT_NE(At(2, 2).definition, At(2, 3).definition);
    // The texts' font is in the font table, though no staff put it there.
    EXPECT_NE(host::FindFont(doc_, "Times New Roman"), 0);
}

TEST_F(ScoreMarksTest, TheStaffNumberIsDecimal) {
    // The document needs staff 10 in its list, or the mark would be left out as lying outside the
    // score.
    doc_.globalList = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    AddOnStaff("10", 11);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(At(1, 0).staff, 10);
}

TEST_F(ScoreMarksTest, TheTextsAndExpressionsTheHostNumbersAreTheMost) {
    // With 32766 staff names, one more text is the last the host numbers; marks left out do
    // not count.
    auto staffNames = [&]() {
        doc_.records.clear();
        // One byte is enough for each record, because what matters here is which text numbers are
        // taken.
        for (int16_t n = 1; n <= 32766; ++n) doc_.records[host::MakeRecordId(FX_TEXTBLOCK_TAG, n, 0)] = {1};
    };
    staffNames();
    Add(1, 1, 0, "kept");
    Add(0, 1, 0, "none");
    Add(3, 1, 0, "none");
    Add(1, 9, 0, "none");
    ASSERT_TRUE(Finish());
    // The first Finish() added a text of its own, so the records are set back to the 32766 names.
    // marks_ still holds "kept", and with "one more" that makes 2 new texts: 32766 + 2 = 32768,
    // one above the limit.
    staffNames();
    Add(2, 1, 0, "one more");
    const host::Done tooMany = Finish();
    EXPECT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error(),
              "the score has 2 distinct words and rehearsal marks; with its 32766 staff names that is more texts "
              "than the host numbers (32767)");
}

TEST_F(ScoreMarksTest, AMeasureHoldsExpressionsUpToIndex32767) {
    // Fills indexes 0 to 32766 and leaves 32767 free, the largest an int16_t can hold. The loop
    // stops when i reaches that value, before it could overflow.
    for (int16_t i = 0; i < 32767; ++i) doc_.records[host::MakeRecordId(FX_EXPRESSION_TAG, 1, i)] = {1};
    Add(1, 2, 0, "last");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(At(1, 32767).staff, 2);
    // The same mark is written a second time. Indexes 0 to 32767 are now taken, which makes the
    // 32768 expressions the message speaks of, so there is no place left.
    const host::Done full = Finish();
    EXPECT_FALSE(full);
    EXPECT_EQ(full.error(), "measure 1 has more words and rehearsal marks than the host holds in a measure (32768)");
}

// The case of the first letter decides between styles 1 and 2 for capitals and 3 and 4 for small
// letters, and digits after the letters pick the second of each pair. "Coda" gives 1 and "c12"
// gives 4. A text that does not begin with a letter, the empty one included, gives 5.
TEST(RehearsalStyle, TheStyleThatWritesTheText) {
    struct Case {
        const char* text;
        int style;
    };
    const Case cases[] = {{"A", 1},  {"AA", 1},   {"A1", 2},   {"b", 3}, {"bb", 3}, {"c12", 4},
                          {"12", 5}, {"Coda", 1}, {"coda", 3}, {"", 5},  {"-A", 5}};
    for (const Case& c : cases) EXPECT_EQ(mx::ScoreMarks::RehearsalStyle(c.text), c.style) << c.text;
}

}  // namespace
