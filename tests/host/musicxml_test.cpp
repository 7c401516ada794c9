// Import of MusicXML scores into the substitute host's document, and the export that patches
// only the rests whose state changed back into the original text.
#include <gtest/gtest.h>

#include <functional>

#include "host/musicxml/musicxml.h"
#include "host/musicxml/text.h"
#include "host/score_records.h"
#include "host/text_records.h"
#include "support/imported_score.h"

namespace mx = host::musicxml;

namespace {

// A score part with `staves` staves and the given measures (each the inside of a <measure>);
// the first measure gets <attributes> with divisions 2 and 4/4 unless it brings its own.
std::string Part(const std::string& id, const std::vector<std::string>& measures, int staves = 1,
                 const std::string& firstAttrs = "") {
    // With the default attributes a quarter has 2 divisions, so 8 divisions fill the 4/4 measure
    // and one division is 512 host units at 1024 to the quarter. A caller that passes firstAttrs
    // replaces that element whole, and `staves` then has no effect: the text passed must carry its
    // own <staves> if the part has more than one staff.
    std::string s = "<part id=\"" + id + "\">";
    // Measures are numbered by position from 1. A test that needs another number, or a pickup,
    // replaces the start tag in the finished text.
    for (size_t i = 0; i < measures.size(); ++i) {
        s += "<measure number=\"" + std::to_string(i + 1) + "\">";
        // The attributes stand before the measure's own content, so that they are in force for its
        // first note. Later measures get none and go on with what measure 1 set.
        if (i == 0)
            s += firstAttrs.empty() ? "<attributes><divisions>2</divisions><key><fifths>-2</fifths></key>"
                                      "<time><beats>4</beats><beat-type>4</beat-type></time><staves>" +
                                          std::to_string(staves) + "</staves></attributes>"
                                    : firstAttrs;
        s += measures[i] + "</measure>";
    }
    return s + "</part>";
}

// The part-list names its entries P1, P2 and so on by position, whatever ids the parts themselves
// carry. A part built with another id, such as "Q0", therefore has no <score-part> of its own, and
// a message about it shows the id without a name in quotes.
std::string Score(const std::vector<std::string>& parts) {
    std::string s = "<?xml version=\"1.0\"?>\n<score-partwise><part-list>";
    for (size_t i = 0; i < parts.size(); ++i)
        s += "<score-part id=\"P" + std::to_string(i + 1) + "\"><part-name>Part " + std::to_string(i + 1) +
             "</part-name></score-part>";
    s += "</part-list>";
    // The parts are joined as they are, so one string holding many <part> elements also works; the
    // list then names the first of them at most.
    for (const std::string& p : parts) s += p;
    return s + "</score-partwise>\n";
}

// `extra` comes right after the <note> tag, which is where <chord/> belongs. Some tests pass
// <voice> here too, ahead of the pitch, so they count on the importer finding it there.
std::string Note(const std::string& step, int octave, int duration, const std::string& extra = "") {
    return "<note>" + extra + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration></note>";
}
// Without `inside` the element is written <rest/>, the form the export tests look for and expect
// back. `attrs` must bring its own leading space, and `extra` follows the duration, where <voice>,
// <staff> and <notations> go.
std::string Rest(int duration, const std::string& inside = "", const std::string& attrs = "",
                 const std::string& extra = "") {
    return "<note" + attrs + "><rest" + (inside.empty() ? "/>" : ">" + inside + "</rest>") + "<duration>" +
           std::to_string(duration) + "</duration>" + extra + "</note>";
}
// The distance is in divisions, so what it comes to in host units depends on the <divisions> in
// force at that place: Backup(8) goes back a whole 4/4 measure at 2 divisions to the quarter.
std::string Backup(int d) { return "<backup><duration>" + std::to_string(d) + "</duration></backup>"; }
std::string Forward(int d) { return "<forward><duration>" + std::to_string(d) + "</duration></forward>"; }

// Importing happens in the base class's constructor; a test checks `ok` first, as `error` tells
// what was refused, and then looks into `doc` and `score`. Staff, measure and layer narrow to the
// 16 bits of a frame id, staves and measures counting from 1 and layers from 0.
struct Imported : ImportedScore {
    using ImportedScore::ImportedScore;
    const std::vector<EXENTRY>& Frame(int staff, int measure, int layer) {
        // Indexing the map adds an empty frame when there is none. A test that a frame is absent
        // must use doc.frames.count instead, as asking through here would create it.
        return doc.frames[host::FrameId{int16_t(staff), int16_t(measure), int16_t(layer)}].entries;
    }
};

// Conceals every floating rest of the document, as the command leaves them.
void ConcealFloatingRests(host::Document& doc) {
    // Rests that are placed or concealed already lack the floating flag and are passed over, as
    // are notes. A test that wants a placed rest concealed has to set its note record itself.
    for (auto& f : doc.frames)
        for (EXENTRY& e : f.second.entries)
            if (!(e.flags & FX_ENTRY_NOTE) && (e.flags & FX_ENTRY_FLOATING_REST)) {
                // The flag has to go as well as the record being written: while it is set, StateOf
                // calls the rest floating whatever its note record holds.
                e.flags &= ~FX_ENTRY_FLOATING_REST;
                // With a count of 0 the note record would not be looked at and the rest would
                // still read as floating.
                e.noteCount = 1;
                // Displacement 1500 and note ID 31 make the concealed form only together; either
                // one alone reads as a placed rest.
                e.notes[0].displacement = 1500;
                e.notes[0].noteID = 31;
            }
}

}  // namespace

TEST(MusicXmlImport, StavesMeasuresLayersAndPositions) {
    // Part 1: one staff, two voices joined by <backup>, a <forward> gap, a chord and a grace
    // note. Part 2: two staves, the second one's voice "5" becomes its first layer.
    Imported in(Score({
        Part("P1",
             {Note("C", 5, 4) + Note("D", 5, 2) + Note("E", 5, 1, "<chord/>") + Note("G", 5, 2, "<chord/>") + Rest(2) +
                  Backup(8) +
                  "<note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><voice>2</voice></note>" +
                  Forward(2) + Rest(4, "", "", "<voice>2</voice>"),
              "<note><grace/><pitch><step>B</step><octave>4</octave></pitch></note>" + Rest(8, "", " ", "")}),
        Part("P2",
             {Rest(8, "", "", "<voice>1</voice><staff>1</staff>") + Backup(8) + Note("C", 3, 8, "<voice>2</voice>"),
              Rest(8, "", "", "<staff>2</staff><voice>5</voice>")},
             2),
    }));
    // At 2 divisions to the quarter, voice 1 of the first measure runs 0, 2048, 3072 and ends at
    // 4096. The backup of 8 divisions then returns to 0 for voice 2.
    ASSERT_TRUE(in.ok) << in.error;
    // Host staves are numbered through the parts in order: part 1 is staff 1, the two staves of
    // part 2 are 2 and 3.
    EXPECT_EQ(in.doc.globalList, (std::vector<int16_t>{1, 2, 3}));
    ASSERT_EQ(in.doc.MeasureCount(), 2);
    EXPECT_EQ(int(in.doc.measures[0].duration), 4096);
    EDTMeasure record{};
    ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 1, &record));
    // The low byte of the key word holds the fifths as a signed byte, so two flats are 0xFE and
    // the word is 0x00FE. The cast through uint8_t keeps the sign from filling the upper byte.
    EXPECT_EQ(record.keyWord, uint16_t(uint8_t(-2)));
    ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 2, &record));
    EXPECT_EQ(record.keyWord, uint16_t(uint8_t(-2)));  // stays in force

    const auto& v1 = in.Frame(1, 1, 0);
    ASSERT_EQ(v1.size(), 3u);
    EXPECT_EQ(int(v1[0].position), 0);
    EXPECT_EQ(int(v1[0].duration), 2048);
    EXPECT_EQ(int(v1[1].position), 2048);
    // The two chord notes join the entry of D5 and start no entries of their own, which is why the
    // frame has three entries for five elements.
    EXPECT_EQ(int(v1[1].noteCount), 3);  // D5 with two <chord/> notes
    // Counted from the tonic of B flat major, the B below: D5 is 2 steps up, G5 5.
    EXPECT_EQ(int(v1[1].notes[0].displacement), 2);
    EXPECT_EQ(int(v1[1].notes[2].displacement), 5);
    EXPECT_EQ(int(v1[1].notes[2].noteID), 3);
    // The chord takes time once, by its first note: 2 divisions from 2048 reach 3072, and the
    // shorter E5 and the G5 move nothing.
    EXPECT_EQ(int(v1[2].position), 3072);
    // Both bits are tested at once: the floating bit must be set and the note bit clear.
    EXPECT_EQ(v1[2].flags & (FX_ENTRY_NOTE | FX_ENTRY_FLOATING_REST), FX_ENTRY_FLOATING_REST);

    const auto& v2 = in.Frame(1, 1, 1);  // voice 2, after the backup and the forward gap
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(int(v2[0].position), 0);
    // The note of 2 divisions ends at 1024 and the <forward> of 2 leaves a gap up to 2048. The gap
    // makes no entry, so the frame holds two.
    EXPECT_EQ(int(v2[1].position), 2048);
    EXPECT_EQ(int(v2[1].duration), 2048);

    const auto& grace = in.Frame(1, 2, 0);
    ASSERT_EQ(grace.size(), 2u);
    // A grace note has no length and does not move the position, so the rest after it also starts
    // at 0 and still fills the measure.
    EXPECT_EQ(int(grace[0].duration), 0);
    EXPECT_TRUE(grace[0].flags & FX_ENTRY_NOTE);
    EXPECT_EQ(int(grace[1].position), 0);
    EXPECT_EQ(int(grace[1].duration), 4096);

    // The piano's staves are 2 and 3: on its upper staff voice 1 and (no <staff> given) voice
    // 2; voice 5 is the first voice of its lower staff.
    ASSERT_EQ(in.Frame(2, 1, 0).size(), 1u);
    EXPECT_EQ(int(in.Frame(2, 1, 0)[0].duration), 4096);
    ASSERT_EQ(in.Frame(2, 1, 1).size(), 1u);
    EXPECT_TRUE(in.Frame(2, 1, 1)[0].flags & FX_ENTRY_NOTE);
    // Voice names are mapped to layers for each staff separately, in the order they turn up. Voice
    // "5" is thus layer 0 here, although the part's other staff has used two voices by then.
    EXPECT_EQ(in.Frame(3, 2, 0).size(), 1u);
    // score.staves is indexed from 0, so host staff 3 is element 2. It remembers the part it came
    // from and its number within that part, which is 2.
    EXPECT_EQ(in.score.staves[2].partId, "P2");
    EXPECT_EQ(in.score.staves[2].staffInPart, 2);
}

TEST(MusicXmlImport, MeasureDurationsFromTimeSignaturePickupAndContent) {
    // At 4 divisions to the quarter one division is 256 host units, so the contents below are one
    // quarter, three quarters, four quarters and nothing.
    const std::string attrs3 =
        "<attributes><divisions>4</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
    // The replacement that follows covers 20 characters, exactly the length of the first measure's
    // start tag as Part writes it. A change to that tag in Part must be followed there.
    std::string xml = Score({Part("P1", {Note("C", 4, 4), Note("C", 4, 12), Note("C", 4, 16), ""}, 1, attrs3)});
    // First measure is a pickup of one quarter.
    xml.replace(xml.find("<measure number=\"1\">"), 20, "<measure number=\"X1\" implicit=\"yes\">");
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    ASSERT_EQ(in.doc.MeasureCount(), 4);
    EXPECT_EQ(int(in.doc.measures[0].duration), 1024);  // pickup: its content
    EXPECT_EQ(int(in.doc.measures[1].duration), 3072);  // 3/4
    EXPECT_EQ(int(in.doc.measures[2].duration), 4096);  // irregular: longer than 3/4
    EXPECT_EQ(int(in.doc.measures[3].duration), 3072);  // empty: the time signature
    // Measure numbers are kept as the text in the file, so they need not be numerals.
    EXPECT_EQ(in.score.measureNumbers[0], "X1");

    // With no time signature an empty measure is one of 4/4.
    Imported untimed(Score({Part("P1", {""}, 1, "<attributes><divisions>4</divisions></attributes>")}));
    ASSERT_TRUE(untimed.ok) << untimed.error;
    // Four quarters of 1024 units. A measure with content would take the length of that content
    // instead.
    EXPECT_EQ(int(untimed.doc.measures[0].duration), 4096);
}

