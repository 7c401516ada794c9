// The substitute host's tuplets: frame durations with the tuplets' ratios, and the frames'
// tuplet records following the tuplet detail records.
#include "host/tuplets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "abi/constants.h"
#include "abi/detail_records.h"
#include "host/services.h"
#include "support/host_fixture.h"

namespace {

// The record says that actual notes of actualUnit sound in the time of normal notes of normalUnit.
// The definition offers these bytes only as a block here, so the ratio is copied to its start.
FRAMETUPLET Tuplet(int16_t entryIndex, int16_t number, int16_t actual, int16_t actualUnit, int16_t normal,
                   int16_t normalUnit) {
    FRAMETUPLET t{};
    t.entryIndex = entryIndex;
    t.tupletNumber = number;
    const EDTTupletRatio r{actual, actualUnit, normal, normalUnit};
    std::memcpy(t.definition.uninterpreted, &r, sizeof r);
    return t;
}

// A tuplet covers entries from its index until they fill actual * actualUnit. In the second case 3
// * 512 = 1536 shrinks to 1024, and the half note makes it 3072. An inner tuplet counts in the
// outer one at its shortened length: 3 * 256 becomes 512, so 512 + 512 + 512 fills the outer
// triplet and gives 1024. Of two starting on one entry, number 0 is the outer one, though it
// stands second in the list.
TEST(TupletDurations, WrittenDurationsTimesTheRatiosAround) {
    struct Case {
        const char* what;
        std::vector<int16_t> durations;
        std::vector<FRAMETUPLET> tuplets;
        int32_t sounding;
    };
    std::vector<Case> cases = {
        {"no tuplets", {1024, 1024, 0, 2048}, {}, 4096},
        {"a triplet of eighths, then a half", {512, 512, 512, 2048}, {Tuplet(0, 0, 3, 512, 2, 512)}, 3072},
        {"a quintuplet of sixteenths", {256, 256, 256, 256, 256}, {Tuplet(0, 0, 5, 256, 4, 256)}, 1024},
        {"a triplet of quarter and eighth", {1024, 512, 1024}, {Tuplet(0, 0, 3, 512, 2, 512)}, 2048},
        {"a triplet inside a triplet",
         {512, 256, 256, 256, 512},
         {Tuplet(0, 0, 3, 512, 2, 512), Tuplet(1, 0, 3, 256, 2, 256)},
         1024},
        {"two starting on one entry, the outer first",
         {256, 256, 256, 512, 512},
         {Tuplet(0, 1, 3, 256, 2, 256), Tuplet(0, 0, 3, 512, 2, 512)},
         1024},
        {"an unfinished triplet, rounded", {512, 512}, {Tuplet(0, 0, 3, 512, 2, 512)}, 683},
        {"a ratio without counts is not applied", {512, 512}, {Tuplet(0, 0, 0, 512, 2, 512)}, 1024},
        {"a record outside the frame is not applied", {512, 512}, {Tuplet(5, 0, 3, 512, 2, 512)}, 1024},
    };
    // Ten tuplets of the largest units, one inside the other, on one entry: 32767 * (2/3)^10.
    std::vector<FRAMETUPLET> deep;
    // 32767 * 1024 / 59049 is about 568.2. Multiplied out as integers, ten factors of 3 * 32767
    // would go far beyond 64 bits.
    for (int16_t n = 0; n < 10; ++n) deep.push_back(Tuplet(0, n, 3, 32767, 2, 32767));
    cases.push_back({"nested deep", {32767}, deep, 568});
    for (const Case& c : cases) {
        std::vector<EXENTRY> entries(c.durations.size());
        for (size_t i = 0; i < entries.size(); ++i) entries[i].duration = c.durations[i];
        EXPECT_EQ(host::SoundingDuration(entries.data(), int(entries.size()), c.tuplets.data(), int(c.tuplets.size())),
                  c.sounding)
            << c.what;
    }
}

class FrameTupletsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Build().Staves({1}).Measures(1);
        // Four eighths, so a triplet that starts at entry 1 has exactly the three entries it
        // needs.
        for (int i = 0; i < 4; ++i) Build().Notes(kCell, 512 * i, 512, {0});
    }
    // Tuplet records are keyed by entry number while a frame's tuplets use the entry's index; this
    // leads from one to the other.
    uint32_t Number(int index) { return Doc().frames[kCell].entries[size_t(index)].entryNumber; }
    // Creates or saves the tuplet record (entry, number) through the host's record services.
    int16_t Store(bool create, uint32_t entry, int16_t number, uint16_t style) {
        EDTTuplet2005 t{};
        const EDTTupletRatio r{3, 512, 2, 512};
        std::memcpy(t.uninterpreted, &r, sizeof r);
        // The flags serve as a label that tells the tests which version of a record they are
        // looking at.
        t.styleFlags = style;
        // Bytes 0 to 3 hold the entry number and 4 to 5 the tuplet number; the last two stay zero.
        uint8_t key[8] = {};
        std::memcpy(key, &entry, 4);
        std::memcpy(key + 4, &number, 2);
        return create ? host_FX_CreateEData(FX_TUPLET_TAG, key, &t, sizeof t, FX_FRAMEWORK_VERSION)
                      : host_FX_SaveEData(FX_TUPLET_TAG, key, &t, sizeof t, FX_FRAMEWORK_VERSION);
    }
    int16_t Erase(uint32_t entry, int16_t number) {
        uint8_t key[8] = {};
        std::memcpy(key, &entry, 4);
        std::memcpy(key + 4, &number, 2);
        return host_FX_DeleteEData(FX_TUPLET_TAG, key, FX_FRAMEWORK_VERSION);
    }
    // (entry index, tuplet number, style) of a frame's tuplet records.
    using Seen = std::vector<std::vector<int>>;
    static Seen Of(const FRAMETUPLET* t, int n) {
        Seen out;
        for (int i = 0; i < n; ++i) out.push_back({t[i].entryIndex, t[i].tupletNumber, t[i].definition.styleFlags});
        return out;
    }
    Seen Stored() { return Of(Doc().frames[kCell].tuplets.data(), int(Doc().frames[kCell].tuplets.size())); }
    EXTGF2005a* Load() { return host_FX_LoadTGF(0, 1, 1, 0, 1, FX_FRAMEWORK_VERSION); }

    const host::FrameId kCell{1, 1, 0};
};

