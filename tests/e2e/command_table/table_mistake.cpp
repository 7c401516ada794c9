// A command table with one mistake, chosen by FX_CASE; without FX_CASE the table is right and
// compiles. Each mistake must stop the compilation (tests/e2e/CMakeLists.txt).
#include "framework/plugin/command_table.h"

namespace {

int32_t Run(uint32_t, const EREGION&) { return 1; }

constexpr FCPluginCommand kRows[] = {
    {"First", "The first command.", "First", &Run},
#if FX_CASE == 1  // empty full name
    {"", "No name.", "Second", &Run},
#elif FX_CASE == 2  // the full name of an earlier row
    {"First", "Twice.", "Second", &Run},
#elif FX_CASE == 3  // 64 characters: no room for the closing zero
    {"A full name of sixty-four characters, which leaves no closing 0!", "", "Second", &Run},
#elif FX_CASE == 4  // no function
    {"Second", "No function.", "Second", nullptr},
#else
    {"Second", "A name of sixty-three characters fits, with its closing zero...", "Second", &Run},
#endif
};
constexpr FCPluginCommands kCommands = FCMakePluginCommands<kRows>();

}  // namespace

FX_PLUGIN_ENTRY_POINTS(kCommands)
