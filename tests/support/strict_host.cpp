// The listener that makes every test strict (tests/support/strict_host.h). It is linked into
// every test program and registers itself before main runs.
#include "support/strict_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"

namespace strict_host {

namespace {

std::vector<host::Breach> seen;
bool allowed = false;

void Observe(const host::Breach& breach) { seen.push_back(breach); }

class Listener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        seen.clear();
        allowed = false;
        host::SetBreachObserver(&Observe);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        host::SetBreachObserver(nullptr);
        if (allowed) return;
        for (const host::Breach& b : seen)
            ADD_FAILURE() << "host contract breach in " << b.service << " (" << b.arguments << "): " << b.rule;
        // What a command may not leave behind, a test may not either: a frame still loaded or an
        // edit still open when it ends was left by the plug-in's code or by the test.
        const host::Host& h = host::TheHost();
        for (const auto& [frame, loaded] : h.loadedFrames)
            if (!loaded.freeRefused)
                ADD_FAILURE() << "frame of staff " << loaded.id.staff << ", measure " << loaded.id.measure << ", layer "
                              << loaded.id.layer << " still loaded when the test ended";
        for (const host::Host::OpenEdit& edit : h.openEdits)
            ADD_FAILURE() << "edit \"" << edit.name << "\" still open when the test ended";
    }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    return true;
}();

}  // namespace

void AllowBreaches() { allowed = true; }

}  // namespace strict_host
