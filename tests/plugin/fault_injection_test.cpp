// Host calls that fail in the middle of a command. For every host function the commands call
// and every k up to the number of calls a clean run makes of it, the k-th call fails; then no
// frame may stay out, no entry may be added, lost or moved, notes and chords stay as they were,
// and every rest is either as it was or in the form the clean run gives it.
// The same for allocation failure: the k-th allocation the plug-in makes throws, for every k.
// The entry point stops the exception; every cell is then as it was or as the clean run left it.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include "framework/core/block_pool.h"
#include "hostcall/frames.h"
#include "plugin/entry_points.h"
#include "support/host_fixture.h"

// The plug-in's allocations, counted while armed; the one numbered `failAt` throws. The host's
// own allocations (inside a service) are neither counted nor failed: they are another program's.
namespace alloc {
bool armed = false;
long count = 0;
long failAt = 0;
bool failed = false;
}  // namespace alloc

// The replacements below are the whole allocator (malloc and free underneath), which the
// compiler cannot see as a matched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    if (alloc::armed && host::ServiceScope::Depth() == 0 && ++alloc::count == alloc::failAt) {
        alloc::failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Frames = std::map<host::FrameId, host::Frame>;

// The host functions the commands call.
const char* const kHostFunctions[] = {"FX_LoadEData",    "FX_GetCurrentEnigmaDocument",
                                      "FX_GetMaxLayers", "FX_GetShowLayer",
                                      "FX_SlotToInst",   "FX_InstToSlot",
                                      "FX_LoadTGF",      "FX_SaveTGF",
                                      "FX_FreeTGF"};

EXENTRY ConcealedRest(int32_t position, int16_t duration) {
    EXENTRY e = host::MakeRestEntry(position, duration);
    e.flags = 0;
    e.noteCount = 1;
    e.notes[0] = host::MakeNote(1500, 31);
    return e;
}

// Three staves (numbers not equal to slots) over three measures and four layers, of which the
// host shows three: floating, placed and concealed rests, a rest with articulations, notes and
// chords. Every record is as cleaning leaves it, so a frame save changes nothing but rests.
void BuildScore(host::Host& h) {
    host::Builder b(h.Current());
    b.Staves({3, 1, 2}).Measures(3).RestsFloat(true);
    h.ShowOnlyLayers({0, 1, 3});
    for (int16_t staff : {3, 1, 2})
        for (int16_t m = 1; m <= 3; ++m)
            for (int16_t layer = 0; layer < 4; ++layer) {
                if ((staff + m + layer) % 4 == 0) continue;  // some cells without music in a layer
                const host::FrameId id{staff, m, layer};
                b.Rest(id, 0, 512);
                b.Notes(id, 512, 512, {int16_t(m + layer)});
                b.PlacedRest(id, 1024, 1024, int16_t(-4 + staff));
                b.Notes(id, 2048, 1024, {0, 2, 4});
                b.Entry(id, ConcealedRest(3072, 512));
                b.Rest(id, 3584, 512, FX_ENTRY_FLOATING_REST | FX_ENTRY_ARTICULATION);
            }
    b.SelectAll();
}

// What a command changed against the document it started from.
void ExpectOnlyRestsChanged(const Frames& before, const Frames& after, const Frames& clean, const std::string& run) {
    SCOPED_TRACE(run);
    auto withMusic = [](const Frames& frames) {
        std::set<host::FrameId> ids;
        for (const auto& f : frames)
            if (!f.second.entries.empty()) ids.insert(f.first);
        return ids;
    };
    ASSERT_EQ(withMusic(before), withMusic(after));
    for (const auto& f : before) {
        if (f.second.entries.empty()) continue;
        const std::vector<EXENTRY>& was = f.second.entries;
        const std::vector<EXENTRY>& now = after.at(f.first).entries;
        const std::vector<EXENTRY>& saved = clean.at(f.first).entries;
        ASSERT_EQ(was.size(), now.size());
        for (size_t i = 0; i < was.size(); ++i) {
            const EXENTRY& a = was[i];
            const EXENTRY& b = now[i];
            EXPECT_EQ(uint32_t(a.entryNumber), uint32_t(b.entryNumber));
            EXPECT_EQ(int16_t(a.duration), int16_t(b.duration));
            EXPECT_EQ(int32_t(a.position), int32_t(b.position));
            const bool unchanged = std::memcmp(&a, &b, sizeof a) == 0;
            if (a.flags & FX_ENTRY_NOTE) {
                EXPECT_TRUE(unchanged) << "note entry " << uint32_t(a.entryNumber) << " changed";
            } else {
                EXPECT_TRUE(unchanged || std::memcmp(&b, &saved[i], sizeof b) == 0)
                    << "rest " << uint32_t(a.entryNumber) << " is neither as it was nor in its saved form";
            }
        }
    }
}

// Hands back, through the host's own service, the frames a refused FX_FreeTGF left out, so
// that the next run starts clean and nothing leaks.
void FreeLeftoverFrames(host::Host& h) {
    using FreeFn = void(WINAPI*)(EXTGF2005a*, uint32_t);
    FreeFn free = nullptr;
    for (const host::Service& s : host::Services())
        if (std::strcmp(s.name, "FX_FreeTGF") == 0) free = reinterpret_cast<FreeFn>(s.function);
    h.ClearLog();
    while (free && !h.loadedFrames.empty()) free(h.loadedFrames.begin()->first, 0x0F000200u);
}

class FaultInjectionTest : public HostTest {
protected:
    // A fresh document on a fresh host; the plug-in's bindings stay (same function addresses).
    host::Host& Fresh() {
        host::Host& h = host::ResetHost();
        BuildScore(h);
        return h;
    }

