#include "tools/fxhost/options.h"

#include <sys/stat.h>
#include <cctype>
#include <sstream>

#include "host/musicxml/musicxml.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/inspect.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;

}  // namespace

const char kMainHelp[] =
    "usage: fxhost COMMAND ...\n"
    "\n"
    "Runs the rest commands of the plug-in on a MusicXML score (.musicxml, .xml or .mxl), and\n"
    "validates any plug-in DLL.\n"
    "\n"
    "commands:\n"
    "  conceal IN -o OUT [options]   hide the rests of the selection (they keep their time)\n"
    "  reveal IN -o OUT [options]    give the rests of the selection back their normal place\n"
    "  conceal|reveal IN... -o DIR [options]\n"
    "                                the same on every score, each written under its own name in DIR\n"
    "  run --plugin DLL --command N|NAME IN... -o OUT|DIR [options]\n"
    "                                run any plug-in's command on scores in the host program under Wine\n"
    "  list IN [--measures A[-B]] [--staves A[-B]]\n"
    "                                print the entries of the score as the host holds them\n"
    "  convert IN -o OUT             MusicXML to a document snapshot (.json) and back\n"
    "  inspect IN [--measures A[-B]] [--staves A[-B]]\n"
    "                                print the score as the framework reads it, as JSON\n"
    "  picture IN -o OUT.svg|OUT.png [--measures A[-B]] [--page N] [--changes-from BEFORE]\n"
    "                                draw the score, or what a command changed in it\n"
    "  validate PLUGIN.dll [SCORE...] [--json FILE]\n"
    "                                check any plug-in DLL in the host program under Wine\n"
    "\n"
    "OUT may be - for standard output. 'fxhost COMMAND --help' describes a command.\n"
    "Exit status: 0 done, 1 output not written, 2 bad input, 3 concealing refused.\n";

namespace {

const char kSelectionHelp[] =
    "selection (default: the whole score):\n"
    "  --measures A[-B]      measures A to B, counted 1, 2, ... in file order (not by their numbers)\n"
    "  --staves A[-B]        staves A to B, counted 1, 2, ... from the top of the score\n"
    "  --from POS            start at position POS of the first measure (1024 units to a quarter)\n"
    "  --to POS              end at position POS of the last measure (included)\n"
    "  --layers L[,L...]     layers the host shows (a staff's voices in order, from 1); default all\n"
    "  --rests-float yes|no  the document option that lets rests float (default yes; concealing\n"
    "                        is refused when it is no)\n";

}  // namespace

