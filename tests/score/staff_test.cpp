// Staves: the transposition word, full names through text blocks, the staff record in effect
// at an entry, the staff walk of a region.
#include <iterator>
#include <memory>
#include <vector>

#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "framework/entries/region.h"
#include "framework/score/staff.h"
#include "framework/text/string.h"
#include "host/text_records.h"
#include "support/host_fixture.h"

namespace {

class StaffTest : public HostTest {
protected:
    // Staff 1's record with the transposition word and the full-name text block given.
    void WriteStaff(uint16_t word, uint16_t nameBlock = 0) {
        EDTStaff record{};
        record.transposition = word;
        record.fullNameTextBlock = nameBlock;
        record.unused32[81] = 0x5A;  // a byte the framework does not interpret
        host::WriteStaffRecord(Doc(), 1, record);
    }
};

TEST_F(StaffTest, TranspositionWords) {
    Build().Staves({1}).Measures(1);
    const struct {
        uint16_t word;
        int interval, alteration;
    } cases[] = {
        {0x0000, 0, 0},   {0x0001, 0, 1},
        {0x2FFE, -2, -1}, {0x0FC1, -1, 1},
        {0x1000, 0, 0},   {0x2201, 1, 2},              // a B-flat instrument as the importer writes it
        {0xE27F, 127, 2}, {0x0820, 32 - 64, 32 - 64},  // bits 14, 15 not read; both 6-bit fields negative
    };
    for (const auto& c : cases) {
        WriteStaff(c.word);
        FCStaff staff;
        ASSERT_TRUE(staff.Load(1));
        EXPECT_EQ(staff.GetTransposeInterval(), c.interval) << std::hex << c.word;
        EXPECT_EQ(staff.GetTransposeAlteration(), c.alteration) << std::hex << c.word;
        EXPECT_EQ(staff.GetRecord()[113], 0x5A);
    }
    // Staff records ('SOIS', 114 bytes) are read under version 0x0F000000.
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=534F4953 key=1,0,0,0 size=114 version=0F000000"),
              int(std::size(cases)));
    FCStaff fresh;  // a failed load decodes the zero buffer
    EXPECT_FALSE(fresh.Load(9));
    EXPECT_EQ(fresh.GetTransposeInterval(), 0);
    EXPECT_EQ(fresh.GetTransposeAlteration(), 0);
}

TEST_F(StaffTest, TheHostsTranspositionWordsDecodeToWhatWasEncoded) {
    Build().Staves({1}).Measures(1);
    for (int interval : {-128, -33, -32, -1, 0, 1, 31, 127})
        for (int alteration : {-32, -9, -8, -1, 0, 2, 7, 8, 31}) {
            const bool fits = (alteration >= -8 && alteration <= 7) || (interval >= -32 && interval <= 31);
            if (!fits) continue;
            WriteStaff(host::TranspositionWord(interval, alteration));
            FCStaff staff;
            ASSERT_TRUE(staff.Load(1));
            EXPECT_EQ(staff.GetTransposeInterval(), interval) << interval << " " << alteration;
            EXPECT_EQ(staff.GetTransposeAlteration(), alteration) << interval << " " << alteration;
        }
}

TEST_F(StaffTest, FullNamesThroughTextBlocks) {
    Build().Staves({1}).Measures(1);
    const int16_t raw = host::AddRawText(Doc(), FX_RAWTEXT_BLOCK_TAG, "abc^font(X,4096)def^flat()");
    const int16_t block = host::AddTextBlock(Doc(), raw);
    const int16_t orphan = host::AddTextBlock(Doc(), 555);  // its raw text does not exist
    const struct {
        uint16_t block;
        const char* full;
        const char* trimmed;
    } cases[] = {
        {uint16_t(block), "abc^font(X,4096)def^flat()", "abcdef^flat()"},
        {uint16_t(orphan), "", ""},
        {999, "", ""},  // no such text block
        {0, "", ""},
    };
    for (const auto& c : cases) {
        WriteStaff(0, c.block);
        FCStaff staff;
        ASSERT_TRUE(staff.Load(1));
        std::unique_ptr<FCString> full(staff.CreateFullNameString());
        std::unique_ptr<FCString> trimmed(staff.CreateTrimmedFullNameString());
        ASSERT_NE(full, nullptr);
        ASSERT_NE(trimmed, nullptr);
        EXPECT_STREQ(full->GetCString(), c.full) << c.block;
        EXPECT_STREQ(trimmed->GetCString(), c.trimmed) << c.block;
    }
    // A block set on a staff that names none is the one its name comes from.
    WriteStaff(0x0123, 0);
    FCStaff staff;
    ASSERT_TRUE(staff.Load(1));
    staff.SetFullNameTextBlock(uint16_t(block));
    EXPECT_EQ(staff.GetFullNameTextBlock(), block);
    EXPECT_EQ(staff.GetTranspositionWord(), 0x0123);
    std::unique_ptr<FCString> full(staff.CreateFullNameString());
    EXPECT_STREQ(full->GetCString(), "abc^font(X,4096)def^flat()");
}