// The bounds come from both ends: a single unit, the smallest a rest can hold, and 0x7FFFFFF,
// which is 134217727 units.
TEST(MusicXmlImport, MeasureLengthsFromOneUnitToTheLongestTheHostHolds) {
    // At 1024 divisions to the quarter a division is one host unit.
    const std::string attrs = "<attributes><divisions>1024</divisions></attributes>";
    Imported shortest(Score({Part("P1", {Rest(1)}, 1, attrs)}));
    ASSERT_TRUE(shortest.ok) << shortest.error;
    EXPECT_EQ(int(shortest.doc.measures[0].duration), 1);
    ASSERT_EQ(shortest.Frame(1, 1, 0).size(), 1u);
    EXPECT_EQ(int(shortest.Frame(1, 1, 0)[0].duration), 1);

    // 4096 rests of 32767 units and one of 4095 fill 0x7FFFFFF units, where a grace note may
    // still start; one unit more is refused.
    std::string fill;
    // 4096 rests of 32767 units are 134213632 units. Another 4095 give 134217727, the longest
    // measure; 4096 in their place go one unit past it. No single rest can be longer than 32767,
    // hence the number of them.
    for (int i = 0; i < 4096; ++i) fill += Rest(32767);
    const std::string grace = "<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>";
    Imported longest(Score({Part("P1", {fill + Rest(4095) + grace}, 1, attrs)}));
    ASSERT_TRUE(longest.ok) << longest.error;
    EXPECT_EQ(int(longest.doc.measures[0].duration), 0x7FFFFFF);
    // 4096 full rests, the one of 4095 and the grace note.
    ASSERT_EQ(longest.Frame(1, 1, 0).size(), 4098u);
    // The grace note starts at the very end of the measure. It is accepted because it has no
    // length, so the bound is on where an entry ends, not on where it starts.
    EXPECT_EQ(int(longest.Frame(1, 1, 0).back().position), 0x7FFFFFF);
    Imported tooLong(Score({Part("P1", {fill + Rest(4096)}, 1, attrs)}));
    EXPECT_FALSE(tooLong.ok);
    EXPECT_NE(tooLong.error.find("measure 1: the measure is longer than the host can hold"), std::string::npos)
        << tooLong.error;
}

TEST(MusicXmlImport, TheMostMeasuresAScoreMayHave) {
    // 32767 is the largest value of the signed 16-bit measure number in a frame id. The measures
    // are empty, which keeps the text small; the same list with one more is refused.
    std::vector<std::string> measures(32767, "");
    Imported most(Score({Part("P1", measures)}));
    ASSERT_TRUE(most.ok) << most.error;
    EXPECT_EQ(most.doc.MeasureCount(), 32767);
    measures.push_back("");
    Imported tooMany(Score({Part("P1", measures)}));
    EXPECT_FALSE(tooMany.ok);
    EXPECT_NE(tooMany.error.find("more than 32767 measures"), std::string::npos) << tooMany.error;
}

TEST(MusicXmlImport, TheMostStavesAScoreMayHave) {
    // 511 parts of 64 staves and one of 63.
    std::vector<std::string> parts;
    // 511 times 64 is 32704, and 63 more make 32767. A single part may not have more than 64
    // staves, so the number has to be reached with many parts.
    for (int i = 0; i < 512; ++i) parts.push_back(Part("Q" + std::to_string(i), {""}, i < 511 ? 64 : 63));
    Imported most(Score(parts));
    ASSERT_TRUE(most.ok) << most.error;
    EXPECT_EQ(most.score.staves.size(), 32767u);
    // The last staff number still fits a signed 16-bit integer. One staff more is among the
    // refused scores further down.
    EXPECT_EQ(most.doc.globalList.back(), 32767);
}

TEST(MusicXmlImport, TextLargerThan64MiBIsRefused) {
    // One byte past the limit, and only spaces. The message is about the size and not about
    // malformed XML, so the size is checked before the text is parsed.
    Imported tooLarge(std::string((size_t(64) << 20) + 1, ' '));
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_EQ(tooLarge.error, "test.musicxml: larger than the limit of 64 MiB");
}

TEST(MusicXmlImport, NumbersMayHaveWhiteSpaceAround) {
    // A carriage return written as a reference reaches the number as it is.
    const std::string attrs = "<attributes><divisions> \t\n&#13;2 \t\n&#13;</divisions></attributes>";
    Imported in(Score({Part("P1", {"<note><rest/><duration> \t\n&#13;4 \t\n&#13;</duration></note>"}, 1, attrs)}));
    // The padding holds a space, tab, line feed and carriage return on both sides. The last is
    // written as a reference because XML turns a literal one into a line feed before the reader
    // gets it.
    ASSERT_TRUE(in.ok) << in.error;
    ASSERT_EQ(in.Frame(1, 1, 0).size(), 1u);
    EXPECT_EQ(int(in.Frame(1, 1, 0)[0].duration), 2048);  // two quarters
}

TEST(MusicXmlImport, AScoreReadAgainHoldsOnlyWhatItRead) {
    // One Score is used for both imports but each has a document of its own, so what is left over
    // from the first score can only show in `score`.
    mx::Score score;
    host::Document first, second;
    std::string fiveVoices;
    // Each of the voices 2 to 6 goes back to the start of the measure first. With the rest that
    // names no voice this makes six voices on staff 1.
    for (int v = 2; v <= 6; ++v) fiveVoices += Backup(8) + Rest(8, "", "", "<voice>" + std::to_string(v) + "</voice>");
    // The first score: three staves, six voices on one of them, eight rests and two warnings.
    ASSERT_TRUE(mx::Import(Score({Part("P1", {Rest(8) + fiveVoices, Rest(8, "", "", "<staff>2</staff>")}, 2),
                                  Part("P2", {Rest(1, "", "", "<staff>3</staff>")})}),
                           "a.musicxml", score, first));
    // One warning is for part 2 having one measure where part 1 has two, the other for its rest on
    // a staff 3 that it lacks.
    ASSERT_EQ(score.warnings.size(), 2u);
    ASSERT_TRUE(mx::Import(Score({Part("P1", {Rest(8)})}), "b.musicxml", score, second));
    EXPECT_EQ(score.measureNumbers, std::vector<std::string>{"1"});
    EXPECT_EQ(score.path, "b.musicxml");
    EXPECT_EQ(score.staves.size(), 1u);
    // A score of one voice still has four layers. The first score needed six, so a value that was
    // only ever raised would show here.
    EXPECT_EQ(score.layers, 4);
    // Of the eight rests read before, none may remain: the rests are looked up by entry number,
    // and an old one would be taken for one of the new document's.
    EXPECT_EQ(score.rests.size(), 1u);
    EXPECT_EQ(score.noteNodes.size(), 1u);
    EXPECT_TRUE(score.warnings.empty());
}

TEST(MusicXmlImport, CompositeTimeSignaturesAndDivisionsChangingInsideAMeasure) {
    // 3+2/8 and 3/8+2/4 (an empty measure) give the measures' lengths; in measure 3 the
    // divisions go from 3 to 2 after a third of a quarter, and the rest after it starts there.
    const std::string attrs =
        "<attributes><divisions>2</divisions><time><beats>3+2</beats><beat-type>8</beat-type></time></attributes>";
    Imported in(Score({Part("P1",
                            {Rest(5),
                             "<attributes><time><beats>3</beats><beat-type>8</beat-type><beats>2</beats>"
                             "<beat-type>4</beat-type></time></attributes>",
                             "<attributes><divisions>3</divisions></attributes>" + Note("C", 4, 1) +
                                 "<attributes><divisions>2</divisions></attributes>" + Rest(1) + Backup(1) + Forward(1),
                             // Measure 4: a half note, back to the start, then divisions 4 and an eighth
                             // rest in voice 2: the half note still counts in halves of a quarter.
                             Note("C", 4, 4) + Backup(4) + "<attributes><divisions>4</divisions></attributes>" +
                                 Rest(2, "", "", "<voice>2</voice>")},
                            1, attrs)}));
    ASSERT_TRUE(in.ok) << in.error;
    // Five eighths of 512 units.
    EXPECT_EQ(int(in.doc.measures[0].duration), 2560);
    // An empty measure, so the signature alone counts: three eighths are 1536 units and two
    // quarters 2048, together 3584.
    EXPECT_EQ(int(in.doc.measures[1].duration), 3584);
    // The half note gives the length, not the 3584 units of the signature still in force. Its 4
    // divisions were counted at 2 to the quarter; read at the later 4 to the quarter they would be
    // only 1024 units.
    EXPECT_EQ(int(in.doc.measures[3].duration), 2048);
    const auto& m3 = in.Frame(1, 3, 0);
    ASSERT_EQ(m3.size(), 2u);
    // One division of three to the quarter is 341.33 units, shown as 341. The rest after it counts
    // in the new divisions, so its single division is 512 units, and the backup and forward of one
    // division cancel out.
    EXPECT_EQ(int(m3[1].position), 341);
    EXPECT_EQ(int(m3[1].duration), 512);
}

TEST(MusicXmlImport, AttributesTakeEffectWhereTheyStandInTheMeasure) {
    // After an eighth of measure 1: a bass clef, a transposition a tone down and 3/4, which
    // then starts with the next measure. At the start of measure 2: the treble clef, no
    // transposition and 2/4.
    const std::string attrs =
        "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<clef><sign>G</sign><line>2</line></clef></attributes>";
    Imported in(Score({Part("P1",
                            {Note("C", 5, 1) +
                                 "<attributes><clef><sign>F</sign><line>4</line></clef><transpose><diatonic>-1"
                                 "</diatonic><chromatic>-2</chromatic></transpose><time><beats>3</beats><beat-type>4"
                                 "</beat-type></time></attributes>" +
                                 Note("C", 5, 7),
                             "<attributes><clef><sign>G</sign><line>2</line></clef><transpose><diatonic>0</diatonic>"
                             "<chromatic>0</chromatic></transpose><time><beats>2</beats><beat-type>4</beat-type>"
                             "</time></attributes>" +
                                 Note("C", 5, 4),
                             ""},
                            1, attrs)}));
    ASSERT_TRUE(in.ok) << in.error;
    const auto& m1 = in.Frame(1, 1, 0);
    ASSERT_EQ(m1.size(), 2u);
    const auto& m2 = in.Frame(1, 2, 0);
    ASSERT_EQ(m2.size(), 1u);
    // Clef definitions are numbered in the order they are first met, treble 0 and bass 1. The
    // treble clef of measure 2 is definition 0 again, not a third one.
    EXPECT_EQ(int(m1[0].clefIndex), 0);
    EXPECT_EQ(int(m1[1].clefIndex), 1);
    EXPECT_EQ(int(m2[0].clefIndex), 0);
    // There is no key, so pitches count from C4 in C major and C5 is 7 steps up.
    EXPECT_EQ(int(m1[0].notes[0].displacement), 7);
    // The same written C5, now a tone lower, sounds B flat 4: step 6, and lowered by one because C
    // major has no flat on B.
    EXPECT_EQ(int(m1[1].notes[0].displacement), 6);
    EXPECT_EQ(int(m1[1].notes[0].raiseLower), -1);
    EXPECT_EQ(int(m2[0].notes[0].displacement), 7);
    // The 3/4 written inside measure 1 would begin with measure 2, but the 2/4 at the start of
    // measure 2 replaces it, so three beats never show. Measure 1 keeps four beats, and the empty
    // measure 3 goes on in 2/4.
    const int beats[] = {4, 2, 2}, lengths[] = {4096, 2048, 2048};
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(host::MeasureTimeSignature(in.doc, m + 1).beats, beats[m]) << m + 1;
        EXPECT_EQ(in.doc.measures[size_t(m)].duration, lengths[m]) << m + 1;
    }
}

