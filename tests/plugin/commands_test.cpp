// The two commands end to end through FinaleExtensionInvoke on host documents: the saved form
// of every kind of entry after concealing and revealing, refusal, partial and hidden music.
#include "plugin/commands.h"

#include <cstring>

#include "abi/detail_records.h"
#include "framework/entries/region.h"
#include "host/tuplets.h"
#include "hostcall/frames.h"
#include "platform/registry.h"
#include "plugin/entry_points.h"
#include "support/host_fixture.h"

namespace {

constexpr uint32_t kWindow = 0x1234;

// A copy of a packed record field, so that the checks never bind a reference to it.
template <typename T>
T Value(T field) {
    // EXPECT_EQ takes its arguments by const reference, which a packed field may be too misaligned
    // for. The value returned here is an ordinary aligned temporary.
    return field;
}

// Three staves whose numbers are not their slots (slot 1: staff 5, slot 2: staff 2, slot 3:
// staff 9), three measures, and in them every kind of entry the commands meet.
class CommandsTest : public HostTest {
protected:
    // The base class goes first because Build() and Doc() work on the host it sets up. Each cell
    // is given as staff, measure and layer, followed by an entry's start and duration. Four
    // entries of 1024 fill a measure of 4096, and the order of the calls within a cell gives the
    // indexes that the tests use.
    void SetUp() override {
        HostTest::SetUp();
        Build()
            .Staves({5, 2, 9})
            .Measures(3)
            .Rest({5, 1, 0}, 0, 1024)                 // floating rest, no note records
            .Notes({5, 1, 0}, 1024, 1024, {3})        // note
            .Notes({5, 1, 0}, 2048, 1024, {0, 2, 4})  // chord
            .Rest({5, 1, 0}, 3072, 1024, FX_ENTRY_FLOATING_REST | FX_ENTRY_ARTICULATION)
            .PlacedRest({2, 1, 0}, 0, 2048, -4)  // rest with a note record
            .Rest({2, 1, 0}, 2048, 2048)
            .Rest({2, 2, 1}, 0, 4096)  // second layer
            .Rest({9, 2, 0}, 0, 4096)
            .Rest({9, 3, 0}, 0, 2048)
            .Rest({9, 3, 0}, 2048, 2048);
        // A rest placed by other means: note detail and special alterations flags, raised note.
        EXENTRY placed = host::MakeRestEntry(0, 4096);
        // This entry carries what the two commands treat differently: concealing keeps these
        // flags, the second note and the raise of the first, while revealing drops them all.
        placed.flags = FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_ARTICULATION;
        placed.noteCount = 2;
        placed.notes[0] = host::MakeNote(7, 4, 1);
        placed.notes[1] = host::MakeNote(9, 5);
        Build().Entry({5, 3, 0}, placed);
        Build().SelectAll();
        // Taken last, so that the copy holds every entry as the finished document does, the placed
        // rest included. An entry added after this line would be missing from Before().
        original_ = Doc().frames;
    }

    int32_t Invoke(int32_t command) { return FinaleExtensionInvoke(kWindow, command, &Doc().selection, 0); }
    int32_t Invoke(int32_t command, const EREGION& selection) {
        return FinaleExtensionInvoke(kWindow, command, &selection, 0);
    }

