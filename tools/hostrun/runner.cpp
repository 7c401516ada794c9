#include "tools/hostrun/runner.h"
#include "abi/constants.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/cp1252.h"
#include "host/host.h"
#include "host/snapshot.h"

namespace hostrun {

using nlohmann::json;

namespace {

constexpr uint32_t kDefaultHostVersion = FX_FRAMEWORK_VERSION;
constexpr int kMaxCommands = 64;  // enumeration stops here even if the plug-in never ends its list

const char kUsage[] =
    "usage: %s [options]\n"
    "Runs the plug-in as the host program does: loads the document of a snapshot, calls\n"
    "FinaleExtensionVersion, FinaleExtensionInit, FinaleExtensionEnumerate (from index 0 until\n"
    "it returns 0), FinaleExtensionGetMenuStatus, FinaleExtensionInvoke once per --invoke (with\n"
    "the window value, the command index and the document's selection) and\n"
    "FinaleExtensionTerminate, then writes the resulting snapshot and a JSON report (command\n"
    "records, every call's result, the message boxes shown, the plug-in's version resource).\n"
    "Message boxes are answered with OK, so a run never waits for a user.\n"
    "\n"
    "  --plugin PATH        the plug-in DLL (loaded with LoadLibraryA; not used in-process)\n"
    "  --snapshot PATH      document to load (default: an empty document)\n"
    "  --out PATH           where to write the document after the run\n"
    "  --report PATH        where to write the report (default: standard output)\n"
    "  --invoke N           run command N (0 conceals, 1 reveals); may be repeated\n"
    "  --window N           window value passed to FinaleExtensionInvoke (default 0)\n"
    "  --host-version N     version passed to FinaleExtensionVersion (default 0x0F000200)\n"
    "  --case N[:SERVICE:K] after the invocations, run command N on the snapshot's document as\n"
    "                       loaded (each case starts afresh), the K-th call of host service\n"
    "                       SERVICE failing when given; may be repeated. The report's \"cases\"\n"
    "                       give each case's result, alerts, time, frames left loaded, edits\n"
    "                       left open, whether the document changed, the contract breaches and\n"
    "                       (without SERVICE) the calls made; the report is written after each\n"
    "                       case, and a crash is added to it (with the case) before the program\n"
    "                       ends with exit code 4\n"
    "  --case-limit S       each case's time limit in seconds (Windows host program): a case\n"
    "                       past it is added to the report and the program ends with exit\n"
    "                       code 5 (default 0: none)\n"
    "  --module NAME        in-process runner only, as its first option: the module name the\n"
    "                       host registers its services under (FINALE.EXE or FINDEMO.EXE)\n"
    "  --help               this text\n"
    "Exit code: 0 when every step ran, 1 when one failed, 2 for a bad command line.\n";

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

bool ParseNumber(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 0);
    return end && end != text && *end == '\0';
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// A text field of the command record: at most 64 bytes, cut at the first zero.
std::string Field(const uint8_t* at) {
    return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), 64));
}

// The plug-in's texts are 8-bit Windows-1252; the report is UTF-8 (a byte above 0x7F written
// as it is would make the report unwritable).
json Alerts(Platform& platform) {
    json alerts = json::array();
    for (const Alert& a : platform.TakeAlerts())
        alerts.push_back(json{
            {"caption", host::Cp1252ToUtf8(a.caption)}, {"text", host::Cp1252ToUtf8(a.text)}, {"style", Hex(a.style)}});
    return alerts;
}

// A command run on a fresh copy of the document, with one host service failing or none.
struct Case {
    int32_t command = 0;
    std::string service;  // empty: nothing fails
    int nth = 0;
};

struct Options {
    std::string plugin, snapshot, out, report;
    std::vector<int32_t> invocations;
    std::vector<Case> cases;
    uint32_t window = 0;
    uint32_t hostVersion = kDefaultHostVersion;
    int caseLimit = 0;  // seconds; 0: none
};

