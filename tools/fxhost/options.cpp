/*
 * Turns a command's arguments into a checked Options value and supplies the help texts. ParseArgs
 * reads the arguments once from left to right, then checks how they fit together: input and output
 * present, one file or a folder, the output's extension, the order of the positions. Problems come
 * back as failed results for the caller to print. Measure and staff ranges are only parsed here,
 * because no score is loaded yet; they are fitted to the score later by Prepare. The name helpers
 * at the end of the parsing are also used by the picture command, which has its own argument
 * parser.
 */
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

// The extern declaration in the header gives this const array external linkage. Without it the
// array would be local to this source file and main.cpp could not link to it.
const char kMainHelp[] =
    "usage: fxhost COMMAND ...\n"
    "\n"
    "Runs the rest commands of the plug-in on a MusicXML score (.musicxml, .xml or .mxl).\n"
    "\n"
    "commands:\n"
    "  conceal IN -o OUT [options]   hide the rests of the selection (they keep their time)\n"
    "  reveal IN -o OUT [options]    give the rests of the selection back their normal place\n"
    "  conceal|reveal IN... -o DIR [options]\n"
    "                                the same on every score, each written under its own name in DIR\n"
    "  list IN [--measures A[-B]] [--staves A[-B]]\n"
    "                                print the entries of the score as the host holds them\n"
    "  convert IN -o OUT             MusicXML to a document snapshot (.json) and back\n"
    "  inspect IN [--measures A[-B]] [--staves A[-B]]\n"
    "                                print the score as the framework reads it, as JSON\n"
    "  picture IN -o OUT.svg|OUT.png [--measures A[-B]] [--page N] [--changes-from BEFORE]\n"
    "                                draw the score, or what a command changed in it\n"
    "\n"
    "OUT may be - for standard output. 'fxhost COMMAND --help' describes a command.\n"
    "Exit status: 0 done, 1 output not written, 2 bad input, 3 concealing refused.\n";

