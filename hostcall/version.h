// Host versions: unsigned 32-bit, the most significant byte the major version of the
// host's programming interface; compared as whole numbers.
#pragma once
#include <cstdint>

// The framework's own interface version: the default record version and the last argument
// of every host call outside the record services.
constexpr uint32_t FX_FRAMEWORK_VERSION = 0x0F000200u;

// Version of the running host, as the host reported it to FinaleExtensionVersion.
extern uint32_t RunningFinaleVersion;

uint32_t SetFinaleFrameworkVersion(uint32_t version);
uint32_t SetMinRequiredVersion(uint32_t version);
