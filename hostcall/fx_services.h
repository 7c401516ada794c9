// Wrappers of the host's service functions. Each bears the host function's name, takes the
// same arguments and binds the host function by that name on its first call (binding.h).
// The record wrappers are in records.h, the entry-frame wrappers in frames.h.
#pragma once
#include "hostcall/binding.h"
#include "hostcall/fx_table.h"
#include "hostcall/version.h"

#define FX_DECLARE_WRAPPER(ret, name, params, hostRet, hostParams, args, fallback) ret WINAPI name params;
FX_CALLED_SERVICES(FX_DECLARE_WRAPPER)
FX_UNCALLED_SERVICES(FX_DECLARE_WRAPPER)
#undef FX_DECLARE_WRAPPER

// Host edits, counted: FinaleEditDepth is the number of edits opened and not yet ended or
// cancelled; it never goes below 0. MassEditDepth counts starts minus ends, without a floor.
extern int32_t FinaleEditDepth;
extern int32_t MassEditDepth;

uint32_t WINAPI FX_StartFinaleEdit(const char* undoName, FX_V);
int16_t WINAPI FX_EndFinaleEdit(FX_V);
void WINAPI FX_CancelFinaleEdit(FX_V);
int16_t WINAPI FX_StartMassEdit(FX_V);
int16_t WINAPI FX_EndMassEdit(FX_V);
