// fxhost: loads a MusicXML score into the substitute host, runs the plug-in's commands on a
// selection through its entry points as the host program would, and writes the score back.
//
// Exit status: 0 done, 1 the output could not be written, the plug-in failed or memory ran
// out, 2 bad input (arguments or score), 3 concealing refused by the plug-in (rests may not
// float). A run over several scores exits with the worst status of its files, in the order
// 2, 1, 3, 0. Every message is printed with control characters escaped.
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/builder.h"
#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "host/snapshot.h"
#include "platform/registry.h"
#include "plugin/entry_points.h"
#include "tools/fxhost/inspect.h"
#include "tools/fxhost/selection.h"

namespace {

namespace mx = host::musicxml;
using fxhost::ParseLong;
using fxhost::ParseRange;
using fxhost::Range;
using fxhost::RangeText;
using fxhost::Resolve;
using host::Done;
using host::Fail;
using host::Result;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;
constexpr int kRefused = 3;

// The interface version this substitute host reports to the plug-in.
constexpr uint32_t kHostVersion = 0x0F000200u;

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
    "\n"
    "OUT may be - for standard output. 'fxhost COMMAND --help' describes a command.\n"
    "Exit status: 0 done, 1 output not written, 2 bad input, 3 concealing refused.\n";

const char kSelectionHelp[] =
    "selection (default: the whole score):\n"
    "  --measures A[-B]      measures A to B, counted 1, 2, ... in file order (not by their numbers)\n"
    "  --staves A[-B]        staves A to B, counted 1, 2, ... from the top of the score\n"
    "  --from POS            start at position POS of the first measure (1024 units to a quarter)\n"
    "  --to POS              end at position POS of the last measure (included)\n"
    "  --layers L[,L...]     layers the host shows (a staff's voices in order, from 1); default all\n"
    "  --rests-float yes|no  the document option that lets rests float (default yes; concealing\n"
    "                        is refused when it is no)\n";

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
    if (command == "list")
        return "usage: fxhost list IN [--measures A[-B]] [--staves A[-B]]\n\n"
               "Prints one line per entry: measure, staff, layer, position and duration (host units,\n"
               "1024 to a quarter), what it is (rest, notes with their count, grace notes), the note\n"
               "displacements, and for rests whether they float or are placed and whether they are\n"
               "concealed.\n";
    if (command == "inspect") return fxhost::InspectHelp();
    if (command == "convert")
        return "usage: fxhost convert IN -o OUT\n\n"
               "IN a score (.musicxml, .xml, .mxl), OUT .json: writes the document snapshot of the\n"
               "score, with the source score kept inside it (\"sourceScore\"); the score must be UTF-8.\n"
               "IN a .json snapshot, OUT a score: only for snapshots written by this command; writes\n"
               "the source score with the rests patched to the state the snapshot gives them. Other\n"
               "changes made to the snapshot are not carried into the score.\n";
    return kMainHelp;
}

struct Options {
    std::string command, in, out;
    std::vector<std::string> ins;  // conceal and reveal: every input, in order
    bool batch = false;            // the results go into the folder `out`
    Range measures, staves;
    bool fromGiven = false, toGiven = false;
    long from = 0, to = FX_REGION_END_OF_MEASURE;
    std::set<int> layers;  // 1-based; empty = all
    std::string layersText;
    bool restsFloat = true;
};

bool EndsWith(const std::string& s, const std::string& suffix);

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsScoreName(const std::string& path) {
    return EndsWith(path, ".musicxml") || EndsWith(path, ".xml") || EndsWith(path, ".mxl");
}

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

std::string Counted(const std::string& what, int a, int b) {
    return (a == b ? what + " " : what + "s ") + RangeText(a, b);
}

struct RestRecord {
    int16_t staff, measure, layer;
    mx::RestState state;
};

std::map<uint32_t, RestRecord> Rests(const host::Document& d) {
    std::map<uint32_t, RestRecord> rests;
    for (const auto& f : d.frames)
        for (const EXENTRY& e : f.second.entries)
            if (!(e.flags & FX_ENTRY_NOTE))
                rests[uint32_t{e.entryNumber}] =
                    RestRecord{f.first.staff, f.first.measure, f.first.layer, mx::StateOf(e)};
    return rests;
}

