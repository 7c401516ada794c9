// FinaleExtensionInvoke over small random documents with random selections (reversed,
// negative, huge, partial, null), random command indices and, now and then, a host function
// that fails on one of its calls. Afterwards: every frame handed out is back, no entry was
// added, lost or moved, and notes keep their entry fields.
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
