// Region browsing: the walk order of cells, handlers that stop, the save flag, null-entry
// deletion and selections that start inside a measure.
#include "framework/entries/browser_region.h"

#include <cstring>

#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "support/host_fixture.h"

namespace {

// Drives the region walk and the note-entry browser over a small document in the test host, and
// checks which cells and entries the handlers see, in what order, and what ends up stored.
// BrowserTest lays out staff 8 in slot 1 and staff 3 in slot 2, so slot order and staff order
// differ. CellRecorder notes the cells of a walk; Mover shifts each entry it is given by one unit,
// so a saved cell can be told from an untouched one. The number a walk returns counts the cells
// that were passed without a stop.
EREGION Region(int16_t startSlot, int16_t startMeas, int32_t startPos, int16_t endSlot, int16_t endMeas,
               int32_t endPos = FX_REGION_END_OF_MEASURE) {
    return host::MakeRegion(startSlot, startMeas, startPos, endSlot, endMeas, endPos);
}

// Records the cells the walk hands out.
class CellRecorder : public __FCBrowserRegionBase {
public:
    __FCBase* FindFirst(FCIteratorHandler*) override { return nullptr; }
    // The cell is noted before the stop is decided, so the cell that stops the walk is in the list
    // too. With stopAt at -1 the walk is never stopped, because a count cannot be negative.
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler*, FCMusicRegion*) override {
        cells.push_back({cell->GetMeasure(), cell->GetStaff()});
        return int(cells.size()) != stopAt;
    }
    std::vector<std::pair<int, int>> cells;
    int stopAt = -1;
};

// Moves every entry it sees by one unit and remembers (measure, staff, position).
class Mover : public FCIteratorHandler {
public:
    // Remembers the position from before the move and then changes the record in place, so the
    // document changes only if the browser saves the cell. The entry that stops the walk has been
    // moved as well.
    bool Iterate(__FCBase* object) override {
        auto* entry = static_cast<FCNoteEntry*>(object);
        seen.push_back({entry->GetMeasure(), entry->GetStaff(), entry->GetMeasurePos()});
        entry->GetRecord()->position += 1;
        return int(seen.size()) != stopAt;
    }
    struct Seen {
        int measure, staff;
        int32_t position;
        bool operator==(const Seen& o) const {
            return measure == o.measure && staff == o.staff && position == o.position;
        }
    };
    std::vector<Seen> seen;
    int stopAt = -1;
};

class BrowserTest : public HostTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, because Build works on the host it provides.
        HostTest::SetUp();
        Build().Staves({8, 3}).Measures(5);
        // Every cell gets two rests in layer 0, at 0 and 2048: five measures by two staves make 20
        // entries.
        for (int16_t m = 1; m <= 5; ++m)
            for (int16_t staff : {8, 3}) Build().Rest({staff, m, 0}, 0, 1024).Rest({staff, m, 0}, 2048, 1024);
    }
    // Reads the document, not a loaded cell, so it shows only what was saved. Indexing the map
    // with an unknown id adds an empty frame, which counts as 0.
    size_t Stored(int16_t staff, int16_t measure, int16_t layer) {
        return Doc().frames[host::FrameId{staff, measure, layer}].entries.size();
    }
    int32_t StoredPos(int16_t staff, int16_t measure, int index) {
        return Doc().frames[host::FrameId{staff, measure, 0}].entries[size_t(index)].position;
    }
};

