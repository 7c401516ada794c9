/*
 * Checks articulation definitions, the articulations attached to an entry, and the copying and
 * caching of those articulations by note entries. Tests put raw records into the fixture's
 * document, work on them through the framework classes, and then read back either the object's
 * record or the document's. Entry number and incident together form the key of an articulation
 * record, so the order of incidents is the order of an entry's articulations. Several tests also
 * clear the host's call log first, to prove that a result was reached without asking the host.
 */
#include "framework/score/articulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "framework/entries/note_entry.h"
#include "framework/text/font_info.h"
#include "host/text_records.h"
#include "support/host_fixture.h"

namespace {

// Writes the 16-bit word of a definition record at a byte offset.
void SetWord(EDTArticulationDef& r, size_t offset, int16_t value) {
    // The offset counts bytes, and copying them works whatever the alignment or declared type of
    // the field there. The record has 48 bytes, so 46 is the last offset that fits a word.
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &value, sizeof value);
}

// PutArticulations writes an entry's records straight into the document and Definitions reads them
// back the same way, both through the key built by Id. Neither goes through the framework, so the
// tests see what was really stored.
class ArticulationTest : public HostTest {
protected:
    // The articulation flag starts out clear, so a test that finds it set later knows that the
    // call under test did it.
    EXENTRY MakeEntry(uint32_t number) {
        EXENTRY e{};
        e.entryNumber = number;
        e.duration = 1024;
        e.flags = FX_ENTRY_NOTE;
        return e;
    }
    // Articulation records of an entry at incidents 0, 1, ... naming the given definitions.
    void PutArticulations(uint32_t entry, std::vector<int16_t> definitions) {
        // Numbering starts at 0 on every call, so a second call for the same entry addresses its
        // first records again instead of appending.
        for (size_t i = 0; i < definitions.size(); ++i) {
            EDTArticulation a{};
            a.definition = definitions[i];
            // Gives each record its own mark, 0xA0 for incident 0, 0xA1 for the next, so a copied
            // record can be traced to its source.
            a.uninterpreted[0] = uint8_t(0xA0 + i);
            host::StoreRecord(Doc(), Id(entry, int16_t(i)), a);
        }
    }
    static host::RecordId Id(uint32_t entry, int16_t incident) {
        // The 32-bit entry number is split over two key words, low half first: 0x00010002 becomes
        // 2 and 1.
        return host::MakeRecordId(FX_ARTICULATION_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16), incident);
    }
    // The definitions named by an entry's records, incidents 0, 1, ... up to the first gap.
    std::vector<int16_t> Definitions(uint32_t entry) {
        // Stops at the first missing incident, so a copy stored behind a gap would be absent from
        // the list and fail the comparison.
        std::vector<int16_t> out;
        for (int16_t i = 0;; ++i) {
            auto it = Doc().records.find(Id(entry, i));
            if (it == Doc().records.end()) return out;
            // The definition number is in the first two bytes, low byte first: 3, 0 reads as 3.
            out.push_back(int16_t(it->second[0] | (it->second[1] << 8)));
        }
    }
};

TEST_F(ArticulationTest, AutomaticPlacementSide) {
    struct Case {
        uint16_t flags;
        int side;
    };
    // Bit 0x0008 must be set for a side other than 0, and the low three bits then choose it:
    // 0x0008 gives 2, 0x000B gives 4, 0x000D and above give 0. 0xFFFC gives the same side as
    // 0x000C, so the higher bits play no part.
    for (const Case& c :
         {Case{0x0000, 0}, Case{0x0003, 0}, Case{0x0008, 2}, Case{0x0009, 3}, Case{0x000A, 5}, Case{0x000B, 4},
          Case{0x000C, 1}, Case{0x000D, 0}, Case{0x000E, 0}, Case{0x000F, 0}, Case{0xFFFC, 1}}) {
        FCArticulationDef def;
        def.Record().placementFlags = c.flags;
        EXPECT_EQ(def.GetAutoPosSide(), c.side) << std::hex << c.flags;
    }
}

