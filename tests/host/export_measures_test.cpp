// The export of what a measure's record holds: time signatures, concert keys (each part keeping
// its transposition) and barlines, rewritten where the score has the element and added where it
// lacks one; the whole file is compared, so that every byte outside the change is seen to stay.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abi/measure_records.h"
#include "host/musicxml/musicxml.h"
#include "host/score_records.h"
#include "support/imported_score.h"
#include "support/replaced.h"

namespace mx = host::musicxml;

namespace {

// An oboe and a horn in F (written a fifth above concert pitch: G major for the score's C
// major), four measures of 4/4 in each. The attributes of the measures differ: a full one, one
// with only a time, none, an empty one, one with only divisions, one with only a clef. The
// oboe's barlines: a light-light right one, a left one without a style, an empty right one.
const char kScore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\">\n"
    "  <part-list>\n"
    "    <score-part id=\"P1\"><part-name>Oboe</part-name></score-part>\n"
    "    <score-part id=\"P2\"><part-name>Horn</part-name></score-part>\n"
    "  </part-list>\n"
    "  <part id=\"P1\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes>\n"
    "        <divisions>1</divisions>\n"
    "        <key><fifths>0</fifths><mode>major</mode></key>\n"
    "        <time><beats>4</beats><beat-type>4</beat-type></time>\n"
    "      </attributes>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "      <barline location=\"right\"><bar-style>light-light</bar-style></barline>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <print new-system=\"yes\"/>\n"
    "      <attributes><time><beats>4</beats><beat-type>4</beat-type></time></attributes>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"3\">\n"
    "      <barline location=\"left\"><segno/></barline>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "      <barline/>\n"
    "    </measure>\n"
    "    <measure number=\"4\">\n"
    "      <attributes/>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "  <part id=\"P2\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes><divisions>1</divisions><key><fifths>1</fifths></key>"
    "<transpose><diatonic>-4</diatonic><chromatic>-7</chromatic></transpose></attributes>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"3\">\n"
    "      <attributes><divisions>1</divisions></attributes>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"4\">\n"
    "      <attributes><clef><sign>F</sign><line>4</line></clef></attributes>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "</score-partwise>\n";

// Imports a score and edits the measure records of doc, which hold the time, the key and both
// barlines of a measure for all the parts together. One call here can therefore change the file in
// several places, one for each part, which is why the expected replacements below come in groups.
struct Fixture : ImportedScore {
    explicit Fixture(const std::string& xml = kScore) : ImportedScore(xml) {}
    // The measure's record after `change`.
    void Record(int measure, const std::function<void(EDTMeasure&)>& change) {
        // Works on a copy: the record is read out, changed and written back whole, so the fields
        // that a change does not touch keep their imported values. If the measure has no record,
        // the ASSERT returns from this method alone and the document stays as it was; the case
        // then goes on and fails at the comparison.
        EDTMeasure r{};
        ASSERT_TRUE(host::ReadMeasureRecord(doc, measure, &r));
        change(r);
        host::WriteMeasureRecord(doc, measure, r);
    }
    // The low byte is the number of fifths as a signed byte, and the high byte is 0 for major and
    // 1 for minor. So 0x01FD is minor with FD = -3, three flats, and 0x00F9 is major with seven
    // flats. The key is the one at concert pitch; what a transposing part writes is derived from
    // it.
    void Key(int measure, uint16_t word) {
        Record(measure, [&](EDTMeasure& r) { r.keyWord = word; });
    }
    // The length of a beat is in host units, 1024 to a quarter note: 3 beats of 1024 are 3/4, 5
    // beats of 512 are 5/8 and 2 beats of 2048 are 2/2.
    void Time(int measure, int beats, int beatDuration) {
        Record(measure, [&](EDTMeasure& r) {
            r.timeSigBeats = uint16_t(beats);
            r.timeSigBeatDuration = uint16_t(beatDuration);
        });
    }
    // The kind of barline is in bits 4 to 7. They are cleared before the new code is put in, or
    // the bits of the old kind would mix with it; the other flags of the word, such as 0x4000,
    // stay. The code has to fit in four bits. Those written below are 0 regular, 1 none, 3
    // light-heavy, 4 heavy, 5 dashed and 6 tick.
    void RightBarline(int measure, int code) {
        Record(measure, [&](EDTMeasure& r) { r.meFlags = uint16_t((r.meFlags & ~0x00F0) | (code << 4)); });
    }
    // The left barline has the same four bits and the same codes, but in the record's other flag
    // word, so the two sides of a measure change independently.
    void LeftBarline(int measure, int code) {
        Record(measure, [&](EDTMeasure& r) { r.newFlags = uint16_t((r.newFlags & ~0x00F0) | (code << 4)); });
    }
};

// Used as a replacement of itself: it leaves the text alone and moves the search on to the second
// part. Without it, the pair for measure 2 that follows would match the oboe's measure 2, which
// has its own time already and must not change.
const char kP2[] = "<part id=\"P2\">";

// A time or key in MusicXML stays in force until the next one, while each measure of the document
// has its own record. A change in one measure alone therefore takes two edits in a part: the new
// value where it starts, and the old one in the next measure if the file does not state it there.
// The oboe's measure 2 has its own 4/4, so only the horn needs it written again.
TEST(ExportMeasures, TimesKeysAndBarlinesAreWrittenAndNothingElse) {
    const struct {
        const char* name;
        // The horn's keys follow from its distance to the concert key, 1 - 0 = 1 fifth, which is
        // added to the new one: three flats give -3 + 1 = -2, D major gives 2 + 1 = 3 and six
        // sharps give 7. When C major returns, the horn gets its 1 again.
        std::function<void(Fixture&)> change;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"3/4 in measure 1: rewritten, added to the horn, and 4/4 again in measure 2",
         [](Fixture& f) { f.Time(1, 3, 1024); },
         {{"<beats>4</beats>", "<beats>3</beats>"},
          {kP2, kP2},
          {"<key><fifths>1</fifths></key>",
           "<key><fifths>1</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time>"},
          {"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><time><beats>4</beats><beat-type>4</beat-type></time>"
           "</attributes>\n"}}},
        {"a time in the last measure: into an empty attributes, and before a clef",
         [](Fixture& f) { f.Time(4, 2, 2048); },
         {{"<attributes/>", "<attributes><time><beats>2</beats><beat-type>2</beat-type></time></attributes>"},
          {"<attributes><clef>", "<attributes><time><beats>2</beats><beat-type>2</beat-type></time><clef>"}}},
        {"a time before a left barline and after divisions",
         [](Fixture& f) {
             // Both of the last two measures get 5/8, so the time has no end to write: measure 3
             // states it and measure 4, which only continues it, keeps its bytes in both parts.
             f.Time(3, 5, 512);
             f.Time(4, 5, 512);
         },
         {{"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><time><beats>5</beats><beat-type>8</beat-type></time>"
           "</attributes>\n"},
          {"<divisions>1</divisions></attributes>",
           "<divisions>1</divisions><time><beats>5</beats><beat-type>8</beat-type></time></attributes>"}}},
        {"minor, three flats: fifths and mode rewritten, the horn's mode added, the key back after",
         [](Fixture& f) { f.Key(1, 0x01FD); },
         {{"<fifths>0</fifths><mode>major</mode>", "<fifths>-3</fifths><mode>minor</mode>"},
          {"<attributes><time>", "<attributes><key><fifths>0</fifths><mode>major</mode></key><time>"},
          {"<fifths>1</fifths>", "<fifths>-2</fifths><mode>minor</mode>"},
          {"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><key><fifths>1</fifths><mode>major</mode></key>"
           "</attributes>\n"}}},
        {"D major in measure 3: added before a barline, after divisions, and C major back in 4",
         [](Fixture& f) { f.Key(3, 2); },
         {{"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><key><fifths>2</fifths><mode>major</mode></key>"
           "</attributes>\n"},
          {"<attributes/>", "<attributes><key><fifths>0</fifths><mode>major</mode></key></attributes>"},
          {"<divisions>1</divisions></attributes>",
           "<divisions>1</divisions><key><fifths>3</fifths><mode>major</mode></key></attributes>"},
          {"<attributes><clef>", "<attributes><key><fifths>1</fifths><mode>major</mode></key><clef>"}}},
        {"seven flats, the fewest a key has, and six sharps, which the horn writes with seven",
         [](Fixture& f) {
             // Two stretches of two measures each: the key is written in measures 1 and 3, where
             // it changes, and not in 2 and 4, where it goes on. Seven flats are the limit for the
             // oboe, and six sharps bring the horn to its limit of seven.
             f.Key(1, 0x00F9);
             f.Key(2, 0x00F9);
             f.Key(3, 6);
             f.Key(4, 6);
         },
         {{"<fifths>0</fifths>", "<fifths>-7</fifths>"},
          {"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><key><fifths>6</fifths><mode>major</mode></key>"
           "</attributes>\n"},
          {"<fifths>1</fifths>", "<fifths>-6</fifths>"},
          {"<divisions>1</divisions></attributes>",
           "<divisions>1</divisions><key><fifths>7</fifths><mode>major</mode></key></attributes>"}}},
        {"barlines: a style rewritten, added to a left barline and to an empty right one",
         [](Fixture& f) {
             // A barline concerns its own measure only, so nothing is put back in the next one.
             // The oboe has an element for each of the three and gets just the style, placed
             // before the segno on the left; a barline without a location counts as a right one.
             // The horn has none, so whole barlines are added, the left one after the attributes
             // and the right one at the end of the measure.
             f.RightBarline(1, 4);
             f.LeftBarline(3, 6);
             f.RightBarline(3, 5);
         },
         {{"light-light", "heavy"},
          {"<barline location=\"left\">", "<barline location=\"left\"><bar-style>tick</bar-style>"},
          {"<barline/>", "<barline><bar-style>dashed</bar-style></barline>"},
          {"</transpose></attributes>\n      <note><rest/><duration>4</duration></note>\n",
           "</transpose></attributes>\n      <note><rest/><duration>4</duration></note>\n      <barline "
           "location=\"right\"><bar-style>heavy</bar-style></barline>\n"},
          {"<divisions>1</divisions></attributes>\n",
           "<divisions>1</divisions></attributes>\n      <barline location=\"left\"><bar-style>tick</bar-style>"
           "</barline>\n"},
          {"<duration>4</duration></note>\n",
           "<duration>4</duration></note>\n      <barline location=\"right\"><bar-style>dashed</bar-style>"
           "</barline>\n"}}},
        {"barlines added left and right, in both parts",
         [](Fixture& f) {
             // A new left barline goes after the attributes, as in the oboe's measure 2, or to the
             // start of the measure if it has none, as in the horn's. A new right one goes after
             // the last note.
             f.LeftBarline(2, 1);
             f.RightBarline(4, 3);
         },
         {{"</time></attributes>\n      <note>",
           "</time></attributes>\n      <barline location=\"left\"><bar-style>none</bar-style></barline>\n"
           "      <note>"},
          {"<duration>4</duration></note>\n    </measure>\n  </part>",
           "<duration>4</duration></note>\n      <barline location=\"right\"><bar-style>light-heavy</bar-style>"
           "</barline>\n    </measure>\n  </part>"},
          {"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <barline location=\"left\"><bar-style>none</bar-style></barline>\n"},
          {"<duration>4</duration></note>\n    </measure>\n  </part>",
           "<duration>4</duration></note>\n      <barline location=\"right\"><bar-style>light-heavy</bar-style>"
           "</barline>\n    </measure>\n  </part>"}}},
        {"a barline made regular",
         [](Fixture& f) { f.RightBarline(1, 0); },
         {{"light-light", "regular"},
          {"</transpose></attributes>\n      <note><rest/><duration>4</duration></note>\n",
           "</transpose></attributes>\n      <note><rest/><duration>4</duration></note>\n      <barline "
           "location=\"right\"><bar-style>regular</bar-style></barline>\n"}}},
        {"the bit of an expression saved changes nothing",
         [](Fixture& f) { f.Record(2, [](EDTMeasure& r) { r.meFlags |= 0x4000; }); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        // The whole text is compared, so a case without replacements demands the imported file
        // back byte for byte.
        EXPECT_EQ(mx::Export(f.score, f.doc), Replaced(kScore, c.expected));
    }
}

// Each time signature in the record's bytes (beats, beat in host units) as MusicXML writes it:
// a beat that is no power-of-two part of a whole note counts in the largest such part it holds.
TEST(ExportMeasures, TimeSignaturesInBeatsOfTheLargestWholePart) {
    // The beat type is 4096 divided by the largest power of two, up to 4096, that goes into the
    // beat, and the beats are multiplied by what remains. A beat of 6144 is 3 * 2048, so 3 of them
    // are 9 beats of type 4096 / 2048 = 2. A beat of 12288 is 3 * 4096, and 6 of them are 18 whole
    // notes. A beat of 3 holds no larger part than 1, which makes 4 of them 12 beats of type 4096.
    const struct {
        int beats, beatDuration;
        const char *written, *type;
    } cases[] = {
        {3, 1024, "3", "4"},  {2, 2048, "2", "2"},  {1, 4096, "1", "1"},   {3, 6144, "9", "2"},
        {2, 3072, "6", "4"},  {3, 1536, "9", "8"},  {7, 256, "7", "16"},   {1, 1, "1", "4096"},
        {4, 3, "12", "4096"}, {5, 8192, "10", "1"}, {6, 12288, "18", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.beats) + " of " + std::to_string(c.beatDuration));
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        // Measure 4 is the last one, so no earlier time has to be put back after it and each part
        // gets a single new element.
        f.Time(4, c.beats, c.beatDuration);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        const std::string time =
            std::string("<time><beats>") + c.written + "</beats><beat-type>" + c.type + "</beat-type></time>";
        EXPECT_EQ(mx::Export(f.score, f.doc),
                  Replaced(kScore, {{"<attributes/>", "<attributes>" + time + "</attributes>"},
                                    {"<attributes><clef>", "<attributes>" + time + "<clef>"}}));
    }
}

// The key limits are checked twice: the concert key has to be a standard one, from -7 to 7 fifths
// in major or minor, and then the key each part would write has to be in that range too. Seven
// sharps pass the first check and fail the second in the horn's part, with 7 + 1 = 8.
TEST(ExportMeasures, WhatCannotBeWrittenIsRefusedByPlace) {
    const struct {
        const char* name;
        // The low byte F8 is -8, eight flats, and 08 is eight sharps, one past the limit on either
        // side. The word 0x0200 has 0 fifths, and its high byte, which is neither 0 nor 1, makes
        // it no standard key. The added measure is a copy in the list of measures alone, which is
        // enough for the counts, 4 and 5, to differ.
        std::function<void(Fixture&)> change;
        const char* message;
    } cases[] = {
        {"no beats", [](Fixture& f) { f.Time(2, 0, 1024); },
         "measure 2, part P1: a time signature of 0 beats of 1024 host units, which the writer cannot write"},
        {"a beat of no length", [](Fixture& f) { f.Time(2, 3, 0); },
         "measure 2, part P1: a time signature of 3 beats of 0 host units, which the writer cannot write"},
        {"a key word past the standard keys", [](Fixture& f) { f.Key(2, 0x0200); },
         "measure 2, part P1: the key changed to one that is not a standard key"},
        {"eight flats", [](Fixture& f) { f.Key(3, 0x00F8); },
         "measure 3, part P2: the key changed to one that is not a standard key"},
        {"eight sharps", [](Fixture& f) { f.Key(3, 0x0008); },
         "measure 3, part P1: the key changed to one that is not a standard key"},
        {"seven sharps, which the horn would write with eight", [](Fixture& f) { f.Key(1, 7); },
         "measure 1, part P2: the key needs 8 fifths in this part, which MusicXML keys do not hold (-7 to 7)"},
        {"a right barline of a kind not known", [](Fixture& f) { f.RightBarline(2, 7); },
         "measure 2, part P2: the right barline changed to a kind the writer does not know"},
        {"a left barline of a kind not known", [](Fixture& f) { f.LeftBarline(1, 9); },
         "measure 1, part P1: the left barline changed to a kind the writer does not know"},
        {"a measure added", [](Fixture& f) { f.doc.measures.push_back(f.doc.measures.back()); },
         "the score: measures added or removed (4 before, 5 after)"},
        {"a measure's record removed", [](Fixture& f) { f.doc.records.erase(host::MeasureRecordId(3)); },
         "measure 3: the measure's record removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        ASSERT_FALSE(checked);
        // Looks for the message as a part of the error, so a case can name one part's refusal
        // although the same change concerns both parts.
        EXPECT_NE(checked.error().find(c.message), std::string::npos) << checked.error();
    }
}

// A time of one beats and one beat-type gets their texts (the space between stays); any other is
// written whole, keeping its start tag; an empty one gets an end tag.
TEST(ExportMeasures, TimesOfOtherFormsAreWrittenWhole) {
    // The record has room for one number of beats and one length, so a sum such as 3+2 or a pair
    // of signatures gives way to the plain 3/4 set below. The attributes of the start tag, such as
    // symbol or print-object, are outside what the record holds and stay.
    const struct {
        const char *time, *expected;
    } cases[] = {
        {"<time><beats>3+2</beats> <beat-type>8</beat-type></time>",
         "<time><beats>3</beats> <beat-type>4</beat-type></time>"},
        {"<time><beats>2</beats><beat-type>4</beat-type><beats>3</beats><beat-type>8</beat-type></time>",
         "<time><beats>3</beats><beat-type>4</beat-type></time>"},
        {"<time symbol=\"single-number\"><senza-misura/></time>",
         "<time symbol=\"single-number\"><beats>3</beats><beat-type>4</beat-type></time>"},
        {"<time print-object=\"no\"/>", "<time print-object=\"no\"><beats>3</beats><beat-type>4</beat-type></time>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const std::string xml =
            std::string(
                "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
                "<measure number=\"1\"><attributes><divisions>1</divisions>") +
            c.time + "</attributes><note><rest/><duration>3</duration></note></measure></part></score-partwise>";
        // The score has one part and one measure, so the time element is the one place that may
        // differ.
        Fixture f(xml);
        ASSERT_TRUE(f.ok) << f.error;
        f.Time(1, 3, 1024);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc), Replaced(xml, {{c.time, c.expected}}));
    }
}

// A part shorter than the score (the importer reads it when its measures are the longest part's
// first ones) gets nothing past its end; a left barline in a measure holding only a <print> goes
// at the measure's start.
TEST(ExportMeasures, APartShorterThanTheScoreAndAMeasureWithoutNotes) {
    // The first part has three measures and the second has one, so the score has three measure
    // records, of which the last two concern the first part alone. The second part's text is
    // expected unchanged in all the cases, since each of them starts its change in measure 2 or
    // later.
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
        "<beat-type>4</beat-type></time></attributes><note><rest/><duration>4</duration></note></measure>"
        "<measure number=\"2\"><note><rest/><duration>4</duration></note></measure>"
        "<measure number=\"3\"><print new-page=\"yes\"/></measure></part><part id=\"P2\"><measure number=\"1\">"
        "<attributes><divisions>1</divisions></attributes><note><rest/><duration>4</duration></note></measure>"
        "</part></score-partwise>";
    // Measure 3 has no note to put anything in front of. What is added there, a time, a key or a
    // barline, goes right after the measure's start tag and so before the print element.
    const struct {
        const char* name;
        std::function<void(Fixture&)> change;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"3/4 in measure 2, 4/4 back in measure 3",
         [](Fixture& f) { f.Time(2, 3, 1024); },
         {{"<measure number=\"2\">",
           "<measure number=\"2\"><attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"},
          {"<measure number=\"3\">",
           "<measure number=\"3\"><attributes><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"}}},
        {"G major in measure 2, C major back in measure 3",
         [](Fixture& f) { f.Key(2, 1); },
         {{"<measure number=\"2\">",
           "<measure number=\"2\"><attributes><key><fifths>1</fifths><mode>major</mode></key></attributes>"},
          {"<measure number=\"3\">",
           "<measure number=\"3\"><attributes><key><fifths>0</fifths><mode>major</mode></key></attributes>"}}},
        {"a left barline in measure 3",
         [](Fixture& f) { f.LeftBarline(3, 4); },
         {{"<measure number=\"3\">",
           "<measure number=\"3\"><barline location=\"left\"><bar-style>heavy</bar-style></barline>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(xml);
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc), Replaced(xml, c.expected));
    }
}

// Where a key or time goes in a measure without them: a new <attributes> before the first
// direction, forward, harmony or figured bass; in an <attributes>, after its footnote or level.
TEST(ExportMeasures, AKeyOrTimeGoesBeforeTheMusicAndAfterTheEditorialElements) {
    // The key cases set three sharps and the time cases 4/4. The last four use the same two
    // measures twice, once for a key and once for a time, because each of the two has to find its
    // place between the editorial element and the clef.
    const struct {
        const char *measure2, *expected;
        bool time;  // a time changed, or else a key
    } cases[] = {
        {"<direction><direction-type><words>x</words></direction-type></direction><note><rest/><duration>4</duration>"
         "</note>",
         "<attributes><key><fifths>3</fifths><mode>major</mode></key></attributes><direction><direction-type><words>x"
         "</words></direction-type></direction><note><rest/><duration>4</duration></note>",
         false},
        {"<forward><duration>1</duration></forward><note><rest/><duration>3</duration></note>",
         "<attributes><key><fifths>3</fifths><mode>major</mode></key></attributes><forward><duration>1</duration>"
         "</forward><note><rest/><duration>3</duration></note>",
         false},
        {"<harmony><root><root-step>C</root-step></root><kind>major</kind></harmony><note><rest/><duration>4</duration>"
         "</note>",
         "<attributes><key><fifths>3</fifths><mode>major</mode></key></attributes><harmony><root><root-step>C"
         "</root-step></root><kind>major</kind></harmony><note><rest/><duration>4</duration></note>",
         false},
        {"<figured-bass><figure><figure-number>6</figure-number></figure></figured-bass><note><rest/><duration>4"
         "</duration></note>",
         "<attributes><key><fifths>3</fifths><mode>major</mode></key></attributes><figured-bass><figure><figure-number>"
         "6</figure-number></figure></figured-bass><note><rest/><duration>4</duration></note>",
         false},
        {"<attributes><footnote>f</footnote><clef><sign>G</sign><line>2</line></clef></attributes><note><rest/>"
         "<duration>4</duration></note>",
         "<attributes><footnote>f</footnote><key><fifths>3</fifths><mode>major</mode></key><clef><sign>G</sign><line>2"
         "</line></clef></attributes><note><rest/><duration>4</duration></note>",
         false},
        {"<attributes><level>l</level><clef><sign>G</sign><line>2</line></clef></attributes><note><rest/><duration>4"
         "</duration></note>",
         "<attributes><level>l</level><key><fifths>3</fifths><mode>major</mode></key><clef><sign>G</sign><line>2</line>"
         "</clef></attributes><note><rest/><duration>4</duration></note>",
         false},
        {"<attributes><footnote>f</footnote><clef><sign>G</sign><line>2</line></clef></attributes><note><rest/>"
         "<duration>4</duration></note>",
         "<attributes><footnote>f</footnote><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
         "<line>2</line></clef></attributes><note><rest/><duration>4</duration></note>",
         true},
        {"<attributes><level>l</level><clef><sign>G</sign><line>2</line></clef></attributes><note><rest/><duration>4"
         "</duration></note>",
         "<attributes><level>l</level><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2"
         "</line></clef></attributes><note><rest/><duration>4</duration></note>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measure2);
        // Measure 1 states 3/4 and no key, so in measure 2 both 4/4 and three sharps are real
        // changes. Measure 2 is the last, and nothing has to be put back after it. The text is
        // kept in two pieces so that the imported file and the expected one differ in measure 2
        // alone.
        const std::string start =
            "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure number=\"1\">"
            "<attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"
            "<note><rest/><duration>3</duration></note></measure><measure number=\"2\">";
        const std::string end = "</measure></part></score-partwise>";
        Fixture f(start + c.measure2 + end);
        ASSERT_TRUE(f.ok) << f.error;
        // Exactly one of the two is changed, so a case also shows that the other is not written:
        // an added key brings no time with it, and an added time no key.
        if (c.time)
            f.Time(2, 4, 1024);
        else
            f.Key(2, 3);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc), start + c.expected + end);
    }
}