TEST(MusicXmlImport, RestKinds) {
    Imported in(Score({Part(
        "P1", {Rest(2) + Rest(2, "<display-step>E</display-step><display-octave>5</display-octave>") +
                   Rest(2, "", " print-object=\"no\"") +
                   Rest(2, "<display-step>E</display-step><display-octave>5</display-octave>", " print-object=\"no\""),
               "<note><rest measure=\"yes\"/><duration>8</duration></note>",
               "<note><cue/><rest/><duration>8</duration></note>"})}));
    // The four rests of measure 1 pair the two things that decide the state: with or without a
    // display place, and printed or not.
    ASSERT_TRUE(in.ok) << in.error;
    const auto& m1 = in.Frame(1, 1, 0);
    ASSERT_EQ(m1.size(), 4u);
    EXPECT_EQ(mx::StateOf(m1[0]), mx::RestState::Floating);
    EXPECT_EQ(int(m1[0].noteCount), 0);
    EXPECT_EQ(mx::StateOf(m1[1]), mx::RestState::Placed);
    // A rest's place counts from middle C, not from the tonic as a note's does. This part is in B
    // flat major, where a note E5 would be stored as 3 steps, yet the rest at E5 is 9.
    EXPECT_EQ(int(m1[1].notes[0].displacement), 9);  // E5: 7 + 2 steps above middle C
    EXPECT_EQ(int(m1[1].notes[0].noteID), 1);
    // print-object="no" wins over a display place: the fourth rest gets displacement 1500 like the
    // third, not the 9 that its E5 would give.
    for (int i : {2, 3}) {
        EXPECT_EQ(mx::StateOf(m1[size_t(i)]), mx::RestState::Concealed) << i;
        EXPECT_EQ(int(m1[size_t(i)].notes[0].displacement), 1500);
        EXPECT_EQ(int(m1[size_t(i)].notes[0].noteID), 31);
        EXPECT_EQ(m1[size_t(i)].flags & FX_ENTRY_FLOATING_REST, 0u);
    }
    // The measure attribute changes nothing here: 8 divisions are 4096 units, as for an ordinary
    // rest.
    EXPECT_EQ(int(in.Frame(1, 2, 0).at(0).duration), 4096);                    // whole-measure rest
    EXPECT_EQ(mx::StateOf(in.Frame(1, 3, 0).at(0)), mx::RestState::Floating);  // cue rest: ordinary
}

// What the cases pin down is the order of the questions: the floating flag first, then whether
// there is a note record at all, and only then the displacement and note ID, which must both match
// for a concealed rest. Whatever is left is placed.
TEST(MusicXmlImport, TheStateOfARestRecord) {
    // The concealed form is the note record at displacement 1500 with note ID 31.
    const struct {
        const char* what;
        uint32_t flags;
        // With a noteCount of 0 the other two values are leftovers, which must not be read.
        int16_t noteCount, displacement, noteID;
        mx::RestState state;
    } cases[] = {
        {"floating, whatever its note record holds", FX_ENTRY_FLOATING_REST, 1, 1500, 31, mx::RestState::Floating},
        {"concealed", 0, 1, 1500, 31, mx::RestState::Concealed},
        {"concealed, with a second note record", 0, 2, 1500, 31, mx::RestState::Concealed},
        {"placed at 1500 with another note ID", 0, 1, 1500, 1, mx::RestState::Placed},
        {"placed with note ID 31", 0, 1, 4, 31, mx::RestState::Placed},
        {"no note record, the old concealed one left behind", 0, 0, 1500, 31, mx::RestState::Floating},
    };
    for (const auto& c : cases) {
        // Starting from zeros leaves the note bit clear, so each record is a rest.
        EXENTRY e{};
        e.flags = c.flags;
        e.noteCount = c.noteCount;
        e.notes[0].displacement = c.displacement;
        e.notes[0].noteID = c.noteID;
        EXPECT_EQ(mx::StateOf(e), c.state) << c.what;
    }
}

TEST(MusicXmlImport, TripletDivisionsAddUp) {
    // Divisions 3: an eighth triplet is 1 division, 341.33 host units; the positions stay
    // exact sums so the three notes fill exactly one quarter.
    const std::string attrs =
        "<attributes><divisions>3</divisions><time><beats>1</beats><beat-type>4</beat-type></time></attributes>";
    Imported in(Score({Part("P1", {Note("C", 4, 1) + Note("D", 4, 1) + Note("E", 4, 1)}, 1, attrs)}));
    ASSERT_TRUE(in.ok) << in.error;
    const auto& e = in.Frame(1, 1, 0);
    ASSERT_EQ(e.size(), 3u);
    // How the odd unit is shared out is left open, only the sum is fixed. Three lengths of 341,
    // each rounded on its own, would give 1023 and leave the measure a unit short.
    EXPECT_EQ(e[0].duration + e[1].duration + e[2].duration, 1024);
    // The last note has to end on the beat as well, so that what follows the triplet is not
    // shifted.
    EXPECT_EQ(e[2].position + e[2].duration, 1024);
}

TEST(MusicXmlImport, WhatANoteInATupletHoldsIsItsWrittenDuration) {
    // Each note starts and stops a tuplet of its time modification.
    auto tupletNote = [](int duration, int actual, int normal, const std::string& type) {
        // The same ratio goes into the time modification and into the tuplet's own numbers, so the
        // two cannot disagree in these cases.
        const std::string a = std::to_string(actual), n = std::to_string(normal);
        return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
               "</duration>" + (type.empty() ? "" : "<type>" + type + "</type>") + "<time-modification><actual-notes>" +
               a + "</actual-notes><normal-notes>" + n +
               "</normal-notes></time-modification><notations><tuplet type=\"start\"><tuplet-actual><tuplet-number>" +
               a + "</tuplet-number></tuplet-actual><tuplet-normal><tuplet-number>" + n +
               "</tuplet-number></tuplet-normal></tuplet><tuplet type=\"stop\"/></notations></note>";
    };
    const struct {
        // Without a usable <type> the written length is the sounding one times actual over normal.
        // 4681 units at 7:1 are 32767, the most an entry holds, and 16384 at 2:1 are 32768, one
        // too many. At 2:3 one unit becomes two thirds and is kept as 1; at 1:3 it becomes a
        // third, which is no unit at all.
        int divisions, duration, actual, normal;
        // With 2 divisions, an eighth at 3:2 sounds two thirds of a division; the duration of 1 is
        // less than a division away, so the eighth's 512 units stand, not 768. With 3 divisions it
        // would sound 1 division where the duration says 2, so the type is set aside and the
        // duration gives 1024.
        const char* type;
        int held;             // -1: refused
        const char* message;  // of the refusal
    } cases[] = {
        // At 1024 divisions to the quarter a division is one host unit.
        {1024, 4681, 7, 1, "", 32767, nullptr},
        {1024, 16384, 2, 1, "", -1, "a note or rest in a tuplet written too long for the host (more than 32767 units)"},
        {1024, 1, 2, 3, "", 1, nullptr},
        {1024, 1, 1, 3, "", -1, "a note or rest in a tuplet shorter than the host's smallest unit"},
        // A <type> within a division of what the note sounds is what it holds; one a whole
        // division off is not.
        {2, 1, 3, 2, "eighth", 512, nullptr},
        {3, 2, 3, 2, "eighth", 1024, nullptr},
    };
    // The trace names the duration, divisions and ratio, as the cases have no names of their own.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " of " + std::to_string(c.divisions) + " at " +
                     std::to_string(c.actual) + ":" + std::to_string(c.normal));
        Imported in(
            Score({Part("P1", {tupletNote(c.duration, c.actual, c.normal, c.type)}, 1,
                        "<attributes><divisions>" + std::to_string(c.divisions) + "</divisions></attributes>")}));
        if (c.held < 0) {
            EXPECT_FALSE(in.ok);
            // The whole message is compared, so the place must be named exactly: file, part with
            // its name, and measure.
            EXPECT_EQ(in.error, std::string("test.musicxml: part P1 (\"Part 1\"), measure 1: ") + c.message);
            continue;
        }
        ASSERT_TRUE(in.ok) << in.error;
        EXPECT_EQ(int(in.Frame(1, 1, 0).at(0).duration), c.held);
    }
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string Voices(int count) {
    // Every voice after the first goes back the one division that the note before it took, so all
    // notes start at 0 and each voice holds a single note.
    std::string s;
    for (int v = 1; v <= count; ++v)
        s += (v > 1 ? Backup(1) : "") + Note("C", 4, 1, "<voice>" + std::to_string(v) + "</voice>");
    return s;
}