TEST_F(ArticulationTest, DefinitionIdentity) {
    const int16_t times = host::FontNumber(Doc(), "Times");
    const int16_t maestro = host::FontNumber(Doc(), "Maestro");
    // Sets only the fields listed here and leaves the others alone. Calling it again on a used
    // definition therefore undoes changes to these fields, which the later parts of this test rely
    // on. Main and flipped font differ, so that swapping either one is a real change.
    auto base = [&](FCArticulationDef& d) {
        EDTArticulationDef& r = d.Record();
        r.mainChar = '>';
        r.mainFont = uint8_t(maestro);
        r.mainSize = 24;
        r.placementFlags = 0x0008 | 0x0100;
        r.flippedChar = 'v';
        r.flippedFont = uint8_t(times);
        r.symbolFlags = 0x0010;
        r.words16[0] = 5;
        r.words36[5] = 9;
    };
    struct Case {
        const char* what;
        std::function<void(EDTArticulationDef&)> change;
        bool identical;
    };
    // Each case changes one thing in the second of two equal definitions. Of the flipped symbol
    // only the character counts, not its font, size or effects. Placement bits 0x0400, 0x0800 and
    // 0x8000 are ignored. The automatic side case turns 0x0108 into 0x010D, which moves the side
    // from 2 to 0. Where a case uses ^=, the bit may be set or cleared, depending on the base:
    // 0x0100 is cleared, 0x2000 is set.
    const std::vector<Case> cases = {
        {"nothing", [](EDTArticulationDef&) {}, true},
        {"flipped font", [&](EDTArticulationDef& r) { r.flippedFont = uint8_t(maestro); }, true},
        {"flipped size", [](EDTArticulationDef& r) { r.flippedSize = 30; }, true},
        {"flipped effects", [](EDTArticulationDef& r) { r.flippedEffects = 1; }, true},
        {"placement 0x0800", [](EDTArticulationDef& r) { r.placementFlags |= 0x0800; }, true},
        {"automatic side 0 against 2", [](EDTArticulationDef& r) { r.placementFlags |= 5; }, false},
        {"placement 0x0010", [](EDTArticulationDef& r) { r.placementFlags |= 0x0010; }, false},
        {"main character", [](EDTArticulationDef& r) { r.mainChar = '^'; }, false},
        {"main font", [&](EDTArticulationDef& r) { r.mainFont = uint8_t(times); }, false},
        {"main size", [](EDTArticulationDef& r) { r.mainSize = 12; }, false},
        {"main without font in one", [](EDTArticulationDef& r) { r.symbolFlags |= 0x0002; }, false},
        {"flipped character", [](EDTArticulationDef& r) { r.flippedChar = 'w'; }, false},
        {"symbol flag 0x0001", [](EDTArticulationDef& r) { r.symbolFlags |= 0x0001; }, false},
        {"flipped character unused in one", [](EDTArticulationDef& r) { r.symbolFlags ^= 0x0004; }, false},
        {"placement 0x0100", [](EDTArticulationDef& r) { r.placementFlags ^= 0x0100; }, false},
        {"placement 0x2000", [](EDTArticulationDef& r) { r.placementFlags ^= 0x2000; }, false},
        {"placement 0x4000", [](EDTArticulationDef& r) { r.placementFlags ^= 0x4000; }, false},
        {"placement 0x0040", [](EDTArticulationDef& r) { r.placementFlags ^= 0x0040; }, false},
        {"placement 0x0020", [](EDTArticulationDef& r) { r.placementFlags ^= 0x0020; }, false},
        {"placement 0x1000", [](EDTArticulationDef& r) { r.placementFlags ^= 0x1000; }, false},
        {"placement 0x0080", [](EDTArticulationDef& r) { r.placementFlags ^= 0x0080; }, false},
        {"placement 0x0200", [](EDTArticulationDef& r) { r.placementFlags ^= 0x0200; }, false},
        {"placement 0x0400", [](EDTArticulationDef& r) { r.placementFlags ^= 0x0400; }, true},
        {"placement 0x8000", [](EDTArticulationDef& r) { r.placementFlags ^= 0x8000; }, true},
        {"symbol flag 0x0008", [](EDTArticulationDef& r) { r.symbolFlags ^= 0x0008; }, false},
        {"symbol flag 0x0010", [](EDTArticulationDef& r) { r.symbolFlags ^= 0x0010; }, false},
        {"symbol flag 0x0020", [](EDTArticulationDef& r) { r.symbolFlags ^= 0x0020; }, false},
        {"symbol flag 0x0040", [](EDTArticulationDef& r) { r.symbolFlags ^= 0x0040; }, false},
        {"main effects", [](EDTArticulationDef& r) { r.mainEffects ^= 0x02; }, false},
        {"word at 16", [](EDTArticulationDef& r) { SetWord(r, 16, 6); }, false},
        {"word at 18", [](EDTArticulationDef& r) { SetWord(r, 18, 6); }, false},
        {"word at 20", [](EDTArticulationDef& r) { SetWord(r, 20, 6); }, false},
        {"word at 28", [](EDTArticulationDef& r) { SetWord(r, 28, 6); }, false},
        {"word at 30", [](EDTArticulationDef& r) { SetWord(r, 30, 1); }, false},
        {"word at 36", [](EDTArticulationDef& r) { SetWord(r, 36, 6); }, false},
        {"word at 38", [](EDTArticulationDef& r) { SetWord(r, 38, 6); }, false},
        {"word at 40", [](EDTArticulationDef& r) { SetWord(r, 40, 6); }, false},
        {"word at 42", [](EDTArticulationDef& r) { SetWord(r, 42, 6); }, false},
        {"word at 44", [](EDTArticulationDef& r) { SetWord(r, 44, 6); }, false},
        {"word at 46", [](EDTArticulationDef& r) { SetWord(r, 46, 10); }, false},
        {"unused bytes", [](EDTArticulationDef& r) { r.unused24[0] = 1; }, true},
    };
    for (const Case& c : cases) {
        // A new pair for every case, so that no change carries over into the next one.
        FCArticulationDef a, b;
        base(a);
        base(b);
        c.change(b.Record());
        // Compared in both directions, because a flag set in only one definition must count no
        // matter which of the two is asked.
        EXPECT_EQ(a.IsIdenticalTo(&b), c.identical) << c.what;
        EXPECT_EQ(b.IsIdenticalTo(&a), c.identical) << c.what;
    }

    // Without a main font in both, the main characters are not compared; with fonts they are.
    FCArticulationDef a, b;
    base(a);
    base(b);
    a.Record().symbolFlags |= 0x0002;
    b.Record().symbolFlags |= 0x0002;
    b.Record().mainChar = 'X';
    EXPECT_TRUE(a.IsIdenticalTo(&b));
    // The complement is computed as an int; the cast cuts it to the 16-bit mask 0xFFFD. With the
    // bit gone from both, 'X' against '>' counts again.
    a.Record().symbolFlags &= uint16_t(~0x0002);
    b.Record().symbolFlags &= uint16_t(~0x0002);
    EXPECT_FALSE(a.IsIdenticalTo(&b));

    // With the flipped character unused in both, the flipped characters are not compared.
    base(a);
    base(b);
    a.Record().symbolFlags |= 0x0004;
    b.Record().symbolFlags |= 0x0004;
    b.Record().flippedChar = 'w';
    EXPECT_TRUE(a.IsIdenticalTo(&b));

    // The fonts, which need the host, are compared after the cheap tests: a definition that
    // differs in placement bit 0x0100 is told apart without a host call.
    b.Record().placementFlags ^= 0x0100;
    // The comparisons above may have asked the host for font names, so the log must be emptied
    // before it can prove anything about the next one.
    Host().ClearLog();
    EXPECT_FALSE(a.IsIdenticalTo(&b));
    EXPECT_TRUE(Host().Log().empty());

    Host().ClearLog();
    // Comparing with itself or with null is settled before any font name is needed.
    EXPECT_TRUE(a.IsIdenticalTo(&a));
    EXPECT_FALSE(a.IsIdenticalTo(nullptr));
    EXPECT_TRUE(Host().Log().empty());
}

