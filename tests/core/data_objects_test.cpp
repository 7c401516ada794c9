/*
 * Checks how record objects load, step, save, clone and free their data under the different key
 * schemes. A typical test plants raw bytes in the host's document with Put, drives one object
 * through its calls, then looks at the object, the stored bytes and the log of host calls. The
 * small classes at the top give each scheme a tag and a buffer, embedded or on the heap, so that
 * the scheme's own key handling is what the tests see. Later tests turn to the flag helpers for
 * unaligned words and to two preference classes, one of them built from an older record under
 * another tag. ClearLog marks the point from which a test counts host calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "abi/layout.h"
#include "framework/core/prefs.h"
#include "hostcall/pref_maps.h"
#include "support/host_fixture.h"

namespace {

// A tiny record class per key scheme: an 8-byte record embedded in the object.
template <class Scheme, uint32_t kTag>
class Tiny : public Scheme {
public:
    uint32_t Tag() override { return kTag; }
    // Must agree with the length of `record` and with the 8 in CloneMemoryFrom, since all three
    // describe the same embedded array.
    int32_t DataSizeLoad() override { return 8; }
    // Hands out the embedded array, so the object owns no heap memory for its record and the
    // pointer is good for as long as the object lives.
    void* Allocate() override { return record; }
    __FCBaseData* CreateObject() override { return new Tiny; }
    // The cast is not checked at run time: `other` must be the same instantiation of Tiny, as it
    // is when the target was made by CreateObject.
    void CloneMemoryFrom(__FCBaseData* other) override {
        this->CloneEmbedded(static_cast<Tiny*>(other)->record, record, 8);
    }
    uint8_t record[8] = {};
};

// The tags of the classes below run on from this one, so kOtherTag + 1 is the tag of TinyInci. The
// stepping test uses that for a neighbouring record of another kind.
constexpr uint32_t kOtherTag = 0x54535431u;  // 'TST1'
using TinyOther = Tiny<__FCNoInciOther, kOtherTag>;
using TinyInci = Tiny<__FCInciOther, 0x54535432u>;
using TinyPrefs = Tiny<__FCPrefsBase, 0x54535433u>;
using TinyGlobal = Tiny<__FCGlobals, 0x54535434u>;
// The detail scheme leaves walking to its concrete classes.
class DetailScheme : public __FCNoInciDetail {
public:
    // Reports no record; the detail tests name the item and the second record in Load instead.
    bool LoadFirst() override { return false; }
};
using TinyDetail = Tiny<DetailScheme, 0x54535435u>;

// A record of varying size on the heap, sized by `loadSize` at each load.
class TinyDynamic : public __FCNoInciOther {
public:
    // delete[] does nothing with a null pointer, so an object that never held a record can be
    // destroyed as well.
    ~TinyDynamic() override { delete[] static_cast<uint8_t*>(GetDataPtr()); }
    uint32_t Tag() override { return 0x54535436u; }
    int32_t DataSizeLoad() override { return loadSize; }
    // Logs the size asked for, which lets a test check both how often and with what sizes the base
    // class allocated. The trailing parentheses fill the new bytes with zeros.
    void* Allocate() override {
        allocated.push_back(loadSize);
        return new uint8_t[size_t(loadSize)]();
    }
    // The counter tells a buffer that was replaced from one that was kept.
    void Deallocate() override {
        ++deallocations;
        delete[] static_cast<uint8_t*>(GetDataPtr());
        SetDataSize(0);
    }
    // Selects the path that frees and allocates at each load. The fixed-size classes above leave
    // this alone and keep one buffer across loads.
    bool IsDynamicSize() override { return true; }
    __FCBaseData* CreateObject() override { return new TinyDynamic; }

    // Has to be set before Load to the size of the record about to be read, because Allocate takes
    // its length from here.
    int32_t loadSize = 8;
    std::vector<int32_t> allocated;
    int deallocations = 0;
};

class DataObjects : public HostTest {
protected:
    // Every byte of the record gets the same value, so reading any one byte tells which record was
    // loaded. An existing record under the same key is replaced.
    void Put(uint32_t tag, int16_t w0, int16_t w1, uint8_t fill, size_t size = 8, int16_t w2 = 0) {
        Doc().records[host::MakeRecordId(tag, w0, w1, w2)] = std::vector<uint8_t>(size, fill);
    }
    // Uses find because operator[] would add an empty record and make a missing one look stored. A
    // null result means nothing is stored under the key.
    const std::vector<uint8_t>* Stored(uint32_t tag, int16_t w0, int16_t w1 = 0, int16_t w2 = 0) {
        auto it = Doc().records.find(host::MakeRecordId(tag, w0, w1, w2));
        return it == Doc().records.end() ? nullptr : &it->second;
    }
    // Unlike Stored, this would add an empty record if there were none. Tests that index it
    // without calling assign first rely on the document holding at least 12 bytes there.
    std::vector<uint8_t>& Ot41() { return Doc().records[host::MakeRecordId(OlderTag('4', '1'), -2, 0)]; }
};

TEST_F(DataObjects, SaveWithoutARecordMakesNoHostCall) {
    TinyOther fresh;
    EXPECT_FALSE(fresh.Save());
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0);
}

TEST_F(DataObjects, RefusedLoadKeepsTheBufferAndHoldsNoRecord) {
    Put(kOtherTag, 1, 0, 0x42);
    TinyOther object;
    ASSERT_TRUE(object.Load(1));
    EXPECT_EQ(object.GetDataSize(), 8);
    void* buffer = object.GetDataPtr();
    EXPECT_EQ(buffer, object.record);
    // Nothing is stored as item 2. The refusal sets the size to 0, which is how the object shows
    // that it holds no record, while its pointer, bytes and key stay.
    EXPECT_FALSE(object.Load(2));
    EXPECT_EQ(object.GetDataSize(), 0);
    EXPECT_EQ(object.GetDataPtr(), buffer);
    EXPECT_EQ(object.record[0], 0x42) << "the bytes stay as they were";
    EXPECT_EQ(object.GetItemNo(), 2) << "the key stays as the load set it";
    // The size of 0 stops Save before it reaches the host. Otherwise the stale 0x42 bytes would be
    // written as item 2, because the key already names it.
    EXPECT_FALSE(object.Save());
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0);

    // A successful load is needed first: after the refusal the object has no record that SaveAs
    // could store.
    ASSERT_TRUE(object.Load(1));
    ASSERT_TRUE(object.SaveAs(6));  // stored as item 6, its second word 0
    EXPECT_EQ(object.GetItemNo(), 6);
    ASSERT_NE(Stored(kOtherTag, 6), nullptr);
    EXPECT_EQ(Stored(kOtherTag, 6)->at(0), 0x42);
    object.ClearData();  // lets go of the record and its size
    EXPECT_EQ(object.GetDataPtr(), nullptr);
    EXPECT_EQ(object.GetDataSize(), 0);
}

// The plain incident scheme: Load(item, incident) only.
class PlainInci : public __FCInci {
public:
    uint32_t Tag() override { return 0x54535437u; }
    int32_t DataSizeLoad() override { return 8; }
    void* Allocate() override { return record; }
    __FCBaseData* CreateObject() override { return new PlainInci; }
    bool LoadFirst() override { return Load(1, 0); }
    uint8_t record[8] = {};
};

TEST_F(DataObjects, AFixedSizeRecordKeepsItsBufferAcrossLoads) {
    // Replaces the freeing step with a bare counter, so that a call of it shows up even though an
    // embedded record has nothing to free.
    struct Counting : TinyOther {
        void Deallocate() override { ++deallocations; }
        int deallocations = 0;
    };
    Put(kOtherTag, 1, 0, 0x01);
    Put(kOtherTag, 2, 0, 0x02);
    Counting object;
    ASSERT_TRUE(object.Load(1));
    ASSERT_TRUE(object.Load(2));
    // The refused load is part of the check: it must not free the buffer either.
    EXPECT_FALSE(object.Load(3));
    EXPECT_EQ(object.deallocations, 0);
    EXPECT_EQ(object.GetDataPtr(), object.record);
}

TEST_F(DataObjects, PlainIncidentLoadsItemAndIncident) {
    Put(0x54535437u, 5, 2, 0x52);
    // With both orders stored, an object that swapped its key words would still load something,
    // but the byte would be 0x25 instead of 0x52.
    Put(0x54535437u, 2, 5, 0x25);  // the words the other way round
    PlainInci inci;
    ASSERT_TRUE(inci.Load(5, 2));
    EXPECT_EQ(inci.KeyWord(0), 5);
    EXPECT_EQ(inci.KeyWord(1), 2);
    EXPECT_EQ(inci.record[0], 0x52);
}

TEST_F(DataObjects, DetailKeysClearTheThirdWordWhateverWasThere) {
    Put(0x54535435u, 3, 4, 0x34);
    Put(0x54535435u, 3, 4, 0x77, 8, 9);  // the same item and second record under word 2 = 9
    TinyDetail detail;
    // A leftover third word. If Load did not clear it, the key would be 3,4,9 and the 0x77 record
    // would come back.
    detail.SetKeyWord(2, 9);
    ASSERT_TRUE(detail.Load(3, 4));
    EXPECT_EQ(detail.KeyWord(2), 0);
    EXPECT_EQ(detail.record[0], 0x34);
    // Set again because the load has just cleared it; SaveNew has to clear it on its own.
    detail.SetKeyWord(2, 9);
    ASSERT_TRUE(detail.SaveNew(6));
    EXPECT_EQ(detail.KeyWord(0), 6);
    EXPECT_EQ(detail.KeyWord(2), 0);
}

TEST_F(DataObjects, LoadNextStepsOverGapsAndStopsAtTheLastRecord) {
    Put(kOtherTag, 1, 0, 0x01);
    Put(kOtherTag, 5, 0, 0x05);
    Put(kOtherTag + 1, 6, 0, 0x06);  // another tag: never reached
    TinyOther object;
    ASSERT_TRUE(object.LoadFirst());
    // Items 2 to 4 do not exist, yet one call gets from 1 to 5, since the host looks for the next
    // record instead of the object counting up.
    ASSERT_TRUE(object.LoadNext());
    EXPECT_EQ(object.GetItemNo(), 5);
    EXPECT_EQ(object.record[0], 0x05);
    EXPECT_FALSE(object.LoadNext());
    // This differs from a refused Load, which leaves the size at 0: a step that finds nothing
    // changes neither size nor bytes.
    EXPECT_EQ(object.GetDataSize(), 8) << "the record held before the call stays";
    EXPECT_EQ(object.record[0], 0x05);
    // Each step passes no buffer and size 0.
    int steps = 0;
    // Two steps are expected in the log, the one that found item 5 and the one that found nothing.
    for (const host::Call& call : Host().Log()) {
        if (call.name != "FX_NextEData") continue;
        ++steps;
        EXPECT_NE(call.detail.find(" size=0 "), std::string::npos) << call.detail;
    }
    EXPECT_EQ(steps, 2);
}

TEST_F(DataObjects, CreateCloneCopiesKeyCustomTagAndBytesButNotUserData) {
    Put(kOtherTag, 3, 0, 0x33);
    TinyOther object;
    ASSERT_TRUE(object.Load(3));
    object.SetCustomTag(0x12345678u);
    int marker = 0;
    object.SetUserData(&marker);
    std::unique_ptr<__FCBaseData> clone(object.CreateClone());
    // The cast succeeds only if CreateClone made an object of the same class through CreateObject.
    auto* tiny = dynamic_cast<TinyOther*>(clone.get());
    ASSERT_NE(tiny, nullptr);
    // The key is 8 bytes long: four words of 16 bits.
    EXPECT_EQ(std::memcmp(tiny->GetKey(), object.GetKey(), 8), 0);
    EXPECT_EQ(tiny->GetCustomTag(), 0x12345678u);
    EXPECT_EQ(tiny->GetDataSize(), 8);
    EXPECT_EQ(tiny->GetDataPtr(), tiny->record) << "its own embedded record";
    EXPECT_EQ(tiny->record[7], 0x33);
    EXPECT_EQ(tiny->GetUserData(), nullptr);
    // Only the clone's copy is changed. Since the key was copied too, saving it replaces item 3,
    // although the original object still holds 0x33.
    tiny->record[0] = 0x99;
    EXPECT_TRUE(tiny->Save());
    EXPECT_EQ((*Stored(kOtherTag, 3))[0], 0x99) << "saved under the same key";
}

TEST_F(DataObjects, DynamicRecordIsFreedAndSizedAnewAtEachLoadAndClone) {
    Put(0x54535436u, 1, 0, 0x11, 8);
    Put(0x54535436u, 2, 0, 0x22, 20);
    TinyDynamic object;
    ASSERT_TRUE(object.Load(1));
    EXPECT_EQ(object.deallocations, 0) << "nothing to free before the first load";
    // Item 2 is 20 bytes long, so the size is raised before the load that allocates for it.
    object.loadSize = 20;
    ASSERT_TRUE(object.Load(2));
    EXPECT_EQ(object.deallocations, 1) << "the old buffer is freed first";
    EXPECT_EQ(object.allocated, (std::vector<int32_t>{8, 20}));
    EXPECT_EQ(object.GetDataSize(), 20);
    EXPECT_EQ(static_cast<uint8_t*>(object.GetDataPtr())[19], 0x22);

    std::unique_ptr<TinyDynamic> clone(static_cast<TinyDynamic*>(object.CreateClone()));
    EXPECT_EQ(clone->GetDataSize(), 20);
    EXPECT_NE(clone->GetDataPtr(), object.GetDataPtr());
    EXPECT_EQ(static_cast<uint8_t*>(clone->GetDataPtr())[19], 0x22);
    EXPECT_EQ(clone->deallocations, 0);
    clone->CloneFrom(&object);
    EXPECT_EQ(clone->deallocations, 1) << "a clone into a held heap record frees that record first";
    EXPECT_EQ(clone->GetDataSize(), 20);
    // Freeing the target first would destroy the source when both are the same object, so the copy
    // has to notice this case and leave the record alone.
    clone->CloneFrom(clone.get());
    EXPECT_EQ(clone->deallocations, 1) << "a copy of itself keeps its record";
    EXPECT_EQ(static_cast<uint8_t*>(clone->GetDataPtr())[19], 0x22);

    TinyDynamic empty;  // holds no record: neither does its clone
    std::unique_ptr<__FCBaseData> none(empty.CreateClone());
    EXPECT_EQ(none->GetDataPtr(), nullptr);
    EXPECT_EQ(none->GetDataSize(), 0);
}

TEST_F(DataObjects, LoadFirstRecordNumbersOfEachScheme) {
    const struct {
        const char* name;
        std::function<bool()> loadFirst;
        const char* loaded;  // key of the host load, "" for none
    } cases[] = {
        {"prefs", [] { return TinyPrefs().LoadFirst(); }, "tag=54535433 key=1,0,0,0"},
        {"globals", [] { return TinyGlobal().LoadFirst(); }, "tag=54535434 key=0,0,0,0"},
        {"no incident", [] { return TinyOther().LoadFirst(); }, "tag=54535431 key=1,0,0,0"},
        {"incident", [] { return TinyInci().LoadFirst(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host().ClearLog();
        // Each scheme's record is present in every round, so a refusal comes from the scheme and
        // not from an empty document.
        Put(0x54535433u, 1, 0, 1);
        Put(0x54535434u, 0, 0, 1);
        Put(kOtherTag, 1, 0, 1);
        Put(0x54535432u, 0, 0, 1);
        EXPECT_EQ(c.loadFirst(), *c.loaded != '\0');
        // Counting all loads, not just the expected one, also rules out that a scheme tries other
        // numbers first.
        EXPECT_EQ(Host().Calls("FX_LoadEData"), *c.loaded ? 1 : 0);
        if (*c.loaded) {
            EXPECT_EQ(Host().Calls("FX_LoadEData", c.loaded), 1);
        }
    }
}

TEST_F(DataObjects, SaveNewWithoutDataIsRefusedWithoutAHostCall) {
    // Fresh objects have a size of 0. The refusal comes from the object itself, as no create call
    // reaches the host.
    EXPECT_FALSE(TinyOther().SaveNew());
    EXPECT_FALSE(TinyInci().SaveNew(4));
    EXPECT_FALSE(TinyDetail().SaveNew(4));
    EXPECT_EQ(Host().Calls("FX_CreateEData"), 0);
}

TEST_F(DataObjects, SaveNewLetsTheHostChooseTheNumber) {
    Put(kOtherTag, 1, 0, 0x11);
    Put(kOtherTag, 2, 0, 0x22);
    TinyOther other;
    ASSERT_TRUE(other.Load(1));
    ASSERT_TRUE(other.SaveNew());
    // The key words of -1 leave the number to the host. Items 1 and 2 are taken, so the new record
    // becomes item 3 and the object takes that number over.
    EXPECT_EQ(Host().Calls("FX_CreateEData", "tag=54535431 key=-1,-1,0,0"), 1);
    EXPECT_EQ(other.GetItemNo(), 3);
    ASSERT_NE(Stored(kOtherTag, 3), nullptr);
    EXPECT_EQ((*Stored(kOtherTag, 3))[0], 0x11);

    Put(0x54535432u, 7, 0, 0x70);
    Put(0x54535432u, 7, 1, 0x71);
    TinyInci inci;
    ASSERT_TRUE(inci.Load(7, 1));
    // Here the caller fixes the item and the host picks the incident: 7,0 and 7,1 exist, so it is
    // 2.
    ASSERT_TRUE(inci.SaveNew(7));
    EXPECT_EQ(inci.KeyWord(0), 7);
    EXPECT_EQ(inci.KeyWord(1), 2) << "the next free incident of item 7";
    ASSERT_NE(Stored(0x54535432u, 7, 2), nullptr);

    Put(0x54535435u, 9, 0, 0x90);
    TinyDetail detail;
    ASSERT_TRUE(detail.Load(9, 0));
    ASSERT_TRUE(detail.SaveNew(9));
    EXPECT_EQ(detail.KeyWord(1), 1);
    EXPECT_NE(Stored(0x54535435u, 9, 1), nullptr);

    // A record of one byte is a record.
    Put(0x54535436u, 4, 0, 0x44, 1);
    TinyDynamic one;
    one.loadSize = 1;
    ASSERT_TRUE(one.Load(4));
    ASSERT_EQ(one.GetDataSize(), 1);
    EXPECT_TRUE(one.Save());
    ASSERT_TRUE(one.SaveNew());
    // A missing record counts as size 0, so the check fails with a message instead of reading
    // through a null pointer.
    EXPECT_EQ(Stored(0x54535436u, one.GetItemNo()) ? Stored(0x54535436u, one.GetItemNo())->size() : 0u, 1u);
    std::unique_ptr<__FCBaseData> copy(one.CreateClone());  // and is cloned as one
    ASSERT_EQ(copy->GetDataSize(), 1);
    EXPECT_EQ(static_cast<uint8_t*>(copy->GetDataPtr())[0], 0x44);
}

TEST_F(DataObjects, Set16BitFlagAtAnyAlignment) {
    const struct {
        uint16_t word;
        bool set;
        uint16_t expected;
    } cases[] = {{0x0031, false, 0x0011}, {0x0011, true, 0x0031}, {0x0031, true, 0x0031}, {0x0011, false, 0x0011}};
    for (const auto& c : cases) {
        // The word sits at the odd offset 1 between two guard bytes, which would change if the
        // helper wrote more than two bytes.
        uint8_t bytes[4] = {0xEE, 0, 0, 0xEE};
        std::memcpy(bytes + 1, &c.word, 2);
        __FCBase::Set16BitFlag(reinterpret_cast<unsigned short*>(bytes + 1), 0x0020, c.set);
        uint16_t out;
        std::memcpy(&out, bytes + 1, 2);
        // The mask 0x0020 is bit 5: clearing it turns 0x0031 into 0x0011, setting it does the
        // reverse, and repeating either changes nothing.
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(bytes[0], 0xEE);
        EXPECT_EQ(bytes[3], 0xEE);
    }
}

TEST_F(DataObjects, RecordFlag32AtAnyAlignment) {
    uint8_t bytes[6] = {0xEE, 0x01, 0x00, 0x00, 0x80, 0xEE};  // 0x80000001 at offset 1
    EXPECT_TRUE(RecordFlag32(bytes + 1, 0x80000000u));
    EXPECT_TRUE(RecordFlag32(bytes + 1, 0x00000001u));
    EXPECT_FALSE(RecordFlag32(bytes + 1, 0x00010000u));
    SetRecordFlag32(bytes + 1, 0x00010000u, true);
    SetRecordFlag32(bytes + 1, 0x00000001u, false);
    // From 0x80000001, setting 0x00010000 and clearing 0x00000001 gives 0x80010000; the top bit is
    // untouched.
    EXPECT_EQ(LoadAt<uint32_t>(bytes + 1), 0x80010000u);
    EXPECT_TRUE(RecordFlag32(bytes + 1, 0x00010000u));
    EXPECT_EQ(bytes[0], 0xEE);
    EXPECT_EQ(bytes[5], 0xEE);
}

// ---- preferences ----

TEST_F(DataObjects, MiscPrefsFixedRestsFlagComesFromTheOlderRecord) {
    const struct {
        // 0x00DF has every bit of the low byte except 0x20, so reading any other of those bits
        // would give the wrong answer.
        uint16_t word1;
        bool fixed;
    } cases[] = {{0x0020, true}, {0x00DF, false}, {0x0000, false}, {0xFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word1);
        Ot41().assign(12, 0);
        // Word 1 of the older record starts at byte 2, as each word takes two bytes.
        std::memcpy(Ot41().data() + 2, &c.word1, 2);
        FCMiscDocPrefs prefs;
        EXPECT_EQ(prefs.GetDataPtr(), nullptr);
        ASSERT_TRUE(prefs.Load(1));
        EXPECT_NE(prefs.GetDataPtr(), nullptr);
        // The object presents 104 bytes although the stored record behind it has only 12.
        EXPECT_EQ(prefs.GetDataSize(), 104);
        EXPECT_EQ(prefs.GetFixedRests(), c.fixed);
    }
}

TEST_F(DataObjects, MiscPrefsFollowTheBuildersRestOption) {
    Build().RestsFloat(false);
    FCMiscDocPrefs prefs;
    ASSERT_TRUE(prefs.LoadFirst());
    EXPECT_TRUE(prefs.GetFixedRests());
    Build().RestsFloat(true);
    // The same object is loaded again: it must read the older record afresh and not answer from
    // what it held.
    ASSERT_TRUE(prefs.LoadFirst());
    EXPECT_FALSE(prefs.GetFixedRests());
}

TEST_F(DataObjects, MiscPrefsSaveWritesBackOnlyTheChangedOlderRecord) {
    FCMiscDocPrefs prefs;
    ASSERT_TRUE(prefs.Load(1));
    Host().ClearLog();
    // Having nothing to write counts as success, so callers need not ask first whether something
    // changed.
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0) << "nothing changed";

    prefs.SetFixedRests(true);
    Host().ClearLog();
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 1);
    EXPECT_EQ(Host().Calls("FX_SaveEData", "tag=6F743431 key=-2,0,0,0 size=12"), 1);
    // The flag 0x20 lies in the low byte of word 1, which is byte 2 of the record.
    EXPECT_EQ(Ot41()[2], 0x20);

    FCMiscDocPrefs reloaded;
    ASSERT_TRUE(reloaded.Load(1));
    EXPECT_TRUE(reloaded.GetFixedRests());
}

TEST_F(DataObjects, MiscPrefsCloneHoldsTheRecordInItsOwnBuffer) {
    Ot41()[2] = 0x20;
    // Byte 11 is the high byte of word 5. With the word placed at offset 64, it appears at byte 65
    // of the loaded record.
    Ot41()[11] = 0x7A;  // word 5: offset 64
    FCMiscDocPrefs prefs;
    ASSERT_TRUE(prefs.Load(1));
    std::unique_ptr<__FCBaseData> clone(prefs.CreateClone());
    EXPECT_STREQ(clone->ClassName(), "FCMiscDocPrefs");
    EXPECT_EQ(clone->GetDataSize(), 104);
    EXPECT_NE(clone->GetDataPtr(), prefs.GetDataPtr());
    EXPECT_EQ(std::memcmp(clone->GetDataPtr(), prefs.GetDataPtr(), 104), 0);
    EXPECT_TRUE(static_cast<FCMiscDocPrefs*>(clone.get())->GetFixedRests());
    EXPECT_EQ(static_cast<uint8_t*>(clone->GetDataPtr())[65], 0x7A);
}

TEST_F(DataObjects, MappedPrefsDoNotStepUnderTheirOwnTag) {
    // A record stored under the preference's own tag must not be found by stepping.
    Put(FX_TAG_MISC_DOC_PREFS, 2, 0, 0x01, 104);
    FCMiscDocPrefs prefs;
    ASSERT_TRUE(prefs.Load(1));
    Host().ClearLog();
    EXPECT_FALSE(prefs.LoadNext());
    EXPECT_EQ(Host().Calls("FX_NextEData"), 0);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=70664D53"), 0);
    EXPECT_FALSE(prefs.GetFixedRests()) << "the loaded record stays";

    Put(FX_TAG_GENERAL_PREFS, 1, 0, 0x05, 66);
    Put(FX_TAG_GENERAL_PREFS, 3, 0, 0x06, 66);
    FCGeneralPrefs general;
    ASSERT_TRUE(general.LoadFirst());
    Host().ClearLog();
    ASSERT_TRUE(general.LoadNext()) << "a preference without a map steps through the host";
    EXPECT_EQ(Host().Calls("FX_NextEData", "tag=70666770"), 1);
    // Byte 65 is the last of the 66, so this also shows that the whole record arrived. Item 2 is
    // missing and was stepped over.
    EXPECT_EQ(static_cast<uint8_t*>(general.GetDataPtr())[65], 0x06);
}

TEST_F(DataObjects, GeneralPrefsGoToTheHostWithTheirOwnVersion) {
    Put(FX_TAG_GENERAL_PREFS, 1, 0, 0x05, 66);
    FCGeneralPrefs prefs;
    EXPECT_STREQ(prefs.ClassName(), "FCGeneralPrefs");
    ASSERT_TRUE(prefs.LoadFirst());
    EXPECT_EQ(prefs.GetDataSize(), 66);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=70666770 key=1,0,0,0 size=66 version=0D000000"), 1);
    // The record is filled with 0x05, so any 16-bit word in it reads as 0x0505.
    EXPECT_EQ(prefs.GetPitchOffset(), 0x0505);
    // As a 16-bit word -2 is 0xFFFE, stored low byte first: 0xFE at offset 40 and 0xFF at 41. Byte
    // 39 must keep its 0x05.
    prefs.SetPitchOffset(-2);  // the word at offset 40
    EXPECT_EQ(static_cast<uint8_t*>(prefs.GetDataPtr())[40], 0xFE);
    EXPECT_EQ(static_cast<uint8_t*>(prefs.GetDataPtr())[41], 0xFF);
    EXPECT_EQ(static_cast<uint8_t*>(prefs.GetDataPtr())[39], 0x05);
    EXPECT_EQ(prefs.GetPitchOffset(), -2);
    prefs.SetPitchOffset(0x0505);
    std::unique_ptr<__FCBaseData> clone(prefs.CreateClone());
    EXPECT_EQ(clone->GetDataSize(), 66);
    EXPECT_EQ(static_cast<uint8_t*>(clone->GetDataPtr())[65], 0x05);
}

}  // namespace
