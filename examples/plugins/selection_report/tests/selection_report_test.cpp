// The example plug-in's command in-process, on the package's substitute host: documents built
// in a few lines and a score read from MusicXML.
#include "selection_report.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/entries/region.h"
#include "framework/text/string.h"
#include "testing/host_test.h"

#ifndef SELECTION_REPORT_FIXTURES
#error "SELECTION_REPORT_FIXTURES names the folder of the test scores"
#endif

namespace {

class SelectionReport : public fxtesting::HostTest {
protected:
    std::string Report() {
        FCMusicRegion region(&Doc().selection);
        SelectionSummary summary;
        SummarizeSelection(&region, &summary);
        FCString text;
        MakeSelectionReport(summary, &text);
        return text.GetCString();
    }
};

// The lowest and the highest note lie in measures of different keys: their displacements
// (relative to each key's tonic) order them the other way round.
TEST_F(SelectionReport, CountsTheSelectionAndOrdersPitchesAcrossKeys) {
    Build()
        .Staves({3, 1})
        .Measures(3)
        .KeyWord(2, 0x00FD)                    // E flat major
        .Notes({3, 1, 0}, 0, 1024, {0})        // C4
        .Notes({3, 1, 0}, 1024, 1024, {1, 4})  // D4 and G4
        .Rest({3, 1, 0}, 2048, 2048)
        .Notes({1, 2, 0}, 0, 2048, {-1})    // D4 in E flat
        .Notes({1, 2, 0}, 2048, 2048, {3})  // A flat 4
        .Rest({1, 2, 1}, 0, 4096)
        .Notes({3, 3, 0}, 0, 4096, {-7})  // outside the selection
        .Select(1, 1, 2, 2);
    EXPECT_EQ(Report(),
              "Measures: 2\nStaves: 2\nNotes: 5\nRests: 2\nChords: 1\nKey of measure 1: C major\n"
              "Pitch range: C4 to Ab4");
}

// Only rests, in a selection that runs past the last measure: measures that do not exist are
// not counted.
TEST_F(SelectionReport, RestsOnlyPastTheLastMeasureAndAnEmptySelection) {
    Build().Staves({1}).Measures(1).KeyWord(1, 0x01FF).Rest({1, 1, 0}, 0, 4096).Select(1, 1, 1, 3);
    EXPECT_EQ(Report(),
              "Measures: 1\nStaves: 1\nNotes: 0\nRests: 1\nChords: 0\nKey of measure 1: d minor\n"
              "Pitch range: none (no notes)");
    Build().Selection(EREGION{});
    EXPECT_EQ(Report(), "The selection is empty.");
}

// The command shows its report in an information box and saves no frame.
TEST_F(SelectionReport, ShowsAnInformationAlertAndChangesNothing) {
    Build().Staves({1}).Measures(1).Notes({1, 1, 0}, 0, 4096, {2}).Select(1, 1, 1, 1);
    EXPECT_EQ(RunSelectionReport(0, Doc().selection), 1);
    ASSERT_EQ(platform::MessageBoxes().size(), 1u);
    EXPECT_EQ(platform::MessageBoxes()[0].caption, kSelectionReportTitle);
    EXPECT_EQ(platform::MessageBoxes()[0].text.substr(0, 12), "Measures: 1\n");
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 0);
}

// MusicXML in: the report of the whole score and of one staff's measure; the score written
// back is the score read (the command only reads).
TEST_F(SelectionReport, AScoreReadFromMusicXml) {
    const std::string score = std::string(SELECTION_REPORT_FIXTURES) + "/two_parts.musicxml";
    ASSERT_TRUE(LoadMusicXml(score));
    EXPECT_EQ(RunSelectionReport(0, Doc().selection), 1);
    ASSERT_EQ(platform::MessageBoxes().size(), 1u);
    EXPECT_EQ(platform::MessageBoxes()[0].text,
              "Measures: 2\nStaves: 2\nNotes: 9\nRests: 1\nChords: 1\nKey of measure 1: G major\n"
              "Pitch range: G2 to C9");
    Build().Select(2, 2, 2, 2);
    EXPECT_EQ(Report(),
              "Measures: 1\nStaves: 1\nNotes: 2\nRests: 0\nChords: 0\nKey of measure 2: G major\n"
              "Pitch range: A2 to D3");
    const std::string out = ::testing::TempDir() + "selection_report_out.musicxml";
    ASSERT_TRUE(SaveMusicXml(out));
    EXPECT_EQ(Host().Calls("FX_SaveTGF"), 0);
    const auto written = host::musicxml::ReadFileLimited(out, 1 << 20);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, Score().text);
}

}  // namespace
