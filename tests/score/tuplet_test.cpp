/*
 * Checks tuplet records on three levels: the bit codes packed into the style and option words,
 * copying between a tuplet and the tuplet preferences, and browsing the tuplets of a region. The
 * code and copy tests work on records in memory, while the others store records in the fixture's
 * document and load them from there. For browsing, a test adds notes, sets the tuplet flag on
 * their entries and stores tuplet records under the entry numbers. The browser then hands the
 * tuplets it finds to a handler, which notes what it sees and can end the walk by answering false.
 */
#include "framework/score/tuplet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "support/host_fixture.h"

namespace {

using T = FCTuplet;

class TupletTest : public HostTest {
protected:
    // A tuplet record at (entry, incident) whose style word tells it apart.
    void PutTuplet(uint32_t entry, int16_t incident, uint16_t style) {
        EDTTuplet2005 t{};
        t.styleFlags = style;
        // The 32-bit entry number is split over two 16-bit key fields, low half first: 0x00010002
        // would give 2 and then 1. The incident separates several tuplets that start on the same
        // entry.
        host::StoreRecord(
            Doc(), host::MakeRecordId(FX_TUPLET_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16), incident), t);
    }
};

// Notes the style word of each tuplet handed over; answers false from call `stopAt` on.
class Recorder : public FCIteratorHandler {
public:
    // The default limit lies far above the number of tuplets stored in these tests, so a recorder
    // made without an argument does not end a walk.
    explicit Recorder(int stopAt = 1000) : stopAt_(stopAt) {}
    bool Iterate(__FCBase* object) override {
        auto* tuplet = static_cast<FCTuplet*>(object);
        seen.push_back(tuplet->Record().styleFlags);
        // A tuplet without an entry is noted as 0, which keeps both vectors the same length.
        entries.push_back(tuplet->GetNoteEntry() ? tuplet->GetNoteEntry()->GetEntryNumber() : 0);
        // The current tuplet is already in the list when the limit is compared, so with a limit of
        // 3 the third tuplet is recorded and then answered with false.
        return int(seen.size()) < stopAt_;
    }
    std::vector<uint16_t> seen;
    std::vector<uint32_t> entries;

private:
    int stopAt_;
};

