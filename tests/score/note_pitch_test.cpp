// Note pitch: letters, alterations, octaves and names in the key, with the document's octave
// offset; the actual displacement with clef, key and transposition; note pitches of an entry.
#include <cstring>
#include <memory>
#include <string>

#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "framework/score/key_signature.h"
#include "framework/score/note_pitch.h"
#include "framework/text/string.h"
#include "host/score_records.h"
#include "host/text_records.h"
#include "support/host_fixture.h"

namespace {

constexpr uint16_t kCMajor = 0x0000, kGMajor = 0x0001, kFMajor = 0x00FF, kAMinor = 0x0100, kCFlatMajor = 0x00F9,
                   kAMajor = 0x0003;

class PitchTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Build().Staves({1}).Measures(1);
        host::WriteGeneralPrefs(Doc(), 0);
    }
    std::string Name(int16_t displacement, int16_t raiseLower, uint16_t keyWord, bool asX = false) {
        FCNotePitch note(host::MakeNote(displacement, 1, raiseLower));
        FCKeySignature key;
        key.SetKeyWord(keyWord);
        FCString text("old");  // replaced, not appended to
        note.GetString(&text, &key, asX);
        return text.GetCString();
    }
};

TEST_F(PitchTest, NamesInTheKey) {
    const struct {
        int16_t displacement, raiseLower;
        uint16_t key;
        bool asX;
        const char* name;
    } cases[] = {
        {0, 0, kCMajor, false, "C4"},    {-1, 0, kCMajor, false, "B3"},     {-7, 0, kCMajor, false, "C3"},
        {7, 0, kCMajor, false, "C5"},    {0, 0, kGMajor, false, "G4"},      {-1, 0, kGMajor, false, "F#4"},
        {-1, -1, kGMajor, false, "F4"},  {0, 0, kAMinor, false, "A4"},      {2, 0, kAMinor, false, "C5"},
        {-6, 0, kAMinor, false, "B3"},   {3, 0, kFMajor, false, "Bb4"},     {0, 2, kCMajor, true, "Cx4"},
        {0, 2, kCMajor, false, "C##4"},  {0, -2, kCMajor, false, "Cbb4"},   {0, 3, kCMajor, true, "C###4"},
        {-70, 0, kCMajor, false, "C-6"}, {0, 0, kCFlatMajor, false, "Cb4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(c.displacement, c.raiseLower, c.key, c.asX), c.name)
            << c.displacement << " " << c.raiseLower << " key " << c.key;
}

TEST_F(PitchTest, SetStringStoresRelativeToTheKey) {
    const struct {
        const char* text;
        uint16_t key;
        bool ok;
        int16_t displacement, raiseLower;
    } cases[] = {
        {"F#4", kGMajor, true, -1, 0},      {"F4", kGMajor, true, -1, -1}, {"Bb4", kFMajor, true, 3, 0},
        {"C4", kAMinor, true, -5, 0},       {"A5", kAMinor, true, 7, 0},   {"C", kCMajor, true, -28, 0},
        {"Cxx4", kCMajor, true, -28, 2},  // a second x is not an accidental: the octave reads 0
        {"Ebbb-2", kCMajor, true, -40, -3}, {"h4", kCMajor, false, 9, 9},  {"c4", kCMajor, false, 9, 9},
        {"C16", kCMajor, false, 9, 9},      {"C-6", kCMajor, false, 9, 9}, {"", kCMajor, false, 9, 9},
    };
    for (const auto& c : cases) {
        FCNotePitch note(host::MakeNote(9, 1, 9));
        FCKeySignature key;
        key.SetKeyWord(c.key);
        FCString text(c.text);
        EXPECT_EQ(note.SetString(&text, &key), c.ok) << c.text;
        EXPECT_EQ(note.GetDisplacement(), c.displacement) << c.text;
        EXPECT_EQ(note.GetRaiseLower(), c.raiseLower) << c.text;
    }
}

TEST_F(PitchTest, GetStringThenSetStringRoundTripsInEveryStandardKey) {
    for (int count = -7; count <= 7; ++count)
        for (uint16_t minor : {0x0000, 0x0100}) {
            FCKeySignature key;
            key.SetKeyWord(uint16_t(minor | uint8_t(int8_t(count))));
            const int root = key.CalcScaleRootIndex();
            const int s = root >= 2 ? root - 2 : root + 5;
            for (int octave = -5; octave <= 15; ++octave)
                for (int step = 0; step < 7; ++step)
                    for (int16_t raiseLower : {-2, -1, 0, 1, 2}) {
                        const int16_t displacement = int16_t(7 * (octave - 4) + step - s);
                        FCNotePitch note(host::MakeNote(displacement, 1, raiseLower));
                        FCString text;
                        note.GetString(&text, &key, (raiseLower & 1) != 0);
                        FCNotePitch back(host::MakeNote(0, 1, 0));
                        ASSERT_TRUE(back.SetString(&text, &key)) << text.GetCString();
                        ASSERT_EQ(back.GetDisplacement(), displacement) << text.GetCString() << " key " << count;
                        ASSERT_EQ(back.GetRaiseLower(), raiseLower) << text.GetCString() << " key " << count;
                        ASSERT_EQ(note.GetOctave(&key), octave) << text.GetCString();
                    }
        }
}

TEST_F(PitchTest, OctaveOffsetFromTheGeneralPreferences) {
    const struct {
        int16_t semitones;
        const char* middleC;
    } cases[] = {{12, "C5"}, {-13, "C3"}, {11, "C4"}, {-11, "C4"}, {24, "C6"}};
    for (const auto& c : cases) {
        host::WriteGeneralPrefs(Doc(), c.semitones);
        EXPECT_EQ(Name(0, 0, kCMajor), c.middleC) << c.semitones;
        FCNotePitch note(host::MakeNote(5, 1, 0));
        FCKeySignature key;
        FCString text(c.middleC);
        ASSERT_TRUE(note.SetString(&text, &key));
        EXPECT_EQ(note.GetDisplacement(), 0) << c.semitones;
    }
    Doc().records.erase(host::MakeRecordId(FX_TAG_GENERAL_PREFS, 1));  // none: no offset
    EXPECT_EQ(Name(0, 0, kCMajor), "C4");
}

class EntryPitchTest : public HostTest {
protected:
    // Measure 2 of staff 3 (the second of two staves) in the key, the measures around it in
    // A major, with one note (and a rest after it); the note's entry uses clef index 2, whose
    // displacement offset is given (clefs 0 and 1 have others).
    FCNoteEntryCell& Cell(uint16_t keyWord, int16_t displacement, int16_t raiseLower, int16_t clefOffset = 0) {
        host::Builder b = Build();
        b.Staves({2, 3}).Measures(3).KeyWord(1, kAMajor).KeyWord(2, keyWord).KeyWord(3, kAMajor);
        b.Notes({3, 2, 0}, 0, 1024, {displacement});
        b.Last().notes[0].raiseLower = raiseLower;
        host::ClearClefDefs(Doc());
        EDTClefDef clef{};
        for (int16_t other : {5, -3}) {
            clef.displacementOffset = other;
            host::AddClefDef(Doc(), clef);
        }
        clef.displacementOffset = clefOffset;
        b.Last().clefIndex = host::AddClefDef(Doc(), clef);
        EXPECT_EQ(b.Last().clefIndex, 2);
        b.Rest({3, 2, 0}, 1024, 1024);
        host::WriteGeneralPrefs(Doc(), 0);
        cell_ = std::make_unique<FCNoteEntryCell>(2, 3, FX_LAYERS_ALL);
        EXPECT_TRUE(cell_->Load());
        return *cell_;
    }
    // A new host for the next case; the cell of the last one is freed first.
    void Fresh() {
        cell_.reset();
        HostTest::SetUp();
    }
    std::unique_ptr<FCNoteEntryCell> cell_;
};

TEST_F(EntryPitchTest, LetterAndAlterationInTheMeasuresKey) {
    const struct {
        uint16_t key;
        int16_t displacement, raiseLower;
        char letter;
        int16_t alteration;
    } cases[] = {
        {kGMajor, -1, 0, 'F', 1},
        {kGMajor, -1, -1, 'F', 0},
        {kFMajor, 3, 0, 'B', -1},
        {kAMinor, 2, 1, 'C', 1},
        {kCFlatMajor, 0, 0, 'C', -1},
        {0x0008, -1, 0, 'F', 2},  // an eighth sharp falls on F again
        {0x0207, -1, 0, 'F', 0},  // a non-standard key: no alteration
        // The next flat in the order is not applied: E in F major, B in C major.
        {kFMajor, -1, 0, 'E', 0},
        {kCMajor, -1, 0, 'B', 0},
        {0x0002, -1, 0, 'C', 1},       // the second sharp falls on C
        {kGMajor, 3, 0, 'C', 0},       // the second sharp is not applied in one sharp
        {0x00FE, 3, 0, 'E', -1},       // the second flat falls on E
        {kCFlatMajor, 4, 0, 'G', -1},  // the fifth flat falls on G
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " displacement " << c.displacement);
        Fresh();
        FCNoteEntryCell& cell = Cell(c.key, c.displacement, c.raiseLower);
        FCNote* note = cell.GetItemAt(0)->GetItemAt(0);
        EXPECT_EQ(note->CalcPitchChar(), c.letter);
        EXPECT_EQ(note->CalcPitchRaiseLower(), c.alteration);
        FCNoteEntry* rest = cell.GetItemAt(1);
        ASSERT_TRUE(rest->IsRest());
        FCNote restNote(0, &rest->GetRecord()->notes[0], rest);  // a rest gives 0 from both
        EXPECT_EQ(restNote.CalcPitchChar(), 0);
        EXPECT_EQ(restNote.CalcPitchRaiseLower(), 0);
    }
}

TEST_F(EntryPitchTest, ActualDisplacementAddsClefTranspositionAndKey) {
    const struct {
        uint16_t key;
        uint16_t transposition;
        int16_t expected;  // for displacement 3 and clef offset -6
    } cases[] = {
        {kCMajor, 0, 3 - 6},
        {kGMajor, 0, 3 - 6 + 4},
        {kCFlatMajor, 0, 3 - 6 + 7},
        {kCMajor, 0x2201, 3 - 6 + 1},  // B-flat instrument: one step up
        {kAMinor, 0x0FC1, 3 - 6 - 1 + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " transposition " << c.transposition);
        Fresh();
        FCNoteEntryCell& cell = Cell(c.key, 3, 0, -6);
        EDTStaff staff{};
        staff.transposition = c.transposition;
        host::WriteStaffRecord(Doc(), 3, staff);
        EXPECT_EQ(cell.GetItemAt(0)->GetItemAt(0)->CalcActualDisplacement(), c.expected);
    }
    Fresh();  // neither clef definition nor staff record: both give 0
    FCNoteEntryCell& cell = Cell(kGMajor, 3, 0);
    host::ClearClefDefs(Doc());
    EXPECT_EQ(cell.GetItemAt(0)->GetItemAt(0)->CalcActualDisplacement(), 3 + 4);
}

TEST_F(EntryPitchTest, NotePitchesAreDetachedCopies) {
    Build().Staves({1}).Measures(1).Notes({1, 1, 0}, 0, 1024, {-2, 0, 4}).Rest({1, 1, 0}, 1024, 1024);
    FCNoteEntryCell cell(1, 1, FX_LAYERS_ALL);
    ASSERT_TRUE(cell.Load());
    std::unique_ptr<FCNotePitches> pitches(cell.GetItemAt(0)->CreateNotePitches());
    ASSERT_EQ(pitches->GetCount(), 3);
    EXPECT_STREQ(pitches->ClassName(), "FCNotePitches");
    for (int i = 0; i < 3; ++i) {
        FCNotePitch* p = pitches->GetItemAt(i);
        EXPECT_STREQ(p->ClassName(), "FCNotePitch");
        EXPECT_EQ(p->GetIndex(), 0);
        EXPECT_EQ(p->GetEntry(), nullptr);
        EXPECT_FALSE(p->IsDeleted());
        EXPECT_EQ(std::memcmp(p->GetRecord(), &cell.GetItemAt(0)->GetRecord()->notes[i], sizeof(EXNOTE)), 0);
    }
    // Without an entry there is no key, clef or staff: no letter, no alteration, the bare
    // displacement.
    FCNotePitch* detached = pitches->GetItemAt(2);
    EXPECT_EQ(detached->CalcPitchChar(), 0);
    EXPECT_EQ(detached->CalcPitchRaiseLower(), 0);
    EXPECT_EQ(detached->CalcActualDisplacement(), 4);
    FCKeySignature key;
    FCString text("G5");
    ASSERT_TRUE(pitches->GetItemAt(0)->SetString(&text, &key));
    EXPECT_EQ(cell.GetItemAt(0)->GetItemAt(0)->GetDisplacement(), -2);  // the frame's record is untouched
    std::unique_ptr<FCNotePitches> none(cell.GetItemAt(1)->CreateNotePitches());
    EXPECT_EQ(none->GetCount(), 0);
}

}  // namespace
