// The document's constant-time lookups stay right while its lists and frames are edited.
#include <gtest/gtest.h>

#include "host/document.h"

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

}  // namespace