// "N" or "N:SERVICE:K" (K from 1).
bool ParseCase(const std::string& text, std::vector<Case>& cases) {
    Case c;
    const size_t colon = text.find(':');
    long long n = 0;
    if (!ParseNumber(text.substr(0, colon).c_str(), n) || n < INT32_MIN || n > INT32_MAX) return false;
    c.command = int32_t(n);
    if (colon != std::string::npos) {
        const size_t second = text.find(':', colon + 1);
        if (second == std::string::npos || second == colon + 1) return false;
        c.service = text.substr(colon + 1, second - colon - 1);
        if (!ParseNumber(text.substr(second + 1).c_str(), n) || n < 1 || n > INT32_MAX) return false;
        c.nth = int(n);
    }
    cases.push_back(c);
    return true;
}

// What the plug-in broke of the host's contract, in order (host/contract.h): the one place the
// report reads the breaches from.
json BreachesJson(const host::Host& h) {
    json breaches = json::array();
    for (const host::Breach& b : h.breaches)
        breaches.push_back(
            json{{"service", b.service}, {"arguments", host::Cp1252ToUtf8(b.arguments)}, {"rule", b.rule}});
    return breaches;
}

// What the last-chance handler needs to write a report when the plug-in crashes.
struct CrashState {
    json* report = nullptr;
    std::string reportPath;
    json running;  // the case running now (null between cases)
};
CrashState g_crash;

bool WriteReport(const json& report, const std::string& path) {
    const std::string text = report.dump(2) + "\n";
    if (path.empty()) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return true;
    }
    return WriteFile(path, text);
}

// Runs one case on a fresh host holding the snapshot's document (`snapshot` was read once
// already, so reading it again cannot fail).
json RunCase(const Case& c, int index, const std::string& snapshot, const EntryPoints& ep, Platform& platform,
             const Options& o) {
    host::Host& h = host::ResetHost();
    if (!snapshot.empty()) (void)host::ReadSnapshot(snapshot, h, h.Current());
    const std::string before = host::WriteSnapshot(h, h.Current());
    json r{{"case", index}, {"command", c.command}};
    if (!c.service.empty()) {
        r["fail"] = c.service + ":" + std::to_string(c.nth);
        h.FailCall(c.service, c.nth);
    }
    g_crash.running = r;
    (void)platform.TakeAlerts();
    EREGION selection = h.Current().selection;
    const auto start = std::chrono::steady_clock::now();
    if (o.caseLimit > 0) platform.StartCaseTimer(o.caseLimit);
    const int32_t result = ep.invoke(o.window, c.command, &selection, 0);
    if (o.caseLimit > 0) platform.StopCaseTimer();
    const auto took = std::chrono::steady_clock::now() - start;
    g_crash.running = nullptr;
    r["result"] = result;
    r["microseconds"] = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    r["alerts"] = Alerts(platform);
    if (c.service.empty()) {
        json calls = json::object();
        for (const host::Call& call : h.Log()) calls[call.name] = calls.value(call.name, 0) + 1;
        r["calls"] = calls;
    } else {
        r["failReached"] = h.Calls(c.service) >= c.nth;
    }
    // Frames and edits left are reported on their own here, not as breaches (the validator
    // tells them apart); a frame whose free the host refused is not the command's.
    int framesLeft = 0;
    for (const auto& [frame, loaded] : h.loadedFrames) framesLeft += loaded.freeRefused ? 0 : 1;
    r["framesLeft"] = framesLeft;
    json edits = json::array();
    for (const host::Host::OpenEdit& e : h.openEdits) edits.push_back(host::Cp1252ToUtf8(e.name));
    r["editsOpen"] = edits;
    r["changed"] = host::WriteSnapshot(h, h.Current()) != before;
    r["breaches"] = BreachesJson(h);
    return r;
}

// 0: parsed; 1: --help shown; 2: bad usage (message printed).
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, argv[0]);
            return 1;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value (see --help)\n", argv[0], arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        long long n = 0;
        const bool numeric = ParseNumber(value, n);
        if (arg == "--plugin") {
            o.plugin = value;
        } else if (arg == "--snapshot") {
            o.snapshot = value;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--report") {
            o.report = value;
        } else if (arg == "--invoke" && numeric && n >= INT32_MIN && n <= INT32_MAX) {
            o.invocations.push_back(int32_t(n));
        } else if (arg == "--case" && ParseCase(value, o.cases)) {
        } else if (arg == "--case-limit" && numeric && n >= 0 && n <= 86400) {
            o.caseLimit = int(n);
        } else if (arg == "--window" && numeric && n >= 0 && n <= UINT32_MAX) {
            o.window = uint32_t(n);
        } else if (arg == "--host-version" && numeric && n >= 0 && n <= UINT32_MAX) {
            o.hostVersion = uint32_t(n);
        } else {
            std::fprintf(stderr, "%s: bad option or value: %s %s (see --help)\n", argv[0], arg.c_str(), value);
            return 2;
        }
    }
    return 0;
}

}  // namespace

