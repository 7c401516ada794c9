// The host contract breaches of a run, read in one place for the host program's report and
// the validator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace hostrun {

// What the plug-in did against the host's contract since the host's log was last cleared,
// one sentence each. Today the host keeps no list of breaches of its own, so this reads its
// call log: a record service asked for a record version above the host version the plug-in
// was given (a layout this host cannot have).
std::vector<std::string> ContractBreaches(const host::Host& h, uint32_t hostVersion);

}  // namespace hostrun