namespace {

// Appended to the help of conceal and reveal only; list accepts just the two range options and
// spells them out in its own usage line.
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

// Names that match no branch fall through to the main help, so "fxhost help" followed by an
// unknown word still prints something useful. The inspect and picture texts are kept beside their
// own parsers.
std::string CommandHelp(const std::string& command) {
    if (command == "conceal" || command == "reveal") {
        std::string text = "usage: fxhost " + command +
                           " IN -o OUT [options]\n"
                           "       fxhost " +
                           command + " IN... -o DIR [options]\n\n";
        // Only this paragraph differs between the two commands; the output and selection options
        // below are common to both.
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
    if (command == "list")
        return "usage: fxhost list IN [--measures A[-B]] [--staves A[-B]]\n\n"
               "Prints one line per entry: measure, staff, layer, position and duration (host units,\n"
               "1024 to a quarter), what it is (rest, notes with their count, grace notes), the note\n"
               "displacements, and for rests whether they float or are placed and whether they are\n"
               "concealed.\n";
    if (command == "inspect") return fxhost::InspectHelp();
    if (command == "picture") return PictureHelp();
    if (command == "convert")
        return "usage: fxhost convert IN -o OUT\n\n"
               "IN a score (.musicxml, .xml, .mxl), OUT .json: writes the document snapshot of the\n"
               "score, with the source score kept inside it (\"sourceScore\"); the score must be UTF-8.\n"
               "IN a .json snapshot, OUT a score: only for snapshots written by this command; writes\n"
               "the source score with the rests patched to the state the snapshot gives them. Other\n"
               "changes made to the snapshot are not carried into the score.\n";
    return kMainHelp;
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder, which ParseArgs then reports when a folder is required.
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
    // An empty name gets this far only for list, which has no output; "-" has no extension to
    // check.
    if (o.out.empty() || o.out == "-") return {};
    // The input name decides the direction of convert: "a.mxl" must go to a .json file, while
    // "a.json" must go to a score. Conceal and reveal always need a score name here.
    const bool snapshot = o.command == "convert" && !EndsWith(o.in, ".json");
    if (snapshot && !EndsWith(o.out, ".json"))
        return Fail("-o " + o.out + ": convert writes a score to a .json snapshot: give -o FILE.json");
    if (!snapshot && !IsScoreName(o.out))
        return Fail("-o " + o.out + ": " + o.command +
                    " writes a score: give a .musicxml, .xml or .mxl file, or - for standard output");
    return {};
}

}  // namespace

// The caller must pass at least the command name, since args[0] is read unchecked; main makes sure
// of that. The first problem found ends the parsing.
Result<Options> ParseArgs(const std::vector<std::string>& args) {
    Options o;
    o.command = args[0];
    const bool selects = o.command == "conceal" || o.command == "reveal";
    const bool lists = o.command == "list";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option this command has takes a value; any other argument is an unknown option
        // or the input file.
        const bool takesValue = (a == "-o" && !lists) ||
                                ((a == "--measures" || a == "--staves") && (selects || lists)) ||
                                ((a == "--from" || a == "--to" || a == "--layers" || a == "--rests-float") && selects);
        // An option that belongs to another command also lands here, so "--from" given to list is
        // reported as unknown. A lone "-" is taken as an input name.
        if (!takesValue) {
            if (!a.empty() && a[0] == '-' && a != "-") return Fail("unknown option " + a + " for " + o.command);
            // Only conceal and reveal accept more than one input. The first is kept in o.in and
            // the full list in o.ins.
            if (!o.in.empty() && !selects) return Fail("unexpected argument \"" + a + "\"");
            if (o.in.empty()) o.in = a;
            o.ins.push_back(a);
            continue;
        }
        // Checked before the index moves on, so args is not read past its end. The value is taken
        // as it stands, even with a leading dash, which is what lets "-o -" work.
        if (i + 1 >= args.size()) return Fail(a + " needs a value");
        const std::string v = args[++i];
        if (a == "-o") {
            o.out = v;
        } else if (a == "--measures" || a == "--staves") {
            // The range is not compared with a score here. Giving the option again replaces the
            // earlier range.
            Result<Range> range = ParseRange(a, v);
            if (!range) return range.TakeError();
            (a == "--measures" ? o.measures : o.staves) = *range;
        } else if (a == "--from" || a == "--to") {
            long pos = 0;
            // The upper limit is also the default of --to, so an explicit value can reach as far
            // as leaving the option out. SelectInHost later narrows these positions to int32_t.
            if (!ParseLong(v, &pos) || pos > FX_REGION_END_OF_MEASURE)
                return Fail(a + " \"" + v + "\": give a position in host units (0 or more)");
            (a == "--from" ? o.from : o.to) = pos;
            (a == "--from" ? o.fromGiven : o.toGiven) = true;
        } else if (a == "--layers") {
            std::stringstream ss(v);
            std::string item;
            // The set sorts the layers and drops duplicates, so "3,1,3" becomes 1 and 3; Prepare
            // relies on the order to find the highest layer. A trailing comma adds no item.
            while (std::getline(ss, item, ',')) {
                long layer = 0;
                if (!ParseLong(item, &layer) || layer < 1 || layer > mx::kMaxLayers)
                    return Fail("--layers \"" + v + "\": give layer numbers from 1, separated by commas");
                o.layers.insert(int(layer));
            }
            // An empty value makes the loop run zero times. It has to be refused here, because an
            // empty set means all layers.
            if (o.layers.empty()) return Fail("--layers \"" + v + "\": give layer numbers from 1, separated by commas");
            o.layersText = v;
        } else {
            // Only --rests-float can reach this branch, as takesValue let no other option through.
            if (v != "yes" && v != "no") return Fail("--rests-float \"" + v + "\": give yes or no");
            o.restsFloat = v == "yes";
        }
    }
    // These checks wait until the loop is over, so options and inputs may come in any order.
    if (o.in.empty()) return Fail("no input file given");
    if (!lists && o.out.empty()) return Fail("no output file given (-o OUT)");
    // Several inputs, or an output that is a folder: each result goes into the folder.
    o.batch = selects && (o.ins.size() > 1 || IsFolder(o.out));
    // Two inputs with "-o out.xml" fail here unless out.xml is an existing folder. One input with
    // an existing folder is a batch of one and passes.
    if (o.batch && !IsFolder(o.out))
        return Fail("-o " + o.out +
                    ": the results of several scores are written into a folder: give an existing folder");
    // In a batch the output is a folder, so the extension rule does not apply to it.
    if (!o.batch)
        if (Done named = CheckOutputName(o); !named) return named.TakeError();
    // The positions belong to different measures when the range spans several, so "--measures 2-5
    // --from 3072 --to 1024" is valid. Without --measures the number of measures is still unknown;
    // SelectInHost repeats the test on the resolved range.
    if (o.measures.given && o.measures.first == o.measures.last && o.from > o.to)
        return Fail("--from " + std::to_string(o.from) + " lies after --to " + std::to_string(o.to) +
                    " in a one-measure selection");
    return o;
}

// Only the end of s is lowered, so the suffix must be passed in lower case: "Song.XML" matches
// ".xml".
bool EndsWith(const std::string& s, const std::string& suffix) {
    // The sizes are unsigned, so without this test a name shorter than the suffix would wrap the
    // subtraction below to a huge offset.
    if (s.size() < suffix.size()) return false;
    std::string tail = s.substr(s.size() - suffix.size());
    // tolower is undefined for negative values other than EOF, and plain char may be signed; the
    // cast keeps non-ASCII bytes in range.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == suffix;
}

}  // namespace fxhost
