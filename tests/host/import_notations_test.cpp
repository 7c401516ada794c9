// What the MusicXML importer makes of articulations and tuplets: definitions, the entries'
// records and flags, written durations that the host's frame duration turns back into time.
#include "host/musicxml/import_notations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abi/detail_records.h"
#include "host/text_records.h"
#include "host/tuplets.h"
#include "support/imported_score.h"

namespace {

// One part, one staff, divisions 90 (a triplet eighth is 30), 4/4; each text one measure's notes.
std::string Score(const std::vector<std::string>& measures) {
    std::string s =
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>"
        "<part id=\"P1\">";
    for (size_t i = 0; i < measures.size(); ++i) {
        s += "<measure number=\"" + std::to_string(i + 1) + "\">";
        if (i == 0)
            s += "<attributes><divisions>90</divisions><time><beats>4</beats><beat-type>4</beat-type></time></"
                 "attributes>";
        s += measures[i] + "</measure>";
    }
    return s + "</part></score-partwise>";
}

std::string Note(int duration, const std::string& type, const std::string& more = "", bool chord = false) {
    return std::string("<note>") + (chord ? "<chord/>" : "") + "<pitch><step>C</step><octave>5</octave></pitch>" +
           "<duration>" + std::to_string(duration) + "</duration><type>" + type + "</type>" + more + "</note>";
}
std::string Mod(int actual, int normal) {
    return "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>" +
           std::to_string(normal) + "</normal-notes></time-modification>";
}
std::string Tuplet(const std::string& attributes, const std::string& inner = "") {
    return "<notations><tuplet " + attributes + ">" + inner + "</tuplet></notations>";
}

const std::vector<EXENTRY>& Entries(const ImportedScore& s, int measure) {
    return s.doc.frames.at(host::FrameId{1, int16_t(measure), 0}).entries;
}

EDTTuplet2005 TupletRecord(const ImportedScore& s, uint32_t entry, int16_t number) {
    EDTTuplet2005 t{};
    auto it = s.doc.records.find(host::TupletRecordId(entry, number));
    if (it != s.doc.records.end()) std::memcpy(&t, it->second.data(), std::min(it->second.size(), sizeof t));
    return t;
}
EDTTupletRatio RatioOf(const EDTTuplet2005& t) {
    EDTTupletRatio r;
    std::memcpy(&r, t.uninterpreted, sizeof r);
    return r;
}

TEST(ImportNotations, NoteValuesInHostUnits) {
    const struct {
        const char* type;
        int dots;
        int32_t units;
    } cases[] = {
        {"1024th", 0, 4},   {"512th", 0, 8},    {"256th", 0, 16},   {"128th", 0, 32},     {"64th", 0, 64},
        {"32nd", 0, 128},   {"16th", 0, 256},   {"eighth", 0, 512}, {"quarter", 0, 1024}, {"half", 0, 2048},
        {"whole", 0, 4096}, {"breve", 0, 8192}, {"long", 0, 16384}, {"quarter", 1, 1536}, {"half", 2, 3584},
        {"1024th", 3, 7},   {"maxima", 0, 0},   {"", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::musicxml::ScoreNotations::ValueUnits(c.type, c.dots), c.units) << c.type << " " << c.dots;
}

TEST(ImportNotations, TupletsHoldWrittenDurationsAndTheirRatios) {
    const std::string triplet = Mod(3, 2);
    const std::string sextuplet =
        "<time-modification><actual-notes> 18 </actual-notes><normal-notes>\n8\n</normal-notes></time-modification>";
    const ImportedScore s(Score({
        // A triplet of eighths whose tuplet-actual/-normal count it in sixteenths, a quarter, a quintuplet
        // of sixteenths, a quarter.
        Note(
            30, "eighth",
            triplet +
                Tuplet("type=\"start\" bracket=\"yes\" line-shape=\"curved\" show-number=\"both\" show-type=\"actual\"",
                       "<tuplet-actual><tuplet-number>6</tuplet-number><tuplet-type>16th</tuplet-type></tuplet-actual>"
                       "<tuplet-normal><tuplet-number>4</tuplet-number><tuplet-type>16th</tuplet-type></"
                       "tuplet-normal>")) +
            Note(30, "eighth", triplet) + Note(30, "eighth", triplet + Tuplet("type=\"stop\"")) + Note(90, "quarter") +
            Note(18, "16th", Mod(5, 4) + Tuplet("type=\"start\" placement=\"below\" show-number=\"none\"")) +
            Note(18, "16th", Mod(5, 4)) + Note(18, "16th", Mod(5, 4)) + Note(18, "16th", Mod(5, 4)) +
            Note(18, "16th", Mod(5, 4) + Tuplet("type=\"stop\"")) + Note(90, "quarter"),
        // A triplet of eighths whose second eighth is a triplet of sixteenths, no units given.
        "<note><rest/><duration>30</duration>" + triplet + Tuplet("type=\"start\" number=\"1\"") + "</note>" +
            Note(10, "16th",
                 Mod(9, 4) +
                     Tuplet("type=\"start\" number=\"2\" show-type=\"both\" placement=\"above\" bracket=\"yes\"")) +
            Note(10, "16th", Mod(9, 4)) + Note(10, "16th", Mod(9, 4) + Tuplet("type=\"stop\" number=\"2\"")) +
            Note(30, "eighth", triplet + Tuplet("type=\"stop\" number=\"1\"")) + Note(270, "half", "<dot/>"),
        // The same with a sextuplet of 32nds (6:4, its notes' 18:8 with the outer 3:2 divided
        // out), the counts written with white space around.
        Note(30, "eighth", triplet + Tuplet("type=\"start\" number=\"1\"")) +
            Note(5, "32nd", sextuplet + Tuplet("type=\"start\" number=\"2\"")) + Note(5, "32nd", sextuplet) +
            Note(5, "32nd", sextuplet) + Note(5, "32nd", sextuplet) + Note(5, "32nd", sextuplet) +
            Note(5, "32nd", sextuplet + Tuplet("type=\"stop\" number=\"2\"")) +
            Note(30, "eighth", triplet + Tuplet("type=\"stop\" number=\"1\"")) + Note(270, "half", "<dot/>"),
    }));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.score.warnings.empty());
    for (int m = 1; m <= 3; ++m) {
        const host::Frame& f = s.doc.frames.at(host::FrameId{1, int16_t(m), 0});
        EXPECT_EQ(
            host::SoundingDuration(f.entries.data(), int(f.entries.size()), f.tuplets.data(), int(f.tuplets.size())),
            4096)
            << "measure " << m;
    }
    std::vector<int> durations, positions;
    for (const EXENTRY& e : Entries(s, 1)) durations.push_back(int{e.duration});
    for (const EXENTRY& e : Entries(s, 2)) positions.push_back(int{e.position});
    EXPECT_EQ(durations, (std::vector<int>{512, 512, 512, 1024, 256, 256, 256, 256, 256, 1024}));
    EXPECT_EQ(positions, (std::vector<int>{0, 341, 455, 569, 683, 1024}));  // where they sound

    // Records and flags at the first entries only; the frames hold the same records.
    const std::vector<EXENTRY>& m1 = Entries(s, 1);
    for (size_t i = 0; i < m1.size(); ++i) EXPECT_EQ((m1[i].flags & FX_ENTRY_TUPLET) != 0, i == 0 || i == 4) << i;
    const EDTTuplet2005 first = TupletRecord(s, m1[0].entryNumber, 0);
    EXPECT_EQ(RatioOf(first).actualCount, 6);  // as its own tuplet-actual and -normal say
    EXPECT_EQ(RatioOf(first).actualUnit, 256);
    EXPECT_EQ(RatioOf(first).normalCount, 4);
    EXPECT_EQ(RatioOf(first).normalUnit, 256);
    EXPECT_EQ(first.styleFlags, 0x1000 | 0x0004);  // slur, number with its note value, placement 0
    const EDTTuplet2005 fifth = TupletRecord(s, m1[4].entryNumber, 0);
    EXPECT_EQ(RatioOf(fifth).actualCount, 5);
    EXPECT_EQ(RatioOf(fifth).actualUnit, 256);
    EXPECT_EQ(RatioOf(fifth).normalCount, 4);
    EXPECT_EQ(fifth.styleFlags, 0x0020);  // below, no number, no bracket
    EXPECT_EQ(s.doc.frames.at(host::FrameId{1, 1, 0}).tuplets.size(), 2u);
    const EDTTuplet2005 prefs = [&] {
        EDTTuplet2005 t{};
        const auto& bytes = s.doc.records.at(host::MakeRecordId(FX_TUPLET_PREFS_TAG, 1));
        std::memcpy(&t, bytes.data(), std::min(bytes.size(), sizeof t));
        return t;
    }();
    EXPECT_EQ(prefs.styleFlags, 0x2001);
    EXPECT_EQ(prefs.optionFlags, 0x0008);

    // The inner triplet is 3:2, its notes' 9:4 with the outer 3:2 divided out. The rest that
    // starts the outer one keeps its tuplet.
    const std::vector<EXENTRY>& m2 = Entries(s, 2);
    EXPECT_EQ(m2[0].flags & (FX_ENTRY_TUPLET | FX_ENTRY_NOTE), FX_ENTRY_TUPLET);
    const EDTTupletRatio outer = RatioOf(TupletRecord(s, m2[0].entryNumber, 0));
    const EDTTupletRatio inner = RatioOf(TupletRecord(s, m2[1].entryNumber, 0));
    EXPECT_EQ(outer.actualCount * 10 + outer.normalCount, 32);
    EXPECT_EQ(inner.actualCount * 10 + inner.normalCount, 32);
    EXPECT_EQ(outer.actualUnit, 512);  // from the rest's time modification: no type, its written duration
    EXPECT_EQ(inner.actualUnit, 256);
    // The outer one shows its number alone; the inner one the number with its note value, above,
    // under a bracket.
    EXPECT_EQ(TupletRecord(s, m2[0].entryNumber, 0).styleFlags, 0x0001);
    EXPECT_EQ(TupletRecord(s, m2[1].entryNumber, 0).styleFlags, 0x2000 | 0x0010 | 0x0003);
    const EDTTupletRatio sextuple = RatioOf(TupletRecord(s, Entries(s, 3)[1].entryNumber, 0));
    EXPECT_EQ(sextuple.actualCount * 10 + sextuple.normalCount, 64);
    EXPECT_EQ(sextuple.actualUnit, 128);
}

TEST(ImportNotations, TupletStylesAndUnits) {
    // One triplet of eighths a measure, started with these attributes and children.
    const std::string mod = Mod(3, 2);
    const struct {
        const char* attributes;
        std::string inside;        // of the <tuplet>
        std::string modification;  // of the start note
        uint16_t style;
        int16_t actualUnit, normalUnit;
        int16_t actual = 3, normal = 2;
    } cases[] = {
        {"", "", mod, 0x0001, 512, 512},
        {"show-number=\"both\"", "", mod, 0x0002, 512, 512},
        {"show-number=\"actual\" show-type=\"actual\"", "", mod, 0x0003, 512, 512},
        {"show-number=\"both\" show-type=\"both\"", "", mod, 0x0004, 512, 512},
        {"show-number=\"none\" show-type=\"both\"", "", mod, 0x0000, 512, 512},
        {"show-type=\"none\"", "", mod, 0x0001, 512, 512},
        {"placement=\"above\"", "", mod, 0x0011, 512, 512},
        {"placement=\"below\"", "", mod, 0x0021, 512, 512},
        {"bracket=\"yes\"", "", mod, 0x2001, 512, 512},
        {"bracket=\"yes\" line-shape=\"straight\"", "", mod, 0x2001, 512, 512},
        {"bracket=\"no\" line-shape=\"curved\"", "", mod, 0x0001, 512, 512},
        {"bracket=\"yes\" line-shape=\"curved\" placement=\"below\" show-number=\"both\"", "", mod, 0x1022, 512, 512},
        // Units: the time modification's normal type, the tuplet's own types.
        {"", "",
         "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes><normal-type>16th</"
         "normal-type><normal-dot/></time-modification>",
         0x0001, 384, 384},
        {"", "<tuplet-actual><tuplet-type>quarter</tuplet-type><tuplet-dot/></tuplet-actual>", mod, 0x0001, 1536, 1536},
        {"", "<tuplet-normal><tuplet-type>half</tuplet-type></tuplet-normal>", mod, 0x0001, 512, 2048},
        // A count on one side only is no ratio: the notes' time modification gives it.
        {"", "<tuplet-actual><tuplet-number>6</tuplet-number></tuplet-actual>", mod, 0x0001, 512, 512},
        // Counts of 1 are counts.
        {"",
         "<tuplet-actual><tuplet-number>2</tuplet-number></tuplet-actual><tuplet-normal><tuplet-number>1</"
         "tuplet-number></tuplet-normal>",
         mod, 0x0001, 512, 512, 2, 1},
        {"",
         "<tuplet-actual><tuplet-number>1</tuplet-number></tuplet-actual><tuplet-normal><tuplet-number>3</"
         "tuplet-number></tuplet-normal>",
         mod, 0x0001, 512, 512, 1, 3},
        {"",
         "<tuplet-actual><tuplet-number>32767</tuplet-number></tuplet-actual><tuplet-normal><tuplet-number>32767</"
         "tuplet-number></tuplet-normal>",
         mod, 0x0001, 512, 512, 32767, 32767},
    };
    std::vector<std::string> measures;
    for (const auto& c : cases)
        measures.push_back(
            Note(30, "eighth", c.modification + Tuplet(std::string("type=\"start\" ") + c.attributes, c.inside)) +
            Note(30, "eighth", mod) + Note(30, "eighth", mod + Tuplet("type=\"stop\"")) + Note(270, "half", "<dot/>"));
    const ImportedScore s(Score(measures));
    ASSERT_TRUE(s.ok) << s.error;
    for (size_t m = 0; m < std::size(cases); ++m) {
        SCOPED_TRACE(std::string(cases[m].attributes) + cases[m].inside + cases[m].modification);
        const EDTTuplet2005 t = TupletRecord(s, Entries(s, int(m + 1))[0].entryNumber, 0);
        EXPECT_EQ(t.styleFlags, cases[m].style);
        EXPECT_EQ(RatioOf(t).actualUnit, cases[m].actualUnit);
        EXPECT_EQ(RatioOf(t).normalUnit, cases[m].normalUnit);
        EXPECT_EQ(RatioOf(t).actualCount, cases[m].actual);
        EXPECT_EQ(RatioOf(t).normalCount, cases[m].normal);
    }
}

TEST(ImportNotations, NestedRatiosWithoutTheEnclosingOne) {
    // A triplet of eighths, the first tuplet of the score, with a tuplet inside: the inner
    // notes' time modification with the outer 3:2 divided out, or taken apart from it when it
    // does not divide. A tuplet's ratio is that of the first note directly inside it.
    auto notes = [](int count, int duration, const char* type, const std::string& mod, const std::string& first,
                    const std::string& last) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += Note(duration, type, mod + (i == 0 ? first : i == count - 1 ? last : ""));
        return out;
    };
    const std::string start1 = Tuplet("type=\"start\" number=\"1\""), stop1 = Tuplet("type=\"stop\" number=\"1\"");
    const std::string start2 = Tuplet("type=\"start\" number=\"2\""), stop2 = Tuplet("type=\"stop\" number=\"2\"");
    const std::string bothStart =
        "<notations><tuplet type=\"start\" number=\"1\"/><tuplet type=\"start\" number=\"2\"/></notations>";
    const std::string tail = Note(30, "eighth", Mod(3, 2) + stop1) + Note(270, "half", "<dot/>");
    const struct {
        const char* what;
        std::string measure;
        size_t innerEntry;
        int16_t innerNumber;  // of the inner tuplet's record on its entry
        int actual, normal;   // of the inner tuplet
    } cases[] = {
        {"a triplet of sixteenths",
         Note(30, "eighth", Mod(3, 2) + start1) + notes(3, 10, "16th", Mod(9, 4), start2, stop2) + tail, 1, 0, 3, 2},
        {"a quintuplet of 32nds",
         Note(30, "eighth", Mod(3, 2) + start1) + notes(5, 6, "32nd", Mod(15, 8), start2, stop2) + tail, 1, 0, 5, 4},
        {"notes that give the inner ratio alone",
         Note(30, "eighth", Mod(3, 2) + start1) + notes(5, 6, "32nd", Mod(5, 4), start2, stop2) + tail, 1, 0, 5, 6},
        {"both start on one note, the outer first",
         notes(3, 10, "16th", Mod(9, 4), bothStart, stop2) + Note(30, "eighth", Mod(3, 2)) + tail, 0, 1, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportedScore s(Score({c.measure}));
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_TRUE(s.score.warnings.empty());
        const EDTTupletRatio outer = RatioOf(TupletRecord(s, Entries(s, 1)[0].entryNumber, 0));
        const EDTTupletRatio nested =
            RatioOf(TupletRecord(s, Entries(s, 1).at(c.innerEntry).entryNumber, c.innerNumber));
        EXPECT_EQ(outer.actualCount, 3);
        EXPECT_EQ(outer.normalCount, 2);
        EXPECT_EQ(nested.actualCount, c.actual);
        EXPECT_EQ(nested.normalCount, c.normal);
    }

    // Only the first note directly inside tells the ratio: later ones (a writer's nested notes
    // without their tuplet) do not change it.
    const ImportedScore s(Score({Note(30, "eighth", Mod(3, 2) + start1) + Note(30, "eighth", Mod(3, 2)) +
                                 notes(3, 10, "16th", Mod(9, 4), "", stop1) + Note(270, "half", "<dot/>")}));
    ASSERT_TRUE(s.ok) << s.error;
    const EDTTupletRatio triplet = RatioOf(TupletRecord(s, Entries(s, 1)[0].entryNumber, 0));
    EXPECT_EQ(triplet.actualCount, 3);
    EXPECT_EQ(triplet.normalCount, 2);

    // A tuplet without counts (no time modification at all) is not recorded; one inside it
    // keeps its own ratio.
    const ImportedScore uncounted(Score({Note(30, "eighth", start1) + notes(3, 10, "16th", Mod(3, 2), start2, stop2) +
                                         Note(30, "eighth", stop1) + Note(270, "half", "<dot/>")}));
    ASSERT_TRUE(uncounted.ok) << uncounted.error;
    EXPECT_EQ(Entries(uncounted, 1)[0].flags & FX_ENTRY_TUPLET, 0u);
    EXPECT_FALSE(uncounted.doc.records.count(host::TupletRecordId(Entries(uncounted, 1)[0].entryNumber, 0)));
    // Counts beyond what the record holds on one side only: not recorded either.
    const ImportedScore beyond(
        Score({Note(30, "eighth",
                    Mod(3, 2) + Tuplet("type=\"start\" number=\"1\"",
                                       "<tuplet-actual><tuplet-number>32767</tuplet-number></tuplet-actual>"
                                       "<tuplet-normal><tuplet-number>32766</tuplet-number></tuplet-normal>")) +
               notes(2, 15, "16th", Mod(3, 2), start2, stop2) + tail}));
    ASSERT_TRUE(beyond.ok) << beyond.error;
    EXPECT_FALSE(beyond.doc.records.count(host::TupletRecordId(Entries(beyond, 1)[1].entryNumber, 0)));
    const EDTTupletRatio inside = RatioOf(TupletRecord(uncounted, Entries(uncounted, 1)[1].entryNumber, 0));
    EXPECT_EQ(inside.actualCount, 3);
    EXPECT_EQ(inside.normalCount, 2);
}

TEST(ImportNotations, WrittenDurationsComeFromTheNoteValueWhenItAgrees) {
    // At 256 divisions a triplet eighth lasts 85.33 divisions; writers give 85, 85 and 86. The
    // note values tell 512 each, and the frame still sounds what the measure does. A value that
    // does not agree with the duration (85 divisions are no triplet quarter) leaves the written
    // duration from the duration.
    std::string xml = Score({Note(85, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) + Note(85, "eighth", Mod(3, 2)) +
                                 Note(86, "eighth", Mod(3, 2) + Tuplet("type=\"stop\"")) + Note(768, "half", "<dot/>"),
                             Note(128, "eighth", "<dot/>" + Mod(3, 2) + Tuplet("type=\"start\"")) +
                                 Note(85, "quarter", Mod(3, 2) + Tuplet("type=\"stop\"")) + Note(811, "half"),
                             Note(171, "quarter", Mod(3, 2)) + Note(853, "half")});
    xml.replace(xml.find("<divisions>90"), 13, "<divisions>256");
    const ImportedScore s(xml);
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<int> written, positions;
    for (const EXENTRY& e : Entries(s, 1)) {
        written.push_back(int{e.duration});
        positions.push_back(int{e.position});
    }
    EXPECT_EQ(written, (std::vector<int>{512, 512, 512, 3072}));
    EXPECT_EQ(positions, (std::vector<int>{0, 340, 680, 1024}));
    const host::Frame& f = s.doc.frames.at(host::FrameId{1, 1, 0});
    EXPECT_EQ(host::SoundingDuration(f.entries.data(), int(f.entries.size()), f.tuplets.data(), int(f.tuplets.size())),
              4096);
    EXPECT_EQ(int(Entries(s, 2).at(0).duration), 768);  // a dotted eighth of a triplet: 128 divisions
    EXPECT_EQ(int(Entries(s, 2).at(1).duration), 510);  // 85 divisions as a triplet note
    EXPECT_EQ(int(Entries(s, 3).at(0).duration), 684);  // a time modification outside any tuplet: as it sounds
}

TEST(ImportNotations, OneDefinitionPerKindAndOneRecordPerKindOnAnEntry) {
    auto marks = [](const std::string& inner) { return "<notations>" + inner + "</notations>"; };
    const ImportedScore s(Score({
        Note(90, "quarter", marks("<articulations><accent/><staccato/><accent/></articulations>")) +
            Note(90, "quarter", marks("<articulations><staccato/></articulations><fermata type=\"inverted\"/>")) +
            Note(90, "quarter", marks("<articulations><tenuto/></articulations>"), true) +  // a chord's second note
            "<note><rest/><duration>90</duration>" +
            marks("<fermata/><articulations><breath-mark/><doit/></articulations>") + "</note>" + Note(90, "quarter"),
    }));
    ASSERT_TRUE(s.ok) << s.error;
    const std::vector<EXENTRY>& e = Entries(s, 1);
    ASSERT_EQ(e.size(), 4u);
    auto shown = [&](uint32_t entry) {
        std::string out;
        for (int16_t i = 0;; ++i) {
            auto it = s.doc.records.find(
                host::MakeRecordId(FX_ARTICULATION_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16), i));
            if (it == s.doc.records.end()) return out;
            EDTArticulation a{};
            std::memcpy(&a, it->second.data(), sizeof a);
            EDTArticulationDef def{};
            const auto& bytes = s.doc.records.at(host::MakeRecordId(FX_ARTICULATION_DEF_TAG, a.definition));
            std::memcpy(&def, bytes.data(), sizeof def);
            out += char(def.mainChar);
            // Each definition: the same symbol flipped, Times New Roman 24, placed automatically.
            EXPECT_EQ(def.flippedChar, def.mainChar);
            EXPECT_EQ(def.mainSize, 24);
            EXPECT_EQ(def.flippedSize, 24);
            EXPECT_EQ(def.mainFont, host::FindFont(s.doc, "Times New Roman"));
            EXPECT_EQ(def.flippedFont, def.mainFont);
            EXPECT_EQ(def.placementFlags, 0x0008);
        }
    };
    EXPECT_EQ(shown(e[0].entryNumber), ">.");
    EXPECT_EQ(shown(e[1].entryNumber), ".u-");
    EXPECT_EQ(shown(e[2].entryNumber), "U,");  // a mark the host has no kind for is left out
    EXPECT_EQ(shown(e[3].entryNumber), "");
    EXPECT_EQ(e[2].flags & FX_ENTRY_ARTICULATION, FX_ENTRY_ARTICULATION);
    EXPECT_EQ(e[3].flags & FX_ENTRY_ARTICULATION, 0u);
    int definitions = 0;
    for (const auto& [id, bytes] : s.doc.records) definitions += id.tag == FX_ARTICULATION_DEF_TAG;
    EXPECT_EQ(definitions, 6);
}

