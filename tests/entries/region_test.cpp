// Music regions: membership, the position rule, duration, the clipboard and re-expressing
// staff ranges, on host documents whose staff numbers differ from their slots.
#include <vector>

#include "framework/entries/region.h"

#include "host/services.h"
#include "support/host_fixture.h"

namespace {

EREGION Region(int16_t startSlot, int16_t startMeas, int32_t startPos, int16_t endSlot, int16_t endMeas, int32_t endPos,
               uint16_t list = 0) {
    return host::MakeRegion(startSlot, startMeas, startPos, endSlot, endMeas, endPos, list);
}

class RegionTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Build().Staves({7, 3, 5}).Measures(6);
    }
    size_t EntriesAt(int16_t staff, int16_t measure) {
        return Doc().frames[host::FrameId{staff, measure, 0}].entries.size();
    }
};

TEST_F(RegionTest, PositionRuleAtBothEnds) {
    const EREGION one = Region(1, 4, 100, 1, 4, 300);
    FCMusicRegion single(&one);
    struct Case {
        int measure;
        long position;
        bool inside;
    };
    for (const Case& c : {Case{4, 99, false}, Case{4, 100, true}, Case{4, 300, true}, Case{4, 301, false},
                          Case{3, 200, false}, Case{5, 200, false}})
        EXPECT_EQ(single.IsMeasurePosWithin(c.measure, c.position), c.inside) << c.measure << ":" << c.position;

    const EREGION span = Region(1, 2, 100, 2, 5, 300);
    FCMusicRegion wide(&span);
    for (const Case& c : {Case{2, 99, false}, Case{2, 100, true}, Case{3, 0, true}, Case{4, 100000, true},
                          Case{5, 300, true}, Case{5, 301, false}})
        EXPECT_EQ(wide.IsMeasurePosWithin(c.measure, c.position), c.inside) << c.measure << ":" << c.position;
}

TEST_F(RegionTest, StaffAndCellMembershipGoBySlot) {
    const EREGION r = Region(2, 1, 0, 3, 2, FX_REGION_END_OF_MEASURE);  // staves 3 and 5
    FCMusicRegion region(&r);
    EXPECT_FALSE(region.IsStaffIncluded(7));
    EXPECT_TRUE(region.IsStaffIncluded(3));
    EXPECT_TRUE(region.IsStaffIncluded(5));
    EXPECT_FALSE(region.IsStaffIncluded(2));  // the slot number, not a staff of the document
    FCCell in(2, 5), wrongStaff(2, 7), wrongMeasure(3, 5);
    EXPECT_TRUE(region.IsCellPosWithin(&in, 4000));
    EXPECT_FALSE(region.IsCellPosWithin(&wrongStaff, 0));
    EXPECT_FALSE(region.IsCellPosWithin(&wrongMeasure, 0));
    EXPECT_FALSE(region.IsCellPosWithin(nullptr, 0));
    // A staff the list lacks is at slot 0, which even a region of slot 0 does not take.
    EXPECT_FALSE(FCMusicRegion(nullptr).IsStaffIncluded(2));
}

TEST_F(RegionTest, IsPartialOnlyForCutMeasures) {
    struct Case {
        int32_t start, end;
        bool partial;
    };
    for (const Case& c :
         {Case{0, FX_REGION_END_OF_MEASURE, false}, Case{1, FX_REGION_END_OF_MEASURE, true}, Case{0, 4095, true}}) {
        const EREGION r = Region(1, 1, c.start, 1, 2, c.end);
        EXPECT_EQ(FCMusicRegion(&r).IsPartial(), c.partial) << c.start << ".." << c.end;
    }
}

TEST_F(RegionTest, IsOverlapping) {
    const EREGION top = Region(1, 2, 0, 1, 3, 500);
    const EREGION lower = Region(2, 2, 0, 3, 3, FX_REGION_END_OF_MEASURE);
    const EREGION touchAt600 = Region(1, 3, 600, 2, 4, FX_REGION_END_OF_MEASURE);
    const EREGION touchAt500 = Region(1, 3, 500, 2, 4, FX_REGION_END_OF_MEASURE);
    const EREGION later = Region(1, 4, 0, 3, 5, FX_REGION_END_OF_MEASURE);
    FCMusicRegion a(&top), b(&lower), c(&touchAt600), d(&touchAt500), e(&later);
    EXPECT_FALSE(a.IsOverlapping(&b));  // disjoint staves, same measures
    EXPECT_FALSE(a.IsOverlapping(&c));
    EXPECT_FALSE(c.IsOverlapping(&a));
    EXPECT_TRUE(a.IsOverlapping(&d));
    EXPECT_TRUE(d.IsOverlapping(&a));
    EXPECT_FALSE(a.IsOverlapping(&e));
    EXPECT_FALSE(a.IsOverlapping(nullptr));
}

