// The importer's staves and pitches: Windows-1252 texts, concert pitch relative to the key,
// transposition words, full names, staff records in effect from a <transpose> on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/cp1252.h"
#include "host/musicxml/import_staves.h"
#include "host/musicxml/musicxml.h"
#include "host/score_records.h"
#include "host/text_records.h"

namespace {

using host::musicxml::StaffAttributes;

TEST(Cp1252, ConvertsAtTheEdges) {
    const struct {
        std::string utf8, cp1252;
    } cases[] = {
        {"Flute", "Flute"},
        {"Fl\xC3\xBBte", "Fl\xFBte"},                              // U+00FB
        {"\xE2\x82\xAC \xE2\x80\x93 \xC5\xA0", "\x80 \x96 \x8A"},  // euro sign, en dash, S caron
        {"B\xE2\x99\xAD", "B?"},                                   // the flat sign has no byte
        {"\xF0\x9F\x8E\xB5!", "?!"},                               // outside the first plane
        {"a\xC3", "a?"},                                           // a sequence cut short
        {"\xFFz", "?z"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, char(b));
        const std::string utf8 = host::Cp1252ToUtf8(one);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            EXPECT_EQ(utf8, "\xEF\xBF\xBD") << b;
        else
            EXPECT_EQ(host::Utf8ToCp1252(utf8), one) << b;  // every byte with a meaning comes back
    }
}

TEST(ImportStaves, ConcertPitchRelativeToTheKey) {
    const struct {
        StaffAttributes::Transpose t;
        int steps, alteration;  // written, from C4
        uint16_t keyWord;       // concert key
        int displacement, raiseLower;
    } cases[] = {
        {{}, 0, 0, 0x0000, 0, 0},                  // C4 in C major
        {{}, 3, 1, 0x0001, -1, 0},                 // F#4 in G major
        {{}, 3, 0, 0x0001, -1, -1},                // F4 in G major
        {{}, 6, -1, 0x00FF, 3, 0},                 // Bb4 in F major
        {{}, 7, 0, 0x0100, 2, 0},                  // C5 in A minor
        {{}, 0, 2, 0x00FD, -2, 2},                 // C##4 in E flat major
        {{true, -1, -2, 0}, 8, 0, 0x0000, 7, 0},   // B-flat clarinet: written D5 is C5
        {{true, -1, -2, 0}, 2, 0, 0x0000, 1, 0},   // and written E4 is D4
        {{true, -4, -7, 0}, 4, 0, 0x0000, 0, 0},   // horn in F: written G4 is C4
        {{true, 0, 0, -1}, 7, 1, 0x0000, 0, 1},    // octave down: written C#5 is C#4
        {{true, -2, -3, 0}, 9, 1, 0x0005, 1, 1},   // A clarinet: written E#5 is C##5; B major sharps C
        {{}, 0, 0, 0x0001, -4, 0},                 // C4 in G major: only F is sharp
        {{}, 2, -1, 0x00FE, -4, 0},                // Eb4 in B flat major: B and E are flat
        {{}, 5, -1, 0x00FE, -1, -1},               // Ab4 in B flat major: A is not
        {{}, 3, 1, 0x0301, 3, 1},                  // F#4 in a key word of no standard key: as in C major
        {{}, -1, 0, 0x0000, -1, 0},                // B3
        {{true, 0, 0, -1}, 0, 0, 0x0000, -7, 0},   // octave down: written C4 is C3
        {{true, -4, -7, 0}, 0, 0, 0x00FF, -7, 0},  // horn in F: written C4 is F3, the tonic of F major
        {{true, -1, -2, 0}, 0, 0, 0x00FE, -7, 0},  // B-flat clarinet: written C4 is Bb3, the tonic
        {{true, -1, -2, 0}, 7, 1, 0x0000, 6, 0},   // and written C#5 is B4
        {{true, -1, -2, 0}, 6, 0, 0x0000, 5, 0},   // and written B4 is A4
        {{}, 4, 1, 0x0003, -1, 0},                 // G#4 in A major
        {{}, 1, 1, 0x0004, -1, 0},                 // D#4 in E major
        {{}, 5, 1, 0x0005, -1, 0},                 // A#4 in B major
        {{}, 1, -1, 0x00FC, -4, 0},                // Db4 in A flat major
    };
    for (const auto& c : cases) {
        int steps = c.steps, alteration = c.alteration;
        StaffAttributes::ToConcert(c.t, &steps, &alteration);
        EXNOTE note{};
        note.displacement = int16_t(steps);
        note.raiseLower = int16_t(alteration);
        const EXNOTE stored = StaffAttributes::ToKey(note, c.keyWord);
        EXPECT_EQ(stored.displacement, c.displacement) << c.steps << " " << c.alteration << " key " << c.keyWord;
        EXPECT_EQ(stored.raiseLower, c.raiseLower) << c.steps << " " << c.alteration << " key " << c.keyWord;
        // And back.
        const EXNOTE concert = StaffAttributes::FromKey(stored, c.keyWord);
        EXPECT_EQ(concert.displacement, steps) << c.steps << " " << c.alteration << " key " << c.keyWord;
        EXPECT_EQ(concert.raiseLower, alteration) << c.steps << " " << c.alteration << " key " << c.keyWord;
    }
}

TEST(ImportStaves, TransposeValues) {
    pugi::xml_document doc;
    const struct {
        const char* chromatic;  // null: no <chromatic>
        int value;
        bool warned;
    } cases[] = {
        {nullptr, 0, false}, {" -3 ", -3, false}, {"100", 100, false}, {"-100", -100, false},    {"101", 0, true},
        {"-101", 0, true},   {"2x", 0, true},     {"", 0, true},       {"99999999999", 0, true},
    };
    for (const auto& c : cases) {
        const std::string xml = c.chromatic
                                    ? std::string("<transpose><chromatic>") + c.chromatic + "</chromatic></transpose>"
                                    : "<transpose/>";
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        std::string warning;
        EXPECT_EQ(StaffAttributes::TransposeValue(doc.child("transpose"), "chromatic", &warning), c.value) << xml;
        if (c.warned)
            EXPECT_EQ(warning,
                      std::string("a <transpose> <chromatic> of \"") + c.chromatic + "\" (-100 to 100) is read as 0");
        else
            EXPECT_EQ(warning, "") << xml;
    }
}

TEST(ImportStaves, FontTagOfTheWordFont) {
    const struct {
        const char* defaults;  // inside <defaults>
        const char* name;
        int size;
    } cases[] = {
        {"", "Times New Roman", 12},
        {"<word-font font-family=\"Arial, Helvetica\" font-size=\"9.6\"/>", "Arial", 10},
        {"<word-font font-family=\"  Gar(amond)^ \" font-size=\"0.5\"/>", "Garamond", 12},
        {"<word-font font-family=\"^()\" font-size=\"1\"/>", "Times New Roman", 1},
        {"<word-font font-family=\"Caf\xC3\xA9\" font-size=\"999\"/>", "Caf\xE9", 999},
        {"<word-font font-family=\"Arial\" font-size=\"1000\"/>", "Arial", 12},
        {"<word-font font-size=\"0.4\"/>", "Times New Roman", 12},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(
            (std::string("<score-partwise><defaults>") + c.defaults + "</defaults></score-partwise>").c_str()));
        std::string name;
        EXPECT_EQ(StaffAttributes::FontTag(doc.child("score-partwise"), &name),
                  std::string("^font(") + c.name + ",4096)^size(" + std::to_string(c.size) + ")^nfx(0)")
            << c.defaults;
        EXPECT_EQ(name, c.name) << c.defaults;
    }
}

