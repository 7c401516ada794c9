// The host program on Windows: everything that needs the real Windows API. It loads the
// plug-in DLL with LoadLibraryA, captures every message box with a thread CBT hook (reads
// caption, text, buttons and icon, then presses the default button, so a run never blocks),
// reads the DLL's version resource, and checks that this program exports its services. A
// fault nothing handles (a null-pointer read in the plug-in, say) is written into the report
// with the faulting module and address, and the program ends: no error box, no debugger.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/hostrun/runner.h"

namespace {

std::vector<hostrun::Alert> g_alerts;

// The message box's text is the static control with this ID; its icon has ID 0x440.
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0x0440;

uint32_t StyleOf(HWND box) {
    auto has = [box](int id) { return GetDlgItem(box, id) != nullptr; };
    uint32_t style = MB_OK;
    if (has(IDYES) && has(IDNO))
        style = has(IDCANCEL) ? MB_YESNOCANCEL : MB_YESNO;
    else if (has(IDABORT))
        style = MB_ABORTRETRYIGNORE;
    else if (has(IDRETRY))
        style = MB_RETRYCANCEL;
    else if (has(IDOK) && has(IDCANCEL))
        style = MB_OKCANCEL;
    HWND iconControl = GetDlgItem(box, kIconId);
    if (iconControl) {
        const HICON icon = reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETICON, 0, 0));
        const struct {
            LPCSTR id;
            uint32_t style;
        } icons[] = {{IDI_HAND, MB_ICONHAND},
                     {IDI_QUESTION, MB_ICONQUESTION},
                     {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                     {IDI_ASTERISK, MB_ICONASTERISK}};
        for (const auto& i : icons)
            if (icon && icon == LoadIconA(nullptr, i.id)) style |= i.style;
    }
    return style;
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char className[16] = {};
        GetClassNameA(window, className, sizeof className);
        if (std::string(className) == "#32770") {
            char caption[512] = {}, text[2048] = {};
            GetWindowTextA(window, caption, sizeof caption);
            GetDlgItemTextA(window, kTextId, text, sizeof text);
            g_alerts.push_back({caption, text, StyleOf(window)});
            // Answer with the box's default choice: OK, else Yes, else Cancel.
            const int answer = GetDlgItem(window, IDOK) ? IDOK : GetDlgItem(window, IDYES) ? IDYES : IDCANCEL;
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, answer)));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class WindowsHost : public hostrun::Platform {
public:
    std::string ModuleName() const override {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, sizeof path);
        std::string name = path;
        const size_t slash = name.find_last_of("\\/");
        return slash == std::string::npos ? name : name.substr(slash + 1);
    }
    bool NeedsPluginPath() const override { return true; }

    std::vector<std::string> MissingExports() const override {
        std::vector<std::string> missing;
        HMODULE self = GetModuleHandleA(nullptr);
        for (const host::Service& s : host::Services())
            if (reinterpret_cast<void*>(GetProcAddress(self, s.name)) != s.function) missing.push_back(s.name);
        return missing;
    }

    host::Done Load(const std::string& path, hostrun::EntryPoints& ep) override {
        hook_ = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
        if (!hook_) return host::Fail("cannot install the message box hook");
        module_ = LoadLibraryA(path.c_str());
        if (!module_)
            return host::Fail("LoadLibraryA failed for " + path + " (error " + std::to_string(GetLastError()) + ")");
        Bind(ep.version, "FinaleExtensionVersion");
        Bind(ep.init, "FinaleExtensionInit");
        Bind(ep.enumerate, "FinaleExtensionEnumerate");
        Bind(ep.menuStatus, "FinaleExtensionGetMenuStatus");
        Bind(ep.terminate, "FinaleExtensionTerminate");
        Bind(ep.invoke, "FinaleExtensionInvoke");
        return {};
    }

    std::vector<hostrun::Alert> TakeAlerts() override {
        std::vector<hostrun::Alert> alerts;
        alerts.swap(g_alerts);
        return alerts;
    }

    bool ReadVersionResource(const std::string& path, hostrun::VersionResource& out) override {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        if (size == 0) return true;  // read, and there is none
        std::vector<char> data(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return true;
        out.found = true;
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(data.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
            const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
            out.fileVersion = Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
            out.productVersion = Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        }
        const std::string block = "\\StringFileInfo\\040904e4\\";
        for (const char* item : {"FileDescription", "FileVersion", "ProductName", "ProductVersion", "LegalCopyright",
                                 "CompanyName", "InternalName", "OriginalFilename", "Comments"}) {
            if (VerQueryValueA(data.data(), (block + item).c_str(), &value, &length) && value) {
                out.stringBlock = true;
                out.strings[item] =
                    std::string(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
            }
        }
        out.translation = VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) && length > 0;
        return true;
    }

    // A thread waits for the case's end; past the limit it stops the case's thread (so that the
    // report is not written while the case changes it), reports and ends the program.
    void StartCaseTimer(int seconds) override {
        StopCaseTimer();
        caseDone_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        watch_ = {caseDone_, self, seconds};
        timer_ = CreateThread(nullptr, 0, Watch, &watch_, 0, nullptr);
    }
    void StopCaseTimer() override {
        if (timer_) {
            SetEvent(caseDone_);
            WaitForSingleObject(timer_, INFINITE);
            CloseHandle(timer_);
            CloseHandle(watch_.caseThread);
        }
        if (caseDone_) CloseHandle(caseDone_);
        timer_ = caseDone_ = nullptr;
    }

    void Unload() override {
        if (module_) FreeLibrary(module_);
        if (hook_) UnhookWindowsHookEx(hook_);
        module_ = nullptr;
        hook_ = nullptr;
    }

private:
    template <typename F>
    void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    static std::string Dotted(DWORD ms, DWORD ls) {
        return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) + "." +
               std::to_string(LOWORD(ls));
    }

    struct Watched {
        HANDLE caseDone, caseThread;
        int seconds;
    };
    static DWORD WINAPI Watch(void* param) {
        const Watched& w = *static_cast<const Watched*>(param);
        if (WaitForSingleObject(w.caseDone, DWORD(w.seconds) * 1000) != WAIT_TIMEOUT) return 0;
        SuspendThread(w.caseThread);
        hostrun::ReportTimeout(w.seconds);
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), hostrun::kTimeoutExit);
        return 0;
    }

    HMODULE module_ = nullptr;
    HHOOK hook_ = nullptr;
    HANDLE caseDone_ = nullptr, timer_ = nullptr;
    Watched watch_{};
};

// The last chance: the fault, its module and address go into the report, then the program
// ends at once (returning would let the system start a debugger or show a box).
LONG WINAPI LastChance(EXCEPTION_POINTERS* pointers) {
    hostrun::Crash crash;
    if (pointers && pointers->ExceptionRecord) {
        crash.code = pointers->ExceptionRecord->ExceptionCode;
        crash.address = uint32_t(reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress));
        HMODULE module = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(pointers->ExceptionRecord->ExceptionAddress), &module) &&
            module) {
            char path[MAX_PATH] = {};
            GetModuleFileNameA(module, path, sizeof path);
            std::string name = path;
            const size_t slash = name.find_last_of("\\/");
            crash.module = slash == std::string::npos ? name : name.substr(slash + 1);
            crash.moduleBase = uint32_t(reinterpret_cast<uintptr_t>(module));
        }
    }
    hostrun::ReportCrash(crash);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), hostrun::kCrashExit);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(LastChance);
    WindowsHost platform;
    const int code = hostrun::Run(argc, argv, platform);
    std::fflush(stdout);
    return code;
}