TEST_F(BrowserTest, WalkOrderIsMeasureThenSlot) {
    CellRecorder walk;
    const EREGION r = Region(1, 3, 0, 2, 4);
    FCMusicRegion region(&r);
    // Without a handler the walk visits nothing; the list checked below holds the four cells of
    // the second walk alone.
    EXPECT_EQ(walk.ForEachInRegion(nullptr, &region), 0);
    FCIteratorHandler handler;
    EXPECT_EQ(walk.ForEachInRegion(&handler, &region), 4);
    EXPECT_EQ(walk.cells, (std::vector<std::pair<int, int>>{{3, 8}, {3, 3}, {4, 8}, {4, 3}}));

    walk.cells.clear();
    walk.stopAt = 3;
    // The third cell stops the walk and is not counted, so two are returned while three are
    // recorded.
    EXPECT_EQ(walk.ForEachInRegion(&handler, &region), 2);
    EXPECT_EQ(walk.cells.size(), 3u);

    walk.cells.clear();
    walk.stopAt = -1;
    EXPECT_EQ(walk.ForEach(&handler), 10);  // the whole document
    EXPECT_EQ(walk.cells.back(), std::make_pair(5, 3));

    walk.cells.clear();
    FCMusicRegion empty(nullptr);
    // Walked as measure 0 of slot 0: one cell, with no staff.
    EXPECT_EQ(walk.ForEachInRegion(&handler, &empty), 1);
    EXPECT_EQ(walk.cells, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(BrowserTest, HandlerStoppingMidCellStillSavesThatCell) {
    FCBrowserNoteEntries browser(false, 0);
    EXPECT_EQ(browser.FindFirst(nullptr), nullptr);
    Mover mover;
    mover.stopAt = 2;
    const EREGION r = Region(1, 1, 0, 2, 2);
    FCMusicRegion region(&r);
    // The walk stops within the first cell, so no cell counts as passed, yet both moves must be
    // stored: 0 becomes 1 and 2048 becomes 2049.
    EXPECT_EQ(browser.ForEachInRegion(&mover, &region), 0);
    EXPECT_EQ(mover.seen.size(), 2u);
    EXPECT_EQ(StoredPos(8, 1, 0), 1);
    EXPECT_EQ(StoredPos(8, 1, 1), 2049);
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 4);  // only the first cell's layers
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 4);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

TEST_F(BrowserTest, StartInsideAMeasure) {
    Build().Rest({8, 5, 0}, 1024, 512);  // positions 0, 2048, 1024 in measure 5 of staff 8
    FCBrowserNoteEntries browser(false, 1);
    Mover mover;
    // Starting at 1025 leaves out the rest at 1024 by one unit, and the one at 2048 is in because
    // the end position belongs to the region.
    const EREGION r = Region(1, 5, 1025, 1, 5, 2048);
    FCMusicRegion region(&r);
    EXPECT_EQ(browser.ForEachInRegion(&mover, &region), 1);
    EXPECT_EQ(mover.seen, (std::vector<Mover::Seen>{{5, 8, 2048}}));

    mover.seen.clear();
    const EREGION from2048 = Region(1, 5, 2048, 1, 5);
    FCMusicRegion later(&from2048);
    browser.ForEachInRegion(&mover, &later);
    // The rest is now seen at 2049, because the first walk moved it and saved the cell.
    EXPECT_EQ(mover.seen, (std::vector<Mover::Seen>{{5, 8, 2049}}));
    EXPECT_EQ(StoredPos(8, 5, 0), 0);
    EXPECT_EQ(StoredPos(8, 5, 2), 1024);
}

TEST_F(BrowserTest, SaveFlagClearLeavesTheDocumentAlone) {
    // A rest of duration 0 is a null entry, which this browser would delete if it saved.
    Build().Rest({3, 2, 0}, 3072, 0);
    // A copy, so that later changes to the document cannot reach it.
    const std::map<host::FrameId, host::Frame> before = Doc().frames;
    FCBrowserNoteEntries browser(true, -1);
    Mover mover;
    mover.SetSaveFlag(false);
    FCMusicRegion region(nullptr);
    region.SetFullDocument();
    EXPECT_EQ(browser.ForEachInRegion(&mover, &region), 10);
    // The 20 rests of the fixture and the null entry, which is handed to the handler like the
    // others.
    EXPECT_EQ(mover.seen.size(), 21u);
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 0);
    EXPECT_EQ(Host().Calls("FX_DeleteEXENTRY"), 0);
    for (const auto& [id, frame] : before) {
        const auto& now = Doc().frames[id].entries;
        ASSERT_EQ(now.size(), frame.entries.size());
        // Compares whole records, so a change in any field shows, not only a moved position.
        EXPECT_EQ(std::memcmp(now.data(), frame.entries.data(), now.size() * sizeof(EXENTRY)), 0);
    }
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

TEST_F(BrowserTest, NullEntriesDeletedBeforeSaving) {
    Build().Rest({3, 2, 0}, 3072, 0).Rest({3, 2, 1}, 0, 0);
    FCBrowserNoteEntries browser(true, -1);
    FCIteratorHandler keep;
    // Slot 2 is staff 3, so the region is the one cell that holds both null entries.
    const EREGION r = Region(2, 2, 0, 2, 2);
    FCMusicRegion region(&r);
    FCBrowserNoteEntries byDefault;  // the shown layers; keeps null entries
    // Layers count from 0 here, so the default browser sees only the null entry in layer 1.
    Host().ShowOnlyLayers({1});
    Mover mover;
    EXPECT_EQ(byDefault.ForEachInRegion(&mover, &region), 1);
    EXPECT_EQ(mover.seen, (std::vector<Mover::Seen>{{2, 3, 0}}));
    EXPECT_EQ(Stored(3, 2, 0), 3u);
    EXPECT_EQ(Stored(3, 2, 1), 1u);
    EXPECT_EQ(browser.ForEachInRegion(&keep, &region), 1);
    // Layer 0 keeps its two real rests, and layer 1, which held nothing else, ends up empty.
    EXPECT_EQ(Stored(3, 2, 0), 2u);
    EXPECT_EQ(Stored(3, 2, 1), 0u);
}

// Notes the handler only marks deleted are gone from the saved entry.
TEST_F(BrowserTest, NotesMarkedDeletedAreRemovedBeforeSaving) {
    Build().Notes({3, 4, 0}, 3072, 512, {-2, 5, 9});
    struct MarkMiddle : FCIteratorHandler {
        bool Iterate(__FCBase* object) override {
            auto* entry = static_cast<FCNoteEntry*>(object);
            // The chord is the only entry with three notes, so the rests are left alone.
            if (entry->GetCount() == 3) entry->GetItemAt(1)->MarkDeleted();
            return true;
        }
    } handler;
    FCBrowserNoteEntries browser(false, 1);
    const EREGION r = Region(2, 4, 0, 2, 4);
    FCMusicRegion region(&r);
    EXPECT_EQ(browser.ForEachInRegion(&handler, &region), 1);
    // The chord was added after the two rests, hence index 2. Its outer notes, -2 and 9, must
    // close up over the removed 5.
    const EXENTRY& chord = Doc().frames[host::FrameId{3, 4, 0}].entries[2];
    ASSERT_EQ(chord.noteCount, 2);
    EXPECT_EQ(chord.notes[0].displacement, -2);
    EXPECT_EQ(chord.notes[1].displacement, 9);
}

TEST_F(BrowserTest, CellThatDoesNotLoadIsPassedOver) {
    Mover mover;
    FCBrowserNoteEntries browser(false, 1);
    const EREGION r = Region(1, 1, 0, 2, 1);
    FCMusicRegion region(&r);
    // Makes the first load fail, which is that of staff 8.
    Host().FailCall("FX_LoadTGF", 1);
    // The cell that failed still counts as passed and does not stop the walk; only staff 3 is seen
    // and saved.
    EXPECT_EQ(browser.ForEachInRegion(&mover, &region), 2);
    EXPECT_EQ(mover.seen, (std::vector<Mover::Seen>{{1, 3, 0}, {1, 3, 2048}}));
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 1);
}

}  // namespace
