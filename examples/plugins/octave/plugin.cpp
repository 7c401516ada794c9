// The plug-in's two commands and its six exports, made by the framework's glue.
#include "framework/plugin/command_table.h"
#include "octave.h"

namespace {

constexpr FCPluginCommand kRows[] = {
    {"ZQ Octave Up", "Moves the selected notes an octave up.", "Octave Up", &RunOctaveUp},
    {"ZQ Octave Down", "Moves the selected notes an octave down.", "Octave Down", &RunOctaveDown},
};
constexpr FCPluginCommands kCommands = FCMakePluginCommands(kRows);

}  // namespace

FX_PLUGIN_ENTRY_POINTS(kCommands)
