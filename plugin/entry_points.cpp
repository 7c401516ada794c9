// The rest commands' table and the six exports made from it by the framework's glue.
#include "plugin/entry_points.h"

#include "abi/constants.h"
#include "framework/plugin/command_table.h"
#include "plugin/commands.h"

namespace {

int32_t Conceal(uint32_t window, const EREGION& selection) {
    return RunRestCommand(window, FX_COMMAND_CONCEAL, &selection);
}

int32_t Reveal(uint32_t window, const EREGION& selection) {
    return RunRestCommand(window, FX_COMMAND_REVEAL, &selection);
}

// Index 0 (and every negative index) conceals, index 1 reveals; the list ends at 2.
constexpr FCPluginCommand kRows[] = {
    {"ZQ Dudazur Uzido", "Removes rests visually without hiding them.", "Dudazur Uzido", &Conceal},
    {"ZQ Rerere Vedir", "Redisplay rests that have been visually removed.", "Rerere Vedir", &Reveal},
};
constexpr FCPluginCommands kCommands = FCMakePluginCommands<kRows>();

}  // namespace

FX_PLUGIN_ENTRY_POINTS(kCommands)
