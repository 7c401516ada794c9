// fxhost run: any plug-in's command on scores, in the host program (FINALE.EXE) under Wine.
// Each score becomes a document snapshot with the selection of the options; the host program
// loads the plug-in, runs the command on it and writes the resulting snapshot and a report;
// the changes of the resulting document are then written back into the score.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/builder.h"
#include "host/host.h"
#include "host/snapshot.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"
#include "tools/fxhost/places.h"

extern char** environ;

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;
using nlohmann::json;

// Used for the message of FindHostProgram; the paths searched come from HostProgramPlaces.
constexpr const char kHostProgram[] = "FINALE.EXE";

// stat follows symbolic links, so a link to a regular file counts, while folders and devices do
// not.
bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Resolves links and ".." parts. When realpath fails the path comes back as given, so the result
// may still be relative.
std::string Absolute(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".", so the result can be put before "/name" or
// opened as it is.
std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// "dir/a.mxl" gives "a.mxl". A path that ends in a slash gives "", which RunPlugin turns down in a
// batch.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A program on the PATH, or "".
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry between two colons stands for the current folder, as in a shell.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        // access also grants X_OK on a folder that can be entered, so IsFile is needed to keep a
        // folder called "wine" from being taken for the program.
        if (access(candidate.c_str(), X_OK) == 0 && IsFile(candidate)) return candidate;
    }
    return std::string();
}

// The host program: FXHOST_HOST_PROGRAM, beside fxhost (an installed package), or the cross
// build of this tree.
Result<std::string> FindHostProgram() {
    // A set variable decides alone: a wrong path is an error and does not fall through to the
    // usual places, so a typing mistake cannot quietly run another host program. An empty value
    // counts as not set.
    if (const char* given = std::getenv("FXHOST_HOST_PROGRAM"); given && *given) {
        if (!IsFile(given)) return Fail(std::string("FXHOST_HOST_PROGRAM names no file: ") + given);
        return Absolute(given);
    }
    const std::vector<std::string> places = HostProgramPlaces();
    for (const std::string& p : places)
        if (IsFile(p)) return Absolute(p);
    std::string looked;
    for (const std::string& p : places) looked += "\n  " + p;
    return Fail(std::string("the host program ") + kHostProgram + " was not found; looked in:" + looked +
                "\nbuild it with: cmake --preset mingw && cmake --build build/mingw (or set FXHOST_HOST_PROGRAM)");
}

// Filled by FindTools as a whole or not at all: the first two are found on the PATH, and the host
// program's path goes through Absolute.
struct Tools {
    std::string wine, xvfbRun, hostProgram;
};

Result<Tools> FindTools() {
    Tools t;
    t.wine = OnPath("wine");
    t.xvfbRun = OnPath("xvfb-run");
    // When both are missing the message names Wine alone.
    if (t.wine.empty() || t.xvfbRun.empty())
        return Fail(std::string(t.wine.empty() ? "Wine (wine)" : "xvfb-run") +
                    " is not installed, and fxhost run needs it to run the plug-in in the host program; "
                    "install it with scripts/bootstrap (Debian packages wine, wine32 and xvfb)");
    Result<std::string> host = FindHostProgram();
    if (!host) return host.TakeError();
    t.hostProgram = *host;
    return t;
}

// A folder for the run's files, removed with everything in it.
class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer and not
    // the string's constant data. On failure path_ stays empty, which users of the class must test
    // before they call File.
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fxhost-run-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    // Two copies would own the same folder, and the first one destroyed would delete the files of
    // the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        if (path_.empty()) return;
        // rmdir removes an empty folder only, so each file that a run puts here needs its name in
        // this list. Names that were never created just make unlink fail, which does no harm.
        for (const char* name : {"in.json", "out.json", "report.json", "stdout.txt", "stderr.txt"})
            unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file that cannot be opened gives "", the same as an empty one; callers judge by the content.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last lines of a program's output, for a message.
