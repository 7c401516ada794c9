// Note-entry cells: layer modes, failed loads, null-entry deletion, nearest entries, the frame
// table's bound and the entry duration of a cell.
#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "framework/entries/region.h"
#include "support/host_fixture.h"

namespace {

// Loads, edits and saves note-entry cells against the test host, and checks the entries they hold,
// the host calls they make and the frames they still have out. The fixture fills the four layers
// of one cell with durations that tell them apart, so a list of durations shows which layers were
// loaded and in what order. Stored reads the document and Durations the loaded cell; the two
// differ until the cell is saved. Several tests end by asking for outstanding frames, since each
// loaded frame has to be given back to the host.
class CellsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Staff 6 at slot 1, staff 2 at slot 2; one rest per layer of (staff 6, measure 2),
        // its duration telling the layers apart.
        Build().Staves({6, 2}).Measures(3);
        // The first rests last 256, 512, 768 and 1024 in layers 0 to 3, and each layer has a
        // second rest of 128 at position 2048.
        for (int16_t layer = 0; layer < 4; ++layer)
            Build().Rest({6, 2, layer}, 0, int16_t(256 * (layer + 1))).Rest({6, 2, layer}, 2048, 128);
    }
    std::vector<EXENTRY>& Stored(int16_t staff, int16_t measure, int16_t layer) {
        return Doc().frames[host::FrameId{staff, measure, layer}].entries;
    }
    std::vector<int> Durations(const FCNoteEntryCell& cell) {
        std::vector<int> d;
        for (int i = 0; i < cell.GetCount(); ++i) d.push_back(cell.GetItemAt(i)->GetDuration());
        return d;
    }
};

