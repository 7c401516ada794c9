/*
 * Builds the binding for each service in the FX_SERVICES table and the plain wrappers, while the
 * wrappers that open and close edits are written out because they also track depth. Starting an
 * edit raises a counter before the host is asked; ending or cancelling one lowers it. Each wrapper
 * takes its function from the binding and makes no host call when that is null.
 */
#include "hostcall/fx_services.h"

// One binding per service, constant-initialised: nothing is looked up before first use.
#define FX_DEFINE_BINDING(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)               \
    HostFunction<fx_abi::name> fxHost_##name(#name);
FX_SERVICES(FX_DEFINE_BINDING)
#undef FX_DEFINE_BINDING

// The wrappers made whole from the table.
#define FX_DEFINE_WRAPPER(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)               \
    FX_IF_PLAIN_##wrapper(ret WINAPI name params {                                                                     \
        fx_abi::name fn = FX_HOST(name).Get();                                                                         \
        if (!fn) return fallback;                                                                                      \
        return static_cast<ret>(fn args);                                                                              \
    })
FX_SERVICES(FX_DEFINE_WRAPPER)
#undef FX_DEFINE_WRAPPER

int32_t FinaleEditDepth = 0;
int32_t MassEditDepth = 0;

uint32_t WINAPI FX_StartFinaleEdit(const char* undoName, uint32_t version) {
    // Counted before the host answers, so the depth is raised even when the start returns 0.
    FinaleEditDepth += 1;
    fx_abi::FX_StartFinaleEdit fn = FX_HOST(FX_StartFinaleEdit).Get();
    return fn ? fn(undoName, version) : 0;
}

int16_t WINAPI FX_EndFinaleEdit(uint32_t version) {
    // Bound on the first call, like every wrapper, also when no edit is open.
    fx_abi::FX_EndFinaleEdit fn = FX_HOST(FX_EndFinaleEdit).Get();
    // An end without an open edit answers 1 and never reaches the host, and the depth stays where
    // it is.
    if (FinaleEditDepth <= 0) return 1;
    FinaleEditDepth -= 1;
    return fn ? fn(version) : 0;
}

// Takes back the count of a start that the host refused. It makes no host call, since a refused
// start leaves nothing there to end or cancel.
void ForgetRefusedFinaleEdit() {
    if (FinaleEditDepth > 0) FinaleEditDepth -= 1;
}

void WINAPI FX_CancelFinaleEdit(uint32_t version) {
    fx_abi::FX_CancelFinaleEdit fn = FX_HOST(FX_CancelFinaleEdit).Get();
    if (FinaleEditDepth <= 0) return;
    FinaleEditDepth -= 1;
    if (fn) fn(version);
}

int16_t WINAPI FX_StartMassEdit(uint32_t version) {
    MassEditDepth += 1;
    fx_abi::FX_StartMassEdit fn = FX_HOST(FX_StartMassEdit).Get();
    return fn ? fn(version) : 0;
}

int16_t WINAPI FX_EndMassEdit(uint32_t version) {
    MassEditDepth -= 1;
    fx_abi::FX_EndMassEdit fn = FX_HOST(FX_EndMassEdit).Get();
    return fn ? fn(version) : 0;
}
