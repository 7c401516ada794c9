// The document's constant-time lookups stay right while its lists and frames are edited.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/constants.h"
#include "host/builder.h"
#include "host/document.h"
#include "host/expression_records.h"
#include "host/host.h"
#include "host/text_records.h"

namespace {

TEST(DocumentLookups, StaffToSlotFollowsEveryEditOfTheList) {
    host::Document d;
    d.globalList = {5, 2, 9};
    EXPECT_EQ(d.StaffToSlot(9, 0), 3);
    d.globalList[0] = 9;  // edited in place: staff 9 now first, staff 5 gone
    d.globalList[2] = 7;
    const struct {
        int staff;
        int slot;
    } cases[] = {{9, 1}, {7, 3}, {5, 0}, {2, 2}, {0, 0}, {-1, 0}, {40000, 0}};
    for (const auto& c : cases) EXPECT_EQ(d.StaffToSlot(c.staff, 0), c.slot) << "staff " << c.staff;
    d.globalList = {4, 4};
    EXPECT_EQ(d.StaffToSlot(4, 0), 1) << "the first slot of a staff number, as a search from the top";
    d.instLists[3] = {8};
    EXPECT_EQ(d.StaffToSlot(8, 3), 1);
    EXPECT_EQ(d.StaffToSlot(8, 0), 0);
    EXPECT_EQ(d.StaffToSlot(8, 4), 0) << "no such list";
}

TEST(DocumentLookups, FrameTableIndexNeverOutlivesItsFrames) {
    host::Document d;
    d.globalList = {1};
    d.measures.resize(2);
    host::Frame* first = d.FrameAt({1, 2, 0}, 4);
    ASSERT_NE(first, nullptr);
    first->entries.resize(3);
    EXPECT_EQ(d.FrameAt({1, 2, 0}, 4), first);

    const host::Document copy = d;  // a snapshot, as an edit takes it
    d.frames.clear();
    EXPECT_TRUE(d.FrameAt({1, 2, 0}, 4)->entries.empty()) << "a cleared table hands out a new frame";
    d = copy;
    EXPECT_EQ(d.FrameAt({1, 2, 0}, 4)->entries.size(), 3u) << "restored from the snapshot";
    d.frames.erase({1, 2, 0});
    EXPECT_EQ(d.frames.count(host::FrameId{1, 2, 0}), 0u);
    EXPECT_TRUE((d.frames[{1, 2, 0}].entries.empty()));
    EXPECT_EQ(d.FrameAt({1, 3, 0}, 4), nullptr) << "no such measure";
    EXPECT_EQ(d.FrameAt({2, 1, 0}, 4), nullptr) << "no such staff";
}

// Record numbers are 16 bits: a new one is one past the highest in use, a gap is taken only
// when the top number is used, and when every number is used nothing is numbered or stored.
TEST(DocumentLookups, FreeRecordNumbersAtTheSixteenBitEdges) {
    constexpr uint32_t kTag = 0x54455354u;
    const struct {
        const char* what;
        std::vector<int> used;  // word 0 of the records of the tag; -1 stands for 1..0x7FFF
        int free;
    } cases[] = {
        {"none", {}, 1},
        {"1 to 3", {1, 2, 3}, 4},
        {"a gap below the highest stays", {1, 3}, 4},
        {"numbers outside 1..0x7FFF do not count", {0, -2, -32768}, 1},
        {"the top taken: the first gap", {1, 2, 4, 0x7FFF}, 3},
        {"every number taken", {-1}, 0},
    };
    for (const auto& c : cases) {
        host::Document d;
        for (int n : c.used) {
            if (n != -1) d.records[host::MakeRecordId(kTag, int16_t(n), 5)] = {1};
            for (int k = 1; n == -1 && k <= 0x7FFF; ++k) d.records[host::MakeRecordId(kTag, int16_t(k))] = {1};
        }
        d.records[host::MakeRecordId(kTag + 1, 9)] = {1};  // another tag, just above
        EXPECT_EQ(host::FreeRecordNumber(d, kTag), c.free) << c.what;
    }
}

TEST(DocumentLookups, RecordsBeyondTheSixteenBitNumbersAreRefusedWithNothingStored) {
    host::Document d;
    for (int k = 1; k <= 0x7FFF; ++k) d.records[host::MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, int16_t(k))] = {1};
    const size_t before = d.records.size();
    EXPECT_EQ(host::AddTextExpressionDef(d, "word"), 0);
    EXPECT_EQ(d.records.size(), before) << "no raw text or text block left behind";

    for (int k = 0; k <= 0x7FFF; ++k)
        if (k != 7) d.records[host::MakeRecordId(FX_EXPRESSION_TAG, 3, int16_t(k))] = {1};
    EXPECT_EQ(host::AddExpression(d, 3, 1, 1, 0), 7) << "the gap, once index 0x7FFF is taken";
    EXPECT_EQ(host::AddExpression(d, 3, 1, 1, 0), -1) << "a measure of 0x8000 expressions";
    EXPECT_EQ(host::AddExpression(d, 4, 1, 1, 0), 0) << "the next measure starts from 0";
    EXPECT_EQ(host::AddExpression(d, 4, 1, 1, 0), 1);
}

// FX_LoadTGF takes 32-bit arguments for 16-bit numbers: a value beyond them names no cell, where
// cut to 16 bits it would name another.
TEST(DocumentLookups, FramesAreNamedInSixteenBits) {
    host::Host& h = host::ResetHost();
    host::Builder(h.Current()).Staves({1}).Measures(1).Rest({1, 1, 0}, 0, 4096);
    using LoadFn = EXTGF2005a*(WINAPI*)(uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
    using FreeFn = void(WINAPI*)(EXTGF2005a*, uint32_t);
    LoadFn load = nullptr;
    FreeFn free = nullptr;
    for (const host::Service& s : host::Services()) {
        if (std::strcmp(s.name, "FX_LoadTGF") == 0) load = reinterpret_cast<LoadFn>(s.function);
        if (std::strcmp(s.name, "FX_FreeTGF") == 0) free = reinterpret_cast<FreeFn>(s.function);
    }
    ASSERT_TRUE(load && free);
    // (A measure or layer out of range is a breach of the host's contract, tested with it.)
    const struct {
        uint32_t list;
        int32_t slot;
        bool found;
    } cases[] = {{0, 1, true}, {0x10000, 1, false}, {0, 0x10001, false}, {0, -0xFFFF, false}};
    for (const auto& c : cases) {
        EXTGF2005a* frame = load(c.list, c.slot, 1, 0, 0, FX_FRAMEWORK_VERSION);
        EXPECT_EQ(frame != nullptr, c.found) << "list " << c.list << ", slot " << c.slot;
        if (frame) free(frame, FX_FRAMEWORK_VERSION);
    }
    EXPECT_EQ(h.OutstandingFrames(), 0);
}

}  // namespace
