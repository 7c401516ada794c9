// Wrappers of the host's service functions, made from the service table (abi/services.h). Each
// bears the host function's name, takes the framework's arguments and binds the host function
// by that name on its first call (binding.h). Rows marked PLAIN are made whole from the table
// (fx_services.cpp); rows marked OWN have logic of their own: the edit counters below, the
// record services (records.h, records.cpp) and the entry-frame services (frames.h, frames.cpp).
#pragma once
#include "abi/constants.h"
#include "abi/services.h"
#include "hostcall/binding.h"
#include "hostcall/version.h"

#define FX_DECLARE_WRAPPER(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)              \
    ret WINAPI name params;
FX_SERVICES(FX_DECLARE_WRAPPER)
#undef FX_DECLARE_WRAPPER

// The binding of every service, one per row: FX_HOST(FX_LoadTGF).Get() is the host's function
// or null. Wrappers with logic of their own bind through these too.
#define FX_DECLARE_BINDING(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)              \
    extern HostFunction<fx_abi::name> fxHost_##name;
FX_SERVICES(FX_DECLARE_BINDING)
#undef FX_DECLARE_BINDING
#define FX_HOST(name) fxHost_##name

// Host edits, counted: FinaleEditDepth is the number of edits opened and not yet ended or
// cancelled; it never goes below 0. MassEditDepth counts starts minus ends, without a floor.
extern int32_t FinaleEditDepth;
extern int32_t MassEditDepth;
// Takes an edit that FX_StartFinaleEdit counted but the host refused to open off the count,
// without asking the host (which has no such edit to end or cancel).
void ForgetRefusedFinaleEdit();
