// The glue between a plug-in's commands and the host's six entry points. A plug-in lists its
// commands once, in a table, and defines its exports with FX_PLUGIN_ENTRY_POINTS(table) in one
// source file; enumeration, invocation and the other entry points are answered from the table
// here, each behind a catch-all, so that no exception ever unwinds into the host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/entry_points.h"
#include "abi/region_records.h"

// One menu command. The texts are copied into the host's command record, cut at 64 bytes
// (keep them shorter: a text of 64 bytes or more loses its closing zero). `invoke` runs the
// command on the host's selection during the call (read it, do not keep it): 1 when it ran,
// 0 when it was refused or failed. It may throw; the glue turns that into 0.
struct FCPluginCommand {
    const char* fullName;
    const char* description;
    const char* shortName;
    int32_t (*invoke)(uint32_t window, const EREGION& selection);
};

// A plug-in's commands in menu order: the host's command index i is row i.
struct FCPluginCommands {
    const FCPluginCommand* rows;
    int count;
};

template <size_t N>
constexpr FCPluginCommands FCMakePluginCommands(const FCPluginCommand (&rows)[N]) {
    return FCPluginCommands{rows, int(N)};
}

// The entry points' work. Only the low 16 bits of a command index count, as a signed number.
// Enumerate: index 0 or less gives row 0, an index below the count its row (1), and the list
// ends at the count (0, the record untouched). Invoke: a null selection runs nothing (0); an
// index outside the table runs row 0, as enumeration hands row 0 out for a negative index.
uint32_t FCPluginVersion(uint32_t hostVersion) noexcept;
int32_t FCPluginInit(uint32_t* flags) noexcept;
int32_t FCPluginEnumerate(const FCPluginCommands& commands, int32_t index, FX_COMMAND_RECORD* record) noexcept;
int32_t FCPluginMenuStatus() noexcept;
void FCPluginTerminate() noexcept;
int32_t FCPluginInvoke(const FCPluginCommands& commands, uint32_t window, int32_t command,
                       const void* selection) noexcept;

// Defines the six exports of a plug-in from its command table (an FCPluginCommands). Use it
// once, in one source file of the plug-in, outside any namespace.
#define FX_PLUGIN_ENTRY_POINTS(commands)                                                                               \
    extern "C" {                                                                                                       \
    uint32_t WINAPI FinaleExtensionVersion(uint32_t hostVersion) { return FCPluginVersion(hostVersion); }              \
    int32_t WINAPI FinaleExtensionInit(int32_t, uint32_t* flags) { return FCPluginInit(flags); }                       \
    int32_t WINAPI FinaleExtensionEnumerate(int32_t, int32_t index, FX_COMMAND_RECORD* record) {                       \
        return FCPluginEnumerate(commands, index, record);                                                             \
    }                                                                                                                  \
    int32_t WINAPI FinaleExtensionGetMenuStatus(int32_t) { return FCPluginMenuStatus(); }                              \
    void WINAPI FinaleExtensionTerminate(int32_t) { FCPluginTerminate(); }                                             \
    int32_t WINAPI FinaleExtensionInvoke(uint32_t window, int32_t command, const void* selection, int32_t) {           \
        return FCPluginInvoke(commands, window, command, selection);                                                   \
    }                                                                                                                  \
    }