TEST_F(StaffTest, CurrentStaffSpecIsTheRecordInEffectAtTheEntry) {
    Build()
        .Staves({1})
        .Measures(3)
        .Notes({1, 1, 0}, 0, 1024, {0})
        .Notes({1, 2, 0}, 0, 1024, {0})
        .Notes({1, 2, 0}, 2048, 1024, {0})
        .Notes({1, 3, 0}, 0, 1024, {0})
        .MeasureDuration(3, 0x20000)
        .Notes({1, 3, 0}, 0x10001, 1024, {0});
    WriteStaff(host::TranspositionWord(1, 2));
    EDTStaff later{}, last{};
    later.transposition = host::TranspositionWord(-5, 0);
    host::WriteStaffChange(Doc(), 1, 2, 1024, later);  // from the middle of measure 2 on
    // In a long measure, from a place whose both halves count.
    last.transposition = host::TranspositionWord(3, 0);
    host::WriteStaffChange(Doc(), 1, 3, 0x10001, last);

    const struct { int measure, index, interval; } cases[] = {{1, 0, 1}, {2, 0, 1}, {2, 1, -5}, {3, 0, -5}, {3, 1, 3}};
    for (const auto& c : cases) {
        FCNoteEntryCell cell(c.measure, 1, FX_LAYERS_ALL);
        ASSERT_TRUE(cell.Load());
        FCCurrentStaffSpec staffSpec;
        ASSERT_TRUE(staffSpec.Load(cell.GetItemAt(c.index)));
        EXPECT_EQ(staffSpec.GetTransposeInterval(), c.interval) << c.measure << " " << c.index;
        EXPECT_EQ(staffSpec.GetItemNo(), 0);
    }

    FCCurrentStaffSpec staffSpec;
    EXPECT_FALSE(staffSpec.Load(static_cast<unsigned short>(5)));  // by number: refused
    EXPECT_FALSE(staffSpec.Load(static_cast<FCNoteEntry*>(nullptr)));
    EXPECT_EQ(staffSpec.GetDataSize(), 0);
    EXPECT_EQ(Host().Calls("FX_LoadEData"), 5);
    EXPECT_FALSE(staffSpec.SaveNew());
    EXPECT_FALSE(staffSpec.SaveAs(1));
}

class Stopper : public FCIteratorHandler {
public:
    explicit Stopper(int stopAt) : stopAt_(stopAt) {}
    bool Iterate(__FCBase* object) override {
        seen.push_back(static_cast<FCStaff*>(object)->GetItemNo());
        return int(seen.size()) != stopAt_;
    }
    std::vector<int> seen;

private:
    int stopAt_;
};

TEST_F(StaffTest, ForEachStaffWalksTheSlotsUntilTheHandlerStops) {
    Build().Staves({7, 3, 9, 4, 5}).Measures(1);
    const EREGION r = host::MakeRegion(2, 1, 0, 4, 1);
    FCMusicRegion region(&r);
    Stopper stopAtSecond(2);
    EXPECT_EQ(region.ForEachStaff(&stopAtSecond), 2);
    EXPECT_EQ(stopAtSecond.seen, (std::vector<int>{3, 9}));  // staff numbers of slots 2 and 3
    Stopper never(0);
    EXPECT_EQ(region.ForEachStaff(&never), 3);
    EXPECT_EQ(never.seen, (std::vector<int>{3, 9, 4}));
    EXPECT_EQ(region.ForEachStaff(nullptr), 0);
}

}  // namespace
