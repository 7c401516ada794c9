// The framework's glue on command tables other than the rest commands' own.
#include "framework/plugin/command_table.h"

#include <gtest/gtest.h>

#include "platform/registry.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Holds the number of the row function that ran last. Tests that look at it set it to -1 before
// the call, so a -1 left afterwards shows that no row function ran.
int lastRun = -1;
// The comma operator stores the row number first and then returns 1, the result that
// FCPluginInvoke is expected to hand back.
int32_t RunA(uint32_t, const EREGION&) { return lastRun = 0, 1; }
int32_t RunB(uint32_t, const EREGION&) { return lastRun = 1, 1; }
int32_t RunC(uint32_t, const EREGION&) { return lastRun = 2, 1; }
int32_t Throws(uint32_t, const EREGION&) { throw std::runtime_error("command failed"); }

// The order matters: RunA, RunB and RunC store 0, 1 and 2, the positions of their rows, so lastRun
// can be compared with a row index. Gamma's null description serves the test of the zero-filled
// field.
constexpr FCPluginCommand kRows[] = {
    {"Alpha", "First", "A", &RunA},
    {"Beta", "Second", "B", &RunB},
    {"Gamma", nullptr, "C", &RunC},
};
constexpr FCPluginCommands kThree = FCMakePluginCommands<kRows>();