TEST_F(ArticulationTest, MainSymbolFontAndSize) {
    const int16_t maestro = host::FontNumber(Doc(), "Maestro");
    FCArticulationDef def;
    def.Record().mainFont = 7;
    // Only the low byte of the size is kept: 0x0121 becomes 0x21. The font number set beforehand
    // shows that the upper byte does not spill into a neighbouring field.
    def.SetMainSymbolSize(0x0121);
    EXPECT_EQ(def.Record().mainSize, 0x21);
    def.SetMainSymbolSize(0x0120);
    EXPECT_EQ(def.Record().mainSize, 0x20);
    EXPECT_EQ(def.Record().mainFont, 7);
    def.SetFlippedSymbolSize(0x0123);  // the low byte, its lowest bit too
    EXPECT_EQ(def.Record().flippedSize, 0x23);

    FCFontInfo info;
    info.SetName("Maestro");
    info.SetSize(28);
    // Has a bit above the low byte, which must be dropped: 0x0103 is stored as 0x03.
    info.SetEffects(0x0103);
    def.SetMainSymbolChar('>');
    def.SetMainSymbolFontInfo(&info);
    EXPECT_EQ(def.Record().mainFont, maestro);
    EXPECT_EQ(def.Record().mainEffects, 0x03);
    EXPECT_EQ(def.Record().mainSize, 28);
    EXPECT_EQ(def.GetMainSymbolChar(), '>');
    // The flipped symbol takes the same three fields, into its own bytes.
    info.SetSize(0x0131);
    // Size and effects now differ from those given to the main symbol, and both exceed a byte. The
    // checks below can thus tell a write to the wrong symbol from a correct one: 0x0245 must
    // arrive as 0x45 in the flipped field while the main one stays 0x03.
    info.SetEffects(0x0245);
    def.SetFlippedSymbolFontInfo(&info);
    EXPECT_EQ(def.Record().flippedFont, maestro);
    EXPECT_EQ(def.Record().flippedEffects, 0x45);
    EXPECT_EQ(def.Record().flippedSize, 0x31);
    EXPECT_EQ(def.Record().mainEffects, 0x03);
    EXPECT_EQ(def.Record().mainSize, 28);
    // A null font info is accepted and changes nothing.
    def.SetMainSymbolFontInfo(nullptr);
    def.SetFlippedSymbolFontInfo(nullptr);
    EXPECT_EQ(def.Record().flippedSize, 0x31);
    // The caller owns the font info that is returned, hence the smart pointer.
    std::unique_ptr<FCFontInfo> read(def.CreateMainSymbolFontInfo());
    EXPECT_STREQ(read->GetName(), "Maestro");
    EXPECT_EQ(read->GetSize(), 28);
    EXPECT_EQ(read->GetEffects(), 0x03);
    // The font functions take a pointer to an array of exactly 256 characters, so a string literal
    // cannot be passed directly.
    char name[256] = "Maestro";
    EXPECT_TRUE(def.IsMainSymbolFont(&name));
    // The comparison is case-sensitive.
    char lower[256] = "maestro";
    EXPECT_FALSE(def.IsMainSymbolFont(&lower));
    EXPECT_FALSE(def.IsMainSymbolFont(nullptr));

    // A name the host does not know leaves the font as it was.
    char unknown[256] = "Nowhere";
    EXPECT_FALSE(def.SetMainSymbolFont(&unknown));
    EXPECT_EQ(def.Record().mainFont, maestro);
    EXPECT_FALSE(def.SetFlippedSymbolFont(&unknown));
    EXPECT_TRUE(def.SetMainSymbolFont(&name));
    EXPECT_TRUE(def.SetFlippedSymbolFont(&name));
    EXPECT_EQ(def.Record().flippedFont, maestro);

    // Without a main font the name reads empty, without asking the host.
    def.Record().symbolFlags = 0x0002;
    char empty[256] = "";
    Host().ClearLog();
    // The main font field still holds Maestro's number, so the empty name comes from the symbol
    // flag alone.
    EXPECT_TRUE(def.IsMainSymbolFont(&empty));
    EXPECT_EQ(Host().Calls("FX_FontNumToName"), 0);
    // A font number the host cannot name reads empty too.
    def.Record().symbolFlags = 0;
    def.Record().mainFont = 200;
    EXPECT_TRUE(def.IsMainSymbolFont(&empty));
}

