/*
 * Exercises the record services, from FX_LoadEData to FX_PreviousEData, by what they change in a
 * request before the host sees it. The version may be corrected by tag and size; preference tags
 * are put together from 12-byte older records, through a field map or a run map; and for some tags
 * a failed load can still count as loaded. The tests place records in the document directly, call
 * a service, and then compare buffer, document and host log. The log shows which host calls were
 * made or spared, so it is cleared where earlier calls would disturb a count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "abi/detail_records.h"
#include "host/services.h"
#include "hostcall/pref_maps.h"
#include "hostcall/records.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"
#include "support/strict_host.h"

namespace {

constexpr uint32_t kMisc = 0x70664D53u;        // 'pfMS'
constexpr uint32_t kPageFormat = 0x70665046u;  // 'pfPF'
constexpr uint32_t kStaffNames = 0x7066534Eu;  // 'pfSN'
constexpr uint32_t kGG = 0x70664747u;          // 'pfGG'
constexpr uint32_t kLookBehind108 = 0x4F096649u;
constexpr uint32_t kSOSD = 0x534F5344u;
constexpr uint32_t kOtSD = 0x6F745344u;

// Eight key bytes, of which the first two 16-bit words are set in the machine's byte order and the
// rest stay zero.
struct Key {
    uint8_t bytes[8] = {};
    explicit Key(int16_t w0 = 0, int16_t w1 = 0) {
        std::memcpy(bytes, &w0, 2);
        std::memcpy(bytes + 2, &w1, 2);
    }
};

class Records : public HostTest {
protected:
    // The detail of the last host call of a service ("" when none).
    std::string Last(const std::string& name) {
        const auto& log = Host().Log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->name == name) return it->detail;
        return "";
    }
    std::string LastVersion(const std::string& name) {
        const std::string d = Last(name);
        const size_t at = d.find("version=");
        // Skips the 8 characters of the search text and takes everything after them, so the
        // version has to be the last item in the detail.
        return at == std::string::npos ? "" : d.substr(at + 8);
    }
    std::vector<uint8_t>& Older(char a, char b, int16_t incident = 0, int16_t item = -2) {
        // The subscript creates an empty record if there is none, so a lookup meant for reading
        // can add one as well.
        return Doc().records[host::MakeRecordId(OlderTag(a, b), item, incident)];
    }
    void SetWord(std::vector<uint8_t>& record, int word, uint16_t value) {
        // Words are 2 bytes, so word n lies at offset 2n, and 12 bytes hold words 0 to 5. A longer
        // record keeps its length.
        record.resize(std::max<size_t>(record.size(), 12), 0);
        std::memcpy(record.data() + 2 * word, &value, 2);
    }
    // Does not check the length: the record must hold at least 2 * word + 2 bytes.
    uint16_t Word(const std::vector<uint8_t>& record, int word) {
        uint16_t v;
        std::memcpy(&v, record.data() + 2 * word, 2);
        return v;
    }
    // Taking the array by reference fixes its size at compile time. The load counts as good only
    // if the size comes back as 104 too.
    bool LoadMisc(uint8_t (&buffer)[104]) {
        Key key(1);
        int32_t size = 104;
        return FX_LoadEData(kMisc, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION) != 0 && size == 104;
    }
};

// ---- version correction ----

TEST_F(Records, VersionRulesPassTheCorrectedVersionToTheHost) {
    strict_host::AllowBreaches();  // every version the correction knows, the wrong ones too
    // The size tells which form of a record is meant, and each form has its own version rule. For
    // tag 0x534F5458 a size of 48 caps the version, so 0F000200 becomes 08000000 and 07000000
    // stays; a size of 26 sets a floor, so 08000000 becomes 09000000. A size without a rule, such
    // as 25 or -26, passes the version on unchanged.
    const struct {
        uint32_t tag;
        int32_t size;
        uint32_t version;
        const char* expected;
    } cases[] = {
        {0x534F4D53u, 26, 0x09000000u, "0A000000"},
        {0x534F4D53u, 26, 0x0A000000u, "0A000000"},
        {0x534F4D53u, 26, 0x0F000200u, "0F000200"},
        {0x534F4D53u, 24, 0x0F000200u, "09000000"},
        {0x534F5458u, 48, 0x0F000200u, "08000000"},
        {0x534F5458u, 48, 0x07000000u, "07000000"},
        {0x534F5458u, 26, 0x08000000u, "09000000"},
        {0x534F5458u, 26, 0x09000000u, "09000000"},
        {0x53444746u, 12, 0x0F000200u, "08000000"},
        {0x53444746u, 10, 0x08FFFFFFu, "09000000"},
        {0x6F74444Fu, 12, 0x08000001u, "08000000"},
        {0x6F74444Fu, 34, 0x01000000u, "09000000"},
        {0x534F4953u, 66, 0x0F000200u, "05000000"},
        {0x534F4953u, 102, 0x01000000u, "08000000"},
        {0x534F5353u, 28, 0x09FFFFFFu, "0A000000"},
        {0x4F025353u, 28, 0x0F000200u, "0F000200"},
        {0x534F5353u, 24, 0x05FFFFFFu, "06000000"},
        {0x4F025353u, 24, 0x06000000u, "06000000"},
        {0x534F5353u, 22, 0x0F000200u, "05000000"},
        {0x4F025353u, 22, 0x0F000200u, "05000000"},
        {0x534F4D53u, 25, 0x01000000u, "01000000"},
        {0x534F4D54u, 26, 0x01000000u, "01000000"},
        {0x534F4D53u, -26, 0x01000000u, "01000000"},
        // At the bounds: the last version a rule corrects, the first it leaves.
        {0x534F4D53u, 26, 0x09FFFFFFu, "0A000000"},
        {0x534F5458u, 26, 0x08FFFFFFu, "09000000"},
        {0x6F74444Fu, 34, 0x08FFFFFFu, "09000000"},
        {0x4F025353u, 28, 0x09FFFFFFu, "0A000000"},
        {0x4F025353u, 24, 0x05FFFFFFu, "06000000"},
        {0x534F5353u, 24, 0x06000000u, "06000000"},
        {0x534F5458u, 48, 0x08000001u, "08000000"},
        {0x53444746u, 12, 0x08000001u, "08000000"},
        {0x6F74444Fu, 12, 0x07FFFFFFu, "07FFFFFF"},
        {0x53444746u, 10, 0x09000000u, "09000000"},
    };
    // Larger than the largest size in the table, 102, so a save cannot read past it.
    uint8_t buffer[128] = {1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " size " << std::dec << c.size);
        Key key(1);
        FX_SaveEData(c.tag, key.bytes, buffer, c.size, c.version);
        EXPECT_EQ(LastVersion("FX_SaveEData"), c.expected);
    }
}

// Correction goes by tag and size. FX_DeleteEData takes no size and so has nothing to pick a rule
// by, and a size of 0 matches none; both pass 09000000 on. A null buffer does not prevent the
// correction.
TEST_F(Records, EveryCorrectingWrapperCorrectsAndDeleteDoesNot) {
    strict_host::AllowBreaches();  // versions the host would not take, to see them corrected
    uint8_t buffer[26] = {1};
    Key key(1);
    int32_t size = 26;
    FX_LoadEData(0x534F4D53u, key.bytes, buffer, &size, 0x09000000u);
    EXPECT_EQ(LastVersion("FX_LoadEData"), "0A000000");
    FX_CreateEData(0x534F4D53u, key.bytes, buffer, 26, 0x09000000u);
    EXPECT_EQ(LastVersion("FX_CreateEData"), "0A000000");
    FX_NextEData(0x534F4D53u, key.bytes, nullptr, 26, 0x09000000u);
    EXPECT_EQ(LastVersion("FX_NextEData"), "0A000000");
    FX_PreviousEData(0x534F4D53u, key.bytes, nullptr, 26, 0x09000000u);
    EXPECT_EQ(LastVersion("FX_PreviousEData"), "0A000000");
    FX_NextEData(0x534F4D53u, key.bytes, nullptr, 0, 0x09000000u);
    EXPECT_EQ(LastVersion("FX_NextEData"), "09000000") << "size 0 changes nothing";
    FX_DeleteEData(0x534F4D53u, key.bytes, 0x09000000u);
    EXPECT_EQ(LastVersion("FX_DeleteEData"), "09000000");
}

// Version 08000000 lies below the floor of 09000000 for these tags and sizes, so the load and the
// first save each warn, which makes two alerts. The last save is already at the floor and adds
// none.
TEST_F(Records, EachWarningIsShownEveryTimeItsRuleApplies) {
    strict_host::AllowBreaches();  // the warnings are for versions the host would not take
    const struct {
        uint32_t tag;
        int32_t size;
        const char* text;
    } cases[] = {
        {0x534F5458u, 26, "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter"},
        {0x53444746u, 10, "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter"},
        {0x6F74444Fu, 34, "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter"},
    };
    uint8_t buffer[34] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Host().alerts.clear();
        Key key(1);
        int32_t size = c.size;
        FX_LoadEData(c.tag, key.bytes, buffer, &size, 0x08000000u);
        ASSERT_EQ(Host().alerts.size(), 1u) << "one load, one warning";
        EXPECT_EQ(Host().alerts[0], c.text);
        EXPECT_EQ(LastVersion("FX_LoadEData"), "09000000");
        FX_SaveEData(c.tag, key.bytes, buffer, c.size, 0x08000000u);
        EXPECT_EQ(Host().alerts.size(), 2u);
        FX_SaveEData(c.tag, key.bytes, buffer, c.size, 0x09000000u);
        EXPECT_EQ(Host().alerts.size(), 2u) << "no warning with the 2004 version";
    }
    // The versions are breaches on purpose; the alerts themselves are called as the host wants.
    for (const host::Breach& b : Host().breaches) EXPECT_NE(b.service, "FX_AlertMessage") << b.rule;
}

// ---- miscellaneous preferences through the field map ----

TEST_F(Records, FieldMappedSizeOnlyLoadsMakeNoHostCall) {
    const struct {
        uint32_t tag;
        int32_t size;
    } cases[] = {
        {kMisc, 104},      {0x70664558u, 50}, {0x7066504Cu, 14}, {0x70665353u, 96}, {0x70665042u, 44},
        {0x70665250u, 40}, {0x70665349u, 54}, {0x70664450u, 76}, {kPageFormat, 48},
    };
    for (const auto& c : cases) {
        // Of the page format only record 0 goes through the field map; the other tags are asked
        // for record 1.
        Key key(c.tag == kPageFormat ? 0 : 1);
        int32_t size = 0;
        EXPECT_EQ(FX_LoadEData(c.tag, key.bytes, nullptr, &size, FX_FRAMEWORK_VERSION), 1) << std::hex << c.tag;
        EXPECT_EQ(size, c.size) << std::hex << c.tag;
    }
    EXPECT_EQ(Host().Calls("FX_LoadEData"), 0);
}

TEST_F(Records, MiscPrefsLoadReadsEachOfTheTwentyThreeOlderRecordsOnce) {
    uint8_t buffer[104];
    ASSERT_TRUE(LoadMisc(buffer));
    EXPECT_EQ(Host().Calls("FX_LoadEData"), 23);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=70664D53"), 0) << "never asked under its own tag";
    std::vector<std::string> seen;
    for (const auto& call : Host().Log()) {
        EXPECT_NE(call.detail.find("size=12 version=0F000200"), std::string::npos) << call.detail;
        seen.push_back(call.detail);
    }
    std::sort(seen.begin(), seen.end());
    // unique only drops equal neighbours, so the list is sorted first; if it returns the old end,
    // no record was read twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=6F744649 key=10,0"), 1) << "otFI at item 10, not -2";
}

// Follows each kind of field both ways. Word 0 loads as 1 through the negation, and a 0 in the
// buffer is stored as 1. Of 0xABFF only the low byte is loaded, as 0x00FF, and the save extends
// its sign to 0xFFFF, so the record changes although the field did not. Words 0x1234 and 0x5678
// load as 0x12345678, and 0xA1B2C3D4 is split back with the high half first.
TEST_F(Records, MiscPrefsFieldsAndConversionsBothWays) {
    SetWord(Older('3', '6'), 1, 0);       // offset 12, negated
    SetWord(Older('1', '9'), 4, 0xABFF);  // offset 52, low byte
    SetWord(Older('1', '9'), 5, 0x0012);  // offset 54, low byte
    SetWord(Older('6', '2'), 0, 0x1234);  // offset 84, two words, first one high
    SetWord(Older('6', '2'), 1, 0x5678);
    SetWord(Older('4', '1', 1), 3, 0xCAFE);  // offset 96 from incident 1, words 3 and 4
    SetWord(Older('4', '1', 1), 4, 0xBEEF);
    SetWord(Older('F', 'I', 0, 10), 2, 0x0777);  // offset 102
    uint8_t buffer[104];
    ASSERT_TRUE(LoadMisc(buffer));
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 12), 1);
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 52), 0x00FF) << "loaded without sign";
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 54), 0x0012);
    EXPECT_EQ(LoadAt<uint32_t>(buffer + 84), 0x12345678u);
    EXPECT_EQ(LoadAt<uint32_t>(buffer + 96), 0xCAFEBEEFu);
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 102), 0x0777);

    StoreAt<uint16_t>(buffer + 12, 0);       // not negated: the word becomes 1
    StoreAt<uint16_t>(buffer + 52, 0x00FF);  // unchanged field, but stored with its sign
    StoreAt<uint16_t>(buffer + 54, 0x0034);
    StoreAt<uint32_t>(buffer + 84, 0xA1B2C3D4u);
    Key key(1);
    Host().ClearLog();
    EXPECT_EQ(FX_SaveEData(kMisc, key.bytes, buffer, 104, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Word(Older('3', '6'), 1), 1);
    EXPECT_EQ(Word(Older('1', '9'), 4), 0xFFFF) << "saved with sign";
    EXPECT_EQ(Word(Older('1', '9'), 5), 0x0034);
    EXPECT_EQ(Word(Older('6', '2'), 0), 0xA1B2);
    EXPECT_EQ(Word(Older('6', '2'), 1), 0xC3D4);
    // Four stored fields differ, but offsets 52 and 54 share one older record, so three saves are
    // enough. ot41 and otFI match what is stored and are left out.
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 3) << "ot36, ot19 and ot62 changed";
    EXPECT_EQ(Host().Calls("FX_SaveEData", "tag=6F743336 key=-2,0,0,0 size=12 version=0F000200"), 1);

    SetWord(Older('3', '6'), 1, 5);  // any nonzero word negates to 0
    ASSERT_TRUE(LoadMisc(buffer));
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 12), 0);
}

// The save sends only older records whose content would change; with none to send it still answers
// 1, so the result does not tell whether anything was written.
TEST_F(Records, MiscPrefsSaveOfUnchangedRecordStoresNothing) {
    SetWord(Older('4', '1'), 1, 0x0020);
    uint8_t buffer[104];
    ASSERT_TRUE(LoadMisc(buffer));
    Key key(1);
    EXPECT_EQ(FX_SaveEData(kMisc, key.bytes, buffer, 104, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0);
}

// One byte too few is enough for a refusal, which leaves both the size and the buffer as they
// were.
TEST_F(Records, MiscPrefsBufferSmallerThanTheRecordIsRefusedBeforeAnyHostCall) {
    uint8_t buffer[104];
    std::memset(buffer, 0xAB, sizeof buffer);
    Key key(1);
    int32_t size = 103;
    EXPECT_EQ(FX_LoadEData(kMisc, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(size, 103);
    EXPECT_EQ(buffer[0], 0xAB);
    // 98 bytes would be two per row; the record's 4-byte fields need 104.
    EXPECT_EQ(FX_SaveEData(kMisc, key.bytes, buffer, 98, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_SaveEData(kMisc, key.bytes, nullptr, 104, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(Host().Calls("FX_LoadEData") + Host().Calls("FX_SaveEData"), 0);
}

// An older record is treated as exactly 12 bytes: a longer one is cut, and what a short or missing
// one lacks reads as zero. The load still succeeds. A zero word is not always a zero field, since
// the negated field at offset 12 then becomes 1.
TEST_F(Records, MissingOrOddSizedOlderRecordsStillLoad) {
    strict_host::AllowBreaches();  // older records of odd sizes on purpose
    Doc().records.erase(host::MakeRecordId(OlderTag('3', '6'), -2, 0));
    std::vector<uint8_t>& ot41 = Older('4', '1');
    ot41.assign(20, 0x11);            // longer than 12: only 12 bytes may arrive
    Older('0', '3').assign(4, 0x22);  // shorter: words 2 to 5 read as zero
    uint8_t buffer[104];
    std::memset(buffer, 0xAB, sizeof buffer);
    ASSERT_TRUE(LoadMisc(buffer));
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 0), 0) << "ot36 word 4, record missing";
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 12), 1) << "negation of a missing word";
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 16), 0x1111);
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 2), 0) << "ot03 word 4 lies behind its 4 bytes";
}

// Conversion 1 puts the first word in the high half and 2 puts it in the low half, while 3 gives
// 0. Splitting 0xA1B2C3D4 with 2 gives the first word 0xC3D4, the reverse of joining. Conversion 0
// leaves both targets alone, so a caller has to initialise them.
TEST_F(Records, ConversionHelpers) {
    EXPECT_EQ(makePrefsFourbyte(0x1234, 0xFFFE, 1), 0x1234FFFEu);
    EXPECT_EQ(makePrefsFourbyte(0x1234, 0xFFFE, 2), 0xFFFE1234u);
    EXPECT_EQ(makePrefsFourbyte(0x1234, 0xFFFE, 3), 0u);
    uint16_t a = 7, b = 7;
    makePrefsTwobytes(0xA1B2C3D4u, &a, &b, 2);
    EXPECT_EQ(a, 0xC3D4);
    EXPECT_EQ(b, 0xA1B2);
    makePrefsTwobytes(0x11112222u, &a, &b, 0);
    EXPECT_EQ(a, 0xC3D4) << "other conversions write nothing";
}

// ---- run maps and the page format's two forms ----

TEST_F(Records, RunMapsServeTheirRecordNumbersAndPassTheRestOn) {
    // A run map lays consecutive 12-byte older records end to end. kStaffNames record 128 is read
    // from incident 127, one less than its number, while 0 and 129 lie outside the map and go to
    // the host. The page format's 48 bytes come from incidents 0 to 3. kGG serves even number -5,
    // starting at incident 0.
    const struct {
        uint32_t tag;
        int16_t number;
        int32_t size;  // 0: passed to the host unchanged
        uint32_t olderTag;
        int16_t firstIncident;
    } cases[] = {
        {kPageFormat, 1, 48, OlderTag('7', '7'), 0},
        {kPageFormat, 2, 0, 0, 0},
        {kStaffNames, 1, 12, OlderTag('4', '0'), 0},
        {kStaffNames, 128, 12, OlderTag('4', '0'), 127},
        {kStaffNames, 129, 0, 0, 0},
        {kStaffNames, 0, 0, 0, 0},
        {kGG, -5, 132, OlderTag('8', '8'), 0},
        {0x70665473u, 9, 12, OlderTag('9', '0'), 8},
        {0x70664773u, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " record " << c.number);
        // Each case needs an empty log and a document without the records of the case before, so
        // the reset comes before anything is stored.
        host::ResetHost();
        const int count = c.size / 12;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t>& r = Doc().records[host::MakeRecordId(c.olderTag, -2, int16_t(c.firstIncident + i))];
            // A different byte for each record, so records in the wrong order or read twice would
            // show in the buffer.
            r.assign(12, uint8_t(0x10 + i));
        }
        Key key(c.number);
        uint8_t buffer[200];
        std::memset(buffer, 0xEE, sizeof buffer);
        int32_t size = 0;
        // First only the size is asked for, which a mapped record answers without the host. An
        // unmapped one reaches the host, which has no such record and gives 0.
        EXPECT_EQ(FX_LoadEData(c.tag, key.bytes, nullptr, &size, FX_FRAMEWORK_VERSION), c.size ? 1 : 0);
        if (c.size == 0) {
            EXPECT_EQ(Host().Calls("FX_LoadEData"), 1);
            char prefix[64];
            std::snprintf(prefix, sizeof prefix, "tag=%08X key=%d,", unsigned(c.tag), c.number);
            EXPECT_EQ(Host().Calls("FX_LoadEData", prefix), 1) << "asked of the host under its own tag";
            continue;
        }
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(Host().Calls("FX_LoadEData"), 0);
        size = c.size;  // exactly the room the run needs
        EXPECT_EQ(FX_LoadEData(c.tag, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(Host().Calls("FX_LoadEData"), count);
        for (int i = 0; i < count; ++i) {
            char prefix[64];
            std::snprintf(prefix, sizeof prefix, "tag=%08X key=-2,%d,0,0 size=12", unsigned(c.olderTag),
                          c.firstIncident + i);
            EXPECT_EQ(Host().Calls("FX_LoadEData", prefix), 1) << prefix;
            EXPECT_EQ(buffer[12 * i], 0x10 + i);
            EXPECT_EQ(buffer[12 * i + 11], 0x10 + i);
        }
        // The byte right behind the run keeps its fill, so nothing was written there.
        EXPECT_EQ(buffer[c.size], 0xEE);
    }
    // A run-mapped tag, like a field-mapped one, is not stepped through.
    Key key(1);
    uint8_t buffer[12];
    Host().ClearLog();
    EXPECT_EQ(FX_NextEData(kStaffNames, key.bytes, buffer, 12, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_PreviousEData(kGG, key.bytes, buffer, 12, FX_FRAMEWORK_VERSION), 0);
    EXPECT_TRUE(Host().Log().empty());
}

// Records 0 and 1 both take 48 bytes but are built from different older records: 0 field by field,
// here from ot14 and ot17, and 1 as a run of ot77. Fields need not follow word order: word 3 of
// ot17 lands at offset 30 and word 2 at 32.
TEST_F(Records, PageFormatRecordZeroUsesTheFieldMap) {
    SetWord(Older('1', '4'), 0, 0x0001);
    SetWord(Older('1', '4'), 1, 0x0002);
    SetWord(Older('1', '7'), 3, 0x0303);
    SetWord(Older('1', '7'), 2, 0x0202);
    Key key(0);
    int32_t size = 0;
    EXPECT_EQ(FX_LoadEData(kPageFormat, key.bytes, nullptr, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(size, 48);
    uint8_t buffer[48];
    // size still holds the 48 from the size-only load and now serves as the capacity.
    EXPECT_EQ(FX_LoadEData(kPageFormat, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(LoadAt<uint32_t>(buffer + 0), 0x00010002u);
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 30), 0x0303);
    EXPECT_EQ(LoadAt<uint16_t>(buffer + 32), 0x0202);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=6F743137"), 1);
}

// 47 is one byte short of the four 12-byte records. A null buffer is refused for a save, though a
// load accepts it as a question for the size.
TEST_F(Records, RunMapBufferTooSmallIsRefusedBeforeAnyHostCall) {
    Key key(1);
    uint8_t buffer[48];
    int32_t size = 47;
    EXPECT_EQ(FX_LoadEData(kPageFormat, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_SaveEData(kPageFormat, key.bytes, buffer, 47, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_SaveEData(kPageFormat, key.bytes, nullptr, 48, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(Host().Calls("FX_LoadEData") + Host().Calls("FX_SaveEData"), 0);
}

TEST_F(Records, RunMapSaveStoresEachOlderRecord) {
    Key key(1);
    uint8_t buffer[48];
    // Each byte equals its offset, so the older records must begin with 0, 12, 24 and 36.
    for (int i = 0; i < 48; ++i) buffer[i] = uint8_t(i);
    EXPECT_EQ(FX_SaveEData(kPageFormat, key.bytes, buffer, 48, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 4);
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t>& r = Older('7', '7', int16_t(i));
        ASSERT_EQ(r.size(), 12u);
        EXPECT_EQ(r[0], 12 * i);
    }
}

// ---- look-behind loads ----

// A host that fills the records of the two look-behind tags and then reports failure, and
// that reports more bytes than the buffer holds for one more tag.
constexpr uint32_t kOverReporting = 0x42494721u;
// Shared by the tests and the plain function below, which has no context argument to carry it. The
// value outlives a test, so a test that loads one of the two tags sets it first; 0 turns the
// filling off.
uint8_t gFill = 0;
int16_t WINAPI FillingLoad(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    if ((tag == FX_ARTICULATION_DEF_TAG || tag == kLookBehind108) && buffer && gFill) {
        // Entered by hand, because this path does not reach host_FX_LoadEData and would otherwise
        // be missing from the log.
        host::TheHost().Enter("FX_LoadEData", "filled and failed");
        // At most 4 bytes, so that the bytes from 4 on show what the wrapper itself cleared.
        std::memset(buffer, gFill, size_t(std::min<int32_t>(*size, 4)));
        return 0;
    }
    if (tag == kOverReporting) {  // claims more bytes than it was given room for
        host::TheHost().Enter("FX_LoadEData", "over-reporting");
        *size = 1000;
        return 1;
    }
    return host_FX_LoadEData(tag, key, buffer, size, version);
}

class LookBehind : public Records {
protected:
    void SetUp() override {
        Records::SetUp();
        // Has to come before the first load, since the wrapper keeps the address it finds then.
        platform::FindModule("FINALE.EXE")->functions["FX_LoadEData"] = reinterpret_cast<void*>(&FillingLoad);
    }
};

// The wrapper clears the buffer up to the capacity or the record size, 48 or 108, whichever is
// smaller, and then judges a failed load by what it finds there: the fills 0x5A and 0x01 count as
// loaded, zeros do not. With capacity 20, bytes 4 to 19 are zero and byte 20 is still 0xCC.
TEST_F(LookBehind, FailedLoadsThatFilledTheRecordCountAsLoaded) {
    strict_host::AllowBreaches();  // capacities smaller than the record on purpose
    const struct {
        uint32_t tag;
        uint8_t fill;
        int32_t capacity;
        int16_t result;
    } cases[] = {
        {FX_ARTICULATION_DEF_TAG, 0x5A, 48, 1}, {FX_ARTICULATION_DEF_TAG, 0, 48, 0},
        {kLookBehind108, 0x01, 108, 1},         {kLookBehind108, 0, 108, 0},
        {FX_ARTICULATION_DEF_TAG, 0x5A, 20, 1}, {FX_ARTICULATION_DEF_TAG, 0, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " capacity " << c.capacity);
        gFill = c.fill;
        uint8_t buffer[120];
        std::memset(buffer, 0xCC, sizeof buffer);
        Key key(3);
        int32_t size = c.capacity;
        EXPECT_EQ(FX_LoadEData(c.tag, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), c.result);
        const int cleared = std::min<int32_t>(c.capacity, c.tag == FX_ARTICULATION_DEF_TAG ? 48 : 108);
        for (int i = 4; i < cleared; ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;
        EXPECT_EQ(buffer[cleared], 0xCC) << "nothing cleared beyond the capacity";
    }
}

// A record that is present costs two host calls, and the second one must leave the full 48 bytes
// in the buffer.
TEST_F(LookBehind, ASuccessfulLoadIsAskedOfTheHostAgain) {
    gFill = 0;
    uint8_t stored[48];
    for (int i = 0; i < 48; ++i) stored[i] = uint8_t(i + 1);
    Doc().records[host::MakeRecordId(FX_ARTICULATION_DEF_TAG, 3)].assign(stored, stored + 48);
    uint8_t buffer[48] = {};
    Key key(3);
    int32_t size = 48;
    EXPECT_EQ(FX_LoadEData(FX_ARTICULATION_DEF_TAG, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(Host().Calls("FX_LoadEData"), 2);
    EXPECT_EQ(std::memcmp(buffer, stored, 48), 0);
}

// The host claims 1000 bytes for a buffer of 16; the wrapper cuts this to 16, so a caller that
// copies by the returned size stays inside its buffer. Without a buffer there is no limit to
// apply.
TEST_F(LookBehind, ALoadNeverReportsMoreBytesThanTheBufferHolds) {
    uint8_t buffer[16];
    Key key(1);
    int32_t size = 16;
    EXPECT_EQ(FX_LoadEData(kOverReporting, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(size, 16);
    size = 0;
    EXPECT_EQ(FX_LoadEData(kOverReporting, key.bytes, nullptr, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(size, 1000) << "a size-only load reports what the host says";
}

// The record's own tag has nothing under key 4, so the wrapper asks for the 12-byte older record
// with the second key word cleared. Its existence alone makes the load succeed: the buffer gets 66
// zero bytes, not the stored nines.
TEST_F(Records, SOSDFallsBackToItsOlderRecord) {
    Doc().records[host::MakeRecordId(kOtSD, 4, 0)] = std::vector<uint8_t>(12, 9);
    uint8_t buffer[80];
    std::memset(buffer, 0xCC, sizeof buffer);
    Key key(4, 7);  // bytes 2-3 are cleared for the older record
    int32_t size = 70;
    EXPECT_EQ(FX_LoadEData(kSOSD, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(size, 70) << "the size keeps its value";
    EXPECT_EQ(std::count(buffer, buffer + 66, 0), 66);
    EXPECT_EQ(buffer[66], 0xCC);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=6F745344 key=4,0,0,0 size=12"), 1);

    size = 40;  // capacity below 66: only 40 bytes are cleared
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(FX_LoadEData(kSOSD, key.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(buffer[39], 0);
    EXPECT_EQ(buffer[40], 0xCC);

    // The size-only form goes by the older record as well and reports 66, the length that was
    // cleared above.
    size = 0;
    EXPECT_EQ(FX_LoadEData(kSOSD, key.bytes, nullptr, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(size, 66);

    Key other(5);
    EXPECT_EQ(FX_LoadEData(kSOSD, other.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 0) << "no older record";

    Doc().records[host::MakeRecordId(kSOSD, 5)] = std::vector<uint8_t>(66, 3);
    // Cleared so that the counts of 2 and 0 cover only the last load.
    Host().ClearLog();
    size = 66;
    EXPECT_EQ(FX_LoadEData(kSOSD, other.bytes, buffer, &size, FX_FRAMEWORK_VERSION), 1);
    EXPECT_EQ(buffer[65], 3);
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=534F5344"), 2) << "present: loaded, then loaded again";
    EXPECT_EQ(Host().Calls("FX_LoadEData", "tag=6F745344"), 0);
}

// The capacity comes in through size, so a load does not go on without it, even with a valid
// buffer. The empty log at the end shows that a null key stops each service before the host, which
// a result of 0 alone would not prove.
TEST_F(Records, LoadsWithoutSizeOrKeyFailWithoutAHostCall) {
    Key key(1);
    uint8_t buffer[16];
    EXPECT_EQ(FX_LoadEData(0x534F4D53u, key.bytes, buffer, nullptr, FX_FRAMEWORK_VERSION), 0);
    int32_t size = 16;
    EXPECT_EQ(FX_LoadEData(0x534F4D53u, nullptr, buffer, &size, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(Host().Calls("FX_LoadEData"), 0);
    // Nor the other record services without a key.
    EXPECT_EQ(FX_SaveEData(0x534F4D53u, nullptr, buffer, 16, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_CreateEData(0x534F4D53u, nullptr, buffer, 16, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_DeleteEData(0x534F4D53u, nullptr, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_NextEData(0x534F4D53u, nullptr, buffer, 16, FX_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(FX_PreviousEData(0x534F4D53u, nullptr, buffer, 16, FX_FRAMEWORK_VERSION), 0);
    EXPECT_TRUE(Host().Log().empty());
}

}  // namespace
