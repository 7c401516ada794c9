/*
 * Checks how measure number regions turn a measure into the text shown for it, and how a
 * collection picks the region for a measure. Store writes a region record into the host document,
 * the region loads it, and Shown asks for the number. RunningFinaleVersion, a global, selects the
 * record layout and the version used for loading, so it has to be set before a Load. The fixture
 * sets it for each test and puts the old value back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/text/measure_number_region.h"
#include "framework/text/string.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"

namespace {

class MeasureNumberTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The version is shared by the whole program. Without saving and restoring it, the older
        // version set in one test would reach the tests that run after it.
        saved = RunningFinaleVersion;
        RunningFinaleVersion = FX_FRAMEWORK_VERSION;
    }
    void TearDown() override { RunningFinaleVersion = saved; }

    // A newer-layout region record in the document.
    static void Store(host::Document& doc, int number, int16_t start, int16_t end, char startChar, int16_t base,
                      int16_t startNumber, uint8_t flags, const char* prefix = "") {
        EDTMeasNumberRegion r{};
        r.startMeasure = start;
        // The record keeps the end as one past the last measure and the start number as one less
        // than the number meant. Callers pass the plain values: end 8 is stored as 9, start number
        // 1 as 0.
        r.endMeasure = uint16_t(end + 1);
        r.startChar = startChar;
        r.base = base;
        r.startNumber = uint16_t(startNumber - 1);
        r.flags = flags;
        // The record was zeroed above and one byte is held back, so the prefix ends in a zero
        // however long the text is.
        std::strncpy(r.prefix, prefix, sizeof r.prefix - 1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
        doc.records[host::MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, int16_t(number))].assign(bytes, bytes + sizeof r);
    }
    static std::string Shown(const FCMeasureNumberRegion& region, short measure) {
        FCString out;
        // Tells a measure outside the region apart from one shown as an empty text, which a base
        // of 0 produces.
        if (!region.GetDisplayedNumber(measure, &out)) return "<none>";
        return out.GetCString();
    }
    uint32_t saved = 0;
};

TEST_F(MeasureNumberTest, NumbersFollowTheRegionsStyle) {
    struct Case {
        char startChar;
        int16_t base;
        uint8_t flags;
        const char* shown[5];  // measures 1, 12, 26, 27, 28
    };
    const uint8_t one = FX_MEASURE_NUMBER_COUNT_FROM_ONE, twice = FX_MEASURE_NUMBER_DOUBLE_UP;
    // Named variables, because the table keeps only pointers to their characters.
    const std::string a12(12, 'a'), a26(26, 'a'), a27(27, 'a'), a28(28, 'a');
    // The start character is digit zero. Counting from zero, measure 27 has the value 26, in base
    // 26 the digits 1 and 0: "ba". Doubling up repeats one digit 26 / 26 + 1 = 2 times instead:
    // "aa". Counting from one raises the value by one, so measure 1 shows B.
    const Case cases[] = {
        {'0', 10, one, {"1", "12", "26", "27", "28"}},
        {'0', 10, 0, {"0", "11", "25", "26", "27"}},
        {'a', 26, 0, {"a", "l", "z", "ba", "bb"}},
        {'a', 26, twice, {"a", "l", "z", "aa", "bb"}},
        {'A', 26, uint8_t(one | twice), {"B", "M", "AA", "BB", "CC"}},
        {'a', 1, 0, {"a", "l", "z", "{", "|"}},  // one digit character: counts on from it
        {'a', 0, twice, {"", "", "", "", ""}},   // no digits to write
        {'0', 2, 0, {"0", "1011", "11001", "11010", "11011"}},
        {'a', 1, twice, {"a", a12.c_str(), a26.c_str(), a27.c_str(), a28.c_str()}},
    };
    for (const Case& c : cases) {
        Store(Doc(), 1, 1, 100, c.startChar, c.base, 1, c.flags);
        FCMeasureNumberRegion region;
        ASSERT_TRUE(region.Load(1));
        const short measures[] = {1, 12, 26, 27, 28};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Shown(region, measures[i]), c.shown[i])
                << c.startChar << " base " << c.base << " m" << measures[i];
    }
}

TEST_F(MeasureNumberTest, LettersCarryLikeDigits) {
    // Value v is shown by measure v + 1 (start number 1, not counting from one).
    struct Case {
        uint8_t flags;
        int value;
        const char* shown;
    };
    // 701 is 1 * 676 + 0 * 26 + 25, so "baz", and 702 carries into the middle digit: "bba". When
    // doubling up, 51 is the last letter written twice (51 / 26 + 1 = 2), and 52 starts with
    // three.
    const Case cases[] = {{0, 0, "a"},
                          {0, 26, "ba"},
                          {0, 52, "ca"},
                          {0, 701, "baz"},
                          {0, 702, "bba"},
                          {FX_MEASURE_NUMBER_DOUBLE_UP, 26, "aa"},
                          {FX_MEASURE_NUMBER_DOUBLE_UP, 51, "zz"},
                          {FX_MEASURE_NUMBER_DOUBLE_UP, 52, "aaa"}};
    for (const Case& c : cases) {
        Store(Doc(), 1, 1, 1000, 'a', 26, 1, c.flags);
        FCMeasureNumberRegion region;
        ASSERT_TRUE(region.Load(1));
        EXPECT_EQ(Shown(region, short(c.value + 1)), c.shown) << c.value;
    }
}

TEST_F(MeasureNumberTest, ContainmentAndStoredForms) {
    Store(Doc(), 1, 5, 8, '0', 10, 1, FX_MEASURE_NUMBER_COUNT_FROM_ONE, "m. ");
    auto& bytes = Doc().records[host::MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, 1)];
    // Store takes no suffix, so it is written into the stored record, with its closing zero,
    // before the region loads it.
    std::memcpy(bytes.data() + offsetof(EDTMeasNumberRegion, suffix), " *", 3);
    FCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(1));
    EXPECT_FALSE(region.ContainsMeasure(4));
    EXPECT_TRUE(region.ContainsMeasure(5));
    EXPECT_TRUE(region.ContainsMeasure(8));
    EXPECT_FALSE(region.ContainsMeasure(9));
    FCString out("kept");
    EXPECT_FALSE(region.GetDisplayedNumber(9, &out));
    EXPECT_STREQ(out.GetCString(), "kept");
    EXPECT_EQ(region.CreateDisplayedString(9), nullptr);

    region.SetStartNumber(5);
    std::unique_ptr<FCString> shown(region.CreateDisplayedString(8));
    ASSERT_NE(shown, nullptr);
    // Measure 8 is three after the first, which now shows 5, so the number is 8, set between the
    // stored prefix and suffix.
    EXPECT_STREQ(shown->GetCString(), "m. 8 *");

    region.SetEndMeasure(8);
    region.SetStartNumber(1);
    // Taken once and read again after later setters, which therefore have to change the record in
    // place.
    const auto* record = static_cast<const EDTMeasNumberRegion*>(region.GetDataPtr());
    EXPECT_EQ(record->endMeasure, 9);
    EXPECT_EQ(record->startNumber, 0);
    EXPECT_EQ(region.GetEndMeasure(), 8);
    // Moving both ends moves what the region holds.
    region.SetStartMeasure(6);
    region.SetEndMeasure(12);
    EXPECT_EQ(record->startMeasure, 6);
    // The setter adds the one that the record needs, so 13 is stored for 12, and measure 13 itself
    // stays outside.
    EXPECT_EQ(record->endMeasure, 13);
    EXPECT_FALSE(region.ContainsMeasure(5));
    EXPECT_TRUE(region.ContainsMeasure(12));
    EXPECT_FALSE(region.ContainsMeasure(13));
}

TEST_F(MeasureNumberTest, UnterminatedPrefixIsReadWithinItsField) {
    Store(Doc(), 1, 1, 9, '0', 10, 1, FX_MEASURE_NUMBER_COUNT_FROM_ONE);
    auto& bytes = Doc().records[host::MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, 1)];
    std::memset(bytes.data() + offsetof(EDTMeasNumberRegion, prefix), 'p', 48);  // prefix and suffix unterminated
    FCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(1));
    FCString prefix;
    region.GetPrefix(&prefix);
    // Both fields were filled without a zero. Reading stops at the end of the prefix's 24 bytes
    // and does not run on into the suffix.
    EXPECT_EQ(prefix.GetLength(), 24);
    // Only the zero byte ends a text: a control byte 1 is a character of it.
    bytes[offsetof(EDTMeasNumberRegion, prefix) + 1] = 1;
    bytes[offsetof(EDTMeasNumberRegion, prefix) + 3] = 0;
    // The change was made in the document, so the region has to load again to see it.
    ASSERT_TRUE(region.Load(1));
    region.GetPrefix(&prefix);
    EXPECT_EQ(prefix.GetLength(), 3);
}

TEST_F(MeasureNumberTest, OlderLayoutIsReadAtItsOwnOffsetsAndVersion) {
    // Set before the Load, because the running version decides which layout the region asks the
    // host for.
    RunningFinaleVersion = 0x0E000000;
    EDTMeasNumberRegionOlder r{};
    r.startMeasure = 3;
    r.endMeasure = 11;
    r.startChar = '0';
    r.base = 10;
    r.startNumber = 19;
    r.flags = FX_MEASURE_NUMBER_COUNT_FROM_ONE;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    Doc().records[host::MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, 1)].assign(bytes, bytes + sizeof r);
    FCMeasureNumberRegion region;
    ASSERT_TRUE(region.Load(1));
    EXPECT_EQ(region.GetDataSize(), 88);
    EXPECT_EQ(region.EnigmaVersion(), 0x0A000000u);
    EXPECT_EQ(region.GetStartMeasure(), 3);
    // The first measure, 3, shows 19 + 1 = 20, so measure 4 shows 21.
    EXPECT_EQ(Shown(region, 4), "21");
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=534F4D4E key=1,0,0,0 size=88 version=0A000000"), 1);

    // A newer host: the same object reads the longer layout into its own buffer. Hosts from
    // version 0x0F000000 on store it.
    RunningFinaleVersion = 0x0F000000;
    // The version follows the global at the time of the call, without a new Load in between.
    EXPECT_EQ(region.EnigmaVersion(), 0x0F000200u);
    RunningFinaleVersion = FX_FRAMEWORK_VERSION;
    Store(Doc(), 2, 7, 9, '0', 10, 40, FX_MEASURE_NUMBER_COUNT_FROM_ONE);
    ASSERT_TRUE(region.Load(2));
    // The object held the 88-byte layout until now. Both the size and the data pointer have to
    // change over to the longer record.
    EXPECT_EQ(region.GetDataSize(), 196);
    EXPECT_EQ(region.GetDataPtr(), region.Allocate());
    EXPECT_EQ(Shown(region, 8), "41");
}

TEST_F(MeasureNumberTest, CalcMeasureNumberUsesTheFirstRegionThatHoldsTheMeasure) {
    // Start number 0 is stored as -1, which is 0xFFFF in the unsigned field. Counting from one
    // brings it back to 0.
    Store(Doc(), 1, 1, 4, '0', 10, 0, FX_MEASURE_NUMBER_COUNT_FROM_ONE);  // pickup numbered 0
    Store(Doc(), 2, 5, 20, '0', 10, 1, FX_MEASURE_NUMBER_COUNT_FROM_ONE);
    Store(Doc(), 3, 10, 30, 'a', 26, 1, 0);
    FCMeasureNumberRegions regions;
    regions.LoadAll();
    ASSERT_EQ(regions.GetCount(), 3);
    FCString out;
    // The result is the region's index in the collection, counted from 0, and not its number in
    // the document.
    EXPECT_EQ(regions.CalcMeasureNumber(1, &out), 0);
    EXPECT_STREQ(out.GetCString(), "0");
    // Measure 12 lies in the second and the third region, and the earlier one wins: 12 - 5 + 1 =
    // 8.
    EXPECT_EQ(regions.CalcMeasureNumber(12, &out), 1);
    EXPECT_STREQ(out.GetCString(), "8");
    // Only the third region reaches measure 25, which is 15 after its start, and the letter 15
    // after 'a' is 'p'.
    EXPECT_EQ(regions.CalcMeasureNumber(25, &out), 2);
    EXPECT_STREQ(out.GetCString(), "p");
    // No region holds the measure: the index is -1 and the text is the measure itself.
    EXPECT_EQ(regions.CalcMeasureNumber(31, &out), -1);
    EXPECT_STREQ(out.GetCString(), "31");
}

}  // namespace
