// The host's implementations of the FX_ services (host_FX_Name), declared from the service
// table (abi/services.h) for every row marked HOSTED: an implementation whose type differs
// from its row's host side does not compile. Services() exports them under their FX_ names.
#pragma once
#include "abi/services.h"

extern "C" {
#define FX_DECLARE_HOST_SERVICE(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)         \
    FX_IF_HOSTED_##hosted(hostRet WINAPI host_##name hostParams;)
FX_SERVICES(FX_DECLARE_HOST_SERVICE)
#undef FX_DECLARE_HOST_SERVICE
}
