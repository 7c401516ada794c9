// fxhost conceal and reveal on one score: the plug-in's command through its entry points, as the
// host program would run it, and the score written back.
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "host/builder.h"
#include "host/host.h"
#include "platform/registry.h"
#include "plugin/entry_points.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;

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

}  // namespace

// Runs the command on a loaded score, whose document is current, and writes the result to
// o.out. An error is one of the input (arguments or score); a status otherwise.
Result<int> RunLoaded(const Options& o, mx::Score& score, host::Document& d, bool clip) {
    const bool reveal = o.command == "reveal";
    host::Host& h = host::TheHost();
    std::set<int> shown;
    Result<Options> prepared = SelectInHost(o, score, d, clip, &shown);
    if (!prepared) return prepared.TakeError();
    const Options& sel = *prepared;

    const auto before = Rests(d);
    // The document as the command gets it, for the export to compare with (cheaper than reading
    // the score again).
    const host::Document original = d;
    const EREGION selection = d.selection;
    std::string problem;
    const size_t alertsBefore = platform::MessageBoxes().size();
    const size_t breachesBefore = h.breaches.size();
    const int result = Invoke(reveal ? 1 : 0, selection, &problem);
    // In a run over several scores every message names its score.
    const std::string who = clip ? "fxhost: " + mx::Printable(o.in) + ": " : "fxhost: ";
    if (result < 0) {
        std::cerr << who << problem << "\n";
        return kFailed;
    }
    // What the host program checks when a command returns. A command that broke the host's
    // contract may do something else in the real host: its result is not written.
    h.CommandReturned();
    if (h.breaches.size() > breachesBefore) {
        const host::Breach& b = h.breaches[breachesBefore];
        const size_t more = h.breaches.size() - breachesBefore - 1;
        std::cerr << who << "internal error: " << o.command << " broke the host's contract: " << b.service << " ("
                  << Line(b.arguments) << "): " << Line(b.rule)
                  << (more ? " (and " + std::to_string(more) + " more)" : std::string()) << "; nothing written\n";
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
    if (host::Done saved = mx::Save(score, d, o.out, &original); !saved) {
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

}  // namespace fxhost
