// The host program's run in-process on Linux: the plug-in is linked in, the substitute host
// is registered under the module name the plug-in looks for, message boxes are recorded by
// the Windows API stand-in (which answers OK).
#include <cstring>

#include "framework/plugin/entry_points.h"
#include "host/host.h"
#include "platform/registry.h"
#include "tools/hostrun/runner.h"

namespace {

class InProcess : public hostrun::Platform {
public:
    explicit InProcess(std::string module) : module_(std::move(module)) {}

    std::string ModuleName() const override { return module_; }
    bool NeedsPluginPath() const override { return false; }
    std::vector<std::string> MissingExports() const override { return {}; }

    host::Done Load(const std::string&, hostrun::EntryPoints& ep) override {
        platform::ResetRegistry();
        host::Install(module_);
        ep.version = &FinaleExtensionVersion;
        ep.init = &FinaleExtensionInit;
        ep.enumerate = &FinaleExtensionEnumerate;
        ep.menuStatus = &FinaleExtensionGetMenuStatus;
        ep.terminate = &FinaleExtensionTerminate;
        ep.invoke = &FinaleExtensionInvoke;
        return {};
    }

    std::vector<hostrun::Alert> TakeAlerts() override {
        std::vector<hostrun::Alert> alerts;
        const auto& boxes = platform::MessageBoxes();
        for (; seen_ < boxes.size(); ++seen_)
            alerts.push_back({boxes[seen_].caption, boxes[seen_].text, boxes[seen_].type});
        return alerts;
    }

    bool ReadVersionResource(const std::string&, hostrun::VersionResource&) override { return false; }
    void Unload() override {}

private:
    std::string module_;
    size_t seen_ = 0;
};

}  // namespace

// The first argument may name the module the host stands for: --module FINDEMO.EXE.
int main(int argc, char** argv) {
    std::string module = "FINALE.EXE";
    std::vector<char*> args(argv, argv + argc);
    if (argc >= 3 && std::strcmp(argv[1], "--module") == 0) {
        module = argv[2];
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    InProcess platform(module);
    return hostrun::Run(int(args.size()), args.data(), platform);
}