// A part written a fifth below concert pitch: seven flats in the concert key would need eight.
TEST(ExportMeasures, AKeyThePartWouldWriteWithEightFlatsIsRefused) {
    // The mirror of the horn's seven sharps. The file has -1 for a part that sounds 7 semitones
    // higher than written, which is C major at concert pitch, so the part's distance is -1 and
    // seven flats become -7 - 1 = -8.
    Fixture f(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><divisions>1</divisions><key><fifths>-1</fifths></key><transpose><diatonic>4</diatonic>"
        "<chromatic>7</chromatic></transpose></attributes><note><rest/><duration>4</duration></note></measure>"
        "</part></score-partwise>");
    ASSERT_TRUE(f.ok) << f.error;
    // Seven flats are a standard concert key, which the oboe above writes without trouble, so the
    // refusal can come only from the part's own key.
    f.Key(1, 0x00F9);
    host::Done checked = mx::CheckExport(f.score, f.doc);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("measure 1, part P1: the key needs -8 fifths in this part, which MusicXML keys do "
                                   "not hold (-7 to 7)"),
              std::string::npos)
        << checked.error();
}

// A key that changes from one that is not C major: the part's key moves by the difference.
TEST(ExportMeasures, AKeyChangedFromDMajorMovesByTheDifference) {
    // Starts from a key other than 0, so that a writer which took the new concert key as the
    // difference would be seen: the right result is 2 + (3 - 2) = 3, the wrong one 2 + 3 = 5.
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><divisions>1</divisions><key><fifths>2</fifths></key></attributes><note><rest/><duration>4"
        "</duration></note></measure>"
        "<measure number=\"2\"><note><rest/><duration>4</duration></note></measure></part></score-partwise>";
    Fixture f(xml);
    ASSERT_TRUE(f.ok) << f.error;
    // The record of measure 2 still has two sharps, so D major has to be written there. That new
    // key states its mode, while the one in measure 1 gets only its number rewritten: it had no
    // mode element, and major has not changed.
    f.Key(1, 3);  // D major to A major in measure 1 only
    host::Done checked = mx::CheckExport(f.score, f.doc);
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_EQ(mx::Export(f.score, f.doc),
              Replaced(xml, {{"<fifths>2</fifths>", "<fifths>3</fifths>"},
                             {"<measure number=\"2\">",
                              "<measure number=\"2\"><attributes><key><fifths>2</fifths><mode>major</mode></key>"
                              "</attributes>"}}));
}

}  // namespace