TEST(TupletCodes, ReadAndWrittenInTheirOwnBits) {
    struct Read {
        uint16_t style, options;
        int placement, number, shape, appearance;
    };
    // Placement sits in bits 4 to 6 of the style word, so 0x0040 reads as 4, while 0x0050 holds 5,
    // which no member names, and reads as 0. The number style is the low four bits, where 9
    // likewise reads as 0. Shape uses 0x2000 for 1 and 0x1000 for 2; both bits together read as 0.
    // Appearance needs 0x8000, and option bit 0x0010 then turns 1 into 2; without 0x8000 that
    // option bit means nothing.
    for (const Read& c : {Read{0x0000, 0x0000, 0, 0, 0, 0}, Read{0x0050, 0, 0, 0, 0, 0}, Read{0x0040, 0, 4, 0, 0, 0},
                          Read{0x0004, 0, 0, 4, 0, 0}, Read{0x0009, 0, 0, 0, 0, 0}, Read{0x3000, 0, 0, 0, 0, 0},
                          Read{0x2000, 0, 0, 0, 1, 0}, Read{0x1000, 0, 0, 0, 2, 0}, Read{0x0000, 0x0010, 0, 0, 0, 0},
                          Read{0x8000, 0x0000, 0, 0, 0, 1}, Read{0x8000, 0x0010, 0, 0, 0, 2}}) {
        FCTuplet t;
        t.Record().styleFlags = c.style;
        t.Record().optionFlags = c.options;
        EXPECT_EQ(t.GetPlacementMode(), c.placement) << std::hex << c.style;
        EXPECT_EQ(t.GetNumberStyle(), c.number) << std::hex << c.style;
        EXPECT_EQ(t.GetShapeStyle(), c.shape) << std::hex << c.style;
        EXPECT_EQ(t.GetAppearanceMode(), c.appearance) << std::hex << c.style << " " << c.options;
    }

    // Starting with all bits set shows that a setter clears its whole field before writing. The
    // unnamed placement 7 clears 0x0070, leaving 0xFF8F, and placement 3 then adds 0x0030 for
    // 0xFFBF. Number style 9 clears the low four bits in the same way.
    FCTuplet t;
    t.Record().styleFlags = 0xFFFF;
    t.SetPlacementMode(T::PLACEMENTMODE(7));
    EXPECT_EQ(t.Record().styleFlags, 0xFF8F);
    t.SetPlacementMode(T::TUPLET_PLACEMENT_3);
    EXPECT_EQ(t.Record().styleFlags, 0xFFBF);
    t.SetNumberStyle(T::NUMBERSTYLE(9));
    EXPECT_EQ(t.Record().styleFlags, 0xFFB0);
    t.SetNumberStyle(T::TUPLET_NUMBER_2);
    EXPECT_EQ(t.Record().styleFlags, 0xFFB2);

    // Every named code goes into its own bits, whatever the others hold.
    struct Write {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(FCTuplet&);
        uint16_t style, options;
    };
    for (const Write& c : {
             Write{[](FCTuplet& x) { x.SetPlacementMode(T::TUPLET_PLACEMENT_0); }, 0x0F8F, 0x0000},
             Write{[](FCTuplet& x) { x.SetPlacementMode(T::TUPLET_PLACEMENT_1); }, 0x0F9F, 0x0000},
             Write{[](FCTuplet& x) { x.SetPlacementMode(T::TUPLET_PLACEMENT_2); }, 0x0FAF, 0x0000},
             Write{[](FCTuplet& x) { x.SetPlacementMode(T::TUPLET_PLACEMENT_4); }, 0x0FCF, 0x0000},
             Write{[](FCTuplet& x) { x.SetNumberStyle(T::TUPLET_NUMBER_0); }, 0x0FF0, 0x0000},
             Write{[](FCTuplet& x) { x.SetNumberStyle(T::TUPLET_NUMBER_1); }, 0x0FF1, 0x0000},
             Write{[](FCTuplet& x) { x.SetNumberStyle(T::TUPLET_NUMBER_3); }, 0x0FF3, 0x0000},
             Write{[](FCTuplet& x) { x.SetNumberStyle(T::TUPLET_NUMBER_4); }, 0x0FF4, 0x0000},
             Write{[](FCTuplet& x) { x.SetShapeStyle(T::TUPLET_SHAPE_0); }, 0x0FFF, 0x0000},
             Write{[](FCTuplet& x) { x.SetAppearanceMode(T::TUPLET_APPEARANCE_0); }, 0x0FFF, 0x0000},
             Write{[](FCTuplet& x) { x.SetAppearanceMode(T::TUPLET_APPEARANCE_1); }, 0x8FFF, 0x0000},
         }) {
        // A new tuplet for each row keeps one setter's result out of the next. From 0x0FFF,
        // placement 1 clears 0x0070 and adds 0x0010, giving 0x0F9F. The shape and appearance bits
        // start clear, so code 0 of either leaves the word as it was.
        FCTuplet x;
        x.Record().styleFlags = 0x0FFF;
        c.set(x);
        EXPECT_EQ(x.Record().styleFlags, c.style);
        EXPECT_EQ(x.Record().optionFlags, c.options);
    }

    // The two shape bits exclude each other: going from shape 2 to shape 1 has to drop 0x1000 as
    // well as set 0x2000. The unnamed code 5 drops both.
    t.Record().styleFlags = 0;
    t.SetShapeStyle(T::TUPLET_SHAPE_2);
    EXPECT_EQ(t.Record().styleFlags, 0x1000);
    EXPECT_EQ(t.GetShapeStyle(), T::TUPLET_SHAPE_2);
    t.SetShapeStyle(T::TUPLET_SHAPE_1);
    EXPECT_EQ(t.Record().styleFlags, 0x2000);
    t.SetShapeStyle(T::SHAPESTYLE(5));
    EXPECT_EQ(t.Record().styleFlags, 0x0000);

    // A leftover option bit does not count while 0x8000 is clear, but setting appearance 1 must
    // remove it, or the tuplet would read back as appearance 2. The unnamed code 3 clears the bits
    // in both words.
    t.Record().optionFlags = 0x0010;
    EXPECT_EQ(t.GetAppearanceMode(), T::TUPLET_APPEARANCE_0);
    t.SetAppearanceMode(T::TUPLET_APPEARANCE_1);
    EXPECT_EQ(t.Record().styleFlags, 0x8000);
    EXPECT_EQ(t.Record().optionFlags, 0x0000);
    t.SetAppearanceMode(T::TUPLET_APPEARANCE_2);
    EXPECT_EQ(t.Record().optionFlags, 0x0010);
    t.SetAppearanceMode(T::APPEARANCEMODE(3));
    EXPECT_EQ(t.Record().styleFlags, 0x0000);
    EXPECT_EQ(t.Record().optionFlags, 0x0000);
}