TEST_F(RegionTest, CalcDurationAsksEveryMeasure) {
    const EREGION r = Region(1, 3, 512, 1, 4, FX_REGION_END_OF_MEASURE);
    EXPECT_EQ(FCMusicRegion(&r).CalcDuration(), 7680);
    EXPECT_EQ(Host().Calls("FX_GetMeasureDuration"), 2);

    Build().MeasureDuration(4, 3072);
    const EREGION cut = Region(1, 3, 0, 1, 4, 1023);
    EXPECT_EQ(FCMusicRegion(&cut).CalcDuration(), 4096 + 1024);
    EXPECT_EQ(Host().Calls("FX_GetMeasureDuration"), 4);   // also where the end position stands in
    const EREGION inside = Region(1, 3, 512, 1, 3, 1023);  // both ends in one measure
    EXPECT_EQ(FCMusicRegion(&inside).CalcDuration(), 512);

    EXPECT_EQ(FCMusicRegion(nullptr).CalcDuration(), 0);

    // Positions no measure holds: the sum goes past 32 bits and is kept in 32 bits, wrapping
    // as the host's own arithmetic does, instead of overflowing a signed integer.
    const EREGION huge = Region(1, 1, -10, 1, 2, 0x7FFFFFFE);
    EXPECT_EQ(FCMusicRegion(&huge).CalcDuration(), int32_t(uint32_t(4096 + 10) + 0x7FFFFFFFu));
}

TEST_F(RegionTest, EmptyRegionRefusesClipboardAndYieldsMeasureZeroCells) {
    FCMusicRegion empty(nullptr);
    EXPECT_FALSE(empty.CopyMusic());
    EXPECT_FALSE(empty.CutMusic());
    EXPECT_FALSE(empty.PasteMusic());
    EXPECT_EQ(Host().Calls("FX_CopyCutMusic"), 0);
    EXPECT_FALSE(empty.SetFullMeasureStack());

    EREGION r = Region(1, 0, 0, 2, 0, 0);
    FCMusicRegion slotsOnly(&r);
    FCCells cells;
    cells.ApplyRegion(&slotsOnly);
    ASSERT_EQ(cells.GetCount(), 2);
    EXPECT_EQ(cells.GetItemAt(0)->GetMeasure(), 0);
    EXPECT_EQ(cells.GetItemAt(1)->GetStaff(), 3);

    // Only a region without either end measure is empty.
    EXPECT_TRUE(slotsOnly.IsEmpty());
    for (const EREGION& halfSet : {Region(1, 0, 0, 1, 3, 0), Region(1, 2, 0, 1, 0, 0)})
        EXPECT_FALSE(FCMusicRegion(&halfSet).IsEmpty()) << halfSet.startMeas << "-" << halfSet.endMeas;
}

