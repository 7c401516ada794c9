/*
 * Drives one run of the plug-in against the substitute host and records what happened as JSON. Run
 * parses the options, fills the host's document from a snapshot, lets the Platform load the
 * plug-in, and then calls the entry points in a fixed order, with terminate last. Results gather
 * in one JSON object while a single flag carries failures to the exit code. After a failed load
 * the snapshot and report are still written, whereas bad usage or an unreadable snapshot ends the
 * run before that.
 */
#include "tools/hostrun/runner.h"
#include "abi/constants.h"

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

// The usage text states this default as a literal number, so a change here has to be made there by
// hand.
constexpr uint32_t kDefaultHostVersion = FX_FRAMEWORK_VERSION;
constexpr int kMaxCommands = 64;  // enumeration stops here even if the plug-in never ends its list

// This is a printf format whose one %s receives argv[0]; a literal percent sign added to the text
// would have to be doubled.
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
    "  --module NAME        in-process runner only, as its first option: the module name the\n"
    "                       host registers its services under (FINALE.EXE or FINDEMO.EXE)\n"
    "  --help               this text\n"
    "Exit code: 0 when every step ran, 1 when one failed, 2 for a bad command line.\n";

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

// Base 0 lets the prefix choose the notation: "0x10" gives 16, "010" gives 8 and "10" gives 10.
// The end pointer rejects empty text and trailing characters such as "12x". A value too large for
// long long saturates, and the range checks in Parse then refuse it.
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
    // TakeAlerts hands over only the boxes shown since its last call, so each box lands in the
    // report once, at the place that asked first.
    json alerts = json::array();
    for (const Alert& a : platform.TakeAlerts())
        alerts.push_back(json{
            {"caption", host::Cp1252ToUtf8(a.caption)}, {"text", host::Cp1252ToUtf8(a.text)}, {"style", Hex(a.style)}});
    return alerts;
}

// Invocations keep command-line order and duplicates, so "--invoke 1 --invoke 0" runs 1 and then 0
// on the same document. For the other options the last value given wins.
struct Options {
    std::string plugin, snapshot, out, report;
    std::vector<int32_t> invocations;
    uint32_t window = 0;
    uint32_t hostVersion = kDefaultHostVersion;
};

// 0: parsed; 1: --help shown; 2: bad usage (message printed).
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, argv[0]);
            return 1;
        }
        // Help is handled above because it alone takes no value; every other argument is read
        // together with the one after it.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value (see --help)\n", argv[0], arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        long long n = 0;
        // The value is tried as a number whatever the option is; path options ignore the outcome,
        // so a file named "12" still works.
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
            // The range is checked on the long long before the narrowing cast, so 4294967296 is
            // refused rather than wrapped to 0. A value that fails falls through to the error
            // branch shared with unknown options.
            o.invocations.push_back(int32_t(n));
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

    json report;
    bool ok = true;
    report["host"] = platform.ModuleName();
    const std::vector<std::string> missing = platform.MissingExports();
    report["missingExports"] = missing;
    // A missing export fails the run but does not stop it, so the report still shows how far the
    // plug-in gets.
    ok = ok && missing.empty();

    host::Host& h = host::ResetHost();
    // The document is read before the plug-in is loaded, so every entry point, the version call
    // included, finds it in place. With no snapshot given, the run goes on with the host as
    // ResetHost returned it.
    if (!o.snapshot.empty()) {
        std::string text;
        if (!ReadFile(o.snapshot, text)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], o.snapshot.c_str());
            return 1;
        }
        if (host::Done read = host::ReadSnapshot(text, h, h.Current()); !read) {
            std::fprintf(stderr, "%s: %s: %s\n", argv[0], o.snapshot.c_str(), read.error().c_str());
            return 1;
        }
    }

    VersionResource vr;
    // The key is left out when the platform has no resource to read; a platform that looked and
    // found none gives "found": false instead.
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
        // An absent entry point is named in the report and fails the run, but the others are still
        // called, which is why each call below has its own null check.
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
            // Starts at zero so that the report shows a defined value even if the plug-in never
            // writes the flags.
            uint32_t flags = 0;
            const int32_t result = ep.init(0, &flags);
            report["init"] = json{{"result", result}, {"flags", Hex(flags)}};
        }
        if (ep.enumerate) {
            json commands = json::array();
            int index = 0;
            // The index advances only past accepted records: if the plug-in returns 0 at index 2,
            // two commands are listed and enumerationEnd is 2. An end of 64 means the limit
            // stopped the loop.
            for (; index < kMaxCommands; ++index) {
                uint8_t record[sizeof(FX_COMMAND_RECORD)];
                std::memset(record, 0xCC, sizeof record);  // shows what the plug-in leaves unwritten
                if (ep.enumerate(0, index, reinterpret_cast<FX_COMMAND_RECORD*>(record)) == 0) break;
                uint16_t w192, w194;
                // The two words follow three 64-byte texts, hence offsets 192 and 194. One the
                // plug-in left unwritten shows as 52428, which is 0xCCCC from the fill above.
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
                // A text of 4 bytes needs zeros in bytes 4 to 63 of its field; a field with no
                // zero at all counts as 64 bytes of text and has nothing left to check. The
                // outcome is reported without affecting the exit code.
                for (int f = 0; f < 3; ++f)
                    for (size_t k = Field(record + 64 * f).size(); k < 64; ++k)
                        filled = filled && record[64 * f + k] == 0;
                c["zeroFilled"] = filled;
                commands.push_back(c);
            }
            report["commands"] = commands;
            report["enumerationEnd"] = index;
        }
        if (ep.menuStatus) report["menuStatus"] = ep.menuStatus(0);
        json invocations = json::array();
        for (int32_t command : o.invocations) {
            if (!ep.invoke) break;
            // Taken afresh for each command, so a command sees the selection the document has at
            // that moment. The plug-in gets a pointer to this copy, and what it writes there is
            // not copied back.
            EREGION selection = h.Current().selection;
            const int32_t result = ep.invoke(o.window, command, &selection, 0);
            h.CommandReturned();  // frames and edits the command left open are breaches
            invocations.push_back(json{{"command", command}, {"result", result}, {"alerts", Alerts(platform)}});
        }
        report["invocations"] = invocations;
        if (ep.terminate) {
            ep.terminate(0);
            report["terminated"] = true;
        }
        // Read after terminate, so that what the plug-in does in its last call still counts here
        // and in the breaches below.
        report["framesOutstanding"] = h.OutstandingFrames();
        // What the plug-in broke of the host's contract, in order (host/contract.h).
        json breaches = json::array();
        for (const host::Breach& b : h.breaches)
            breaches.push_back(
                json{{"service", b.service}, {"arguments", host::Cp1252ToUtf8(b.arguments)}, {"rule", b.rule}});
        // Breaches, like the results the commands return, are only reported; they do not change
        // the exit code.
        report["breaches"] = breaches;
        report["alertsOutsideInvoke"] = Alerts(platform);
        platform.Unload();
    }

    // The snapshot goes out first, so a failure to write it still leaves the report to be written,
    // and the exit code becomes 1.
    if (!o.out.empty() && !WriteFile(o.out, host::WriteSnapshot(h, h.Current()))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], o.out.c_str());
        ok = false;
    }
    const std::string text = report.dump(2) + "\n";
    if (o.report.empty()) {
        // Error messages go to stderr, so standard output holds nothing but the JSON here and can
        // be piped to a parser.
        std::fputs(text.c_str(), stdout);
    } else if (!WriteFile(o.report, text)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], o.report.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace hostrun
