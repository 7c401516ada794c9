// The alert forms that take framework strings.
#include "abi/win.h"
#include "framework/services/ui.h"
#include "framework/text/string.h"

void FCUI::AlertError(FCString* message, FCString* title) {
    if (!message) return;  // nothing to say: no box
    const char* text = message->GetCString();
    // The same string as both: a second GetCString would free the text just taken.
    const char* caption = !title ? "Error" : title == message ? text : title->GetCString();
    MessageBoxA(GetActiveWindow(), text, caption, MB_OK | MB_ICONERROR);
}