TEST(MusicXmlImport, ErrorsNameFilePartMeasureAndProblem) {
    // Octave and alteration are passed as text, so that values which are no numbers, or far out of
    // range, can be written.
    auto pitch = [](const std::string& octave, const std::string& alter = "") {
        return "<note><pitch><step>C</step>" + (alter.empty() ? "" : "<alter>" + alter + "</alter>") + "<octave>" +
               octave + "</octave></pitch><duration>1</duration></note>";
    };
    // `count` tuplets from number `first` on, each starting and stopping on the note.
    auto startTuplets = [](int first, int count) {
        std::string s;
        for (int i = first; i < first + count; ++i)
            s += "<tuplet type=\"start\" number=\"" + std::to_string(i) +
                 "\"><tuplet-actual><tuplet-number>3</tuplet-number></tuplet-actual><tuplet-normal><tuplet-number>2"
                 "</tuplet-number></tuplet-normal></tuplet>";
        // The stops come in the reverse order of the starts, so the tuplets nest. The condition
        // also counts down: for tuplets 1 and 2, `i` starts at 3 and the body sees 2 and then 1.
        for (int i = first + count; i-- > first;) s += "<tuplet type=\"stop\" number=\"" + std::to_string(i) + "\"/>";
        return s;
    };
    // Words "w1", "w2", ... "wN".
    auto words = [](int count) {
        std::string s;
        // The texts have to differ, since the limit they are used for is on distinct words. The
        // limit for a single measure is tried with one text repeated instead.
        for (int i = 1; i <= count; ++i)
            s += "<direction><direction-type><words>w" + std::to_string(i) + "</words></direction-type></direction>";
        return s;
    };
    std::string manyStaves;  // 513 parts of 64 staves: more staff numbers than 16 bits hold
    // Q510 brings the count to 32704 and Q511 would make it 32768, so the error has to name Q511.
    // The string is later passed to Score as if it were a single part.
    for (int i = 0; i < 513; ++i) manyStaves += Part("Q" + std::to_string(i), {""}, 64);
    // Many cases lie just past a limit. A rest of 1 at 4096 divisions is a quarter of a host unit;
    // a rest of 32 quarters is 32768 units where 32767 fit; 16384 rests with two tuplets each make
    // 32768 tuplets; 32767 different words and one staff name are 32768 texts. The <forward> of
    // 65536 quarters would be accepted by itself but follows a rest here. 600 times 64 whole notes
    // are 157286400 units, past the 134217727 of the longest measure.
    struct Case {
        std::string xml;
        // Each fragment must occur somewhere in the message; their order and the text between them
        // are not checked.
        std::vector<std::string> expected;
    } cases[] = {
        {"<score-partwise><part", {"test.musicxml: not well-formed XML"}},
        {"<score-timewise/>", {"test.musicxml:", "score-timewise"}},
        {Score({Part("P1", {"", Voices(21)})}),
         {"test.musicxml: part P1 (\"Part 1\"), measure 2:", "staff 1 has more than 20 voices (voice \"21\")"}},
        {Score({Part("P1", {Note("C", 4, 1, "<chord/>")})}), {"<chord/> note without a note before it"}},
        // A grace note and a note that sounds make no chord, in either order.
        {Score({Part("P1", {Note("C", 4, 1) +
                            "<note><grace/><chord/><pitch><step>E</step><octave>4</octave></pitch></note>"})}),
         {"measure 1: a <chord/> note without a note before it"}},
        {Score({Part("P1", {"<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>" +
                            Note("E", 4, 1, "<chord/>")})}),
         {"measure 1: a <chord/> note without a note before it"}},
        {Score({Part("P1", {"<note><rest/></note>"})}), {"a rest without a valid <duration>"}},
        {Score({Part("P1", {"<note><rest/><duration>four</duration></note>"})}), {"a rest without a valid <duration>"}},
        {Score({Part("P1", {"<note><rest/><duration>-1</duration></note>"})}), {"a rest without a valid <duration>"}},
        {Score({Part("P1", {Rest(1) + Forward(65536)}, 1, "<attributes><divisions>1</divisions></attributes>")}),
         {"measure 1: <forward> goes past what the host can hold"}},
        {Score({Part("P1", {Rest(1)}, 1, "<attributes><divisions>4096</divisions></attributes>")}),
         {"measure 1: a note or rest shorter than the host's smallest unit"}},
        {Score({Part("P1", {Rest(32)}, 1, "<attributes><divisions>1</divisions></attributes>")}),
         {"measure 1: a note or rest too long for the host (more than 32767 units)"}},
        // 19019 and 52579 divisions are counted in units of their product, 1000000001.
        {Score({Part("P1", {Rest(19019) + "<attributes><divisions>52579</divisions></attributes>" + Rest(52579)}, 1,
                     "<attributes><divisions>19019</divisions></attributes>")}),
         {"measure 1: <divisions> change to 52579 cannot be followed exactly"}},
        {Score({Part("P1", {Rest(0).replace(Rest(0).find("0</duration>"), 1, "1e300")})}),
         {"too long for the host \"1e300\""}},
        {Score({Part("P1", {Rest(0).replace(Rest(0).find("0</duration>"), 1, "nan")})}),
         {"too long for the host \"nan\""}},
        {Score({Part("P1", {Rest(2, "<display-step>H</display-step><display-octave>4</display-octave>")})}),
         {"display-step \"H\""}},
        // Numbers that would overflow or wrap when converted.
        {Score({Part("P1", {pitch("2147483647")})}), {"measure 1", "a <octave> of \"2147483647\" (0 to 9)"}},
        {Score({Part("P1", {pitch("-2147483648")})}), {"a <octave> of \"-2147483648\""}},
        {Score({Part("P1", {pitch("5000")})}), {"a <octave> of \"5000\""}},
        {Score({Part("P1", {pitch("10")})}), {"a <octave> of \"10\" (0 to 9)"}},
        {Score({Part("P1", {pitch(" \n ")})}), {"a <octave> of \"\" (0 to 9)"}},
        {Score({Part("P1", {pitch("&#9;&#10;")})}), {"a <octave> of \"\" (0 to 9)"}},  // blank, as references
        {Score({Part("P1", {Rest(2, "<display-step>C</display-step><display-octave>-4678</display-octave>")})}),
         {"a <display-octave> of \"-4678\""}},
        {Score({Part("P1", {"<note><unpitched><display-step>E</display-step><display-octave>99999</display-octave>"
                            "</unpitched><duration>1</duration></note>"})}),
         {"a <display-octave> of \"99999\""}},
        {Score({Part("P1", {pitch("4", "1e10")})}), {"an <alter> of \"1e10\" (-12 to 12 semitones)"}},
        {Score({Part("P1", {pitch("4", "13")})}), {"an <alter> of \"13\" (-12 to 12 semitones)"}},
        {Score({Part("P1", {pitch("4", "-12.5")})}), {"an <alter> of \"-12.5\" (-12 to 12 semitones)"}},
        {Score({Part("P1", {Note("CC", 4, 1)})}), {"measure 1: a note with the step \"CC\""}},
        {Score({Part("P1", {pitch("4", "nan")})}), {"an <alter> of \"nan\""}},
        {Score({Part("P1", {pitch("4", "-inf")})}), {"an <alter> of \"-inf\""}},
        {Score({Part("P1", {"<attributes><time>" + Repeated("<beats>64</beats><beat-type>1</beat-type>", 600) +
                            "</time></attributes>"})}),
         {"measure 1", "a time signature longer than a measure of the host can be"}},
        {Score({Part("P1", {"<attributes><key><fifths>128</fifths></key></attributes>"})}),
         {"bad key <fifths> \"128\""}},
        {Score({Part("P1", {"<attributes><key><fifths>-129</fifths></key></attributes>"})}),
         {"bad key <fifths> \"-129\""}},
        {Score({Part("P1", {"<attributes><key><fifths>3x</fifths></key></attributes>"})}), {"bad key <fifths> \"3x\""}},
        {Score({Part("P1", {Rest(8)}, 0)}), {"bad <staves> \"0\""}},
        {Score({Part("P1", {Rest(8)}, 65)}), {"bad <staves> \"65\""}},
        {Score({Part("P1", {Rest(8)}, 1, "<attributes><divisions>2</divisions><staves>two</staves></attributes>")}),
         {"bad <staves> \"two\""}},
        {Score({Part("P1", {Rest(8)}, 1, "<attributes><divisions>0</divisions></attributes>")}),
         {"measure 1", "bad <divisions> \"0\""}},
        {Score({Part("P1", {Rest(8)}, 1, "<attributes><divisions>1000001</divisions></attributes>")}),
         {"bad <divisions> \"1000001\""}},
        {Score({manyStaves}), {"part Q511", "more than 32767 staves in the score"}},
        {Score({Part("P1", {Repeated("<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>", 32768)})}),
         {"measure 1", "voice \"1\" on staff 1 has more than 32767 entries in the measure"}},
        // More than the host's 16-bit numbers hold.
        {Score({Part("P1", {Rest(8, "", "", "<notations>" + startTuplets(1, 32768) + "</notations>")})}),
         {"test.musicxml: staff 1, measure 1, layer 1: more than 32767 tuplets"}},
        {Score({Part(
             "P1", {Rest(8), Repeated(Rest(1, "", "", "<notations>" + startTuplets(1, 2) + "</notations>"), 16384)})}),
         {"test.musicxml: staff 1, measure 2, layer 1: more than 32767 tuplets"}},
        {Score({Part("P1", {Rest(8), words(32767) + Rest(8)})}),
         {"test.musicxml: the score has 32767 distinct words and rehearsal marks; with its 1 staff names that is more "
          "texts than the host numbers (32767)"}},
        {Score({Part("P1", {Rest(8), Repeated(words(1), 32769) + Rest(8)})}),
         {"test.musicxml: measure 2 has more words and rehearsal marks than the host holds in a measure (32768)"}},
        // Not well-formed, or not one reading.
        {Score({Part("P1", {"<note print-object=\"no\" print-object=\"yes\"><rest/><duration>1</duration></note>"})}),
         {"test.musicxml: not well-formed XML at byte ",
          "the element <note> gives the attribute \"print-object\" twice"}},
        {Score({Part("P1", {""}), Part("P1", {""})}), {"part P1 (\"Part 1\"): a second part with the same id"}},
        {Score({Part("P1", {"", ""}),
                Part("P2", {""}).replace(Part("P2", {""}).find("number=\"1\""), 10, "number=\"9\"")}),
         {"part P2 (\"Part 2\"): has 1 measures, part P1 has 2, and their measure 1 is numbered \"9\" here and \"1\" "
          "there: cannot tell which measures are missing"}},
        // Control characters from the file are escaped.
        {Score({Part("P\x1b[2J", {""}), Part("P\x1b[2J", {""})}), {"part P\\x1b[2J: a second part"}},
    };
    for (const Case& c : cases) {
        Imported in(c.xml);
        // The text is cut because some of these scores run to megabytes.
        EXPECT_FALSE(in.ok) << c.xml.substr(0, 400);
        for (const std::string& e : c.expected)
            EXPECT_NE(in.error.find(e), std::string::npos) << in.error << "\nwanted: " << e;
        // Checked for every case: an escape character from the file must not reach a terminal
        // through the message, only its escaped form.
        EXPECT_EQ(in.error.find('\x1b'), std::string::npos);
    }
}

