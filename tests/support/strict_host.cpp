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
    }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    return true;
}();

}  // namespace

void AllowBreaches() { allowed = true; }

}  // namespace strict_host
