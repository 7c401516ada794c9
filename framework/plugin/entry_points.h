// A plug-in's exported entry points: undecorated names, the Windows API calling convention,
// every argument 32 bits wide. The host calls nothing else. A plug-in defines them with
// FX_PLUGIN_ENTRY_POINTS (framework/plugin/command_table.h); programs that link a plug-in in
// (tests, the in-process runner) call them through these declarations.
#pragma once
#include <cstdint>

#include "abi/entry_points.h"

extern "C" {
#define FX_DECLARE_ENTRY_POINT(name, ret, params) ret WINAPI name params;
FX_ENTRY_POINTS(FX_DECLARE_ENTRY_POINT)
#undef FX_DECLARE_ENTRY_POINT
}
