// Import of MusicXML scores into the substitute host's document, and the export that patches
// only the rests whose state changed back into the original text.
#include <gtest/gtest.h>

#include "host/musicxml/musicxml.h"
#include "host/score_records.h"

namespace mx = host::musicxml;

namespace {

// A score part with `staves` staves and the given measures (each the inside of a <measure>);
// the first measure gets <attributes> with divisions 2 and 4/4 unless it brings its own.
std::string Part(const std::string& id, const std::vector<std::string>& measures, int staves = 1,
                 const std::string& firstAttrs = "") {
    std::string s = "<part id=\"" + id + "\">";
    for (size_t i = 0; i < measures.size(); ++i) {
        s += "<measure number=\"" + std::to_string(i + 1) + "\">";
        if (i == 0)
            s += firstAttrs.empty() ? "<attributes><divisions>2</divisions><key><fifths>-2</fifths></key>"
                                      "<time><beats>4</beats><beat-type>4</beat-type></time><staves>" +
                                          std::to_string(staves) + "</staves></attributes>"
                                    : firstAttrs;
        s += measures[i] + "</measure>";
    }
    return s + "</part>";
}

std::string Score(const std::vector<std::string>& parts) {
    std::string s = "<?xml version=\"1.0\"?>\n<score-partwise><part-list>";
    for (size_t i = 0; i < parts.size(); ++i)
        s += "<score-part id=\"P" + std::to_string(i + 1) + "\"><part-name>Part " + std::to_string(i + 1) +
             "</part-name></score-part>";
    s += "</part-list>";
    for (const std::string& p : parts) s += p;
    return s + "</score-partwise>\n";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& extra = "") {
    return "<note>" + extra + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration></note>";
}
std::string Rest(int duration, const std::string& inside = "", const std::string& attrs = "",
                 const std::string& extra = "") {
    return "<note" + attrs + "><rest" + (inside.empty() ? "/>" : ">" + inside + "</rest>") + "<duration>" +
           std::to_string(duration) + "</duration>" + extra + "</note>";
}
std::string Backup(int d) { return "<backup><duration>" + std::to_string(d) + "</duration></backup>"; }
std::string Forward(int d) { return "<forward><duration>" + std::to_string(d) + "</duration></forward>"; }

struct Imported {
    host::Document doc;
    mx::Score score;
    std::string error;
    bool ok = false;
    explicit Imported(const std::string& xml) { ok = mx::Import(xml, "test.musicxml", score, doc, &error); }
    const std::vector<EXENTRY>& Frame(int staff, int measure, int layer) {
        return doc.frames[host::FrameId{int16_t(staff), int16_t(measure), int16_t(layer)}].entries;
    }
};

}  // namespace

TEST(MusicXmlImport, StavesMeasuresLayersAndPositions) {
    // Part 1: one staff, two voices joined by <backup>, a <forward> gap, a chord and a grace
    // note. Part 2: two staves, the second one's voice "5" becomes its first layer.
    Imported in(Score({
        Part("P1", {Note("C", 5, 4) + Note("D", 5, 2) + Note("E", 5, 1, "<chord/>") + Note("G", 5, 2, "<chord/>") +
                        Rest(2) + Backup(8) + "<note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><voice>2</voice></note>" +
                        Forward(2) + Rest(4, "", "", "<voice>2</voice>"),
                    "<note><grace/><pitch><step>B</step><octave>4</octave></pitch></note>" + Rest(8, "", " ", "")}),
        Part("P2",
             {Rest(8, "", "", "<voice>1</voice><staff>1</staff>") + Backup(8) + Note("C", 3, 8, "<voice>2</voice>"),
              Rest(8, "", "", "<staff>2</staff><voice>5</voice>")},
             2),
    }));
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(in.doc.globalList, (std::vector<int16_t>{1, 2, 3}));
    ASSERT_EQ(in.doc.MeasureCount(), 2);
    EXPECT_EQ(int(in.doc.measures[0].duration), 4096);
    EDTMeasure record{};
    ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 1, &record));
    EXPECT_EQ(record.keyWord, uint16_t(uint8_t(-2)));
    ASSERT_TRUE(host::ReadMeasureRecord(in.doc, 2, &record));
    EXPECT_EQ(record.keyWord, uint16_t(uint8_t(-2)));  // stays in force

    const auto& v1 = in.Frame(1, 1, 0);
    ASSERT_EQ(v1.size(), 3u);
    EXPECT_EQ(int(v1[0].position), 0);
    EXPECT_EQ(int(v1[0].duration), 2048);
    EXPECT_EQ(int(v1[1].position), 2048);
    EXPECT_EQ(int(v1[1].noteCount), 3);  // D5 with two <chord/> notes
    // Counted from the tonic of B flat major, the B below: D5 is 2 steps up, G5 5.
    EXPECT_EQ(int(v1[1].notes[0].displacement), 2);
    EXPECT_EQ(int(v1[1].notes[2].displacement), 5);
    EXPECT_EQ(int(v1[1].notes[2].noteID), 3);
    EXPECT_EQ(int(v1[2].position), 3072);
    EXPECT_EQ(v1[2].flags & (FX_ENTRY_NOTE | FX_ENTRY_FLOATING_REST), FX_ENTRY_FLOATING_REST);

    const auto& v2 = in.Frame(1, 1, 1);  // voice 2, after the backup and the forward gap
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(int(v2[0].position), 0);
    EXPECT_EQ(int(v2[1].position), 2048);
    EXPECT_EQ(int(v2[1].duration), 2048);

    const auto& grace = in.Frame(1, 2, 0);
    ASSERT_EQ(grace.size(), 2u);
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
    EXPECT_EQ(in.Frame(3, 2, 0).size(), 1u);
    EXPECT_EQ(in.score.staves[2].partId, "P2");
    EXPECT_EQ(in.score.staves[2].staffInPart, 2);
}

