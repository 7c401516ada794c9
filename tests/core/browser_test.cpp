/*
 * Drives a record browser against a scripted host document and checks which records it visits, in
 * what order, and which handler hooks run around the visits. Each test puts small records into the
 * document, lets an ItemBrowser make ItemRecord objects for them, and passes a Script handler that
 * logs its calls and answers as told. The logs are compared whole, so an extra, missing or
 * reordered hook fails a case. A live-object count, checked after each test, shows that walks
 * destroy what they make and that found objects pass to the caller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/browsers.h"
#include "support/host_fixture.h"

namespace {

constexpr uint32_t kTag = 0x74734252;  // 'tsBR'

// A record keyed by item number alone; its 2 bytes hold the item number again, so that a visit
// shows which record the object held.
class ItemRecord : public __FCNoInciOther {
public:
    uint32_t Tag() override { return kTag; }
    int32_t DataSizeLoad() override { return sizeof record_; }
    // The buffer is a member, so it lives and dies with the object and needs no release of its
    // own.
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new ItemRecord; }
    void CloneMemoryFrom(__FCBaseData* other) override {
        // A source that holds no data leaves the zeroed buffer as it is, and Stored() then answers
        // 0.
        if (other->GetDataPtr()) CloneEmbedded(other->GetDataPtr(), record_, DataSizeLoad());
    }
    // Low byte first, the order in which Items() writes it: item 258 is stored as 2, 1 and read
    // back as 2 | (1 << 8).
    int Stored() const { return record_[0] | (record_[1] << 8); }
    // Raised by the constructor and lowered by the destructor; TearDown expects it to be back at
    // 0.
    static int live;
    ItemRecord() { ++live; }
    ~ItemRecord() override { --live; }

private:
    uint8_t record_[2] = {};
};
int ItemRecord::live = 0;

class ItemBrowser : public __FCBrowserNoInciOther {
public:
    __FCBaseData* CreateAnObject() override { return new ItemRecord; }
};

// Logs every handler operation in call order ("Iterate 2" names the record visited) and
// answers from a script.
class Script : public FCIteratorHandler {
public:
    bool PreProcess() override {
        Log("PreProcess");
        return pre;
    }
    bool PreProcessIfExist() override {
        Log("PreProcessIfExist");
        return preIfExist;
    }
    void PostProcess() override { Log("PostProcess"); }
    void PostProcessIfExist() override { Log("PostProcessIfExist"); }
    bool Iterate(__FCBase* o) override {
        const int item = static_cast<ItemRecord*>(o)->Stored();
        // Logged before the answer is given, so the record that stops a walk is in the log though
        // the walk does not count it.
        Log("Iterate " + std::to_string(item));
        return item != stopAt;
    }
    bool Match(__FCBase* o) override {
        const int item = static_cast<ItemRecord*>(o)->Stored();
        Log("Match " + std::to_string(item));
        return item == wanted;
    }
    void Log(const std::string& s) { calls.push_back(s); }

    bool pre = true;
    bool preIfExist = true;
    int stopAt = -1;  // Iterate answers false for this record
    int wanted = -1;  // Match answers true for this record
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class BrowserTest : public HostTest {
protected:
    // Adds to the records already there; a test that runs several cases clears the document first.
    void Items(std::initializer_list<int16_t> items) {
        for (int16_t item : items)
            Doc().records[host::MakeRecordId(kTag, item, 0)] = {uint8_t(item & 0xFF), uint8_t(item >> 8)};
    }
    // Runs after the test body, when its local browsers are gone, so an object still counted here
    // is one that nobody deleted.
    void TearDown() override { EXPECT_EQ(ItemRecord::live, 0) << "a walk kept an object"; }
};

// The count is the number of visits answered true: with items 1, 2, 5 and a stop at 2 it is 1. A
// stopped walk still runs both post hooks. A false PreProcessIfExist skips the visits and
// PostProcessIfExist but not PostProcess, while a false PreProcess ends everything at once.
// Without item 1 the walk takes the document as empty, even if items 2 and 3 exist.
TEST_F(BrowserTest, ForEachCallSequences) {
    struct Case {
        const char* name;
        std::initializer_list<int16_t> items;
        bool pre, preIfExist;
        int stopAt;
        int count;
        Calls calls;
    };
    const Case cases[] = {
        {"items 1 2 5",
         {1, 2, 5},
         true,
         true,
         -1,
         3,
         {"PreProcess", "PreProcessIfExist", "Iterate 1", "Iterate 2", "Iterate 5", "PostProcessIfExist",
          "PostProcess"}},
        {"Iterate false at the first",
         {1, 2, 5},
         true,
         true,
         1,
         0,
         {"PreProcess", "PreProcessIfExist", "Iterate 1", "PostProcessIfExist", "PostProcess"}},
        {"Iterate false at the second",
         {1, 2, 5},
         true,
         true,
         2,
         1,
         {"PreProcess", "PreProcessIfExist", "Iterate 1", "Iterate 2", "PostProcessIfExist", "PostProcess"}},
        {"PreProcess false", {1, 2, 5}, false, true, -1, 0, {"PreProcess"}},
        {"PreProcessIfExist false", {1, 2, 5}, true, false, -1, 0, {"PreProcess", "PreProcessIfExist", "PostProcess"}},
        {"no records", {}, true, true, -1, 0, {"PreProcess", "PostProcess"}},
        {"item 1 absent", {2, 3}, true, true, -1, 0, {"PreProcess", "PostProcess"}},
    };
    for (const Case& k : cases) {
        Doc().records.clear();
        Items(k.items);
        Script handler;
        handler.pre = k.pre;
        handler.preIfExist = k.preIfExist;
        handler.stopAt = k.stopAt;
        ItemBrowser browser;
        // The host's call counter runs on across the cases, so the check below compares it with
        // its value before this walk.
        const int loadsBefore = Host().Calls("FX_LoadEData");
        EXPECT_EQ(browser.ForEach(&handler), k.count) << k.name;
        EXPECT_EQ(handler.calls, k.calls) << k.name;
        if (!k.pre) {
            EXPECT_EQ(Host().Calls("FX_LoadEData"), loadsBefore) << "no object is made";
        }
    }
}

// The two ways out run different hooks: a match ends with PostProcessIfExist alone, and a search
// that visits every record without a match ends with PostProcess alone. ForEach, in contrast, runs
// both.
TEST_F(BrowserTest, FindFirstCallSequences) {
    struct Case {
        const char* name;
        std::initializer_list<int16_t> items;
        bool pre, preIfExist;
        int wanted;
        int found;  // item of the record returned; 0: null
        Calls calls;
    };
    const Case cases[] = {
        {"match at the second",
         {1, 2, 5},
         true,
         true,
         2,
         2,
         {"PreProcess", "PreProcessIfExist", "Match 1", "Match 2", "PostProcessIfExist"}},
        {"no match",
         {1, 2, 5},
         true,
         true,
         9,
         0,
         {"PreProcess", "PreProcessIfExist", "Match 1", "Match 2", "Match 5", "PostProcess"}},
        {"PreProcess false", {1, 2, 5}, false, true, 1, 0, {"PreProcess"}},
        {"PreProcessIfExist false", {1, 2, 5}, true, false, 1, 0, {"PreProcess", "PreProcessIfExist", "PostProcess"}},
        {"no records", {}, true, true, 1, 0, {"PreProcess", "PostProcess"}},
    };
    for (const Case& k : cases) {
        Doc().records.clear();
        Items(k.items);
        Script handler;
        handler.pre = k.pre;
        handler.preIfExist = k.preIfExist;
        handler.wanted = k.wanted;
        ItemBrowser browser;
        __FCBaseData* found = browser.FindFirst(&handler);
        EXPECT_EQ(handler.calls, k.calls) << k.name;
        if (k.found == 0) {
            EXPECT_EQ(found, nullptr) << k.name;
        } else {
            ASSERT_NE(found, nullptr) << k.name;
            auto* record = static_cast<ItemRecord*>(found);
            EXPECT_EQ(record->Stored(), k.found);
            EXPECT_EQ(record->GetItemNo(), k.found);
            EXPECT_EQ(record->GetDataSize(), 2);
        }
        // Null in the cases that find nothing, which delete accepts.
        delete found;  // the caller's
    }
}

TEST_F(BrowserTest, DefaultHandlerCountsEveryRecordAndFindsNothing) {
    Items({1, 2, 5});
    FCIteratorHandler handler;
    ItemBrowser browser;
    EXPECT_EQ(browser.ForEach(&handler), 3);
    EXPECT_EQ(browser.FindFirst(&handler), nullptr);
}

// The start item must exist itself: from 3 nothing is visited although item 5 follows. After the
// start, gaps are stepped over, so from 2 the walk goes on to 5.
TEST_F(BrowserTest, ToEndFromWalksWithoutPreOrPostProcessing) {
    Items({1, 2, 5});
    struct Case {
        unsigned short item;
        int stopAt;
        int count;
        Calls calls;
    };
    const Case cases[] = {
        {2, -1, 2, {"Iterate 2", "Iterate 5"}},
        {3, -1, 0, {}},  // item 3 does not load
        {1, 2, 1, {"Iterate 1", "Iterate 2"}},
        {5, -1, 1, {"Iterate 5"}},
    };
    for (const Case& k : cases) {
        Script handler;
        handler.stopAt = k.stopAt;
        ItemBrowser browser;
        EXPECT_EQ(browser.ToEndFrom(k.item, &handler), k.count) << k.item;
        EXPECT_EQ(handler.calls, k.calls) << k.item;
    }
}

// Items 2 and 3 alone count as 0 because item 1 is absent, while 1, 2, 5 count as 3: a later gap
// does not end the count.
TEST_F(BrowserTest, GetCountStartsAtItemOne) {
    struct Case {
        std::initializer_list<int16_t> items;
        int count;
    };
    const Case cases[] = {{{1, 2, 5}, 3}, {{2, 3}, 0}, {{1}, 1}, {{}, 0}};
    for (const Case& k : cases) {
        Doc().records.clear();
        Items(k.items);
        ItemBrowser browser;
        EXPECT_EQ(browser.GetCount(), k.count);
    }
}

TEST_F(BrowserTest, LoadAnElementGivesALoadedObjectOrNull) {
    Items({1, 2, 5});
    ItemBrowser browser;
    __FCBaseData* two = browser.LoadAnElement(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(static_cast<ItemRecord*>(two)->Stored(), 2);
    delete two;
    EXPECT_EQ(browser.LoadAnElement(3), nullptr);  // and the object made for it is gone (TearDown)
}

}  // namespace
