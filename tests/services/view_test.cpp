// The host's menu, redraw, window queries and scrolling, on hosts that offer them and on hosts
// that do not.
#include <gtest/gtest.h>

#include "framework/services/ui.h"
#include "host/text_records.h"
#include "support/host_fixture.h"

namespace {

class ViewTest : public HostTest {};

TEST_F(ViewTest, WindowQueries) {
    host::Window& w = Doc().window;
    w.zoom = 150;
    w.page = 4;
    FCUI ui;
    EXPECT_TRUE(ui.IsPageView());
    EXPECT_EQ(ui.GetCurrentPage(), 4);
    EXPECT_EQ(ui.GetZoomLevel(), 150);
    EXPECT_EQ(ui.GetDocumentWindow(), w.handle);
    EXPECT_NE(w.handle, 0u);
    // Scroll view: no page, although the host fills the field.
    w.pageView = false;
    w.zoom = -20;  // sign-extended
    EXPECT_FALSE(ui.IsPageView());
    EXPECT_EQ(ui.GetCurrentPage(), 0);
    EXPECT_EQ(ui.GetZoomLevel(), -20);
    // The window of the document made current.
    host::Document& second = Host().NewDocument();
    Host().SetCurrent(second.number);
    EXPECT_EQ(ui.GetDocumentWindow(), second.window.handle);
    EXPECT_NE(second.window.handle, w.handle);
    // A host that does not answer.
    Host().FailAlways("FX_GetCurrentWindowInfo");
    EXPECT_FALSE(ui.IsPageView());
    EXPECT_EQ(ui.GetCurrentPage(), 0);
    EXPECT_EQ(ui.GetZoomLevel(), 100);
    EXPECT_EQ(ui.GetDocumentWindow(), 0u);
}

TEST_F(ViewTest, MenuCommandAndRedraw) {
    Build().Staves({1, 2}).Measures(5).Select(1, 2, 1, 3);
    FCUI ui;
    EXPECT_TRUE(ui.MenuCommand(FCUI::MENUCMD_HOSTITEM_12106));
    EXPECT_EQ(Host().executedMenuItems, (std::vector<int32_t>{12106}));
    EXPECT_FALSE(ui.MenuCommand(static_cast<FCUI::MENU_COMMANDS>(1)));
    EXPECT_EQ(Host().Calls("FX_ExecuteMenuItem"), 1) << "no host call for another value";
    Host().menuItems.clear();  // a host without the item
    EXPECT_FALSE(ui.MenuCommand(FCUI::MENUCMD_HOSTITEM_12106));

    // The whole document is redrawn, not the selection.
    ui.RedrawDocument();
    ASSERT_EQ(Host().redraws.size(), 1u);
    const EREGION& r = Host().redraws[0].region;
    const EREGION whole = Doc().WholeDocument();
    EXPECT_EQ(r.startSlot, whole.startSlot);
    EXPECT_EQ(r.endSlot, 2);
    EXPECT_EQ(r.startMeas, 1);
    EXPECT_EQ(r.endMeas, 5);
    // Without regions from the host there is nothing to redraw.
    Host().FailCall("FX_GetCurERegions", 1);
    ui.RedrawDocument();
    EXPECT_EQ(Host().redraws.size(), 1u);
}

class NoViewFunctions : public HostTest {
protected:
    std::set<std::string> Unexported() const override { return {"FX_ExecuteMenuItem", "FX_GetCurrentWindowInfo"}; }
};

TEST_F(NoViewFunctions, MenuAndWindowQueriesGiveTheirFailureValues) {
    FCUI ui;
    EXPECT_FALSE(ui.MenuCommand(FCUI::MENUCMD_HOSTITEM_12106));
    EXPECT_FALSE(ui.IsPageView());
    EXPECT_EQ(ui.GetCurrentPage(), 0);
    EXPECT_EQ(ui.GetZoomLevel(), 100);
    EXPECT_EQ(ui.GetDocumentWindow(), 0u);
    EXPECT_TRUE(Host().executedMenuItems.empty());
}

TEST_F(ViewTest, MoveToMeasureFindsTheFirstStaffThatExists) {
    struct Case {
        int16_t staff;   // the one staff of the document
        int scrolledTo;  // 0: nothing scrolled
        int asked;       // staff records loaded: staves 1 on, up to the one found or 101
    } cases[] = {{4, 4, 4}, {101, 101, 101}, {102, 0, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staff);
        host::ResetHost();
        host::Builder(Doc()).Staves({c.staff}).Measures(3);
        host::WriteStaffRecord(Doc(), c.staff, EDTStaff{});
        FCUI().MoveToMeasure(2, 0);
        EXPECT_EQ(Host().Calls("FX_LoadEData"), c.asked);
        if (c.scrolledTo == 0) {
            EXPECT_EQ(Host().Calls("FX_ScrollTo"), 0);
        } else {
            ASSERT_EQ(Host().scrolls.size(), 1u);
            EXPECT_EQ(Host().scrolls[0].measure, 2);
            EXPECT_EQ(Host().scrolls[0].staff, c.scrolledTo);
            EXPECT_EQ(Doc().window.staff, c.scrolledTo);
        }
    }
    // A staff given is passed on unchecked.
    FCUI().MoveToMeasure(3, 7);
    EXPECT_EQ(Host().Calls("FX_ScrollTo", "measure=3 staff=7"), 1);
}

}  // namespace