TEST(TupletPreferences, CopiedToAndFromTuplets) {
    FCTupletPrefs prefs;
    // The reference gives direct access to the record inside the object, so fields can be set here
    // without going through the setters.
    EDTTuplet2005& p = prefs.Record();
    p.optionFlags = 0x001F;  // every option, appearance's second bit
    p.pairA[0] = 11;
    p.pairA[1] = 12;
    p.pairB[0] = 13;
    p.pairB[1] = 14;
    p.styleFlags = uint16_t(0x8000 | 0x4000 | 0x2000 | 0x0FF0 | 0x0003);  // placement 7: no member
    for (int i = 0; i < 5; ++i) p.words[i] = int16_t(20 + i);

    FCTuplet tuplet;
    EDTTuplet2005& t = tuplet.Record();
    // Distinct values in these bytes would reveal a copy that overwrites the whole record instead
    // of moving single fields.
    for (int i = 0; i < 8; ++i) t.uninterpreted[i] = uint8_t(i + 1);
    t.pairA[0] = -1;
    t.pairA[1] = -2;
    t.optionFlags = 0x0100;  // a bit no operation moves
    // The tuplet starts with placement 3, so the check below also shows that an unnamed placement
    // in the preferences resets the old one rather than leaving it.
    t.styleFlags = 0x0030;
    // The second argument decides whether pairA is copied too; with false the tuplet keeps its own
    // -1 and -2. The option bits are merged: 0x0100 stays and 0x001F is added, giving 0x011F.
    prefs.ChangeTuplet(&tuplet, false);
    EXPECT_EQ(t.pairA[0], -1);
    EXPECT_EQ(t.pairA[1], -2);
    EXPECT_EQ(t.pairB[0], 13);
    EXPECT_EQ(t.pairB[1], 14);
    EXPECT_EQ(t.optionFlags, 0x011F);
    EXPECT_EQ(t.styleFlags, 0x8000 | 0x4000 | 0x2000 | 0x0F80 | 0x0003);  // placement read as 0
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.words[i], 20 + i);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.uninterpreted[i], i + 1);
    prefs.ChangeTuplet(&tuplet, true);
    EXPECT_EQ(t.pairA[0], 11);
    EXPECT_EQ(t.pairA[1], 12);

    // Back: a number-style code no member names arrives as 0.
    t.styleFlags = 0x0009 | 0x1000;
    t.pairA[0] = 99;
    t.optionFlags = 0x0002;
    FCTupletPrefs copy;
    copy.Record().pairA[0] = 7;
    copy.Record().styleFlags = 0x000F;
    // The low five option bits are replaced and the rest kept: 0x011D without 0x001F leaves
    // 0x0100, and the tuplet's 0x0002 makes it 0x0102.
    copy.Record().optionFlags = 0x011D;
    copy.CopyFromTuplet(&tuplet, false);
    EXPECT_EQ(copy.GetNumberStyle(), T::TUPLET_NUMBER_0);
    EXPECT_EQ(copy.Record().styleFlags, 0x1000);
    EXPECT_EQ(copy.Record().optionFlags, 0x0102);
    EXPECT_EQ(copy.GetShapeStyle(), T::TUPLET_SHAPE_2);
    EXPECT_EQ(copy.Record().pairA[0], 7);
    copy.CopyFromTuplet(&tuplet, true);
    EXPECT_EQ(copy.Record().pairA[0], 99);

    // The caller owns the clone. The dynamic cast checks that its real type is the preferences
    // class and not just the base.
    std::unique_ptr<__FCBaseData> made(copy.CreateClone());
    auto* cloned = dynamic_cast<FCTupletPrefs*>(made.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->Record().optionFlags, 0x0102);
    EXPECT_EQ(cloned->Record().pairA[0], 99);

    // Each of the four options has its own bit in the low half-byte. Turning two off must leave
    // the other two alone, here 0x000A.
    FCTupletPrefs options;
    options.SetAvoidStaff(true);
    options.SetAlwaysFlat(true);
    options.SetBracketFullDuration(true);
    options.SetCenterUsingDuration(true);
    EXPECT_EQ(options.Record().optionFlags, 0x000F);
    options.SetAlwaysFlat(false);
    options.SetCenterUsingDuration(false);
    EXPECT_EQ(options.Record().optionFlags, 0x000A);
}