TEST_F(CellsTest, LayerModes) {
    // Mode 0 loads the shown layers, -1 all of them, and 1 to 4 a single layer counted from 1,
    // whether it is shown or not: mode 3 gives layer 2 with its 768 although only layer 0 is
    // shown. Other modes load nothing, yet Load still succeeds.
    struct Case {
        int mode;
        std::set<int> shown;
        std::vector<int> durations;
        int loads;
    };
    const Case cases[] = {
        {0, {0, 2}, {256, 128, 768, 128}, 2},
        {-1, {0}, {256, 128, 512, 128, 768, 128, 1024, 128}, 4},
        {3, {0}, {768, 128}, 1},
        {1, {1}, {256, 128}, 1},
        {5, {0, 1, 2, 3}, {}, 0},
        {-2, {0, 1, 2, 3}, {}, 0},
    };
    for (const Case& c : cases) {
        Host().ShowOnlyLayers(c.shown);
        // Clears the call log so that the loads counted below belong to this case alone.
        Host().ClearLog();
        FCNoteEntryCell cell(2, 6, c.mode);
        EXPECT_TRUE(cell.Load()) << c.mode;
        EXPECT_EQ(Durations(cell), c.durations) << c.mode;
        EXPECT_EQ(Host().Calls("FX_LoadTGF"), c.loads) << c.mode;
    }
    // Each cell is destroyed at the end of its turn of the loop, which gives its frames back.
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

TEST_F(CellsTest, EntriesChainWithinEachLayer) {
    // Two layers of two entries each: items 0 and 1 come from layer 0, items 2 and 3 from layer 1.
    Host().ShowOnlyLayers({0, 1});
    FCNoteEntryCell cell(2, 6, 0);
    ASSERT_TRUE(cell.Load());
    ASSERT_EQ(cell.GetCount(), 4);
    FCNoteEntry* e[4];
    for (int i = 0; i < 4; ++i) e[i] = cell.GetItemAt(i);
    EXPECT_EQ(e[0]->GetPrevious(), nullptr);
    EXPECT_EQ(e[0]->GetNext(), e[1]);
    EXPECT_EQ(e[1]->GetNext(), nullptr);
    EXPECT_EQ(e[2]->GetPrevious(), nullptr);  // the chain restarts with the layer
    EXPECT_EQ(e[3]->GetPrevious(), e[2]);
    EXPECT_EQ(e[2]->GetStaff(), 6);
    EXPECT_EQ(e[2]->GetMeasure(), 2);
    EXPECT_EQ(e[2]->GetFrame(), cell.GetFrame(1));
}

TEST_F(CellsTest, EntryArrayGrowsAsByAddingOneByOne) {
    // Entries per layer and the capacity that adding them one at a time gives: a multiple of
    // ten that holds them all, not one more step.
    struct Case {
        std::vector<int> perLayer;
        int capacity;
    };
    // The capacity follows the total over the layers: 5 + 5 fit in 10, while 9 + 1 + 1 make 11 and
    // need 20. A cell without entries gets no array.
    const Case cases[] = {{{10}, 10}, {{5, 5}, 10}, {{20}, 20}, {{9, 1, 1}, 20}, {{1}, 10}, {{0}, 0}};
    int16_t measure = 1;
    for (const Case& c : cases) {
        // Every case has a measure of its own on staff 2, which the fixture leaves empty, so the
        // cases do not mix.
        Build().Measures(int(std::size(cases)));
        for (int16_t layer = 0; layer < int16_t(c.perLayer.size()); ++layer)
            for (int e = 0; e < c.perLayer[size_t(layer)]; ++e) Build().Rest({2, measure, layer}, 100 * e, 64);
        FCNoteEntryCell cell(measure, 2, -1);
        ASSERT_TRUE(cell.Load());
        EXPECT_EQ(cell.GetCapacity(), c.capacity) << measure;
        // If loading again added to the old entries, the first case would reach 20 entries and
        // outgrow its array.
        ASSERT_TRUE(cell.Load());  // loading again keeps the array
        EXPECT_EQ(cell.GetCapacity(), c.capacity) << measure;
        ++measure;
    }
}

TEST_F(CellsTest, FrameThatFailsToLoadEmptiesTheCell) {
    FCNoteEntryCell cell(2, 6, -1);
    // The second of four loads fails, so one frame is already in the cell at that moment. It must
    // be given back and not kept as half a cell.
    Host().FailCall("FX_LoadTGF", 2);
    EXPECT_FALSE(cell.Load());
    EXPECT_EQ(cell.GetCount(), 0);
    for (int i = 0; i < FCNoteEntryCell::kMaxFrames; ++i) EXPECT_EQ(cell.GetFrame(i), nullptr);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
    EXPECT_TRUE(cell.Load());  // a later load starts afresh
    // Four layers with two entries each.
    EXPECT_EQ(cell.GetCount(), 8);
    EXPECT_NE(cell.GetFrame(0), nullptr);
    EXPECT_EQ(cell.GetFrame(-1), nullptr);  // outside the frame table
    EXPECT_EQ(cell.GetFrame(FCNoteEntryCell::kMaxFrames), nullptr);

    // The document has staves 6 and 2 only, so there is no frame to load.
    FCNoteEntryCell missing(2, 4, 0);  // no such staff
    EXPECT_FALSE(missing.Load());
}

TEST_F(CellsTest, ReloadAndDestructionFreeEveryFrame) {
    {
        FCNoteEntryCell cell(2, 6, -1);
        ASSERT_TRUE(cell.Load());
        ASSERT_TRUE(cell.Load());
        // Four, not eight: the second load gives back the frames of the first.
        EXPECT_EQ(Host().OutstandingFrames(), 4);
    }
    EXPECT_EQ(Host().OutstandingFrames(), 0);
    // Eight loads in all show that the second Load went to the host again.
    EXPECT_EQ(Host().framesLoaded, 8);
}

TEST_F(CellsTest, SaveWritesEveryFrameAndReportsFailure) {
    FCNoteEntryCell cell(2, 6, -1);
    ASSERT_TRUE(cell.Load());
    for (int i = 0; i < cell.GetCount(); ++i) cell.GetItemAt(i)->GetRecord()->position += 1;
    // Only the first save, that of layer 0, fails. Its entry keeps position 0 in the document
    // while layer 3 gets its 1, and Save reports the failure after trying every frame.
    Host().FailCall("FX_SaveTGF", 1);
    EXPECT_FALSE(cell.Save());
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 4);  // the other frames are still saved
    EXPECT_EQ(int32_t(Stored(6, 2, 0)[0].position), 0);
    EXPECT_EQ(int32_t(Stored(6, 2, 3)[0].position), 1);
    // The cell still holds its changed frames, so saving again can succeed.
    EXPECT_TRUE(cell.Save());
}

