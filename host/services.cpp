#include "host/services.h"

#include <type_traits>

#include "host/host.h"

// Each implementation has exactly its row's host-side type (the declarations come from the row,
// so a definition of another type is already a conflict; this says so in words).
#define FX_CHECK_HOST_SERVICE(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)           \
    FX_IF_HOSTED_##hosted(static_assert(std::is_same_v<decltype(&host_##name), fx_abi::name>,                          \
                                        #name " is implemented with another type than its row");)
FX_SERVICES(FX_CHECK_HOST_SERVICE)
#undef FX_CHECK_HOST_SERVICE

namespace host {

const std::vector<Service>& Services() {
#define FX_HOST_SERVICE(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)                 \
    FX_IF_HOSTED_##hosted({#name, reinterpret_cast<void*>(&host_##name)}, )
    static const std::vector<Service> services = {FX_SERVICES(FX_HOST_SERVICE)};
#undef FX_HOST_SERVICE
    return services;
}

}  // namespace host
