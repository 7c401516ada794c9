#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "abi/frame_records.h"
#include "framework/core/entry_detail.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "support/host_fixture.h"
#include "support/strict_host.h"

namespace {

constexpr uint32_t kTag = 0x54535444u;  // 'TSTD'

// An entry detail with an embedded record of kSize bytes; byte 0 holds a note ID.
template <int kSize>
class Detail : public __FCEntryDetailNoteID {
public:
    Detail() {
        SetDataPtr(record);
        SetDataSize(kSize);
    }
    uint32_t Tag() override { return GetCustomTag() ? GetCustomTag() : kTag; }
    int32_t DataSizeLoad() override { return kSize; }
    void* Allocate() override { return record; }
    __FCBaseData* CreateObject() override { return new Detail; }
    void CloneMemoryFrom(__FCBaseData* other) override {
        CloneEmbedded(static_cast<Detail*>(other)->record, record, kSize);
    }
    void _SetNoteID(short id) override { record[0] = uint8_t(id); }
    bool _IsNoteID(const void* data, short id) override { return static_cast<const uint8_t*>(data)[0] == id; }
    void _SetNoteFlag(FCNote* note, bool set) override { note->SetNoteFlag(FX_NOTE_DETAIL_TEST, set); }
    uint8_t record[kSize] = {};

    static constexpr uint32_t FX_NOTE_DETAIL_TEST = 0x00000100u;
};
using SmallDetail = Detail<8>;

class Collection : public __FCCollectionEntryDetail {
public:
    __FCBaseData* CreateElement() override { return new SmallDetail; }
};

class CellDetail : public __FCCellDetail {
public:
    uint32_t Tag() override { return kTag; }
    int32_t DataSizeLoad() override { return 4; }
    void* Allocate() override { return record; }
    __FCBaseData* CreateObject() override { return new CellDetail; }
    uint8_t record[4] = {};
};

class EntryDetailTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        std::memset(&record, 0, sizeof record);
        record.entryNumber = 7;
        record.noteCount = 1;
        record.flags = FX_ENTRY_NOTE;
        record.notes[0].noteID = 3;
        entry = std::make_unique<FCNoteEntry>(&record, nullptr, int16_t(1));
    }
    // A record of the detail kind for (entry, incident), its first byte `first`.
    void Put(uint32_t entryNumber, int incident, int size, uint8_t first = 0, uint32_t tag = kTag) {
        host::RecordId id{tag, {}};
        std::memcpy(id.key.data(), &entryNumber, 4);
        id.SetWord(2, uint16_t(incident));
        std::vector<uint8_t> bytes(size_t(size), 0xAB);
        bytes[0] = first;
        Doc().records[id] = bytes;
    }
    EXENTRY record;
    std::unique_ptr<FCNoteEntry> entry;
};

TEST_F(EntryDetailTest, WalkStopsAtTheFirstGapAndKeepsTheLastIncident) {
    for (int incident : {0, 1, 3}) Put(7, incident, 8, uint8_t(incident));
    SmallDetail detail;
    EXPECT_FALSE(detail.LoadFirst());  // not connected
    detail.SetNoteEntry(entry.get());
    ASSERT_TRUE(detail.LoadFirst());
    ASSERT_TRUE(detail.LoadNext());
    EXPECT_FALSE(detail.LoadNext());
    EXPECT_EQ(detail.GetIncident(), 1);
    EXPECT_EQ(detail.GetEntryNumber(), 7u);
    EXPECT_EQ(detail.GetDataSize(), 0);
    // The walk ends at incident 32767 rather than wrapping to the negative incidents.
    Put(7, 0x7FFE, 8, 0x7E);
    Put(7, 0x7FFF, 8, 0x7F);
    Put(7, 0x8000, 8, 0x80);
    ASSERT_TRUE(detail.Load(7, 0x7FFE));
    ASSERT_TRUE(detail.LoadNext());  // 32767 is still reached
    EXPECT_FALSE(detail.LoadNext());
    EXPECT_EQ(detail.GetIncident(), 0x7FFF);
    EXPECT_EQ(detail.record[0], 0x7F);

    Collection all;
    all.SetNoteEntry(entry.get());
    all.LoadAll();
    EXPECT_EQ(all.GetCount(), 2);

    // A custom tag reaches the prototype: the records under it are the ones loaded.
    const uint32_t custom = 0x54535445u;  // 'TSTE'
    for (int incident : {0, 1, 2}) Put(7, incident, 8, uint8_t(0x40 + incident), custom);
    all.SetCustomTag(custom);
    all.LoadAll();
    ASSERT_EQ(all.GetCount(), 3);
    EXPECT_EQ(static_cast<SmallDetail*>(all.GetItemAt(2))->record[0], 0x42);
}