    // The reference points into the live document, so it shows later changes and lasts only as
    // long as the frame's entry list stays in place. A missing cell or index makes at() throw,
    // which fails the test instead of reading past the end.
    const EXENTRY& Now(int16_t staff, int16_t measure, int16_t layer, int index) {
        return Doc().frames[host::FrameId{staff, measure, layer}].entries.at(size_t(index));
    }
    const EXENTRY& Before(int16_t staff, int16_t measure, int16_t layer, int index) {
        return original_[host::FrameId{staff, measure, layer}].entries.at(size_t(index));
    }
    // This compares the whole structure, note slots beyond noteCount included. An expected entry
    // must therefore have its unused slots right as well, not just the fields in use.
    static bool SameBytes(const EXENTRY& a, const EXENTRY& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    // Untouched by the command. In a cell that is saved, saving alone settles a rest without
    // note records into its floating form; an entry of a cell that is not saved keeps its bytes.
    bool Unchanged(int16_t staff, int16_t measure, int16_t layer, int index) {
        return SameBytes(Now(staff, measure, layer, index), Settled(Before(staff, measure, layer, index)));
    }
    bool Untouched(int16_t staff, int16_t measure, int16_t layer, int index) {
        return SameBytes(Now(staff, measure, layer, index), Before(staff, measure, layer, index));
    }
    // Works on its own copy: the parameter is taken by value, a frame of one entry points at it,
    // and CleanTGF changes it through that pointer. The expected form thus comes from the same
    // cleaning code that the plug-in has.
    static EXENTRY Settled(EXENTRY e) {
        EXTGF2005a frame{};
        frame.entries = FramePointer(&e);
        frame.entryCount = 1;
        CleanTGF(&frame, true);
        return e;
    }
    bool DocumentUnchanged() {
        // The sizes are compared before the loop because frames[id] inserts an empty frame for an
        // id that is not there. A frame the command had added would otherwise go unnoticed, since
        // the loop only walks the original ids.
        if (Doc().frames.size() != original_.size()) return false;
        for (const auto& [id, frame] : original_) {
            const auto& now = Doc().frames[id].entries;
            if (now.size() != frame.entries.size()) return false;
            for (size_t i = 0; i < now.size(); ++i)
                if (!SameBytes(now[i], frame.entries[i])) return false;
        }
        return true;
    }

    // The saved forms of a rest, from what it was before the command.
    static EXENTRY Concealed(EXENTRY e) {
        // A rest without note records has nothing to move, so it gets one first. A rest that has
        // records keeps them, and only the first is changed below.
        if (e.noteCount == 0) {
            e.noteCount = 1;
            e.notes[0] = EXNOTE{0, 0, 0, FX_NOTE_CREATED};
        }
        e.notes[0].displacement = 1500;
        e.notes[0].noteID = 31;
        // The mask clears bits 16 to 20 and the value writes 31 into them, the same number as
        // noteID. A fresh note with the flags 0x80000000 ends as 0x801F0000, and flags outside
        // those five bits stay.
        e.notes[0].noteFlags = (e.notes[0].noteFlags & 0xFFE0FFFFu) | 0x001F0000u;
        e.flags &= ~FX_ENTRY_FLOATING_REST;
        // Unused slots are zeroed for the byte comparison. With a noteCount of 2 the loop starts
        // at slot 2, so the second note of the placed rest is kept.
        for (int i = e.noteCount; i < FX_MAX_NOTES; ++i) e.notes[i] = EXNOTE{};
        return e;
    }
    // Nothing of the old notes survives: a rest placed at -4, one with two notes and one with none
    // all end with the same single record. Only the listed flags are cleared, so a tuplet flag
    // passes through.
    static EXENTRY Revealed(EXENTRY e) {
        e.noteCount = 1;
        for (EXNOTE& n : e.notes) n = EXNOTE{};
        e.notes[0].noteFlags = FX_NOTE_CREATED;
        e.flags &= ~(FX_ENTRY_NOTE | FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_ARTICULATION);
        e.flags |= FX_ENTRY_FLOATING_REST;
        return e;
    }

    struct At {
        int16_t staff, measure, layer;
        int index;
    };
    // Together with kNotes these name all eleven entries that SetUp builds, nine rests and two
    // with notes. An entry added there needs a place in one of the lists, or the tests that walk
    // them will not look at it.
    static constexpr At kRests[] = {{5, 1, 0, 0}, {5, 1, 0, 3}, {2, 1, 0, 0}, {2, 1, 0, 1}, {2, 2, 1, 0},
                                    {9, 2, 0, 0}, {9, 3, 0, 0}, {9, 3, 0, 1}, {5, 3, 0, 0}};
    static constexpr At kNotes[] = {{5, 1, 0, 1}, {5, 1, 0, 2}};

    // The document's frames as SetUp left them, from which the expected forms are computed. Tests
    // also copy it back to start over, so they must not change it.
    std::map<host::FrameId, host::Frame> original_;
};

TEST_F(CommandsTest, ConcealGivesTheSavedFormAndLeavesNotesAlone) {
    EXPECT_EQ(Invoke(0), 1);
    for (const At& a : kRests)
        EXPECT_TRUE(SameBytes(Now(a.staff, a.measure, a.layer, a.index),
                              Concealed(Before(a.staff, a.measure, a.layer, a.index))))
            << a.staff << "/" << a.measure << "/" << a.index;
    // The notes share their cell with two rests that do change, so the cell is saved and the notes
    // still have to come through byte for byte.
    for (const At& a : kNotes) EXPECT_TRUE(Untouched(a.staff, a.measure, a.layer, a.index));

    // The golden form of a floating rest without note records, field by field.
    const EXENTRY& rest = Now(5, 1, 0, 0);
    EXPECT_EQ(Value(rest.noteCount), 1);
    EXPECT_EQ(Value(rest.notes[0].displacement), 1500);
    EXPECT_EQ(Value(rest.notes[0].raiseLower), 0);
    EXPECT_EQ(Value(rest.notes[0].noteID), 31);
    EXPECT_EQ(Value(rest.notes[0].noteFlags), 0x801F0000u);
    EXPECT_EQ(rest.flags & FX_ENTRY_FLOATING_REST, 0u);
    EXPECT_EQ(Now(5, 1, 0, 3).flags & FX_ENTRY_ARTICULATION, FX_ENTRY_ARTICULATION);  // kept
    EXPECT_EQ(Value(Now(5, 3, 0, 0).notes[0].raiseLower), 1);                         // kept
    EXPECT_EQ(Value(Now(5, 3, 0, 0).noteCount), 2);
    // Every frame that the command loaded from the host must have been given back by the time it
    // returns.
    EXPECT_EQ(Host().OutstandingFrames(), 0);
    EXPECT_TRUE(platform::MessageBoxes().empty());
}

TEST_F(CommandsTest, RevealGivesEveryRestTheDefaultRecord) {
    // An articulation record of the articulated rest, filed under its entry number: the flag
    // goes, the record stays.
    host::RecordId articulation;
    articulation.tag = FX_ARTICULATION_TAG;
    const uint32_t entryNumber = Before(5, 1, 0, 3).entryNumber;
    // The entry number is split over two 16-bit words, low half first: 0x00012345 would give
    // 0x2345 and 0x0001.
    articulation.SetWord(0, uint16_t(entryNumber & 0xFFFF));
    articulation.SetWord(1, uint16_t(entryNumber >> 16));
    Doc().records[articulation] = std::vector<uint8_t>(12, 7);
    const auto records = Doc().records;
    // Revealing starts from concealed rests here, while the expected form is computed from the
    // entries before either command. What concealing wrote, such as the displacement of 1500, must
    // leave no trace.
    ASSERT_EQ(Invoke(0), 1);
    EXPECT_EQ(Invoke(1), 1);
    EXPECT_TRUE(Doc().records == records);
    for (const At& a : kRests)
        EXPECT_TRUE(SameBytes(Now(a.staff, a.measure, a.layer, a.index),
                              Revealed(Before(a.staff, a.measure, a.layer, a.index))))
            << a.staff << "/" << a.measure << "/" << a.index;
    for (const At& a : kNotes) EXPECT_TRUE(Untouched(a.staff, a.measure, a.layer, a.index));
    EXPECT_EQ(Value(Now(2, 1, 0, 0).notes[0].noteFlags), 0x80000000u);
    EXPECT_EQ(Now(5, 1, 0, 3).flags & FX_ENTRY_ARTICULATION, 0u);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

TEST_F(CommandsTest, DetailRecordsOfRestsInTupletsAndUnderFermatasStay) {
    // The rest that starts staff 9's measure 3 starts a tuplet and carries a fermata.
    EXENTRY& rest = Doc().frames[host::FrameId{9, 3, 0}].entries[0];
    // The flags are set in the live document only, so original_ lacks them. That is why this test
    // checks single flags below and does not compare with Concealed or Revealed.
    rest.flags |= FX_ENTRY_TUPLET | FX_ENTRY_ARTICULATION;
    const uint32_t number = rest.entryNumber;
    EDTTuplet2005 tuplet{};
    const EDTTupletRatio ratio{3, 1024, 2, 1024};
    // The ratio is copied as bytes into the raw part of the record, which avoids reading that
    // storage through a pointer of another type.
    std::memcpy(tuplet.uninterpreted, &ratio, sizeof ratio);
    tuplet.styleFlags = 0x2011;
    host::StoreRecord(Doc(), host::TupletRecordId(number, 0), tuplet);
    EDTArticulation fermata{};
    fermata.definition = 4;
    host::StoreRecord(
        Doc(), host::MakeRecordId(FX_ARTICULATION_TAG, int16_t(number & 0xFFFF), int16_t(number >> 16), 0), fermata);
    // The frame's own tuplet list is filled from the stored records, so this has to follow
    // StoreRecord and come before the copies that the later checks compare with.
    host::MirrorAllTuplets(Doc());
    const auto records = Doc().records;
    const std::vector<FRAMETUPLET> frameTuplets = Doc().frames[host::FrameId{9, 3, 0}].tuplets;
    ASSERT_EQ(frameTuplets.size(), 1u);
    // Reads the document anew at each call, so one lambda serves after both commands. The sizes
    // are compared first, which keeps memcmp within both lists.
    auto sameTuplets = [&] {
        const auto& now = Doc().frames[host::FrameId{9, 3, 0}].tuplets;
        return now.size() == frameTuplets.size() &&
               std::memcmp(now.data(), frameTuplets.data(), now.size() * sizeof(FRAMETUPLET)) == 0;
    };

    ASSERT_EQ(Invoke(0), 1);
    EXPECT_EQ(Now(9, 3, 0, 0).flags & (FX_ENTRY_TUPLET | FX_ENTRY_ARTICULATION),
              FX_ENTRY_TUPLET | FX_ENTRY_ARTICULATION);
    EXPECT_EQ(Value(Now(9, 3, 0, 0).notes[0].displacement), 1500);
    EXPECT_TRUE(Doc().records == records);
    EXPECT_TRUE(sameTuplets());

    ASSERT_EQ(Invoke(1), 1);
    // Revealing clears the articulation flag but leaves the tuplet flag, and the records of both
    // stay in the document.
    EXPECT_EQ(Now(9, 3, 0, 0).flags & (FX_ENTRY_TUPLET | FX_ENTRY_ARTICULATION), FX_ENTRY_TUPLET);
    EXPECT_EQ(Now(9, 3, 0, 0).flags & FX_ENTRY_FLOATING_REST, FX_ENTRY_FLOATING_REST);
    EXPECT_TRUE(Doc().records == records);
    EXPECT_TRUE(sameTuplets());
}

// The low word decides, and only the value 1 reveals. -1 has its lowest bit set and still
// conceals, so testing that bit alone would be wrong; 0x00010001 reveals because its low word is
// 1.
TEST_F(CommandsTest, CommandIndexLowBitsChoose) {
    struct Case {
        int32_t command;
        bool reveals;
    };
    for (const Case& c : {Case{0, false}, Case{2, false}, Case{-1, false}, Case{1, true}, Case{0x00010001, true},
                          Case{0x00010000, false}}) {
        // Each case starts from the same document, or its result would depend on the command that
        // ran before it.
        Doc().frames = original_;
        EXPECT_EQ(Invoke(c.command), 1) << c.command;
        const EXENTRY expected = c.reveals ? Revealed(Before(2, 1, 0, 0)) : Concealed(Before(2, 1, 0, 0));
        EXPECT_TRUE(SameBytes(Now(2, 1, 0, 0), expected)) << c.command;
    }
}

// The second run meets rests that already have a note record and the displacement. It must set the
// same values again and not add to them.
TEST_F(CommandsTest, ConcealingTwiceEqualsOnce) {
    ASSERT_EQ(Invoke(0), 1);
    const auto once = Doc().frames;
    ASSERT_EQ(Invoke(0), 1);
    for (const auto& [id, frame] : once)
        for (size_t i = 0; i < frame.entries.size(); ++i)
            EXPECT_TRUE(SameBytes(Doc().frames[id].entries[i], frame.entries[i]));
}

TEST_F(CommandsTest, SelectionStartingMidMeasureAndHiddenLayers) {
    Host().ShowOnlyLayers({0});
    // Slots 1 and 2 are staves 5 and 2, and the selection starts at position 2048 of measure 1. In
    // staff 5 that leaves out the rest at 0 but takes in the one at 3072. In staff 2 the second
    // rest starts exactly at 2048 and is included.
    EREGION selection = host::MakeRegion(1, 1, 2048, 2, 2);
    EXPECT_EQ(Invoke(0, selection), 1);
    // Unchanged and not Untouched, because another rest of the same cell is concealed and the
    // whole cell is therefore saved.
    EXPECT_TRUE(Unchanged(5, 1, 0, 0));  // before the start position
    EXPECT_TRUE(Unchanged(2, 1, 0, 0));
    EXPECT_TRUE(SameBytes(Now(5, 1, 0, 3), Concealed(Before(5, 1, 0, 3))));
    EXPECT_TRUE(SameBytes(Now(2, 1, 0, 1), Concealed(Before(2, 1, 0, 1))));
    EXPECT_TRUE(Untouched(2, 2, 1, 0));  // layer the host does not show
    EXPECT_TRUE(Untouched(9, 2, 0, 0));  // slot 3, outside
    // The hidden layer is not even loaded, which is stronger than being loaded and left alone.
    EXPECT_EQ(Host().Calls("FX_LoadTGF", "staff=2 measure=2 layer=1"), 0);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

TEST_F(CommandsTest, RefusesWhenRestsMayNotFloat) {
    Build().RestsFloat(false);
    EXPECT_EQ(Invoke(0), 0);
    ASSERT_EQ(platform::MessageBoxes().size(), 1u);
    const platform::MessageBoxCall& box = platform::MessageBoxes()[0];
    EXPECT_EQ(box.caption, "Setting Error");
    EXPECT_EQ(box.text,
              "You must set the 'Allow rests to float' setting on the Beams page in the Document Options for "
              "this plug-in to work.");
    EXPECT_EQ(box.type, 0x10u);
    EXPECT_TRUE(DocumentUnchanged());
    // The setting is checked before any frame is requested, so a refusal cannot leave the document
    // half changed.
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 0);

    EXPECT_EQ(Invoke(1), 1);  // revealing does not look at the setting
    // Still the one box from the refusal above: the list was not reset in between, so a count of 1
    // means that revealing showed none.
    EXPECT_EQ(platform::MessageBoxes().size(), 1u);
    EXPECT_TRUE(SameBytes(Now(2, 1, 0, 0), Revealed(Before(2, 1, 0, 0))));
}

TEST_F(CommandsTest, NullSelectionDoesNothing) {
    EXPECT_EQ(FinaleExtensionInvoke(kWindow, 0, nullptr, 0), 0);
    EXPECT_EQ(FinaleExtensionInvoke(kWindow, 1, nullptr, 0), 0);
    // The same null goes straight to RunRestCommand, which must turn it away without relying on
    // its caller. The empty log below shows that no call reached the host on either path.
    EXPECT_EQ(RunRestCommand(kWindow, 0, nullptr), 0);
    EXPECT_EQ(RunRestCommand(kWindow, 1, nullptr), 0);
    EXPECT_TRUE(Host().Log().empty());
    EXPECT_TRUE(platform::MessageBoxes().empty());
}

TEST_F(CommandsTest, SelectionWithoutRestsChangesNothing) {
    // From 1024 to 2048 in slot 1 the selection meets only the note and the chord; the rests at 0
    // and 3072 lie outside. Finding nothing to conceal still counts as success, hence the 1.
    EREGION selection = host::MakeRegion(1, 1, 1024, 1, 1, 2048);
    EXPECT_EQ(Invoke(0, selection), 1);
    for (int index = 0; index < 4; ++index) EXPECT_TRUE(Unchanged(5, 1, 0, index)) << index;
}

TEST_F(CommandsTest, EntriesOfDurationZeroStay) {
    // The grace note takes no time, so both entries start at position 0 and only their order tells
    // them apart. The rest makes the command save this cell, and the save must not drop or
    // lengthen the entry before it.
    Build().Notes({5, 2, 0}, 0, 0, {1}).Rest({5, 2, 0}, 0, 4096);  // a grace note before a rest
    ASSERT_EQ(Invoke(0), 1);
    const std::vector<EXENTRY>& entries = Doc().frames[host::FrameId{5, 2, 0}].entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(int16_t(entries[0].duration), 0);
}

TEST_F(CommandsTest, ApplyCountsTheCellsVisited) {
    FCMusicRegion region(&Doc().selection);
    // The expected 9 is three staves times three measures.
    EXPECT_EQ(ApplyConcealRests(&region, false), 9);
    FCConcealRestsChanger changer(true);
    // A null entry must not end the walk, because a false result would. The checks after it show
    // that the save flag is set even so, while the other three flags stay off.
    EXPECT_TRUE(changer.Iterate(nullptr));  // nothing to change: the walk goes on
    EXPECT_TRUE(changer.GetSaveFlag());
    EXPECT_FALSE(changer.GetFirstFlag() || changer.GetSecondFlag() || changer.GetThirdFlag());
    EXPECT_STREQ(changer.ClassName(), "FCIteratorHandler");
}

}  // namespace
