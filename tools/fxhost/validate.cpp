// fxhost validate: loads a plug-in DLL in the Windows host program under Wine and checks it
// against the host's contract: its entry points and command table, then every command on the
// bundled example and the given scores with several selections, with each host service it
// calls failing in turn, and under a document option that makes commands refuse. Each run of
// the host program has a time limit; a crash or a run past its limit ends that run only, and
// the cases after it run in a new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "framework/plugin/command_table.h"
#include "host/builder.h"
#include "host/host.h"
#include "host/snapshot.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"
#include "tools/fxhost/places.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;
using nlohmann::json;

// The host program's exit codes after a crash and after a case past its limit (hostrun).
constexpr int kCrashExit = 4;
constexpr int kTimeoutExit = 5;
// Seconds the host program may take beyond a case's limit (Wine's start, the program's end).
constexpr int kStartLimit = 60;

struct Settings {
    std::string plugin, hostProgram, wine = "wine", jsonOut;
    std::vector<std::string> scores;
    int timeout = 120;  // seconds, each run of the host program
    int faultsPerCommand = 40;
};

// One run of a command on a snapshot, with a host service failing or none.
struct Case {
    int command = 0;
    std::string service;
    int nth = 0;
    std::string score, selection;
};

struct Finding {
    std::string kind, text;
    int command = -1;
    std::string score, selection, fail;
};

struct Validation {
    Settings s;
    std::string folder;              // the temporary files
    json entry;                      // the entry points' part of the first report
    std::vector<std::string> names;  // the commands' full names
    std::vector<Finding> findings;
    json runs = json::array();
};

std::string Absolute(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The host program: --host, else FXHOST_HOST_PROGRAM, else beside fxhost, else the one of the
// build this fxhost was built with.
std::string FindHostProgram(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* env = std::getenv("FXHOST_HOST_PROGRAM")) return env;
    for (const std::string& p : HostProgramPlaces())
        if (Exists(p)) return p;
    return "";
}

// The bundled example score: FXHOST_EXAMPLE, else beside fxhost, else the source tree's.
std::string FindExample() {
    if (const char* env = std::getenv("FXHOST_EXAMPLE")) return env;
    return BundledExample();
}

// Whether a program can be started: a path to an executable file, or a name found on PATH.
bool Startable(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

Result<Settings> Parse(const std::vector<std::string>& args) {
    Settings s;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--json" || a == "--host" || a == "--wine" || a == "--timeout" || a == "--faults";
        if (!takesValue) {
            if (!a.empty() && a[0] == '-') return Fail("unknown option " + a + " for validate");
            (s.plugin.empty() ? s.plugin : s.scores.emplace_back()) = a;
            continue;
        }
        if (i + 1 >= args.size()) return Fail(a + " needs a value");
        const std::string& v = args[++i];
        long n = 0;
        if (a == "--json") {
            s.jsonOut = v;
        } else if (a == "--host") {
            s.hostProgram = v;
        } else if (a == "--wine") {
            s.wine = v;
        } else if (!ParseLong(v, &n) || n < (a == "--faults" ? 0 : 1) || n > 100000) {
            return Fail(a + " \"" + v + "\": give a whole number" + (a == "--faults" ? "" : " from 1"));
        } else {
            (a == "--timeout" ? s.timeout : s.faultsPerCommand) = int(n);
        }
    }
    if (s.plugin.empty()) return Fail("no plug-in given: fxhost validate PLUGIN.dll [SCORE...]");
    if (!Exists(s.plugin)) return Fail(s.plugin + ": no such file");
    for (const std::string& score : s.scores)
        if (!Exists(score)) return Fail(score + ": no such file");
    s.hostProgram = FindHostProgram(s.hostProgram);
    if (s.hostProgram.empty() || !Exists(s.hostProgram))
        return Fail("the host program FINALE.EXE was not found: give --host PATH (or set FXHOST_HOST_PROGRAM)");
    const std::string example = FindExample();
    if (example.empty()) return Fail("the bundled example trio.musicxml was not found: set FXHOST_EXAMPLE to its path");
    s.scores.insert(s.scores.begin(), example);
    if (!Startable(s.wine)) return Fail("Wine (" + s.wine + ") was not found: install it, or give --wine PROGRAM");
    if (!std::getenv("DISPLAY") && !Startable("xvfb-run"))
        return Fail("there is no display ($DISPLAY) and no xvfb-run to make one: install xvfb or set DISPLAY");
    s.plugin = Absolute(s.plugin);
    s.hostProgram = Absolute(s.hostProgram);
    return s;
}

