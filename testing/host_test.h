// In-process tests of plug-in commands against the substitute host, with GoogleTest.
//
//   class MyCommand : public fxtesting::HostTest {};
//   TEST_F(MyCommand, ...) {
//       ASSERT_TRUE(LoadMusicXml("score.musicxml"));   // or Build().Staves({1}).Measures(2)...
//       EXPECT_EQ(RunMyCommand(0, Doc().selection), 1);
//   }
//
// Each test gets a fresh host registered as the host program before the plug-in's first call:
// its documents (Doc(), host::Builder through Build()), the call log and call counts
// (Host().Calls, Host().Log), injected failures (Host().FailCall, FailAlways) and the alerts
// shown (platform::MessageBoxes()). The plug-in's bindings live for the life of the process,
// so run each test in a process of its own (gtest_discover_tests does).
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/builder.h"
#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "platform/registry.h"

namespace fxtesting {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetRegistry();
        host::ResetHost();
        host::Install("FINALE.EXE", Unexported());
    }
    // Services this test's host leaves unexported (the plug-in sees them missing).
    virtual std::set<std::string> Unexported() const { return {}; }

    host::Host& Host() { return host::TheHost(); }
    host::Document& Doc() { return host::TheHost().Current(); }
    host::Builder Build() { return host::Builder(Doc()); }

    // Reads a MusicXML score (.musicxml, .xml or .mxl) into the current document, as fxhost
    // does, with the whole score selected. The score stays in Score() for SaveMusicXml.
    ::testing::AssertionResult LoadMusicXml(const std::string& path) {
        return Loaded(host::musicxml::Load(path, score_, Doc()));
    }
    // The same from XML text.
    ::testing::AssertionResult LoadMusicXmlText(const std::string& xml, const std::string& name = "test.musicxml") {
        return Loaded(host::musicxml::Import(xml, name, score_, Doc()));
    }
    // Writes the loaded score with the document's changes to `path` (as fxhost writes it).
    ::testing::AssertionResult SaveMusicXml(const std::string& path) {
        const host::Done saved = host::musicxml::Save(score_, Doc(), path);
        if (!saved) return ::testing::AssertionFailure() << saved.error();
        return ::testing::AssertionSuccess();
    }
    host::musicxml::Score& Score() { return score_; }

private:
    ::testing::AssertionResult Loaded(const host::Done& loaded) {
        if (!loaded) return ::testing::AssertionFailure() << loaded.error();
        Host().maxLayers = score_.layers;
        Host().shownLayers.assign(size_t(score_.layers), true);
        Doc().selection = Doc().WholeDocument();
        return ::testing::AssertionSuccess();
    }
    host::musicxml::Score score_;
};

}  // namespace fxtesting