TEST_F(ArticulationTest, OnlyFontNumbersAByteCanHoldAreStored) {
    // Cut to a byte, 256 would turn into 0, 300 into 44 and -5 into 251, each the number of a
    // different font. Such numbers must be refused and the old font kept.
    const struct {
        int16_t number;
        bool stored;
    } cases[] = {{1, true}, {255, true}, {256, false}, {300, false}, {-5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Makes the host know the name under exactly this number. The record is erased at the end
        // of each round, so that the next round finds only its own number.
        Doc().records[host::MakeRecordId(host::kFontRecordTag, c.number)] = {'W', 'i', 'd', 'e'};
        char name[256] = "Wide";
        FCArticulationDef def;
        // Two different values, neither among the tested numbers, so that a refused call shows
        // that each field kept its own.
        def.Record().mainFont = 7;
        def.Record().flippedFont = 9;
        EXPECT_EQ(def.SetMainSymbolFont(&name), c.stored);
        EXPECT_EQ(def.SetFlippedSymbolFont(&name), c.stored);
        EXPECT_EQ(def.Record().mainFont, c.stored ? uint8_t(c.number) : 7);
        EXPECT_EQ(def.Record().flippedFont, c.stored ? uint8_t(c.number) : 9);
        Doc().records.erase(host::MakeRecordId(host::kFontRecordTag, c.number));
    }
    // No name at all: nothing is asked of the host, nothing stored.
    FCArticulationDef def;
    def.Record().mainFont = 7;
    def.Record().flippedFont = 9;
    Host().ClearLog();
    EXPECT_FALSE(def.SetMainSymbolFont(nullptr));
    EXPECT_FALSE(def.SetFlippedSymbolFont(nullptr));
    EXPECT_TRUE(Host().Log().empty());
    EXPECT_EQ(def.Record().mainFont, 7);
    EXPECT_EQ(def.Record().flippedFont, 9);
}

TEST_F(ArticulationTest, CollectionAndDefinitions) {
    EXENTRY record = MakeEntry(40);
    // The note entry works on this record in place, so the record must outlive it, and the tests
    // can change the flags behind its back.
    FCNoteEntry entry(&record, nullptr);
    PutArticulations(40, {5, 3});
    EDTArticulationDef stored{};
    stored.mainChar = '.';
    // Only definition 3 gets a record. Definition 5 is named by an articulation but does not
    // exist, which is the missing case below.
    host::StoreRecord(Doc(), host::MakeRecordId(FX_ARTICULATION_DEF_TAG, 3), stored);

    FCArticulations empty;
    EXPECT_FALSE(empty.ContainsID(3));
    FCArticulations all;
    // The entry has to be set before loading, since it determines whose records are read.
    all.SetNoteEntry(&entry);
    all.LoadAll();
    ASSERT_EQ(all.GetCount(), 2);
    EXPECT_TRUE(all.ContainsID(3));
    EXPECT_TRUE(all.ContainsID(5));
    EXPECT_FALSE(all.ContainsID(4));

    std::unique_ptr<FCArticulationDef> found(all.GetItemAt(1)->CreateArticulationDef());
    EXPECT_EQ(found->GetDataSize(), 48);
    EXPECT_EQ(found->GetMainSymbolChar(), '.');
    // For a missing definition the caller still gets an object, not null. A data size of 0 is what
    // tells it apart from a loaded one, which has 48.
    std::unique_ptr<FCArticulationDef> missing(all.GetItemAt(0)->CreateArticulationDef());
    EXPECT_EQ(missing->GetDataSize(), 0);

    // Clones hold copies of the records in their own objects.
    std::unique_ptr<__FCBaseData> defClone(found->CreateClone());
    auto* defCopy = dynamic_cast<FCArticulationDef*>(defClone.get());
    ASSERT_NE(defCopy, nullptr);
    EXPECT_EQ(defCopy->GetMainSymbolChar(), '.');
    EXPECT_EQ(defCopy->GetDataSize(), 48);
    // The data pointer must lead to the clone's own record. One copied from the original would
    // dangle as soon as the original is deleted.
    EXPECT_EQ(defCopy->GetDataPtr(), &defCopy->Record());
    std::unique_ptr<__FCBaseData> clone(all.GetItemAt(1)->CreateClone());
    auto* copy = dynamic_cast<FCArticulation*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), 3);
    EXPECT_EQ(copy->GetDataSize(), int32_t(sizeof(EDTArticulation)));
    // Allocate must return the buffer the copy already uses, not a second one.
    EXPECT_EQ(copy->GetDataPtr(), copy->Allocate());

    // A new articulation is saved as the entry's next one and sets the articulation flag.
    FCArticulation added;
    added.SetNoteEntry(&entry);
    added.SetID(9);
    EXPECT_FALSE(added.SaveNew());  // nothing to save yet: no data size
    FCArticulation loaded;
    loaded.SetNoteEntry(&entry);
    // Loading is what gives the object its data size; setting an ID alone did not. The loaded
    // record, definition 5 at incident 0, then serves as the template: with its ID changed to 9 it
    // is saved at incident 2, behind the two existing ones, and the original stays.
    ASSERT_TRUE(loaded.LoadFirst());
    loaded.SetID(9);
    // Resets the flags so that the articulation flag checked below can only come from SaveNew.
    record.flags = FX_ENTRY_NOTE;
    EXPECT_TRUE(loaded.SaveNew());
    EXPECT_EQ(loaded.GetIncident(), 2);
    EXPECT_EQ(Definitions(40), (std::vector<int16_t>{5, 3, 9}));
    EXPECT_TRUE(entry.GetEntryFlag(FX_ENTRY_ARTICULATION));
    EXPECT_FALSE(entry.GetEntryFlag(FX_ENTRY_NOTE_DETAIL));
}

