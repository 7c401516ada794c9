#include "hostcall/fx_services.h"

#define FX_DEFINE_WRAPPER(ret, name, params, hostRet, hostParams, args, fallback) \
    ret WINAPI name params {                                                      \
        using Fn = hostRet(WINAPI*) hostParams;                                   \
        static HostFunction<Fn> host(#name);                                      \
        Fn fn = host.Get();                                                       \
        if (!fn) return fallback;                                                 \
        return static_cast<ret>(fn args);                                         \
    }
FX_CALLED_SERVICES(FX_DEFINE_WRAPPER)
FX_UNCALLED_SERVICES(FX_DEFINE_WRAPPER)
#undef FX_DEFINE_WRAPPER

int32_t FinaleEditDepth = 0;
int32_t MassEditDepth = 0;

uint32_t WINAPI FX_StartFinaleEdit(const char* undoName, uint32_t version) {
    using Fn = uint32_t(WINAPI*)(const char*, uint32_t);
    static HostFunction<Fn> host("FX_StartFinaleEdit");
    FinaleEditDepth += 1;
    Fn fn = host.Get();
    return fn ? fn(undoName, version) : 0;
}

int16_t WINAPI FX_EndFinaleEdit(uint32_t version) {
    using Fn = int16_t(WINAPI*)(uint32_t);
    static HostFunction<Fn> host("FX_EndFinaleEdit");
    Fn fn = host.Get();  // bound on the first call, like every wrapper, also when no edit is open
    if (FinaleEditDepth <= 0) return 1;
    FinaleEditDepth -= 1;
    return fn ? fn(version) : 0;
}

void WINAPI FX_CancelFinaleEdit(uint32_t version) {
    using Fn = void(WINAPI*)(uint32_t);
    static HostFunction<Fn> host("FX_CancelFinaleEdit");
    Fn fn = host.Get();
    if (FinaleEditDepth <= 0) return;
    FinaleEditDepth -= 1;
    if (fn) fn(version);
}

int16_t WINAPI FX_StartMassEdit(uint32_t version) {
    using Fn = int16_t(WINAPI*)(uint32_t);
    static HostFunction<Fn> host("FX_StartMassEdit");
    MassEditDepth += 1;
    Fn fn = host.Get();
    return fn ? fn(version) : 0;
}

int16_t WINAPI FX_EndMassEdit(uint32_t version) {
    using Fn = int16_t(WINAPI*)(uint32_t);
    static HostFunction<Fn> host("FX_EndMassEdit");
    MassEditDepth -= 1;
    Fn fn = host.Get();
    return fn ? fn(version) : 0;
}
