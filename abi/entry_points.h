// The plug-in's side of the boundary: the six entry points the host calls (undecorated names,
// the Windows API calling convention, every argument 32 bits wide) and the command record.
// The plug-in declares its exports with these types; host programs load them with them.
#pragma once
#include <cstdint>

#include "abi/layout.h"
#include "abi/win.h"

// Command record filled by FinaleExtensionEnumerate into memory the host supplies (196 bytes
// are written). The texts are zero-filled behind their characters.
#pragma pack(push, 1)
struct FX_COMMAND_RECORD {
    char fullName[64];
    char description[64];
    char shortName[64];
    uint16_t one;   // 1
    uint16_t zero;  // 0
};
#pragma pack(pop)
FX_SIZE(FX_COMMAND_RECORD, 196);
FX_LAYOUT(FX_COMMAND_RECORD, description, 64);
FX_LAYOUT(FX_COMMAND_RECORD, shortName, 128);
FX_LAYOUT(FX_COMMAND_RECORD, one, 192);
FX_LAYOUT(FX_COMMAND_RECORD, zero, 194);

// Row per entry point: name, result, parameters. The selection of Invoke is the host's EREGION,
// read during the call only; the command record of Enumerate is the host's memory.
#define FX_ENTRY_POINTS(X)                                                                                             \
    X(FinaleExtensionVersion, uint32_t, (uint32_t hostVersion))                                                        \
    X(FinaleExtensionInit, int32_t, (int32_t unused, uint32_t * flags))                                                \
    X(FinaleExtensionEnumerate, int32_t, (int32_t unused, int32_t index, FX_COMMAND_RECORD * record))                  \
    X(FinaleExtensionGetMenuStatus, int32_t, (int32_t unused))                                                         \
    X(FinaleExtensionTerminate, void, (int32_t unused))                                                                \
    X(FinaleExtensionInvoke, int32_t, (uint32_t window, int32_t command, const void* selection, int32_t unused))

// The function types, FinaleExtensionVersionFn and the others.
#define FX_ENTRY_POINT_TYPE(name, ret, params) using name##Fn = ret(WINAPI*) params;
FX_ENTRY_POINTS(FX_ENTRY_POINT_TYPE)
#undef FX_ENTRY_POINT_TYPE
