// Registry behind the Windows API stand-in: modules with named functions and string
// tables, lookup counters, and recorded message boxes and beeps. Used by the substitute
// host (to register itself) and by tests (to script answers and read what was shown).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace platform {

struct Module {
    std::map<std::string, void*> functions;
    std::map<unsigned, std::string> strings;
};

// Registers (or replaces) a module under a name; returns its handle. The handle stays
// valid until the module is unregistered or the registry is reset.
HMODULE RegisterModule(const std::string& name, Module module);
void UnregisterModule(const std::string& name);
Module* FindModule(const std::string& name);
// The module that a null instance handle stands for (the process's executable).
void SetExecutableModule(const std::string& name);
void ResetRegistry();

int ModuleLookups(const std::string& name);    // GetModuleHandleA calls for that name
int ProcLookups(const std::string& procName);  // GetProcAddress calls for that name
int TotalProcLookups();

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;  // empty when captionNull
    bool captionNull;
    UINT type;
};
const std::vector<MessageBoxCall>& MessageBoxes();
void SetMessageBoxAnswer(int answer);  // returned by every later MessageBoxA; default IDOK (1)
void SetActiveWindowHandle(HWND window);

const std::vector<UINT>& Beeps();
// Forgets the message boxes and beeps recorded so far, releasing their memory.
void ClearShown();
void SetBeepFails(UINT type, bool fails);  // MessageBeep(type) then returns 0

}  // namespace platform