TEST_F(RegionTest, CopyCutPasteAndReleaseTokenStates) {
    Build().Rest({7, 1, 0}, 0, 1024).Rest({7, 1, 0}, 1024, 1024).Notes({3, 1, 0}, 2048, 2048, {2});
    const EREGION source = Region(1, 1, 1024, 2, 1, FX_REGION_END_OF_MEASURE);
    FCMusicRegion region(&source);

    ASSERT_TRUE(region.CopyMusic());
    const uint32_t token = region.GetClipToken();
    EXPECT_NE(token, 0u);
    EXPECT_FALSE(region.CopyMusic());  // a token is held: refused, token kept
    EXPECT_FALSE(region.CutMusic());
    EXPECT_EQ(region.GetClipToken(), token);
    EXPECT_EQ(Host().Calls("FX_CopyCutMusic"), 1);

    const EREGION target = Region(1, 4, 0, 2, 4, FX_REGION_END_OF_MEASURE);
    FCMusicRegion destination(&target);
    EXPECT_FALSE(destination.PasteMusic());  // holds no token
    const EREGION held = region.GetRegion();
    *region.GetRegionPtr() = EREGION{};  // a token, but no place to paste it
    EXPECT_FALSE(region.PasteMusic());
    *region.GetRegionPtr() = held;
    // Paste the held clip twice: the token stays valid until released.
    EXPECT_TRUE(region.PasteMusic());
    EXPECT_TRUE(region.PasteMusic());
    EXPECT_EQ(EntriesAt(7, 1), 4u);  // two copies of the rest at 1024 merged in
    EXPECT_EQ(Host().Calls("FX_InsertMergeMusic", "token=" + std::to_string(token) + " merge=1 "), 2);

    EXPECT_TRUE(region.ReleaseMusic());
    EXPECT_EQ(region.GetClipToken(), 0u);
    EXPECT_FALSE(region.ReleaseMusic());
    EXPECT_FALSE(region.PasteMusic());
    EXPECT_EQ(Host().Calls("FX_DisposeFinClipFileToken"), 1);

    // Cut takes the entries out of the document; the old token is unknown to the host now.
    ASSERT_TRUE(region.CutMusic());
    EXPECT_NE(region.GetClipToken(), token);
    EXPECT_TRUE(EntriesAt(3, 1) == 0);
    EXPECT_EQ(EntriesAt(7, 1), 1u);  // the rest at 0 lies before the region
    EXPECT_EQ(host_FX_DisposeFinClipFileToken(token, 0x0F000200u), 0);
}

TEST_F(RegionTest, ReleaseKeepsTokenWhenHostRefuses) {
    const EREGION r = Region(1, 1, 0, 1, 1, FX_REGION_END_OF_MEASURE);
    FCMusicRegion region(&r);
    ASSERT_TRUE(region.CopyMusic());
    Host().FailCall("FX_DisposeFinClipFileToken", 1);
    EXPECT_FALSE(region.ReleaseMusic());
    EXPECT_NE(region.GetClipToken(), 0u);
    EXPECT_TRUE(region.ReleaseMusic());
}

TEST_F(RegionTest, SetFullMeasureStackTakesEverySlotOfTheList) {
    Build().Staves({9, 4, 8, 2, 6});
    const EREGION r = Region(3, 2, 0, 3, 2, FX_REGION_END_OF_MEASURE);
    FCMusicRegion region(&r);
    ASSERT_TRUE(region.SetFullMeasureStack());
    EXPECT_EQ(region.GetStartSlot(), 1);
    EXPECT_EQ(region.GetEndSlot(), 5);

    const EREGION unknownList = Region(1, 2, 0, 1, 2, FX_REGION_END_OF_MEASURE, 12);
    FCMusicRegion none(&unknownList);
    EXPECT_FALSE(none.SetFullMeasureStack());
    EXPECT_EQ(none.GetEndSlot(), 1);

    // A list longer than slot numbers reach ends at slot 32767, and the host is asked about
    // slots 1 to 32767 only. Its first staff is staff 1.
    std::vector<int16_t>& longList = Doc().instLists[4];
    for (int slot = 1; slot <= 0x8000; ++slot) longList.push_back(int16_t(1 + (slot - 1) % 200));
    const EREGION onLongList = Region(1, 2, 0, 1, 2, FX_REGION_END_OF_MEASURE, 4);
    FCMusicRegion tall(&onLongList);
    const int asked = Host().Calls("FX_SlotToInst");
    ASSERT_TRUE(tall.SetFullMeasureStack());
    EXPECT_EQ(tall.GetEndSlot(), 32767);
    EXPECT_EQ(Host().Calls("FX_SlotToInst") - asked, 32767);
}

TEST_F(RegionTest, ConvertToGlobalInstrumentList) {
    Build().InstrumentList(2, {5, 7});  // a part: staff 5 on top, then staff 7
    EREGION r = Region(1, 1, 0, 2, 1, FX_REGION_END_OF_MEASURE, 2);
    FCMusicRegion region(&r);
    region.ConvertToGlobalInstrumentList();
    EXPECT_EQ(region.GetRegion().startInstList, 0);
    EXPECT_EQ(region.GetRegion().endInstList, 0);
    EXPECT_EQ(region.GetStartSlot(), 3);  // staff 5 in the global list {7, 3, 5}
    EXPECT_EQ(region.GetEndSlot(), 1);    // staff 7
}