TEST(MusicXmlImport, MeasureDurationsFromTimeSignaturePickupAndContent) {
    const std::string attrs3 = "<attributes><divisions>4</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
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
    EXPECT_EQ(in.score.measureNumbers[0], "X1");
}

TEST(MusicXmlImport, CompositeTimeSignaturesAndDivisionsChangingInsideAMeasure) {
    // 3+2/8 and 3/8+2/4 (an empty measure) give the measures' lengths; in measure 3 the
    // divisions go from 3 to 2 after a third of a quarter, and the rest after it starts there.
    const std::string attrs = "<attributes><divisions>2</divisions><time><beats>3+2</beats><beat-type>8</beat-type></time></attributes>";
    Imported in(Score({Part("P1",
                            {Rest(5),
                             "<attributes><time><beats>3</beats><beat-type>8</beat-type><beats>2</beats>"
                             "<beat-type>4</beat-type></time></attributes>",
                             "<attributes><divisions>3</divisions></attributes>" + Note("C", 4, 1) +
                                 "<attributes><divisions>2</divisions></attributes>" + Rest(1) + Backup(1) +
                                 Forward(1)},
                            1, attrs)}));
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(int(in.doc.measures[0].duration), 2560);
    EXPECT_EQ(int(in.doc.measures[1].duration), 3584);
    const auto& m3 = in.Frame(1, 3, 0);
    ASSERT_EQ(m3.size(), 2u);
    EXPECT_EQ(int(m3[1].position), 341);
    EXPECT_EQ(int(m3[1].duration), 512);
}

TEST(MusicXmlImport, RestKinds) {
    Imported in(Score({Part("P1", {Rest(2) + Rest(2, "<display-step>E</display-step><display-octave>5</display-octave>") +
                                       Rest(2, "", " print-object=\"no\"") +
                                       Rest(2, "<display-step>E</display-step><display-octave>5</display-octave>",
                                            " print-object=\"no\""),
                                   "<note><rest measure=\"yes\"/><duration>8</duration></note>",
                                   "<note><cue/><rest/><duration>8</duration></note>"})}));
    ASSERT_TRUE(in.ok) << in.error;
    const auto& m1 = in.Frame(1, 1, 0);
    ASSERT_EQ(m1.size(), 4u);
    EXPECT_EQ(mx::StateOf(m1[0]), mx::RestState::Floating);
    EXPECT_EQ(int(m1[0].noteCount), 0);
    EXPECT_EQ(mx::StateOf(m1[1]), mx::RestState::Placed);
    EXPECT_EQ(int(m1[1].notes[0].displacement), 9);  // E5: 7 + 2 steps above middle C
    for (int i : {2, 3}) {
        EXPECT_EQ(mx::StateOf(m1[size_t(i)]), mx::RestState::Concealed) << i;
        EXPECT_EQ(int(m1[size_t(i)].notes[0].displacement), 1500);
        EXPECT_EQ(int(m1[size_t(i)].notes[0].noteID), 31);
        EXPECT_EQ(m1[size_t(i)].flags & FX_ENTRY_FLOATING_REST, 0u);
    }
    EXPECT_EQ(int(in.Frame(1, 2, 0).at(0).duration), 4096);  // whole-measure rest
    EXPECT_EQ(mx::StateOf(in.Frame(1, 3, 0).at(0)), mx::RestState::Floating);  // cue rest: ordinary
}