TEST(ImportNotations, TheSymbolFontNumberInAByte) {
    // The definitions name their font in a byte: a document that has fonts 1 to 254 already gets
    // Times New Roman as 255; with 255 or 256 others it is 256 or 257, which the definitions give
    // as 0.
    for (const auto& [others, font] :
         {std::pair<int, int>{254, 255}, std::pair<int, int>{255, 0}, std::pair<int, int>{256, 0}}) {
        host::Document d;
        for (int i = 1; i <= others; ++i) host::FontNumber(d, "Font " + std::to_string(i));
        host::musicxml::Score score;
        const std::string xml =
            Score({Note(360, "whole", "<notations><articulations><accent/></articulations></notations>")});
        ASSERT_TRUE(host::musicxml::Import(xml, "t.musicxml", score, d)) << others;
        const uint32_t entry = d.frames.at(host::FrameId{1, 1, 0}).entries.at(0).entryNumber;
        EDTArticulation a{};
        std::memcpy(&a, d.records.at(host::MakeRecordId(FX_ARTICULATION_TAG, int16_t(entry), 0, 0)).data(), sizeof a);
        EDTArticulationDef def{};
        std::memcpy(&def, d.records.at(host::MakeRecordId(FX_ARTICULATION_DEF_TAG, a.definition)).data(), sizeof def);
        EXPECT_EQ(def.mainFont, font) << others;
        EXPECT_EQ(def.flippedFont, font) << others;
    }
}

