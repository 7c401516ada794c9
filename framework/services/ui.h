// Modal message boxes and the warning beep. Boxes are owned by the active window at the time
// of the call; the stored host window value is kept for the host-view operations.
#pragma once
#include <cstdint>

#include "framework/core/base.h"

class FCString;

class FCUI : public __FCBase {
public:
    explicit FCUI(uint32_t hostWindow = 0) : hostWindow_(hostWindow) {}

    uint32_t GetHostWindow() const { return hostWindow_; }

    // OK button with the error icon; a null title shows "Error".
    void AlertError(const char* message, const char* title);
    // The same for framework strings (their characters' low bytes); a null message shows nothing.
    void AlertError(FCString* message, FCString* title);
    // Yes and No buttons; 0 for Yes, 1 for No, 2 when the box failed. A null title shows "Error".
    int AlertYesNo(const char* message, const char* title);
    // OK button without icon; a null title shows an empty caption.
    void AlertNeutral(const char* message, const char* title);
    // OK button with the information icon; a null title shows "Information".
    void AlertInfo(const char* message, const char* title);
    // The exclamation sound, or the simple beep when that sound fails.
    void Beep();

    // The host's user interface (ui_view.cpp).
    enum MENU_COMMANDS { MENUCMD_HOSTITEM_12106 = 0 };
    // Executes the host's menu item of the command; false when the host does not (or for a
    // value outside the enumeration, for which the host is not asked).
    bool MenuCommand(MENU_COMMANDS command);
    // Redraws all of the current document's music, whatever is selected.
    void RedrawDocument();
    // The current document window, as the host describes it; when the host does not, the
    // results are false, 0, 100 (percent) and a null handle.
    bool IsPageView();
    int GetCurrentPage();  // 0 in scroll view
    int GetZoomLevel();
    uint32_t GetDocumentWindow();
    // Scrolls the document window to the measure and staff; staff 0 is the first of the staves
    // 1 to 101 that exists (nothing scrolls when none does).
    void MoveToMeasure(int measure, int staff);

private:
    uint32_t hostWindow_;
};
