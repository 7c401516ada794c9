// The octave commands in-process, on the package's substitute host: scores read from MusicXML,
// the commands run, and the notes compared with those of the score each must become.
#include "octave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/entries/region.h"
#include "testing/host_test.h"

#ifndef OCTAVE_FIXTURES
#error "OCTAVE_FIXTURES names the folder of the test scores"
#endif

namespace {

std::string Fixture(const std::string& name) { return std::string(OCTAVE_FIXTURES) + "/" + name; }

class OctaveTest : public fxtesting::HostTest {
protected:
    // Every entry of the document, cell by cell: "staff 1 measure 2 layer 0 at 1024: 14/0"
    // (displacement and raise/lower of each note of the entry) or "... rest". A rest's note
    // record is not read: saving a cell gives a floating rest a default one.
    std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        for (const auto& [id, frame] : Doc().frames.Ordered())
            for (const EXENTRY& e : frame.entries) {
                std::string line = "staff " + std::to_string(id.staff) + " measure " + std::to_string(id.measure) +
                                   " layer " + std::to_string(id.layer) + " at " + std::to_string(e.position) + ":";
                if (!(e.flags & FX_ENTRY_NOTE)) line += " rest";
                for (int i = 0; i < e.noteCount && (e.flags & FX_ENTRY_NOTE); ++i)
                    line += " " + std::to_string(e.notes[i].displacement) + "/" + std::to_string(e.notes[i].raiseLower);
                notes.push_back(line);
            }
        return notes;
    }
    // The notes of the score `name` as it reads.
    std::vector<std::string> NotesOf(const std::string& name) {
        fxtesting::HostTest::SetUp();
        EXPECT_TRUE(LoadMusicXml(Fixture(name)));
        return Notes();
    }
};

// MusicXML in, each command on the whole score, the notes against the score it must become.
// Octave Up leaves the C9 of measure 2 where it is (C10 cannot be written) and says so.
TEST_F(OctaveTest, EachCommandMakesTheExpectedScore) {
    const struct {
        int32_t (*command)(uint32_t, const EREGION&);
        const char* expected;
        size_t alerts;
    } cases[] = {{&RunOctaveUp, "two_parts_up.musicxml", 1}, {&RunOctaveDown, "two_parts_down.musicxml", 0}};
    for (const auto& c : cases) {
        const std::vector<std::string> expected = NotesOf(c.expected);
        fxtesting::HostTest::SetUp();
        ASSERT_TRUE(LoadMusicXml(Fixture("two_parts.musicxml")));
        const std::vector<std::string> before = Notes();
        EXPECT_EQ(c.command(0, Doc().selection), 1) << c.expected;
        EXPECT_EQ(Notes(), expected) << c.expected;
        EXPECT_NE(Notes(), before);
        ASSERT_EQ(platform::MessageBoxes().size(), c.alerts) << c.expected;
        if (c.alerts) EXPECT_EQ(platform::MessageBoxes()[0].text.substr(0, 20), "1 note was left wher");
        ASSERT_EQ(Host().closedEdits.size(), 1u);  // one undoable edit, kept
        EXPECT_TRUE(Host().closedEdits[0].kept);
        EXPECT_EQ(Host().OutstandingFrames(), 0);
    }
}

// Up then down gives the score back; a selection of one staff in one measure moves only that.
TEST_F(OctaveTest, UpAndDownAgainAndAPartialSelection) {
    ASSERT_TRUE(LoadMusicXml(Fixture("two_parts.musicxml")));
    const std::vector<std::string> before = Notes();
    EXPECT_EQ(RunOctaveDown(0, Doc().selection), 1);
    EXPECT_EQ(RunOctaveUp(0, Doc().selection), 1);
    EXPECT_EQ(Notes(), before);

    Build().Select(2, 2, 2, 2);  // the cello in measure 2
    const OctaveResult moved = [&] {
        FCMusicRegion region(&Doc().selection);
        return TransposeOctaves(&region, 1);
    }();
    EXPECT_EQ(moved.moved, 2);
    EXPECT_EQ(moved.kept, 0);
    std::vector<std::string> after = Notes();
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            ++changed;
            EXPECT_EQ(after[i].substr(0, 17), "staff 2 measure 2") << after[i];
        }
    EXPECT_EQ(changed, 2u);
}

// When the host opens no edit the command changes nothing and reports failure; an empty
// selection is refused before any host call.
TEST_F(OctaveTest, NoEditNoChange) {
    ASSERT_TRUE(LoadMusicXml(Fixture("two_parts.musicxml")));
    const std::vector<std::string> before = Notes();
    Host().FailAlways("FX_StartFinaleEdit");
    EXPECT_EQ(RunOctaveUp(0, Doc().selection), 0);
    EXPECT_EQ(Notes(), before);
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 0);
    EXPECT_EQ(RunOctaveDown(0, EREGION{}), 0);
}

}  // namespace
