// Benchmark of the conceal command over large documents in the in-process host.
//   A: "Dudazur Uzido" through FinaleExtensionInvoke over the whole document;
//   B: the same host traffic written by hand (load each shown frame, turn its rests into
//      concealed rests by direct byte edits, save, free);
//   C: the same edits straight in the document's own memory, no host calls.
// Each repetition starts from the document as built (restored outside the timed part), so every
// repetition does the full work. Memory is counted by the global operator new/delete below:
// the peak bytes allocated beyond what was live when the command started.
//   conceal_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "host/builder.h"
#include "host/host.h"
#include "hostcall/frames.h"
#include "hostcall/fx_services.h"
#include "platform/registry.h"
#include "plugin/entry_points.h"

// ---- allocation counting ----------------------------------------------------------------------

namespace {
size_t gLiveBytes = 0;
size_t gPeakBytes = 0;
constexpr size_t kHeader = 16;  // keeps the block's alignment and holds its size

void* CountedAlloc(size_t n) {
    void* block = std::malloc(n + kHeader);
    if (!block) throw std::bad_alloc();
    std::memcpy(block, &n, sizeof n);
    gLiveBytes += n;
    gPeakBytes = std::max(gPeakBytes, gLiveBytes);
    return static_cast<char*>(block) + kHeader;
}
void CountedFree(void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    size_t n;
    std::memcpy(&n, block, sizeof n);
    gLiveBytes -= n;
    std::free(block);
}
}  // namespace

void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return CountedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

// ---- documents --------------------------------------------------------------------------------