TEST_F(TupletTest, PreferencesLoadFromTheDocument) {
    EDTTuplet2005 stored{};
    // 0x2042 combines shape 1 (0x2000), placement 4 (0x0040) and number style 2.
    stored.styleFlags = 0x2042;
    host::StoreRecord(Doc(), host::MakeRecordId(FX_TUPLET_PREFS_TAG, 1), stored);
    FCTupletPrefs prefs;
    ASSERT_TRUE(prefs.LoadFirst());
    EXPECT_EQ(prefs.GetPlacementMode(), T::TUPLET_PLACEMENT_4);
    EXPECT_EQ(prefs.GetNumberStyle(), T::TUPLET_NUMBER_2);
    EXPECT_EQ(prefs.GetShapeStyle(), T::TUPLET_SHAPE_1);
}

TEST_F(TupletTest, BrowsingPartialRegionsAndStopping) {
    // Staff 1, measure 1: tuplets at 0 (one), 2048 (three) and 3072 (one); the entry at 1024
    // has the flag but no record.
    Build().Staves({1}).Measures(2);
    const host::FrameId cell{1, 1, 0};
    uint32_t numbers[4];
    for (int i = 0; i < 4; ++i) {
        Build().Notes(cell, 1024 * i, 1024, {0});
        // Storing a tuplet record does not mark the entry, so the flag is set by hand. The entry
        // number is kept because the tuplet records are keyed by it.
        Doc().frames[cell].entries.back().flags |= FX_ENTRY_TUPLET;
        numbers[i] = Doc().frames[cell].entries.back().entryNumber;
    }
    PutTuplet(numbers[0], 0, 0x0001);
    PutTuplet(numbers[2], 0, 0x0021);
    PutTuplet(numbers[2], 1, 0x0022);
    PutTuplet(numbers[2], 2, 0x0023);
    PutTuplet(numbers[3], 0, 0x0031);
    PutTuplet(numbers[3], 2, 0x0033);  // after a gap: never reached
    Build().Rest({1, 2, 0}, 0, 4096);  // measure 2: no tuplet flag anywhere

    FCBrowserTuplets browser;
    EXPECT_EQ(browser.FindFirst(nullptr), nullptr);
    // A cell takes the measure first and then the staff, the reverse of the frame id above.
    FCCell first(1, 1), second(2, 1);
    {
        const EREGION whole = host::MakeRegion(1, 1, 0, 1, 2);
        FCMusicRegion region(&whole);
        Recorder all;
        EXPECT_TRUE(browser.RegionIterateCellHandler(&first, &all, &region));
        EXPECT_EQ(all.seen, (std::vector<uint16_t>{0x0001, 0x0021, 0x0022, 0x0023, 0x0031}));
        EXPECT_EQ(all.entries.front(), numbers[0]);
        Recorder none;
        // A cell without tuplets still answers true; false is kept for a handler that asked to
        // stop.
        EXPECT_TRUE(browser.RegionIterateCellHandler(&second, &none, &region));
        EXPECT_TRUE(none.seen.empty());
        // Three tuplets on one entry, the third answered false: the later entry is not looked at.
        Recorder stop(3);
        EXPECT_FALSE(browser.RegionIterateCellHandler(&first, &stop, &region));
        EXPECT_EQ(stop.seen, (std::vector<uint16_t>{0x0001, 0x0021, 0x0022}));
    }
    {
        // From 1024 to 2047: the flagged entry without a record is passed over.
        const EREGION part = host::MakeRegion(1, 1, 1024, 1, 1, 2047);
        FCMusicRegion region(&part);
        Recorder seen;
        EXPECT_TRUE(browser.RegionIterateCellHandler(&first, &seen, &region));
        EXPECT_TRUE(seen.seen.empty());
        // Over the whole region, the walk of the base visits both cells.
        const EREGION tail = host::MakeRegion(1, 1, 2048, 1, 2);
        FCMusicRegion later(&tail);
        Recorder walked;
        // The result counts cells, not tuplets: two cells are visited while four tuplets are
        // handed over. The tuplet at 0 lies before the region's start and is left out.
        EXPECT_EQ(browser.ForEachInRegion(&walked, &later), 2);
        EXPECT_EQ(walked.seen, (std::vector<uint16_t>{0x0021, 0x0022, 0x0023, 0x0031}));
    }
    // Frames loaded while browsing must be given back, even after the walk that was stopped early,
    // and browsing must not save any frame.
    EXPECT_EQ(Host().OutstandingFrames(), 0);
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 0);
}