TEST_F(EntryDetailTest, SaveNewNeedsAnEntryAndSetsItsFlag) {
    SmallDetail detail;
    Host().ClearLog();
    EXPECT_FALSE(detail.SaveNew());
    EXPECT_EQ(Host().Calls("FX_CreateEData"), 0);

    detail.SetNoteEntry(entry.get());
    EXPECT_FALSE(detail.Load(7, 5));  // holds no record now: there is nothing to create
    EXPECT_FALSE(detail.SaveNew());
    EXPECT_EQ(Host().Calls("FX_CreateEData"), 0);

    Put(7, 0, 8);
    ASSERT_TRUE(detail.Load(7, 0));
    Host().FailCall("FX_CreateEData", 1);
    EXPECT_FALSE(detail.SaveNew()) << "the host refused it";
    EXPECT_FALSE(entry->GetEntryFlag(FX_ENTRY_NOTE_DETAIL));
    ASSERT_TRUE(detail.SaveNew());
    EXPECT_EQ(detail.GetIncident(), 1);  // the host chose the first free incident
    EXPECT_TRUE(entry->GetEntryFlag(FX_ENTRY_NOTE_DETAIL));

    // SaveAs stores under the key it is given.
    detail.record[0] = 0x5A;
    ASSERT_TRUE(detail.SaveAs(9, 4));
    EXPECT_EQ(detail.GetEntryNumber(), 9u);
    EXPECT_EQ(detail.GetIncident(), 4);
    ASSERT_TRUE(detail.Load(9, 4));
    EXPECT_EQ(detail.record[0], 0x5A);
}

TEST_F(EntryDetailTest, ScratchReadsAreBoundedAndScanFindsTheNote) {
    strict_host::AllowBreaches();  // records larger than the scratch buffer on purpose
    // A record class larger than the scratch buffer is read only as far as the buffer holds.
    Detail<300> big;
    big.SetNoteEntry(entry.get());
    FCNote* note = entry->GetItemAt(0);
    ASSERT_NE(note, nullptr);
    Host().ClearLog();
    EXPECT_EQ(big._ScanForNoteID(note), -1);
    EXPECT_EQ(Host().Calls("FX_LoadEData"), 1);  // nothing stored: one load

    Put(7, 0, 300, 9);
    Put(7, 1, 300, 3);
    EXPECT_TRUE(big._HasAnyMod(note));
    EXPECT_EQ(big._ScanForNoteID(note), 1);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=54535444 key=7,0,1,0 size=208"), 1);

    // Past incident 255 the incident's high byte counts: the note is found at 300.
    SmallDetail small;
    for (int incident = 0; incident < 300; ++incident) Put(7, incident, 8, 9);
    Put(7, 300, 8, 3);
    EXPECT_EQ(small._ScanForNoteID(note), 300);
    // ... and the note's record there is the one saved and erased.
    host::RecordId at300{kTag, {}};
    const uint32_t entryNumber = 7;
    std::memcpy(at300.key.data(), &entryNumber, 4);
    at300.SetWord(2, 300);
    small.record[1] = 0x77;
    ASSERT_TRUE(small.SaveAt(note));
    EXPECT_EQ(small.GetIncident(), 300);
    EXPECT_EQ(Doc().records[at300][1], 0x77);
    ASSERT_TRUE(small.EraseAt(note));
    EXPECT_EQ(Doc().records.count(at300), 0u);
}

TEST_F(EntryDetailTest, ScanEndsAtIncident32767) {
    // Every incident a scan can reach holds another note's record; the note's own is beyond.
    for (int incident = 0; incident <= 0x7FFF; ++incident) Put(7, incident, 8, 9);
    Put(7, 0x8000, 8, 3);
    SmallDetail detail;
    FCNote* note = entry->GetItemAt(0);
    EXPECT_EQ(detail._ScanForNoteID(note), -1);
    Put(7, 0x7FFF, 8, 3);
    EXPECT_EQ(detail._ScanForNoteID(note), 0x7FFF);
}

TEST_F(EntryDetailTest, ANullNoteHasNoDetailAndIsRefused) {
    Put(1, 0, 8, 3);  // a record of entry 1, which is not the null note's
    SmallDetail detail;
    EXPECT_FALSE(detail._HasAnyMod(nullptr));
    EXPECT_EQ(detail._ScanForNoteID(nullptr), -1);
    EXPECT_FALSE(detail.SaveAt(nullptr));
    EXPECT_FALSE(detail.EraseAt(nullptr));
}