TEST(MusicXmlImport, FaultsReadersTolerateAreReadWithAWarning) {
    // Two parts: P1 of one staff (host staff 1), P2 of two (host staves 2 and 3, the lower one
    // with a bass clef, clef definition 1).
    const std::string twoStaves =
        "<attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time><staves>2</staves>"
        "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
    // The measure length goes with 2 divisions to the quarter: 6 divisions fill 3/4, which is 3072
    // host units.
    const std::string threeFour =
        "<attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
    // This returns a whole <attributes> element, to stand in front of a measure's notes. One case
    // cuts off its first 12 characters, the opening tag, to put the time signature into an element
    // it has already opened.
    auto time = [](const std::string& beats, const std::string& type) {
        return "<attributes><time><beats>" + beats + "</beats><beat-type>" + type + "</beat-type></time></attributes>";
    };
    // Each case is imported, compared with its one warning or none, checked, and then exported
    // with its rests concealed. The last step shows that tolerating a fault does not mean writing
    // it back corrected.
    struct Case {
        const char* name;
        // Kept as the text that went in, since the expected export is made from it.
        std::string xml;
        const char* warning;  // null: none
        std::function<void(Imported&)> check;
    } cases[] = {
        {"five voices on a staff: five layers", Score({Part("P1", {Voices(5)})}), nullptr,
         [](Imported& in) {
             // The number of layers grows with the voices beyond the four a score has anyway; the
             // fifth voice is layer 4.
             EXPECT_EQ(in.score.layers, 5);
             EXPECT_EQ(in.Frame(1, 1, 4).size(), 1u);
         }},
        {"eleven flats",
         Score({Part("P1", {Rest(8)}, 1,
                     "<attributes><divisions>2</divisions><key><fifths>-11</fifths></key></attributes>")}),
         nullptr,
         [](Imported& in) {
             EDTMeasure record{};
             ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 1, &record));
             // Fifths of -11 become the byte 0xF5, past the seven flats of the usual keys. The
             // importer keeps them as they are.
             EXPECT_EQ(record.keyWord, uint16_t(uint8_t(-11)));
         }},
        {"a million divisions, written with white space around",
         Score({Part("P1", {Rest(4000000)}, 1, "<attributes><divisions>\t1000000\r\n</divisions></attributes>")}),
         nullptr, [](Imported& in) { EXPECT_EQ(int16_t(in.Frame(1, 1, 0).at(0).duration), 4096); }},
        {"alterations of 12 and -12 semitones, the most a note takes",
         Score(
             {Part("P1", {"<note><pitch><step>C</step><alter>12</alter><octave>4</octave></pitch><duration>1</duration>"
                          "</note><note><pitch><step>C</step><alter>-12</alter><octave>4</octave></pitch>"
                          "<duration>1</duration></note>"})}),
         nullptr, [](Imported& in) { EXPECT_EQ(in.Frame(1, 1, 0).size(), 2u); }},
        {"127 sharps",
         Score({Part("P1", {Rest(8)}, 1,
                     "<attributes><divisions>2</divisions><key><fifths>127</fifths></key></attributes>")}),
         nullptr,
         [](Imported& in) {
             EDTMeasure record{};
             ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 1, &record));
             // The largest signed byte, so the upper byte of the key word stays clear.
             EXPECT_EQ(record.keyWord, 0x007F);
         }},
        {"128 flats: accepted, kept as 127 like 127 sharps",
         Score({Part("P1", {Rest(8)}, 1,
                     "<attributes><divisions>2</divisions><key><fifths>-128</fifths></key></attributes>")}),
         nullptr,
         [](Imported& in) {
             EDTMeasure record{};
             ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 1, &record));
             // 0x81 is -127 as a signed byte. -128 has no positive counterpart in a byte, so it is
             // pulled in by one.
             EXPECT_EQ(record.keyWord, 0x0081);
         }},
        {"backup one division too far",
         Score({Part("P1", {Note("C", 4, 1) + Backup(2) + Note("D", 4, 1, "<voice>2</voice>")})}),
         "test.musicxml: part P1 (\"Part 1\"), measure 1: <backup> goes back 1 division before the start of the "
         "measure; read as going back to its start",
         [](Imported& in) { EXPECT_EQ(int(in.Frame(1, 1, 1).at(0).position), 0); }},
        {"backup far before the start, on a lower staff",
         Score({Part("P1", {Rest(6), Rest(6)}, 1, threeFour),
                Part("P2",
                     {Rest(6), Rest(2, "", "", "<staff>2</staff>") + Backup(7) +
                                   Rest(6, "", "", "<voice>2</voice><staff>2</staff>")},
                     2, twoStaves)}),
         "test.musicxml: part P2 (\"Part 2\"), measure 2: <backup> goes back 5 divisions before the start of the "
         "measure; read as going back to its start",
         [](Imported& in) {
             // Part 2 begins at host staff 2, so its second staff is 3, and voice 2 is its layer
             // 1. The position was 2 divisions when the backup asked for 7, which is where the 5
             // in the warning comes from.
             const auto& voice2 = in.Frame(3, 2, 1);
             ASSERT_EQ(voice2.size(), 1u);
             EXPECT_EQ(int(voice2[0].position), 0);
             EXPECT_EQ(int(voice2[0].duration), 3072);
             // The bass clef was given for this staff in measure 1 and still holds in measure 2.
             EXPECT_EQ(int(voice2[0].clefIndex), 1);
             // The rest of 6 divisions starts at 0 after the backup is cut, so the measure stays
             // the 3072 units of its 3/4.
             EXPECT_EQ(int(in.doc.measures[1].duration), 3072);
         }},
        {"staff 0: the part's last staff",
         Score({Part("P1", {Rest(4, "", "", "<staff>1</staff>") + Rest(4, "", "", "<staff>0</staff>")}, 2)}),
         "test.musicxml: part P1 (\"Part 1\"), measure 1: a note names staff \"0\", the part has 2; read on staff 2 "
         "(and so are its later notes on it)",
         [](Imported& in) {
             EXPECT_EQ(in.Frame(1, 1, 0).size(), 1u);
             // The second rest has no frame entry on staff 1 and its full 4 divisions on staff 2.
             EXPECT_EQ(int(in.Frame(2, 1, 0).at(0).duration), 2048);
         }},
        {"staff \"1x\": the part's last staff",
         Score({Part("P1", {Rest(4, "", "", "<staff>2</staff>") + Rest(4, "", "", "<staff>1x</staff>")}, 2)}),
         "test.musicxml: part P1 (\"Part 1\"), measure 1: a note names staff \"1x\", the part has 2; read on staff 2 "
         "(and so are its later notes on it)",
         [](Imported& in) {
             // The rest that names staff 2 and the one that names "1x" meet in one layer, as
             // neither gives a voice.
             EXPECT_EQ(in.Frame(2, 1, 0).size(), 2u);
             // Counted, not fetched through Frame, which would add the missing frame.
             EXPECT_EQ(in.doc.frames.count(host::FrameId{1, 1, 0}), 0u);
         }},
        {"a note on a staff its part lacks: the part's last staff",
         Score({Part("P1", {Rest(6), Rest(6), Rest(6)}, 1, threeFour),
                Part("P2", {Rest(6), Rest(6, "", "", "<staff>5</staff>"), Rest(6, "", "", "<staff>5</staff>")}, 2,
                     twoStaves)}),
         "test.musicxml: part P2 (\"Part 2\"), measure 2: a note names staff \"5\", the part has 2; read on staff 2 "
         "(and so are its later notes on it)",
         [](Imported& in) {
             // Staff 5 of part 2 is read as its staff 2, host staff 3, and from then on is treated
             // like that staff: it takes its clef as well as its number.
             const auto& lower = in.Frame(3, 2, 0);
             ASSERT_EQ(lower.size(), 1u);
             EXPECT_EQ(int(lower[0].duration), 3072);
             EXPECT_EQ(int(lower[0].clefIndex), 1);
             // Nothing was read for the upper staff in this measure, and a staff without content
             // gets no frame at all.
             EXPECT_EQ(in.doc.frames.count(host::FrameId{2, 2, 0}), 0u);
             // Measure 3 names staff 5 again and is read the same way, but adds no second warning:
             // the one warning covers the part's later notes on it.
             EXPECT_EQ(in.Frame(3, 3, 0).size(), 1u);
         }},
        {"a time signature not understood keeps the one in force",
         Score({Part("P1", {Rest(6), Rest(6), time("2", "4") + Rest(4)}, 1, threeFour),
                Part("P2", {Rest(6), time("x", "4") + Rest(6), Rest(4)}, 1, threeFour)}),
         "test.musicxml: part P2 (\"Part 2\"), measure 2: a time signature not understood (\"x/4\"); the time "
         "signature in force is kept",
         [](Imported& in) {
             // Measure 2 keeps 3/4. The 2/4 of measure 3 stands in part 1 alone and still holds
             // for the whole score, so a bad signature in one part does not upset what another
             // part says.
             const int beats[] = {3, 3, 2}, lengths[] = {3072, 3072, 2048};
             for (int m = 0; m < 3; ++m) {
                 EXPECT_EQ(host::MeasureTimeSignature(in.doc, m + 1).beats, beats[m]) << m + 1;
                 EXPECT_EQ(host::MeasureTimeSignature(in.doc, m + 1).beatDuration, 1024) << m + 1;
                 EXPECT_EQ(in.doc.measures[size_t(m)].duration, lengths[m]) << m + 1;
             }
         }},
        {"a time signature not understood at the start: 4/4",
         Score({Part("P1", {Rest(8), Rest(8)}, 1,
                     "<attributes><divisions>2</divisions>" + time("four", "4").substr(12))}),
         "test.musicxml: part P1 (\"Part 1\"), measure 1: a time signature not understood (\"four/4\"); the time "
         "signature in force is kept",
         [](Imported& in) {
             // No signature came before the bad one, so the one in force is the default of four
             // quarters. Measure 2 is asked to show that it goes on.
             EXPECT_EQ(host::MeasureTimeSignature(in.doc, 2).beats, 4);
             EXPECT_EQ(host::MeasureTimeSignature(in.doc, 2).beatDuration, 1024);
             EXPECT_EQ(in.doc.measures[1].duration, 4096);
         }},
        {"a shorter part",
         Score({Part("P1", {Rest(8)}), Part("P2", {Rest(8), Rest(8), Rest(8)}), Part("P3", {Rest(8), Rest(8), Rest(8)})}),
         "test.musicxml: part P1 (\"Part 1\"): has 1 measures, part P2 has 3; its measures 2-3 are read as empty",
         [](Imported& in) {
             // The longest part sets the number of measures. Parts 2 and 3 agree on three, and the
             // warning compares part 1 with the first of them.
             EXPECT_EQ(in.doc.MeasureCount(), 3);
             EXPECT_EQ(in.Frame(1, 1, 0).size(), 1u);
             // The added measures are empty in the sense that they have no frame, not a frame with
             // a rest.
             EXPECT_EQ(in.doc.frames.count(host::FrameId{1, 2, 0}), 0u);
         }},
        {"a part one measure shorter",
         Score({Part("P1", {Rest(8)}), Part("P2", {Rest(8), Rest(8)})}),
         "test.musicxml: part P1 (\"Part 1\"): has 1 measures, part P2 has 2; its measure 2 is read as empty",
         [](Imported& in) { EXPECT_EQ(in.doc.frames.count(host::FrameId{1, 2, 0}), 0u); }},
        {"the lowest and the highest octave, at one division to the quarter",
         Score({Part("P1", {Note("C", 0, 1) + Note("B", 9, 1) + Note("D", 4, 0) + Rest(2)}, 1,
                     "<attributes><divisions>1</divisions></attributes>")}),
         nullptr,
         [](Imported& in) {
             const auto& e = in.Frame(1, 1, 0);
             ASSERT_EQ(e.size(), 4u);
             // C0 lies four octaves of 7 steps below middle C, -28. B9 is five octaves and 6 steps
             // above it, 41. The D4 of duration 0 sits at 2048 and moves nothing, so the rest
             // starts there too.
             const int displacements[] = {-28, 41, 1}, positions[] = {0, 1024, 2048, 2048},
                       durations[] = {1024, 1024, 0, 2048};
             for (size_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(int(e[i].position), positions[i]) << i;
                 EXPECT_EQ(int(e[i].duration), durations[i]) << i;
                 // The last entry is the rest, which has no pitch to compare.
                 if (i == 3) break;
                 EXPECT_EQ(int(e[i].notes[0].displacement), displacements[i]) << i;
                 EXPECT_EQ(int(e[i].notes[0].raiseLower), 0) << i;
             }
         }},
        {"a <forward> of 65536 quarters, the longest",
         Score({Part("P1", {Forward(65536) + "<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>"}, 1,
                     "<attributes><divisions>1</divisions></attributes>")}),
         nullptr,
         [](Imported& in) {
             // 65536 quarters of 1024 units are 0x4000000. The grace note after the <forward>
             // gives the measure an entry whose position can be read.
             EXPECT_EQ(in.doc.measures[0].duration, 0x4000000);
             EXPECT_EQ(int(in.Frame(1, 1, 0).at(0).position), 0x4000000);
         }},
        {"a rest before any divisions", Score({Part("P1", {Rest(1)}, 1, "<attributes/>")}),
         "test.musicxml: part P1 (\"Part 1\"), measure 1: a rest before any <divisions>: read as 1 division to the "
         "quarter",
         [](Imported& in) { EXPECT_EQ(int(in.Frame(1, 1, 0).at(0).duration), 1024); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported in(c.xml);
        ASSERT_TRUE(in.ok) << in.error;
        if (c.warning) {
            // Exactly one, so a fault is neither reported twice nor joined by a warning about its
            // consequences.
            ASSERT_EQ(in.score.warnings.size(), 1u);
            EXPECT_EQ(in.score.warnings[0], c.warning);
        } else {
            EXPECT_TRUE(in.score.warnings.empty());
        }
        c.check(in);
        // Written with every rest concealed, the file changes in the rests' <note> tags only.
        ConcealFloatingRests(in.doc);
        std::string expected = c.xml;
        // The step of 5 passes the "<note" just written. Rest puts <rest> directly after a bare
        // <note>, so this search meets each rest of these scores, and notes with a pitch do not
        // match.
        for (size_t at = 0; (at = expected.find("<note><rest", at)) != std::string::npos; at += 5)
            expected.replace(at, 6, "<note print-object=\"no\">");
        // The fault itself, such as a backup too far or staff "1x", must still be in the exported
        // text.
        EXPECT_EQ(mx::Export(in.score, in.doc), expected);
    }
}

