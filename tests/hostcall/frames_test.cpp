/*
 * Follows note frames through their wrappers: first CleanTGF on frames in plain memory, then the
 * way from load through insert, delete and save to free. Changes to a loaded frame reach the
 * document only through FX_SaveTGF. The wrappers that save, insert, delete or reduce clean the
 * frame before the host call, but leave it alone when the host lacks the function. Insert and
 * delete replace the entry array, so entry pointers must be fetched again afterwards.
 * LoadedTGFCounter follows the calls, not their success, and can differ from the host's own count
 * of outstanding frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/services.h"
#include "hostcall/frames.h"
#include "hostcall/fx_services.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"

namespace {

constexpr uint32_t V = FX_FRAMEWORK_VERSION;

// A frame in plain memory, entry array sized exactly (so ASan sees any walk past it).
struct LocalFrame {
    // The frame points into this vector, so Point has to run again after anything that reallocates
    // or resizes it. A copied LocalFrame would still point at the original's entries.
    std::vector<EXENTRY> entries;
    EXTGF2005a frame{};
    explicit LocalFrame(std::vector<EXENTRY> e) : entries(std::move(e)) { Point(); }
    void Point() {
        frame.entries = FramePointer(entries.empty() ? nullptr : entries.data());
        frame.entryCount = int16_t(entries.size());
    }
    EXENTRY& operator[](size_t i) { return entries[i]; }
};

// Sets up damage for CleanTGF to repair. The displacement holds the note's index, which shows
// later that notes kept their places. At most 12 IDs fit the record, and there is no check.
EXENTRY EntryWithIds(std::vector<int16_t> ids) {
    EXENTRY e{};
    e.flags = FX_ENTRY_NOTE;
    e.duration = 1024;
    e.position = 512;
    e.clefIndex = 3;
    // Unused slots hold leftovers that cleaning must clear; their IDs (0x2B2B) are higher than
    // any in use and must not count.
    std::memset(e.notes, 0x2B, sizeof e.notes);
    e.noteCount = int16_t(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        e.notes[i] = EXNOTE{};
        e.notes[i].displacement = int16_t(i);
        e.notes[i].noteID = ids[i];
        e.notes[i].noteFlags = FX_NOTE_CREATED | FX_NOTE_TIE | FX_NOTE_ID_COPY;  // stale ID copy
    }
    return e;
}

bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST(CleanTGF, RepairsNoteIdsAndKeepsTheFlagCopyInStep) {
    struct Case {
        std::vector<int16_t> in, out;
    };
    // A note gets a new ID if its own is 0 or comes again in a later note; the new ID is one above
    // the highest so far, counted from 0. With {2, 0, 2} the first 2 becomes 3, the 0 becomes 4,
    // and the last 2 stays. With {-4, -4} the first becomes 1, as negative IDs do not raise the
    // highest, and the last keeps -4.
    const Case
        cases[] =
            {
                {{0, 0}, {1, 2}},
                {{3, 3}, {4, 3}},
                {{2, 0, 2}, {3, 4, 2}},
                {{1, 2, 3}, {1, 2, 3}},
                {{31, 0}, {31, 32}},
                {{-4, -4}, {1, -4}},
                {{5}, {5}},
                {{7, 7, 7}, {8, 9, 7}},
                {{0x2B2B}, {0x2B2B}},  // the leftovers beyond the count share the ID: not compared
            };
    for (const Case& c : cases) {
        LocalFrame f({EntryWithIds(c.in)});
        CleanTGF(&f.frame, true);
        const EXENTRY& e = f[0];
        SCOPED_TRACE(testing::PrintToString(c.in));
        ASSERT_EQ(e.noteCount, int16_t(c.in.size()));
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(e.notes[i].noteID, c.out[i]);
            // Widened before the shift, so -4 is shifted as 0xFFFFFFFC and the mask drops what
            // does not fit.
            EXPECT_EQ(+e.notes[i].noteFlags & FX_NOTE_ID_COPY, (uint32_t(c.out[i]) << 16) & FX_NOTE_ID_COPY);
            EXPECT_EQ(+e.notes[i].noteFlags & ~FX_NOTE_ID_COPY, FX_NOTE_CREATED | FX_NOTE_TIE) << "other bits stay";
            EXPECT_EQ(e.notes[i].displacement, int16_t(i));
        }
        EXPECT_TRUE(AllZero(&e.notes[c.in.size()], sizeof(EXNOTE) * (FX_MAX_NOTES - c.in.size())));
        EXPECT_EQ(+e.flags, FX_ENTRY_NOTE);
        EXPECT_EQ(+e.position, 512);
        EXPECT_EQ(e.clefIndex, 3);
    }
}

// The copy has no room for bit 5 of an ID: 31 fits whole as 0x1F, while 32 is shifted to 0x200000,
// outside the mask, and leaves 0. The copy alone cannot tell 32 from 0.
TEST(CleanTGF, IdCopiesOf31And32) {
    LocalFrame f({EntryWithIds({31, 0})});
    CleanTGF(&f.frame, true);
    EXPECT_EQ((+f[0].notes[0].noteFlags & FX_NOTE_ID_COPY) >> 16, 0x1Fu);
    EXPECT_EQ((+f[0].notes[1].noteFlags & FX_NOTE_ID_COPY) >> 16, 0u);
}

// Cleaning a rest twice is not the same as cleaning it once. The first pass sees no notes and adds
// a record with ID 0 and no ID copy; the second sees one note with ID 0 and numbers it 1, which
// puts 0x10000 into the flags beside the created bit.
TEST(CleanTGF, RestGetsTheDefaultRecordAndASecondCleaningNumbersIt) {
    EXENTRY rest = host::MakeRestEntry(0, 1024);
    rest.flags = FX_ENTRY_STEM_UP;  // not floating yet
    LocalFrame f({rest});
    CleanTGF(&f.frame, true);
    EXPECT_EQ(f[0].noteCount, 1);
    EXPECT_EQ(+f[0].flags, FX_ENTRY_STEM_UP | FX_ENTRY_FLOATING_REST);
    EXPECT_EQ(+f[0].notes[0].noteFlags, FX_NOTE_CREATED);
    EXPECT_EQ(f[0].notes[0].noteID, 0);
    EXPECT_EQ(f[0].notes[0].displacement, 0);
    EXPECT_TRUE(AllZero(&f[0].notes[1], sizeof(EXNOTE) * 11));

    const EXENTRY once = f[0];
    CleanTGF(&f.frame, true);
    EXPECT_EQ(f[0].notes[0].noteID, 1);
    EXPECT_EQ(+f[0].notes[0].noteFlags, 0x80010000u);
    EXENTRY expected = once;
    expected.notes[0].noteID = 1;
    expected.notes[0].noteFlags = 0x80010000u;
    EXPECT_EQ(std::memcmp(&f[0], &expected, sizeof expected), 0) << "nothing else changes";
}

// With twelve notes the slots are full, so a clearing that ran one record too far would hit the
// position, hence the check for 512.
TEST(CleanTGF, TwelveNotesZeroNothingAndEveryEntryIsCleaned) {
    std::vector<int16_t> ids;
    for (int16_t i = 1; i <= 12; ++i) ids.push_back(i);
    LocalFrame f({EntryWithIds(ids), host::MakeRestEntry(1024, 512), EntryWithIds({0})});
    CleanTGF(&f.frame, true);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f[0].notes[i].noteID, i + 1);
    EXPECT_EQ(+f[0].position, 512);
    EXPECT_EQ(f[1].noteCount, 1);
    EXPECT_EQ(f[2].notes[0].noteID, 1);
}

// Uses rests because a cleaning would visibly change them, by adding a note record. The null array
// comes with a count of 3, so the count alone cannot be the guard.
TEST(CleanTGF, FramesWithoutWalkableEntriesAreNotTouched) {
    const EXENTRY rest = host::MakeRestEntry(0, 1024);
    LocalFrame empty({rest});
    empty.frame.entryCount = 0;
    LocalFrame negative({rest});
    negative.frame.entryCount = -1;
    EXTGF2005a nullArray{};
    nullArray.entryCount = 3;
    CleanTGF(&empty.frame, true);
    CleanTGF(&negative.frame, true);
    CleanTGF(&nullArray, true);
    CleanTGF(nullptr, true);
    EXPECT_EQ(std::memcmp(&empty[0], &rest, sizeof rest), 0);
    EXPECT_EQ(std::memcmp(&negative[0], &rest, sizeof rest), 0);
}

TEST(CleanTGF, NoteCountsOutsideTheRecordAreBoundedAndRepaired) {
    // Heap entries sized exactly: a walk past the 12 note records would run into the
    // position and clef fields, a walk past the entry into ASan's red zone.
    struct Case {
        int16_t count;
        int16_t repaired;
    };
    for (const Case c : {Case{13, 12}, Case{32767, 12}, Case{-1, 1}, Case{-32768, 1}}) {
        SCOPED_TRACE(c.count);
        std::vector<int16_t> ids(12, 0);
        EXENTRY e = EntryWithIds(ids);
        // Set after the entry is built, because EntryWithIds takes the count from the ID list.
        e.noteCount = c.count;
        LocalFrame f({e});
        CleanTGF(&f.frame, true);
        EXPECT_EQ(f[0].noteCount, c.repaired);
        EXPECT_EQ(+f[0].position, 512);
        EXPECT_EQ(f[0].clefIndex, 3);
        if (c.count > 12) {
            for (int i = 0; i < 12; ++i) EXPECT_EQ(f[0].notes[i].noteID, i + 1);
        } else {  // taken as a rest without notes: the default record
            EXPECT_EQ(+f[0].notes[0].noteFlags, FX_NOTE_CREATED);
            EXPECT_TRUE(+f[0].flags & FX_ENTRY_FLOATING_REST);
        }
    }
}

// ---- Through the host ----

class Frames : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Build().Staves({5, 2}).Measures(2);
        Build().Rest({2, 1, 0}, 0, 1024).Notes({2, 1, 0}, 1024, 1024, {3, 5}).Rest({2, 1, 0}, 2048, 2048);
    }
    EXTGF2005a* Load() { return FX_LoadTGF(0, FX_InstToSlot(2, 0, V), 1, 0, 1, V); }
    std::vector<EXENTRY>& Stored() { return Doc().frames[{2, 1, 0}].entries; }
};

// Two rounds: -7 is saved and arrives in the document; 40 is written into a second loaded frame
// that is freed unsaved, and the document keeps -7. The loaded entries are thus a copy.
TEST_F(Frames, SaveReachesTheDocumentAndFreeWithoutSaveLosesTheChange) {
    EXTGF2005a* frame = Load();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->slot, 2);
    EXPECT_EQ(frame->measure, 1);
    ASSERT_EQ(frame->entryCount, 3);
    EXPECT_EQ(LoadedTGFCounter, 1);
    EXPECT_EQ(Host().OutstandingFrames(), 1);

    FrameEntries(frame)[1].notes[0].displacement = -7;
    ASSERT_EQ(FX_SaveTGF(frame, V), 1);
    EXPECT_EQ(Stored()[1].notes[0].displacement, -7);
    EXPECT_EQ(Stored()[0].noteCount, 1) << "saved cleaned: the rest has its default record";
    FX_FreeTGF(frame, V);
    EXPECT_EQ(LoadedTGFCounter, 0);
    EXPECT_EQ(Host().OutstandingFrames(), 0);

    frame = Load();
    FrameEntries(frame)[1].notes[0].displacement = 40;
    FX_FreeTGF(frame, V);
    EXPECT_EQ(Stored()[1].notes[0].displacement, -7);
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 1);
    EXPECT_EQ(LoadedTGFCounter, 0);
}

TEST_F(Frames, InsertAndDeleteCleanFirstAndMoveTheArray) {
    EXTGF2005a* frame = Load();
    // Kept only to compare addresses: an insert or delete moves the array, so an old pointer must
    // not be read through.
    EXENTRY* before = FrameEntries(frame);
    // Two new entries at index 1 make 3 + 2 = 5, and the notes move from index 1 to 3. Deleting
    // index 2 then leaves 4, with the notes at index 2.
    ASSERT_EQ(FX_InsertEXENTRY(frame, 1, 2, V), 1);
    EXENTRY* after = FrameEntries(frame);
    EXPECT_NE(after, before);
    ASSERT_EQ(frame->entryCount, 5);
    EXPECT_EQ(after[0].noteCount, 1) << "cleaned before the host call";
    EXPECT_EQ(after[1].noteCount, 0) << "the host's new entries come after the cleaning";
    EXPECT_EQ(+after[1].entryNumber, 0u);
    EXPECT_EQ(after[3].duration, 1024);

    after[1].duration = 256;
    after[2].duration = 256;
    ASSERT_EQ(FX_DeleteEXENTRY(frame, 2, 1, V), 1);
    EXPECT_NE(FrameEntries(frame), after);
    ASSERT_EQ(frame->entryCount, 4);
    EXPECT_EQ(FrameEntries(frame)[2].duration, 1024);
    EXPECT_EQ(FrameEntries(frame)[1].noteCount, 1) << "the inserted entry was cleaned by the delete";

    ASSERT_EQ(FX_SaveTGF(frame, V), 1);
    FX_FreeTGF(frame, V);
    ASSERT_EQ(Stored().size(), 4u);
    EXPECT_NE(+Stored()[1].entryNumber, 0u) << "numbered on save";
    EXPECT_NE(+Stored()[1].entryNumber, +Stored()[0].entryNumber);
    EXPECT_NE(+Stored()[1].entryNumber, +Stored()[2].entryNumber);
}

// The host's own bounds checks hold for any 32-bit index and count a caller may pass.
TEST_F(Frames, HostRefusesRangesBeyondTheFrame) {
    EXTGF2005a* frame = Load();
    ASSERT_NE(frame, nullptr);
    EXENTRY* entries = FrameEntries(frame);
    struct Case {
        int32_t index, count;
    };
    // Calls the host_ functions directly, so no wrapper stands before the checks. For {1,
    // INT32_MAX} the sum of index and count would overflow 32 bits; {4, 1} starts beyond the
    // append position 3; {0, 32766} would make 32769 entries, more than a signed 16-bit count can
    // hold.
    for (const Case c : {Case{1, INT32_MAX}, Case{INT32_MAX, 1}, Case{4, 1}, Case{0, 32766}}) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.count);
        EXPECT_EQ(host_FX_InsertEXENTRY(frame, c.index, c.count, V), 0);
        EXPECT_EQ(host_FX_DeleteEXENTRY(frame, c.index, c.count, V), 0);
        EXPECT_EQ(FrameEntries(frame), entries) << "nothing moved";
        EXPECT_EQ(frame->entryCount, 3);
    }
    EXPECT_EQ(host_FX_DeleteEXENTRY(frame, 1, 2, V), 1) << "up to the last entry";
    EXPECT_EQ(frame->entryCount, 1);
    // Index 1 equals the count here, which means append; 1 + 32766 = 32767 just fits the count.
    EXPECT_EQ(host_FX_InsertEXENTRY(frame, 1, 32766, V), 1) << "up to the largest count";
    EXPECT_EQ(frame->entryCount, 32767);
    FX_FreeTGF(frame, V);
}

TEST_F(Frames, FramesTooLongForTheirCountsAreNotHandedOut) {
    Stored().resize(65537);  // would read as one entry, and be saved as one
    EXPECT_EQ(Load(), nullptr);
    Stored().resize(0x7FFF);
    EXTGF2005a* frame = Load();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->entryCount, 0x7FFF);
    FX_FreeTGF(frame, V);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

// A load raises the counter even when it fails, and a failed load leaves no frame to free, so its
// count stays: 1, then 2, then up to 3 and back to 2 for the load that works.
TEST_F(Frames, FailedLoadsCountForGood) {
    Host().FailCall("FX_LoadTGF", 1);
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(LoadedTGFCounter, 1);
    EXPECT_EQ(FX_LoadTGF(0, 1, 99, 0, 1, V), nullptr) << "no such measure";
    EXPECT_EQ(LoadedTGFCounter, 2);
    EXTGF2005a* frame = Load();
    FX_FreeTGF(frame, V);
    EXPECT_EQ(LoadedTGFCounter, 2);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

// A failed save does not release the frame; the caller still has to free it.
TEST_F(Frames, SaveFailureIsReported) {
    EXTGF2005a* frame = Load();
    Host().FailCall("FX_SaveTGF", 1);
    EXPECT_EQ(FX_SaveTGF(frame, V), 0);
    FX_FreeTGF(frame, V);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

// Host functions that record what they were handed.
struct Seen {
    // The functions below are plain function pointers to the host module, without a context
    // argument, so what they see has to go into this global.
    uint32_t args[5];
    bool frameClean;
} seen;

EXTGF2005a* WINAPI SpyLoad(uint32_t instList, int32_t slot, int32_t measure, int32_t layer, int32_t mode, uint32_t) {
    const int32_t values[] = {int32_t(instList), slot, measure, layer, mode};
    std::memcpy(seen.args, values, sizeof values);
    return nullptr;
}
int16_t WINAPI SpyRange(EXTGF2005a*, int32_t index, int32_t count, uint32_t) {
    seen.args[0] = uint32_t(index);
    seen.args[1] = uint32_t(count);
    return 1;
}
int16_t WINAPI SpyReduce(EXTGF2005a* frame, uint32_t) {
    // Looks at the frame during the host call, since its state afterwards would not show when it
    // was cleaned.
    seen.frameClean = FrameEntries(frame)[0].noteCount == 1 && FrameEntries(frame)[0].notes[0].noteID == 1;
    return 1;
}

TEST_F(Frames, ArgumentsAreWidenedAsTheHostExpects) {
    platform::Module* m = platform::FindModule("FINALE.EXE");
    // Replaced before the wrappers are first called, because a wrapper keeps the address from its
    // first lookup.
    m->functions["FX_LoadTGF"] = reinterpret_cast<void*>(&SpyLoad);
    m->functions["FX_InsertEXENTRY"] = reinterpret_cast<void*>(&SpyRange);
    // 0x8001 has its top bit set, so a wrong sign extension would show as 0xFFFF8001; the negative
    // values test the opposite mistake.
    EXPECT_EQ(FX_LoadTGF(0x8001, -2, -3, 1, -1, V), nullptr);
    EXPECT_EQ(seen.args[0], 0x00008001u) << "instrument list zero-extended";
    EXPECT_EQ(seen.args[1], 0xFFFFFFFEu) << "16-bit values sign-extended";
    EXPECT_EQ(seen.args[2], 0xFFFFFFFDu);
    EXPECT_EQ(seen.args[3], 1u);
    EXPECT_EQ(seen.args[4], 0xFFFFFFFFu);
    LocalFrame f({});
    FX_InsertEXENTRY(&f.frame, -1, 2, V);
    EXPECT_EQ(seen.args[0], 0xFFFFFFFFu);
    EXPECT_EQ(seen.args[1], 2u);
}

TEST_F(Frames, ReduceEntriesCleansBeforeTheHostCall) {
    platform::FindModule("FINALE.EXE")->functions["FX_ReduceEntries"] = reinterpret_cast<void*>(&SpyReduce);
    LocalFrame f({EntryWithIds({0})});
    EXPECT_EQ(FX_ReduceEntries(&f.frame, V), 1);
    EXPECT_TRUE(seen.frameClean);
}

class FramesWithoutHostFunctions : public HostTest {
protected:
    std::set<std::string> Unexported() const override {
        return {"FX_LoadTGF", "FX_SaveTGF", "FX_FreeTGF", "FX_InsertEXENTRY", "FX_DeleteEXENTRY"};
    }
};

// The counter moves although no host call is made: the load takes it to 1 and the free back to 0,
// and a free of null lowers it just the same. The IDs {0, 0} would be changed by any cleaning, so
// equal bytes prove that none took place.
TEST_F(FramesWithoutHostFunctions, AnswerZeroCallNothingAndStillCount) {
    Build().Staves({1}).Measures(1).Rest({1, 1, 0}, 0, 1024);
    EXPECT_EQ(FX_LoadTGF(0, 1, 1, 0, 1, V), nullptr);
    EXPECT_EQ(LoadedTGFCounter, 1);
    LocalFrame f({EntryWithIds({0, 0})});
    const EXENTRY original = f[0];
    EXPECT_EQ(FX_SaveTGF(&f.frame, V), 0);
    EXPECT_EQ(FX_InsertEXENTRY(&f.frame, 0, 1, V), 0);
    EXPECT_EQ(FX_DeleteEXENTRY(&f.frame, 0, 1, V), 0);
    EXPECT_EQ(FX_ReduceEntries(&f.frame, V), 0) << "the host has none";
    EXPECT_EQ(std::memcmp(&f[0], &original, sizeof original), 0) << "not cleaned either";
    FX_FreeTGF(&f.frame, V);
    EXPECT_EQ(LoadedTGFCounter, 0);
    EXPECT_EQ(Host().framesLoaded, 0);
    EXPECT_EQ(Host().Log().size(), 0u) << "nothing reached the host";
    FX_LoadTGF(0, 1, 1, 0, 1, V);
    FX_FreeTGF(nullptr, V);
    EXPECT_EQ(LoadedTGFCounter, 0);
    for (const char* name :
         {"FX_LoadTGF", "FX_SaveTGF", "FX_FreeTGF", "FX_InsertEXENTRY", "FX_DeleteEXENTRY", "FX_ReduceEntries"})
        EXPECT_EQ(platform::ProcLookups(name), 1) << name << ": a failed lookup is not retried";
}

}  // namespace
