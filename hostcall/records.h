// Wrappers of the host's record services. On the way they correct record versions, warn the
// plug-in's developer about 2004-layout records used with older versions, serve mapped
// preference records from the host's older 12-byte records, and look behind three failed loads.
// Keys are the 8-byte record keys; the host may rewrite them in place. A null key or a null
// size pointer (loads) fails without a host call; so does a host that lacks the function.
#pragma once
#include <cstdint>

#include "hostcall/fx_services.h"  // FX_LoadEData, FX_SaveEData, FX_CreateEData, FX_DeleteEData,
                                   // FX_NextEData, FX_PreviousEData

// The version a record of this tag and size is exchanged with; shows a warning (through
// FX_AlertMessage) each time a 2004-layout record comes with a version older than its layout's.
void HandleEnigmaVersion(uint32_t tag, int32_t size, uint32_t& version);
