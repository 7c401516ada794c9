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

private:
    uint32_t hostWindow_;
};
