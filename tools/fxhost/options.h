// fxhost's command line: the options every command shares, their parsing and checks, the help
// texts and the exit statuses.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "abi/region_records.h"
#include "host/result.h"
#include "tools/fxhost/selection.h"

namespace fxhost {

// Exit statuses: 0 done, 1 the output could not be written, the plug-in failed or memory ran
// out, 2 bad input (arguments or score), 3 concealing refused by the plug-in.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;
constexpr int kRefused = 3;

// The interface version this substitute host reports to the plug-in.
constexpr uint32_t kHostVersion = 0x0F000200u;

extern const char kMainHelp[];
// The usage text of a command (the main one for an unknown command).
std::string CommandHelp(const std::string& command);

struct Options {
    std::string command, in, out;
    std::vector<std::string> ins;  // conceal and reveal: every input, in order
    bool batch = false;            // the results go into the folder `out`
    Range measures, staves;
    bool fromGiven = false, toGiven = false;
    long from = 0, to = FX_REGION_END_OF_MEASURE;
    std::set<int> layers;  // 1-based; empty = all
    std::string layersText;
    bool restsFloat = true;
    // run: the plug-in, its command (an index or a name it enumerates), the time limit of each
    // run of the host program, in seconds.
    std::string plugin, pluginCommand;
    long timeout = 120;
};

// Whether a path names an existing folder (never "-").
bool IsFolder(const std::string& path);
// Whether a name ends in .musicxml, .xml or .mxl (any case).
bool IsScoreName(const std::string& path);
// Whether `s` ends in `suffix`, compared without case.
bool EndsWith(const std::string& s, const std::string& suffix);
// Reads the arguments of a command (args[0] is the command).
host::Result<Options> ParseArgs(const std::vector<std::string>& args);

}  // namespace fxhost