int Run(int argc, char** argv, Platform& platform) {
    Options o;
    if (const int parsed = Parse(argc, argv, o)) return parsed == 1 ? 0 : 2;
    if (platform.NeedsPluginPath() && o.plugin.empty()) {
        std::fprintf(stderr, "%s: --plugin is required (see --help)\n", argv[0]);
        return 2;
    }

    for (const Case& c : o.cases) {
        bool known = c.service.empty();
        for (const host::Service& service : host::Services()) known = known || c.service == service.name;
        if (!known) {
            std::fprintf(stderr, "%s: --case %d:%s:%d: the host has no service %s\n", argv[0], int(c.command),
                         c.service.c_str(), c.nth, c.service.c_str());
            return 2;
        }
    }

    json report;
    g_crash.report = &report;
    g_crash.reportPath = o.report;
    bool ok = true;
    report["host"] = platform.ModuleName();
    const std::vector<std::string> missing = platform.MissingExports();
    report["missingExports"] = missing;
    ok = ok && missing.empty();

    host::Host& h = host::ResetHost();
    host::SourceScore source;  // carried from the snapshot read to the one written
    if (!o.snapshot.empty()) {
        std::string text;
        if (!ReadFile(o.snapshot, text)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], o.snapshot.c_str());
            return 1;
        }
        if (host::Done read = host::ReadSnapshot(text, h, h.Current(), &source); !read) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], o.snapshot.c_str(), read.error().c_str());
            return 1;
        }
    }

    VersionResource vr;
    if (platform.ReadVersionResource(o.plugin, vr)) {
        json v{{"found", vr.found}};
        if (vr.found) {
            v["fileVersion"] = vr.fileVersion;
            v["productVersion"] = vr.productVersion;
            v["stringBlock040904e4"] = vr.stringBlock;
            json strings = json::object();
            for (const auto& [key, value] : vr.strings) strings[key] = host::Cp1252ToUtf8(value);
            v["strings"] = strings;
            v["translation"] = vr.translation;
        }
        report["versionResource"] = v;
    }

    EntryPoints ep;
    if (host::Done loaded = platform.Load(o.plugin, ep); !loaded) {
        report["load"] = loaded.error();
        std::fprintf(stderr, "%s: %s\n", argv[0], loaded.error().c_str());
        ok = false;
    } else {
        report["load"] = "ok";
        json missingEntries = json::array();
        const std::pair<const char*, bool> present[] = {
            {"FinaleExtensionVersion", ep.version != nullptr},
            {"FinaleExtensionInit", ep.init != nullptr},
            {"FinaleExtensionEnumerate", ep.enumerate != nullptr},
            {"FinaleExtensionGetMenuStatus", ep.menuStatus != nullptr},
            {"FinaleExtensionTerminate", ep.terminate != nullptr},
            {"FinaleExtensionInvoke", ep.invoke != nullptr},
        };
        for (const auto& [name, there] : present)
            if (!there) missingEntries.push_back(name);
        report["missingEntryPoints"] = missingEntries;
        ok = ok && missingEntries.empty();

        if (ep.version)
            report["version"] = json{{"passed", Hex(o.hostVersion)}, {"returned", Hex(ep.version(o.hostVersion))}};
        if (ep.init) {
            uint32_t flags = 0;
            const int32_t result = ep.init(0, &flags);
            report["init"] = json{{"result", result}, {"flags", Hex(flags)}};
        }
        if (ep.enumerate) {
            json commands = json::array();
            int index = 0;
            for (; index < kMaxCommands; ++index) {
                uint8_t record[sizeof(FX_COMMAND_RECORD)];
                std::memset(record, 0xCC, sizeof record);  // shows what the plug-in leaves unwritten
                if (ep.enumerate(0, index, reinterpret_cast<FX_COMMAND_RECORD*>(record)) == 0) break;
                uint16_t w192, w194;
                std::memcpy(&w192, record + 192, 2);
                std::memcpy(&w194, record + 194, 2);
                json c{{"index", index},
                       {"fullName", host::Cp1252ToUtf8(Field(record))},
                       {"description", host::Cp1252ToUtf8(Field(record + 64))},
                       {"shortName", host::Cp1252ToUtf8(Field(record + 128))},
                       {"word192", w192},
                       {"word194", w194}};
                // Every field must be zero-filled behind its text.
                bool filled = true;
                for (int f = 0; f < 3; ++f)
                    for (size_t k = Field(record + 64 * f).size(); k < 64; ++k)
                        filled = filled && record[64 * f + k] == 0;
                c["zeroFilled"] = filled;
                commands.push_back(c);
                // A text of 64 bytes has lost its closing zero (listed only when there is one).
                static const char* const kFields[] = {"fullName", "description", "shortName"};
                for (int f = 0; f < 3; ++f)
                    if (Field(record + 64 * f).size() == 64)
                        report["unterminatedFields"].push_back(std::to_string(index) + "." + kFields[f]);
            }
            report["commands"] = commands;
            report["enumerationEnd"] = index;
        }
        if (ep.menuStatus) report["menuStatus"] = ep.menuStatus(0);
        json invocations = json::array();
        for (int32_t command : o.invocations) {
            if (!ep.invoke) break;
            EREGION selection = h.Current().selection;
            const int32_t result = ep.invoke(o.window, command, &selection, 0);
            h.CommandReturned();  // frames and edits the command left open are breaches
            invocations.push_back(json{{"command", command}, {"result", result}, {"alerts", Alerts(platform)}});
        }
        report["invocations"] = invocations;
        if (!o.cases.empty() && ep.invoke) {
            std::string snapshot;
            if (!o.snapshot.empty()) ReadFile(o.snapshot, snapshot);
            report["cases"] = json::array();
            for (size_t i = 0; i < o.cases.size(); ++i) {
                report["cases"].push_back(RunCase(o.cases[i], int(i), snapshot, ep, platform, o));
                ok = WriteReport(report, o.report) && ok;
            }
        }
        if (ep.terminate) {
            ep.terminate(0);
            report["terminated"] = true;
        }
        host::Host& last = host::TheHost();  // the cases start afresh: the host of the last one
        report["framesOutstanding"] = last.OutstandingFrames();
        report["breaches"] = BreachesJson(last);
        report["alertsOutsideInvoke"] = Alerts(platform);
        platform.Unload();
    }

    host::Host& last = host::TheHost();  // the cases start afresh: the host of the last one
    if (!o.out.empty() && !WriteFile(o.out, host::WriteSnapshot(last, last.Current(), &source))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], o.out.c_str());
        ok = false;
    }
    if (!WriteReport(report, o.report)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], o.report.c_str());
        ok = false;
    }
    g_crash.report = nullptr;
    return ok ? 0 : 1;
}

namespace {

// Adds what ended the run to the report, and to the running case when there is one, and writes
// the report.
void ReportEnd(const char* key, const json& what) noexcept {
    try {
        if (!g_crash.report) return;
        json& report = *g_crash.report;
        json item = what;
        if (!g_crash.running.is_null()) {
            item["case"] = g_crash.running;
            json ended = g_crash.running;
            ended[key] = what;
            report["cases"].push_back(ended);
        }
        report[key] = item;
        WriteReport(report, g_crash.reportPath);
    } catch (...) {
    }
}

}  // namespace

void ReportCrash(const Crash& crash) noexcept {
    try {
        json c{
            {"code", Hex(crash.code)}, {"address", Hex(crash.address)}, {"module", host::Cp1252ToUtf8(crash.module)}};
        if (!crash.module.empty()) c["offset"] = Hex(crash.address - crash.moduleBase);
        ReportEnd("crash", c);
    } catch (...) {
    }
}

void ReportTimeout(int seconds) noexcept {
    try {
        ReportEnd("timeout", json{{"seconds", seconds}});
    } catch (...) {
    }
}

}  // namespace hostrun