// Staff numbers that are not slots (9 above 4), tuplets in measures 2 and 3: each tuplet comes
// with the staff and measure of its cell, and a clone keeps them.
class Places : public FCIteratorHandler {
public:
    bool Iterate(__FCBase* object) override {
        auto* tuplet = static_cast<FCTuplet*>(object);
        places.push_back({tuplet->GetStaff(), tuplet->GetMeasure(), tuplet->Record().styleFlags});
        EXPECT_EQ(tuplet->GetNoteEntry()->GetStaff(), tuplet->GetStaff());
        EXPECT_EQ(tuplet->GetNoteEntry()->GetMeasure(), tuplet->GetMeasure());
        // Only the first tuplet is cloned. The test reads the clone after the walk has ended, so
        // it has to carry its own staff and measure.
        if (!clone) clone.reset(static_cast<FCTuplet*>(tuplet->CreateClone()));
        return true;
    }
    struct Place {
        int staff, measure;
        uint16_t style;
        bool operator==(const Place& o) const { return staff == o.staff && measure == o.measure && style == o.style; }
    };
    std::vector<Place> places;
    std::unique_ptr<FCTuplet> clone;
};

TEST_F(TupletTest, BrowsedTupletsKnowTheirStaffAndMeasure) {
    Build().Staves({9, 4}).Measures(3);
    const struct {
        host::FrameId cell;
        uint16_t style;
    } tuplets[] = {{{9, 2, 0}, 0x0001}, {{4, 2, 0}, 0x0002}, {{4, 3, 0}, 0x0003}};
    for (const auto& t : tuplets) {
        Build().Notes(t.cell, 0, 1024, {0});
        Doc().frames[t.cell].entries.back().flags |= FX_ENTRY_TUPLET;
        PutTuplet(Doc().frames[t.cell].entries.back().entryNumber, 0, t.style);
    }
    const EREGION whole = host::MakeRegion(1, 1, 0, 2, 3);
    FCMusicRegion region(&whole);
    FCBrowserTuplets browser;
    Places seen;
    // Two slots times three measures make six cells, although only three of them hold tuplets.
    // Staff 9 comes before staff 4 because it stands in the first slot.
    EXPECT_EQ(browser.ForEachInRegion(&seen, &region), 6);
    EXPECT_EQ(seen.places, (std::vector<Places::Place>{{9, 2, 0x0001}, {4, 2, 0x0002}, {4, 3, 0x0003}}));
    ASSERT_NE(seen.clone, nullptr);
    EXPECT_EQ(seen.clone->GetStaff(), 9);
    EXPECT_EQ(seen.clone->GetMeasure(), 2);
    EXPECT_EQ(seen.clone->Record().styleFlags, 0x0001);
    FCTuplet loaded;
    EXPECT_EQ(loaded.GetStaff(), 0);
    EXPECT_EQ(loaded.GetMeasure(), 0);
}