std::string Tail(const std::string& text) {
    constexpr size_t kMax = 600;
    // A text of 1000 bytes becomes "..." and its last 600 bytes; one of 600 or fewer stays whole.
    // The end is kept because the final error usually stands there.
    std::string t = text.size() > kMax ? "..." + text.substr(text.size() - kMax) : text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

// Runs the host program with `args` under Wine, in a process group of its own that is killed
// when it runs longer than `seconds`. Standard output and error go to files of `temp`.
Result<int> RunHost(const Tools& tools, const std::vector<std::string>& args, long seconds, const TempFolder& temp) {
    // With -a, xvfb-run picks a free display number itself, so several runs at once do not collide
    // on one display.
    std::vector<std::string> argv = {tools.xvfbRun, "-a", tools.wine, tools.hostProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers lead into the strings of argv, so argv must not change or go out of scope
    // before posix_spawn has returned.
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    // The environment: WINEDEBUG quiet, WINEPREFIX as given or the build tree's, and Wine's
    // debugger kept from starting on a crash (it would wait for ever).
    std::vector<std::string> env;
    bool prefix = false, overrides = false;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // Dropped here because the quiet setting is added after the loop; two entries of one name
        // would leave it open which of them counts.
        if (v.compare(0, 10, "WINEDEBUG=") == 0) continue;
        if (v.compare(0, 11, "WINEPREFIX=") == 0) prefix = true;
        // The user's own overrides are kept and extended: "WINEDLLOVERRIDES=mscoree=d" becomes
        // "WINEDLLOVERRIDES=mscoree=d;winedbg.exe=d".
        if (v.compare(0, 17, "WINEDLLOVERRIDES=") == 0) {
            overrides = true;
            v += ";winedbg.exe=d";
        }
        env.push_back(v);
    }
    env.push_back("WINEDEBUG=-all");
    if (!overrides) env.push_back("WINEDLLOVERRIDES=winedbg.exe=d");
#ifdef FXHOST_MINGW_DIR
    if (!prefix && *FXHOST_MINGW_DIR) {
        // The prefix lies beside the build folder: /src/build/mingw leads to
        // /src/build/wineprefix. It is used only if it exists already; otherwise Wine takes its
        // default prefix.
        const std::string build = Folder(FXHOST_MINGW_DIR) + "/wineprefix";
        struct stat st {};
        if (stat(build.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) env.push_back("WINEPREFIX=" + build);
    }
#endif
    (void)prefix;
    // Taken only once env is complete, since a later push_back could move the strings and leave
    // these pointers dangling.
    std::vector<char*> cenv;
    for (std::string& v : env) cenv.push_back(&v[0]);
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child meets the end of input at once and cannot read from fxhost's own standard input.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, temp.File("stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, temp.File("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose number is its own pid. That is what
    // lets kill(-pid) below reach xvfb-run, Wine and the processes they start in that group,
    // without hitting fxhost.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &files, &attributes, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number instead of setting errno, so strerror gets that value.
    if (spawned != 0) return Fail("cannot start " + argv[0] + " (" + std::strerror(spawned) + ")");

    // The steady clock keeps a change of the system time from shortening or stretching the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child still runs, so the loop can look at the
        // deadline between polls.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR)
            return Fail(std::string("waiting for the host program: ") + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            // SIGTERM goes first so that xvfb-run has two seconds to shut down its display server;
            // SIGKILL then ends what is left. The blocking waitpid collects the child, which would
            // otherwise stay as a zombie until fxhost ends.
            kill(-pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return Fail("the host program did not finish within " + std::to_string(seconds) +
                        " seconds and was stopped (a plug-in that hangs or waits; see --timeout)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This is the status of xvfb-run, the direct child, and not necessarily that of a process
    // below it.
    if (WIFSIGNALED(status)) return Fail("the host program was ended by signal " + std::to_string(WTERMSIG(status)));
    // A code other than 0 is no error at this level: the callers go by the report and use the code
    // only to explain a missing one.
    return WEXITSTATUS(status);
}

// Success means a JSON object, so callers can use value() and contains() on it directly. Text that
// is empty, broken or of another JSON type fails, with the end of the child's error output as
// explanation.
Result<json> ReadReport(const TempFolder& temp, int exitCode) {
    const std::string text = ReadAll(temp.File("report.json"));
    Result<json> report = host::ParseJson(text);
    if (!report || !report->is_object()) {
        std::string why = "the host program wrote no report (exit code " + std::to_string(exitCode) + ")";
        const std::string err = Tail(ReadAll(temp.File("stderr.txt")));
        if (!err.empty()) why += ": " + err;
        return Fail(why);
    }
    return report;
}

// The plug-in's commands as the host program enumerates them: full name, then short name.
std::vector<std::pair<std::string, std::string>> Commands(const json& report) {
    // The position in this list is the command's index. A missing name becomes "" and the entry
    // stays, because skipping it would shift the indexes after it.
    std::vector<std::pair<std::string, std::string>> out;
    if (!report.contains("commands") || !report["commands"].is_array()) return out;
    for (const json& c : report["commands"])
        out.emplace_back(c.value("fullName", std::string()), c.value("shortName", std::string()));
    return out;
}

std::string CommandList(const std::vector<std::pair<std::string, std::string>>& commands) {
    if (commands.empty()) return "the plug-in lists no commands";
    // Gives for example: the plug-in lists 0 "Add Slurs" ("Slurs"), 1 "Cut". The short name is
    // left out when it is empty or equal to the full name.
    std::string text = "the plug-in lists";
    for (size_t i = 0; i < commands.size(); ++i)
        text += (i ? ", " : " ") + std::to_string(i) + " \"" + commands[i].first + "\"" +
                (commands[i].second.empty() || commands[i].second == commands[i].first
                     ? ""
                     : " (\"" + commands[i].second + "\")");
    return text;
}

// The command's index: a number as given, a name looked up among the plug-in's commands.
Result<int> ResolveCommand(const Options& o, const Tools& tools, const std::string& plugin) {
    long index = 0;
    // A number is taken without starting the host program, so whether the plug-in has that command
    // comes out only in RunOne, from the report of the real run.
    if (ParseLong(o.pluginCommand, &index)) {
        if (index > 63) return Fail("--command " + o.pluginCommand + ": the host lists at most 64 commands (0 to 63)");
        return int(index);
    }
    TempFolder temp;
    if (temp.path().empty()) return Fail(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    // Without --snapshot and --invoke this run serves only to get the plug-in loaded and its
    // commands reported.
    Result<int> code = RunHost(tools, {"--plugin", plugin, "--report", temp.File("report.json")}, o.timeout, temp);
    if (!code) return code.TakeError();
    Result<json> report = ReadReport(temp, *code);
    if (!report) return report.TakeError();
    if (report->value("load", std::string()) != "ok")
        return Fail(plugin + ": the host program cannot load it: " + report->value("load", std::string("?")));
    const auto commands = Commands(*report);
    // The full name first, then the short name, each as the plug-in spells it (the report
    // gives them as UTF-8, as the command line is).
    const std::string wanted = o.pluginCommand;
    // Two whole passes let a full name win over a short name that comes earlier. If command 0 has
    // the short name "Trill" and command 1 the full name "Trill", the answer is 1.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < commands.size(); ++i)
            if ((pass == 0 ? commands[i].first : commands[i].second) == wanted) return int(i);
    return Fail("--command \"" + wanted + "\": no command of that name; " + CommandList(commands));
}

// How bad a status is when the files of a run are summed up (as for conceal and reveal).
int Severity(int status) {
    // The ranking is kept apart from the values of the constants, so those need not be in order of
    // gravity. A status not listed here ranks with success.
    switch (status) {
    case kBadInput: return 3;
    case kFailed: return 2;
    case kRefused: return 1;
    default: return 0;
    }
}

// One score through the host program. An error is one of the input; a status otherwise.
Result<int> RunOne(const Options& o, const std::string& in, const std::string& out, const Tools& tools,
                   const std::string& plugin, int command, bool several) {
    const std::string who = several ? "fxhost: " + mx::Printable(in) + ": " : "fxhost: ";
    host::Host& h = host::TheHost();
    host::Document& d = h.Current();
    // The host is shared by all scores of a run, so its document is emptied first and nothing of
    // the previous score carries over.
    d = host::Document();
    mx::Score score;
    // The options are shared by all jobs; the copy names this one score as the input.
    Options one = o;
    one.in = in;
    if (Done read = ReadScore(in, score, d); !read) return read.TakeError();
    std::set<int> shown;
    Result<Options> prepared = SelectInHost(one, score, d, several, &shown);
    if (!prepared) return prepared.TakeError();
    const Options& sel = *prepared;
    // The document as the command gets it: what the changes are measured against.
    const host::Document original = d;

    // Each score gets a fresh folder, so a report or snapshot left by the score before it can
    // never be taken for this one's.
    TempFolder temp;
    if (temp.path().empty()) {
        std::cerr << who << "cannot make a temporary folder: " << std::strerror(errno) << "\n";
        return kFailed;
    }
    {
        std::string snapshot;
        try {
            snapshot = host::WriteSnapshot(h, d);
        } catch (const json::type_error&) {
            // The JSON library throws type_error when it has to write a string that is not valid
            // UTF-8. The cause lies in the score, so it is returned as an error of the input and
            // not as kFailed.
            return Fail(in + ": the score's file name or text is not UTF-8, which a snapshot cannot hold");
        }
        if (Done written = mx::WriteFileSafely(temp.File("in.json"), snapshot); !written) {
            std::cerr << who << mx::Printable(written.error()) << "\n";
            return kFailed;
        }
    }
    Result<int> code =
        RunHost(tools,
                {"--plugin", plugin, "--snapshot", temp.File("in.json"), "--invoke", std::to_string(command), "--out",
                 temp.File("out.json"), "--report", temp.File("report.json")},
                o.timeout, temp);
    if (!code) {
        std::cerr << who << mx::Printable(code.error()) << "; nothing written\n";
        return kFailed;
    }
    Result<json> report = ReadReport(temp, *code);
    if (!report) {
        std::cerr << who << mx::Printable(report.error()) << "; nothing written\n";
        return kFailed;
    }
    if (report->value("load", std::string()) != "ok") {
        std::cerr << who << mx::Printable(plugin)
                  << ": the host program cannot load it: " << mx::Printable(report->value("load", std::string("?")))
                  << "; nothing written\n";
        return kFailed;
    }
    const auto commands = Commands(*report);
    // First check of an index given as a number: with three commands, 3 is turned down. A negative
    // index would turn into a huge size_t and fail the same test. It also guards the access to
    // commands further down.
    if (size_t(command) >= commands.size()) {
        std::cerr << who << "--command " << command << ": no such command; " << mx::Printable(CommandList(commands))
                  << "\n";
        return kBadInput;
    }
    // On a report without this key, operator[] adds a null, which the is_array test then catches.
    // The tests must stay in this order, since invocations[0] needs an array that is not empty.
    const json& invocations = (*report)["invocations"];
    if (!invocations.is_array() || invocations.empty() || !invocations[0].contains("result")) {
        std::cerr << who << "the host program did not run the command (the plug-in has no FinaleExtensionInvoke?)"
                  << "; nothing written\n";
        return kFailed;
    }
    const json& run = invocations[0];
    const std::string name = commands[size_t(command)].first;
    std::vector<std::string> alerts;
    for (const json& a : run.value("alerts", json::array()))
        alerts.push_back(a.value("caption", std::string()) + ": " + a.value("text", std::string()));
    // A result of 0 means that the command did not do its work. An alert makes that a refusal with
    // a reason for the user; without one it is a failure. In both cases the function returns
    // before anything is saved.
    if (run["result"].get<long long>() == 0) {
        if (alerts.empty()) {
            std::cerr << who << "the plug-in failed (\"" << mx::Printable(name)
                      << "\" returned 0 without an alert); nothing written\n";
            return kFailed;
        }
        // Of several alerts the last is shown, as the one nearest to the command's return.
        std::cerr << who << "\"" << mx::Printable(name) << "\" refused: " << Line(alerts.back()) << "\n";
        return kRefused;
    }
    // After a successful run alerts are only notes and do not change the status.
    for (const std::string& a : alerts) Note(in + ": the plug-in showed: " + Line(a));

    // The result goes into a document of its own, because Save needs both states: this one and the
    // original to compare it with.
    host::Document after;
    if (Done read = ReadSnapshotFile(temp.File("out.json"), h, after, nullptr); !read) {
        std::cerr << who << "the host program's snapshot: " << mx::Printable(read.error()) << "; nothing written\n";
        return kFailed;
    }
    // The only place where the output is written. Each check above returns first, so a failed or
    // refused run leaves an existing output file as it was.
    if (Done saved = mx::Save(score, after, out, &original); !saved) {
        std::cerr << who << "not written: " << mx::Printable(saved.error()) << "\n";
        return kFailed;
    }
    (out == "-" ? std::cerr : std::cout) << "Ran \"" << mx::Printable(name) << "\" on " << mx::Printable(in) << " ("
                                         << Counted("measure", sel.measures.first, sel.measures.last) << ", "
                                         << (sel.staves.first == sel.staves.last ? "staff " : "staves ")
                                         << RangeText(sel.staves.first, sel.staves.last) << "): wrote "
                                         << mx::Printable(out == "-" ? std::string("standard output") : out) << "\n";
    return kOk;
}

}  // namespace

Result<int> RunPlugin(const Options& o) {
    // Tested before the tools are looked for, so a wrong argument is reported even where Wine is
    // not installed.
    if (!IsFile(o.plugin)) return Fail("--plugin " + o.plugin + ": no such file");
    const std::string plugin = Absolute(o.plugin);
    // The outputs: one file, or each input's name in the folder.
    std::vector<std::pair<std::string, std::string>> jobs;
    // Output path to the input that claims it. The whole list is built before the first run, so a
    // clash stops the batch while nothing has been written yet.
    std::map<std::string, std::string> byOutput;
    for (const std::string& in : o.ins) {
        if (!o.batch) {
            jobs.emplace_back(in, o.out);
            continue;
        }
        const std::string name = BaseName(in);
        if (name.empty() || name == "." || name == "..") return Fail(in + ": names no file, so its result has no name");
        if (!IsScoreName(in))
            return Fail(in + ": not a .musicxml, .xml or .mxl file, so its result would not be a score");
        // Both "out" and "out/" give "out/a.mxl". A batch needs a non-empty o.out, since back() is
        // not defined on an empty string.
        const std::string out = o.out + (o.out.back() == '/' ? "" : "/") + name;
        auto [first, added] = byOutput.emplace(out, in);
        // emplace leaves an existing entry alone, so first->second is the earlier input. For
        // a/x.mxl and b/x.mxl the message names both.
        if (!added)
            return Fail(first->second + " and " + in + " would both be written as " + out + "; nothing written");
        jobs.emplace_back(in, out);
    }
    Result<Tools> tools = FindTools();
    // Missing tools are a fault of the installation and not of the arguments, hence a printed
    // message and kFailed instead of a returned error.
    if (!tools) {
        std::cerr << "fxhost: " << mx::Printable(tools.error()) << "\n";
        return kFailed;
    }
    // Resolved once for the whole batch, so a command given by name costs one extra start of the
    // host program and not one for each score.
    Result<int> command = ResolveCommand(o, *tools, plugin);
    if (!command) return command.TakeError();
    int worst = kOk;
    for (const auto& [in, out] : jobs) {
        Result<int> status = RunOne(o, in, out, *tools, plugin, *command, o.batch);
        int s = 0;
        // An input error of one score is printed and turned into a status here instead of being
        // returned, so the scores after it still run.
        if (!status) {
            std::cerr << "fxhost: " << mx::Printable(status.error()) << "\n";
            s = kBadInput;
        } else {
            s = *status;
        }
        // The gravest status wins whatever the order: kRefused, kOk, kFailed gives kFailed. With
        // no jobs the result stays kOk.
        if (Severity(s) > Severity(worst)) worst = s;
    }
    return worst;
}

}  // namespace fxhost
