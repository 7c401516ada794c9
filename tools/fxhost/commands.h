// The commands of fxhost other than inspect, one source file each; main.cpp reads the command
// line and dispatches. Each returns an exit status, or an error of the input (arguments or score).
#pragma once
#include "host/document.h"
#include "host/musicxml/musicxml.h"
#include "host/result.h"
#include "tools/fxhost/options.h"

namespace fxhost {

// conceal or reveal on one score (rest_command.cpp).
host::Result<int> RunCommand(const Options& o);
// The same on a score already loaded into `d`, the host's current document; `clip` as Prepare.
host::Result<int> RunLoaded(const Options& o, host::musicxml::Score& score, host::Document& d, bool clip);
// conceal or reveal over several scores, the results written into the folder o.out (batch.cpp).
host::Result<int> RunBatch(const Options& o);
// list (list.cpp).
host::Result<int> RunList(const Options& o);
// convert, score to snapshot and back (convert.cpp).
host::Result<int> RunConvert(const Options& o);
// picture, a score or the change a command made drawn as SVG or PNG, with its own options
// (picture.cpp; args[0] is the command).
host::Result<int> RunPicture(const std::vector<std::string>& args);
std::string PictureHelp();

}  // namespace fxhost
