/*
 * Scans the host's call log for record versions above the one the plug-in was given and describes
 * each in a sentence.
 */
#include "tools/hostrun/breaches.h"

#include <cstdlib>

namespace hostrun {

std::vector<std::string> ContractBreaches(const host::Host& h, uint32_t hostVersion) {
    std::vector<std::string> breaches;
    for (const host::Call& call : h.Log()) {
        // Record services log "... version=0F000200" (host/services_records.cpp).
        const size_t at = call.detail.rfind("version=");
        if (at == std::string::npos) continue;
        const std::string text = call.detail.substr(at + 8);
        char* end = nullptr;
        const unsigned long version = std::strtoul(text.c_str(), &end, 16);
        // Text without a hex digit is skipped, and an equal version passes: for host 0x0F000200,
        // 0F000201 is the lowest one kept.
        if (end == text.c_str() || version <= hostVersion) continue;
        breaches.push_back(call.name + " (" + call.detail + "): record version " + text.substr(0, 8) +
                           " is above the host's version");
    }
    return breaches;
}

}  // namespace hostrun