const char* kScore = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="4.0">
  <defaults><word-font font-family="Gar(amond)^, serif"/></defaults>
  <part-list><score-part id="P1"><part-name>Clarinet ^1^</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1"><attributes><divisions>1</divisions><key><fifths>4</fifths></key>
      <transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration></note>
      <attributes><transpose><chromatic>-3</chromatic></transpose></attributes>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration></note></measure>
    <measure number="2"><attributes><transpose><diatonic>0</diatonic><chromatic>0</chromatic></transpose></attributes>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration></note></measure>
    <measure number="3"><attributes><transpose number="1"><diatonic>-1</diatonic><chromatic>-2</chromatic>
      <octave-change>-1</octave-change></transpose></attributes>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration></note></measure>
  </part>
</score-partwise>)";

TEST(ImportStaves, StaffRecordsNamesAndPreferences) {
    host::Document d;
    host::musicxml::Score score;
    const host::Done imported = host::musicxml::Import(kScore, "t.musicxml", score, d);
    ASSERT_TRUE(imported) << imported.error();

    EDTStaff staff{};
    ASSERT_TRUE(host::ReadStaffRecord(d, 1, &staff));
    EXPECT_EQ(staff.transposition, host::TranspositionWord(1, 2));
    auto block = d.records.find(host::MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(staff.fullNameTextBlock)));
    ASSERT_NE(block, d.records.end());
    EDTTextBlock2004 tb{};
    std::memcpy(&tb, block->second.data(), sizeof tb);
    EXPECT_EQ(tb.flags, FX_TEXTBLOCK_NEW_FLAGS);
    const auto& raw = d.records.at(host::MakeRecordId(FX_RAWTEXT_BLOCK_TAG, tb.rawTextNumber));
    EXPECT_EQ(std::string(raw.begin(), raw.end()),
              std::string("^font(Garamond,4096)^size(12)^nfx(0)Clarinet ^^1^^") + '\0');
    EXPECT_GT(host::FindFont(d, "Garamond"), 0);

    // In effect from the middle of measure 1 (chromatic -3 alone: a minor third, two letters
    // down) and from measure 2 (none).
    uint8_t key[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    const auto word = [&](int measure, int32_t position) {
        key[2] = uint8_t(measure);
        std::memcpy(key + 4, &position, 4);
        const std::vector<uint8_t>* record = host::StaffRecordInEffect(d, key);
        EDTStaff s{};
        if (record) std::memcpy(&s, record->data(), sizeof s);
        return s.transposition;
    };
    EXPECT_EQ(word(1, 0), host::TranspositionWord(1, 2));
    EXPECT_EQ(word(1, 1023), host::TranspositionWord(1, 2));
    EXPECT_EQ(word(1, 2048), host::TranspositionWord(2, -3));
    EXPECT_EQ(word(2, 0), 0);
    // Measure 3: a B-flat instrument an octave lower still (the bass clarinet), for staff 1.
    EXPECT_EQ(word(3, 500), host::TranspositionWord(8, 2));
    EXPECT_EQ(word(4, 0), host::TranspositionWord(8, 2));
    // The staff's own record holds measure 1's transposition: no change in effect from there.
    EXPECT_FALSE(d.records.count(host::MakeRecordId(FX_STAFFSPEC_TAG, 1, 1, 0, 0)));

    // D major concert in measure 1 (the written key E major less two fifths): the first E4 is
    // D4, the tonic; the second is C#4 under the A clarinet's transposition; measure 2's is E4,
    // the tonic of E major, untransposed.
    EDTMeasure m{};
    ASSERT_TRUE(host::ReadMeasureRecord(d, 2, &m));
    EXPECT_EQ(m.keyWord, 4);
    const auto& m1 = d.frames.at(host::FrameId{1, 1, 0}).entries;
    EXPECT_EQ(m1[0].notes[0].displacement, 0);
    EXPECT_EQ(m1[0].notes[0].noteID, 1);  // the host numbers a note's records from 1
    EXPECT_EQ(m1[1].notes[0].displacement, -1);
    EXPECT_EQ(m1[1].notes[0].raiseLower, 0);  // C is sharp in D major
    EXPECT_EQ(m1[1].noteCount, 1);
    EXPECT_EQ(m1[1].notes[1].displacement, 0);  // the slot after the last note stays empty
    EXPECT_EQ(m1[1].notes[1].raiseLower, 0);
    EXPECT_EQ(d.frames.at(host::FrameId{1, 2, 0}).entries[0].notes[0].displacement, 0);

    const auto& prefs = d.records.at(host::MakeRecordId(FX_TAG_GENERAL_PREFS, 1));
    ASSERT_EQ(prefs.size(), size_t(FX_GENERAL_PREFS_SIZE));
    int16_t offset = -1;
    std::memcpy(&offset, prefs.data() + FX_GENERAL_PREFS_PITCH_OFFSET, 2);
    EXPECT_EQ(offset, 0);

    // Read again into the same document: its staves and frames are the score's, not twice.
    host::musicxml::Score again;
    ASSERT_TRUE(host::musicxml::Import(kScore, "t.musicxml", again, d));
    EXPECT_EQ(d.globalList, (std::vector<int16_t>{1}));
    EXPECT_EQ(d.frames.at(host::FrameId{1, 1, 0}).entries.size(), 2u);
    EXPECT_TRUE(d.records.count(host::ClefDefId(0)));
    EXPECT_FALSE(d.records.count(host::ClefDefId(1)));  // the treble clef once
}

