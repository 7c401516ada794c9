// Each place that loads frames asks the host with its own load mode: 1 for a frame read and
// edited in place, 0 for the source and target of copied entries and for a frame reloaded after
// its save. The host's call log holds the mode of every load.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/entries/note_entry_cell.h"
#include "framework/entries/note_entry_layer.h"
#include "framework/entries/region.h"
#include "support/host_fixture.h"

namespace {

class FrameLoadModesTest : public HostTest {
public:
    void SetUp() override {
        HostTest::SetUp();
        // Staff 6 in slot 2; its music in measure 2, layer index 1 (layer mode 2).
        Build().Staves({4, 6}).Measures(3).Notes({6, 2, 1}, 0, 1024, {3}).Rest({6, 2, 1}, 1024, 1024);
    }
};

TEST_F(FrameLoadModesTest, EachCallSiteLoadsWithItsMode) {
    struct Row {
        const char* site;
        std::function<void()> run;
        std::vector<const char*> loads;  // every frame load of the run, as the log gives it
    };
    std::unique_ptr<FCNoteEntryLayer> clone;
    FCNoteEntryLayer source(1, 6, 2, 2);
    const Row rows[] = {
        {"a note-entry cell",
         [] {
             FCNoteEntryCell cell(2, 6, 2);
             cell.Load();
         },
         {"staff=6 measure=2 layer=1 mode=1"}},
        {"a cell's entry duration", [] { FCCell(2, 6).CalcEntryDuration(2); }, {"staff=6 measure=2 layer=1 mode=1"}},
        {"a note-entry layer", [&] { source.Load(); }, {"staff=6 measure=2 layer=1 mode=1"}},
        {"a copy of the layer to staff 4, measure 3",
         [&] { clone.reset(source.CreateCloneEntries(1, 4, 3)); },
         {"staff=4 measure=3 layer=1 mode=0", "staff=6 measure=2 layer=1 mode=0"}},
        {"the copy's frame reloaded after its save", [&] { clone->Save(); }, {"staff=4 measure=3 layer=1 mode=0"}},
    };
    for (const Row& r : rows) {
        Host().ClearLog();
        r.run();
        std::vector<std::string> seen;
        for (const host::Call& c : Host().Log())
            if (c.name == "FX_LoadTGF") seen.push_back(c.detail);
        EXPECT_EQ(seen, std::vector<std::string>(r.loads.begin(), r.loads.end())) << r.site;
    }
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetCount(), 2);
}

}  // namespace
