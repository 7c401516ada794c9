// What the MusicXML importer makes of keys, transpositions, time signatures, barlines and
// clefs: the measure records, the time signatures beside them, clef definitions and the clef
// of each entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/musicxml/import_measures.h"
#include "host/musicxml/musicxml.h"
#include "host/score_records.h"
#include "host/text_records.h"
#include "support/imported_score.h"

namespace mx = host::musicxml;

namespace {

// A part of whole-note measures (divisions 1, 4/4 unless a measure's attributes say otherwise);
// `attributes[i]` goes into measure i + 1 before its music.
struct PartSpec {
    // Score writes this id both on the part and, unless it is given a list of its own, in the part
    // list, which is how the importer pairs the two.
    std::string id;
    // The number of entries is the number of measures, so a measure that states nothing still
    // needs an empty string here.
    std::vector<std::string> attributes;
    // The same music goes into every measure of the part. With one division to the quarter, a
    // duration of 4 is a whole note and fills a 4/4 measure.
    std::string music = "<note><rest/><duration>4</duration></note>";
};

// Builds a complete score as text. Without `partList` the parts are listed in the order given;
// with it the list may reorder them, repeat an id, name an id that has no part or leave a part
// out, which is how the tests separate list order from document order.
std::string Score(const std::vector<PartSpec>& parts, const std::vector<std::string>& partList = {}) {
    std::string s = "<score-partwise><part-list>";
    std::vector<std::string> ids = partList;
    if (ids.empty())
        for (const PartSpec& p : parts) ids.push_back(p.id);
    for (const std::string& id : ids)
        s += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name></score-part>";
    s += "</part-list>";
    for (const PartSpec& p : parts) {
        s += "<part id=\"" + p.id + "\">";
        for (size_t i = 0; i < p.attributes.size(); ++i) {
            s += "<measure number=\"" + std::to_string(i + 1) + "\"><attributes>";
            // Stated once, since divisions stay in force for the later measures of a part.
            if (i == 0) s += "<divisions>1</divisions>";
            s += p.attributes[i] + "</attributes>" + p.music + "</measure>";
        }
        s += "</part>";
    }
    return s + "</score-partwise>";
}

struct Imported : ImportedScore {
    using ImportedScore::ImportedScore;
    // Measures count from 1. A failed read is reported without ending the test, and the record
    // handed back is then zeroed, so a caller expecting 0 may still pass its own check while the
    // test as a whole fails.
    EDTMeasure Record(int measure) const {
        EDTMeasure r{};
        EXPECT_TRUE(host::ReadMeasureRecord(doc, measure, &r)) << "measure " << measure;
        return r;
    }
};

// `attrs` is pasted directly after the tag name, so it has to begin with a space, as in "
// number=\"2\"". An empty mode leaves the mode element out altogether.
std::string Key(int fifths, const std::string& mode = "", const std::string& attrs = "") {
    return "<key" + attrs + "><fifths>" + std::to_string(fifths) + "</fifths>" +
           (mode.empty() ? "" : "<mode>" + mode + "</mode>") + "</key>";
}
// B flat clarinet: sounds a major second below what it writes.
const std::string kClarinet = "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>";
// Horn in F: a fifth below.
const std::string kHorn = "<transpose><diatonic>-4</diatonic><chromatic>-7</chromatic></transpose>";
// Sounding a whole tone above what it writes.
const std::string kWholeToneUp = "<transpose><diatonic>1</diatonic><chromatic>2</chromatic></transpose>";

// The low byte of a key word holds the fifths as a signed byte and 0x0100 marks minor: three flats
// minor is 0xFD with 0x0100, so 0x01FD. The word is the concert key: a clarinet part written in
// two sharps gives 2 - 2 = 0. Parts at concert pitch are preferred to transposing ones, and among
// equals the part list decides.
TEST(ImportMeasures, ConcertKeyOfEachMeasure) {
    // Half a measure of rest, the new key, then the other half. As a part's music it recurs in
    // every measure, but the case using it turns on measure 1, which keeps its opening key of 1
    // while measures 2 and 3 read 3.
    const std::string midMeasureKey = "<note><rest/><duration>2</duration></note><attributes>" + Key(3) +
                                      "</attributes><note><rest/><duration>2</duration></note>";
    struct Case {
        const char* name;
        std::string xml;
        // One word for each measure; the length doubles as the expected measure count. In the case
        // of 127 fifths the written key is bounded before it is transposed as well as after: -128
        // becomes -127, and a whole tone up makes that -125, or 0x83, where a bound applied just
        // at the end would give 0x82.
        std::vector<uint16_t> keyWords;
    } cases[] = {
        {"a key stays in force until the next",
         Score({{"P1", {Key(2), "", Key(-3, "minor"), ""}}}),
         {0x0002, 0x0002, 0x01FD, 0x01FD}},
        {"no key is C major", Score({{"P1", {"", ""}}}), {0x0000, 0x0000}},
        {"a change inside a measure counts from the next",
         Score({{"P1", {Key(1), "", ""}, midMeasureKey}}),
         {0x0001, 0x0003, 0x0003}},
        {"a transposing part gives way to a concert one",
         Score({{"P1", {kClarinet + Key(2), Key(4)}}, {"P2", {Key(0), Key(2)}}}),
         {0x0000, 0x0002}},
        {"every part transposes: the first part's key, moved",
         Score({{"P1", {kClarinet + Key(2, "minor"), Key(-1)}}, {"P2", {kHorn + Key(1), Key(0)}}}),
         {0x0100, 0x00FD}},
        {"horn alone", Score({{"P1", {kHorn + Key(1)}}}), {0x0000}},
        {"a transposition without diatonic steps",
         Score({{"P1", {"<transpose><chromatic>-2</chromatic></transpose>" + Key(2)}}}),
         {0x0000}},
        {"a transposition for staff 1",
         Score({{"P1",
                 {"<transpose number=\"1\"><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>" + Key(2)}}}),
         {0x0000}},
        {"a transposition ends",
         Score({{"P1", {kClarinet + Key(2), "<transpose><chromatic>0</chromatic></transpose>" + Key(2)}}}),
         {0x0000, 0x0002}},
        {"a transposition of nothing is none",
         Score({{"P1", {"<transpose><chromatic>0</chromatic></transpose>" + Key(2)}}, {"P2", {Key(3)}}}),
         {0x0002}},
        {"a transposition by octaves alone transposes",
         Score({{"P1", {"<transpose><chromatic>0</chromatic><octave-change>-1</octave-change></transpose>" + Key(2)}},
                {"P2", {Key(3)}}}),
         {0x0003}},
        {"a doubling alone transposes",
         Score({{"P1", {"<transpose><chromatic>0</chromatic><double/></transpose>" + Key(2)}}, {"P2", {Key(3)}}}),
         {0x0003}},
        {"parts that disagree: the first in the part list",
         Score({{"P1", {Key(0)}}, {"P2", {Key(3)}}}, {"P2", "P1"}),
         {0x0003}},
        {"an id listed twice or without its part counts once, where first listed",
         Score({{"P1", {Key(0)}}, {"P2", {Key(3)}}, {"P3", {Key(5)}}}, {"P2", "P9", "P3", "P2", "P1"}),
         {0x0003}},
        {"a part not in the part list comes after those listed",
         Score({{"P1", {Key(4)}}, {"P2", {kClarinet + Key(3)}}}, {"P2"}),
         {0x0004}},
        {"per-staff keys: the first staff's",
         Score({{"P1", {"<staves>2</staves>" + Key(3, "", " number=\"2\"") + Key(1, "", " number=\"1\"")}}}),
         {0x0001}},
        {"per-staff keys, the second staff's last",
         Score({{"P1", {"<staves>2</staves>" + Key(1, "", " number=\"1\"") + Key(3, "", " number=\"2\"")}}}),
         {0x0001}},
        {"a transposition of staff 2 alone leaves the part at concert pitch",
         Score({{"P1",
                 {"<staves>2</staves><transpose number=\"2\"><diatonic>-1</diatonic><chromatic>-2</chromatic>"
                  "</transpose>" +
                  Key(2)}},
                {"P2", {Key(3)}}}),
         {0x0002}},
        {"a transposition without chromatic steps is passed over",
         Score({{"P1", {"<transpose><diatonic>-1</diatonic></transpose>" + Key(2)}}, {"P2", {Key(3)}}}),
         {0x0002}},
        {"other modes take the word of their third",
         Score({{"P1",
                 {Key(0, "dorian"), Key(1, "mixolydian"), Key(-2, "phrygian"), Key(0, "none"), Key(4, "ionian"),
                  Key(3, "locrian")}}}),
         {0x0100, 0x0001, 0x01FE, 0x0000, 0x0004, 0x0103}},
        {"more than seven accidentals", Score({{"P1", {Key(-11), Key(9, "minor")}}}), {0x00F5, 0x0109}},
        {"at most 127 fifths either way",
         Score({{"P1", {Key(-128), kClarinet + Key(-127), kWholeToneUp + Key(127), Key(-128)}}}),
         {0x0081, 0x0081, 0x007F, 0x0083}},
        {"a key spelt by its steps leaves the key in force",
         Score({{"P1", {Key(2), "<key><key-step>C</key-step><key-alter>-2</key-alter></key>"}}}),
         {0x0002, 0x0002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported in(c.xml);
        ASSERT_TRUE(in.ok) << in.error;
        // Checked first because the loop below reads one record for each expected word. An ASSERT
        // leaves the whole test, so a failure here also keeps the later cases from running.
        ASSERT_EQ(in.doc.MeasureCount(), int(c.keyWords.size()));
        for (size_t m = 0; m < c.keyWords.size(); ++m)
            EXPECT_EQ(in.Record(int(m + 1)).keyWord, c.keyWords[m]) << "measure " << m + 1;
    }
}

// The expected numbers fit 7 × semitones - 12 × steps: for the alto saxophone 7 × -9 - 12 × -5 =
// -3. Octaves cancel out, as -12 semitones with -7 steps give -84 + 84 = 0. The spelling matters
// too: three semitones up is 9 fifths over one step but -3 over two.
TEST(ImportMeasures, TranspositionFifths) {
    const struct {
        // False stands for a transposition that gives no diatonic steps, so the spelling has to be
        // chosen from the semitones alone. The expected results are then the ones nearest to no
        // accidentals: 5 semitones would be 35 fifths, which comes down by twelves to -1, while 6
        // semitones stay at 6.
        bool diatonic;
        int steps, semitones, fifths;
    } cases[] = {
        {true, -1, -2, -2},   // B flat instrument
        {true, -5, -9, -3},   // E flat alto saxophone
        {true, -4, -7, -1},   // horn in F
        {true, -8, -14, -2},  // B flat tenor saxophone (an octave lower still)
        {true, 5, 9, 3},      // A, written a sixth below
        {true, -7, -12, 0},   // an octave
        {true, 1, 2, 2},      // a whole tone up: two fifths up
        {true, 1, 3, 9},      // an augmented second up
        {true, 4, 7, 1},      // a fifth up
        {true, -3, -5, 1},    // a fourth down
        {true, 2, 3, -3},     // a minor third up
        {false, 0, -2, -2},  {false, 0, 6, 6}, {false, 0, 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mx::MeasureAttributes::TranspositionFifths(c.diatonic, c.steps, c.semitones), c.fifths)
            << c.steps << " " << c.semitones;
}

TEST(ImportMeasures, TranspositionValuesAreBounded) {
    // A step count beyond ±100 (or beyond any integer) reads as 0, for the key as for the
    // staff's transposition; the transposition comes in measure 2 of a part on staff 2.
    auto transpose = [](const std::string& diatonic, const std::string& chromatic, const std::string& octaves) {
        // The key is written ahead of the transposition in the same attributes and must still be
        // moved by it: with -1 and -2 the two sharps become a concert key of 0.
        return Key(2) + "<transpose><diatonic>" + diatonic + "</diatonic><chromatic>" + chromatic +
               "</chromatic><octave-change>" + octaves + "</octave-change></transpose>";
    };
    const struct {
        std::string transpose;
        std::vector<std::string> warned;  // the values read as 0
        // `keyWord` is the concert key of measure 2 and `transposition` the word in the staff
        // record. A value read as 0 leaves the others standing, so an octave change of 101 still
        // gives one step and two fifths. At the bound itself, 100 octaves down are 700 steps, and
        // the written step makes 701.
        uint16_t keyWord, transposition;
    } cases[] = {
        {transpose("0", "2147483647", "0"), {"<chromatic> of \"2147483647\""}, 2, 0},
        {transpose("-99999999999999999999", "-2147483648", "0"),
         {"<diatonic> of \"-99999999999999999999\"", "<chromatic> of \"-2147483648\""},
         2,
         0},
        {transpose("-1", "-2", "101"), {"<octave-change> of \"101\""}, 0, host::TranspositionWord(1, 2)},
        {transpose("-1", "-2", "-100"), {}, 0, host::TranspositionWord(701, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transpose);
        // P0 takes staff 1 and P1 staff 2. The transposition first appears in measure 2, so the
        // staff record has to change partway through the score and not just at its start.
        Imported in(Score({{"P0", {"", ""}}, {"P1", {"", c.transpose}}}));
        ASSERT_TRUE(in.ok) << in.error;
        // The count must match exactly, which also proves that -100, a value on the bound, raises
        // no warning. It has to hold before the loop indexes the warnings.
        ASSERT_EQ(in.score.warnings.size(), c.warned.size());
        for (size_t i = 0; i < c.warned.size(); ++i)
            EXPECT_EQ(in.score.warnings[i], "test.musicxml: part P1 (\"P1\"), measure 2: a <transpose> " + c.warned[i] +
                                                " (-100 to 100) is read as 0");
        // P0 states no key: the measure's key is P1's concert key.
        EXPECT_EQ(in.Record(2).keyWord, c.keyWord);
        // Staff and measure are two bytes each with the low byte first, followed by four bytes of
        // position, all zero for the start of the measure.
        uint8_t key[8] = {2, 0, 2, 0, 0, 0, 0, 0};  // staff 2, measure 2, position 0
        const std::vector<uint8_t>* record = host::StaffRecordInEffect(in.doc, key);
        ASSERT_NE(record, nullptr);
        EDTStaff staff{};
        // The record is held as raw bytes, so it is copied into a struct before its fields are
        // read.
        std::memcpy(&staff, record->data(), sizeof staff);
        EXPECT_EQ(staff.transposition, c.transposition);
        ASSERT_TRUE(host::ReadStaffRecord(in.doc, 1, &staff));  // P0 does not transpose
        EXPECT_EQ(staff.transposition, 0);
    }
}

TEST(ImportMeasures, TimeSignatures) {
    auto time = [](const std::string& inside) { return "<time>" + inside + "</time>"; };
    // Both parts have nine measures. A disagreement needs two parts stating a signature in the
    // same measure, and only measure 2 has that: P1 is silent in measure 1 and P2 from measure 3
    // on. In measure 7 the signature numbered for staff 2 comes last, yet 12/8 is the one
    // expected.
    Imported in(Score(
        {{"P1",
          {"", time("<beats>6</beats><beat-type>8</beat-type>"), time("<beats>3+2</beats><beat-type>8</beat-type>"),
           time("<beats>3</beats><beat-type>8</beat-type><beats>2</beats><beat-type>4</beat-type>"),
           time("<beats>2</beats><beat-type>2</beat-type>"), time("<senza-misura/>"),
           time("<beats>12</beats><beat-type>8</beat-type>") +
               "<time number=\"2\"><beats>2</beats><beat-type>4</beat-type></time>",
           time("<beats>3</beats><beat-type>1</beat-type>"), time("<beats>3</beats><beat-type>128</beat-type>")}},
         // Measure 1 takes the signature of the part that states one; in measure 2 the first
         // part that states one decides.
         {"P2",
          {time("<beats>3</beats><beat-type>4</beat-type>"), time("<beats>2</beats><beat-type>4</beat-type>"), "", "",
           "", "", "", "", ""}}}));
    ASSERT_TRUE(in.ok) << in.error;
    // The whole list is compared, so neither the measure without metre nor the rests that don't
    // fit their signatures may add a warning.
    EXPECT_EQ(in.score.warnings, (std::vector<std::string>{"test.musicxml: part P2 (\"P2\"), measure 2: its time "
                                                           "signature 2/4 differs from 6/8 of part P1; measure 2 is "
                                                           "read as 6/8"}));
    // A whole note is 4096 units, so a beat lasts 4096 divided by the beat type: 512 for eighths,
    // 32 for 128ths. 3/8 and 2/4 together are counted in eighths, 3 + 4 = 7. Measure 6 states no
    // metre and keeps the 2/2 before it.
    const struct {
        int beats, duration;
    } expected[] = {{3, 1024}, {6, 512}, {5, 512}, {7, 512}, {2, 2048}, {2, 2048}, {12, 512}, {3, 4096}, {3, 32}};
    ASSERT_EQ(in.doc.MeasureCount(), 9);
    for (int m = 0; m < 9; ++m) {
        const host::TimeSignature time = host::MeasureTimeSignature(in.doc, m + 1);
        EXPECT_EQ(time.beats, expected[m].beats) << "measure " << m + 1;
        EXPECT_EQ(time.beatDuration, expected[m].duration) << "measure " << m + 1;
    }
}

// What counts for a measure is whether a signature stands before any of its music. One that comes
// later applies from the next measure, and among several before the music the last wins. Measures
// 2 and 3 show that the result is carried forward.
TEST(ImportMeasures, TimeSignatureChanges) {
    // Three measures of one part; `first` is measure 1's content after its divisions.
    auto score = [](const std::string& divisions, const std::string& first, const std::string& second) {
        // As long as the divisions, so one quarter whatever they are. It is the sole music of
        // measures 2 and 3, which need not be full for their signatures to be read.
        const std::string rest = "<note><rest/><duration>" + divisions + "</duration></note>";
        // The part is listed without a name and the measures carry no number. That is why the
        // warning below says just "part P1", without a quoted name, and counts the measure by its
        // place.
        return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure><attributes>"
               "<divisions>" +
               divisions + "</divisions></attributes>" + first + "</measure><measure>" + second + rest +
               "</measure><measure>" + rest + "</measure></part></score-partwise>";
    };
    auto time = [](const std::string& beats, const std::string& type, const std::string& attrs = "") {
        return "<attributes><time" + attrs + "><beats>" + beats + "</beats><beat-type>" + type +
               "</beat-type></time></attributes>";
    };
    // The duration is in divisions, not quarters. With 1024 divisions to the quarter, rest(1) is a
    // single host unit, the shortest music that can push a signature into the next measure.
    auto rest = [](int duration) {
        return "<note><rest/><duration>" + std::to_string(duration) + "</duration></note>";
    };
    const struct {
        const char* what;
        std::string xml;
        std::vector<std::pair<int, int>> times;  // beats, beat duration of each measure
        // Compared in full, so the cases with an empty list must import silently. In the last case
        // one bad term discards the signature as a whole: 3/8 is not kept on its own, and the
        // warning quotes all the terms joined by a plus.
        std::vector<std::string> warnings;
    } cases[] = {
        {"a change after music counts from the next measure",
         score("1", time("2", "2") + rest(2) + time("3", "4") + rest(2), ""),
         {{2, 2048}, {3, 1024}, {3, 1024}},
         {}},
        {"one host unit into the measure is after music",
         score("1024", rest(1) + time("3", "4") + rest(4095), ""),
         {{4, 1024}, {3, 1024}, {3, 1024}},
         {}},
        {"restated by the same part: the last one",
         score("1", time("2", "2") + time("3", "4") + rest(3), ""),
         {{3, 1024}, {3, 1024}, {3, 1024}},
         {}},
        {"for staff 1",
         score("1", time("3", "4", " number=\"1\"") + rest(3), ""),
         {{3, 1024}, {3, 1024}, {3, 1024}},
         {}},
        {"not understood: the one in force stays",
         score("1", time("2", "2") + rest(4),
               "<attributes><time><beats>3</beats><beat-type>8</beat-type><beats>x</beats><beat-type>4</beat-type>"
               "</time></attributes>"),
         {{2, 2048}, {2, 2048}, {2, 2048}},
         {"test.musicxml: part P1, measure 2: a time signature not understood (\"3/8+x/4\"); the time signature in "
          "force is kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Imported in(c.xml);
        ASSERT_TRUE(in.ok) << in.error;
        EXPECT_EQ(in.score.warnings, c.warnings);
        ASSERT_EQ(in.doc.MeasureCount(), 3);
        for (int m = 0; m < 3; ++m) {
            const host::TimeSignature t = host::MeasureTimeSignature(in.doc, m + 1);
            // Both members are cast to int so that the pair has the same type as the expected one.
            EXPECT_EQ(std::make_pair(int(t.beats), int(t.beatDuration)), c.times[size_t(m)]) << "measure " << m + 1;
        }
    }
}

// The result is 1 for a signature that was read, 0 for one not understood and -1 for one whose
// terms are valid but whose measure would be too long. Signs, trailing characters, empty numbers
// and a term missing its beat type all give 0, while spaces around the numbers are accepted.
TEST(ImportMeasures, ReadTimeTerms) {
    // Beats over beat types, each term 1 to 64 in all, beat types 1 to 128; a measure of the host
    // is at most 0x7FFFFFF units long.
    auto pairs = [](int times, const std::string& beats, const std::string& type) {
        std::string s;
        // Each pass adds one complete term. Since a term allows no more than 64 beats, long
        // measures can only be built by repeating terms.
        for (int i = 0; i < times; ++i) s += "<beats>" + beats + "</beats><beat-type>" + type + "</beat-type>";
        return s;
    };
    const struct {
        std::string time;
        int read;
        // Beats are counted in the shortest beat type when the types divide each other: 3/8+2/4 is
        // 7 beats of 512. Otherwise the beats are simply added, so 3/4+2/3 is 5. The count stops
        // at 32767, so it need not equal the length divided by the beat duration.
        int beats, beatDuration;
        // The length in units, with each term rounded down by itself. 511 terms of 64/1 and one of
        // 63/1 make 32767 whole notes, or 134213632 units; three terms of 1/3 add 3 × 1365 = 4095
        // and reach 0x7FFFFFF exactly. 512 terms of 64/1 come to 0x8000000, one unit beyond.
        int64_t length;
        // Null where the text is not compared, because it would run to hundreds of terms or
        // because nothing was read.
        const char* text;
    } cases[] = {
        {pairs(1, "3", "4"), 1, 3, 1024, 3072, "3/4"},
        {pairs(1, " 3 + 2 ", "8"), 1, 5, 512, 2560, "3 + 2/8"},
        {pairs(1, "3 + 2 + 1", "8"), 1, 6, 512, 3072, "3 + 2 + 1/8"},
        {pairs(1, "3", "8") + pairs(1, "2", "4"), 1, 7, 512, 3584, "3/8+2/4"},
        {pairs(1, "3", "4") + pairs(1, "2", "3"), 1, 5, 1024, 5802, "3/4+2/3"},  // 3 no multiple of 4: one each
        {pairs(1, "1", "1"), 1, 1, 4096, 4096, "1/1"},
        {pairs(1, "64", "1"), 1, 64, 4096, 262144, "64/1"},
        {pairs(1, "32+32", "128"), 1, 64, 32, 2048, "32+32/128"},
        {pairs(4, "64", "1") + pairs(1, "1", "128"), 1, 32767, 32, 1048608, nullptr},  // 32769 beats, bounded
        // The longest measure there is, and one unit more.
        {pairs(511, "64", "1") + pairs(1, "63", "1") + pairs(3, "1", "3"), 1, 32767, 1365, 0x7FFFFFF, nullptr},
        {pairs(511, "64", "1") + pairs(1, "63", "1") + pairs(3, "1", "3") + pairs(1, "1", "128"), -1, 0, 0, 0, nullptr},
        {pairs(512, "64", "1"), -1, 0, 0, 0, nullptr},
        {pairs(1, "65", "1"), 0, 0, 0, 0, nullptr},
        {pairs(1, "33+32", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "0+3", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "-3", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "+3", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3+x", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3x", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3", "4x"), 0, 0, 0, 0, nullptr},
        {pairs(1, "", "4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3", "0"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3", "-4"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3", "129"), 0, 0, 0, 0, nullptr},
        {pairs(1, "3", "four"), 0, 0, 0, 0, nullptr},
        {"<beats>3</beats>", 0, 0, 0, 0, nullptr},
        {pairs(1, "3", "4") + "<beats>2</beats>", 0, 0, 0, 0, nullptr},
        {"<senza-misura/>", 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Cut short because the longest cases repeat a term more than five hundred times.
        SCOPED_TRACE(c.time.substr(0, 120));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(("<time>" + c.time + "</time>").c_str()));
        mx::MeasureAttributes::Time time;
        ASSERT_EQ(mx::MeasureAttributes::ReadTime(doc.child("time"), &time), c.read);
        // The fields are compared only after a successful read; nothing is expected of them
        // otherwise.
        if (c.read != 1) continue;
        EXPECT_EQ(time.beats, c.beats);
        EXPECT_EQ(time.beatDuration, c.beatDuration);
        EXPECT_EQ(time.length, c.length);
        if (c.text) {
            EXPECT_EQ(time.text, c.text);
        }
    }
}

// Styles the host has no code for share a near one, and an unknown style or an empty barline falls
// back to the regular 0. A repeat without a style still decides the code: backward gives 3 like
// light-heavy, forward gives 4 like heavy-light.
TEST(ImportMeasures, BarlineCodes) {
    const struct {
        const char* barline;
        int code;
    } cases[] = {
        {"<bar-style>regular</bar-style>", 0},
        {"<bar-style>none</bar-style>", 1},
        {"<bar-style>light-light</bar-style>", 2},
        {"<bar-style>light-heavy</bar-style>", 3},
        {"<bar-style>heavy</bar-style>", 4},
        {"<bar-style>heavy-heavy</bar-style>", 4},
        {"<bar-style>heavy-light</bar-style>", 4},
        {"<bar-style>dashed</bar-style>", 5},
        {"<bar-style>dotted</bar-style>", 5},
        {"<bar-style>tick</bar-style>", 6},
        {"<bar-style>short</bar-style>", 6},
        {"<bar-style>unknown</bar-style>", 0},
        {"<repeat direction=\"backward\"/>", 3},
        {"<repeat direction=\"forward\"/>", 4},
        {"", 0},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(("<barline>" + std::string(c.barline) + "</barline>").c_str()));
        EXPECT_EQ(mx::MeasureAttributes::BarlineCode(doc.child("barline")), c.code) << c.barline;
    }

    // Right and left barlines into their words; the first part that gives one decides.
    const std::string final = "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>";
    // Carries both a style and a repeat, the usual form of a forward repeat. Both lead to code 4.
    const std::string start =
        "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>";
    const std::string rest = "<note><rest/><duration>4</duration></note>";
    // P1 has no barlines at all, so the codes must come from P2 although it is second.
    PartSpec p1{"P1", {"", ""}, rest};
    PartSpec p2{"P2", {"", ""}, start + rest + final};
    Imported in(Score({p1, p2}));
    ASSERT_TRUE(in.ok) << in.error;
    for (int m : {1, 2}) {
        // The code sits four bits up in each word: the right barline in `meFlags`, 3 << 4 = 0x30,
        // and the left one in `newFlags`, 4 << 4 = 0x40.
        EXPECT_EQ(in.Record(m).meFlags, 3 << 4);
        EXPECT_EQ(in.Record(m).newFlags, 4 << 4);
    }
    // The first score was built from a copy, so this change affects only the import at the end of
    // the test.
    p1.music = rest + "<barline><bar-style>dashed</bar-style></barline>";  // location right by default
    Imported none(Score({{"P1", {""}}}));  // no barline: the regular one, left and right
    ASSERT_TRUE(none.ok) << none.error;
    EXPECT_EQ(none.Record(1).meFlags, 0);
    EXPECT_EQ(none.Record(1).newFlags, 0);
    // Read again into the same document, a shorter score leaves no measure of the longer one.
    Imported longer(Score({p2}));
    // The result object is new but the document is reused. Measure 1 must lose its final barline
    // and measure 2 must disappear, so an import has to replace what the document held instead of
    // adding to it.
    host::musicxml::Score again;
    ASSERT_TRUE(host::musicxml::Import(Score({{"P1", {""}}}), "test.musicxml", again, longer.doc));
    EXPECT_EQ(longer.Record(1).meFlags, 0);
    EDTMeasure gone{};
    EXPECT_FALSE(host::ReadMeasureRecord(longer.doc, 2, &gone));
    // Measures start at 1, so 0 is refused just like a number past the end.
    EXPECT_FALSE(host::ReadMeasureRecord(longer.doc, 0, &gone));
    Imported first(Score({p1, p2}));
    ASSERT_TRUE(first.ok) << first.error;
    // The right barline comes from P1 and the left one from P2, which shows that each side is
    // decided separately: a part that states one side does not settle the other.
    EXPECT_EQ(first.Record(1).meFlags, 5 << 4);
    EXPECT_EQ(first.Record(1).newFlags, 4 << 4);
}

TEST(ImportMeasures, ClefSignsLinesAndOctaves) {
    // One clef a measure; each measure's rest gets the definition made of it. Lines outside 1 to
    // 5 take the sign's usual line, octave changes beyond three octaves are three.
    const struct {
        const char* clef;
        char sign;
        int line, octaveChange, offset;
    } cases[] = {
        {"<sign>F</sign>", 'F', 4, 0, 6},
        {"<sign>F</sign><line>3</line>", 'F', 3, 0, 4},
        {"<sign>C</sign>", 'C', 3, 0, 0},
        {"<sign>C</sign><line>4</line>", 'C', 4, 0, 2},
        {"<sign>C</sign><line>1</line>", 'C', 1, 0, -4},
        {"<sign>G</sign><line>1</line>", 'G', 1, 0, -8},
        {"<sign>G</sign><line>5</line>", 'G', 5, 0, 0},
        {"<sign>G</sign><line>6</line>", 'G', 2, 0, -6},
        {"<sign>F</sign><line>0</line>", 'F', 4, 0, 6},
        {"<sign>G</sign><clef-octave-change>1</clef-octave-change>", 'G', 2, 1, -13},
        {"<sign>G</sign><clef-octave-change>5</clef-octave-change>", 'G', 2, 3, -27},
        {"<sign>F</sign><clef-octave-change>-9</clef-octave-change>", 'F', 4, -3, 27},
        {"<sign>C</sign><clef-octave-change>x</clef-octave-change>", 'C', 3, 0, 0},
        // Signs without a pitch of their own sit as the treble clef does.
        {"<sign>percussion</sign>", 'P', 3, 0, -6},
        {"<sign>TAB</sign><line>5</line>", 'T', 5, 0, -6},
        {"<sign>jianpu</sign>", 'N', 3, 0, -6},
        {"<sign>F</sign></clef><clef><sign>C</sign>", 'C', 3, 0, 0},  // two at one place: the last
    };
    // Measure 1: a clef for a staff that is no number is passed over.
    std::vector<std::string> measures = {"<clef number=\"1x\"><sign>F</sign></clef>"};
    // Each case goes inside a clef element. The last one closes that element and opens another,
    // which puts two clefs at the same place.
    for (const auto& c : cases) measures.push_back(std::string("<clef>") + c.clef + "</clef>");
    Imported in(Score({{"P1", measures}}));
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(in.doc.frames[(host::FrameId{1, 1, 0})].entries.at(0).clefIndex, 0);
    for (size_t m = 0; m < std::size(cases); ++m) {
        SCOPED_TRACE(cases[m].clef);
        // The cases begin in measure 2 because measure 1 is taken by the clef that is passed over,
        // hence m + 2. The single entry is the measure's rest.
        const auto& entries = in.doc.frames[host::FrameId{1, int16_t(m + 2), 0}].entries;
        ASSERT_EQ(entries.size(), 1u);
        auto it = in.doc.records.find(host::ClefDefId(entries[0].clefIndex));
        ASSERT_NE(it, in.doc.records.end());
        EDTClefDef def;
        std::memcpy(&def, it->second.data(), sizeof def);
        EXPECT_EQ(def.sign, cases[m].sign);
        EXPECT_EQ(def.line, cases[m].line);
        EXPECT_EQ(def.octaveChange, cases[m].octaveChange);
        EXPECT_EQ(def.displacementOffset, cases[m].offset);
    }
}

// P1 has two staves, so P2 becomes staff 3. That makes the clef P1 states for staff 3 a real trap:
// if it were applied by number alone, P2 would show a bass clef.
TEST(ImportMeasures, ClefDefinitionsAndTheClefOfEachEntry) {
    // Staff 1: treble, a bass clef from the middle of measure 2. Staff 2: alto, then a treble
    // clef that sounds an octave lower in measure 2 (the first treble and the alto clef leave
    // their lines to the defaults). A part without a clef has the treble clef. Clefs for staves
    // 0 and 3 of the first part are none of its staves and are passed over.
    const std::string quarterRests =
        "<note><rest/><duration>1</duration></note><note><rest/><duration>1</duration></note>";
    // Staff 1 has two half rests with the clef change between them. The backup then returns to the
    // start of the measure for the whole rest of staff 2, so the change comes earlier in the text
    // than staff 2's music and must not reach it.
    const std::string twoStaves =
        "<note><rest/><duration>2</duration><staff>1</staff></note>"
        "<attributes><clef number=\"1\"><sign>F</sign><line>4</line></clef></attributes>" +
        std::string(
            "<note><rest/><duration>2</duration><staff>1</staff></note>"
            "<backup><duration>4</duration></backup>"
            "<note><rest/><duration>4</duration><staff>2</staff><voice>2</voice></note>");
    std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>"
        "<part id=\"P1\"><measure><attributes><divisions>1</divisions><staves>2</staves>"
        "<clef number=\"1\"><sign>G</sign></clef><clef number=\"2\"><sign>C</sign></clef>"
        "<clef number=\"3\"><sign>F</sign><line>4</line></clef><clef number=\"0\"><sign>F</sign><line>4</line></clef>"
        "</attributes>" +
        quarterRests + quarterRests +
        "<backup><duration>4</duration></backup><note><rest/><duration>4</duration><staff>2</staff><voice>2</voice></"
        "note>"
        "</measure><measure><attributes><clef number=\"2\"><sign>G</sign><line>2</line>"
        "<clef-octave-change>-1</clef-octave-change></clef></attributes>" +
        twoStaves +
        "</measure></part>"
        "<part "
        "id=\"P2\"><measure><attributes><divisions>1</divisions></attributes><note><rest/><duration>4</duration></"
        "note></measure>"
        "<measure><note><rest/><duration>4</duration></note></measure></part></score-partwise>";
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;

    // The numbers follow the order in which the clefs come into use, with the treble clef as 0.
    // The bass clef is 3 although measure 1 already names one for staves 0 and 3, so clefs passed
    // over take no number. The treble clef an octave lower has -6 + 7 = 1.
    const struct {
        int number, offset;
        char sign;
    } clefs[] = {{0, -6, 'G'}, {1, 0, 'C'}, {2, 1, 'G'}, {3, 6, 'F'}};
    for (const auto& c : clefs) {
        auto it = in.doc.records.find(host::ClefDefId(c.number));
        ASSERT_NE(it, in.doc.records.end()) << "clef " << c.number;
        // The size is checked before the copy below, which reads exactly that many bytes.
        ASSERT_EQ(it->second.size(), sizeof(EDTClefDef));
        EDTClefDef def;
        std::memcpy(&def, it->second.data(), sizeof def);
        EXPECT_EQ(def.displacementOffset, c.offset) << "clef " << c.number;
        EXPECT_EQ(def.sign, c.sign) << "clef " << c.number;
    }
    // Nothing beyond the four clefs in use: P2 shares definition 0 with staff 1.
    EXPECT_FALSE(in.doc.records.count(host::ClefDefId(4)));

    // Lists the clef index of each entry in one frame, in entry order, so a comparison checks the
    // number of entries as well as their clefs.
    auto clefsOf = [&](int staff, int measure, int layer) {
        std::vector<int> numbers;
        for (const EXENTRY& e : in.doc.frames[host::FrameId{int16_t(staff), int16_t(measure), int16_t(layer)}].entries)
            numbers.push_back(e.clefIndex);
        return numbers;
    };
    EXPECT_EQ(clefsOf(1, 1, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(clefsOf(1, 2, 0), (std::vector<int>{0, 3}));  // the bass clef from position 2048 on
    // Staff 2's rest is in voice 2 of the part but is found in layer 0, so layers are filled for
    // each staff separately.
    EXPECT_EQ(clefsOf(2, 1, 0), (std::vector<int>{1}));
    EXPECT_EQ(clefsOf(2, 2, 0), (std::vector<int>{2}));
    EXPECT_EQ(clefsOf(3, 1, 0), (std::vector<int>{0}));
    EXPECT_EQ(clefsOf(3, 2, 0), (std::vector<int>{0}));
}

}  // namespace
