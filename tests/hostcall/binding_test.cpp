/*
 * Tests how the FX_ wrappers find their host function, what they answer without one, and how the
 * edit counters move. The two service lists are expanded into rows, and the same rows run against
 * a host that exports everything and one that exports nothing. Results alone cannot tell a host
 * call from a fallback, so lookups and host calls are counted as well. A wrapper keeps the outcome
 * of its first lookup, found or not, which makes the order of setup and first call matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "hostcall/fx_services.h"
#include "support/host_fixture.h"
#include "support/strict_host.h"

namespace {

// Calls a wrapper with every argument value-initialised (zero, null).
template <typename R, typename... A>
std::function<R()> ZeroCall(R(WINAPI* f)(A...)) {
    // Only the function pointer is captured, by value, so the callable stays valid after this call
    // returns.
    return [f] { return f(A{}...); };
}

// What a wrapper gives on a host without its function, typed in from the host interface's
// table, independently of the wrapper table: a number, a text, or nothing (a void wrapper).
struct Expected {
    enum Kind { kNumber, kText, kNothing } kind;
    long number;
    const char* text;
};
constexpr Expected Number(long n) { return {Expected::kNumber, n, nullptr}; }
constexpr Expected Text(const char* t) { return {Expected::kText, 0, t}; }
constexpr Expected Nothing() { return {Expected::kNothing, 0, nullptr}; }

// Plain wrappers the system calls. "Required" services give 0, our choice for a host that lacks
// them. (The wrappers with logic of their own have tests of their own.)
const std::map<std::string, Expected> kCalledFallbacks = {
    {"FX_GetMaxLayers", Number(4)},
    {"FX_AlertMessage", Number(0)},
    {"FX_SlotToInst", Number(0)},
    {"FX_InstToSlot", Number(0)},
    {"FX_GetShowLayer", Number(0)},
    {"FX_GetCurERegions", Number(0)},
    {"FX_SetCurERegion", Number(0)},
    {"FX_RedrawMusic", Number(0)},
    {"FX_ScrollTo", Number(0)},
    {"FX_GetMeasureDuration", Number(0)},
    {"FX_GetTGFDuration", Number(0)},
    {"FX_FontNameToNum", Number(0)},
    {"FX_FontNumToName", Number(0)},
    {"FX_GetCurrentEnigmaDocument", Number(0)},
    {"FX_SetCurrentEnigmaDocument", Number(0)},
    {"FX_GetNextEnigmaDocument", Number(0)},
    {"FX_GetDocumentPath", Number(0)},
    {"FX_ExecuteMenuItem", Number(0)},
    {"FX_GetCurrentWindowInfo", Number(0)},
    {"FX_GetCurrentPartID", Number(-1)},
    {"FX_SetCurrentPartID", Nothing()},
    {"FX_GetNextPartID", Number(-1)},
    {"FX_GetPartName", Text(" ")},
    {"FX_CopyCutMusic", Number(0)},
    {"FX_InsertMergeMusic", Number(0)},
    {"FX_DisposeFinClipFileToken", Number(0)},
};

struct Row {
    const char* name;
    bool called;  // a wrapper the system calls (else one nothing calls, which gives 0)
    std::function<void()> call;
    std::function<bool(const Expected&)> gives;  // called on a host without the function
};

// Whether a call's result is the expected fallback.
template <typename R>
std::function<bool(const Expected&)> Gives(std::function<R()> call) {
    // The branch is picked at compile time from the return type, since a void result cannot be
    // stored and a number cannot go to strcmp. The kind has to match as well as the value: a
    // pointer result matches only a text, so a null pointer is not accepted as Number(0).
    return [call](const Expected& expected) {
        if constexpr (std::is_void_v<R>) {
            call();
            return expected.kind == Expected::kNothing;
        } else if constexpr (std::is_pointer_v<R>) {
            const R result = call();
            return expected.kind == Expected::kText && result && std::strcmp(result, expected.text) == 0;
        } else {
            // The cast keeps the sign: a signed 16-bit -1 becomes -1, not 65535, and so equals
            // Number(-1).
            return expected.kind == Expected::kNumber && long(call()) == expected.number;
        }
    };
}

// The token in the column called wrapper is pasted onto FX_IF_PLAIN_, so that column decides which
// macro a row passes through.
std::vector<Row> AllRows() {
    std::vector<Row> rows;
// #name and &name come from the same token, so a row's text and its function cannot drift apart.
// The braces give each expansion its own scope, otherwise the repeated variable call would be
// defined twice.
#define FX_ROW(called, ret, name)                                                                                      \
    {                                                                                                                  \
        auto call = ZeroCall(&name);                                                                                   \
        rows.push_back({#name, called, [call] { call(); }, Gives<ret>(std::function<ret()>(call))});                   \
    }
#define FX_CALLED_ROW(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)                   \
    FX_IF_PLAIN_##wrapper(FX_ROW(true, ret, name))
#define FX_UNCALLED_ROW(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)                 \
    FX_IF_PLAIN_##wrapper(FX_ROW(false, ret, name))
    FX_CALLED_SERVICES(FX_CALLED_ROW)
    FX_UNCALLED_SERVICES(FX_UNCALLED_ROW)
#undef FX_UNCALLED_ROW
#undef FX_CALLED_ROW
#undef FX_ROW
    return rows;
}

// No FX_ function exported at all: every wrapper gives its table fallback.
class NoHostFunctions : public HostTest {
protected:
    // Leaving out every name makes each function lookup fail while the host module itself is still
    // found.
    std::set<std::string> Unexported() const override {
        std::set<std::string> all;
        for (const auto& s : host::Services()) all.insert(s.name);
        return all;
    }
};

// Checks the rows against the expectation table in both directions: a called row needs an entry,
// and an entry needs a called row. A wrapper added or dropped on one side alone therefore fails
// here.
TEST_F(NoHostFunctions, EveryWrapperGivesItsFallbackAndLooksUpOnce) {
    std::set<std::string> called;
    for (const Row& row : AllRows()) {
        SCOPED_TRACE(row.name);
        if (row.called) {
            called.insert(row.name);
            auto expected = kCalledFallbacks.find(row.name);
            ASSERT_NE(expected, kCalledFallbacks.end()) << "a called wrapper without an expected fallback";
            EXPECT_TRUE(row.gives(expected->second));
        } else {
            EXPECT_TRUE(row.gives(Number(0)));
        }
        // The check above has already called the wrapper once, so this one lookup is its own; the
        // second call must not add to it.
        EXPECT_EQ(platform::ProcLookups(row.name), 1);
        row.call();
        EXPECT_EQ(platform::ProcLookups(row.name), 1) << "a failed lookup is not retried";
    }
    for (const auto& e : kCalledFallbacks) EXPECT_TRUE(called.count(e.first)) << e.first << " has no wrapper row";
}

TEST_F(NoHostFunctions, FallbacksThatMatter) {
    EXPECT_EQ(FX_GetMaxLayers(FX_FRAMEWORK_VERSION), 4);
    EXPECT_STREQ(FX_GetPartName(1, FX_FRAMEWORK_VERSION), " ");
    EXPECT_EQ(FX_GetCurrentPartID(FX_FRAMEWORK_VERSION), -1);
    EXPECT_EQ(FX_GetNextPartID(3, FX_FRAMEWORK_VERSION), -1);
    // The record services fail.
    uint8_t key[8] = {1};
    uint8_t record[26] = {1};
    int32_t size = 26;
    EXPECT_EQ(FX_LoadEData(0x534F4D53u, key, record, &size, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_SaveEData(0x534F4D53u, key, record, 26, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_CreateEData(0x534F4D53u, key, record, 26, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_DeleteEData(0x534F4D53u, key, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_NextEData(0x534F4D53u, key, record, 26, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_PreviousEData(0x534F4D53u, key, record, 26, FX_FRAMEWORK_VERSION), 0);
    // An articulation definition load clears the buffer it reads into, within the capacity.
    std::memset(record, 0xEE, sizeof record);
    // Capacity 0 with a real buffer: only the size can hold the clearing back, so the 0xEE in byte
    // 0 must survive.
    size = 0;
    EXPECT_EQ(FX_LoadEData(0x4F044958u, key, record, &size, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(record[0], 0xEE);
}

// A refused start answers 0 but still takes the depth from 0 to 1, so an end has to bring it down
// again. That end gives the fallback 0, while the one at depth 0 gives 1.
TEST_F(NoHostFunctions, StartFinaleEditStillRaisesTheCounter) {
    EXPECT_EQ(FX_StartFinaleEdit("Edit", FX_FRAMEWORK_VERSION), 0u);
    EXPECT_EQ(FinaleEditDepth, 1);
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FinaleEditDepth, 0);
    FX_CancelFinaleEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(FinaleEditDepth, 0);
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 1);  // nothing open: nothing to end
    ForgetRefusedFinaleEdit();
    EXPECT_EQ(FinaleEditDepth, 0);
    EXPECT_EQ(FX_StartMassEdit(FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_EndMassEdit(FX_FRAMEWORK_VERSION), 0);
}

class Binding : public HostTest {};

// Two calls per wrapper, because one call could not show that the second reuses the address found
// by the first.
TEST_F(Binding, EachWrapperLooksUpItsOwnNameOnceOnAFullHost) {
    strict_host::AllowBreaches();  // every wrapper is called once with zeros and null pointers
    for (const Row& row : AllRows()) {
        SCOPED_TRACE(row.name);
        row.call();
        row.call();
        EXPECT_EQ(platform::ProcLookups(row.name), 1);
    }
    EXPECT_EQ(platform::ModuleLookups("FINALE.EXE"), 1) << "the host module is found once";
}

TEST_F(Binding, ArgumentsAndResultsAreWidenedAsTheHostExpects) {
    strict_host::AllowBreaches();  // arguments chosen to show the widening, not to make sense to the host
    // Slots count from 1 in the order given here: staff 7 is in slot 1 and staff 3 in slot 2. No
    // slot is found for -1, which gives 0.
    Build().Staves({7, 3}).Measures(2);
    EXPECT_EQ(FX_SlotToInst(2, 0, FX_FRAMEWORK_VERSION), 3);
    EXPECT_EQ(FX_InstToSlot(7, 0, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(FX_InstToSlot(-1, 0, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_SlotToInst(1, 0xFFFF, FX_FRAMEWORK_VERSION), 0) << "an unknown instrument list has no staves";
    EXPECT_EQ(FX_GetMeasureDuration(7, 2, FX_FRAMEWORK_VERSION), 4096);
}

// The depth runs 0, 1, 2 over the starts and 2, 1, 0 over the ends. The third end finds depth 0
// and answers 1 by itself, the same answer as the ends before it, so only the call counts show
// that it stayed in the wrapper.
TEST_F(Binding, EditCounterFollowsStartsAndEnds) {
    EXPECT_EQ(FX_StartFinaleEdit("a", FX_FRAMEWORK_VERSION), 1u);
    EXPECT_EQ(FX_StartFinaleEdit("b", FX_FRAMEWORK_VERSION), 1u);
    EXPECT_EQ(FinaleEditDepth, 2);
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(FinaleEditDepth, 0);
    EXPECT_EQ(Host().Calls("FX_StartFinaleEdit"), 2);
    EXPECT_EQ(Host().Calls("FX_EndFinaleEdit"), 2) << "the third end does not reach the host";
}

// The first end and cancel run at depth 0: they look up their function but do not call it. The
// later pair runs at depths 2 and 1 and reuses those lookups, which makes one host call each.
TEST_F(Binding, EndAndCancelWithoutAnOpenEditStillBindOnTheirFirstCall) {
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 1);
    FX_CancelFinaleEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(platform::ProcLookups("FX_EndFinaleEdit"), 1);
    EXPECT_EQ(platform::ProcLookups("FX_CancelFinaleEdit"), 1);
    FX_StartFinaleEdit("a", FX_FRAMEWORK_VERSION);
    FX_StartFinaleEdit("b", FX_FRAMEWORK_VERSION);
    EXPECT_EQ(FX_EndFinaleEdit(FX_FRAMEWORK_VERSION), 1);
    FX_CancelFinaleEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(platform::ProcLookups("FX_EndFinaleEdit"), 1);
    EXPECT_EQ(platform::ProcLookups("FX_CancelFinaleEdit"), 1);
    EXPECT_EQ(Host().Calls("FX_EndFinaleEdit") + Host().Calls("FX_CancelFinaleEdit"), 2)
        << "only the calls with an open edit reach the host";
}

TEST_F(Binding, CancelledEditRestoresTheDocument) {
    Build().Staves({1}).Measures(1);
    FX_StartFinaleEdit("change", FX_FRAMEWORK_VERSION);
    // Changes the document through the builder, past the wrappers, so going back from 5 measures
    // to 1 is the work of the host's cancel.
    Build().Measures(5);
    FX_CancelFinaleEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(Doc().MeasureCount(), 1);
    EXPECT_EQ(FinaleEditDepth, 0);
    FX_CancelFinaleEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(Host().Calls("FX_CancelFinaleEdit"), 1);
}

// The depth goes 0, -1, 0, 1. An end without a start is remembered, and the next start only makes
// up for it; FinaleEditDepth stops at 0 instead.
TEST_F(Binding, MassEditCounterHasNoFloor) {
    FX_EndMassEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(MassEditDepth, -1);
    FX_StartMassEdit(FX_FRAMEWORK_VERSION);
    FX_StartMassEdit(FX_FRAMEWORK_VERSION);
    EXPECT_EQ(MassEditDepth, 1);
}

// Derives from the plain gtest fixture so that each test can choose the module name. Each one
// therefore resets the registry and the host before it installs a module, or state from an earlier
// test could carry over.
class DemoHost : public ::testing::Test {};

TEST_F(DemoHost, BindsAgainstFindemoWhenThereIsNoFinale) {
    platform::ResetRegistry();
    host::ResetHost();
    host::Install("FINDEMO.EXE");
    host::Builder(host::TheHost().Current()).Staves({1, 2, 3});
    EXPECT_EQ(FX_SlotToInst(3, 0, FX_FRAMEWORK_VERSION), 3);
    EXPECT_EQ(platform::ModuleLookups("FINALE.EXE"), 1);
    EXPECT_EQ(platform::ModuleLookups("FINDEMO.EXE"), 1);
    EXPECT_NE(GetFinaleHandle(), nullptr);
}

// The handle is asked for before FINALE.EXE is installed, so null is what gets kept, and the
// document call further down still gives its fallback 0.
TEST_F(DemoHost, NoHostModuleAtAll) {
    platform::ResetRegistry();
    host::ResetHost();
    EXPECT_EQ(GetFinaleHandle(), nullptr);
    EXPECT_EQ(FX_GetMaxLayers(FX_FRAMEWORK_VERSION), 4);
    host::Install("FINALE.EXE");
    EXPECT_EQ(GetFinaleHandle(), nullptr) << "the module is looked up once, also when none was found";
    EXPECT_EQ(FX_GetCurrentEnigmaDocument(FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(platform::ModuleLookups("FINALE.EXE"), 1);
}

// Passing a null module on to GetProcAddress would find the running program's own export, so the
// wrappers must stop before that call when they have no handle. The assertion below first proves
// that the export could be reached.
TEST_F(DemoHost, AProgramOfAnotherNameIsNotSearched) {
    platform::ResetRegistry();
    host::ResetHost();
    host::Install("OTHERHOST.EXE");
    // The stand-in answers a null module as the Windows loader does: with the executable's export.
    ASSERT_NE(GetProcAddress(nullptr, "FX_GetCurrentEnigmaDocument"), nullptr);
    // Taken after the direct GetProcAddress above, so that the comparison covers only what the
    // wrappers look up.
    const int lookups = platform::ProcLookups("FX_GetCurrentEnigmaDocument");
    EXPECT_EQ(GetFinaleHandle(), nullptr);
    EXPECT_EQ(FX_GetCurrentEnigmaDocument(FX_FRAMEWORK_VERSION), 0) << "the fallback, not the program's answer (1)";
    EXPECT_EQ(FX_GetMaxLayers(FX_FRAMEWORK_VERSION), 4);
    EXPECT_EQ(platform::ProcLookups("FX_GetCurrentEnigmaDocument"), lookups) << "no lookup without a host module";
    EXPECT_EQ(host::TheHost().Calls("FX_GetCurrentEnigmaDocument"), 0);
}

}  // namespace