TEST_F(ArticulationTest, AddArticulationsCopiesAfterTheOwnSkippingThosePresent) {
    // Definition 3 is present in both entries, so with skipping only 5 and 7 are to be copied.
    EXENTRY sourceRecord = MakeEntry(10), targetRecord = MakeEntry(20);
    FCNoteEntry source(&sourceRecord, nullptr), target(&targetRecord, nullptr);
    PutArticulations(10, {5, 3, 7});
    PutArticulations(20, {3});

    // The skipped one leaves no gap: both copies follow the target's own articulation.
    EXPECT_EQ(target.AddArticulations(&source, true), 2);
    EXPECT_EQ(Definitions(20), (std::vector<int16_t>{3, 5, 7}));
    // Definition 7 was the source's incident 2 and has become the target's incident 2 as well.
    // Byte 2 is the first one behind the definition number.
    EXPECT_EQ(Doc().records[Id(20, 2)][2], 0xA2);  // the uninterpreted bytes go along
    EXPECT_TRUE(target.GetEntryFlag(FX_ENTRY_ARTICULATION));
    EXPECT_EQ(Definitions(10), (std::vector<int16_t>{5, 3, 7}));  // the source keeps its own

    // Everything present already: nothing copied, the flag not touched.
    targetRecord.flags = FX_ENTRY_NOTE;
    EXPECT_EQ(target.AddArticulations(&source, true), 0);
    EXPECT_FALSE(target.GetEntryFlag(FX_ENTRY_ARTICULATION));
    // One copy sets it.
    EXENTRY oneRecord = MakeEntry(40);
    oneRecord.flags = FX_ENTRY_NOTE;
    FCNoteEntry one(&oneRecord, nullptr);
    PutArticulations(40, {5, 3});
    EXPECT_EQ(one.AddArticulations(&source, true), 1);
    EXPECT_EQ(Definitions(40), (std::vector<int16_t>{5, 3, 7}));
    EXPECT_TRUE(one.GetEntryFlag(FX_ENTRY_ARTICULATION));

    // Without skipping, from the source's cache.
    EXENTRY thirdRecord = MakeEntry(30);
    FCNoteEntry third(&thirdRecord, nullptr);
    PutArticulations(30, {1});
    // The cache holds 5, 3, 7. Storing 8 at incident 0 afterwards makes the document read 8, 3, 7,
    // so the result shows which of the two was used.
    source.CacheArticulations();
    ASSERT_NE(source.GetArticulationCache(), nullptr);
    PutArticulations(10, {8});  // stored after the cache was made: the cache is what is copied
    EXPECT_EQ(third.AddArticulations(&source, false), 3);
    EXPECT_EQ(Definitions(30), (std::vector<int16_t>{1, 5, 3, 7}));

    // An entry without an entry number takes nothing.
    EXENTRY unnumbered = MakeEntry(0);
    FCNoteEntry fresh(&unnumbered, nullptr);
    Host().ClearLog();
    EXPECT_EQ(fresh.AddArticulations(&source, false), 0);
    EXPECT_TRUE(Host().Log().empty());
    EXPECT_FALSE(fresh.GetEntryFlag(FX_ENTRY_ARTICULATION));
}

TEST_F(ArticulationTest, CachingKeepsTheFormerCacheWhenNothingLoads) {
    EXENTRY record = MakeEntry(50);
    FCNoteEntry entry(&record, nullptr);
    // With no records and no earlier cache, the cache pointer stays null instead of pointing to an
    // empty collection.
    entry.CacheArticulations();
    EXPECT_EQ(entry.GetArticulationCache(), nullptr);

    PutArticulations(50, {4, 6});
    entry.CacheArticulations();
    // The getter returns a base type, so the cast also checks that the cache really is an
    // articulation collection.
    auto* cache = dynamic_cast<FCArticulations*>(entry.GetArticulationCache());
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->GetCount(), 2);
    EXPECT_EQ(cache->GetItemAt(1)->GetID(), 6);

    // Both records go, so the next load finds nothing. The same pointer must come back afterwards:
    // an empty load does not replace the collection, and a caller still holding it keeps a valid
    // object.
    Doc().records.erase(Id(50, 0));
    Doc().records.erase(Id(50, 1));
    entry.CacheArticulations();
    EXPECT_EQ(entry.GetArticulationCache(), cache);
}

}  // namespace
