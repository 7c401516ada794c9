// The substitute host: documents, view state and the bookkeeping tests look at (call counts,
// an ordered call log, injected failures, alerts, frames handed out and not yet freed).
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/document.h"

namespace host {

struct Call {
    std::string name;    // "FX_LoadTGF"
    std::string detail;  // the arguments that tell calls apart, e.g. "staff=2 measure=3 layer=0"
};

// A loaded frame: what FX_LoadTGF handed out, and where it came from.
struct LoadedFrame {
    FrameId id;
    int16_t documentNumber;
    uint64_t tupletClock = 0;  // the document's tuplet clock when the frame was loaded
    bool freeRefused = false;  // a free of it failed (an injected failure): not the caller's fault
};

// A call that broke what the host requires of its callers: the service (or the entry point, for
// what a command left open), the arguments as the call log writes them, and the rule broken.
struct Breach {
    std::string service;
    std::string arguments;
    std::string rule;
};

struct Clip {
    std::map<FrameId, Frame> frames;  // staff and measure relative to the copied region's start
    int slots = 0;
    int measures = 0;
};

class Host {
public:
    Host();

    // Documents. The first one exists from the start and is current. Each new document gets a
    // window of its own.
    Document& Current();
    Document* Find(int16_t number);
    Document& NewDocument();
    bool SetCurrent(int16_t number);
    const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }

    // View state.
    int maxLayers = 4;
    std::vector<bool> shownLayers = std::vector<bool>(4, true);
    void ShowOnlyLayers(const std::set<int>& layerIndices);  // 0-based

    // Bookkeeping. Enter() is called at the start of every service: it counts and logs the
    // call and answers false when this call is to fail (see FailCall).
    bool Enter(const char* name, std::string detail = std::string());
    // Whether Enter keeps the ordered call log (Log, Calls with a detail prefix). Call counts
    // and injected failures work either way; benchmarks switch the log off.
    bool logCalls = true;
    // Enter with a detail made only while the call log is kept (details cost string building).
    template <typename Detail>
    bool EnterWith(const char* name, Detail detail) {
        return Enter(name, logCalls ? std::string(detail()) : std::string());
    }
    int Calls(const std::string& name) const;
    int Calls(const std::string& name, const std::string& detailPrefix) const;
    const std::vector<Call>& Log() const { return log_; }
    void ClearLog();
    // Makes the n-th call (1-based, counted from now) of a service fail.
    void FailCall(const std::string& name, int nth);
    // Makes every call of a service fail from now on.
    void FailAlways(const std::string& name);

    std::vector<std::string> alerts;  // texts given to FX_AlertMessage

    // Host edits open now, innermost last. Each keeps its document as it was when the edit
    // started, so that cancelling it restores exactly what the edit changed; ending an inner
    // edit leaves its changes to the edit around it.
    struct OpenEdit {
        std::string name;
        Document before;
    };
    std::vector<OpenEdit> openEdits;
    // Every edit closed so far, in order: its name, its document, whether it was kept (ended)
    // or cancelled, and how many edits were open around it.
    struct ClosedEdit {
        std::string name;
        int16_t document;
        bool kept;
        int depth;
    };
    std::vector<ClosedEdit> closedEdits;

    // Menu items the host offers, and the ones executed, in order.
    std::set<int32_t> menuItems = {12106};
    std::vector<int32_t> executedMenuItems;
    // Redraws asked for and scrolls made, in order, with the document current at the time.
    struct Redraw {
        int16_t document;
        EREGION region;
    };
    std::vector<Redraw> redraws;
    struct Scroll {
        int16_t document;
        int16_t measure, staff;
    };
    std::vector<Scroll> scrolls;
    // The text FX_GetPartName handed out last; valid until its next call.
    std::string partNameReply;

    // Frames handed out by FX_LoadTGF and not yet given back with FX_FreeTGF.
    std::map<EXTGF2005a*, LoadedFrame> loadedFrames;
    int framesLoaded = 0;
    int framesFreed = 0;
    int OutstandingFrames() const { return int(loadedFrames.size()); }

    std::map<uint32_t, Clip> clips;
    uint32_t nextClipToken = 1;

    // Contract breaches met so far, in order (host/contract.h has the rules). A breach does not
    // change what the service answers: the call goes on as it would.
    std::vector<Breach> breaches;
    void RecordBreach(const char* service, std::string arguments, std::string rule);
    // What a host program checks when FinaleExtensionInvoke returns: every frame still loaded
    // and every edit still open is a breach.
    void CommandReturned();
    // Frames given back with FX_FreeTGF (until the address is handed out again), so that a
    // second free or a later use is told from a frame the host never handed out.
    std::set<const EXTGF2005a*> freedFrames;

private:
    std::vector<std::unique_ptr<Document>> documents_;
    int16_t current_ = 1;
    Document* currentCache_ = nullptr;  // the current document as last found (documents never move)
    std::vector<Call> log_;
    std::map<std::string, int> counts_;
    // The counter of each service name, by the address of the name: services pass literals,
    // so this spares a string and a map search on every call.
    std::unordered_map<const char*, int*> countByAddress_;
    int& Counter(const char* name);
    std::map<std::string, std::set<int>> failures_;  // call numbers (absolute) that fail
    std::set<std::string> alwaysFail_;
};

// Marks a service of the host as running for as long as it lives; every FX_ service starts
// with one. Lets tests of the plug-in tell the host's own work (its allocations, say) from the
// plug-in's, as a real host would keep them apart.
class ServiceScope {
public:
    ServiceScope() { ++depth_; }
    ~ServiceScope() { --depth_; }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
    // Services running now (0 while the plug-in's own code runs).
    static int Depth() { return depth_; }

private:
    static inline int depth_ = 0;
};

// Called with every breach as it is recorded, in any host of the process (tests install one to
// fail the test that caused it, also across ResetHost); null: none.
using BreachObserver = void (*)(const Breach&);
void SetBreachObserver(BreachObserver observer);

// The one host of the process.
Host& TheHost();
// Starts a fresh host (a new, empty first document; all bookkeeping cleared).
Host& ResetHost();

// Every service the host implements, by exported name.
struct Service {
    const char* name;
    void* function;
};
const std::vector<Service>& Services();

#ifndef _WIN32
// Makes the host visible to the plug-in in this process: registers the services under the
// module name ("FINALE.EXE", "FINDEMO.EXE"; an empty name registers nothing), leaving out
// the services named in `unexported`.
void Install(const std::string& moduleName = "FINALE.EXE", const std::set<std::string>& unexported = {});
#endif

}  // namespace host
