// The host program's run, shared by the Windows host program (the real DLL, loaded by name)
// and the in-process runner on Linux (the plug-in linked in): read a snapshot, call the
// plug-in's entry points as the host does, write the resulting snapshot and a report.
// Only the loading of the plug-in, the capture of message boxes and the version resource
// differ between the two; they sit behind `Platform`.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "abi/entry_points.h"
#include "abi/frame_records.h"
#include "abi/region_records.h"
#include "host/result.h"

namespace hostrun {

// The plug-in's entry points, with the types of the boundary's rows (abi/entry_points.h).
struct EntryPoints {
    FinaleExtensionVersionFn version = nullptr;
    FinaleExtensionInitFn init = nullptr;
    FinaleExtensionEnumerateFn enumerate = nullptr;
    FinaleExtensionGetMenuStatusFn menuStatus = nullptr;
    FinaleExtensionTerminateFn terminate = nullptr;
    FinaleExtensionInvokeFn invoke = nullptr;
};
struct Alert {
    std::string caption;
    std::string text;
    uint32_t style = 0;  // MessageBoxA style (on Windows: as read back from the box's buttons and icon)
};

struct VersionResource {
    bool found = false;
    std::string fileVersion;  // fixed part, "1.0.2.0"
    std::string productVersion;
    bool stringBlock = false;                    // "\StringFileInfo\040904e4" exists
    std::map<std::string, std::string> strings;  // the items of that block that exist
    bool translation = false;                    // "\VarFileInfo\Translation" exists
};

class Platform {
public:
    virtual ~Platform() = default;
    // Name under which the host's services are found ("FINALE.EXE", "FINDEMO.EXE").
    virtual std::string ModuleName() const = 0;
    // Makes the host's services visible and the plug-in callable, or says why not.
    virtual host::Done Load(const std::string& pluginPath, EntryPoints& entryPoints) = 0;
    // The message boxes shown since the last call.
    virtual std::vector<Alert> TakeAlerts() = 0;
    // The plug-in's version resource; false when this platform has none to read.
    virtual bool ReadVersionResource(const std::string& pluginPath, VersionResource& out) = 0;
    virtual void Unload() = 0;
    // Whether a plug-in path is needed (it is when the plug-in is loaded from a file).
    virtual bool NeedsPluginPath() const = 0;
    // Names of host services the program fails to export (checked against host::Services()).
    virtual std::vector<std::string> MissingExports() const = 0;
    // A time limit for the case about to run (--case-limit): past it the platform calls
    // ReportTimeout and ends the program. Platforms without one run cases unlimited.
    virtual void StartCaseTimer(int /*seconds*/) {}
    virtual void StopCaseTimer() {}
};

// Parses the command line, runs and writes the files; returns the process exit code
// (0: all steps ran, 1: a step failed, 2: bad usage).
int Run(int argc, char** argv, Platform& platform);

// A fault the plug-in raised that nothing handled (on Windows: an access violation, say).
struct Crash {
    uint32_t code = 0;     // the exception code
    uint32_t address = 0;  // where it was raised
    std::string module;    // the module holding that address ("" when none does)
    uint32_t moduleBase = 0;
};
// The exit codes of a run that ended in a crash, and in a case past its time limit.
constexpr int kCrashExit = 4;
constexpr int kTimeoutExit = 5;
// Called by the platform's last-chance handler: adds the crash, with the case running, to the
// report and writes the report, so that a run that cannot go on still says what happened.
void ReportCrash(const Crash& crash) noexcept;
// Called by the platform when the running case is past its time limit: adds that to the report
// and writes it.
void ReportTimeout(int seconds) noexcept;

}  // namespace hostrun
