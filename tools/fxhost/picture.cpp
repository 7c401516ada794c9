// fxhost picture: draws a score, or the change a command made to it, as SVG or PNG. The drawing
// is made by the engraving library Verovio (an npm package in tools/picture, run with Node.js),
// PNG by rsvg-convert; both run as child processes on files in a private temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "host/musicxml/text.h"
#include "tools/fxhost/changes.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"
#include "tools/fxhost/places.h"

// POSIX leaves it to the program to declare this variable. It must stand outside the namespaces to
// name the C library's global.
extern char** environ;

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;

// 64 << 10 is 65536 bytes, the limit LogOf sets when it reads a child's log.
constexpr size_t kMaxLogBytes = 64 << 10;
// 256 << 20 is 268435456 bytes, the limit for the finished picture, which is read into memory
// whole.
constexpr size_t kMaxPictureBytes = size_t(256) << 20;

// Separate from Options because this command takes exactly one input and has a page and a score to
// compare with.
struct PictureOptions {
    std::string in, out, before;
    Range measures;
    long page = 1;
    bool png = false;
};

// Same scheme as ParseArgs: one pass over the arguments, then the checks that need all of them.
// Run calls it through RunPicture before the general parser sees the arguments.
Result<PictureOptions> ParsePictureArgs(const std::vector<std::string>& args) {
    PictureOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "-o" && a != "--measures" && a != "--page" && a != "--changes-from") {
            if (!a.empty() && a[0] == '-' && a != "-") return Fail("unknown option " + a + " for picture");
            if (!o.in.empty()) return Fail("unexpected argument \"" + a + "\"");
            o.in = a;
            continue;
        }
        if (i + 1 >= args.size()) return Fail(a + " needs a value");
        const std::string& v = args[++i];
        if (a == "-o") {
            o.out = v;
        } else if (a == "--changes-from") {
            o.before = v;
        } else if (a == "--measures") {
            Result<Range> range = ParseRange(a, v);
            if (!range) return range.TakeError();
            o.measures = *range;
        } else if (!ParseLong(v, &o.page) || o.page < 1 || o.page > 99999) {
            // Only --page gets this far. ParseLong writes straight into o.page, which does no harm
            // because a bad value ends the parsing.
            return Fail("--page \"" + v + "\": give a page number from 1");
        }
    }
    if (o.in.empty()) return Fail("no input file given");
    if (o.out.empty()) return Fail("no output file given (-o OUT.svg or OUT.png)");
    // Tested before the extension, so that a folder named "x.png" is refused as a folder.
    if (IsFolder(o.out)) return Fail("-o " + o.out + ": is a folder; give a .svg or .png file");
    // The name alone chooses the format. "-" does not end in .png, so standard output gets SVG.
    o.png = EndsWith(o.out, ".png");
    if (o.out != "-" && !o.png && !EndsWith(o.out, ".svg"))
        return Fail("-o " + o.out +
                    ": picture writes a picture: give a .svg or .png file, or - for SVG on standard output");
    return o;
}

// The score's text as UTF-8, after its byte order mark.
std::string Utf8Text(const mx::Score& s) {
    // bom is the number of bytes to skip at the start. The functions that read the XML after this
    // therefore see one encoding, whatever the file used.
    return s.encoding == mx::Encoding::Utf8 ? s.text.substr(s.bom) : mx::ToUtf8(s.text, s.bom, s.encoding);
}