TEST(MusicXmlImport, EachPartWarnsOfAStaffItLacks) {
    // Both parts name a staff 2 they lack: the warning of the first does not stand for the second.
    const std::string lacking = Rest(8, "", "", "<staff>2</staff>");
    // Each part names the staff in both of its measures, so the test covers two things: one
    // warning per part instead of one per measure, and none swallowed because another part had the
    // same fault.
    Imported in(Score({Part("P1", {lacking, lacking}), Part("P2", {lacking, lacking})}));
    ASSERT_TRUE(in.ok) << in.error;
    const std::string rest =
        ", measure 1: a note names staff \"2\", the part has 1; read on staff 1 (and so are its "
        "later notes on it)";
    EXPECT_EQ(in.score.warnings, (std::vector<std::string>{"test.musicxml: part P1 (\"Part 1\")" + rest,
                                                           "test.musicxml: part P2 (\"Part 2\")" + rest}));
}

TEST(MusicXmlImport, CharacterReferencesAndInternalEntities) {
    const std::string plain = Score({Part("P1", {Rest(8)})});
    // Works on a copy and replaces the first occurrence, so the text to replace has to be in the
    // plain score.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string xml = plain;
        xml.replace(xml.find(from), from.size(), to);
        return xml;
    };
    // References to characters XML forbids, in a text and in an attribute value.
    const struct {
        // The references are a zero, a surrogate, a noncharacter, 1114112, which is one past the
        // last code point U+10FFFF, one without digits, and an escape character inside an
        // attribute value.
        std::string xml, reference;
    } refused[] = {
        {with("Part 1", "A&#0;"), "&#0;"},        {with("Part 1", "&#xD800;"), "&#xD800;"},
        {with("Part 1", "&#xFFFE;"), "&#xFFFE;"}, {with("Part 1", "&#1114112;"), "&#1114112;"},
        {with("Part 1", "&#x;"), "&#x;"},         {with("<rest/>", "<rest measure=\"y&#x1B;\"/>"), "&#x1B;"},
    };
    for (const auto& c : refused) {
        Imported in(c.xml);
        EXPECT_FALSE(in.ok) << c.reference;
        // The byte named is that of the reference's '&' in the file, found here by searching the
        // text that went in.
        EXPECT_EQ(in.error, "test.musicxml: not well-formed XML at byte " + std::to_string(c.xml.find(c.reference)) +
                                ": the character reference " + mx::Printable(c.reference) +
                                " names no character XML allows");
    }
    // Inside a comment or a CDATA section it is no reference.
    EXPECT_TRUE(Imported(with("<part-list>", "<!-- &#0; --><part-list>")).ok);
    EXPECT_TRUE(Imported(with("Part 1", "<![CDATA[&#0;]]>")).ok);

    // Entities of the DOCTYPE, in a part name and in words (an entity within an entity, the
    // predefined ones, a character reference); "&amp;comp;" is the text "&comp;"; an entity not
    // declared stays as written. A declaration in a comment is none.
    std::string xml = with("Part 1", "&comp;");
    // The entity is declared three times over: in a comment, which does not count, then as
    // "Composer", then as "second". By the rules of XML the first real declaration holds.
    xml.replace(xml.find("<score-partwise>"), 0,
                "<!DOCTYPE score-partwise [ <!-- <!ENTITY comp \"a comment\"> --> <!ENTITY comp \"Composer\"> "
                "<!ENTITY who 'by &comp; &amp; &#x00E9;'> "
                "<!ENTITY loop \"x&loop;\"> <!ENTITY comp \"second\"> ]>\n");
    const std::string words =
        "<direction><direction-type><words>&who; &lt;&amp;comp;&gt; &nosuch;</words></direction-type>"
        "</direction>";
    // Put before the first note, the words become an expression of the score, whose text can be
    // read back from the records.
    xml.replace(xml.find("<note>"), 0, words);
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    // An entity that refers to itself is declared in this DOCTYPE too. It does no harm as long as
    // nothing uses it.
    EXPECT_EQ(in.score.staves.at(0).partName, "Composer");
    std::vector<std::string> texts;
    // Records of different kinds share one map and are told apart by the tag in their id.
    for (const auto& [id, bytes] : in.doc.records)
        if (id.tag == FX_RAWTEXT_EXPRESSION_TAG) texts.emplace_back(bytes.begin(), bytes.end());
    ASSERT_EQ(texts.size(), 1u);
    // The text is stored in Windows-1252, where U+00E9 is the byte 0xE9, and ends with a zero
    // byte. "&amp;comp;" gives "&comp;" and stops there: what a reference produced is not read as
    // a reference again.
    EXPECT_NE(texts[0].find(std::string("by Composer & \xE9 <&comp;> &nosuch;") + '\0'), std::string::npos) << texts[0];
    EXPECT_EQ(mx::Export(in.score, in.doc), xml);  // the file keeps its references

    std::string loop = xml;
    loop.replace(loop.find("&who;"), 5, "&loop;");
    Imported looped(loop);
    EXPECT_FALSE(looped.ok);
    // The place given is one byte after the '<' of the <words> tag, so the message points at the
    // element whose text holds the reference, not at the reference.
    EXPECT_EQ(looped.error, "test.musicxml: not well-formed XML at byte " + std::to_string(loop.find("<words>") + 1) +
                                ": the entity \"loop\" refers to itself");
}

TEST(MusicXmlExport, UntouchedScoreComesBackByteForByte) {
    // Gathers what a parser that writes its tree out again would lose: a byte order mark, mixed
    // line ends, the DOCTYPE, a processing instruction, single quotes, a character reference and a
    // comment after the root. It also holds a concealed and a placed rest, which must count as
    // unchanged.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" \"x.dtd\">\n"
        "<!-- made by hand -->\n<?app keep?>\n"
        "<score-partwise version='4.0'>\n  <part-list><score-part id=\"P1\"><part-name>A &amp; B "
        "&#233;</part-name></score-part></part-list>\n"
        "  <part id=\"P1\">\n    <measure number=\"1\">\n      <attributes><divisions>1</divisions></attributes>\n"
        "      <note print-object=\"no\"><rest/><duration>1</duration></note>\n"
        "      <note><rest>\n        <display-step>C</display-step>\n        <display-octave>5</display-octave>\n      "
        "</rest><duration>1</duration></note>\n"
        "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration></note>\n"
        "    </measure>\n  </part>\n</score-partwise>\n<!-- end -->\n";
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(mx::Export(in.score, in.doc), xml);
}

TEST(MusicXmlExport, AScoreReadFromTextIsArchivedAfresh) {
    Imported in(Score({Part("P1", {Rest(8)})}));
    ASSERT_TRUE(in.ok) << in.error;
    // The .mxl name asks for an archive, and a score read from text has no original archive to
    // carry over, so one is built.
    host::Result<std::string> zip = mx::Output(in.score, in.doc, "out.mxl");
    ASSERT_TRUE(zip) << zip.error();
    // The archive starts with its media type, stored uncompressed, where readers look for it.
    ASSERT_GT(zip->size(), 30u);
    EXPECT_EQ(zip->substr(0, 4), "PK\x03\x04");
    // In a zip entry's local header the compression method is at byte 8; 0 means stored.
    EXPECT_EQ(zip->substr(8, 2), std::string(2, '\0')) << "compression method";
    EXPECT_EQ(zip->substr(30, 8), "mimetype");
    // Bytes 28 and 29 hold the length of the extra field, low byte first. The entry's data follows
    // the 30 bytes of header, the 8 of the name and that field, so it starts at 38 plus its
    // length.
    const size_t extra = size_t(uint8_t((*zip)[28])) | size_t(uint8_t((*zip)[29])) << 8;
    EXPECT_EQ(zip->substr(38 + extra, 34), "application/vnd.recordare.musicxml");
}