// Runs one command through the plug-in's entry points, as the host program does: version,
// initialisation, the enumeration of its commands, then the invocation with the selection.
int Invoke(int command, const EREGION& selection, std::string* problem) {
    FinaleExtensionVersion(kHostVersion);
    uint32_t flags = 0;
    FinaleExtensionInit(0, &flags);
    static const char* const kExpected[] = {"Dudazur Uzido", "Rerere Vedir"};
    bool offered = false;
    for (int32_t index = 0; index < 64; ++index) {
        FX_COMMAND_RECORD record{};
        if (!FinaleExtensionEnumerate(0, index, &record)) break;
        if (index == command && std::strncmp(record.shortName, kExpected[command], sizeof record.shortName) == 0)
            offered = true;
    }
    if (!offered) {
        *problem = std::string("the plug-in does not offer \"") + kExpected[command] + "\"";
        return -1;
    }
    EREGION region = selection;
    const int32_t result = FinaleExtensionInvoke(0, command, &region, 0);
    FinaleExtensionTerminate(0);
    return result;
}

// Reads a score into a document of the host, printing the faults read past.
Done ReadScore(const std::string& path, mx::Score& score, host::Document& d) {
    if (Done loaded = mx::Load(path, score, d); !loaded) return loaded;
    for (const std::string& w : score.warnings) std::cerr << "fxhost: warning: " << mx::Printable(w) << "\n";
    return {};
}

void Note(const std::string& text) { std::cerr << "fxhost: note: " << mx::Printable(text) << "\n"; }

// Makes the host show the layers of the loaded score and resolves the measure and staff ranges
// of the options against it. With `clip` (a run over several scores, which share the options) a
// range or a layer list that runs past the end of the score is cut to it, with a note; a range
// that starts past the end is still an error.
Result<Options> Prepare(const Options& o, const mx::Score& score, const host::Document& d, bool clip) {
    // The host shows as many layers as the score's fullest staff needs.
    host::Host& h = host::TheHost();
    h.maxLayers = score.layers;
    h.shownLayers.assign(size_t(score.layers), true);
    Options sel = o;
    if (!o.layers.empty() && *o.layers.rbegin() > score.layers) {
        const std::string has = "the score has " + std::to_string(score.layers) + " layers";
        sel.layers.erase(sel.layers.upper_bound(score.layers), sel.layers.end());
        if (!clip || sel.layers.empty()) return Fail("--layers \"" + o.layersText + "\": " + has);
        Note(o.in + ": --layers " + o.layersText + ": " + has + "; the layers beyond are left out");
    }
    auto cut = [&](Range& r, int count, const char* what) {
        if (!clip || !r.given || r.first > count || r.last <= count) return;
        Note(o.in + ": " + what + " " + RangeText(r.first, r.last) + " asked for, the score has " +
             std::to_string(count) + "; " + what + " " + RangeText(r.first, count) + " used");
        r.last = count;
    };
    cut(sel.measures, d.MeasureCount(), "measures");
    cut(sel.staves, int(d.globalList.size()), "staves");
    if (Done resolved = Resolve(sel.measures, d.MeasureCount(), "measures", o.in); !resolved)
        return resolved.TakeError();
    if (Done resolved = Resolve(sel.staves, int(d.globalList.size()), "staves", o.in); !resolved)
        return resolved.TakeError();
    return sel;
}

// Loads the score into the host's document and resolves the options against it.
Result<Options> LoadScore(const Options& o, mx::Score& score, host::Document& d) {
    if (Done loaded = ReadScore(o.in, score, d); !loaded) return loaded.TakeError();
    return Prepare(o, score, d, false);
}

// A message box's text on one line.
std::string Line(const std::string& text) { return mx::Printable(text); }

