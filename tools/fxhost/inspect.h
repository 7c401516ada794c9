// fxhost inspect: the score as the framework reads it through the host, as one JSON document.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace fxhost {

// The usage text of the command.
const char* InspectHelp();
// Runs "inspect IN [--measures A[-B]] [--staves A[-B]]" (args[0] is "inspect") with the host
// installed; writes the JSON to `out` and problems to `err`. Returns the exit status: 0 done,
// 2 bad arguments or a score that cannot be read.
int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fxhost