namespace {

constexpr int kShownLayers = 2;
constexpr int kEntriesPerFrame = 8;

struct Size {
    const char* name;
    int staves;
    int measures;
};

// staves x measures x 2 shown layers x 8 eighths, every other one a rest (floating, without
// note records, as the host keeps them), the others single notes and three-note chords.
void BuildDocument(host::Host& h, const Size& size) {
    host::Document& d = h.Current();
    d.globalList.clear();
    for (int s = 1; s <= size.staves; ++s) d.globalList.push_back(int16_t(s));
    host::Builder b(d);
    b.Measures(size.measures).RestsFloat(true);
    h.maxLayers = 4;
    h.ShowOnlyLayers({0, 1});
    for (int m = 1; m <= size.measures; ++m)
        for (int s = 1; s <= size.staves; ++s)
            for (int layer = 0; layer < kShownLayers; ++layer) {
                const host::FrameId id{int16_t(s), int16_t(m), int16_t(layer)};
                for (int i = 0; i < kEntriesPerFrame; ++i) {
                    const int32_t position = i * 512;
                    if (i % 2 == 0)
                        b.Rest(id, position, 512);
                    else if (i % 4 == 1)
                        b.Notes(id, position, 512, {int16_t(i)});
                    else
                        b.Notes(id, position, 512, {0, 2, 4});
                }
            }
    b.SelectAll();
}

long EntryCount(const Size& size) { return long(size.staves) * size.measures * kShownLayers * kEntriesPerFrame; }

// Puts every frame's entries back as they were built (same sizes: no allocation).
void Restore(host::Document& d, const std::map<host::FrameId, host::Frame>& pristine) {
    auto p = pristine.begin();
    for (auto it = d.frames.begin(); it != d.frames.end() && p != pristine.end(); ++it, ++p)
        std::copy(p->second.entries.begin(), p->second.entries.end(), it->second.entries.begin());
}

// A rest made concealed by direct byte edits, in the form the frame save leaves it.
inline void ConcealByBytes(EXENTRY& e) {
    if (e.flags & FX_ENTRY_NOTE) return;
    if (e.noteCount <= 0) {
        e.noteCount = 1;
        std::memset(&e.notes[0], 0, sizeof e.notes[0]);
        e.notes[0].noteFlags = FX_NOTE_CREATED;
    }
    e.notes[0].displacement = 1500;
    e.notes[0].noteID = 31;
    e.notes[0].noteFlags = (e.notes[0].noteFlags & ~FX_NOTE_ID_COPY) | (31u << 16);
    e.flags &= ~FX_ENTRY_FLOATING_REST;
}

// A: the command.
void RunCommand(host::Host& h) {
    EREGION selection = h.Current().selection;
    FinaleExtensionInvoke(0, 0, &selection, 0);
}

// B: the host traffic by hand, cell by cell as the command walks.
void RunHandLoop(host::Host& h) {
    const EREGION r = h.Current().selection;
    for (int m = r.startMeas; m <= r.endMeas; ++m)
        for (int slot = r.startSlot; slot <= r.endSlot; ++slot) {
            const int16_t staff = FX_SlotToInst(int16_t(slot), 0, FX_FRAMEWORK_VERSION);
            for (int layer = 0; layer < FX_GetMaxLayers(FX_FRAMEWORK_VERSION); ++layer) {
                if (!FX_GetShowLayer(int16_t(layer), FX_FRAMEWORK_VERSION)) continue;
                EXTGF2005a* frame = FX_LoadTGF(0, FX_InstToSlot(staff, 0, FX_FRAMEWORK_VERSION), int16_t(m),
                                               int16_t(layer), 1, FX_FRAMEWORK_VERSION);
                if (!frame) continue;
                EXENTRY* entries = FrameEntries(frame);
                for (int i = 0; i < frame->entryCount; ++i) ConcealByBytes(entries[i]);
                FX_SaveTGF(frame, FX_FRAMEWORK_VERSION);
                FX_FreeTGF(frame, FX_FRAMEWORK_VERSION);
            }
        }
}

// C: the document's own memory.
void RunDirect(host::Host& h) {
    for (auto& cell : h.Current().frames) {
        const int layer = cell.first.layer;
        if (layer < 0 || size_t(layer) >= h.shownLayers.size() || !h.shownLayers[size_t(layer)]) continue;
        for (EXENTRY& e : cell.second.entries) ConcealByBytes(e);
    }
}

struct Measured {
    double medianNs = 0;
    size_t peakAdded = 0;  // largest over the repetitions
};

Measured Measure(host::Host& h, const std::map<host::FrameId, host::Frame>& pristine, int reps,
                 const std::function<void(host::Host&)>& run) {
    std::vector<double> times;
    Measured result;
    for (int r = 0; r < reps; ++r) {
        Restore(h.Current(), pristine);
        h.ClearLog();
        const size_t before = gLiveBytes;
        gPeakBytes = gLiveBytes;
        const auto start = std::chrono::steady_clock::now();
        run(h);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        result.peakAdded = std::max(result.peakAdded, gPeakBytes - before);
    }
    std::sort(times.begin(), times.end());
    result.medianNs = times[times.size() / 2];
    return result;
}

bool SameEntries(const std::map<host::FrameId, host::Frame>& a, const std::map<host::FrameId, host::Frame>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (!(i->first == j->first) || i->second.entries.size() != j->second.entries.size()) return false;
        if (!i->second.entries.empty() && std::memcmp(i->second.entries.data(), j->second.entries.data(),
                                                      i->second.entries.size() * sizeof(EXENTRY)) != 0)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Size sizes[] = {{"1/16", 16, 128}, {"1/4", 32, 256}, {"full", 64, 512}};

    platform::ResetRegistry();
    host::ResetHost();
    host::Install("FINALE.EXE");
    FinaleExtensionVersion(0x1B000000);

    struct Row {
        Size size;
        Measured a, b, c;
        bool sameAB = false, sameAC = false;
    };
    std::vector<Row> rows;
    for (const Size& size : sizes) {
        host::Host& h = host::ResetHost();
        h.logCalls = false;
        BuildDocument(h, size);
        const std::map<host::FrameId, host::Frame> pristine = h.Current().frames;

        Row row{size, {}, {}, {}};
        // The three cases must do the same work: compare their results once, untimed.
        RunDirect(h);
        const std::map<host::FrameId, host::Frame> direct = h.Current().frames;
        Restore(h.Current(), pristine);
        RunCommand(h);
        row.sameAC = SameEntries(h.Current().frames, direct);
        Restore(h.Current(), pristine);
        RunHandLoop(h);
        row.sameAB = SameEntries(h.Current().frames, direct);

        row.a = Measure(h, pristine, reps, RunCommand);
        row.b = Measure(h, pristine, reps, RunHandLoop);
        row.c = Measure(h, pristine, reps, RunDirect);
        rows.push_back(row);
    }

    std::printf("conceal over the whole document, median of %d repetitions\n\n", reps);
    std::printf("%-5s %7s %9s | %9s %9s %9s | %7s %7s %7s | %6s %7s | %10s %10s | %s\n", "size", "staves", "entries",
                "A ms", "B ms", "C ms", "A ns/e", "B ns/e", "C ns/e", "A/B", "A/C", "A mem", "B mem", "same result");
    for (const Row& r : rows) {
        const double n = double(EntryCount(r.size));
        std::printf("%-5s %3dx%-3d %9ld | %9.2f %9.2f %9.2f | %7.1f %7.1f %7.2f | %6.2f %7.1f | %10zu %10zu | %s\n",
                    r.size.name, r.size.staves, r.size.measures, EntryCount(r.size), r.a.medianNs / 1e6,
                    r.b.medianNs / 1e6, r.c.medianNs / 1e6, r.a.medianNs / n, r.b.medianNs / n, r.c.medianNs / n,
                    r.a.medianNs / r.b.medianNs, r.a.medianNs / r.c.medianNs, r.a.peakAdded, r.b.peakAdded,
                    r.sameAB && r.sameAC ? "yes" : "NO");
    }

    const Row& small = rows.front();
    const Row& large = rows.back();
    auto perEntry = [](const Row& r, const Measured& m) { return m.medianNs / double(EntryCount(r.size)); };
    const double abLarge = large.a.medianNs / large.b.medianNs;
    const double abSmall = small.a.medianNs / small.b.medianNs;
    const double growthA = perEntry(large, large.a) / perEntry(small, small.a);
    const double growthB = perEntry(large, large.b) / perEntry(small, small.b);
    bool flatMemory = true;
    for (const Row& r : rows) flatMemory = flatMemory && r.a.peakAdded == small.a.peakAdded;
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("\nA/B on the largest size: %.2f (target at most 1.3): %s\n", abLarge, verdict(abLarge <= 1.3));
    std::printf("A/B on the smallest size: %.2f (target at most 1.5): %s\n", abSmall, verdict(abSmall <= 1.5));
    std::printf("ns per entry, largest over smallest: A %.2f, B %.2f (target at most 1.1 each): %s\n", growthA, growthB,
                verdict(growthA <= 1.1 && growthB <= 1.1));
    std::printf("memory the command adds: %zu bytes on every size: %s\n", large.a.peakAdded, verdict(flatMemory));
    bool same = true;
    for (const Row& r : rows) same = same && r.sameAB && r.sameAC;
    return same ? 0 : 1;
}