// Adds a plain "s" for every count but 1: "0 notes", "1 note", "2 notes".
std::string Plural(int n, const std::string& what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// A private folder for the files passed to and from the renderer, removed with what is in it.
class Scratch {
public:
    // mkdtemp replaces the X's in place, so it needs a writable string, and it creates the folder
    // for this user only. An empty TMPDIR counts as unset. On failure dir_ stays empty and errno
    // still holds the reason for the caller that finds ok() false.
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fxhost-picture-XXXXXX";
        if (mkdtemp(pattern.data())) dir_ = pattern;
    }
    // The files go first because rmdir removes only an empty folder. Names that were handed out
    // but never written make unlink fail, which is ignored. A file made here without File() would
    // keep the folder from being removed.
    ~Scratch() {
        if (dir_.empty()) return;
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    // A copy would delete the folder while the other object still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Must be checked before File(), which would otherwise build paths in the root folder from the
    // empty dir_.
    bool ok() const { return !dir_.empty(); }
    // A file of the folder; it is removed with the folder.
    std::string File(const std::string& name) {
        // Only records the name; the file itself is created later by WriteScratch or by a child
        // process.
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

// A failed open, write or close leaves the stream in a failed state, so the single test after
// close also catches data that could not be flushed.
Done WriteScratch(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    f.close();
    if (!f) return Fail(path + ": cannot write a temporary file (" + std::string(std::strerror(errno)) + ")");
    return {};
}

// The renderer's messages, on one line.
std::string LogOf(const std::string& path) {
    // An unreadable log gives an empty text instead of an error, and Draw then reports the signal
    // or exit status.
    Result<std::string> text = mx::ReadFileLimited(path, kMaxLogBytes);
    if (!text) return "";
    std::string line;
    std::istringstream lines(*text);
    // Blank lines are dropped and the others joined, so "a", an empty line and "b" become "a; b".
    for (std::string l; std::getline(lines, l);)
        if (l.find_first_not_of(" \t\r") != std::string::npos) line += (line.empty() ? "" : "; ") + l;
    return line;
}

// A failure of this machine rather than of the input: said, and the run ends with status 1.
int Failed(const std::string& message) {
    // Returning the status as a value matters: main turns a failed Result into kBadInput, so a
    // fault of the machine has to be printed here and passed on as a successful Result holding
    // kFailed.
    std::cerr << "fxhost: " << mx::Printable(message) << "; nothing written\n";
    return kFailed;
}

struct Child {
    int status = -1;  // its exit status, -1 when a signal ended it
    int signal = 0;
};

// Runs `argv` (argv[0] found on PATH) with standard input from /dev/null and its output and
// errors into `log`; the error number when it cannot be started (ENOENT: no such program).
Result<Child> Spawn(const std::vector<std::string>& argv, const std::string& log, int* startError) {
    // The pointers refer to the strings in argv, which must stay unchanged until the child has
    // started. The cast only satisfies the signature of posix_spawnp, and the list must end with a
    // null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order. Standard error is duplicated after standard output has
    // been opened on the log; the other way round it would go to the parent's output. Sharing one
    // descriptor also keeps the two from overwriting each other.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawnp returns the error number and need not set errno, so the message below is built
    // from the returned value.
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    *startError = error;
    if (error != 0) return Fail(argv[0] + ": cannot be started (" + std::string(std::strerror(error)) + ")");
    int raw = 0;
    // A signal handled by this process can interrupt the wait, which is then repeated. Waiting
    // also collects the ended child, so no zombie is left.
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return Fail(argv[0] + ": lost track of it (" + std::string(std::strerror(errno)) + ")");
    Child c;
    // A child ended by a signal keeps status -1, which no real exit status can equal, so it is not
    // mistaken for success.
    if (WIFEXITED(raw)) c.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) c.signal = WTERMSIG(raw);
    return c;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Draws `xml` into an SVG file of `scratch`; the exit status of a failure, after its message.
Result<int> Draw(Scratch& scratch, const PictureOptions& o, const std::string& xml,
                 const std::map<std::string, std::string>& colours, std::string* svgPath) {
    // Bad input comes back as a failed Result, while other failures are printed and come back as
    // kFailed. The caller must therefore check both the Result and its value.
    const std::string renderer = RendererFolder();
    const std::string script = renderer + "/render.mjs";
    // Looking for the script and the package first gives a hint on installing them instead of a
    // module error from Node.js.
    if (!Exists(script) || !Exists(renderer + "/node_modules/verovio/package.json")) {
        std::cerr << "fxhost: the renderer (Verovio, an npm package in " << mx::Printable(renderer)
                  << "/node_modules) is not installed: run scripts/bootstrap\n";
        return kFailed;
    }
    const std::string score = scratch.File("score.musicxml"), log = scratch.File("renderer.log");
    *svgPath = scratch.File("picture.svg");
    if (Done written = WriteScratch(score, xml); !written) return Failed(written.error());
    // The arguments reach the program directly, without a shell, so paths with spaces need no
    // quoting.
    std::vector<std::string> argv = {"node", script, score, *svgPath, "--page", std::to_string(o.page)};
    if (o.measures.given)
        argv.insert(argv.end(),
                    {"--measures", std::to_string(o.measures.first) + "-" + std::to_string(o.measures.last)});
    // The map is empty for a plain drawing, and the renderer is then started without the option.
    if (!colours.empty()) {
        const std::string file = scratch.File("colours.json");
        if (Done written = WriteScratch(file, nlohmann::json(colours).dump()); !written) return Failed(written.error());
        argv.insert(argv.end(), {"--colours", file});
    }
    int startError = 0;
    Result<Child> child = Spawn(argv, log, &startError);
    // startError stays 0 if the child started but could not be waited for, so that case goes on to
    // the general message below.
    if (!child && startError == ENOENT) {
        std::cerr << "fxhost: Node.js (the program node), which runs the renderer, is not installed: run "
                     "scripts/bootstrap\n";
        return kFailed;
    }
    if (!child) return Failed(child.error());
    if (child->status == 0) return kOk;
    const std::string why = LogOf(log);
    // 2: the renderer refused an option (a page or measures the picture does not have).
    if (child->status == 2) return Fail(o.in + ": " + why);
    // The log is preferred; with an empty one the text becomes, for example, "ended by signal 9"
    // or "exit status 1".
    std::cerr << "fxhost: " << mx::Printable(o.in) << ": the renderer cannot draw the score: "
              << mx::Printable(why.empty() ? (child->signal ? "ended by signal " + std::to_string(child->signal)
                                                            : "exit status " + std::to_string(child->status))
                                           : why)
              << "; nothing written\n";
    return kFailed;
}

// Turns the SVG into PNG with rsvg-convert, on a white background.
Result<int> ToPng(Scratch& scratch, const std::string& svg, std::string* pngPath) {
    // Uses its own log and output names in the same folder, so the SVG being read stays untouched.
    // Results follow the same convention as in Draw, but every failure of a started converter
    // gives kFailed.
    const std::string log = scratch.File("rsvg.log");
    *pngPath = scratch.File("picture.png");
    int startError = 0;
    Result<Child> child =
        Spawn({"rsvg-convert", "--format", "png", "--background-color", "white", "--output", *pngPath, svg}, log,
              &startError);
    if (!child && startError == ENOENT) {
        std::cerr << "fxhost: rsvg-convert, which makes the PNG, is not installed (Debian's librsvg2-bin): run "
                     "scripts/bootstrap\n";
        return kFailed;
    }
    if (!child) return Failed(child.error());
    if (child->status == 0) return kOk;
    std::cerr << "fxhost: rsvg-convert cannot make the PNG: " << mx::Printable(LogOf(log)) << "; nothing written\n";
    return kFailed;
}

}  // namespace

std::string PictureHelp() {
    return "usage: fxhost picture IN -o OUT.svg|OUT.png [--measures A[-B]] [--page N] [--changes-from BEFORE]\n\n"
           "Draws the score IN (.musicxml, .xml or .mxl) as SVG or PNG: its first page, or page N of\n"
           "it; with --measures only measures A to B (counted 1, 2, ... in file order, as the other\n"
           "commands count them). -o - writes SVG to standard output.\n\n"
           "  --changes-from BEFORE  IN is the result of a command run on BEFORE: every note or rest\n"
           "                         whose state the command changed is drawn in a colour. Rests or\n"
           "                         notes it hid are drawn red where they were, those it showed again\n"
           "                         blue, those changed otherwise (pitch, place, ...) green. Notes are\n"
           "                         paired by part, measure, voice and their order in the voice.\n\n"
           "The drawing is made by the engraving library Verovio, run with Node.js; PNG by rsvg-convert.\n"
           "scripts/bootstrap installs all three.\n";
}

// Reads and checks the input, prepares the XML, draws it in a temporary folder, converts it if PNG
// is wanted, and only then writes the output. A failure in an earlier step leaves an existing
// output file as it was.
Result<int> RunPicture(const std::vector<std::string>& args) {
    Result<PictureOptions> parsed = ParsePictureArgs(args);
    if (!parsed) return parsed.TakeError();
    PictureOptions o = std::move(*parsed);
    host::Document& d = host::TheHost().Current();
    mx::Score score;
    if (Done read = ReadScore(o.in, score, d); !read) return read.TakeError();
    // A copy is resolved, so o.measures still tells Draw whether the user asked for a range, while
    // the copy serves the comparison and the closing message.
    Range measures = o.measures;
    if (Done resolved = Resolve(measures, d.MeasureCount(), "measures", o.in); !resolved) return resolved.TakeError();

    std::string xml;
    Changes changes;
    if (!o.before.empty()) {
        // The earlier score gets a document of its own, so the host's current document keeps
        // holding IN.
        host::Document scratch;
        mx::Score before;
        if (Done read = ReadScore(o.before, before, scratch); !read) return read.TakeError();
        Result<Changes> marked = MarkChanges(Utf8Text(before), o.before, Utf8Text(score), o.in, measures);
        if (!marked) return marked.TakeError();
        changes = std::move(*marked);
        // Only the XML is moved out; the colours and counts in changes are still needed below.
        xml = std::move(changes.xml);
    } else {
        Result<std::string> drawable = ForDrawing(Utf8Text(score), o.in);
        if (!drawable) return drawable.TakeError();
        xml = std::move(*drawable);
    }

    // Must live until the picture has been read back. Its destructor clears the folder on every
    // return below, and also when an exception is caught in main.
    Scratch scratch;
    if (!scratch.ok()) {
        std::cerr << "fxhost: cannot make a temporary folder for the renderer (" << std::strerror(errno) << ")\n";
        return kFailed;
    }
    std::string path;
    Result<int> drawn = Draw(scratch, o, xml, changes.colours, &path);
    // Stops on an error and on a nonzero status alike, since path names a finished picture only
    // after kOk.
    if (!drawn || *drawn != kOk) return drawn;
    if (o.png) {
        std::string png;
        Result<int> converted = ToPng(scratch, path, &png);
        if (!converted || *converted != kOk) return converted;
        path = png;
    }
    Result<std::string> bytes = mx::ReadFileLimited(path, kMaxPictureBytes);
    if (!bytes) {
        // Printed here instead of being returned as an error, which main would report as bad input
        // with status 2.
        std::cerr << "fxhost: " << mx::Printable(bytes.error()) << "\n";
        return kFailed;
    }
    if (Done written = mx::WriteFileSafely(o.out, *bytes); !written) {
        std::cerr << "fxhost: " << mx::Printable(written.error()) << "\n";
        return kFailed;
    }
    std::string what = "Drew " + o.in;
    if (!o.before.empty()) {
        what = "Drew the changes from " + o.before + " to " + o.in;
    }
    // Uses the resolved range, so a whole score of 12 measures reads "measures 1-12, page 1". The
    // finished line goes to standard error when the picture itself goes to standard output, to
    // keep the two apart.
    what += ", " + Counted("measure", measures.first, measures.last) + ", page " + std::to_string(o.page);
    if (!o.before.empty()) {
        what += ": " + std::to_string(changes.concealed) + " concealed (red), " + std::to_string(changes.revealed) +
                " revealed (blue), " + std::to_string(changes.changed) + " changed (green)";
        // Added and removed notes are mentioned only when there are any, while the three counts
        // above are printed even at zero.
        if (changes.added) what += ", " + Plural(changes.added, "note") + " added (green)";
        if (changes.removed) what += ", " + Plural(changes.removed, "note") + " removed (not drawn)";
    }
    (o.out == "-" ? std::cerr : std::cout)
        << mx::Printable(what) << ": wrote " << (o.out == "-" ? "standard output" : mx::Printable(o.out)) << "\n";
    return kOk;
}

}  // namespace fxhost
