// fxhost: loads a MusicXML score into the substitute host, runs the plug-in's commands on a
// selection through its entry points as the host program would, and writes the score back.
//
// Exit status: 0 done, 1 the output could not be written, the plug-in failed or memory ran
// out, 2 bad input (arguments or score), 3 concealing refused by the plug-in (rests may not
// float). A run over several scores exits with the worst status of its files, in the order
// 2, 1, 3, 0. Every message is printed with control characters escaped.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "platform/registry.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/inspect.h"

namespace {

namespace mx = host::musicxml;
using namespace fxhost;
using host::Result;

// Runs a command other than inspect; an error is one of the input (arguments or score).
Result<int> Run(const std::vector<std::string>& args) {
    if (args[0] == "picture") return RunPicture(args);
    Result<Options> o = ParseArgs(args);
    if (!o) return o.TakeError();
    if (o->command == "list") return RunList(*o);
    if (o->command == "convert") return RunConvert(*o);
    if (o->batch) return RunBatch(*o);
    return RunCommand(*o);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kMainHelp;
        return kBadInput;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << (args.size() > 1 ? CommandHelp(args[1]) : kMainHelp);
        return kOk;
    }
    const std::string& command = args[0];
    if (command != "conceal" && command != "reveal" && command != "list" && command != "convert" &&
        command != "inspect" && command != "picture") {
        std::cerr << "fxhost: unknown command \"" << mx::Printable(command) << "\"\n" << kMainHelp;
        return kBadInput;
    }
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::cout << CommandHelp(command);
            return kOk;
        }
    try {
        platform::ResetRegistry();
        host::ResetHost();
        host::Install("FINALE.EXE");
        // The host's ordered call log is for tests; on a large score it would outgrow the score.
        host::TheHost().logCalls = false;
        if (command == "inspect") return fxhost::RunInspect(args, std::cout, std::cerr);
        Result<int> status = Run(args);
        if (!status) {
            std::cerr << "fxhost: " << mx::Printable(status.error()) << "\n";
            return kBadInput;
        }
        return *status;
    } catch (const std::bad_alloc&) {
        // Everything written so far went to temporary files, which are gone with their owners.
        std::cerr << "fxhost: out of memory; nothing written\n";
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "fxhost: " << mx::Printable(e.what()) << "\n";
        return kFailed;
    }
}