TEST_F(TupletTest, BrowsingTakesFlaggedEntriesOfTheShownLayers) {
    // Staff 3, measure 2: a tuplet record on an entry without the flag (not a tuplet), one in
    // layer index 1 (shown) and one in layer index 2 (hidden).
    Build().Staves({3}).Measures(2);
    Host().shownLayers = {true, true, false, true};
    uint32_t numbers[3];
    const host::FrameId cells[3] = {{3, 2, 0}, {3, 2, 1}, {3, 2, 2}};
    for (int i = 0; i < 3; ++i) {
        Build().Notes(cells[i], 0, 1024, {0});
        if (i > 0) Doc().frames[cells[i]].entries.back().flags |= FX_ENTRY_TUPLET;
        numbers[i] = Doc().frames[cells[i]].entries.back().entryNumber;
        // The style word carries the layer index, so 0x0041 in the result can only come from layer
        // index 1.
        PutTuplet(numbers[i], 0, uint16_t(0x0040 + i));
    }
    FCBrowserTuplets browser;
    FCCell cell(2, 3);
    const EREGION whole = host::MakeRegion(1, 2, 0, 1, 2);  // slot 1 holds staff 3
    FCMusicRegion region(&whole);
    Recorder seen;
    EXPECT_TRUE(browser.RegionIterateCellHandler(&cell, &seen, &region));
    EXPECT_EQ(seen.seen, (std::vector<uint16_t>{0x0041}));
    EXPECT_EQ(seen.entries, (std::vector<uint32_t>{numbers[1]}));
    EXPECT_EQ(Host().OutstandingFrames(), 0);
    // Nothing to walk: the region walk goes on.
    EXPECT_TRUE(browser.RegionIterateCellHandler(nullptr, &seen, &region));
    EXPECT_TRUE(browser.RegionIterateCellHandler(&cell, nullptr, &region));
    EXPECT_TRUE(browser.RegionIterateCellHandler(&cell, &seen, nullptr));
    // The size is still 1, so the three calls with a null argument handed over nothing.
    EXPECT_EQ(seen.seen.size(), 1u);
}

TEST_F(TupletTest, SavingANewTupletSetsTheEntrysFlag) {
    EXENTRY record{};
    record.entryNumber = 12;
    // The entry works on the local record, which is why the flag set by saving can be read from
    // that record at the end.
    FCNoteEntry entry(&record, nullptr);
    FCTuplet tuplet;
    EXPECT_FALSE(tuplet.SaveNew());  // no entry connected
    tuplet.SetNoteEntry(&entry);
    // Incident 0 of entry 12 is taken before the save, so the new tuplet has to go to incident 1
    // instead of replacing it.
    PutTuplet(12, 0, 0x0001);
    ASSERT_TRUE(tuplet.LoadFirst());
    EXPECT_TRUE(tuplet.SaveNew());
    EXPECT_EQ(tuplet.GetIncident(), 1);
    EXPECT_EQ(record.flags, FX_ENTRY_TUPLET);
}

}  // namespace