// Marks the rests that the command went over, so that the export writes each of them in the
// form of its state, also when its record did not change: the cells of the selection in the
// shown layers, from the start position of the first measure to the end position of the last.
void MarkSelectedRests(const host::Document& d, const EREGION& r, const std::vector<bool>& shown, mx::Score& score) {
    std::vector<int> slotOf;  // staff number -> slot in the global list
    for (size_t i = 0; i < d.globalList.size(); ++i) {
        const int16_t staff = d.globalList[i];
        if (staff <= 0) continue;
        if (size_t(staff) >= slotOf.size()) slotOf.resize(size_t(staff) + 1, 0);
        slotOf[size_t(staff)] = int(i + 1);
    }
    for (const auto& f : d.frames) {
        const host::FrameId& id = f.first;
        const int slot = id.staff > 0 && size_t(id.staff) < slotOf.size() ? slotOf[size_t(id.staff)] : 0;
        if (slot < r.startSlot || slot > r.endSlot || id.measure < r.startMeas || id.measure > r.endMeas) continue;
        if (id.layer < 0 || size_t(id.layer) >= shown.size() || !shown[size_t(id.layer)]) continue;
        for (const EXENTRY& e : f.second.entries) {
            if (e.flags & FX_ENTRY_NOTE) continue;
            if (id.measure == r.startMeas && e.position < r.startPos) continue;
            if (id.measure == r.endMeas && e.position > r.endPos) continue;
            auto rest = score.rests.find(uint32_t{e.entryNumber});
            if (rest != score.rests.end()) rest->second.selected = true;
        }
    }
}

// Runs the command on a loaded score, whose document is current, and writes the result to
// o.out. An error is one of the input (arguments or score); a status otherwise.
Result<int> RunLoaded(const Options& o, mx::Score& score, host::Document& d, bool clip) {
    const bool reveal = o.command == "reveal";
    host::Host& h = host::TheHost();
    Result<Options> prepared = Prepare(o, score, d, clip);
    if (!prepared) return prepared.TakeError();
    const Options& sel = *prepared;
    if (sel.measures.first == sel.measures.last && o.from > o.to)
        return Fail("--from " + std::to_string(o.from) + " lies after --to " + std::to_string(o.to) +
                    " in a one-measure selection");

    host::Builder(d)
        .RestsFloat(o.restsFloat)
        .Select(int16_t(sel.staves.first), int16_t(sel.measures.first), int16_t(sel.staves.last),
                int16_t(sel.measures.last), int32_t(o.from), int32_t(o.to));
    std::set<int> shown;
    for (int l : sel.layers) shown.insert(l - 1);
    if (sel.layers.empty())
        for (int l = 0; l < h.maxLayers; ++l) shown.insert(l);
    h.ShowOnlyLayers(shown);

    const auto before = Rests(d);
    const EREGION selection = d.selection;
    std::string problem;
    const size_t alertsBefore = platform::MessageBoxes().size();
    const int result = Invoke(reveal ? 1 : 0, selection, &problem);
    // In a run over several scores every message names its score.
    const std::string who = clip ? "fxhost: " + mx::Printable(o.in) + ": " : "fxhost: ";
    if (result < 0) {
        std::cerr << who << problem << "\n";
        return kFailed;
    }
    if (result == 0) {
        const auto& boxes = platform::MessageBoxes();
        if (boxes.size() == alertsBefore) {
            std::cerr << who << "the plug-in failed (" << o.command
                      << " returned 0 without an alert); nothing written\n";
            return kFailed;
        }
        std::cerr << who << o.command << " refused: " << Line(boxes.back().caption) << ": " << Line(boxes.back().text)
                  << "\n";
        return kRefused;
    }
    MarkSelectedRests(d, selection, h.shownLayers, score);
    const auto after = Rests(d);
    int changed = 0;
    for (const auto& r : after) {
        auto was = before.find(r.first);
        const mx::RestState target = reveal ? mx::RestState::Floating : mx::RestState::Concealed;
        if (r.second.state == target && (was == before.end() || was->second.state != target)) ++changed;
    }
    if (host::Done saved = mx::Save(score, d, o.out); !saved) {
        std::cerr << "fxhost: " << mx::Printable(saved.error()) << "\n";
        return kFailed;
    }
    // With the score on standard output, the summary goes to the error stream.
    std::ostream& report = o.out == "-" ? std::cerr : std::cout;
    std::string layers;
    for (int l : shown) layers += (layers.empty() ? "" : ",") + std::to_string(l + 1);
    report << (reveal ? "Revealed " : "Concealed ") << changed << (changed == 1 ? " rest" : " rests") << " in "
           << Counted("measure", sel.measures.first, sel.measures.last);
    if (o.fromGiven) report << " (from position " << o.from << " of measure " << sel.measures.first << ")";
    if (o.toGiven) report << " (to position " << o.to << " of measure " << sel.measures.last << ")";
    report << ", " << (sel.staves.first == sel.staves.last ? "staff " : "staves ")
           << RangeText(sel.staves.first, sel.staves.last) << ", " << (shown.size() == 1 ? "layer " : "layers ")
           << layers << ": wrote " << mx::Printable(o.out == "-" ? std::string("standard output") : o.out) << "\n";
    return kOk;
}

