// The alert forms that take framework strings.
#include "framework/services/ui.h"
#include "framework/text/string.h"
#include "hostcall/win.h"

void FCUI::AlertError(FCString* message, FCString* title) {
    if (!message) return;  // nothing to say: no box
    const char* text = message->GetCString();
    MessageBoxA(GetActiveWindow(), text, title ? title->GetCString() : "Error", MB_OK | MB_ICONERROR);
}