// The time `path` was last written (0 when it does not exist).
long long Written(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0;
}

// Runs a program until it ends, or until it has gone `seconds` without writing `progress`
// (then it and its children are killed and the result is false). `code` is its exit status
// (-1 when it did not exit normally).
bool RunWithLimit(const std::vector<std::string>& argv, int seconds, const std::string& progress,
                  const std::string& errPath, int& code) {
    const pid_t pid = fork();
    if (pid < 0) {
        code = -1;
        return true;
    }
    if (pid == 0) {
        setpgid(0, 0);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, 0), dup2(null, 1);
        if (err >= 0) dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long long written = Written(progress);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (const long long now = Written(progress); now != written) {
            written = now;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            code = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// The host program under Wine, in a virtual display when there is none.
std::vector<std::string> HostCommand(const Settings& s) {
    std::vector<std::string> argv;
    if (!std::getenv("DISPLAY")) argv = {"xvfb-run", "-a"};
    argv.push_back(s.wine);
    argv.push_back(s.hostProgram);
    argv.push_back("--plugin");
    argv.push_back(s.plugin);
    return argv;
}

std::string CaseArgument(const Case& c) {
    return std::to_string(c.command) + (c.service.empty() ? "" : ":" + c.service + ":" + std::to_string(c.nth));
}

void Add(Validation& v, const Case* c, std::string kind, std::string text) {
    Finding f;
    f.kind = std::move(kind);
    f.text = std::move(text);
    if (c) {
        f.command = c->command;
        f.score = c->score;
        f.selection = c->selection;
        if (!c->service.empty()) f.fail = c->service + ":" + std::to_string(c->nth);
    }
    v.findings.push_back(std::move(f));
}

std::string CrashText(const json& crash) {
    std::string text = "crash " + crash.value("code", "") + " at " + crash.value("address", "");
    const std::string module = crash.value("module", "");
    text += module.empty() ? " (in no module)" : " in " + module + " (offset " + crash.value("offset", "") + ")";
    return text;
}

// What one case's report says is wrong.
void Judge(Validation& v, const Case& c, const json& r) {
    if (r.contains("crash")) return Add(v, &c, "crash", CrashText(r["crash"]));
    if (r.contains("timeout"))
        return Add(v, &c, "timeout",
                   "the command ran past its limit of " + std::to_string(r["timeout"].value("seconds", 0)) + " s");
    for (const json& a : r.value("alerts", json::array()))
        if (a.value("caption", "") == FX_GLUE_ALERT_CAPTION) Add(v, &c, "exception", a.value("text", ""));
    if (const int left = r.value("framesLeft", 0); left > 0)
        Add(v, &c, "frames", std::to_string(left) + (left == 1 ? " frame" : " frames") + " loaded and not freed");
    // An edit the host refused to close (its end or cancel made to fail) is the host's, not the
    // command's: the innermost one stays open.
    json edits = r.value("editsOpen", json::array());
    const bool closeRefused =
        (c.service == "FX_EndFinaleEdit" || c.service == "FX_CancelFinaleEdit") && r.value("failReached", false);
    if (closeRefused && !edits.empty()) edits.erase(edits.size() - 1);
    for (const json& e : edits) Add(v, &c, "edit", "edit \"" + e.get<std::string>() + "\" left open");
    for (const json& b : r.value("breaches", json::array()))
        Add(v, &c, "breach", b.value("service", "") + " (" + b.value("arguments", "") + "): " + b.value("rule", ""));
    if (r.value("result", 1) == 0 && r.value("changed", false))
        Add(v, &c, "changed-after-failure", "the document was left changed after the command reported failure");
}

// Runs the cases in the host program on one snapshot, a new run after each crash or time-out;
// returns each case's report (null for a case that did not run) and the first run's report.
std::vector<json> RunCases(Validation& v, const std::string& snapshot, const std::vector<Case>& cases, json* first) {
    std::vector<json> results(cases.size());
    size_t next = 0;
    bool firstRun = true;
    while (firstRun || next < cases.size()) {
        const std::string report = v.folder + "/report.json", err = v.folder + "/stderr.txt";
        std::remove(report.c_str());
        std::vector<std::string> argv = HostCommand(v.s);
        argv.insert(argv.end(),
                    {"--snapshot", snapshot, "--report", report, "--case-limit", std::to_string(v.s.timeout)});
        for (size_t i = next; i < cases.size(); ++i) argv.insert(argv.end(), {"--case", CaseArgument(cases[i])});
        int code = 0;
        // The host program ends a case past its limit itself; this limit is for a program
        // that cannot (Wine starting up, a case that ran past it stuck in ending the program).
        const bool inTime = RunWithLimit(argv, v.s.timeout + kStartLimit, report, err, code);
        std::ifstream in(report);
        json r = json::parse(in, nullptr, false);
        if (r.is_discarded() || !r.is_object()) {
            // Nothing to go on (no Wine prefix, say, or a fault too deep for the report).
            std::ifstream e(err);
            std::stringstream text;
            text << e.rdbuf();
            Add(v, next < cases.size() ? &cases[next] : nullptr, "host-program",
                "the host program wrote no report (exit code " + std::to_string(code) + (inTime ? "" : ", killed") +
                    "): " + Line(text.str().substr(0, 300)));
            if (firstRun && first) *first = json::object();
            firstRun = false;
            ++next;  // the case it was in, if any, is given up
            continue;
        }
        if (firstRun && first) *first = r;
        firstRun = false;
        const json done = r.value("cases", json::array());
        for (const json& c : done) {
            const size_t at = next + c.value("case", 0);
            if (at < results.size()) results[at] = c;
        }
        const size_t ran = next + done.size();
        if (r.contains("crash") && !r["crash"].contains("case")) {
            Add(v, nullptr, "crash", CrashText(r["crash"]) + " outside a command (the entry points)");
            break;
        }
        if (ran >= cases.size() && inTime && code != kCrashExit && code != kTimeoutExit) break;
        if (!inTime) {
            // The case after the last one reported ran past the limit.
            if (ran < cases.size()) {
                Add(v, &cases[ran], "timeout",
                    "the host program stopped making progress in this command (killed after " +
                        std::to_string(v.s.timeout + kStartLimit) + " s)");
                next = ran + 1;
            } else {
                Add(v, nullptr, "timeout", "the host program ran past its limit after the last command");
                break;
            }
        } else if (code == kCrashExit || code == kTimeoutExit) {
            if (r.contains("timeout") && !r["timeout"].contains("case")) {
                Add(v, nullptr, "timeout", "the host program ran past its limit outside a command");
                break;
            }
            next = ran;  // the case that crashed or ran past its limit is in the report
            if (ran == next && done.empty() && next < cases.size()) ++next;  // never the same case twice
        } else {
            if (ran < cases.size() || code != 0) {
                std::ifstream e(err);
                std::stringstream text;
                text << e.rdbuf();
                Add(v, ran < cases.size() ? &cases[ran] : nullptr, "host-program",
                    "the host program ended with exit code " + std::to_string(code) + ": " +
                        Line(text.str().substr(0, 300)));
            }
            break;
        }
    }
    return results;
}

// The checks of the entry points and the command table, from the first run's report.
void JudgeEntryPoints(Validation& v, const json& r) {
    v.entry = json::object();
    for (const char* key : {"load", "missingEntryPoints", "version", "init", "commands", "enumerationEnd", "menuStatus",
                            "unterminatedFields"})
        if (r.contains(key)) v.entry[key] = r[key];
    if (r.value("load", "") != "ok")
        return Add(v, nullptr, "entry-point", "the DLL was not loaded: " + r.value("load", std::string("no report")));
    for (const json& m : r.value("missingEntryPoints", json::array()))
        Add(v, nullptr, "entry-point", m.get<std::string>() + " is not exported");
    if (r.contains("version") && r["version"].value("returned", "") != r["version"].value("passed", ""))
        Add(v, nullptr, "entry-point",
            "FinaleExtensionVersion answered " + r["version"].value("returned", "") + " to the host's " +
                r["version"].value("passed", "") + " (it must answer the host's version)");
    if (r.contains("init")) {
        const std::string flags = r["init"].value("flags", "0x0");
        if (r["init"].value("result", 0) == 0 || (std::strtoul(flags.c_str(), nullptr, 16) & 1u) == 0)
            Add(v, nullptr, "entry-point",
                "FinaleExtensionInit answered " + std::to_string(r["init"].value("result", 0)) + " with flags " +
                    flags + " (it must answer 1 and set bit 0)");
    }
    if (r.contains("menuStatus") && r["menuStatus"] == 0)
        Add(v, nullptr, "entry-point", "FinaleExtensionGetMenuStatus answered 0: no command can be chosen");
    const json commands = r.value("commands", json::array());
    if (r.value("enumerationEnd", 0) >= 64)
        Add(v, nullptr, "entry-point", "FinaleExtensionEnumerate did not end its list within 64 commands");
    if (commands.empty()) Add(v, nullptr, "command-table", "the plug-in lists no commands");
    std::set<std::string> full, shortNames;
    for (const json& c : commands) {
        const std::string index = "command " + std::to_string(c.value("index", 0));
        const std::string name = c.value("fullName", ""), shortName = c.value("shortName", "");
        v.names.push_back(name);
        if (name.empty()) Add(v, nullptr, "command-table", index + ": empty full name");
        if (shortName.empty()) Add(v, nullptr, "command-table", index + ": empty short name");
        if (!name.empty() && !full.insert(name).second)
            Add(v, nullptr, "command-table", index + ": full name \"" + name + "\" of an earlier command");
        if (!shortName.empty() && !shortNames.insert(shortName).second)
            Add(v, nullptr, "command-table", index + ": short name \"" + shortName + "\" of an earlier command");
        if (!c.value("zeroFilled", true))
            Add(v, nullptr, "command-table", index + ": a text field is not zero-filled behind its text");
        if (c.value("word192", 1) != 1 || c.value("word194", 0) != 0)
            Add(v, nullptr, "command-table", index + ": the record's trailing words are not 1 and 0");
    }
    for (const json& f : r.value("unterminatedFields", json::array()))
        Add(v, nullptr, "command-table",
            "command " + f.get<std::string>() + ": 64 bytes, no room for the closing zero (cut by the host)");
}

struct Variant {
    const char* name;
    bool wholeFaults;  // the fault sweep runs on this one
};

// Writes the snapshots of one score: whole score, one cell, a start in mid-measure, hidden
// layers, and the whole score with rests not allowed to float. Returns them by variant name.
Result<std::vector<std::pair<std::string, std::string>>> Snapshots(Validation& v, const std::string& path, int index) {
    host::Host& h = host::ResetHost();
    host::TheHost().logCalls = false;
    host::Document& d = h.Current();
    mx::Score score;
    if (Done read = ReadScore(path, score, d); !read) return read.TakeError();
    Options none;
    none.in = path;
    Result<Options> o = Prepare(none, score, d, false);
    if (!o) return o.TakeError();
    const host::Document base = d;
    const int16_t slots = int16_t(o->staves.last), measures = int16_t(o->measures.last);
    const int32_t half = d.measures.empty() ? 0 : d.measures[0].duration / 2;
    std::set<int> all;
    for (int l = 0; l < h.maxLayers; ++l) all.insert(l);
    struct {
        const char* name;
        int16_t s0, m0, s1, m1;
        int32_t from;
        bool firstLayerOnly, restsFloat;
    } const variants[] = {
        {"whole score", 1, 1, slots, measures, 0, false, true},
        {"one cell", 1, 1, 1, 1, 0, false, true},
        {"start in mid-measure", 1, 1, slots, measures, half, false, true},
        {"hidden layers", 1, 1, slots, measures, 0, true, true},
        {"rests may not float", 1, 1, slots, measures, 0, false, false},
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& x : variants) {
        d = base;
        host::Builder(d).RestsFloat(x.restsFloat).Select(x.s0, x.m0, x.s1, x.m1, x.from, FX_REGION_END_OF_MEASURE);
        h.ShowOnlyLayers(x.firstLayerOnly ? std::set<int>{0} : all);
        const std::string file =
            v.folder + "/score" + std::to_string(index) + "-" + std::to_string(out.size()) + ".json";
        std::ofstream f(file, std::ios::binary);
        f << host::WriteSnapshot(h, d);
        if (!f) return Fail("cannot write " + file);
        out.emplace_back(x.name, file);
    }
    return out;
}

std::string Base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void Record(Validation& v, const Case& c, const json& r) {
    json run{{"score", c.score}, {"selection", c.selection}, {"command", c.command}};
    if (size_t(c.command) < v.names.size()) run["name"] = v.names[size_t(c.command)];
    if (!c.service.empty()) run["fail"] = c.service + ":" + std::to_string(c.nth);
    if (r.is_null()) {
        run["ran"] = false;
    } else {
        run["result"] = r.value("result", json());
        run["microseconds"] = r.value("microseconds", json());
        if (r.contains("crash")) run["crash"] = r["crash"];
        if (r.contains("timeout")) run["timeout"] = r["timeout"];
    }
    v.runs.push_back(run);
}

void PrintTable(const Validation& v, std::ostream& out) {
    out << "fxhost validate " << Base(v.s.plugin) << "\n  host program " << v.s.hostProgram << "\n  example "
        << Absolute(v.s.scores.front()) << "\n\n";
    out << "commands:\n";
    for (size_t i = 0; i < v.names.size(); ++i) out << "  " << i << "  " << mx::Printable(v.names[i]) << "\n";
    out << "\n  score                 selection              command  result  ms\n";
    char line[256];
    for (const json& run : v.runs) {
        if (run.contains("fail")) continue;
        const std::string result = !run.value("ran", true)     ? "not run"
                                   : run.contains("crash")     ? "crash"
                                   : run.contains("timeout")   ? "timeout"
                                   : run["result"].is_number() ? std::to_string(run["result"].get<int>())
                                                               : "-";
        const double ms = run.contains("microseconds") && run["microseconds"].is_number()
                              ? run["microseconds"].get<double>() / 1000
                              : 0;
        std::snprintf(line, sizeof line, "  %-21.21s %-22.22s %7d  %-6s %8.1f\n", run.value("score", "").c_str(),
                      run.value("selection", "").c_str(), run.value("command", 0), result.c_str(), ms);
        out << line;
    }
    int sweeps = 0;
    for (const json& run : v.runs) sweeps += run.contains("fail");
    out << "\n" << sweeps << " runs with a host service failing (whole score)\n\n";
    if (v.findings.empty()) {
        out << "nothing found\n";
        return;
    }
    out << v.findings.size() << (v.findings.size() == 1 ? " finding:\n" : " findings:\n");
    for (const Finding& f : v.findings) {
        out << "  " << f.kind << ": ";
        if (f.command >= 0) {
            out << "command " << f.command;
            if (size_t(f.command) < v.names.size()) out << " \"" << mx::Printable(v.names[size_t(f.command)]) << "\"";
            out << ", " << f.score << ", " << f.selection;
            if (!f.fail.empty()) out << ", " << f.fail << " failing";
            out << ": ";
        }
        out << mx::Printable(f.text) << "\n";
    }
}

json Json(const Validation& v) {
    json findings = json::array();
    for (const Finding& f : v.findings) {
        json j{{"kind", f.kind}, {"text", f.text}};
        if (f.command >= 0) j.update(json{{"command", f.command}, {"score", f.score}, {"selection", f.selection}});
        if (!f.fail.empty()) j["fail"] = f.fail;
        findings.push_back(j);
    }
    return json{{"plugin", v.s.plugin}, {"hostProgram", v.s.hostProgram}, {"entryPoints", v.entry},
                {"runs", v.runs},       {"findings", findings},           {"clean", v.findings.empty()}};
}

// Repeated findings (the same fault in every selection) are kept: each names where it was seen.
Result<int> Validate(Validation& v) {
    bool first = true;
    for (size_t si = 0; si < v.s.scores.size(); ++si) {
        const std::string& path = v.s.scores[si];
        Result<std::vector<std::pair<std::string, std::string>>> snaps = Snapshots(v, path, int(si));
        if (!snaps) return snaps.TakeError();
        for (size_t vi = 0; vi < snaps->size(); ++vi) {
            const auto& [selection, file] = (*snaps)[vi];
            if (first) {
                // The first run also answers the entry points' questions.
                json report;
                RunCases(v, file, {}, &report);
                JudgeEntryPoints(v, report);
                first = false;
                if (v.names.empty()) return kFailed;
            }
            std::vector<Case> cases;
            for (int c = 0; c < int(v.names.size()); ++c) cases.push_back(Case{c, "", 0, Base(path), selection});
            std::vector<json> results = RunCases(v, file, cases, nullptr);
            std::vector<Case> faults;
            for (size_t i = 0; i < cases.size(); ++i) {
                Record(v, cases[i], results[i]);
                if (results[i].is_null()) continue;
                Judge(v, cases[i], results[i]);
                // The sweep: each service the command called fails at its first call and at its last.
                if (vi != 0 || !results[i].contains("calls")) continue;
                int added = 0;
                for (const auto& [service, count] : results[i]["calls"].items()) {
                    const int calls = count.get<int>();
                    std::vector<int> nths{1};
                    if (calls > 1) nths.push_back(calls);
                    for (int nth : nths)
                        if (added < v.s.faultsPerCommand) {
                            faults.push_back(Case{cases[i].command, service, nth, Base(path), selection});
                            ++added;
                        }
                }
            }
            if (faults.empty()) continue;
            std::vector<json> faulted = RunCases(v, file, faults, nullptr);
            for (size_t i = 0; i < faults.size(); ++i) {
                Record(v, faults[i], faulted[i]);
                if (!faulted[i].is_null()) Judge(v, faults[i], faulted[i]);
            }
        }
    }
    return v.findings.empty() ? kOk : kFailed;
}

}  // namespace

Result<int> RunValidate(const std::vector<std::string>& args) {
    Result<Settings> s = Parse(args);
    if (!s) return s.TakeError();
    Validation v;
    v.s = *s;
    char folder[] = "/tmp/fxhost-validate-XXXXXX";
    if (!mkdtemp(folder)) return Fail("cannot make a temporary folder");
    v.folder = folder;
    Result<int> status = Validate(v);
    std::error_code ignored;
    std::filesystem::remove_all(v.folder, ignored);
    if (!status) return status;
    PrintTable(v, std::cout);
    if (!v.s.jsonOut.empty()) {
        std::ofstream out(v.s.jsonOut, std::ios::binary);
        out << Json(v).dump(2) << "\n";
        if (!out) {
            std::cerr << "fxhost: cannot write " << mx::Printable(v.s.jsonOut) << "\n";
            return kFailed;
        }
    }
    return *status;
}

}  // namespace fxhost