Result<int> RunCommand(const Options& o) {
    host::Document& d = host::TheHost().Current();
    mx::Score score;
    if (Done loaded = ReadScore(o.in, score, d); !loaded) return loaded.TakeError();
    return RunLoaded(o, score, d, false);
}

// The last part of a path: the file's own name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How bad a status is when the files of a run are summed up: bad input over not written over
// refused over done.
int Severity(int status) {
    switch (status) {
    case kBadInput: return 3;
    case kFailed: return 2;
    case kRefused: return 1;
    default: return 0;
    }
}

// One input of a run over several scores, loaded as an open document of the host.
struct Job {
    std::string in, out;
    host::Document* document = nullptr;
    std::unique_ptr<mx::Score> score = std::make_unique<mx::Score>();
    std::string loadError;  // why the file could not be read
};

// conceal or reveal over several scores: every input is loaded as an open document of the
// host, then the command runs on each in turn with its document current and the result is
// written under the input's name in the folder o.out. A file that fails is reported and the
// run goes on; the status is the worst of the files.
Result<int> RunBatch(const Options& o) {
    std::vector<Job> jobs(o.ins.size());
    std::map<std::string, size_t> byOutput;
    for (size_t i = 0; i < o.ins.size(); ++i) {
        jobs[i].in = o.ins[i];
        const std::string name = BaseName(o.ins[i]);
        if (name.empty() || name == "." || name == "..")
            return Fail(o.ins[i] + ": names no file, so its result has no name");
        jobs[i].out = o.out + (o.out.back() == '/' ? "" : "/") + name;
        auto [first, added] = byOutput.emplace(jobs[i].out, i);
        if (!added)
            return Fail(o.ins[first->second] + " and " + o.ins[i] + " would both be written as " + jobs[i].out +
                        "; nothing written");
    }

    host::Host& h = host::TheHost();
    host::Document* spare = &h.Current();  // the host's first document, still empty
    for (Job& job : jobs) {
        if (!IsScoreName(job.in)) {
            job.loadError = job.in + ": not a .musicxml, .xml or .mxl file, so its result would not be a score";
            continue;
        }
        host::Document& d = spare ? *spare : h.NewDocument();
        spare = nullptr;
        d.path = job.in;
        Done loaded = ReadScore(job.in, *job.score, d);
        if (loaded) {
            job.document = &d;
            continue;
        }
        job.loadError = loaded.error();
        // A score read in part is no open document: its document is emptied for the next input.
        const int16_t number = d.number;
        const host::Window window = d.window;
        d = host::Document();
        d.number = number;
        d.window = window;
        job.score.reset();
        spare = &d;
    }

    // The options of one file: the list of every input stays out of the copies made per file.
    Options each = o;
    each.ins.clear();
    int worst = kOk;
    int counts[4] = {};  // by status: done, not written, bad input, refused
    for (Job& job : jobs) {
        int status = kBadInput;
        if (!job.document) {
            std::cerr << "fxhost: " << mx::Printable(job.loadError) << "\n";
        } else {
            h.SetCurrent(job.document->number);
            Options one = each;
            one.in = job.in;
            one.out = job.out;
            try {
                Result<int> ran = RunLoaded(one, *job.score, *job.document, true);
                if (ran) {
                    status = *ran;
                } else {
                    std::cerr << "fxhost: " << mx::Printable(ran.error()) << "\n";
                }
            } catch (const std::bad_alloc&) {
                std::cerr << "fxhost: " << mx::Printable(job.in) << ": out of memory; not written\n";
                status = kFailed;
            } catch (const std::exception& e) {
                std::cerr << "fxhost: " << mx::Printable(job.in) << ": " << mx::Printable(e.what())
                          << "; not written\n";
                status = kFailed;
            }
            job.score.reset();  // its text is no longer needed
        }
        ++counts[status];
        if (Severity(status) > Severity(worst)) worst = status;
    }
    std::cout << jobs.size() << (jobs.size() == 1 ? " file: " : " files: ") << counts[kOk] << " written, "
              << counts[kBadInput] << " bad input, " << counts[kFailed] << " not written, " << counts[kRefused]
              << " refused\n";
    return worst;
}

