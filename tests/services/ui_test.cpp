// Alert boxes and the beep, through the Windows API stand-in that records them.
#include "framework/services/ui.h"

#include <gtest/gtest.h>

#include "framework/text/string.h"
#include "platform/registry.h"

namespace {

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetRegistry();
        // Differs from the 0x77 given to FCUI below, so the owner check can tell the two windows
        // apart.
        platform::SetActiveWindowHandle(reinterpret_cast<HWND>(0x5150));
    }
    // Needs at least one recorded box, since back() on an empty list is undefined.
    const platform::MessageBoxCall& Last() { return platform::MessageBoxes().back(); }
};

TEST_F(UITest, BoxesCaptionsAndStyles) {
    FCUI ui(0x77);
    EXPECT_EQ(ui.GetHostWindow(), 0x77u);
    EXPECT_EQ(FCUI().GetHostWindow(), 0u);  // none given
    struct Case {
        void (*show)(FCUI&, const char*);
        const char* title;
        const char* caption;
        UINT style;
    };
    const Case cases[] = {
        {[](FCUI& u, const char* t) { u.AlertError("body", t); }, "Setting Error", "Setting Error", 0x10},
        {[](FCUI& u, const char* t) { u.AlertError("body", t); }, nullptr, "Error", 0x10},
        {[](FCUI& u, const char* t) { u.AlertYesNo("body", t); }, nullptr, "Error", 4},
        {[](FCUI& u, const char* t) { u.AlertNeutral("body", t); }, nullptr, "", 0},
        {[](FCUI& u, const char* t) { u.AlertInfo("body", t); }, nullptr, "Information", 0x40},
        {[](FCUI& u, const char* t) { u.AlertInfo("body", t); }, "Note", "Note", 0x40},
    };
    for (const Case& c : cases) {
        c.show(ui, c.title);
        EXPECT_EQ(Last().text, "body");
        // Windows titles a box "Error" when its caption is null, so the neutral box has to pass an
        // empty string instead.
        EXPECT_FALSE(Last().captionNull);
        EXPECT_EQ(Last().caption, c.caption);
        EXPECT_EQ(Last().type, c.style) << c.caption;
        // Owned by the active window, not by the host window value kept in the object.
        EXPECT_EQ(Last().owner, reinterpret_cast<HWND>(0x5150));
    }
    // Catches a call that shows two boxes, which the checks on the last one would miss.
    EXPECT_EQ(platform::MessageBoxes().size(), std::size(cases));
}

TEST_F(UITest, AlertErrorWithStringsShowsLowBytes) {
    FCUI ui;
    FCString message;
    const short wide[] = {'A', 0x0142, 'z', 0};  // 0x142 reaches the box as 0x42, "B"
    message.SetUnicodeString(wide);
    FCString title("Setting Error");
    ui.AlertError(&message, &title);
    EXPECT_EQ(Last().text, "ABz");
    EXPECT_EQ(Last().caption, "Setting Error");
    EXPECT_EQ(Last().type, 0x10u);
    ui.AlertError(&message, nullptr);
    EXPECT_EQ(Last().caption, "Error");
    ui.AlertError(nullptr, &title);  // nothing to say: no box
    EXPECT_EQ(platform::MessageBoxes().size(), 2u);
    ui.AlertError(&title, &title);  // one string as message and title
    EXPECT_EQ(Last().text, "Setting Error");
    EXPECT_EQ(Last().caption, "Setting Error");
}

TEST_F(UITest, YesNoResultsAreOwnCodes) {
    FCUI ui;
    struct Case {
        int answer, result;
    };
    // Yes is 0, so the result can't be used as a truth value. Answers other than IDYES and IDNO,
    // here 0 and 1, give 2.
    for (const Case& c : {Case{IDYES, 0}, Case{IDNO, 1}, Case{0, 2}, Case{1, 2}}) {
        platform::SetMessageBoxAnswer(c.answer);
        EXPECT_EQ(ui.AlertYesNo("Go on?", "Question"), c.result) << c.answer;
    }
}

TEST_F(UITest, BeepFallsBackToSimpleBeep) {
    FCUI ui;
    ui.Beep();
    EXPECT_EQ(platform::Beeps(), std::vector<UINT>({0x30}));
    platform::SetBeepFails(0x30, true);
    ui.Beep();
    // The first 0x30 is the beep that worked, the second is the failed attempt, still recorded,
    // and 0xFFFFFFFF is its fallback.
    EXPECT_EQ(platform::Beeps(), std::vector<UINT>({0x30, 0x30, 0xFFFFFFFFu}));
}

}  // namespace