TEST_F(EntryDetailTest, SaveAtAndEraseAtKeepTheNoteFlag) {
    SmallDetail detail;
    FCNote* note = entry->GetItemAt(0);
    ASSERT_TRUE(detail.SaveAt(note));
    EXPECT_TRUE(note->GetNoteFlag(SmallDetail::FX_NOTE_DETAIL_TEST));
    ASSERT_TRUE(detail.SaveAt(note));  // found again and overwritten, not added
    EXPECT_EQ(detail._ScanForNoteID(note), 0);
    ASSERT_TRUE(detail.EraseAt(note));
    EXPECT_FALSE(note->GetNoteFlag(SmallDetail::FX_NOTE_DETAIL_TEST));
    EXPECT_EQ(detail.GetIncident(), -1);
    EXPECT_FALSE(detail.EraseAt(note));

    // While the entry keeps a detail of another note, the flag stays.
    Put(7, 0, 8, 5);
    ASSERT_TRUE(detail.SaveAt(note));
    ASSERT_TRUE(detail.EraseAt(note));
    EXPECT_TRUE(note->GetNoteFlag(SmallDetail::FX_NOTE_DETAIL_TEST));

    // A record the host refuses to create is a failure, and the note's flag is left as it was.
    note->SetNoteFlag(SmallDetail::FX_NOTE_DETAIL_TEST, false);
    Host().FailCall("FX_CreateEData", 1);
    EXPECT_FALSE(detail.SaveAt(note));
    EXPECT_FALSE(note->GetNoteFlag(SmallDetail::FX_NOTE_DETAIL_TEST));
}

TEST_F(EntryDetailTest, CollectionKeepsItsItemsForEntryZeroAndDestroysRenumbering) {
    for (int incident : {0, 1, 2}) Put(7, incident, 8, uint8_t(incident));
    Collection all;
    all.SetNoteEntry(entry.get());
    all.LoadAll();
    ASSERT_EQ(all.GetCount(), 3);
    EXPECT_TRUE(all.DestroyItemAt(1));
    ASSERT_EQ(all.GetCount(), 2);
    EXPECT_EQ(static_cast<SmallDetail*>(all.GetItemAt(0))->GetIncident(), 0);
    EXPECT_EQ(static_cast<SmallDetail*>(all.GetItemAt(1))->GetIncident(), 1);
    // The record of the destroyed item is the one deleted (first bytes tell them apart).
    std::vector<int> left;
    for (const auto& [id, bytes] : Doc().records)
        if (id.tag == kTag) left.push_back(bytes[0]);
    EXPECT_EQ(left, (std::vector<int>{0, 2}));

    // Whatever the order of the items, the ones above the destroyed incident move down.
    for (int incident : {0, 1, 2}) Put(7, incident, 8, uint8_t(incident));
    all.LoadAll();
    ASSERT_EQ(all.GetCount(), 3);
    all.InsertItemAt(all.GetItemAt(2), 0);  // incidents 2, 0, 1
    all.DeleteItemAt(3);
    EXPECT_TRUE(all.DestroyItemAt(1));
    EXPECT_EQ(static_cast<SmallDetail*>(all.GetItemAt(0))->GetIncident(), 1);
    EXPECT_EQ(static_cast<SmallDetail*>(all.GetItemAt(1))->GetIncident(), 0);

    record.entryNumber = 0;
    all.LoadAll();
    EXPECT_EQ(all.GetCount(), 2);
    // The result tells whether items are left, also for an index outside the collection.
    EXPECT_TRUE(all.DestroyItemAt(0));
    EXPECT_TRUE(all.DestroyItemAt(5));
    EXPECT_EQ(all.GetCount(), 1);
    EXPECT_FALSE(all.DestroyItemAt(0));
    EXPECT_EQ(all.GetCount(), 0);
    EXPECT_FALSE(all.DestroyItemAt(0)) << "an empty collection has no items left";
}

TEST_F(EntryDetailTest, CellDetailsWalkTheCellsIncidents) {
    host::RecordId id{kTag, {}};
    id.SetWord(0, 2);
    id.SetWord(1, 5);
    Doc().records[id] = {1, 2, 3, 4};
    id.SetWord(2, 1);
    Doc().records[id] = {5, 6, 7, 8};
    FCCell cell(5, 2);
    CellDetail detail;
    EXPECT_FALSE(detail.LoadFirst());
    detail.ConnectCell(&cell);
    ASSERT_TRUE(detail.LoadFirst());
    EXPECT_EQ(detail.record[0], 1);
    ASSERT_TRUE(detail.LoadNext());
    EXPECT_EQ(detail.record[0], 5);
    EXPECT_FALSE(detail.LoadNext());
    EXPECT_EQ(detail.GetIncident(), 1);
    // Loading the first again starts over at incident 0.
    ASSERT_TRUE(detail.LoadFirst());
    EXPECT_EQ(detail.record[0], 1);
    EXPECT_EQ(detail.GetIncident(), 0);
}

}  // namespace