std::string Kind(const EXENTRY& e) {
    if (!(e.flags & FX_ENTRY_NOTE)) return "rest";
    const std::string what = e.duration == 0 ? "grace" : e.noteCount > 1 ? "chord" : "note";
    return e.noteCount > 1 ? what + "(" + std::to_string(e.noteCount) + ")" : what;
}

Result<int> RunList(const Options& o) {
    host::Document& d = host::TheHost().Current();
    mx::Score score;
    Result<Options> loaded = LoadScore(o, score, d);
    if (!loaded) return loaded.TakeError();
    const Options& sel = *loaded;

    std::cout << mx::Printable(o.in) << ": " << d.globalList.size() << " staves, " << d.MeasureCount() << " measures\n";
    std::cout << std::left << std::setw(8) << "measure" << std::setw(6) << "staff" << std::setw(6) << "layer"
              << std::setw(9) << "position" << std::setw(9) << "duration" << std::setw(10) << "entry" << std::setw(14)
              << "displacement" << std::setw(10) << "placement"
              << "concealed\n";
    for (int m = sel.measures.first; m <= sel.measures.last; ++m)
        for (int slot = sel.staves.first; slot <= sel.staves.last; ++slot) {
            const int16_t staff = d.SlotToStaff(slot, 0);
            for (int16_t layer = 0; layer < int16_t(score.layers); ++layer) {
                auto f = d.frames.find(host::FrameId{staff, int16_t(m), layer});
                if (f == d.frames.end()) continue;
                for (const EXENTRY& e : f->second.entries) {
                    const bool rest = !(e.flags & FX_ENTRY_NOTE);
                    std::string disp;
                    if (rest) {
                        disp = e.noteCount > 0 ? std::to_string(e.notes[0].displacement) : "-";
                    } else {
                        for (int i = 0; i < e.noteCount && i < FX_MAX_NOTES; ++i)
                            disp += (i ? "," : "") + std::to_string(e.notes[i].displacement);
                    }
                    const mx::RestState state = rest ? mx::StateOf(e) : mx::RestState::Floating;
                    std::cout << std::setw(8) << m << std::setw(6) << slot << std::setw(6) << layer + 1 << std::setw(9)
                              << e.position << std::setw(9) << e.duration << std::setw(10) << Kind(e) << std::setw(14)
                              << disp << std::setw(10)
                              << (!rest                                ? "-"
                                  : (e.flags & FX_ENTRY_FLOATING_REST) ? "floating"
                                                                       : "placed")
                              << (!rest                               ? "-"
                                  : state == mx::RestState::Concealed ? "yes"
                                                                      : "no")
                              << "\n";
                }
            }
        }
    return kOk;
}

// The largest snapshot read: it holds the score and every entry, so it is larger than the
// largest score read.
constexpr size_t kMaxSnapshotBytes = size_t(192) << 20;

