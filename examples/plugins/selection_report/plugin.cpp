// The plug-in's one command and its six exports, made by the framework's glue.
#include "framework/plugin/command_table.h"
#include "selection_report.h"

namespace {

constexpr FCPluginCommand kRows[] = {
    {"ZQ Selection Report", "Shows what the selected music holds.", "Selection Report", &RunSelectionReport},
};
constexpr FCPluginCommands kCommands = FCMakePluginCommands<kRows>();

}  // namespace

FX_PLUGIN_ENTRY_POINTS(kCommands)
