/*
 * Checks an owning, growable collection of object pointers, and the data collections that fill it
 * from host records and write it back. The first half uses Num items to pin down capacity, index
 * handling, walks, sorting and who destroys an object; its handlers also change the collection in
 * the middle of a walk or sort. The second half puts records into the host document under item and
 * incident numbers, then loads, deletes and saves them by item. There the host's call log and
 * refused calls show the order of the steps and what is left after a failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/collection_data.h"
#include "support/host_fixture.h"

namespace {

// A plain collection item with a value and a count of live objects (to see who destroys what).
struct Num : __FCBase {
    explicit Num(int v) : value(v) { ++live; }
    ~Num() override { --live; }
    int value;
    // Counts the objects that exist now; tests compare it with 0 once their collections are gone,
    // which shows that a collection destroys the items it still holds.
    static int live;
};
int Num::live = 0;

// The index must name a slot with an item: the result of GetItemAt is used without a null check.
int ValueAt(const __FCCollection& c, int index) { return static_cast<Num*>(c.GetItemAt(index))->value; }

// A null item is shown as -1, so that its place in the order can be checked too.
std::vector<int> Values(const __FCCollection& c) {
    std::vector<int> values;
    for (int i = 0; i < c.GetCount(); ++i) values.push_back(c.GetItemAt(i) ? ValueAt(c, i) : -1);
    return values;
}

// The objects are handed over: the collection destroys those it still holds at its end.
void Fill(__FCCollection& c, std::initializer_list<int> values) {
    for (int v : values) c.Add(new Num(v));
}

// Capacity is the item count rounded up to a multiple of ten: the 11th item takes it from 10 to
// 20, the 21st to 30. An unused collection has no slots at all.
TEST(Collection, GrowsInStepsOfTenAndNeverShrinks) {
    struct Case {
        int items;
        int capacity;
    };
    const Case cases[] = {{0, 0}, {1, 10}, {10, 10}, {11, 20}, {19, 20}, {20, 20}, {21, 30}, {30, 30}, {31, 40}};
    for (const Case& k : cases) {
        __FCCollection c;
        for (int i = 0; i < k.items; ++i) c.Add(new Num(i));
        EXPECT_EQ(c.GetCount(), k.items);
        EXPECT_EQ(c.GetCapacity(), k.capacity) << k.items << " items";
        while (c.GetCount() > 0) {
            // DeleteItemAt only takes the pointer out, so the object has to be destroyed
            // separately. Removing index 0 each time moves the next item to the front.
            delete c.GetItemAt(0);
            c.DeleteItemAt(0);
        }
        EXPECT_EQ(c.GetCapacity(), k.capacity) << "after removing " << k.items << " items";
    }
    EXPECT_EQ(Num::live, 0);
}

// Exposes the growth a subclass asks for before it adds many items.
struct Reserving : __FCCollection {
    using __FCCollection::_RequireElement;
};

// The argument is the number of further items, not a total: 8 items and 2 more fit into 10 slots,
// 8 and 5 more need 13 and get 20. Zero or a negative number changes nothing.
TEST(Collection, RequireElementGrowsOnlyWhenTheItemsDoNotFit) {
    const struct {
        int items;
        int more;
        int capacity;
    } cases[] = {{3, 1, 10}, {8, 2, 10}, {8, 5, 20}, {10, 0, 10}, {10, 1, 20}, {1, 10, 20}, {0, 15, 20}, {4, -3, 10}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.items << " items, " << k.more << " more");
        Reserving c;
        for (int i = 0; i < k.items; ++i) c.Add(new Num(100 + i));
        c._RequireElement(k.more);
        EXPECT_EQ(c.GetCapacity(), k.items == 0 && k.more <= 0 ? 0 : k.capacity);
        EXPECT_EQ(c.GetCount(), k.items);
        // Values start at 100 and differ by slot, so an item lost or moved while the array grew
        // would show.
        for (int i = 0; i < k.items; ++i) EXPECT_EQ(ValueAt(c, i), 100 + i);  // kept across the growth
    }
    EXPECT_EQ(Num::live, 0);
}

// The result is the new item count, not the index used: inserting at 5 into three items appends at
// index 3 and answers 4.
TEST(Collection, InsertItemAtShiftsUpAndAppendsPastTheEnd) {
    __FCCollection c;
    Fill(c, {1, 2, 3});
    EXPECT_EQ(c.InsertItemAt(new Num(9), 5), 4);
    EXPECT_EQ(Values(c), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(c.InsertItemAt(new Num(7), 1), 5);
    EXPECT_EQ(Values(c), (std::vector<int>{1, 7, 2, 3, 9}));
    EXPECT_EQ(c.InsertItemAt(new Num(8), 0), 6);
    EXPECT_EQ(c.InsertItemAt(new Num(6), -3), 7);  // a negative index inserts at the front
    EXPECT_EQ(Values(c), (std::vector<int>{6, 8, 1, 7, 2, 3, 9}));

    __FCCollection empty;  // its first slots are taken at the front too
    EXPECT_EQ(empty.InsertItemAt(new Num(4), -1), 1);
    EXPECT_EQ(Values(empty), (std::vector<int>{4}));
}

TEST(Collection, DeleteItemAtGivesTheObjectBackAndRefusesBadIndexes) {
    __FCCollection c;
    Fill(c, {1, 2, 3});
    // Valid indexes run from 0 to the count less one, so 3 is refused for three items, and a
    // refused call changes nothing.
    EXPECT_FALSE(c.DeleteItemAt(-1));
    EXPECT_FALSE(c.DeleteItemAt(3));
    EXPECT_EQ(Values(c), (std::vector<int>{1, 2, 3}));

    __FCBase* middle = c.GetItemAt(1);
    EXPECT_TRUE(c.DeleteItemAt(1));
    EXPECT_EQ(Values(c), (std::vector<int>{1, 3}));
    EXPECT_EQ(Num::live, 3);  // removed, not destroyed
    EXPECT_FALSE(c.ElementExists(middle));
    EXPECT_EQ(c.GetItemAt(2), nullptr);
    EXPECT_EQ(c.GetItemAt(-1), nullptr);
    // Out of the collection since DeleteItemAt, so it is the test's to destroy; ClearAll below
    // destroys the two items that remain.
    delete middle;

    c.ClearAll();
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(Num::live, 0);
}

// Num overrides neither IsIdentical nor ClassName, so its value takes no part in the comparison
// and the base class's name is reported.
TEST(Collection, AnItemWithoutFieldsOfItsOwnIsIdenticalToAnyOther) {
    Num a(1), b(2);
    EXPECT_TRUE(a.IsIdentical(&b));
    EXPECT_STREQ(a.ClassName(), "__FCBase");
}

TEST(Collection, SearchesByPointerAndUserData) {
    __FCCollection c;
    Fill(c, {1, 2, 2});
    int tag = 0;
    c.GetItemAt(1)->SetUserData(&tag);
    c.GetItemAt(2)->SetUserData(&tag);
    // It has the same value as two of the items but is not in the collection: the search must
    // compare addresses, not contents.
    Num stranger(2);
    EXPECT_EQ(c.GetIndexOf(c.GetItemAt(2)), 2);
    EXPECT_TRUE(c.ElementExists(c.GetItemAt(0)));
    EXPECT_EQ(c.GetIndexOf(&stranger), -1);
    EXPECT_FALSE(c.ElementExists(&stranger));
    EXPECT_EQ(c.GetIndexOf(nullptr), -1);  // also where the slot past the last item is empty
    // Items 1 and 2 carry the same user data; the lower index is the answer.
    EXPECT_EQ(c.FindUserData(&tag), c.GetItemAt(1));
    EXPECT_EQ(c.FindUserData(&stranger), nullptr);
    int first = 0;
    c.GetItemAt(0)->SetUserData(&first);
    EXPECT_EQ(c.FindUserData(&first), c.GetItemAt(0));
}

// Records what the walk hands over and answers from a script.
class Recorder : public FCIteratorHandler {
public:
    bool Iterate(__FCBase* o) override {
        seen.push_back(static_cast<Num*>(o)->value);
        // The visit is recorded before the answer, so the object that stops the walk is in the
        // list but not in the walk's count. As the list is never empty here, a stopAt of 0 never
        // matches.
        return stopAt != int(seen.size());
    }
    bool IterateIndex(__FCBase* o, int index) override {
        indexes.push_back(index);
        // Forwarding keeps the list of values and the scripted stop working for indexed walks too.
        return Iterate(o);
    }
    bool Match(__FCBase* o) override {
        seen.push_back(static_cast<Num*>(o)->value);
        return static_cast<Num*>(o)->value == wanted;
    }
    int stopAt = 0;  // 1-based visit that answers false; 0: never
    int wanted = -1;
    std::vector<int> seen;
    std::vector<int> indexes;
};

// The slots hold 1, 2, null, 3, 4, 5. The null keeps its index, so the indexed walk reports 0, 1,
// 3, 4, 5 and value 3 is found at index 3, but it is neither handed to the handler nor counted.
TEST(Collection, WalksSkipNullItemsAndStopAtFalse) {
    __FCCollection c;
    Fill(c, {1, 2});
    c.Add(nullptr);
    Fill(c, {3, 4, 5});

    Recorder all;
    EXPECT_EQ(c.ForEach(&all), 5);
    EXPECT_EQ(all.seen, (std::vector<int>{1, 2, 3, 4, 5}));

    Recorder third;
    third.stopAt = 3;
    // Values 1 and 2 were answered with true; the third visit answered false and does not count.
    EXPECT_EQ(c.ForEach(&third), 2);
    EXPECT_EQ(third.seen, (std::vector<int>{1, 2, 3}));

    Recorder indexed;
    EXPECT_EQ(c.ForEachIndex(&indexed), 5);
    EXPECT_EQ(indexed.indexes, (std::vector<int>{0, 1, 3, 4, 5}));

    Recorder fromFour;
    // The argument is an index, and the start is included: index 4 holds value 4.
    EXPECT_EQ(c.ToEndFrom(4, &fromFour), 2);
    EXPECT_EQ(fromFour.seen, (std::vector<int>{4, 5}));

    Recorder finder;
    finder.wanted = 3;
    EXPECT_EQ(c.FindFirst(&finder), c.GetItemAt(3));
    EXPECT_EQ(finder.seen, (std::vector<int>{1, 2, 3}));
    Recorder none;
    EXPECT_EQ(c.FindFirst(&none), nullptr);

    // A handler that answers nothing itself visits every item and matches none.
    FCIteratorHandler plain;
    EXPECT_EQ(c.ForEach(&plain), 5);
    EXPECT_EQ(c.ForEachIndex(&plain), 5);
    EXPECT_EQ(c.FindFirst(&plain), nullptr);
}

TEST(Collection, AFullCollectionIsNeitherReadNorWrittenPastItsSlots) {
    // 20 items fill a 20-slot array exactly: a walk one slot too far reads past its end.
    __FCCollection c;
    for (int i = 0; i < 20; ++i) c.Add(new Num(i));
    ASSERT_EQ(c.GetCapacity(), 20);
    Num stranger(99);
    // Index 20 is the first one past the array, as count and capacity are equal here.
    EXPECT_EQ(c.GetItemAt(20), nullptr);
    EXPECT_EQ(c.GetIndexOf(&stranger), -1);
    EXPECT_EQ(c.FindUserData(&stranger), nullptr);
    Recorder all, indexed, fromBefore, none;
    EXPECT_EQ(c.ForEach(&all), 20);
    EXPECT_EQ(c.ForEachIndex(&indexed), 20);
    EXPECT_EQ(c.ToEndFrom(-2, &fromBefore), 20) << "a negative start begins at the first item";
    EXPECT_EQ(fromBefore.seen.front(), 0);
    EXPECT_EQ(c.FindFirst(&none), nullptr);

    __FCBase* removed = c.GetItemAt(5);
    ASSERT_TRUE(c.DeleteItemAt(5));
    delete removed;
    // Every later item moved down by one: value 6 took the freed index 5, and 19 went from index
    // 19 to 18.
    EXPECT_EQ(ValueAt(c, 5), 6);
    EXPECT_EQ(ValueAt(c, 18), 19);
    EXPECT_EQ(c.InsertItemAt(new Num(-1), 0), 20);  // one slot was free: no growth
    EXPECT_EQ(c.GetCapacity(), 20);
    EXPECT_EQ(c.InsertItemAt(new Num(-2), 0), 21);  // full: the array grows first
    EXPECT_EQ(c.GetCapacity(), 30);
    EXPECT_EQ(ValueAt(c, 0), -2);
    EXPECT_EQ(ValueAt(c, 1), -1);
    EXPECT_EQ(ValueAt(c, 2), 0);
    // The two inserts at the front moved the last item up from index 18 to 20, across the growth
    // from 20 to 30 slots.
    EXPECT_EQ(ValueAt(c, 20), 19);
}

// Starting with 1, the visit to 1 adds 2 and the visit to 2 adds 3, so three items are visited. A
// walk that fixed its end at the start would stop after one.
TEST(Collection, ForEachSeesItemsTheHandlerAdds) {
    struct Grower : FCIteratorHandler {
        explicit Grower(__FCCollection& c) : c(c) {}
        bool Iterate(__FCBase* o) override {
            const int v = static_cast<Num*>(o)->value;
            // The limit ends the walk; without it each visit would add another item to visit.
            if (v < 3) c.Add(new Num(v + 1));
            return true;
        }
        __FCCollection& c;
    };
    __FCCollection c;
    Fill(c, {1});
    Grower grower(c);
    EXPECT_EQ(c.ForEach(&grower), 3);
    EXPECT_EQ(Values(c), (std::vector<int>{1, 2, 3}));
}

// Compare = a - b, with every call logged as "a-b".
class ByValue : public FCIteratorHandler {
public:
    int Compare(__FCBase* a, __FCBase* b) override {
        const int x = static_cast<Num*>(a)->value, y = static_cast<Num*>(b)->value;
        calls.push_back(std::to_string(x) + "-" + std::to_string(y));
        // Flat mode calls all pairs equal but logs them as usual, which shows the order of the
        // pairs when nothing is swapped.
        return flat ? 0 : x - y;
    }
    bool flat = false;
    std::vector<std::string> calls;
};

// Each slot is compared with every later slot, and the pair is swapped at once if Compare is
// positive. For 3, 1, 2 the first call swaps to 1, 3, 2, then 1-2 leaves it, and 3-2 swaps to 1,
// 2, 3. Four items take six calls whatever the answers. Equal items are not swapped, but the order
// of the calls is part of what is checked, so another sorting method would fail here.
TEST(Collection, SortIsAnExchangeSortOverIndexPairs) {
    struct Case {
        std::vector<int> input;
        bool flat;
        std::vector<int> sorted;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{3, 1, 2}, false, {1, 2, 3}, {"3-1", "1-2", "3-2"}},
        {{3, 1, 2}, true, {3, 1, 2}, {"3-1", "3-2", "1-2"}},
        {{2, 2, 1}, false, {1, 2, 2}, {"2-2", "2-1", "2-2"}},
        {{4, 3, 2, 1}, false, {1, 2, 3, 4}, {"4-3", "3-2", "2-1", "4-3", "3-2", "4-3"}},
        {{5}, false, {5}, {}},
        {{}, false, {}, {}},
    };
    for (const Case& k : cases) {
        __FCCollection c;
        for (int v : k.input) c.Add(new Num(v));
        ByValue handler;
        handler.flat = k.flat;
        c.Sort(&handler);
        EXPECT_EQ(Values(c), k.sorted);
        EXPECT_EQ(handler.calls, k.calls);
    }
}

TEST(Collection, SortWithAHandlerThatComparesNothingKeepsTheOrder) {
    __FCCollection c;
    Fill(c, {3, 1, 2});
    FCIteratorHandler plain;
    c.Sort(&plain);
    EXPECT_EQ(Values(c), (std::vector<int>{3, 1, 2}));
}

// Of the three slot pairs only the first and last hold two objects. They are swapped around the
// null, which stays in the middle.
TEST(Collection, SortSkipsPairsWithNullItems) {
    __FCCollection c;
    Fill(c, {3});
    c.Add(nullptr);
    Fill(c, {1});
    ByValue handler;
    c.Sort(&handler);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"3-1"}));
    EXPECT_EQ(Values(c), (std::vector<int>{1, -1, 3}));
}

TEST(Collection, SortNeverSwapsAnItemOutOfTheCollection) {
    // A Compare that removes the item it was given second: the pair's swap would put the first
    // item into the slot just given up, where the collection no longer holds it.
    struct Remover : FCIteratorHandler {
        explicit Remover(__FCCollection& c) : c(c) {}
        int Compare(__FCBase* a, __FCBase* b) override {
            removed = b;
            // The object is taken out but not destroyed, so its value can still be read for the
            // answer.
            c.DeleteItemAt(c.GetIndexOf(b));
            // For 2 and 1 this is 1, which asks for a swap although the second slot no longer
            // belongs to the collection.
            return static_cast<Num*>(a)->value - static_cast<Num*>(b)->value;
        }
        __FCCollection& c;
        __FCBase* removed = nullptr;
    };
    __FCCollection c;
    Fill(c, {2, 1});
    __FCBase* first = c.GetItemAt(0);
    Remover handler(c);
    c.Sort(&handler);
    ASSERT_EQ(c.GetCount(), 1);
    EXPECT_EQ(c.GetItemAt(0), first);
    delete handler.removed;
}

TEST(Collection, SortExchangesTheSlotsAsTheyAreAfterCompare) {
    // A Compare that removes the first item of its pair: the swap must exchange what the slots
    // hold now, not store the removed object again (and lose one still held).
    struct Remover : FCIteratorHandler {
        explicit Remover(__FCCollection& c) : c(c) {}
        int Compare(__FCBase* a, __FCBase* b) override {
            // One removal is enough: later calls compare without changing the collection.
            if (!removed) {
                removed = a;
                c.DeleteItemAt(c.GetIndexOf(a));
            }
            return static_cast<Num*>(a)->value - static_cast<Num*>(b)->value;
        }
        __FCCollection& c;
        __FCBase* removed = nullptr;
    };
    __FCCollection c;
    Fill(c, {3, 1, 2});
    Remover handler(c);
    // The first call gets 3 and 1 and removes 3, so the slots hold 1, 2 when its positive answer
    // arrives. Exchanging the slots gives 2, 1. Writing back the two pointers that were compared
    // would give 1, 3, bringing back the removed object and losing 2.
    c.Sort(&handler);
    EXPECT_FALSE(c.ElementExists(handler.removed));
    EXPECT_EQ(Values(c), (std::vector<int>{2, 1}));
    delete handler.removed;
    c.ClearAll();
    EXPECT_EQ(Num::live, 0);
}

// ---- Data collections ----------------------------------------------------------------------

constexpr uint32_t kInciTag = 0x74734349;    // 'tsCI'
constexpr uint32_t kOtherTag = 0x74734F54;   // 'tsOT'
constexpr uint32_t kDetailTag = 0x74734454;  // 'tsDT'

// A 4-byte record holding one number; the custom tag replaces the class's tag when set.
template <typename Scheme, uint32_t kTag>
class Record : public Scheme {
public:
    uint32_t Tag() override { return this->GetCustomTag() ? this->GetCustomTag() : kTag; }
    int32_t DataSizeLoad() override { return sizeof record_; }
    void* Allocate() override { return record_; }
    // Makes an object of the same scheme and tag, since Record names the current instantiation
    // here.
    __FCBaseData* CreateObject() override { return new Record; }
    void CloneMemoryFrom(__FCBaseData* other) override {
        // The buffer is part of the object, so the bytes are copied into it and two records never
        // share storage.
        if (other->GetDataPtr()) this->CloneEmbedded(other->GetDataPtr(), record_, DataSizeLoad());
    }
    uint32_t Value() const {
        uint32_t v;
        // Copied bytewise because a byte array need not be aligned for a 32-bit read.
        std::memcpy(&v, record_, sizeof v);
        return v;
    }
    void SetValue(uint32_t v) { std::memcpy(record_, &v, sizeof v); }

private:
    uint8_t record_[4] = {};
};
using InciRecord = Record<__FCInciOther, kInciTag>;
using OtherRecord = Record<__FCNoInciOther, kOtherTag>;
// The detail scheme has no walk of its own; its records are reached by counting second items.
struct DetailScheme : __FCNoInciDetail {
    // Answers that there is no first record, so a walk begun through it ends at once.
    bool LoadFirst() override { return false; }
};
using DetailRecord = Record<DetailScheme, kDetailTag>;

class InciRecords : public __FCCollectionInciOther {
public:
    __FCBaseData* CreateElement() override { return new InciRecord; }
};
class OtherRecords : public __FCCollectionData {
public:
    __FCBaseData* CreateElement() override { return new OtherRecord; }
};
class DetailRecords : public __FCCollectionNoInciDetail {
public:
    __FCBaseData* CreateElement() override { return new DetailRecord; }
};

class DataCollectionTest : public HostTest {
protected:
    void Put(uint32_t tag, int16_t w0, int16_t w1, uint32_t value, int16_t w2 = 0) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        Doc().records[host::MakeRecordId(tag, w0, w1, w2)] = bytes;
    }
    bool Has(uint32_t tag, int16_t w0, int16_t w1) { return Doc().records.count(host::MakeRecordId(tag, w0, w1)) > 0; }
    std::vector<uint8_t> At(uint32_t tag, int16_t w0, int16_t w1) {
        // Indexing adds an empty record when the key is absent, so ask Has() whether a record
        // exists and use this for one that should.
        return Doc().records[host::MakeRecordId(tag, w0, w1)];
    }
    // R must be the real class of every item: the cast is not checked, and a null item would be
    // dereferenced.
    template <typename R>
    static std::vector<uint32_t> ValuesOf(const __FCCollection& c) {
        std::vector<uint32_t> values;
        for (int i = 0; i < c.GetCount(); ++i) values.push_back(static_cast<R*>(c.GetItemAt(i))->Value());
        return values;
    }
    // Lists the keys of the delete calls in call order, refused ones included. Each key is the
    // text between "key=" and the next space, such as "7,2,0,0".
    std::vector<std::string> Deletes() {
        std::vector<std::string> keys;
        for (const host::Call& call : Host().Log())
            if (call.name == "FX_DeleteEData") {
                const size_t key = call.detail.find("key=") + 4;
                keys.push_back(call.detail.substr(key, call.detail.find(' ', key) - key));
            }
        return keys;
    }
};

// Incidents are tried from 0 upwards until one is missing: with 0 and 2 present only 0 is loaded,
// and with 1 and 2 present nothing is.
TEST_F(DataCollectionTest, LoadAllForItemStopsAtTheFirstMissingIncident) {
    struct Case {
        std::vector<int16_t> incidents;
        std::vector<uint32_t> loaded;
    };
    const Case cases[] = {{{0, 1, 2}, {100, 101, 102}}, {{0, 2}, {100}}, {{1, 2}, {}}, {{}, {}}};
    for (const Case& k : cases) {
        Doc().records.clear();
        for (int16_t i : k.incidents) Put(kInciTag, 7, i, 100 + i);
        Put(kInciTag, 6, 0, 1);  // neighbours of the item are never taken
        Put(kInciTag, 8, 0, 1);
        InciRecords c;
        c.Add(new InciRecord);  // replaced by the load
        c.LoadAllForItem(7);
        EXPECT_EQ(ValuesOf<InciRecord>(c), k.loaded);
        for (int i = 0; i < c.GetCount(); ++i) {
            auto* r = static_cast<InciRecord*>(c.GetItemAt(i));
            EXPECT_EQ(r->KeyWord(0), 7);
            EXPECT_EQ(r->KeyWord(1), i);  // each clone keeps the key it was loaded under
        }
    }
}

TEST_F(DataCollectionTest, IncidentWalksEndAtIncident32767) {
    for (int i = 0; i <= 0x7FFF; ++i) Put(kInciTag, 7, int16_t(i), uint32_t(i));
    // As a 16-bit number, -32768 has the bits 0x8000, the value that follows 0x7FFF. A walk that
    // simply counted on would reach this record and take it in.
    Put(kInciTag, 7, int16_t(-32768), 0x8000);  // incident 0x8000 is past the last one
    InciRecords c;
    c.LoadAllForItem(7);
    // Incidents 0 to 0x7FFF make 0x8000 items.
    ASSERT_EQ(c.GetCount(), 0x8000);
    EXPECT_EQ(static_cast<InciRecord*>(c.GetItemAt(0x7FFF))->Value(), 0x7FFFu);
    // The delete counts as far and begins at 32767 (the second delete is refused, to stop there).
    Host().FailCall("FX_DeleteEData", 2);
    EXPECT_FALSE(c.DeleteDataForItem(7));
    EXPECT_FALSE(Has(kInciTag, 7, 0x7FFF));
    EXPECT_TRUE(Has(kInciTag, 7, 0x7FFE));
    EXPECT_TRUE(Has(kInciTag, 7, int16_t(-32768)));
}

TEST_F(DataCollectionTest, CustomTagReachesThePrototypeAndTheClones) {
    constexpr uint32_t kCustom = 0x74734355;  // 'tsCU'
    Put(kCustom, 3, 0, 5);
    Put(kCustom, 3, 1, 6);
    // A record under the class's own tag for the same item: it must stay out of the load below.
    Put(kInciTag, 3, 0, 9);
    InciRecords c;
    c.SetCustomTag(kCustom);
    c.LoadAllForItem(3);
    ASSERT_EQ(ValuesOf<InciRecord>(c), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(static_cast<InciRecord*>(c.GetItemAt(1))->GetCustomTag(), kCustom);

    // Saved items take the collection's custom tag, also those made without it.
    auto* added = new InciRecord;
    ASSERT_TRUE(added->Load(3, 0));  // the class's own tag: value 9
    c.Add(added);
    ASSERT_TRUE(c.SaveAllForItem(4));
    // The collection held two loaded items before this one, so it is saved as incident 2 of item
    // 4.
    EXPECT_EQ(At(kCustom, 4, 2), (std::vector<uint8_t>{9, 0, 0, 0}));
    EXPECT_EQ(added->GetCustomTag(), kCustom);
}

TEST_F(DataCollectionTest, LoadAllWalksEveryRecordInHostOrder) {
    // Stored out of order on purpose; the load gives them in the order of their item numbers.
    for (int16_t item : {5, 1, 2}) Put(kOtherTag, item, 0, 10u * item);
    OtherRecords c;
    c.LoadAll();
    EXPECT_EQ(ValuesOf<OtherRecord>(c), (std::vector<uint32_t>{10, 20, 50}));
    EXPECT_EQ(static_cast<OtherRecord*>(c.GetItemAt(2))->GetItemNo(), 5);

    Doc().records.clear();
    // A load that finds nothing still drops the items of the load before.
    c.LoadAll();
    EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(DataCollectionTest, NoInciDetailLoadAllForItemCountsSecondItemsFromStart) {
    for (int16_t second : {1, 2, 3, 5}) Put(kDetailTag, 4, second, 40u + second);
    // Would fill the gap at second item 4 if the walk overlooked the first item number.
    Put(kDetailTag, 9, 4, 1);
    DetailRecords c;
    // Starts at second item 2 and ends at the missing 4, so 5 is not reached. Starting at 4 itself
    // therefore loads nothing.
    c.LoadAllForItem(4, 2);
    EXPECT_EQ(ValuesOf<DetailRecord>(c), (std::vector<uint32_t>{42, 43}));
    c.LoadAllForItem(4, 4);
    EXPECT_EQ(c.GetCount(), 0);
    c.LoadAllForItem(4, 1);
    EXPECT_EQ(ValuesOf<DetailRecord>(c), (std::vector<uint32_t>{41, 42, 43}));
    Put(kDetailTag, 6, -1, 77);  // second item 0xFFFF, the last there is
    // The walk has to end after this record, as there is no higher second item to try.
    c.LoadAllForItem(6, 0xFFFF);
    EXPECT_EQ(ValuesOf<DetailRecord>(c), (std::vector<uint32_t>{77}));
}

TEST_F(DataCollectionTest, DeleteDataForItemDeletesFromTheHighestIncidentDown) {
    for (int16_t i : {0, 1, 2}) Put(kInciTag, 7, i, i);
    Put(kInciTag, 7, 4, 4);  // beyond the gap: not one of the item's counted incidents
    InciRecords c;
    c.Add(new InciRecord);
    EXPECT_TRUE(c.DeleteDataForItem(7));
    // Going down means that whatever remains after each step is still an unbroken run from
    // incident 0.
    EXPECT_EQ(Deletes(), (std::vector<std::string>{"7,2,0,0", "7,1,0,0", "7,0,0,0"}));
    EXPECT_FALSE(Has(kInciTag, 7, 0));
    EXPECT_TRUE(Has(kInciTag, 7, 4));
    EXPECT_EQ(c.GetCount(), 1);  // the collection's items are not touched

    // Drops the three deletes above, so that Deletes() shows just those of the next call.
    Host().ClearLog();
    EXPECT_TRUE(c.DeleteDataForItem(8)) << "an item without records has nothing to delete";
    EXPECT_EQ(Deletes(), (std::vector<std::string>{}));
}

// The delete of incident 2 succeeds and that of 1 is refused, so 0 is never tried. Incidents 0 and
// 1 remain without a gap and can still be loaded.
TEST_F(DataCollectionTest, DeleteDataForItemFailingMidwayKeepsTheLowerIncidents) {
    for (int16_t i : {0, 1, 2}) Put(kInciTag, 7, i, i);
    Host().FailCall("FX_DeleteEData", 2);
    InciRecords c;
    EXPECT_FALSE(c.DeleteDataForItem(7));
    EXPECT_EQ(Deletes(), (std::vector<std::string>{"7,2,0,0", "7,1,0,0"}));
    EXPECT_FALSE(Has(kInciTag, 7, 2));
    EXPECT_TRUE(Has(kInciTag, 7, 1));
    EXPECT_TRUE(Has(kInciTag, 7, 0));
}

// Saving makes the host match the collection, so no items means no records for item 7; item 8 is
// left alone.
TEST_F(DataCollectionTest, SaveAllForItemOfAnEmptyCollectionDeletesTheItemsRecords) {
    for (int16_t i : {0, 1}) Put(kInciTag, 7, i, i);
    Put(kInciTag, 8, 0, 8);
    InciRecords c;
    EXPECT_TRUE(c.SaveAllForItem(7));
    EXPECT_FALSE(Has(kInciTag, 7, 0));
    EXPECT_FALSE(Has(kInciTag, 7, 1));
    EXPECT_TRUE(Has(kInciTag, 8, 0));
    EXPECT_EQ(Host().Calls("FX_CreateEData"), 0);
}

TEST_F(DataCollectionTest, SaveAllForItemReplacesTheRecordsInIndexOrder) {
    for (int16_t i : {0, 1, 2}) Put(kInciTag, 7, i, 70u + i);
    Put(kInciTag, 2, 0, 20);
    Put(kInciTag, 2, 1, 21);
    InciRecords c;
    c.LoadAllForItem(2);
    // For a moment the same object is in slots 0 and 2 (21, 20, 21). The next line takes out the
    // second pointer; otherwise the collection would hold, and later destroy, one object twice.
    c.InsertItemAt(c.GetItemAt(1), 0);  // reorder: 21, 20
    c.DeleteItemAt(2);
    ASSERT_EQ(ValuesOf<InciRecord>(c), (std::vector<uint32_t>{21, 20}));
    EXPECT_TRUE(c.SaveAllForItem(7));
    const std::vector<uint8_t> v21{21, 0, 0, 0}, v20{20, 0, 0, 0};
    EXPECT_EQ(At(kInciTag, 7, 0), v21);
    EXPECT_EQ(At(kInciTag, 7, 1), v20);
    // Three old records give way to two items, so the surplus incident has to go as well.
    EXPECT_FALSE(Has(kInciTag, 7, 2));
    // This object was loaded as item 2, incident 0; saving gives it the key of its new record.
    EXPECT_EQ(static_cast<InciRecord*>(c.GetItemAt(1))->KeyWord(1), 1);  // the host's incident
}

TEST_F(DataCollectionTest, SaveAllForItemStopsAtTheFirstFailure) {
    Put(kInciTag, 7, 0, 1);
    InciRecords c;
    for (uint32_t v : {5u, 6u, 7u}) {
        auto* r = new InciRecord;
        r->SetValue(v);
        r->Load(7, 0);  // gives the object data to save
        // Set again because the load has replaced the value with the 1 from the host's record.
        r->SetValue(v);
        c.Add(r);
    }
    Host().FailCall("FX_CreateEData", 2);
    // The old record is deleted and 5 is saved as incident 0, then the create for 6 is refused and
    // 7 is never tried. What was saved before the failure stays, and the old record is not brought
    // back.
    EXPECT_FALSE(c.SaveAllForItem(7));
    EXPECT_EQ(Host().Calls("FX_CreateEData"), 2);
    EXPECT_EQ(At(kInciTag, 7, 0), (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_FALSE(Has(kInciTag, 7, 1));

    Host().FailCall("FX_DeleteEData", 1);
    EXPECT_FALSE(c.SaveAllForItem(7));  // the delete failed: nothing is saved
    // Still the two calls of the save before: the old records must be gone before the first
    // create.
    EXPECT_EQ(Host().Calls("FX_CreateEData"), 2);

    InciRecords foreign;  // an item of another kind cannot be saved as the item's record
    foreign.Add(new Num(3));
    EXPECT_FALSE(foreign.SaveAllForItem(7));
}

}  // namespace
