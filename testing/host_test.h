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
// shown (platform::MessageBoxes()). The host is strict: a breach of its contract (a wrong record
// version or size, a frame freed twice, a null buffer, ...; host/contract.h), or a frame or an
// edit still open when the test ends, fails the test; a test that breaks the contract on
// purpose calls AllowBreaches() and reads Host().breaches. The plug-in's bindings live for the
// life of the process, so run each test in a process of its own (gtest_discover_tests does).
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/builder.h"
#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "platform/registry.h"

namespace fxtesting {

// The breaches recorded in any host of this process since the test began.
inline std::vector<host::Breach>& BreachesSeen() {
    static std::vector<host::Breach> seen;
    return seen;
}
inline void SeeBreach(const host::Breach& breach) { BreachesSeen().push_back(breach); }

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetRegistry();
        host::ResetHost();
        host::Install("FINALE.EXE", Unexported());
        BreachesSeen().clear();
        host::SetBreachObserver(&SeeBreach);
    }
    void TearDown() override {
        host::SetBreachObserver(nullptr);
        if (allowBreaches_) return;
        for (const host::Breach& b : BreachesSeen())
            ADD_FAILURE() << "host contract breach in " << b.service << " (" << b.arguments << "): " << b.rule;
        for (const auto& frame : Host().loadedFrames)
            if (!frame.second.freeRefused)
                ADD_FAILURE() << "frame of staff " << frame.second.id.staff << ", measure " << frame.second.id.measure
                              << ", layer " << frame.second.id.layer << " still loaded when the test ended";
        for (const host::Host::OpenEdit& edit : Host().openEdits)
            ADD_FAILURE() << "edit \"" << edit.name << "\" still open when the test ended";
    }
    // This test breaks the host's contract on purpose: its breaches do not fail it.
    void AllowBreaches() { allowBreaches_ = true; }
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
    bool allowBreaches_ = false;
};

}  // namespace fxtesting