    void Run(int32_t command) {
        EREGION selection = Host().Current().selection;
        FinaleExtensionInvoke(0, command, &selection, 0);
    }

    void FailEachCallInTurn(int32_t command) {
        host::Host& first = Fresh();
        const Frames before = first.Current().frames;
        Run(command);
        const Frames clean = first.Current().frames;
        ASSERT_EQ(first.OutstandingFrames(), 0);
        ASSERT_NE(std::memcmp(&before.begin()->second.entries[0], &clean.begin()->second.entries[0], sizeof(EXENTRY)),
                  0)
            << "the clean run changed the first rest";

        std::map<std::string, int> calls;
        for (const host::Call& c : first.Log()) calls[c.name]++;
        std::set<std::string> table(std::begin(kHostFunctions), std::end(kHostFunctions));
        if (command == 1) table.erase("FX_LoadEData");  // revealing reads no preferences
        std::set<std::string> called;
        for (const auto& c : calls) called.insert(c.first);
        ASSERT_EQ(called, table) << "the table of host functions no longer matches what the commands call";
        const int lookups = platform::ProcLookups("FX_LoadTGF");

        int runs = 0;
        for (const std::string& name : table)
            for (int k = 1; k <= calls[name]; ++k) {
                host::Host& h = Fresh();
                h.FailCall(name, k);
                Run(command);
                ++runs;
                const std::string run = name + " call " + std::to_string(k) + " fails";
                // The plug-in still reaches the fresh host through the bindings it made once.
                ASSERT_GT(h.Calls("FX_LoadTGF") + h.Calls("FX_LoadEData"), 0) << run;
                EXPECT_EQ(h.Calls("FX_FreeTGF"), h.framesLoaded) << run << ": a frame was not handed back";
                if (name != "FX_FreeTGF") {
                    EXPECT_EQ(h.OutstandingFrames(), 0) << run;
                }
                ExpectOnlyRestsChanged(before, h.Current().frames, clean, run);
                FreeLeftoverFrames(h);
                if (HasFatalFailure()) return;
            }
        EXPECT_EQ(platform::ProcLookups("FX_LoadTGF"), lookups);
        EXPECT_GT(runs, 100);
    }

    void FailEachAllocationInTurn(int32_t command);
};

// Each cell (staff and measure, all layers) of `after` is the cell of `before` or of `clean`.
void ExpectCellsWholeOrUntouched(const Frames& before, const Frames& after, const Frames& clean,
                                 const std::string& run) {
    SCOPED_TRACE(run);
    auto same = [](const host::Frame& a, const host::Frame& b) {
        return a.entries.size() == b.entries.size() &&
               (a.entries.empty() ||
                std::memcmp(a.entries.data(), b.entries.data(), a.entries.size() * sizeof(EXENTRY)) == 0);
    };
    const host::Frame none;
    auto at = [&none](const Frames& frames, const host::FrameId& id) -> const host::Frame& {
        auto it = frames.find(id);
        return it == frames.end() ? none : it->second;
    };
    std::map<std::pair<int, int>, std::pair<bool, bool>> cells;  // (as before, as clean) per cell
    for (const auto& f : after) {
        auto& state =
            cells.emplace(std::make_pair(f.first.staff, f.first.measure), std::make_pair(true, true)).first->second;
        state.first = state.first && same(f.second, at(before, f.first));
        state.second = state.second && same(f.second, at(clean, f.first));
    }
    for (const auto& c : cells)
        EXPECT_TRUE(c.second.first || c.second.second)
            << "staff " << c.first.first << " measure " << c.first.second << " is half done";
}

void FaultInjectionTest::FailEachAllocationInTurn(int32_t command) {
    host::Host& first = Fresh();
    const Frames before = first.Current().frames;
    Run(command);
    const Frames clean = first.Current().frames;

    int failedRuns = 0;
    for (long k = 1;; ++k) {
        host::Host& h = Fresh();
        h.logCalls = false;
        EREGION selection = h.Current().selection;
        BlockPool::ReleaseAll();  // every run allocates as the first one in a process does
        alloc::count = 0;
        alloc::failAt = k;
        alloc::failed = false;
        alloc::armed = true;
        const int32_t result = FinaleExtensionInvoke(0, command, &selection, 0);
        alloc::armed = false;
        const std::string run = "allocation " + std::to_string(k) + " fails";
        if (!alloc::failed) {
            EXPECT_EQ(result, 1) << run;
            ExpectCellsWholeOrUntouched(before, h.Current().frames, clean, "no allocation failed");
            break;
        }
        ++failedRuns;
        EXPECT_EQ(result, 0) << run << ": the failure is the entry point's result";
        EXPECT_EQ(h.OutstandingFrames(), 0) << run;
        ExpectOnlyRestsChanged(before, h.Current().frames, clean, run);
        ExpectCellsWholeOrUntouched(before, h.Current().frames, clean, run);
        if (HasFatalFailure() || k > 100000) return;
    }
    EXPECT_GT(failedRuns, 10) << "the command allocates as it walks";
}

TEST_F(FaultInjectionTest, ConcealSurvivesEveryFailingAllocation) { FailEachAllocationInTurn(0); }

TEST_F(FaultInjectionTest, RevealSurvivesEveryFailingAllocation) { FailEachAllocationInTurn(1); }

TEST_F(FaultInjectionTest, ConcealSurvivesEveryFailingHostCall) { FailEachCallInTurn(0); }

TEST_F(FaultInjectionTest, RevealSurvivesEveryFailingHostCall) { FailEachCallInTurn(1); }

}  // namespace
