/*
 * Shows message boxes and plays an alert sound through the Windows API.
 */
#include "framework/services/ui.h"

#include "abi/win.h"

namespace {

int ShowBox(const char* message, const char* title, const char* defaultTitle, UINT style) {
    // The active window becomes the owner; if the calling thread has none, the box has no owner.
    // Only a null title takes the default, not an empty one.
    return MessageBoxA(GetActiveWindow(), message, title ? title : defaultTitle, style);
}

}  // namespace

void FCUI::AlertError(const char* message, const char* title) {
    ShowBox(message, title, "Error", MB_OK | MB_ICONERROR);
}

int FCUI::AlertYesNo(const char* message, const char* title) {
    switch (ShowBox(message, title, "Error", MB_YESNO)) {
    case IDYES: return 0;
    case IDNO: return 1;
    // Covers a box that could not be shown.
    default: return 2;
    }
}

void FCUI::AlertNeutral(const char* message, const char* title) { ShowBox(message, title, "", MB_OK); }

void FCUI::AlertInfo(const char* message, const char* title) {
    ShowBox(message, title, "Information", MB_OK | MB_ICONINFORMATION);
}

void FCUI::Beep() {
    if (!MessageBeep(MB_ICONEXCLAMATION)) MessageBeep(0xFFFFFFFFu);
}