TEST(MusicXmlImport, TripletDivisionsAddUp) {
    // Divisions 3: an eighth triplet is 1 division, 341.33 host units; the positions stay
    // exact sums so the three notes fill exactly one quarter.
    const std::string attrs = "<attributes><divisions>3</divisions><time><beats>1</beats><beat-type>4</beat-type></time></attributes>";
    Imported in(Score({Part("P1", {Note("C", 4, 1) + Note("D", 4, 1) + Note("E", 4, 1)}, 1, attrs)}));
    ASSERT_TRUE(in.ok) << in.error;
    const auto& e = in.Frame(1, 1, 0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].duration + e[1].duration + e[2].duration, 1024);
    EXPECT_EQ(e[2].position + e[2].duration, 1024);
}

TEST(MusicXmlImport, ErrorsNameFilePartMeasureAndProblem) {
    const std::string voices5 = Note("C", 4, 1, "<voice>1</voice>") + Backup(1) + Note("C", 4, 1, "<voice>2</voice>") +
                                Backup(1) + Note("C", 4, 1, "<voice>3</voice>") + Backup(1) +
                                Note("C", 4, 1, "<voice>4</voice>") + Backup(1) + Note("C", 4, 1, "<voice>x</voice>");
    struct Case {
        std::string xml;
        std::vector<std::string> expected;
    } cases[] = {
        {"<score-partwise><part", {"test.musicxml: not well-formed XML"}},
        {"<score-timewise/>", {"test.musicxml:", "score-timewise"}},
        {Score({Part("P1", {"", voices5})}),
         {"test.musicxml: part P1 (\"Part 1\"), measure 2:", "staff 1 has more than four voices"}},
        {Score({Part("P1", {Note("C", 4, 1, "<staff>2</staff>")})}), {"measure 1", "staff \"2\""}},
        {Score({Part("P1", {Backup(4)})}), {"measure 1", "<backup> goes back before the start"}},
        {Score({Part("P1", {Note("C", 4, 1, "<chord/>")})}), {"<chord/> note without a note before it"}},
        {Score({Part("P1", {"<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>"},
                     1, "<attributes/>")}),
         {"before any <divisions>"}},
        {Score({Part("P1", {"", ""}), Part("P2", {""})}), {"part P2", "has 1 measures, the first part has 2"}},
        {Score({Part("P1", {"<note><rest/></note>"})}), {"a rest without a valid <duration>"}},
        {Score({Part("P1", {Rest(0).replace(Rest(0).find("0</duration>"), 1, "1e300")})}), {"too long for the host \"1e300\""}},
        {Score({Part("P1", {Rest(0).replace(Rest(0).find("0</duration>"), 1, "nan")})}), {"too long for the host \"nan\""}},
        {Score({Part("P1", {Rest(2, "<display-step>H</display-step><display-octave>4</display-octave>")})}),
         {"display-step \"H\""}},
    };
    for (const Case& c : cases) {
        Imported in(c.xml);
        EXPECT_FALSE(in.ok) << c.xml;
        for (const std::string& e : c.expected) EXPECT_NE(in.error.find(e), std::string::npos) << in.error << "\nwanted: " << e;
    }
}

TEST(MusicXmlExport, UntouchedScoreComesBackByteForByte) {
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" \"x.dtd\">\n"
        "<!-- made by hand -->\n<?app keep?>\n"
        "<score-partwise version='4.0'>\n  <part-list><score-part id=\"P1\"><part-name>A &amp; B &#233;</part-name></score-part></part-list>\n"
        "  <part id=\"P1\">\n    <measure number=\"1\">\n      <attributes><divisions>1</divisions></attributes>\n"
        "      <note print-object=\"no\"><rest/><duration>1</duration></note>\n"
        "      <note><rest>\n        <display-step>C</display-step>\n        <display-octave>5</display-octave>\n      </rest><duration>1</duration></note>\n"
        "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration></note>\n"
        "    </measure>\n  </part>\n</score-partwise>\n<!-- end -->\n";
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(mx::Export(in.score, in.doc), xml);
}