TEST_F(FrameTupletsTest, RecordChangesReachTheFrame) {
    // Number -1 leaves the choice to the host: the two records created this way become 0 and 1.
    ASSERT_EQ(Store(true, Number(1), -1, 0x0011), 1);
    ASSERT_EQ(Store(true, Number(1), -1, 0x0012), 1);
    EXPECT_EQ(Stored(), (Seen{{1, 0, 0x11}, {1, 1, 0x12}}));
    EXTGF2005a* frame = Load();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Of(FrameTuplets(frame), frame->tupletCount), (Seen{{1, 0, 0x11}, {1, 1, 0x12}}));
    // Two triplets of eighths from entry 1, one inside the other: 512 + 3 * 512 * 4 / 9.
    EXPECT_EQ(host_FX_GetTGFDuration(frame, FX_FRAMEWORK_VERSION), 1195);

    // Changed while the frame is loaded: saving the frame keeps the change.
    ASSERT_EQ(Store(false, Number(1), 1, 0x0013), 1);
    EXPECT_EQ(Stored(), (Seen{{1, 0, 0x11}, {1, 1, 0x13}}));
    ASSERT_EQ(host_FX_SaveTGF(frame, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Stored(), (Seen{{1, 0, 0x11}, {1, 1, 0x13}}));
    host_FX_FreeTGF(frame, FX_FRAMEWORK_VERSION);

    // An edit made in a loaded frame reaches the record; a deleted record leaves the frame.
    frame = Load();
    FrameTuplets(frame)[0].definition.styleFlags = 0x0021;
    // Erasing record 1 changes the entry's records after the load, so the edit to tuplet 0 is
    // dropped on saving too, although its own record was not touched.
    ASSERT_EQ(Erase(Number(1), 1), 1);
    ASSERT_EQ(host_FX_SaveTGF(frame, FX_FRAMEWORK_VERSION), 1);
    host_FX_FreeTGF(frame, FX_FRAMEWORK_VERSION);
    EXPECT_EQ(Stored(), (Seen{{1, 0, 0x11}}));  // the entry's records changed after the load: they lead
    // The same edit on a fresh load, with no record change in between, does reach the record.
    frame = Load();
    FrameTuplets(frame)[0].definition.styleFlags = 0x0021;
    ASSERT_EQ(host_FX_SaveTGF(frame, FX_FRAMEWORK_VERSION), 1);
    host_FX_FreeTGF(frame, FX_FRAMEWORK_VERSION);
    EXPECT_EQ(Stored(), (Seen{{1, 0, 0x21}}));
    EXPECT_EQ(Doc().records[host::TupletRecordId(Number(1), 0)][18], 0x21);
}

TEST_F(FrameTupletsTest, InsertedAndDeletedEntriesMoveTheRecords) {
    ASSERT_EQ(Store(true, Number(1), -1, 0x0011), 1);
    ASSERT_EQ(Store(true, Number(3), -1, 0x0031), 1);
    EXTGF2005a* frame = Load();
    // Two entries go in before index 0, so the tuplets at 1 and 3 move to 3 and 5. Deleting entry
    // 3 then takes its tuplet along and moves the other from 5 to 4.
    ASSERT_EQ(host_FX_InsertEXENTRY(frame, 0, 2, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Of(FrameTuplets(frame), frame->tupletCount), (Seen{{3, 0, 0x11}, {5, 0, 0x31}}));
    ASSERT_EQ(host_FX_DeleteEXENTRY(frame, 3, 1, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Of(FrameTuplets(frame), frame->tupletCount), (Seen{{4, 0, 0x31}}));
    ASSERT_EQ(host_FX_SaveTGF(frame, FX_FRAMEWORK_VERSION), 1);
    host_FX_FreeTGF(frame, FX_FRAMEWORK_VERSION);
    EXPECT_EQ(Stored(), (Seen{{4, 0, 0x31}}));
}

}  // namespace