// Both ends of the range differ: a negative index gives the first row, while an index at or past
// the count of 3 ends the list. The high word does not take part: 0x00050002 has the low word 2
// and gives Gamma.
TEST(CommandTable, EnumeratesEveryRowAndEndsTheListAtTheCount) {
    const struct {
        int32_t index;
        const char* fullName;  // null: the list has ended
    } cases[] = {{-3, "Alpha"}, {0, "Alpha"},  {1, "Beta"}, {2, "Gamma"}, {int32_t(0x00050002), "Gamma"},
                 {3, nullptr},  {100, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FX_COMMAND_RECORD record;
        // The fill makes a write visible. Without it, a record that was never written could hold
        // zeros by chance and pass for a filled one.
        std::memset(&record, 0xCC, sizeof record);
        const int32_t result = FCPluginEnumerate(kThree, c.index, &record);
        if (!c.fullName) {
            EXPECT_EQ(result, 0);
            // Where plain char is signed, 0xCC reads as -52 and would not equal 204, hence the
            // cast.
            EXPECT_EQ(static_cast<unsigned char>(record.fullName[0]), 0xCC) << "the record was written";
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(record.fullName, c.fullName);
        EXPECT_EQ(record.one, 1);
        EXPECT_EQ(record.zero, 0);
    }
}

TEST(CommandTable, ANullTextGivesAZeroFilledField) {
    FX_COMMAND_RECORD record;
    std::memset(&record, 0xCC, sizeof record);
    ASSERT_EQ(FCPluginEnumerate(kThree, 2, &record), 1);
    // The loop looks at the whole field, not just its first character, so a leftover 0xCC byte
    // behind the first zero would fail the test.
    for (char c : record.description) EXPECT_EQ(c, '\0');
}

// A table made without the compile-time checks may hold a text longer than its field: the
// field keeps its first 63 characters and its closing zero.
TEST(CommandTable, ATextLongerThanItsFieldIsCutBeforeTheClosingZero) {
    // Of the 70 characters 63 stay and 7 are dropped. The rows keep only pointers into this
    // string, so it has to outlive them.
    const std::string longer(70, 'L');
    const FCPluginCommand rows[] = {{longer.c_str(), longer.c_str(), "S", &RunA}};
    FX_COMMAND_RECORD record;
    std::memset(&record, 0xCC, sizeof record);
    // Building FCPluginCommands from a pointer and a count goes around FCMakePluginCommands, which
    // is how a text this long gets into a table at all.
    ASSERT_EQ(FCPluginEnumerate(FCPluginCommands{rows, 1}, 0, &record), 1);
    EXPECT_EQ(std::string(record.fullName), std::string(63, 'L'));
    EXPECT_EQ(record.description[63], '\0');
    EXPECT_STREQ(record.shortName, "S");
}

// Index 3 ends the list when enumerating but runs row 0 here, as does every other index outside
// the table. The low word chooses again: 0x00010001 runs row 1.
TEST(CommandTable, InvokesTheRowOfTheIndexAndRowZeroOutsideTheTable) {
    const EREGION selection{};
    const struct {
        int32_t index;
        int row;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {int32_t(0x00010001), 1}, {3, 0}, {-1, 0}, {int32_t(0x7FFF), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Reset for each case, or the row left by the case before could pass for the one expected
        // now.
        lastRun = -1;
        EXPECT_EQ(FCPluginInvoke(kThree, 0, c.index, &selection), 1);
        EXPECT_EQ(lastRun, c.row);
    }
}

// The checks FCMakePluginCommands makes when a table is compiled, run here on faulty tables:
// each answers the first row with its fault, -1 for none.
TEST(CommandTable, ChecksNameTheFirstFaultyRow) {
    using namespace fx_command_table;
    // These lengths sit on either side of the limit: 63 characters and the closing zero fill a
    // field, and 64 leave no room for the zero. Both strings must live as long as the tables
    // below, which hold their c_str() pointers.
    const std::string fits(63, 'x'), over(64, 'x');
    const char* const f = fits.c_str();
    const char* const o = over.c_str();
    // The empty descriptions are deliberate: row 1 is the expected answer for its empty short
    // name, so an empty description in row 0 must not count as a fault.
    const FCPluginCommand emptyShort[] = {{"Alpha", "", "A", &RunA}, {"Beta", "", "", &RunB}};
    const FCPluginCommand emptyFull[] = {{"Alpha", "", "A", &RunA}, {"Beta", "", "B", &RunB}, {"", "", "C", &RunC}};
    const FCPluginCommand nullFull[] = {{nullptr, "", "A", &RunA}};
    // Rows 1 and 2 share a name and the expected answer is 2: the row that repeats a name is at
    // fault, not the one that had it first.
    const FCPluginCommand sameFull[] = {{"Alpha", "", "A", &RunA}, {"Beta", "", "B", &RunB}, {"Beta", "", "C", &RunC}};
    const FCPluginCommand sameShort[] = {{"Alpha", "", "A", &RunA}, {"Beta", "", "A", &RunB}};
    const FCPluginCommand nullNames[] = {{nullptr, "", "A", &RunA}, {"Beta", "", "B", &RunB}};
    // Whole names are compared. "Alph" begins "Alpha" and "A" begins "AB", yet neither pair is a
    // duplicate.
    const FCPluginCommand prefixes[] = {
        {"Alpha", "", "AB", &RunA}, {"Alph", "", "A", &RunB}, {"Alphas", "", "ABC", &RunC}};
    const FCPluginCommand longest[] = {{f, f, f, &RunA}};
    const FCPluginCommand longFull[] = {{f, "", "A", &RunA}, {o, "", "B", &RunB}};
    const FCPluginCommand longFirst[] = {{o, "", "A", &RunA}};
    const FCPluginCommand longDescription[] = {{"Alpha", f, "A", &RunA}, {"Beta", o, "B", &RunB}};
    const FCPluginCommand longShort[] = {{"Alpha", "", f, &RunA}, {"Beta", "", o, &RunB}};
    const struct {
        const char* name;
        int row;
        int expected;
    } cases[] = {
        {"a right table: no empty name", EmptyName(kRows), -1},
        {"an empty short name", EmptyName(emptyShort), 1},
        {"an empty full name", EmptyName(emptyFull), 2},
        {"a null full name", EmptyName(nullFull), 0},
        {"a right table: no name twice", DuplicateName(kRows), -1},
        {"a full name twice", DuplicateName(sameFull), 2},
        {"a short name twice", DuplicateName(sameShort), 1},
        {"names that begin others", DuplicateName(prefixes), -1},
        {"a null name is the same as none", DuplicateName(nullNames), -1},
        {"63 characters in every field", TooLong(longest), -1},
        {"a full name of 64", TooLong(longFull), 1},
        {"a full name of 64 in the first row", TooLong(longFirst), 0},
        {"a description of 64", TooLong(longDescription), 1},
        {"a short name of 64", TooLong(longShort), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.row, c.expected) << c.name;

    // The function check runs where the compiler knows the addresses, as in a table's build.
    static constexpr FCPluginCommand kNoFunction[] = {{"Alpha", "", "A", &RunA}, {"Beta", "", "B", nullptr}};
    // A constexpr result forces the check to run in the compiler, so this test would not build if
    // NullFunction could not be evaluated there.
    constexpr int kRight = NullFunction(kRows);
    constexpr int kFaulty = NullFunction(kNoFunction);
    EXPECT_EQ(kRight, -1);
    EXPECT_EQ(kFaulty, 1);
}

// An int is not a std::exception and has no what() to quote, so the alert falls back to its
// wording for an unknown type.
int32_t ThrowsSomethingElse(uint32_t, const EREGION&) { throw 42; }
int32_t ThrowsAtLength(uint32_t, const EREGION&) { throw std::runtime_error(std::string(600, 'w')); }

// A command that throws, or a row without a function (a table made without the compile-time
// checks), gives 0 and an error alert naming the command and what went wrong.
TEST(CommandTable, FailuresAreResultsShownInAnErrorAlert) {
    const EREGION selection{};
    static const FCPluginCommand faulty[] = {{"Throws", "", "T", &Throws},
                                             {"No body", "", "N", nullptr},
                                             {"Throws 42", "", "F", &ThrowsSomethingElse},
                                             {"Long", "", "L", &ThrowsAtLength}};
    const FCPluginCommands table{faulty, 4};
    // A long exception text is cut where the alert's text ends: 511 characters in all.
    const std::string cut = "The command \"Long\" stopped with an error: " + std::string(511 - 42, 'w');
    const struct {
        int command;
        const char* text;
    } cases[] = {
        {0, "The command \"Throws\" stopped with an error: command failed"},
        {1, "The command \"No body\" has no function to run."},
        {2, "The command \"Throws 42\" stopped with an error: an exception of unknown type"},
        {3, cut.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The checks below expect exactly one message box and read the first, so boxes from an
        // earlier case must not remain.
        platform::ResetRegistry();
        EXPECT_EQ(FCPluginInvoke(table, 0, c.command, &selection), 0);
        ASSERT_EQ(platform::MessageBoxes().size(), 1u);
        EXPECT_EQ(platform::MessageBoxes()[0].text, c.text);
        EXPECT_EQ(platform::MessageBoxes()[0].caption, FX_GLUE_ALERT_CAPTION);
        // The mask keeps only the icon bits of the message box type, so the choice of buttons does
        // not affect the check.
        EXPECT_EQ(platform::MessageBoxes()[0].type & 0xF0u, 0x10u) << "the error icon";
    }

    lastRun = -1;
    // Index 1 is a valid row of kThree, so the 0 can only come from the null selection.
    EXPECT_EQ(FCPluginInvoke(kThree, 0, 1, nullptr), 0) << "no selection, nothing runs";
    EXPECT_EQ(lastRun, -1);

    // RunB stands in row 0 here, so the 1 expected in lastRun is that function's mark and not a
    // row index.
    static const FCPluginCommand single[] = {{"Only", "", "O", &RunB}};
    lastRun = -1;
    EXPECT_EQ(FCPluginInvoke(FCPluginCommands{single, 1}, 0, 0, &selection), 1) << "a table of one row";
    EXPECT_EQ(lastRun, 1);
    FX_COMMAND_RECORD record;
    EXPECT_EQ(FCPluginEnumerate(FCPluginCommands{single, 1}, 0, &record), 1);
    EXPECT_STREQ(record.fullName, "Only");

    // Falling back to row 0 needs a row 0 within the count. The count decides, not the pointer:
    // with a count of 0 even index 0 or -1 gives 0.
    const FCPluginCommands none{kRows, 0};  // rows, but a count of 0: none of them is there
    lastRun = -1;
    EXPECT_EQ(FCPluginInvoke(none, 0, 0, &selection), 0);
    EXPECT_EQ(lastRun, -1);
    EXPECT_EQ(FCPluginEnumerate(none, 0, &record), 0);
    EXPECT_EQ(FCPluginEnumerate(none, -1, &record), 0);

    // With a null row pointer the count has to be looked at before any row is read.
    const FCPluginCommands empty{nullptr, 0};
    EXPECT_EQ(FCPluginEnumerate(empty, 0, &record), 0);
    EXPECT_EQ(FCPluginInvoke(empty, 0, 0, &selection), 0);
    // Row 0 exists, so this 0 is the answer to the null record.
    EXPECT_EQ(FCPluginEnumerate(kThree, 0, nullptr), 0);
}

}  // namespace
