#include "framework/core/key_schemes.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/host_fixture.h"

namespace {

constexpr uint32_t kTag = 0x4B534331u;  // 'KSC1'

// A record of `size` bytes (at most 4) embedded in the object, under any key scheme.
template <class Scheme>
class Small : public Scheme {
public:
    explicit Small(int32_t size = 4) : size_(size) {}
    uint32_t Tag() override { return kTag; }
    int32_t DataSizeLoad() override { return size_; }
    void* Allocate() override { return record; }
    __FCBaseData* CreateObject() override { return new Small(size_); }
    uint8_t record[4] = {};

private:
    int32_t size_;
};

class DetailScheme : public __FCNoInciDetail {
public:
    bool LoadFirst() override { return false; }
};

class KeySchemes : public HostTest {
protected:
    void Put(int16_t w0, int16_t w1, uint8_t fill, size_t size = 4) {
        Doc().records[host::MakeRecordId(kTag, w0, w1)] = std::vector<uint8_t>(size, fill);
    }
    const std::vector<uint8_t>* Stored(int16_t w0, int16_t w1) {
        auto it = Doc().records.find(host::MakeRecordId(kTag, w0, w1));
        return it == Doc().records.end() ? nullptr : &it->second;
    }
};

// Whatever the second word held before, a record without incidents is loaded and saved under
// word 1 = 0.
TEST_F(KeySchemes, NoIncidentLoadAndSaveAsClearTheSecondWord) {
    Put(4, 0, 0x40);
    Put(4, 3, 0x43);
    Small<__FCNoInciOther> object;
    object.SetKeyWord(1, 3);
    ASSERT_TRUE(object.Load(4));
    EXPECT_EQ(object.record[0], 0x40);
    EXPECT_EQ(object.KeyWord(1), 0);

    object.SetKeyWord(1, 3);
    ASSERT_TRUE(object.SaveAs(6));
    EXPECT_EQ(object.KeyWord(1), 0);
    ASSERT_NE(Stored(6, 0), nullptr);
    EXPECT_EQ(Stored(6, 0)->at(0), 0x40);
    EXPECT_EQ(Stored(6, 3), nullptr);
}

// A record of one byte is a record: each scheme saves it as a new one.
TEST_F(KeySchemes, SaveNewTakesARecordOfOneByte) {
    Put(2, 0, 0x21, 1);
    const struct {
        const char* scheme;
        std::function<bool()> saveNew;
    } cases[] = {
        {"no incident",
         [] {
             Small<__FCNoInciOther> o(1);
             return o.Load(2) && o.SaveNew();
         }},
        {"incident",
         [] {
             Small<__FCInciOther> o(1);
             return o.Load(2, 0) && o.SaveNew(5);
         }},
        {"detail",
         [] {
             Small<DetailScheme> o(1);
             return o.Load(2, 0) && o.SaveNew(5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        EXPECT_TRUE(c.saveNew());
    }
}

}  // namespace
