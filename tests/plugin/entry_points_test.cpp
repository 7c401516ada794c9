/*
 * Calls the plug-in's entry points directly with plain values and checks what they return and
 * write, without a host fixture. Enumeration is checked down to single bytes, by filling the
 * record with a pattern first. The version test reads a global that outlives each call, so it
 * depends on what ran before it in the process.
 */
#include "plugin/entry_points.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hostcall/version.h"

namespace {

struct Expected {
    int32_t index;
    const char* fullName;
    const char* description;
    const char* shortName;
};

// The loop starts at the terminator, so the text must be shorter than the field and the rest of
// the field zero.
void ExpectField(const char (&field)[64], const char* text) {
    const size_t n = std::strlen(text);
    EXPECT_EQ(std::string(field, n), text);
    for (size_t i = n; i < 64; ++i) EXPECT_EQ(field[i], '\0') << "byte " << i << " behind \"" << text << "\"";
}

TEST(Enumerate, FillsTheCommandRecordsByTheLow16BitsOfTheIndex) {
    const Expected conceal{0, "ZQ Dudazur Uzido", "Removes rests visually without hiding them.", "Dudazur Uzido"};
    const Expected reveal{1, "ZQ Rerere Vedir", "Redisplay rests that have been visually removed.", "Rerere Vedir"};
    // The low word counts as signed: 0x0000FFFF reads as -1 and 0x7FFF8000 as -32768, and both
    // give the first command, as -5 does. 0x00030001 reads as 1.
    const struct {
        int32_t index;
        const Expected& expected;
    } cases[] = {
        {0, conceal},
        {-5, conceal},
        {int32_t(0x0000FFFF), conceal},
        {int32_t(0x7FFF8000), conceal},
        {1, reveal},
        {int32_t(0x00030001), reveal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FX_COMMAND_RECORD record;
        // With this fill, a byte the call leaves unwritten cannot pass for zero.
        std::memset(&record, 0xCC, sizeof record);
        EXPECT_EQ(FinaleExtensionEnumerate(12345, c.index, &record), 1);
        ExpectField(record.fullName, c.expected.fullName);
        ExpectField(record.description, c.expected.description);
        ExpectField(record.shortName, c.expected.shortName);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        // Three fields of 64 bytes end at 192, where the flag bytes start.
        EXPECT_EQ(bytes[192], 1);
        EXPECT_EQ(bytes[193], 0);
        EXPECT_EQ(bytes[194], 0);
        EXPECT_EQ(bytes[195], 0);
    }
}

TEST(Enumerate, EndsTheListAtTwoWithoutTouchingTheRecord) {
    for (int32_t index : {2, 100, int32_t(0x00017FFF)}) {
        unsigned char memory[200];
        std::memset(memory, 0xAB, sizeof memory);
        EXPECT_EQ(FinaleExtensionEnumerate(0, index, reinterpret_cast<FX_COMMAND_RECORD*>(memory)), 0);
        for (unsigned char b : memory) ASSERT_EQ(b, 0xAB);
    }
}

TEST(Init, SetsBitZeroAndKeepsTheOthers) {
    // Bits 1 and 2 are set beforehand: 6 | 1 = 7.
    uint32_t flags = 6;
    EXPECT_EQ(FinaleExtensionInit(0xDEAD, &flags), 1);
    EXPECT_EQ(flags, 7u);
    flags = 0xFFFFFFFEu;
    FinaleExtensionInit(0, &flags);
    EXPECT_EQ(flags, 0xFFFFFFFFu);
}

TEST(Version, RecordsTheRunningHostVersion) {
    // Holds only while no earlier call in this process has recorded another version.
    EXPECT_EQ(RunningFinaleVersion, 0x0F000200u);
    EXPECT_EQ(FinaleExtensionVersion(500), 500u);
    EXPECT_EQ(RunningFinaleVersion, 500u);
    EXPECT_EQ(SetMinRequiredVersion(0x1000), 0x1000u);
    EXPECT_EQ(RunningFinaleVersion, 500u);
}

TEST(MenuStatus, IsAlwaysAvailable) {
    for (int32_t v : {0, 1, -1, 77}) EXPECT_EQ(FinaleExtensionGetMenuStatus(v), 1);
    FinaleExtensionTerminate(0);
}

}  // namespace