TEST(MusicXmlExport, PatchesOnlyRestsWhoseStateChanged) {
    const std::string xml = Score({Part(
        "P1", {Rest(2) + Rest(2, "\n  <display-step>B</display-step>\n  <display-octave>4</display-octave>\n") +
                   Rest(2, "", " print-object=\"no\"") + Note("C", 4, 2)})});
    Imported in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    std::vector<EXENTRY>& e = in.doc.frames[host::FrameId{1, 1, 0}].entries;
    ASSERT_EQ(e.size(), 4u);
    // As the commands leave them: the floating rest concealed, the placed one concealed, the
    // concealed one made floating; the note moved (which the export never writes).
    for (int i : {0, 1}) {
        e[size_t(i)].flags &= ~FX_ENTRY_FLOATING_REST;
        e[size_t(i)].noteCount = 1;
        e[size_t(i)].notes[0].displacement = 1500;
        e[size_t(i)].notes[0].noteID = 31;
    }
    e[2].flags |= FX_ENTRY_FLOATING_REST;
    e[2].notes[0] = EXNOTE{0, 0, 0, FX_NOTE_CREATED};
    e[3].notes[0].displacement = 5;
    const std::string out = mx::Export(in.score, in.doc);
    std::string expected = xml;
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("<note print-object=\"no\"><rest/>", "<note @><rest/>");
    replace("<note><rest/>", "<note print-object=\"no\"><rest/>");
    replace("<note><rest>\n  <display-step>B</display-step>\n  <display-octave>4</display-octave>\n</rest>",
            "<note print-object=\"no\"><rest/>");
    replace("<note @>", "<note>");
    EXPECT_EQ(out, expected);
    // A second export with nothing changed since writes the same.
    EXPECT_EQ(mx::Export(in.score, in.doc), out);
}

// Conceals every floating rest of the document, as the command leaves them.
static void ConcealFloatingRests(host::Document& doc) {
    for (auto& f : doc.frames)
        for (EXENTRY& e : f.second.entries)
            if (!(e.flags & FX_ENTRY_NOTE) && (e.flags & FX_ENTRY_FLOATING_REST)) {
                e.flags &= ~FX_ENTRY_FLOATING_REST;
                e.noteCount = 1;
                e.notes[0].displacement = 1500;
                e.notes[0].noteID = 31;
            }
}

TEST(MusicXmlExport, PatchedScoreKeepsLineEndsAndEncoding) {
    // A score made on Windows (CR LF) and one in UTF-16 with its byte order mark: after a patch
    // everything but the patched rest is as it was.
    const std::string crlf =
        "<?xml version=\"1.0\"?>\r\n<score-partwise>\r\n<part-list><score-part id=\"P1\"/></part-list>\r\n"
        "<part id=\"P1\"><measure number=\"1\">\r\n<attributes><divisions>1</divisions></attributes>\r\n"
        "<note><rest/><duration>4</duration></note>\r\n</measure></part>\r\n</score-partwise>\r\n";
    std::string expected = crlf;
    expected.replace(expected.find("<note>"), 6, "<note print-object=\"no\">");
    {
        Imported in(crlf);
        ASSERT_TRUE(in.ok) << in.error;
        ConcealFloatingRests(in.doc);
        EXPECT_EQ(mx::Export(in.score, in.doc), expected);
    }
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    Imported in(utf16(crlf));
    ASSERT_TRUE(in.ok) << in.error;
    ConcealFloatingRests(in.doc);
    EXPECT_EQ(mx::Export(in.score, in.doc), utf16(expected));
}

TEST(MusicXmlExport, PlacedRestGetsItsDisplayPlace) {
    Imported in(Score({Part("P1", {Rest(8, "", " print-object=\"no\"")})}));
    ASSERT_TRUE(in.ok) << in.error;
    EXENTRY& e = in.doc.frames[host::FrameId{1, 1, 0}].entries.at(0);
    e.notes[0].displacement = -2;  // A3
    e.notes[0].noteID = 1;
    const std::string out = mx::Export(in.score, in.doc);
    EXPECT_NE(out.find("<note><rest><display-step>A</display-step><display-octave>3</display-octave></rest>"),
              std::string::npos)
        << out;
}

TEST(MusicXmlLoad, MissingFileAndNonArchive) {
    host::Document d;
    mx::Score s;
    std::string error;
    EXPECT_FALSE(mx::Load("/nonexistent/x.musicxml", s, d, &error));
    EXPECT_EQ(error, "/nonexistent/x.musicxml: cannot read the file");
}
