/*
 * Imitates a handful of Windows calls on top of one in-memory registry. The platform functions
 * fill it with modules and scripted answers, and the extern "C" functions read those and record
 * what was looked up, shown or beeped. A module handle is simply the address of the registered
 * Module. Nothing here takes a lock, so calls from several threads need outside ordering.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "platform/registry.h"

namespace platform {
namespace {

struct Registry {
    // Keys are upper-cased names, which makes module lookup ignore ASCII case.
    std::map<std::string, std::unique_ptr<Module>> modules;
    std::string executable;
    std::map<std::string, int> moduleLookups;
    std::map<std::string, int> procLookups;
    int totalProcLookups = 0;
    std::vector<MessageBoxCall> boxes;
    int answer = 1;
    HWND active = nullptr;
    std::vector<UINT> beeps;
    std::set<UINT> failingBeeps;
};

Registry& R() {
    static Registry registry;
    return registry;
}

// The argument must not be null; GetModuleHandleA tests for that before calling.
std::string Upper(const char* s) {
    std::string out(s);
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return out;
}

Module* FromHandle(HMODULE handle) {
    // Compares addresses without dereferencing the handle, so one that matches no registered
    // module gives null.
    for (auto& entry : R().modules)
        if (reinterpret_cast<HMODULE>(entry.second.get()) == handle) return entry.second.get();
    return nullptr;
}

}  // namespace

HMODULE RegisterModule(const std::string& name, Module module) {
    auto& slot = R().modules[Upper(name.c_str())];
    // Registering a name again destroys its former Module, and with it the handle given out
    // earlier.
    slot = std::make_unique<Module>(std::move(module));
    return reinterpret_cast<HMODULE>(slot.get());
}

void UnregisterModule(const std::string& name) { R().modules.erase(Upper(name.c_str())); }

Module* FindModule(const std::string& name) {
    auto it = R().modules.find(Upper(name.c_str()));
    return it == R().modules.end() ? nullptr : it->second.get();
}

void SetExecutableModule(const std::string& name) { R().executable = Upper(name.c_str()); }

// Destroys the registered modules too, so pointers from FindModule must not be used afterwards.
void ResetRegistry() { R() = Registry(); }

int ModuleLookups(const std::string& name) { return R().moduleLookups[Upper(name.c_str())]; }
// Function names keep their case, unlike module names.
int ProcLookups(const std::string& procName) { return R().procLookups[procName]; }
int TotalProcLookups() { return R().totalProcLookups; }

const std::vector<MessageBoxCall>& MessageBoxes() { return R().boxes; }
void SetMessageBoxAnswer(int answer) { R().answer = answer; }
void SetActiveWindowHandle(HWND window) { R().active = window; }
const std::vector<UINT>& Beeps() { return R().beeps; }
void ClearShown() {
    std::vector<MessageBoxCall>().swap(R().boxes);
    std::vector<UINT>().swap(R().beeps);
}
void SetBeepFails(UINT type, bool fails) {
    if (fails)
        R().failingBeeps.insert(type);
    else
        R().failingBeeps.erase(type);
}

}  // namespace platform

using namespace platform;

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    std::string name = moduleName ? Upper(moduleName) : R().executable;
    // Asking for the executable through a null name is not counted.
    if (moduleName) R().moduleLookups[name]++;
    auto it = R().modules.find(name);
    return it == R().modules.end() ? nullptr : reinterpret_cast<HMODULE>(it->second.get());
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!procName) return nullptr;
    // Counted before the module is resolved, so failed lookups show up as well.
    R().procLookups[procName]++;
    R().totalProcLookups++;
    // As the Windows loader does: a null module stands for the process's executable.
    Module* m = module ? FromHandle(module) : FindModule(R().executable);
    if (!m) return nullptr;
    auto it = m->functions.find(procName);
    return it == m->functions.end() ? nullptr : reinterpret_cast<FARPROC>(it->second);
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    Module* m = instance ? FromHandle(instance) : FindModule(R().executable);
    if (!m || !buffer || bufferMax <= 0) return 0;
    auto it = m->strings.find(id);
    if (it == m->strings.end()) return 0;
    // As Windows does: copy at most bufferMax - 1 characters and terminate.
    size_t n = std::min(it->second.size(), size_t(bufferMax - 1));
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return int(n);
}

HWND WINAPI GetActiveWindow(void) { return R().active; }

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null caption is stored as empty text, and the flag tells it apart from a caption that
    // really was empty.
    R().boxes.push_back({owner, text ? text : "", caption ? caption : "", caption == nullptr, type});
    return R().answer;
}

BOOL WINAPI MessageBeep(UINT type) {
    // Recorded even when the beep is set to fail.
    R().beeps.push_back(type);
    return R().failingBeeps.count(type) ? 0 : 1;
}
}