TEST_F(CellsTest, DeleteAllNullEntries) {
    // Layer 0 gets three null entries round the one of 512, two of them side by side, so a loop
    // that skips an entry after each deletion would leave one behind.
    for (int16_t d : {0, 0, 512, 0}) Build().Rest({2, 1, 0}, 0, d);
    Build().Rest({2, 1, 1}, 0, 0).Rest({2, 1, 1}, 0, 64);
    // Tuplets at a null entry and at the one that stays: only the second's record is kept.
    FRAMETUPLET tuplet{};
    tuplet.entryIndex = 1;
    Doc().frames[host::FrameId{2, 1, 0}].tuplets.push_back(tuplet);
    tuplet.entryIndex = 2;
    Doc().frames[host::FrameId{2, 1, 0}].tuplets.push_back(tuplet);
    FCNoteEntryCell cell(1, 2, -1);
    ASSERT_TRUE(cell.Load());
    ASSERT_EQ(cell.GetCount(), 6);
    cell.DeleteAllNullEntries();
    EXPECT_EQ(Durations(cell), std::vector<int>({512, 64}));
    // The entry objects point into the moved arrays.
    EXPECT_EQ(cell.GetItemAt(0)->GetRecord(), FrameEntries(cell.GetFrame(0)));
    EXPECT_EQ(cell.GetItemAt(1)->GetRecord(), FrameEntries(cell.GetFrame(1)));
    EDTTuplet2005 definition;
    EXPECT_EQ(int16_t(cell.GetFrame(0)->tupletCount), 1);
    // The tuplet is still found from its entry, although that has moved from index 2 to index 0.
    EXPECT_TRUE(cell.GetItemAt(0)->_GetTupletDef(0, &definition));
    // Three null entries in layer 0 and one in layer 1.
    EXPECT_EQ(Host().Calls("FX_DeleteEXENTRY"), 4);
    EXPECT_EQ(Stored(2, 1, 0).size(), 4u);  // not saved yet
    EXPECT_TRUE(cell.Save());
    EXPECT_EQ(Stored(2, 1, 0).size(), 1u);
}

TEST_F(CellsTest, DeleteAllNullEntriesEndsWhenTheHostRefuses) {
    Build().Rest({2, 1, 0}, 0, 0).Rest({2, 1, 0}, 0, 0);
    FCNoteEntryCell cell(1, 2, 1);
    ASSERT_TRUE(cell.Load());
    Host().FailAlways("FX_DeleteEXENTRY");
    cell.DeleteAllNullEntries();
    EXPECT_EQ(cell.GetCount(), 2);
    // One try for each of the two null entries; a loop that ran until none was left would never
    // end.
    EXPECT_EQ(Host().Calls("FX_DeleteEXENTRY"), 2);
}

// Copying entries needs two frames; a frame copied onto itself is left as it is.
TEST_F(CellsTest, CopyEntriesWithoutTwoFramesChangesNothing) {
    FCNoteEntryCell cell(2, 6, -1);
    ASSERT_TRUE(cell.Load());
    EXTGF2005a* frame = cell.GetFrame(2);
    Host().ClearLog();
    cell._CopyEntries(nullptr, frame);
    cell._CopyEntries(frame, nullptr);
    cell._CopyEntries(frame, frame);
    ASSERT_EQ(frame->entryCount, 2);
    // 768 is the first rest of layer 2, still in place.
    EXPECT_EQ(FrameEntries(frame)[0].duration, 768);
    // The log was cleared after loading, so an empty log means that these calls never reached the
    // host.
    EXPECT_TRUE(Host().Log().empty());
}

TEST_F(CellsTest, FindClosestPos) {
    // For a target of 1000, the positions 0, 1536 and 512 are 1000, 536 and 488 away, so the entry
    // at 512 wins. Of two equally near ones, 600 and 1400, the first is taken. An entry 20000 away
    // is already too far, which gives none.
    struct Case {
        std::vector<int32_t> positions;
        long target;
        int expected;  // index, -1 for none
    };
    const Case cases[] = {
        {{0, 1536, 512}, 1000, 2},         {{600, 1400}, 1000, 0}, {{30000, 40000}, 1000, -1},
        {{21000, 1000 + 20000}, 1000, -1}, {{}, 1000, -1},
    };
    int16_t measure = 1;
    for (const Case& c : cases) {
        Build().Measures(int(std::size(cases)));
        for (int32_t p : c.positions) Build().Rest({2, measure, 0}, p, 256);
        FCNoteEntryCell cell(measure, 2, 1);
        ASSERT_TRUE(cell.Load());
        FCNoteEntry* found = cell.FindClosestPos(c.target);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : cell.GetItemAt(c.expected)) << measure;
        ++measure;
    }
}

TEST_F(CellsTest, RegionItemsByPositionInFirstAndLastMeasure) {
    Build().Rest({6, 1, 0}, 0, 512).Rest({6, 1, 0}, 1024, 512).Rest({6, 1, 0}, 3000, 512);
    // The region runs from 1024 to 2999 within measure 1. The rest at 1024 lies on its start and
    // is in; the one at 3000 misses the end by one unit.
    EREGION r = host::MakeRegion(1, 1, 1024, 1, 1, 2999);
    FCMusicRegion region(&r);
    FCNoteEntryCell cell(1, 6, 1);
    ASSERT_TRUE(cell.Load());
    EXPECT_EQ(cell.GetRegionItemAt(0, &region), nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(1, &region), cell.GetItemAt(1));
    // This entry exists but lies outside the region; indexes 3 and -1 are outside the cell. All of
    // them give null.
    EXPECT_EQ(cell.GetRegionItemAt(2, &region), nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(3, &region), nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(-1, &region), nullptr);
    EXPECT_TRUE(region.IsEntryPosWithin(cell.GetItemAt(1)));
    EXPECT_FALSE(region.IsEntryPosWithin(cell.GetItemAt(2)));
    EXPECT_FALSE(region.IsEntryPosWithin(nullptr));
    // An entry without a record has no position to compare, so it counts as outside.
    FCNoteEntry recordless(nullptr, nullptr);
    EXPECT_FALSE(region.IsEntryPosWithin(&recordless));
}