TEST(MusicXmlExport, PatchesOnlyRestsWhoseStateChanged) {
    const std::string xml = Score({Part(
        "P1", {Rest(2) + Rest(2, "\n  <display-step>B</display-step>\n  <display-octave>4<?x </?></display-octave>\n") +
               Rest(2, "", " print-object=\"no\"") + Note("C", 4, 2)})});
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    // The reference leads into the document itself: changes made through it are what Export
    // compares with the states it read.
    std::vector<EXENTRY>& e = in.doc.frames[host::FrameId{1, 1, 0}].entries;
    ASSERT_EQ(e.size(), 4u);
    // As the commands leave them: the floating rest concealed, the placed one concealed, the
    // concealed one made floating. A processing instruction that ends the placed rest's octave
    // holds an end tag's "</", which is not where the octave ends.
    for (int i : {0, 1}) {
        e[size_t(i)].flags &= ~FX_ENTRY_FLOATING_REST;
        e[size_t(i)].noteCount = 1;
        e[size_t(i)].notes[0].displacement = 1500;
        e[size_t(i)].notes[0].noteID = 31;
    }
    // The note record goes back to a fresh one and the count stays as it was; the flag alone makes
    // the rest floating.
    e[2].flags |= FX_ENTRY_FLOATING_REST;
    e[2].notes[0] = EXNOTE{0, 0, 0, FX_NOTE_CREATED};
    const std::string out = mx::Export(in.score, in.doc);
    std::string expected = xml;
    auto replace = [&](const std::string& from, const std::string& to) {
        // The first match is taken, so the order of the calls matters. A failed ASSERT leaves just
        // this lambda, and the test goes on to the comparison below.
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The third rest is changed first, while its tag is still the only one with print-object. Once
    // the first rest has the same tag, a search would find that one. The "@" marks the place until
    // the end.
    replace("<note print-object=\"no\"><rest/>", "<note @><rest/>");
    replace("<note><rest/>", "<note print-object=\"no\"><rest/>");
    // The display place held all there was in the <rest>, so the white space around it goes too
    // and the element closes itself.
    replace("<note><rest>\n  <display-step>B</display-step>\n  <display-octave>4<?x </?></display-octave>\n</rest>",
            "<note print-object=\"no\"><rest/>");
    replace("<note @>", "<note>");
    EXPECT_EQ(out, expected);
    // A second export with nothing changed since writes the same.
    EXPECT_EQ(mx::Export(in.score, in.doc), out);
}

TEST(MusicXmlExport, AConcealedRestLosesAPlaceThatEndsInMarkupLikeText) {
    // The octave ends with a comment, CDATA section or instruction whose end mark's first
    // character stands earlier in it, before a '<'.
    for (const std::string inside : {"<!-- was-4 <b> -->", "<![CDATA[a]b <c>]]>", "<?x a?b <c>?>"}) {
        const std::string xml = Score(
            {Part("P1", {Rest(8, "<display-step>B</display-step><display-octave>4" + inside + "</display-octave>")})});
        Imported in(xml);
        ASSERT_TRUE(in.ok) << in.error;
        EXENTRY& e = in.doc.frames[host::FrameId{1, 1, 0}].entries.at(0);
        // A placed rest has no floating flag and already has a note record, so these two values
        // are enough to conceal it.
        e.notes[0].displacement = 1500;
        e.notes[0].noteID = 31;
        // The display place and the markup inside it are gone together, and the result equals a
        // score written without them.
        EXPECT_EQ(mx::Export(in.score, in.doc), Score({Part("P1", {Rest(8, "", " print-object=\"no\"")})})) << inside;
    }
}

TEST(MusicXmlExport, RestsKeepTheirOtherAttributesAndContent) {
    // Attribute values with '>' and quotes of the other kind in them, a name as long as
    // print-object before it; a place among other content, each of its elements on a line of
    // its own.
    const std::string xml = Score({Part(
        "P1", {"<note default-x=\"1>2\" id='a\"b' ><rest measure=\"yes\"/><duration>2</duration></note>"
               "<note id=\"r2\"><rest>\n  <display-step>C</display-step>\n  <display-octave>5"
               "</display-octave><!-- keep -->\n</rest><duration>2</duration></note>"
               "<note end-dynamics=\"80\" print-object='no' color=\"#FF0000\"><rest/><duration>4</duration></note>"})});
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    std::vector<EXENTRY>& e = in.doc.frames[host::FrameId{1, 1, 0}].entries;
    ASSERT_EQ(e.size(), 3u);
    // The floating and the placed rest concealed, the concealed one made floating.
    ConcealFloatingRests(in.doc);
    e[1].notes[0].displacement = 1500;
    e[1].notes[0].noteID = 31;
    e[2].flags |= FX_ENTRY_FLOATING_REST;
    e[2].noteCount = 0;
    std::string expected = xml;
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The new attribute goes right before the '>', and the space that stood there is kept, hence
    // the two spaces. The '>' inside the value "1>2" does not end the tag.
    replace("id='a\"b' >", "id='a\"b'  print-object=\"no\">");
    // The two display elements go, each with the white space before it. The comment and the line
    // end after it stay, so the <rest> keeps its separate end tag.
    replace("<note id=\"r2\"><rest>\n  <display-step>C</display-step>\n  <display-octave>5</display-octave>",
            "<note id=\"r2\" print-object=\"no\"><rest>");
    // The attribute leaves with the one space before it. The name end-dynamics has as many letters
    // as print-object, so a comparison of lengths alone would remove the wrong one.
    replace("<note end-dynamics=\"80\" print-object='no' color=", "<note end-dynamics=\"80\" color=");
    EXPECT_EQ(mx::Export(in.score, in.doc), expected);
}

TEST(MusicXmlExport, PatchedScoreKeepsLineEndsAndEncoding) {
    // A score made on Windows (CR LF) and one in UTF-16 with its byte order mark: after a patch
    // everything but the patched rest is as it was.
    const std::string crlf =
        "<?xml version=\"1.0\"?>\r\n<score-partwise>\r\n<part-list><score-part id=\"P1\"/></part-list>\r\n"
        "<part id=\"P1\"><measure number=\"1\">\r\n<attributes><divisions>1</divisions></attributes>\r\n"
        "<note><rest/><duration>4</duration></note>\r\n</measure></part>\r\n</score-partwise>\r\n";
    // The one change expected in both encodings. The line ends must come back as CR LF although an
    // XML parser reports them as a line feed alone.
    std::string expected = crlf;
    expected.replace(expected.find("<note>"), 6, "<note print-object=\"no\">");
    {
        Imported in(crlf);
        ASSERT_TRUE(in.ok) << in.error;
        ConcealFloatingRests(in.doc);
        EXPECT_EQ(mx::Export(in.score, in.doc), expected);
    }
    // A zero high byte after each character is right for ASCII alone, which is what the score is
    // written in. The two bytes in front are the little-endian byte order mark.
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    Imported in(utf16(crlf));
    ASSERT_TRUE(in.ok) << in.error;
    ConcealFloatingRests(in.doc);
    // The attribute has to be written in two-byte units as well; single bytes put in here would
    // shift everything after them.
    EXPECT_EQ(mx::Export(in.score, in.doc), utf16(expected));
}

TEST(MusicXmlExport, PlacedRestGetsItsDisplayPlace) {
    Imported in(Score({Part("P1", {Rest(8, "", " print-object=\"no\"")})}));
    ASSERT_TRUE(in.ok) << in.error;
    EXENTRY& e = in.doc.frames[host::FrameId{1, 1, 0}].entries.at(0);
    // The rest was concealed, so its flag is clear and it has a note record. With 1500 and 31 gone
    // it reads as placed. Displacements count from middle C, the B below is -1 and A3 is -2.
    e.notes[0].displacement = -2;  // A3
    e.notes[0].noteID = 1;
    const std::string out = mx::Export(in.score, in.doc);
    std::string expected = Score({Part("P1", {Rest(8, "", " print-object=\"no\"")})});
    const std::string concealed = "<note print-object=\"no\"><rest/>";
    // Showing the rest takes both changes: print-object goes, and the place is written into the
    // <rest>, which until now closed itself.
    expected.replace(expected.find(concealed), concealed.size(),
                     "<note><rest><display-step>A</display-step><display-octave>3</display-octave></rest>");
    EXPECT_EQ(out, expected);
    // CheckExport looks for states that cannot be written, without writing anything itself.
    host::Done checked = mx::CheckExport(in.score, in.doc);
    EXPECT_TRUE(checked) << checked.error();
    // A <rest> with other content keeps it and gets the place at its start.
    {
        Imported kept(Score({Part("P1", {Rest(8, "<!-- c -->", " print-object=\"no\"")})}));
        ASSERT_TRUE(kept.ok) << kept.error;
        EXENTRY& k = kept.doc.frames[host::FrameId{1, 1, 0}].entries.at(0);
        k.notes[0].displacement = 9;  // E5
        k.notes[0].noteID = 1;
        // The two display elements go in front of the comment that was there, right after the
        // <rest> tag.
        const std::string placed = mx::Export(kept.score, kept.doc);
        EXPECT_NE(
            placed.find("<rest><display-step>E</display-step><display-octave>5</display-octave><!-- c --></rest>"),
            std::string::npos)
            << placed;
    }
    // A place that no display-octave 0..9 can write is refused, not written as octave -4678.
    e.notes[0].displacement = -32768;
    checked = mx::CheckExport(in.score, in.doc);
    EXPECT_FALSE(checked);
    // The message gives the bounds as displacements: -28 is C0 and 41 is B9.
    EXPECT_EQ(checked.error(),
              "the rest in measure 1, staff 1, layer 1 is placed at displacement -32768, which MusicXML cannot "
              "write (display-octave 0 to 9 holds -28 to 41)");
}

// UTF-8 text in another encoding (only code points the encoding has).
std::string Encode(const std::string& utf8, const std::string& encoding) {
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte alone and the bytes after it are taken as they are,
        // so the text passed in has to be well-formed UTF-8.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The shift leaves the lead byte's own bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. For C3 A9 that is 3, and 3 times 64 plus 0x29 is 0xE9.
        uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        cps.push_back(cp);
        i += size_t(n);
    }
    std::string out;
    auto unit16 = [&](uint32_t u) {
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        // Any name but UTF-16BE is written low byte first. The braces build a string of exactly
        // two characters, so a zero byte is kept.
        out += encoding == "UTF-16BE" ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (uint32_t cp : cps) {
        if (encoding == "ISO-8859-1") {
            // Latin-1 bytes are the code points themselves; one above 0xFF would be cut to its low
            // byte.
            out += char(cp);
        } else if (encoding == "UTF-8") {
            // No conversion is needed, so the input is handed back as soon as the first code point
            // gets here.
            return utf8;
        } else if (cp >= 0x10000) {
            // A surrogate pair: U+1D11E less 0x10000 is 0xD11E. Its upper ten bits are 0x34,
            // giving D834, and its lower ten 0x11E, giving DD1E.
            unit16(0xD800 + ((cp - 0x10000) >> 10));
            unit16(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit16(cp);
        }
    }
    return out;
}

TEST(MusicXmlExport, PatchChangesOnlyTheNotesOfTheChangedRestsInEveryEncoding) {
    // Markup in comments and processing instructions around and inside the root, entities of the
    // DOCTYPE, character references (a CR, a flat sign, a tab) and non-ASCII text: all of it comes
    // back byte for byte; only the three rests' <note> elements change.
    const std::string body =
        "<!-- a comment that names <score-partwise> -->\n"
        "<?app data=\"</score-partwise>\"?>\n"
        "<!DOCTYPE score-partwise [ <!ENTITY comp \"Bach\"> ]>\n"
        "<score-partwise version=\"4.0\">\n"
        "  <work><work-title>Suite by &comp; &#233; \xC3\xA9 SYMBOL</work-title></work>\n"
        "  <part-list><score-part id=\"P1\"><part-name>Clarinet in B&#x266D;&#xd; \xC3\xA9</part-name>"
        "</score-part></part-list>\n"
        "  <part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>\n"
        "    <note><rest/><duration>1</duration></note>\n"
        "    <!-- </note> <rest> <?x?> -->\n"
        "    <note print-object=\"no\" ><rest>\n"
        "      <display-step>E</display-step>\n"
        "      <display-octave>5</display-octave>\n"
        "    </rest><duration>1</duration><lyric><text>a&#x9;b \xC3\xA9</text></lyric></note>\n"
        "    <note><rest measure=\"yes\"><!-- keep --><display-step>C</display-step><display-octave>5</display-octave>"
        "</rest><duration>2</duration></note>\n"
        "  </measure></part>\n"
        "</score-partwise>\n"
        "<!-- after </score-partwise> -->\n";
    // The expected text is changed as UTF-8 and encoded afterwards by the same function as the
    // input, so one set of replacements serves all encodings.
    std::string expectedBody = body;
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expectedBody.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expectedBody.replace(at, from.size(), to);
    };
    replace("<note><rest/><duration>1", "<note print-object=\"no\"><rest/><duration>1");
    // The second rest was concealed in the file but still had a display place. After a command has
    // gone over it, the place is removed; its <note> tag, with the space before the '>', stays as
    // it was.
    replace("<rest>\n      <display-step>E</display-step>\n      <display-octave>5</display-octave>\n    </rest>",
            "<rest/>");
    // The third rest becomes floating and loses its place, but the comment and the measure
    // attribute are not part of the place and remain.
    replace("<!-- keep --><display-step>C</display-step><display-octave>5</display-octave>", "<!-- keep -->");

    struct Case {
        const char* encoding;
        const char* bom;
        const char* symbol;  // a character beyond the 16-bit plane where the encoding has one
    } cases[] = {
        {"UTF-8", "", "\xF0\x9D\x84\x9E"},
        {"UTF-8", "\xEF\xBB\xBF", "\xF0\x9D\x84\x9E"},
        {"ISO-8859-1", "", ""},
        {"UTF-16LE", "\xFF\xFE", "\xF0\x9D\x84\x9E"},
        {"UTF-16BE", "\xFE\xFF", "\xF0\x9D\x84\x9E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + (*c.bom ? " with BOM" : ""));
        auto file = [&](std::string text) {
            text.replace(text.find("SYMBOL"), 6, c.symbol);
            // Both byte orders are declared plainly as UTF-16, and the byte order mark tells them
            // apart.
            const std::string declared = std::string(c.encoding).substr(0, 6) == "UTF-16" ? "UTF-16" : c.encoding;
            // The mark is put in front after encoding, as its bytes are given in the encoding
            // already.
            return std::string(c.bom) +
                   Encode("<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n" + text, c.encoding);
        };
        const std::string input = file(body);
        Imported in(input);
        ASSERT_TRUE(in.ok) << in.error;
        std::vector<EXENTRY>& e = in.doc.frames[host::FrameId{1, 1, 0}].entries;
        ASSERT_EQ(e.size(), 3u);
        // The first rest concealed; the second one concealed already but gone over by a command;
        // the third one revealed.
        e[0].flags &= ~FX_ENTRY_FLOATING_REST;
        e[0].noteCount = 1;
        e[0].notes[0].displacement = 1500;
        e[0].notes[0].noteID = 31;
        // The record of this rest is left as it was read, and the mark alone has its <note>
        // written anew. The rests are looked up by entry number.
        in.score.rests.at(uint32_t{e[1].entryNumber}).selected = true;
        e[2].flags |= FX_ENTRY_FLOATING_REST;
        e[2].noteCount = 0;
        EXPECT_EQ(mx::Export(in.score, in.doc), file(expectedBody));
    }
}

std::string Bytes(int first, int last) {
    std::string out;
    // Both ends are included. The counter is an int, so a range up to 255 would end as well.
    for (int b = first; b <= last; ++b) out += char(b);
    return out;
}

TEST(MusicXmlText, EncodingsAreFoundAndDecoded) {
    using E = mx::Encoding;
    // Ends before the value, so that each case can bring its own quotes, single or double.
    const std::string decl = "<?xml version=\"1.0\" encoding=";
    // Strings with zero bytes are built with their length, as a literal would otherwise end at the
    // first zero. The mark of UTF-32LE starts with the two bytes of the UTF-16LE mark, so the
    // longer one has to be tried first. Byte 0x97 tells the one-byte encodings apart: an em dash
    // in Windows-1252, the control U+0097 in Latin-1. Surrogates without a partner and values past
    // U+10FFFF become U+FFFD.
    const struct {
        const char* what;
        std::string bytes;
        E encoding;
        size_t bom;
        std::string utf8;  // the text after the byte order mark; for UTF-8 not converted
    } cases[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF<a/>", E::Utf8, 3, "<a/>"},
        {"UTF-32LE with BOM", std::string("\xFF\xFE\0\0<\0\0\0\x14\x20\0\0", 12), E::Utf32Le, 4, "<\xE2\x80\x94"},
        {"UTF-32BE with BOM", std::string("\0\0\xFE\xFF\0\0\0<\0\x01\xD1\x1E", 12), E::Utf32Be, 4, "<\xF0\x9D\x84\x9E"},
        {"UTF-16LE with BOM", std::string("\xFF\xFE<\0\x14\x20", 6), E::Utf16Le, 2, "<\xE2\x80\x94"},
        {"UTF-16BE with BOM", std::string("\xFE\xFF\0<\xD8\x34\xDD\x1E", 8), E::Utf16Be, 2, "<\xF0\x9D\x84\x9E"},
        {"UTF-32LE", std::string("<\0\0\0a\0\0\0", 8), E::Utf32Le, 0, "<a"},
        {"UTF-32BE", std::string("\0\0\0<\0\0\0a", 8), E::Utf32Be, 0, "<a"},
        {"UTF-16LE", std::string("<\0a\0", 4), E::Utf16Le, 0, "<a"},
        {"UTF-16BE", std::string("\0<\0a", 4), E::Utf16Be, 0, "<a"},
        {"UTF-16 lone surrogates", std::string("\xFF\xFE\x00\xD8<\0\x00\xDC", 8), E::Utf16Le, 2,
         "\xEF\xBF\xBD<\xEF\xBF\xBD"},
        {"UTF-16 low surrogates alone", std::string("\xFF\xFE\x00\xDC\x00\xDC", 6), E::Utf16Le, 2,
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"UTF-32 surrogate and beyond U+10FFFF", std::string("\xFF\xFE\0\0\x00\xD8\0\0\x00\x00\x11\0", 12), E::Utf32Le,
         4, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Windows-1252", decl + "\"windows-1252\"?>\x97\x96\x80\x9F\xE9", E::Windows1252, 0,
         decl + "\"windows-1252\"?>\xE2\x80\x94\xE2\x80\x93\xE2\x82\xAC\xC5\xB8\xC3\xA9"},
        {"ISO-8859-1", decl + "'latin1'?>\x97\xE9", E::Latin1, 0, decl + "'latin1'?>\xC2\x97\xC3\xA9"},
        // Every byte from 0x80 to 0x9F; the five Windows-1252 leaves undefined keep their code points.
        {"Windows-1252 0x80 to 0x9F", decl + "'cp1252'?>" + Bytes(0x80, 0x9F), E::Windows1252, 0,
         decl + "'cp1252'?>" +
             "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1\xCB\x86\xE2\x80"
             "\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC2\x8D\xC5\xBD\xC2\x8F\xC2\x90\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2"
             "\x80\x9D\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC2\x9D\xC5"
             "\xBE\xC5\xB8"},
        {"a declaration with white space around =", "<?xml version=\"1.0\"\n\tencoding\r\n=\n 'CP1252'?>\x80",
         E::Windows1252, 0, "<?xml version=\"1.0\"\n\tencoding\r\n=\n 'CP1252'?>\xE2\x82\xAC"},
        {"a declaration cut short", "<?xml version=\"1.0\" encoding=", E::Utf8, 0, ""},
        {"UTF-32LE beyond 16 bits, the last code point before the surrogates",
         std::string("\xFF\xFE\0\0\x1E\xD1\x01\0\xFF\xD7\0\0", 12), E::Utf32Le, 4, "\xF0\x9D\x84\x9E\xED\x9F\xBF"},
        {"UTF-16LE pair right after the byte order mark", std::string("\xFF\xFE\x34\xD8\x1E\xDD", 6), E::Utf16Le, 2,
         "\xF0\x9D\x84\x9E"},
        {"UTF-16 high surrogate at the end", std::string("\xFF\xFE<\0\x34\xD8", 6), E::Utf16Le, 2, "<\xEF\xBF\xBD"},
        {"not a UTF-8 byte order mark", "\xEF\xBB<a/>", E::Utf8, 0, ""},
        {"not a UTF-32BE byte order mark", std::string("\x01\0\xFE\xFF", 4), E::Utf8, 0, ""},
        {"not UTF-32BE: the second byte is not zero", std::string("\0a\0<", 4), E::Utf8, 0, ""},
        // One byte after a high surrogate is no low surrogate, though 0xDC starts one.
        {"UTF-16BE high surrogate and one byte", std::string("\xFE\xFF\0<\xD8\x34\xDC", 7), E::Utf16Be, 2,
         "<\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // A value no case expects, so that a mark length which is never set is noticed.
        size_t bom = 99;
        EXPECT_EQ(mx::DetectEncoding(c.bytes, &bom), c.encoding) << c.what;
        EXPECT_EQ(bom, c.bom) << c.what;
        // UTF-8 text is used as it is, so those cases test the detection alone and their last
        // field is not looked at.
        if (c.encoding != E::Utf8) {
            EXPECT_EQ(mx::ToUtf8(c.bytes, c.bom, c.encoding), c.utf8) << c.what;
        }
    }
}

TEST(MusicXmlText, PlacesInTheTextArePlacesInTheFile) {
    // '<', 'a', U+00E9 (2 bytes), U+1D11E (4 bytes), 'b': 9 bytes of UTF-8.
    const std::string text =
        "<a\xC3\xA9\xF0\x9D\x84\x9E"
        "b";
    // U+2014 (3 bytes), 'c': one unit of UTF-16 each.
    const std::string dash =
        "\xE2\x80\x94"
        "c";
    // The table refers to the texts above without copying them, so they have to outlive it.
    const struct {
        const std::string& text;
        mx::Encoding encoding;
        size_t bom;
        std::vector<std::pair<size_t, size_t>> offsets;  // asked in this order: text, file
    } cases[] = {
        {text, mx::Encoding::Utf16Le, 2, {{0, 2}, {2, 6}, {4, 8}, {8, 12}, {9, 14}, {11, 16}, {1, 4}, {1, 4}}},
        {text, mx::Encoding::Utf32Be, 0, {{2, 8}, {4, 12}, {9, 20}, {3, 12}}},
        {text, mx::Encoding::Windows1252, 0, {{2, 2}, {4, 3}, {8, 4}, {9, 5}}},
        {text, mx::Encoding::Utf8, 3, {{5, 8}, {0, 3}}},
        {dash, mx::Encoding::Utf16Be, 2, {{3, 4}, {4, 6}}},
    };
    for (const auto& c : cases) {
        // One map answers all of a case's questions. In UTF-16 with a mark of 2 bytes, the clef at
        // text offset 4 follows three units, so it is at 2 + 6 = 8, and being a pair it puts 'b'
        // at 12. In UTF-32, offset 3 lies inside U+00E9 and gives the start of the next character,
        // 12.
        mx::OffsetMap map(c.text.data(), c.text.size(), c.bom, c.encoding);
        // The first case goes back to offset 1 after asking for 11, and asks twice: an answer must
        // not depend on the questions before it. Offset 11 is 2 past the end of the text and comes
        // out 2 past the end of the file.
        for (const auto& [at, file] : c.offsets) EXPECT_EQ(map.ToFile(at), file) << int(c.encoding) << " at " << at;
    }
}

TEST(MusicXmlText, AsciiIsWrittenInEachEncoding) {
    using E = mx::Encoding;
    // Encoded is for pieces put into the middle of a file, so no byte order mark may come with
    // them: the two characters are 2, 4 or 8 bytes and nothing else.
    const struct {
        E encoding;
        std::string bytes;
    } cases[] = {
        {E::Utf8, "<a"},
        {E::Windows1252, "<a"},
        {E::Utf16Le, std::string("<\0a\0", 4)},
        {E::Utf16Be, std::string("\0<\0a", 4)},
        {E::Utf32Le, std::string("<\0\0\0a\0\0\0", 8)},
        {E::Utf32Be, std::string("\0\0\0<\0\0\0a", 8)},
    };
    for (const auto& c : cases) EXPECT_EQ(mx::Encoded("<a", c.encoding), c.bytes) << int(c.encoding);
}

TEST(MusicXmlText, MessagesKeepWellFormedTextAndEscapeTheRest) {
    // Escaping goes byte by byte: in the last case the 0xC3 is escaped but the '(' after it is
    // kept, as it is a readable character of its own. U+0085 is correct UTF-8 and is escaped all
    // the same, because it is a control character, while U+00A0 just above that range stays.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"a\tb\x7F", "a\\x09b\\x7f"},
        {"\xC2\xA0\xC3\xA9\xDF\xBF", "\xC2\xA0\xC3\xA9\xDF\xBF"},                  // U+00A0, U+00E9, U+07FF
        {"\x80\xBF", "\\x80\\xbf"},                                                // continuation bytes alone
        {"\xC2\x85", "\\xc2\\x85"},                                                // a C1 control
        {"\xC1\xBF", "\\xc1\\xbf"},                                                // an overlong form
        {"\xE0\xA4\x85\xEF\xBF\xBD", "\xE0\xA4\x85\xEF\xBF\xBD"},                  // three bytes
        {"\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF", "\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF"},  // four bytes
        {"\xF5\x80", "\\xf5\\x80"},                                                // no such lead byte
        {"\xE2\x82", "\\xe2\\x82"},                                                // cut short
        {"\xC3(", "\\xc3("},                                                       // not followed by a continuation
    };
    for (const auto& c : cases) EXPECT_EQ(mx::Printable(c.text), c.shown) << c.shown;
}

TEST(MusicXmlLoad, MissingFileAndNonArchive) {
    host::Document d;
    mx::Score s;
    // The folder does not exist either, so the file cannot be there on the machine that runs the
    // test. The reason in brackets is the system's own text for the error.
    host::Done loaded = mx::Load("/nonexistent/x.musicxml", s, d);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "/nonexistent/x.musicxml: cannot read the file (No such file or directory)");
}
