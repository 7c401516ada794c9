// A fresh substitute host in this test's process, registered before the plug-in's first call.
#pragma once
#include <gtest/gtest.h>

#include "host/builder.h"
#include "host/host.h"
#include "platform/registry.h"

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetRegistry();
        host::ResetHost();
        host::Install("FINALE.EXE", Unexported());
    }
    // Services this test's host leaves unexported.
    virtual std::set<std::string> Unexported() const { return {}; }

    host::Host& Host() { return host::TheHost(); }
    host::Document& Doc() { return host::TheHost().Current(); }
    host::Builder Build() { return host::Builder(Doc()); }
};