TEST(ImportNotations, FaultsAreRefusedOrReadPast) {
    struct Case {
        const char* what;
        std::string measure;
        const char* error;      // part of the error, or null when the score is read
        const char* warning;    // part of the one warning expected, or null for none
        std::string next = "";  // a second measure, when not empty
    };
    const std::vector<Case> cases = {
        {"a time modification of 0", Note(90, "quarter", Mod(0, 2)) + Note(270, "half", "<dot/>"),
         "measure 1: a <time-modification> of \"0\" in the time of \"2\"", nullptr},
        {"a time modification that is no whole number",
         Note(90, "quarter",
              "<time-modification><actual-notes>3x</actual-notes><normal-notes>2</normal-notes></time-modification>") +
             Note(270, "half", "<dot/>"),
         "measure 1: a <time-modification> of \"3x\" in the time of \"2\"", nullptr},
        {"an empty time modification",
         Note(90, "quarter",
              "<time-modification><actual-notes> </actual-notes><normal-notes>2</normal-notes></time-modification>") +
             Note(270, "half", "<dot/>"),
         "a <time-modification> of \"\" in the time of \"2\"", nullptr},
        {"a time modification beyond 32767", Note(90, "quarter", Mod(3, 32768)) + Note(270, "half", "<dot/>"),
         "a <time-modification> of \"3\" in the time of \"32768\"", nullptr},
        {"the largest time modification", Note(90, "quarter", Mod(32767, 32767)) + Note(270, "half", "<dot/>"), nullptr,
         nullptr},
        {"a bad tuplet-normal number",
         Note(30, "eighth",
              Mod(3, 2) + Tuplet("type=\"start\"",
                                 "<tuplet-actual><tuplet-number>3</tuplet-number></tuplet-actual>"
                                 "<tuplet-normal><tuplet-number>0</tuplet-number></tuplet-normal>")) +
             Note(30, "eighth", Mod(3, 2)) + Note(30, "eighth", Mod(3, 2)) + Note(270, "half", "<dot/>"),
         "a <tuplet-normal> number of \"0\"", nullptr},
        {"a bad tuplet-actual number",
         Note(30, "eighth",
              Mod(3, 2) + Tuplet("type=\"start\"", "<tuplet-actual><tuplet-number>x</tuplet-number></tuplet-actual>")) +
             Note(30, "eighth", Mod(3, 2)) + Note(30, "eighth", Mod(3, 2)) + Note(270, "half", "<dot/>"),
         "a <tuplet-actual> number of \"x\"", nullptr},
        {"a stop without a start", Note(90, "quarter", Tuplet("type=\"stop\"")) + Note(270, "half", "<dot/>"), nullptr,
         "a tuplet (number 1) stops that was not started"},
        {"a tuplet open at the end of the measure",
         Note(270, "half", "<dot/>") + Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) +
             Note(30, "eighth", Mod(3, 2)) + Note(30, "eighth", Mod(3, 2)),
         nullptr, "runs past the end of the measure"},
        {"a tuplet of the same number in the next measure after one that ran past",
         Note(270, "half", "<dot/>") + Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) +
             Note(30, "eighth", Mod(3, 2)) + Note(30, "eighth", Mod(3, 2)),
         nullptr, "runs past the end of the measure",
         Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) + Note(30, "eighth", Mod(3, 2)) +
             Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"stop\"")) + Note(270, "half", "<dot/>")},
        {"a second start of the same number",
         Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) +
             Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) +
             Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"stop\"")) + Note(270, "half", "<dot/>"),
         nullptr, "starts while one of that number is open"},
        {"a note in a tuplet without a time modification",
         Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"start\"")) + Note(30, "eighth") +
             Note(30, "eighth", Mod(3, 2) + Tuplet("type=\"stop\"")) + Note(270, "half", "<dot/>"),
         nullptr, "without a <time-modification>"},
    };
    for (const Case& c : cases) {
        const ImportedScore s(c.next.empty() ? Score({c.measure}) : Score({c.measure, c.next}));
        if (c.error) {
            EXPECT_FALSE(s.ok) << c.what;
            EXPECT_NE(s.error.find(c.error), std::string::npos) << c.what << ": " << s.error;
            continue;
        }
        ASSERT_TRUE(s.ok) << c.what << ": " << s.error;
        if (!c.warning) {
            EXPECT_TRUE(s.score.warnings.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(s.score.warnings.size(), 1u) << c.what;
        EXPECT_NE(s.score.warnings[0].find(c.warning), std::string::npos) << c.what << ": " << s.score.warnings[0];
        EXPECT_NE(s.score.warnings[0].find("measure 1"), std::string::npos) << s.score.warnings[0];
    }
}

}  // namespace
