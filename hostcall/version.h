// Host versions: unsigned 32-bit, the most significant byte the major version of the
// host's programming interface; compared as whole numbers.
#pragma once
#include <cstdint>

#include "abi/constants.h"  // FX_FRAMEWORK_VERSION

// Version of the running host, as the host reported it to FinaleExtensionVersion.
extern uint32_t RunningFinaleVersion;

uint32_t SetFinaleFrameworkVersion(uint32_t version);
uint32_t SetMinRequiredVersion(uint32_t version);
