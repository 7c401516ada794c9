// The plug-in's exported entry points: undecorated names, the Windows API calling convention,
// every argument 32 bits wide. The host calls nothing else.
#pragma once
#include <cstdint>

#include "hostcall/win.h"

// Command record filled by FinaleExtensionEnumerate (196 bytes are written).
#pragma pack(push, 1)
struct FX_COMMAND_RECORD {
    char fullName[64];
    char description[64];
    char shortName[64];
    uint16_t one;   // 1
    uint16_t zero;  // 0
};
#pragma pack(pop)
static_assert(sizeof(FX_COMMAND_RECORD) == 196, "command record is 196 bytes");

extern "C" {
uint32_t WINAPI FinaleExtensionVersion(uint32_t hostVersion);
int32_t WINAPI FinaleExtensionInit(int32_t unused, uint32_t* flags);
int32_t WINAPI FinaleExtensionEnumerate(int32_t unused, int32_t index, FX_COMMAND_RECORD* record);
int32_t WINAPI FinaleExtensionGetMenuStatus(int32_t unused);
void WINAPI FinaleExtensionTerminate(int32_t unused);
int32_t WINAPI FinaleExtensionInvoke(uint32_t window, int32_t command, const void* selection, int32_t unused);
}