TEST_F(CellsTest, MoreThanTwentyLayersStayInsideTheFrameTable) {
    Host().maxLayers = 24;
    // The list of shown layers is made as long as the raised number of layers.
    Host().shownLayers.assign(24, true);
    Build().Rest({2, 3, 19}, 0, 1024).Rest({2, 3, 22}, 0, 2048);
    FCNoteEntryCell cell(3, 2, -1);
    ASSERT_TRUE(cell.Load());
    // Loading stops at the 20 frames the table can hold. Layer 19 is the last to fit, so its rest
    // is found and the one in layer 22 is not.
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 20);
    EXPECT_EQ(Durations(cell), std::vector<int>({1024}));
    // Empty frames are held too, not only the one that has a rest.
    EXPECT_EQ(Host().OutstandingFrames(), 20);
}

TEST_F(CellsTest, CalcEntryDurationTakesTheLongestWantedLayer) {
    Host().ShowOnlyLayers({1, 3});
    FCCell cell(2, 6);
    Host().ClearLog();
    // A layer's duration is the sum of its entries, and the longest layer counts: 512 + 128 = 640
    // in layer 1 against 1024 + 128 = 1152 in layer 3.
    EXPECT_EQ(cell.CalcEntryDuration(0), 1024 + 128);
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 2);
    EXPECT_EQ(Host().Calls("FX_LoadTGF", "staff=6 measure=2 layer=1"), 1);
    EXPECT_EQ(Host().Calls("FX_LoadTGF", "staff=6 measure=2 layer=3"), 1);
    // Mode 2 asks for layer 1 alone.
    EXPECT_EQ(cell.CalcEntryDuration(2), 512 + 128);
    EXPECT_EQ(FCCell(3, 6).CalcEntryDuration(-1), 0);  // empty frames
    EXPECT_EQ(FCCell(3, 9).CalcEntryDuration(-1), 0);  // no such staff: nothing loads
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

TEST_F(CellsTest, CalcEntryDurationTakesSingleLayerModesAboveFour) {
    Host().maxLayers = 6;
    Host().shownLayers.assign(6, true);
    Build().Rest({6, 2, 4}, 0, 3072).Rest({6, 2, 5}, 0, 2048);
    FCCell cell(2, 6);
    // Mode n takes layer n - 1, here also beyond four: mode 5 is layer 4 with 3072 and mode 6 is
    // layer 5. Mode 7 names a layer beyond the host's six and gives 0.
    const struct {
        int mode;
        int duration;
    } cases[] = {{1, 256 + 128}, {5, 3072}, {6, 2048}, {7, 0}};
    for (const auto& c : cases) EXPECT_EQ(cell.CalcEntryDuration(c.mode), c.duration) << "mode " << c.mode;
    // The same mode that gives a duration above gives an empty cell here, though the load
    // succeeds.
    FCNoteEntryCell entries(2, 6, 5);
    ASSERT_TRUE(entries.Load());
    EXPECT_EQ(entries.GetCount(), 0) << "a cell loads single layers by modes 1 to 4 only";
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

}  // namespace

// A host without FX_GetMaxLayers has four layers for the cell and duration loops, whatever
// more layers the document holds.
class CellsWithoutLayerCount : public CellsTest {
protected:
    // Names the host functions that the fixture leaves out for these tests.
    std::set<std::string> Unexported() const override { return {"FX_GetMaxLayers"}; }
};

TEST_F(CellsWithoutLayerCount, LayerLoopsRunOverFourLayers) {
    Host().maxLayers = 6;
    Host().shownLayers.assign(6, true);
    // The two extra layers last longer than the others, so a loop that reached them would give
    // 4096 below instead of 1152.
    Build().Rest({6, 2, 4}, 0, 4096).Rest({6, 2, 5}, 0, 4096);
    FCNoteEntryCell cell(2, 6, -1);
    ASSERT_TRUE(cell.Load());
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 4);
    EXPECT_EQ(cell.GetCount(), 8) << "layers 0 to 3, two entries each";
    Host().ClearLog();
    FCCell plain(2, 6);
    EXPECT_EQ(plain.CalcEntryDuration(-1), 1024 + 128) << "the longest of layers 0 to 3";
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 4);
}