std::string CommandHelp(const std::string& command) {
    if (command == "conceal" || command == "reveal") {
        std::string text = "usage: fxhost " + command +
                           " IN -o OUT [options]\n"
                           "       fxhost " +
                           command + " IN... -o DIR [options]\n\n";
        text += command == "conceal"
                    ? "Conceals every rest of the selection: the rest keeps its duration but is no longer\n"
                      "shown (written as print-object=\"no\"). Notes and chords are not touched.\n\n"
                    : "Reveals every rest of the selection: the rest is shown again and placed by the\n"
                      "host (print-object=\"no\", display-step and display-octave are removed).\n\n";
        text +=
            "  -o OUT                the result (.musicxml/.xml, .mxl for a compressed score, - for\n"
            "                        standard output)\n"
            "  -o DIR                an existing folder: each result is written into it under the\n"
            "                        name of its input (two inputs of the same name are refused)\n";
        return text + kSelectionHelp +
               "\nWith several scores the same options apply to each; a range that runs past the end\n"
               "of a score is cut to it, with a note. A file that cannot be read, written or is\n"
               "refused is reported and the run goes on; one line per file, then a total line.\n"
               "The exit status is the worst of the files: 2, then 1, then 3, then 0.\n";
    }
    if (command == "run")
        return std::string(
                   "usage: fxhost run --plugin DLL --command N|NAME IN -o OUT [options]\n"
                   "       fxhost run --plugin DLL --command N|NAME IN... -o DIR [options]\n\n"
                   "Runs a command of any plug-in DLL on each score in the host program (FINALE.EXE) under\n"
                   "Wine, as the host runs it on the selection, and writes the score back with every change\n"
                   "the command made. A change MusicXML cannot be written with is refused by name (measure,\n"
                   "staff, what changed) and nothing is written for that score.\n\n"
                   "  --plugin DLL          the plug-in (a 32-bit Windows DLL)\n"
                   "  --command N|NAME      the command: its index from 0, or a name the plug-in lists\n"
                   "  --timeout SECONDS     the time limit of each run of the host program (default 120)\n"
                   "  -o OUT                the result (.musicxml/.xml, .mxl, - for standard output)\n"
                   "  -o DIR                an existing folder: each result under the name of its input\n") +
               kSelectionHelp +
               "\nNeeds Wine and xvfb-run (scripts/bootstrap installs them) and the host program, found in\n"
               "FXHOST_HOST_PROGRAM, beside fxhost, or in the cross build (cmake --preset mingw &&\n"
               "cmake --build build/mingw). WINEPREFIX is used when set. Exit status: the worst of the\n"
               "files: 2 bad input, 1 not written (refused change, plug-in failed, time limit), 3 the\n"
               "command refused with an alert, 0 done.\n";
    if (command == "list")
        return "usage: fxhost list IN [--measures A[-B]] [--staves A[-B]]\n\n"
               "Prints one line per entry: measure, staff, layer, position and duration (host units,\n"
               "1024 to a quarter), what it is (rest, notes with their count, grace notes), the note\n"
               "displacements, and for rests whether they float or are placed and whether they are\n"
               "concealed.\n";
    if (command == "inspect") return fxhost::InspectHelp();
    if (command == "picture") return PictureHelp();
    if (command == "validate")
        return "usage: fxhost validate PLUGIN.dll [SCORE...] [options]\n\n"
               "Loads the plug-in in the host program (FINALE.EXE) under Wine and checks it: its entry\n"
               "points (exports, version answer, initialisation flags, an enumeration that ends, menu\n"
               "status) and command table (names given, unique, each with its closing zero), then runs\n"
               "every command on the bundled example and each SCORE with five selections (whole score,\n"
               "one cell, a start in mid-measure, hidden layers, rests not allowed to float), and on the\n"
               "whole score again with each host service it calls failing at its first and its last\n"
               "call. Reports crashes (module and address), exceptions that reached the framework's\n"
               "glue, frames loaded and not freed, edits left open, host contract breaches, documents\n"
               "left changed by a command that reported failure, and the time of each run.\n\n"
               "  --json FILE     also write the report as JSON\n"
               "  --host PATH     the host program (default: $FXHOST_HOST_PROGRAM, FINALE.EXE beside\n"
               "                  fxhost, or the one of this build)\n"
               "  --wine PROGRAM  the Wine program (default wine; without $DISPLAY it runs in xvfb-run)\n"
               "  --timeout S     the time limit of each command's run in seconds (default 120)\n"
               "  --faults N      at most N runs with a failing service per command (default 40)\n\n"
               "A crash or a command past its limit ends that run of the host program only; the next\n"
               "cases run in a new one.\n"
               "Exit status: 0 nothing found, 1 something found, 2 bad input.\n";
    if (command == "convert")
        return "usage: fxhost convert IN -o OUT\n\n"
               "IN a score (.musicxml, .xml, .mxl), OUT .json: writes the document snapshot of the\n"
               "score, with the source score kept inside it (\"sourceScore\"); the score must be UTF-8.\n"
               "IN a .json snapshot, OUT a score: for snapshots written by this command, and those the\n"
               "host program wrote from them (it keeps the source score); writes the source score with\n"
               "every change of the snapshot's document; a change MusicXML cannot be written with is\n"
               "refused by name (measure, staff, what changed) and nothing is written.\n";
    return kMainHelp;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsScoreName(const std::string& path) {
    return EndsWith(path, ".musicxml") || EndsWith(path, ".xml") || EndsWith(path, ".mxl");
}

namespace {

// The output's extension must say what is written into it: a score or a snapshot.
Done CheckOutputName(const Options& o) {
    if (o.out.empty() || o.out == "-") return {};
    const bool snapshot = o.command == "convert" && !EndsWith(o.in, ".json");
    if (snapshot && !EndsWith(o.out, ".json"))
        return Fail("-o " + o.out + ": convert writes a score to a .json snapshot: give -o FILE.json");
    if (!snapshot && !IsScoreName(o.out))
        return Fail("-o " + o.out + ": " + o.command +
                    " writes a score: give a .musicxml, .xml or .mxl file, or - for standard output");
    return {};
}

}  // namespace

Result<Options> ParseArgs(const std::vector<std::string>& args) {
    Options o;
    o.command = args[0];
    const bool runs = o.command == "run";
    const bool selects = o.command == "conceal" || o.command == "reveal" || runs;
    const bool lists = o.command == "list";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option this command has takes a value; any other argument is an unknown option
        // or the input file.
        const bool takesValue =
            (a == "-o" && !lists) || ((a == "--measures" || a == "--staves") && (selects || lists)) ||
            ((a == "--from" || a == "--to" || a == "--layers" || a == "--rests-float") && selects) ||
            ((a == "--plugin" || a == "--command" || a == "--timeout") && runs);
        if (!takesValue) {
            if (!a.empty() && a[0] == '-' && a != "-") return Fail("unknown option " + a + " for " + o.command);
            if (!o.in.empty() && !selects) return Fail("unexpected argument \"" + a + "\"");
            if (o.in.empty()) o.in = a;
            o.ins.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return Fail(a + " needs a value");
        const std::string v = args[++i];
        if (a == "-o") {
            o.out = v;
        } else if (a == "--plugin") {
            o.plugin = v;
        } else if (a == "--command") {
            o.pluginCommand = v;
        } else if (a == "--timeout") {
            if (!ParseLong(v, &o.timeout) || o.timeout < 1 || o.timeout > 86400)
                return Fail("--timeout \"" + v + "\": give whole seconds, 1 to 86400");
        } else if (a == "--measures" || a == "--staves") {
            Result<Range> range = ParseRange(a, v);
            if (!range) return range.TakeError();
            (a == "--measures" ? o.measures : o.staves) = *range;
        } else if (a == "--from" || a == "--to") {
            long pos = 0;
            if (!ParseLong(v, &pos) || pos > FX_REGION_END_OF_MEASURE)
                return Fail(a + " \"" + v + "\": give a position in host units (0 or more)");
            (a == "--from" ? o.from : o.to) = pos;
            (a == "--from" ? o.fromGiven : o.toGiven) = true;
        } else if (a == "--layers") {
            std::stringstream ss(v);
            std::string item;
            while (std::getline(ss, item, ',')) {
                long layer = 0;
                if (!ParseLong(item, &layer) || layer < 1 || layer > mx::kMaxLayers)
                    return Fail("--layers \"" + v + "\": give layer numbers from 1, separated by commas");
                o.layers.insert(int(layer));
            }
            if (o.layers.empty()) return Fail("--layers \"" + v + "\": give layer numbers from 1, separated by commas");
            o.layersText = v;
        } else {
            if (v != "yes" && v != "no") return Fail("--rests-float \"" + v + "\": give yes or no");
            o.restsFloat = v == "yes";
        }
    }
    if (runs && o.plugin.empty()) return Fail("no plug-in given (--plugin DLL)");
    if (runs && o.pluginCommand.empty()) return Fail("no command given (--command N or NAME)");
    if (o.in.empty()) return Fail("no input file given");
    if (!lists && o.out.empty()) return Fail("no output file given (-o OUT)");
    // Several inputs, or an output that is a folder: each result goes into the folder.
    o.batch = selects && (o.ins.size() > 1 || IsFolder(o.out));
    if (o.batch && !IsFolder(o.out))
        return Fail("-o " + o.out +
                    ": the results of several scores are written into a folder: give an existing folder");
    if (!o.batch)
        if (Done named = CheckOutputName(o); !named) return named.TakeError();
    if (o.measures.given && o.measures.first == o.measures.last && o.from > o.to)
        return Fail("--from " + std::to_string(o.from) + " lies after --to " + std::to_string(o.to) +
                    " in a one-measure selection");
    return o;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    std::string tail = s.substr(s.size() - suffix.size());
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == suffix;
}

}  // namespace fxhost
