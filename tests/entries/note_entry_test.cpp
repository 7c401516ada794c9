/*
 * Checks how a note entry object edits the EXENTRY record it stands on: making rests, adding,
 * copying and deleting notes, ties, pitch searches, and finding its own index and tuplets in a
 * frame. Most tests build a LocalFrame in plain memory, wrap one of its records, call a method,
 * then read both the raw record and the note objects, because the two have to agree. The entry
 * objects only point into the frame, so the frame must outlive them and its arrays must keep their
 * size. The last two tests load a frame from the host instead and must free it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "abi/detail_records.h"
#include "framework/entries/note_entry.h"
#include "framework/score/articulation.h"
#include "hostcall/frames.h"
#include "hostcall/fx_services.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"

namespace {

constexpr uint32_t V = FX_FRAMEWORK_VERSION;

// A frame in plain memory; arrays sized exactly, so ASan sees any walk past them.
struct LocalFrame {
    std::vector<EXENTRY> entries;
    std::vector<FRAMETUPLET> tuplets;
    // Holds raw addresses into the two vectors above. Growing a vector, or copying the whole
    // struct, would leave these pointing at the old storage.
    EXTGF2005a frame{};
    explicit LocalFrame(std::vector<EXENTRY> e, std::vector<FRAMETUPLET> t = {})
        : entries(std::move(e)), tuplets(std::move(t)) {
        // With the fixture's staves {3, 1}, slot 2 resolves to staff 1, so a test can tell the
        // slot from the staff number.
        frame.slot = 2;
        frame.measure = 7;
        // data() of an empty vector need not be null, so the null is set explicitly and goes with
        // a count of 0.
        frame.entries = FramePointer(entries.empty() ? nullptr : entries.data());
        frame.entryCount = int16_t(entries.size());
        frame.tuplets = FramePointer(tuplets.empty() ? nullptr : tuplets.data());
        frame.tupletCount = int16_t(tuplets.size());
    }
    EXENTRY& operator[](size_t i) { return entries[i]; }
    // Hands out the element's address, not a copy: changes through f[i] are seen by the object,
    // and the other way round. Tests that set noteCount by hand do it before this call, since the
    // note objects are made from that count.
    std::unique_ptr<FCNoteEntry> Entry(size_t i) { return std::make_unique<FCNoteEntry>(&entries[i], &frame); }
};

// A note or chord; notes given as (displacement, raise/lower), IDs 1, 2, ...
EXENTRY Chord(std::vector<std::pair<int16_t, int16_t>> pitches, int16_t duration = 1024) {
    // Chord({{0, 0}, {2, -1}}) gives noteCount 2, with notes[1] at displacement 2, raise/lower -1
    // and ID 2. The loop below has no bound of its own, so callers must stay within the 12 notes a
    // record holds.
    EXENTRY e{};
    e.entryNumber = 40;
    e.flags = FX_ENTRY_NOTE;
    e.duration = duration;
    e.position = 2048;
    e.noteCount = int16_t(pitches.size());
    for (size_t i = 0; i < pitches.size(); ++i)
        e.notes[i] = host::MakeNote(pitches[i].first, int16_t(i + 1), pitches[i].second);
    return e;
}
EXENTRY Rest(int16_t duration = 1024) {
    EXENTRY e = host::MakeRestEntry(0, duration);
    // Chords and rests get different numbers, but two chords of one frame share 40. Tests that
    // depend on the entry number set their own.
    e.entryNumber = 41;
    return e;
}

class NoteEntry : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Slot 1 is staff 3 and slot 2 is staff 1, so neither slot equals its staff number and a
        // mix-up of the two fails a test.
        Build().Staves({3, 1}).Measures(8);
    }
};

TEST_F(NoteEntry, MadeOnAFrameRecord) {
    LocalFrame f({Chord({{0, 0}, {2, 0}, {4, 0}})});
    auto e = f.Entry(0);
    EXPECT_STREQ(e->ClassName(), "FCNoteEntry");
    EXPECT_EQ(e->GetMeasure(), 7);
    EXPECT_EQ(e->GetStaff(), 1) << "slot 2 of the global list holds staff 1";
    EXPECT_EQ(e->GetPrevious(), nullptr);
    EXPECT_EQ(e->GetArticulationCache(), nullptr);
    ASSERT_EQ(e->GetCount(), 3);
    // Every note object must point into the entry's own notes array and back at the entry; the
    // later tests rely on this when they edit a note and read the record.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e->GetItemAt(i)->GetIndex(), i);
        EXPECT_EQ(e->GetItemAt(i)->GetRecord(), &f[0].notes[i]);
        EXPECT_EQ(e->GetItemAt(i)->GetEntry(), e.get());
        EXPECT_FALSE(e->GetItemAt(i)->IsDeleted());
    }
    EXPECT_EQ(e->GetItemAt(2)->GetDisplacement(), 4);
    EXPECT_EQ(e->GetItemAt(1)->_GetEntryNumber(), 40u);

    FCNoteEntry loose(&f[0], nullptr);  // without a frame: no measure, no staff
    EXPECT_EQ(loose.GetMeasure(), 0);
    EXPECT_EQ(loose.GetStaff(), 0);
    FCNoteEntry none(nullptr, nullptr);  // nor a record: neutral values throughout
    EXPECT_EQ(none.GetEntryNumber(), 0u);
    EXPECT_EQ(none.GetDuration(), 0);
    EXPECT_EQ(none.GetMeasurePos(), 0);
    EXPECT_EQ(none.GetNoteCount(), 0);
    EXPECT_FALSE(none.IsNote());
    EXPECT_FALSE(none.IsRest());
    EXPECT_FALSE(none.GetEntryFlag(0xFFFFFFFFu));
}

TEST_F(NoteEntry, NoteCountsOutsideTheRecordAreBounded) {
    // 13 and 20000 lie above the 12 notes a record holds and are cut to 12, while -3 is taken as
    // 0. Only the last leaves room, so only there does AddNewNote succeed, and it overwrites the
    // bad count with 1.
    for (int16_t count : {int16_t(13), int16_t(-3), int16_t(20000)}) {
        LocalFrame f({Chord({{0, 0}})});
        f[0].noteCount = count;
        auto e = f.Entry(0);
        EXPECT_EQ(e->GetCount(), count > 0 ? 12 : 0);
        EXPECT_EQ(e->AddNewNote() != nullptr, count < 0) << "a full entry takes no more notes";
        if (count < 0) {
            EXPECT_EQ(f[0].noteCount, 1) << "the count follows the note objects";
        }
        // Made after the add, so it sees 12 notes in the first and third round and 1 in the
        // second. It shares the record with e, so the copy below has the same array as source and
        // target and must not lose notes.
        auto other = std::make_unique<FCNoteEntry>(&f[0], &f.frame);
        e->CopyNotes(nullptr);  // nothing to copy
        e->CopyNotes(other.get());
        EXPECT_EQ(f[0].noteCount, count > 0 ? 12 : 1);
        // The unary plus passes a plain value, because EXPECT_EQ would otherwise bind a reference
        // to the record's field. Other fields below are read the same way.
        EXPECT_EQ(+f[0].position, 2048);
    }
}

TEST_F(NoteEntry, MovableRest) {
    struct Case {
        const char* name;
        EXENTRY rest;
    };
    // A rest that already has a note record. Its raise/lower of -1 and its accidental flag must
    // survive the conversion, which shows that an existing record is adjusted and not rebuilt.
    EXENTRY withDefault = Rest();
    withDefault.noteCount = 1;
    withDefault.notes[0].noteFlags = FX_NOTE_CREATED;
    withDefault.notes[0].raiseLower = -1;
    withDefault.notes[0].noteFlags |= FX_NOTE_ACCIDENTAL;
    for (const Case& c : {Case{"no note records", Rest()}, Case{"default record", withDefault}}) {
        SCOPED_TRACE(c.name);
        LocalFrame f({c.rest});
        auto e = f.Entry(0);
        e->MakeMovableRest();
        const EXENTRY once = f[0];
        e->MakeMovableRest();
        EXPECT_EQ(std::memcmp(&f[0], &once, sizeof once), 0) << "twice is once";

        // Built from the input with just the intended changes, so comparing the whole record also
        // proves that duration, position and everything else stayed as they were.
        EXENTRY expected = c.rest;
        expected.noteCount = 1;
        expected.flags &= ~FX_ENTRY_FLOATING_REST;
        // Without a note record the conversion has to start one from zeros with the created flag;
        // with one, only the ID and displacement below change.
        if (c.rest.noteCount == 0) expected.notes[0] = EXNOTE{0, 0, 0, FX_NOTE_CREATED};
        expected.notes[0].noteID = 31;
        expected.notes[0].displacement = 1500;
        EXPECT_EQ(std::memcmp(&f[0], &expected, sizeof expected), 0);
        EXPECT_EQ(e->GetCount(), 1);
        EXPECT_FALSE(e->IsNote());
    }
}

TEST_F(NoteEntry, MakeRestOfAChord) {
    LocalFrame f({Chord({{0, 0}, {2, 0}, {4, 0}})});
    f[0].flags |=
        FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_ARTICULATION | FX_ENTRY_STEM_UP | FX_ENTRY_TUPLET;
    auto e = f.Entry(0);
    e->MakeRest();
    EXPECT_EQ(f[0].noteCount, 0);
    EXPECT_EQ(e->GetCount(), 0);
    EXPECT_TRUE(e->IsRest());
    // An exact comparison: the note flag has to go along with the three detail flags, while stem
    // direction and tuplet membership belong to the entry and stay.
    EXPECT_EQ(+f[0].flags, FX_ENTRY_STEM_UP | FX_ENTRY_TUPLET);
    EXPECT_EQ(f[0].duration, 1024);
    EXPECT_EQ(+f[0].position, 2048);
}

TEST_F(NoteEntry, DeleteNote) {
    LocalFrame f({Chord({{0, 0}}), Chord({{0, 0}, {2, 1}, {4, 2}})});
    f[0].flags |= FX_ENTRY_NOTE_DETAIL | FX_ENTRY_ARTICULATION;
    auto single = f.Entry(0);
    auto chord = f.Entry(1);
    // This note has the same pitch as the chord's first note, displacement 0, and is still
    // refused: a note is matched by object, not by pitch.
    EXPECT_FALSE(chord->DeleteNote(single->GetItemAt(0))) << "not one of its notes";
    EXPECT_FALSE(chord->DeleteNote(nullptr));
    EXPECT_EQ(chord->GetCount(), 3);

    // Deleting the only note must end in the same state as MakeRest, since an entry still flagged
    // as a note but holding none would be inconsistent.
    EXPECT_TRUE(single->DeleteNote(single->GetItemAt(0)));
    EXPECT_TRUE(single->IsRest());
    EXPECT_EQ(f[0].noteCount, 0);
    EXPECT_EQ(+f[0].flags & (FX_ENTRY_NOTE_DETAIL | FX_ENTRY_ARTICULATION), 0u) << "made a rest, details dropped";

    // Removing the middle of 0, 2, 4 slides the third note into index 1. It keeps ID 3, as IDs are
    // not renumbered, and its note object must then point at the new place in the array.
    EXPECT_TRUE(chord->DeleteNote(chord->GetItemAt(1)));
    ASSERT_EQ(f[1].noteCount, 2);
    ASSERT_EQ(chord->GetCount(), 2);
    EXPECT_EQ(f[1].notes[0].displacement, 0);
    EXPECT_EQ(f[1].notes[1].displacement, 4);
    EXPECT_EQ(f[1].notes[1].noteID, 3);
    EXPECT_EQ(chord->GetItemAt(1)->GetRecord(), &f[1].notes[1]);
    EXPECT_TRUE(chord->IsNote());
    // The last note deleted while the first stays.
    EXPECT_TRUE(chord->DeleteNote(chord->GetItemAt(1)));
    ASSERT_EQ(f[1].noteCount, 1);
    EXPECT_EQ(f[1].notes[0].displacement, 0);
    EXPECT_TRUE(chord->IsNote());
}

TEST_F(NoteEntry, PackingWithEveryNoteMarkedMakesARest) {
    LocalFrame f({Chord({{0, 0}, {2, 0}}), Chord({{1, 0}, {3, 0}, {5, 0}})});
    auto e = f.Entry(0);
    e->_PackEXENTRYNotes();
    EXPECT_EQ(f[0].noteCount, 2) << "nothing marked, nothing changes";
    // Marking is only the first half of a deletion. Packing then drops all marked notes in one
    // pass, and when none is left it turns the entry into a rest.
    e->GetItemAt(0)->MarkDeleted();
    e->GetItemAt(1)->MarkDeleted();
    e->_PackEXENTRYNotes();
    EXPECT_EQ(f[0].noteCount, 0);
    EXPECT_FALSE(e->IsNote());
    EXPECT_EQ(e->GetCount(), 0);

    auto chord = f.Entry(1);  // only the first note marked
    // With 1, 3, 5 and the first marked, both survivors move down one place, to indexes 0 and 1.
    chord->GetItemAt(0)->MarkDeleted();
    chord->_PackEXENTRYNotes();
    ASSERT_EQ(f[1].noteCount, 2);
    EXPECT_EQ(f[1].notes[0].displacement, 3);
    EXPECT_EQ(f[1].notes[1].displacement, 5);
    EXPECT_EQ(chord->GetCount(), 2);
}

TEST_F(NoteEntry, AddingNotes) {
    LocalFrame f({Rest(), Chord({{0, 0}, {2, -1}}), Rest()});
    f[2].noteCount = 1;  // a concealed rest keeps a note record
    f[2].notes[0] = host::MakeNote(1500, 31, 0);
    auto rest = f.Entry(0);
    auto chord = f.Entry(1);
    auto hidden = f.Entry(2);
    EXPECT_EQ(rest->AddNewNote(), nullptr);
    EXPECT_EQ(rest->AddPitch(chord->GetItemAt(0)), false);
    EXPECT_EQ(rest->AddPitches(chord.get()), 0);
    EXPECT_EQ(chord->AddPitches(hidden.get()), 0) << "a rest's note record is no pitch";
    EXPECT_EQ(hidden->FindPitch(hidden->GetItemAt(0)), nullptr);
    EXPECT_FALSE(chord->AddPitch(nullptr));
    EXPECT_EQ(chord->AddPitches(nullptr), 0);

    // The IDs are now 1 and 3, so the lowest free one is 2. Once the new note has taken it, 1, 2
    // and 3 are in use and the next is 4.
    chord->GetItemAt(1)->SetNoteID(3);
    EXPECT_EQ(chord->_FindUniqueNoteID(), 2);
    // Fills the unused slot with junk, so that any field AddNewNote fails to reset would show in
    // the checks below.
    std::memset(&f[1].notes[2], 0x5A, sizeof(EXNOTE));
    FCNote* added = chord->AddNewNote();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetNoteID(), 2);
    EXPECT_EQ(added->GetNoteFlags(), FX_NOTE_CREATED);
    EXPECT_EQ(added->GetDisplacement(), 0) << "the slot was cleared";
    EXPECT_EQ(f[1].noteCount, 3);
    EXPECT_EQ(chord->_FindUniqueNoteID(), 4);

    EXPECT_TRUE(chord->AddPitch(chord->GetItemAt(1)));
    EXPECT_EQ(f[1].notes[3].displacement, 2);
    EXPECT_EQ(f[1].notes[3].raiseLower, -1);

    // Adding a chord to itself doubles it until the record is full.
    EXPECT_EQ(chord->AddPitches(chord.get()), 4);
    EXPECT_EQ(f[1].notes[5].displacement, 2) << "the pitch of note 1";
    EXPECT_EQ(f[1].notes[5].raiseLower, -1);
    // Eight notes are offered but four slots are left, so four are added and the others dropped.
    // The first call returned 4, not 8, which shows that the source's count is fixed before adding
    // starts, even when source and target are one entry.
    EXPECT_EQ(chord->AddPitches(chord.get()), 4);
    EXPECT_EQ(f[1].noteCount, 12);
    EXPECT_EQ(chord->AddNewNote(), nullptr);
    EXPECT_FALSE(chord->AddPitch(chord->GetItemAt(0)));
}

TEST_F(NoteEntry, CopyingNotes) {
    LocalFrame f({Chord({{-1, 1}, {6, 0}}), Chord({{9, 0}, {10, 0}, {11, 0}})});
    auto target = f.Entry(0);
    auto source = f.Entry(1);
    target->CopyNotes(source.get());
    ASSERT_EQ(f[0].noteCount, 3);
    // The copy is byte for byte, IDs and flags included, and replaces the two old notes instead of
    // adding to them.
    EXPECT_EQ(std::memcmp(f[0].notes, f[1].notes, 3 * sizeof(EXNOTE)), 0);
    EXPECT_EQ(target->GetCount(), 3);

    source->CopyNote(nullptr);  // nothing to copy
    EXPECT_EQ(f[1].noteCount, 3);
    // The note copied belongs to the entry being overwritten, so it must be read before the old
    // notes are dropped. It was third with ID 3 and ends up alone at index 0 with ID 1.
    source->CopyNote(source->GetItemAt(2));
    EXPECT_EQ(f[1].noteCount, 1);
    EXPECT_EQ(f[1].notes[0].displacement, 11);
    EXPECT_EQ(f[1].notes[0].noteID, 1);
    EXPECT_EQ(source->GetCount(), 1);

    // The two notes have IDs 1 and 3 but the same displacement and raise/lower, which is all that
    // counts. The result is the target's own note object, not the one passed in.
    EXPECT_EQ(target->FindPitch(source->GetItemAt(0)), target->GetItemAt(2));
    EXPECT_EQ(target->FindPitch(target->GetItemAt(0)), target->GetItemAt(0));
    source->GetItemAt(0)->SetRaiseLower(1);
    EXPECT_EQ(target->FindPitch(source->GetItemAt(0)), nullptr);
}

TEST_F(NoteEntry, DisplacementQueriesAndSearches) {
    LocalFrame f({Rest(), Chord({{-3, 0}, {5, 0}}), Chord({{2, -1}, {2, 1}, {0, 0}, {2, 1}})});
    auto none = f.Entry(0);
    auto two = f.Entry(1);
    auto ties = f.Entry(2);
    EXPECT_EQ(none->CalcHighestDisplacement(), 0);
    EXPECT_EQ(none->CalcDisplacementRange(), 0);
    EXPECT_EQ(none->FindHighestNote(), nullptr);
    EXPECT_EQ(none->FindLowestNote(), nullptr);
    EXPECT_EQ(two->CalcHighestDisplacement(), 5);
    EXPECT_EQ(two->CalcDisplacementRange(), 8);
    // The swap is done on the raw records under the note objects, so the query has to read current
    // values and may not assume notes sorted by pitch.
    std::swap(f[1].notes[0], f[1].notes[1]);  // the highest note first
    EXPECT_EQ(two->CalcHighestDisplacement(), 5);
    std::swap(f[1].notes[0], f[1].notes[1]);

    EXPECT_EQ(ties->FindHighestNote(), ties->GetItemAt(1)) << "larger raise/lower; the earlier of full ties";
    EXPECT_EQ(ties->FindLowestNote(), ties->GetItemAt(2));
    // The ceiling is (2,1). Note 3 has that very pitch and is skipped too, as only lower pitches
    // qualify, which leaves (2,-1) ahead of (0,0).
    EXPECT_EQ(ties->FindHighestNote(ties->GetItemAt(1)), ties->GetItemAt(0)) << "below the ceiling";
    EXPECT_EQ(ties->FindHighestNote(ties->GetItemAt(2)), nullptr);
    f[2].notes[2].displacement = 2;  // now (2,-1), (2,1), (2,0), (2,1)
    EXPECT_EQ(ties->FindLowestNote(), ties->GetItemAt(0));
    EXPECT_EQ(ties->FindHighestNote(ties->GetItemAt(1)), ties->GetItemAt(2));
    for (int i = 0; i < 4; ++i) f[2].notes[i].raiseLower = 1;  // four full ties
    EXPECT_EQ(ties->FindLowestNote(), ties->GetItemAt(0)) << "the earlier of full ties";

    // Notes at the searches' bounds are still found.
    f[1].notes[0].displacement = -10000;
    f[1].notes[1].displacement = -10000;
    f[1].notes[1].raiseLower = 1;
    // Both notes lie at -10000, with raise/lower 0 and 1, so note 1 wins. A search that started
    // from -10000 and took only larger displacements would find nothing.
    EXPECT_EQ(two->FindHighestNote(), two->GetItemAt(1));
    f[1].notes[0].displacement = 10000;
    f[1].notes[1].displacement = 10000;
    EXPECT_EQ(two->FindLowestNote(), two->GetItemAt(0));

    // The displacement queries start from -10000 and 10000: a largest of -10000 reads as no
    // note, and a smallest above 10000 is taken as 10000.
    const struct { int16_t d0, d1, highest, range; } bounds[] = {{-10000, -12000, 0, 0}, {12000, 11000, 12000, 2000}};
    // In the first case the largest never rises above the starting -10000, so both results are 0.
    // In the second the smallest stays at 10000 although the lower note is at 11000, and the range
    // is 12000 - 10000 = 2000.
    for (const auto& b : bounds) {
        f[1].notes[0].displacement = b.d0;
        f[1].notes[1].displacement = b.d1;
        EXPECT_EQ(two->CalcHighestDisplacement(), b.highest) << b.d0 << ", " << b.d1;
        EXPECT_EQ(two->CalcDisplacementRange(), b.range) << b.d0 << ", " << b.d1;
    }

    // Raise/lower decides only between equal displacements.
    const struct {
        int16_t d0, r0, d1, r1;
        int lowest;
    } pairs[] = {{0, 1, 3, -2, 0}, {2, 1, 2, -1, 1}};
    for (const auto& p : pairs) {
        f[1].notes[0].displacement = p.d0;
        f[1].notes[0].raiseLower = p.r0;
        f[1].notes[1].displacement = p.d1;
        f[1].notes[1].raiseLower = p.r1;
        EXPECT_EQ(two->FindLowestNote(), two->GetItemAt(p.lowest)) << p.d0 << "," << p.r0 << " " << p.d1 << "," << p.r1;
    }
}

TEST(NoteComparisons, IsLowerPitchThanAndIsIdenticalPitch) {
    struct Case {
        int16_t d1, r1, d2, r2;
        bool lower, identical;
    };
    const Case cases[] = {
        {3, -1, 3, 0, true, false},
        {3, 0, 3, 0, false, true},
        {4, -2, 3, 2, false, false},
        {-5, 9, 3, -9, true, false},
    };
    for (const Case& c : cases) {
        // The IDs differ, 1 and 2, and the second case still expects identical pitch, so the ID
        // plays no part in the comparison.
        EXNOTE a{c.d1, c.r1, 1, 0}, b{c.d2, c.r2, 2, 0};
        FCNote na(0, &a, nullptr), nb(0, &b, nullptr);
        EXPECT_EQ(na.IsLowerPitchThan(&nb), c.lower) << c.d1 << "," << c.r1 << " vs " << c.d2 << "," << c.r2;
        EXPECT_EQ(na.IsIdenticalPitch(&nb), c.identical);
        EXPECT_EQ(na._GetEntryNumber(), 0u);
        EXPECT_FALSE(na.IsLowerPitchThan(nullptr));  // no other note: neither lower nor the same
        EXPECT_FALSE(na.IsIdenticalPitch(nullptr));
    }
}

TEST_F(NoteEntry, TiesAndAccidentals) {
    LocalFrame f({Rest(), Chord({{0, 0}, {2, 0}})});
    f[0].noteCount = 1;
    f[0].notes[0].noteFlags = FX_NOTE_CREATED | FX_NOTE_TIE;
    auto rest = f.Entry(0);
    auto chord = f.Entry(1);
    EXPECT_FALSE(rest->IsTied()) << "a rest is never tied";
    // The calls leave a rest's note record as it was: the tie flag set above stays on and no
    // accidental flag appears.
    rest->TieAll(false);
    rest->SetAccidentals(true);
    EXPECT_EQ(+f[0].notes[0].noteFlags, FX_NOTE_CREATED | FX_NOTE_TIE);

    EXPECT_FALSE(chord->IsTied());
    // One tied note out of two is enough for the whole entry to count as tied.
    chord->GetItemAt(1)->SetTie(true);
    EXPECT_TRUE(chord->IsTied());
    chord->TieAll(true);
    chord->SetAccidentals(true);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(+f[1].notes[i].noteFlags & (FX_NOTE_TIE | FX_NOTE_ACCIDENTAL), FX_NOTE_TIE | FX_NOTE_ACCIDENTAL);
    chord->TieAll(false);
    EXPECT_FALSE(chord->IsTied());
}

TEST_F(NoteEntry, FlippableAndStemDirection) {
    // previous (beam start, stem up, 512) - middle - next, all in one measure.
    LocalFrame f({Chord({{0, 0}}, 512), Chord({{0, 0}}, 256), Chord({{0, 0}}, 256), Rest()});
    f[0].flags |= FX_ENTRY_BEAM_START | FX_ENTRY_STEM_UP;
    auto first = f.Entry(0), middle = f.Entry(1), last = f.Entry(2), rest = f.Entry(3);
    // Entries made on the same frame do not know their neighbours, so the links are set by hand.
    // The first keeps a null previous, which the checks below depend on.
    first->SetNext(middle.get());
    middle->SetPrevious(first.get());
    middle->SetNext(last.get());
    last->SetPrevious(middle.get());

    EXPECT_FALSE(middle->CalcFlippable()) << "a next entry in the same measure";
    // The middle entry has no stem flag of its own. It takes the direction from the first entry,
    // reached through the previous link; once it starts a beam itself, its own flag decides.
    EXPECT_TRUE(middle->CalcStemUp()) << "follows the beam start";
    f[1].flags |= FX_ENTRY_BEAM_START;
    EXPECT_TRUE(middle->CalcFlippable());
    EXPECT_FALSE(middle->CalcStemUp()) << "its own direction";
    f[1].flags &= ~FX_ENTRY_BEAM_START;

    EXPECT_TRUE(first->CalcFlippable()) << "no previous entry";
    // The next entry still lies in the same measure, which is what ruled out the middle entry, so
    // having no previous entry must be enough by itself.
    f[0].flags &= ~FX_ENTRY_BEAM_START;
    EXPECT_TRUE(first->CalcFlippable()) << "no previous entry, no beam start";
    f[0].flags |= FX_ENTRY_BEAM_START;
    EXPECT_FALSE(last->CalcFlippable()) << "same duration as the previous";
    f[2].duration = 128;
    EXPECT_FALSE(last->CalcFlippable()) << "previous shorter than a quarter";
    // The previous entry is now a quarter (1024) and the last lasts 128, so the durations differ
    // and the previous is long enough. Both conditions are needed, as the two failing checks
    // before this show.
    f[1].duration = 1024;
    EXPECT_TRUE(last->CalcFlippable());
    f[3].flags |= FX_ENTRY_BEAM_START;
    EXPECT_FALSE(rest->CalcFlippable()) << "a rest never";

    // A next entry in another measure does not count.
    LocalFrame g({Chord({{0, 0}}, 1024)});
    g.frame.measure = 8;
    auto other = g.Entry(0);
    last->SetNext(other.get());
    EXPECT_TRUE(last->CalcFlippable());
}

TEST_F(NoteEntry, FrameIndexAndShallowClones) {
    LocalFrame f({Rest(), Chord({{0, 0}, {2, 0}}), Rest()});
    auto e = f.Entry(1);
    // Any non-null link will do here; it lets the test show that the clone starts with no previous
    // entry instead of inheriting one.
    e->SetPrevious(e.get());
    std::unique_ptr<FCNoteEntry> clone(e->CreateShallowClone());
    EXPECT_EQ(e->_CalcTGFIndex(), 1);
    EXPECT_EQ(clone->_CalcTGFIndex(), 1);
    EXPECT_EQ(clone->GetRecord(), e->GetRecord());
    EXPECT_EQ(clone->GetPrevious(), nullptr);
    EXPECT_EQ(clone->GetStaff(), 1);
    EXPECT_EQ(clone->GetCount(), 2);
    clone->GetItemAt(0)->SetDisplacement(-4);
    EXPECT_EQ(e->GetItemAt(0)->GetDisplacement(), -4) << "both change the same record";

    LocalFrame single({Chord({{0, 0}})});
    EXPECT_EQ(single.Entry(0)->_CalcTGFIndex(), 0);
    LocalFrame shrunk({Rest(), Chord({{0, 0}})});
    shrunk.frame.entryCount = 1;  // the last entry deleted in place: its record lies past the array
    EXPECT_EQ(shrunk.Entry(1)->_CalcTGFIndex(), -1);

    EXENTRY loose = Chord({{0, 0}});
    FCNoteEntry outside(&loose, &f.frame);
    EXPECT_EQ(outside._CalcTGFIndex(), -1);
    f.frame.entries = 0;  // null array with a positive count
    EXPECT_EQ(e->_CalcTGFIndex(), -1);
    FCNoteEntry orphan(&loose, nullptr);
    EXPECT_EQ(orphan._CalcTGFIndex(), -1);
    EXPECT_EQ(orphan.GetStaff(), 0);
}

FRAMETUPLET Tuplet(int16_t entryIndex, int16_t number, uint8_t marker) {
    FRAMETUPLET t{};
    t.entryIndex = entryIndex;
    t.tupletNumber = number;
    // Filling every byte with the marker makes a 16-bit field read as the marker twice, 0x11 as
    // 0x1111, so optionFlags tells which record was returned.
    std::memset(&t.definition, marker, sizeof t.definition);
    return t;
}

TEST_F(NoteEntry, TupletDefinitions) {
    std::vector<EXENTRY> entries = {Chord({{0, 0}}), Chord({{0, 0}})};
    entries[0].entryNumber = 5;
    entries[1].entryNumber = 6;
    // Records naming entries outside the frame come first; they must not be followed.
    LocalFrame f(entries, {Tuplet(2, 0, 0xEE), Tuplet(-1, 0, 0xEE), Tuplet(32767, 0, 0xEE), Tuplet(1, 0, 0x11),
                           Tuplet(1, 1, 0x22), Tuplet(0, 1, 0x33)});
    auto e = f.Entry(1);
    EDTTuplet2005 out{};
    ASSERT_TRUE(e->_GetTupletDef(0, &out));
    EXPECT_EQ(out.optionFlags, 0x1111);
    ASSERT_TRUE(e->_GetTupletDef(1, &out));
    EXPECT_EQ(out.optionFlags, 0x2222);
    EXPECT_FALSE(e->_GetTupletDef(2, &out));
    // The entry and the tuplet number must both match: number 0 exists for entry 1 only, while
    // number 1 exists for both entries with different definitions.
    EXPECT_FALSE(f.Entry(0)->_GetTupletDef(0, &out));
    EXPECT_TRUE(f.Entry(0)->_GetTupletDef(1, &out));
    EXPECT_EQ(out.optionFlags, 0x3333);

    LocalFrame first(entries, {Tuplet(1, 4, 0x44)});
    ASSERT_TRUE(first.Entry(1)->_GetTupletDef(4, &out));
    EXPECT_EQ(out.optionFlags, 0x4444);
    EXPECT_FALSE(first.Entry(1)->_GetTupletDef(4, nullptr));
    // A frame shrunk in place: the record left past its count is not followed, same number or not.
    LocalFrame shrunk({entries[0], entries[1], entries[1]}, {Tuplet(2, 0, 0x55)});
    // The record at index 2 has entry number 6, the same as the entry asked about, so a match on
    // the number alone would accept it. The index has to be checked against the count first.
    shrunk.frame.entryCount = 2;
    EXPECT_FALSE(shrunk.Entry(1)->_GetTupletDef(0, &out));
    LocalFrame none(entries);
    EXPECT_FALSE(none.Entry(1)->_GetTupletDef(0, &out));
    f.frame.tuplets = 0;  // null array with a positive count
    EXPECT_FALSE(e->_GetTupletDef(0, &out));
}

TEST_F(NoteEntry, ArticulationCacheIsDestroyedWithTheEntry) {
    // Counts destructions through a pointer to a variable outside, since the probe itself is gone
    // by the time the count is read.
    struct Probe : __FCBase {
        int* destroyed;
        explicit Probe(int* d) : destroyed(d) {}
        ~Probe() override { ++*destroyed; }
    };
    int destroyed = 0;
    LocalFrame f({Chord({{0, 0}})});
    {
        auto e = f.Entry(0);
        // The entry takes ownership of the cache, so the test never deletes a probe: the first
        // goes when it is replaced, the second with the entry at the end of the block.
        e->SetArticulationCache(new Probe(&destroyed));
        e->SetArticulationCache(new Probe(&destroyed));
        EXPECT_EQ(destroyed, 1) << "a replaced cache is destroyed";
    }
    EXPECT_EQ(destroyed, 2);
}

// The articulations taken from the source's cache stay addressed to the target, owner included.
TEST_F(NoteEntry, ArticulationsCopiedFromTheCacheBelongToTheTarget) {
    EXENTRY source = Chord({{0, 0}}), target = Chord({{2, 0}});
    source.entryNumber = 12;
    target.entryNumber = 13;
    EDTArticulation a{};
    a.definition = 6;
    host::StoreRecord(Doc(), host::MakeRecordId(FX_ARTICULATION_TAG, 12), a);
    host::StoreRecord(Doc(), host::MakeRecordId(FX_ARTICULATION_TAG, 13), a);
    FCNoteEntry from(&source, nullptr), to(&target, nullptr);
    // Fills the source's cache, which the next call then reads from.
    from.CacheArticulations();
    // Not skipping: copied although the target shows that definition already.
    ASSERT_EQ(to.AddArticulations(&from, false), 1);
    auto* cache = dynamic_cast<FCArticulations*>(from.GetArticulationCache());
    ASSERT_NE(cache, nullptr);
    // The cached object itself has been re-addressed, so after the copy the source's cache
    // describes the target and no longer the source.
    EXPECT_EQ(cache->GetItemAt(0)->GetNoteEntry(), &to);
    EXPECT_EQ(cache->GetItemAt(0)->GetEntryNumber(), 13u);
    // The target already has a stored articulation, so the copy takes the next incident instead of
    // overwriting it.
    EXPECT_EQ(cache->GetItemAt(0)->GetIncident(), 1);
}

TEST_F(NoteEntry, EntryFlagsThroughTheNotes) {
    LocalFrame f({Chord({{0, 0}})});
    auto e = f.Entry(0);
    FCNote* n = e->GetItemAt(0);
    n->_SetNoteDetailEntryFlag(true);
    n->_SetSpecialAltsEntryFlag(true);
    n->_SetArticulationEntryFlag(true);
    // Notes write to the flags of the entry that owns them. The exact comparison shows that each
    // setter touches its own bit and leaves the note flag alone.
    EXPECT_EQ(+f[0].flags, FX_ENTRY_NOTE | FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_ARTICULATION);
    n->_SetSpecialAltsEntryFlag(false);
    EXPECT_EQ(+f[0].flags, FX_ENTRY_NOTE | FX_ENTRY_NOTE_DETAIL | FX_ENTRY_ARTICULATION);
}

// Concealing and revealing one rest through the host, as the commands do it.
TEST_F(NoteEntry, ConcealedAndRevealedRestsAsSaved) {
    Build().Rest({1, 3, 0}, 0, 1024).Notes({1, 3, 0}, 1024, 1024, {4});
    // Loads the frame, applies the change, packs, saves and frees, then returns a copy of the
    // entry as the document now stores it, not as the frame held it.
    auto roundTrip = [&](auto change) {
        EXTGF2005a* frame = FX_LoadTGF(0, FX_InstToSlot(1, 0, V), 3, 0, 1, V);
        // ASSERT_NE cannot be used here, because it returns without a value and this lambda
        // returns an EXENTRY.
        EXPECT_NE(frame, nullptr);
        {
            FCNoteEntry rest(&FrameEntries(frame)[0], frame);
            EXPECT_EQ(rest.GetStaff(), 1);
            EXPECT_EQ(rest.GetMeasure(), 3);
            change(rest);
            // Runs before the save, so that notes marked as deleted by the change would not reach
            // the document. The block then ends the entry object before its frame is freed.
            rest._PackEXENTRYNotes();
        }
        EXPECT_EQ(FX_SaveTGF(frame, V), 1);
        FX_FreeTGF(frame, V);
        return Doc().frames[{1, 3, 0}].entries[0];
    };
    EXENTRY concealed = roundTrip([](FCNoteEntry& r) {
        r.MakeMovableRest();
        r.GetItemAt(0)->SetDisplacement(1500);
    });
    EXPECT_EQ(concealed.noteCount, 1);
    EXPECT_EQ(concealed.notes[0].displacement, 1500);
    EXPECT_EQ(concealed.notes[0].noteID, 31);
    EXPECT_EQ(+concealed.notes[0].noteFlags, 0x801F0000u);
    EXPECT_EQ(+concealed.flags & (FX_ENTRY_FLOATING_REST | FX_ENTRY_NOTE), 0u);
    EXPECT_EQ(concealed.duration, 1024);

    // Starts from the concealed rest saved by the first round trip, so this tests the way back and
    // depends on that order.
    EXENTRY revealed = roundTrip([](FCNoteEntry& r) { r.MakeRest(); });
    // MakeRest leaves no notes in memory, yet the stored rest has one default note record and the
    // floating flag. A saved rest is therefore not expected to equal the one edited in the frame.
    EXPECT_EQ(revealed.noteCount, 1);
    EXPECT_EQ(revealed.notes[0].displacement, 0);
    EXPECT_EQ(revealed.notes[0].noteID, 0);
    EXPECT_EQ(+revealed.notes[0].noteFlags, FX_NOTE_CREATED);
    EXPECT_TRUE(+revealed.flags & FX_ENTRY_FLOATING_REST);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
    EXPECT_EQ(LoadedTGFCounter, 0);
}

// After the host moved the entry array, the entry is pointed at its record again.
TEST_F(NoteEntry, RepointedAfterTheArrayMoved) {
    Build().Notes({3, 1, 0}, 0, 1024, {1, 3});
    EXTGF2005a* frame = FX_LoadTGF(0, FX_InstToSlot(3, 0, V), 1, 0, 1, V);
    ASSERT_NE(frame, nullptr);
    FCNoteEntry e(&FrameEntries(frame)[0], frame);
    // Inserting one entry at the front shifts the record from index 0 to 1 and may move the array.
    // Until SetRecord runs, the pointers in e are stale, so nothing goes through e in between and
    // the array address is fetched anew.
    FX_InsertEXENTRY(frame, 0, 1, V);
    e.SetRecord(&FrameEntries(frame)[1], frame);
    EXPECT_EQ(e._CalcTGFIndex(), 1);
    // Two notes at the new address show that SetRecord also renews the note objects, not just the
    // entry's own pointer.
    ASSERT_EQ(e.GetCount(), 2);
    EXPECT_EQ(e.GetItemAt(1)->GetRecord(), &FrameEntries(frame)[1].notes[1]);
    EXPECT_EQ(e.GetItemAt(1)->GetDisplacement(), 3);
    FX_FreeTGF(frame, V);
}

}  // namespace
