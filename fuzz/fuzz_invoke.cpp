// FinaleExtensionInvoke over small random documents with random selections (reversed,
// negative, huge, partial, null), random command indices and, now and then, a host function
// that fails on one of its calls. Afterwards: every frame handed out is back, no entry was
// added, lost or moved, notes keep their entry fields, and the host met no contract breach.
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "plugin/entry_points.h"

namespace {

const char* const kFailing[] = {"FX_LoadTGF",    "FX_SaveTGF",    "FX_GetMaxLayers", "FX_GetShowLayer",
                                "FX_SlotToInst", "FX_InstToSlot", "FX_LoadEData",    "FX_FreeTGF"};

struct Fields {
    uint32_t entryNumber;
    int16_t duration;
    int32_t position;
    bool note;
    int16_t noteCount;
    uint32_t flags;
};

std::map<host::FrameId, std::vector<Fields>> Summary(const host::Document& d) {
    std::map<host::FrameId, std::vector<Fields>> out;
    for (const auto& cell : d.frames) {
        if (cell.second.entries.empty()) continue;  // the host makes empty frames on demand
        std::vector<Fields>& fields = out[cell.first];
        for (const EXENTRY& e : cell.second.entries)
            fields.push_back(
                {e.entryNumber, e.duration, e.position, (e.flags & FX_ENTRY_NOTE) != 0, e.noteCount, e.flags});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    host::Host& h = fuzz::FreshHost();
    host::Document& d = h.Current();
    fuzz::RandomDocument(in, h, d);
    EREGION selection = fuzz::RandomSelection(in, d);
    static const int32_t kCommands[] = {0, 1, 2, -1, 0x10001, 0x7FFFFFFF};
    const int32_t command = in.ConsumeBool() ? in.PickValueInArray(kCommands) : in.ConsumeIntegral<int32_t>();
    const char* failing = in.ConsumeIntegralInRange(0, 3) == 0 ? in.PickValueInArray(kFailing) : "";
    if (*failing) h.FailCall(failing, in.ConsumeIntegralInRange(1, 6));
    const bool nullSelection = in.ConsumeIntegralInRange(0, 15) == 0;

    const auto before = Summary(d);
    const int32_t result = FinaleExtensionInvoke(0, command, nullSelection ? nullptr : &selection, 0);
    fuzz::Require(result == 0 || result == 1);
    // On a selection the host could give (its measures and staves in the document, in either
    // order) the plug-in keeps the host's contract: no breach, and nothing left open when it
    // returns (but the frames whose free the host refused). A garbage selection is walked as
    // it stands, and the host may see measures below 1.
    const auto inside = [](int a, int b, int last) { return a >= 1 && b >= 1 && a <= last && b <= last; };
    if (!nullSelection && inside(selection.startMeas, selection.endMeas, d.MeasureCount()) &&
        inside(selection.startSlot, selection.endSlot, int(d.globalList.size()))) {
        if (std::strcmp(failing, "FX_FreeTGF") != 0) h.CommandReturned();
        for (const host::Breach& b : h.breaches)
            std::fprintf(stderr, "breach: %s (%s): %s\n", b.service.c_str(), b.arguments.c_str(), b.rule.c_str());
        fuzz::Require(h.breaches.empty());
    }
    // Every frame handed out was handed back (a free that the host refuses leaves its frame out).
    fuzz::Require(h.Calls("FX_FreeTGF") >= h.framesLoaded);
    if (std::strcmp(failing, "FX_FreeTGF") != 0) fuzz::Require(h.OutstandingFrames() == 0);
    fuzz::FreeOutstandingFrames(h);
    const auto after = Summary(d);
    fuzz::Require(before.size() == after.size());
    for (auto b = before.begin(), a = after.begin(); b != before.end(); ++b, ++a) {
        fuzz::Require(b->first == a->first && b->second.size() == a->second.size());
        for (size_t i = 0; i < b->second.size(); ++i) {
            const Fields& x = b->second[i];
            const Fields& y = a->second[i];
            fuzz::Require(x.entryNumber == y.entryNumber && x.duration == y.duration && x.position == y.position &&
                          x.note == y.note);
            // Cleaning gives an entry without note records the floating flag; others keep theirs.
            if (x.note && x.noteCount >= 1) fuzz::Require(x.flags == y.flags);
        }
    }
    fuzz::EndInput();
    return 0;
}