TEST_F(RegionTest, SelectionDocumentAndSettingInDocument) {
    Build().Select(2, 3, 3, 4, 100);
    FCMusicRegion region(nullptr);
    EXPECT_FALSE(region.IsCurrentDocument()) << "made without a record: of no document";
    EXPECT_TRUE(region.SetCurrentSelection());
    EXPECT_EQ(region.GetStartMeasurePos(), 100);
    EXPECT_TRUE(region.IsCurrentDocument());

    Host().FailCall("FX_GetCurERegions", 1);
    Build().Select(1, 5, 1, 5);
    EXPECT_FALSE(region.SetCurrentSelection());
    EXPECT_EQ(region.GetStartMeasure(), 0);  // copied whatever the result: the host filled nothing

    ASSERT_TRUE(region.SetFullDocument());
    EXPECT_EQ(region.GetEndMeasure(), 6);
    EXPECT_EQ(region.GetEndSlot(), 3);
    EXPECT_TRUE(region.SetInDocument());
    EXPECT_EQ(Doc().selection.endMeas, 6);

    host::Document& other = Host().NewDocument();
    Host().SetCurrent(other.number);
    EXPECT_FALSE(region.IsCurrentDocument());
    EXPECT_FALSE(region.SetInDocument());
    EXPECT_EQ(Host().Calls("FX_SetCurERegion"), 1);
}

TEST_F(RegionTest, LayerWantedByMode) {
    Host().ShowOnlyLayers({1, 3});
    struct Case {
        int mode, layer;
        bool wanted;
    };
    const Case cases[] = {
        {-1, 2, true}, {0, 1, true},  {0, 2, false}, {1, 0, true},  {1, 1, false}, {2, 1, true},
        {4, 3, true},  {4, 2, false}, {3, 3, false}, {5, 4, false}, {5, 3, false}, {-2, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerWanted(c.mode, c.layer), c.wanted) << c.mode << "/" << c.layer;
}

TEST(CellTest, OwnsItsKeySignature) {
    struct Counted : __FCBase {
        int* deaths;
        explicit Counted(int* d) : deaths(d) {}
        ~Counted() override { ++*deaths; }
    };
    int deaths = 0;
    {
        FCCell cell(2, 5);
        auto* first = new Counted(&deaths);
        cell.SetKeySignature(first);
        cell.SetKeySignature(first);  // the same key again: kept
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(cell.GetKeySignature(), first);
        cell.SetKeySignature(new Counted(&deaths));  // a new key replaces and frees the old one
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);  // the cell frees the key it holds
}

TEST_F(RegionTest, CellsByMeasureAndStaff) {
    const EREGION r = Region(1, 2, 0, 3, 3, FX_REGION_END_OF_MEASURE);
    FCMusicRegion region(&r);
    FCCells cells;
    cells.ApplyRegion(&region);
    ASSERT_EQ(cells.GetCount(), 6);
    EXPECT_EQ(cells.GetItemAt(0)->GetStaff(), 7);
    EXPECT_EQ(cells.GetItemAt(2)->GetStaff(), 5);
    EXPECT_EQ(cells.GetItemAt(3)->GetMeasure(), 3);

    struct RefuseSecond : FCIteratorHandler {
        int seen = 0;
        bool Iterate(__FCBase*) override { return ++seen != 2; }
    };
    RefuseSecond refuse;
    EXPECT_EQ(cells.ForEachAtStaff(3, &refuse), 1);
    EXPECT_EQ(refuse.seen, 2);
    FCIteratorHandler all;
    EXPECT_EQ(cells.ForEachAtMeasure(3, &all), 3);
    EXPECT_EQ(cells.ForEachAtMeasure(2, &all), 3);  // the first cell's measure
    EXPECT_EQ(cells.ForEachAtStaff(7, &all), 2);    // the first cell's staff
    EXPECT_EQ(cells.ForEachAtStaff(4, &all), 0);
    EXPECT_EQ(cells.ForEachAtMeasure(4, &all), 0);

    cells.ApplyRegion(&region);  // releases what it held first
    EXPECT_EQ(cells.GetCount(), 6);
    FCCells none;
    EXPECT_EQ(none.ForEachAtMeasure(2, &all), 0);
}

}  // namespace
