#include "hostcall/version.h"

uint32_t RunningFinaleVersion = FX_FRAMEWORK_VERSION;

uint32_t SetFinaleFrameworkVersion(uint32_t version) {
    RunningFinaleVersion = version;
    return version;
}

// Kept beside SetFinaleFrameworkVersion for plug-ins that state a minimum; nothing calls it.
uint32_t SetMinRequiredVersion(uint32_t version) { return version; }