TEST(ImportStaves, ATranspositionOneUnitIntoAPartOfTwoStaves) {
    // Divisions of one host unit: the clarinet's transposition comes one unit into measure 1
    // and holds for both staves from there; staff 2's note at the start of measure 1 is before it.
    auto e4 = [](int duration, int staff) {
        return "<note><pitch><step>E</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
               "</duration><voice>" + std::to_string(staff) + "</voice><staff>" + std::to_string(staff) +
               "</staff></note>";
    };
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure><attributes>"
        "<divisions>1024</divisions><staves>2</staves></attributes><note><rest/><duration>1</duration><staff>1</staff>"
        "</note><attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>" +
        e4(4095, 1) + "<backup><duration>4096</duration></backup>" + e4(4096, 2) + "</measure><measure>" + e4(4096, 2) +
        "</measure></part></score-partwise>";
    host::Document d;
    host::musicxml::Score score;
    const host::Done imported = host::musicxml::Import(xml, "t.musicxml", score, d);
    ASSERT_TRUE(imported) << imported.error();
    for (int staff : {1, 2}) {
        EDTStaff record{};
        ASSERT_TRUE(host::ReadStaffRecord(d, staff, &record));
        EXPECT_EQ(record.transposition, 0) << staff;
        uint8_t key[8] = {uint8_t(staff), 0, 1, 0, 1, 0, 0, 0};  // measure 1, position 1
        const std::vector<uint8_t>* later = host::StaffRecordInEffect(d, key);
        ASSERT_NE(later, nullptr);
        std::memcpy(&record, later->data(), sizeof record);
        EXPECT_EQ(record.transposition, host::TranspositionWord(1, 2)) << staff;
    }
    EXPECT_EQ(d.frames.at(host::FrameId{1, 1, 0}).entries.at(1).notes[0].displacement, 1);  // D4
    EXPECT_EQ(d.frames.at(host::FrameId{2, 1, 0}).entries.at(0).notes[0].displacement, 2);  // E4
    EXPECT_EQ(d.frames.at(host::FrameId{2, 2, 0}).entries.at(0).notes[0].displacement, 1);
}

}  // namespace