Result<int> RunConvert(const Options& o) {
    host::Host& h = host::TheHost();
    host::Document& d = h.Current();
    if (!EndsWith(o.in, ".json")) {
        mx::Score score;
        if (Result<Options> loaded = LoadScore(o, score, d); !loaded) return loaded.TakeError();
        // The snapshot, with the source score added as its last key ("sourceScore" sorts
        // after "format" and before "version").
        std::string json = host::WriteSnapshot(h, d);
        std::string source;
        try {
            source = nlohmann::json{{"file", o.in}, {"xml", score.text}}.dump(2);
        } catch (const nlohmann::json::type_error&) {
            // The snapshot is UTF-8 JSON and keeps the score as text.
            return Fail(o.in +
                        ": the score is not UTF-8 text; a snapshot can keep only UTF-8 scores "
                        "(save it as UTF-8 first)");
        }
        size_t indent = 0;
        while ((indent = source.find('\n', indent)) != std::string::npos) source.insert(++indent, "  ");
        const size_t version = json.find("\n  \"version\":");
        if (version == std::string::npos) throw std::logic_error("the snapshot has no version");
        json.insert(version + 1, "  \"sourceScore\": " + source + ",\n");
        if (host::Done written = mx::WriteFileSafely(o.out, json); !written) {
            std::cerr << "fxhost: " << mx::Printable(written.error()) << "\n";
            return kFailed;
        }
        (o.out == "-" ? std::cerr : std::cout)
            << "Converted " << mx::Printable(o.in) << " to the snapshot " << mx::Printable(o.out) << "\n";
        return kOk;
    }
    host::Result<std::string> text = mx::ReadFileLimited(o.in, kMaxSnapshotBytes);
    if (!text) return text.TakeError();
    host::Result<nlohmann::json> parsed = host::ParseJson(*text);
    if (!parsed) return Fail(o.in + ": " + parsed.error());
    nlohmann::json snapshot = std::move(*parsed);
    std::string().swap(*text);
    if (!snapshot.is_object()) return Fail(o.in + ": not a JSON snapshot (expected an object)");
    auto source = snapshot.find("sourceScore");
    if (source == snapshot.end())
        return Fail(o.in +
                    ": the snapshot carries no source score (only snapshots written by 'fxhost convert' "
                    "from a score can be converted back)");
    if (!source->is_object()) return Fail(o.in + ": sourceScore: expected an object");
    for (auto it = source->begin(); it != source->end(); ++it) {
        if (it.key() != "file" && it.key() != "xml")
            return Fail(o.in + ": sourceScore: unknown key \"" + it.key() + "\"");
        if (!it.value().is_string()) return Fail(o.in + ": sourceScore." + it.key() + ": expected a string");
    }
    if (!source->contains("xml")) return Fail(o.in + ": sourceScore: missing \"xml\"");
    std::string xml = (*source)["xml"].get<std::string>();
    const std::string file = source->contains("file") ? (*source)["file"].get<std::string>() : o.in;
    snapshot.erase("sourceScore");
    if (host::Done read = host::ReadSnapshot(snapshot, h, d); !read) return Fail(o.in + ": " + read.error());
    snapshot = nlohmann::json();
    // The source score gives the XML behind every entry; the snapshot gives the rests' state.
    host::Document scratch;
    mx::Score score;
    if (host::Done imported = mx::Import(std::move(xml), file, score, scratch); !imported)
        return Fail(o.in + ": the source score: " + imported.error());
    if (host::Done checked = mx::CheckExport(score, d); !checked) return Fail(o.in + ": " + checked.error());
    if (host::Done saved = mx::Save(score, d, o.out); !saved) {
        std::cerr << "fxhost: " << mx::Printable(saved.error()) << "\n";
        return kFailed;
    }
    (o.out == "-" ? std::cerr : std::cout)
        << "Converted the snapshot " << mx::Printable(o.in) << " back to " << mx::Printable(o.out) << "\n";
    return kOk;
}

// Runs a command other than inspect; an error is one of the input (arguments or score).
Result<int> Run(const std::vector<std::string>& args) {
    Result<Options> o = ParseArgs(args);
    if (!o) return o.TakeError();
    if (o->command == "list") return RunList(*o);
    if (o->command == "convert") return RunConvert(*o);
    if (o->batch) return RunBatch(*o);
    return RunCommand(*o);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kMainHelp;
        return kBadInput;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << (args.size() > 1 ? CommandHelp(args[1]) : kMainHelp);
        return kOk;
    }
    const std::string& command = args[0];
    if (command != "conceal" && command != "reveal" && command != "list" && command != "convert" &&
        command != "inspect") {
        std::cerr << "fxhost: unknown command \"" << mx::Printable(command) << "\"\n" << kMainHelp;
        return kBadInput;
    }
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::cout << CommandHelp(command);
            return kOk;
        }
    try {
        platform::ResetRegistry();
        host::ResetHost();
        host::Install("FINALE.EXE");
        // The host's ordered call log is for tests; on a large score it would outgrow the score.
        host::TheHost().logCalls = false;
        if (command == "inspect") return fxhost::RunInspect(args, std::cout, std::cerr);
        Result<int> status = Run(args);
        if (!status) {
            std::cerr << "fxhost: " << mx::Printable(status.error()) << "\n";
            return kBadInput;
        }
        return *status;
    } catch (const std::bad_alloc&) {
        // Everything written so far went to temporary files, which are gone with their owners.
        std::cerr << "fxhost: out of memory; nothing written\n";
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "fxhost: " << mx::Printable(e.what()) << "\n";
        return kFailed;
    }
}
