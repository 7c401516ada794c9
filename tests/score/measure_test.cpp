// Measures: the flag words of the record, the key and the time signature through the record,
// the measure browser, the collection of a region's measures and the region queries, on
// substitute-host documents.
#include <cstring>
#include <vector>

#include "framework/entries/region.h"
#include "framework/score/clef_def.h"
#include "framework/score/key_signature.h"
#include "framework/score/measure.h"
#include "host/score_records.h"
#include "hostcall/version.h"
#include "support/host_fixture.h"

namespace {

using M = FCMeasure;

// A measure holding a record whose aux-, me- and new-flag words are given.
struct Words {
    uint16_t aux = 0, me = 0, neu = 0;
};

class MeasureTest : public HostTest {
protected:
    // Loads measure 1 of a one-measure document whose record holds the words.
    void LoadWith(FCMeasure& m, Words w, uint16_t keyWord = 0) {
        Build().Staves({1}).Measures(1);
        EDTMeasure record{};
        record.keyWord = keyWord;
        record.auxFlags = w.aux;
        record.meFlags = w.me;
        record.newFlags = w.neu;
        record.unused18[7] = 0x5A;  // a byte the framework does not interpret
        host::WriteMeasureRecord(Doc(), 1, record);
        ASSERT_TRUE(m.Load(1));
    }
    static Words Read(const FCMeasure& m) {
        EDTMeasure record;
        std::memcpy(&record, m.GetRecord(), sizeof record);
        return Words{record.auxFlags, record.meFlags, record.newFlags};
    }
};

TEST_F(MeasureTest, DisplayStates) {
    struct Case {
        Words before;
        bool key;   // key signature (else time signature)
        int state;  // -1: read only
        int read;   // 0 default, 1 main flag, 2 aux flag
        Words after;
    } cases[] = {
        {{0x0020, 0x0800, 0}, true, -1, 2, {0x0020, 0x0800, 0}},
        {{0x0020, 0x0800, 0}, true, M::DISPLAY_MAINFLAG, 1, {0x0000, 0x0800, 0}},
        {{0x0000, 0x0800, 0}, true, M::DISPLAY_AUXFLAG, 2, {0x0020, 0x0000, 0}},
        {{0xFFFF, 0xFFFF, 0}, true, M::DISPLAY_DEFAULT, 0, {0xFFDF, 0xF7FF, 0}},
        {{0x0020, 0x0000, 0}, true, 3, 2, {0x0020, 0x0000, 0}},  // no such state
        {{0x0010, 0x0400, 0}, false, -1, 2, {0x0010, 0x0400, 0}},
        {{0x0010, 0x0000, 0}, false, M::DISPLAY_MAINFLAG, 1, {0x0000, 0x0400, 0}},
        {{0xFFFF, 0xFFFF, 0}, false, M::DISPLAY_DEFAULT, 0, {0xFFEF, 0xFBFF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before.aux << " " << c.before.me << " " << c.state);
        FCMeasure m;
        LoadWith(m, c.before);
        if (c.state >= 0) {
            if (c.key)
                m.SetKeySignatureDisplay(M::DISPLAY_STATES(c.state));
            else
                m.SetTimeSignatureDisplay(M::DISPLAY_STATES(c.state));
        }
        EXPECT_EQ(c.key ? m.GetKeySignatureDisplay() : m.GetTimeSignatureDisplay(), c.read);
        const Words w = Read(m);
        EXPECT_EQ(w.aux, c.after.aux);
        EXPECT_EQ(w.me, c.after.me);
    }
}

TEST_F(MeasureTest, Barlines) {
    struct Case {
        Words before;
        bool left;
        int style;  // -1: read only
        int read;
        uint16_t after;  // the word that holds the barline
    } cases[] = {
        {{0, 0xFFFF, 0}, false, M::BARLINE_STYLE_3, 3, 0xFF3F},
        {{0, 0xFFFF, 0}, false, M::BARLINE_STYLE_0, 0, 0xFF0F},
        {{0, 0xFFFF, 0}, false, 7, 0, 0xFFFF},  // 7 is no style: unchanged, code 15 reads 0
        {{0, 0x1234, 0}, false, -1, 3, 0x1234},
        {{0, 0x0090, 0}, false, -1, 0, 0x0090},  // code 9
        {{0, 0x0060, 0}, false, -1, 6, 0x0060},
        {{0, 0x0F0F, 0}, false, M::BARLINE_STYLE_6, 6, 0x0F6F},
        {{0, 0, 0xABCD}, true, M::BARLINE_STYLE_1, 1, 0xAB1D},
        {{0, 0, 0x0070}, true, -1, 0, 0x0070},
        {{0, 0, 0x0050}, true, -5, 5, 0x0050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before.me << " " << c.before.neu << " " << c.style);
        FCMeasure m;
        LoadWith(m, c.before);
        if (c.style >= 0 || c.style == -5) {
            const M::BARLINE_STYLES style = M::BARLINE_STYLES(c.style);
            c.left ? m.SetLeftBarline(style) : m.SetBarline(style);
        }
        EXPECT_EQ(c.left ? m.GetLeftBarline() : m.GetBarline(), c.read);
        const Words w = Read(m);
        EXPECT_EQ(c.left ? w.neu : w.me, c.after);
        EXPECT_EQ(c.left ? w.me : w.neu, c.left ? c.before.me : c.before.neu);  // the other word untouched
    }
    unsigned short code = 99;
    EXPECT_FALSE(M::_GetBarlineMask(M::BARLINE_STYLES(7), &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(M::_GetBarlineMask(M::BARLINE_STYLE_4, &code));
    EXPECT_EQ(code, 4);
}

TEST_F(MeasureTest, PositioningModes) {
    struct Case {
        uint16_t aux;
        int mode;  // -1: read only
        int read;
        uint16_t after;
    } cases[] = {
        {0x0803, M::POSITIONING_MODE_0, 0, 0x0804},
        {0x0807, M::POSITIONING_MODE_1, 1, 0x0800},
        {0x0000, M::POSITIONING_MODE_2, 2, 0x0006},
        {0xFFF8, 3, 1, 0xFFF8},  // no such mode: unchanged
        {0x0006, -1, 2, 0x0006},
        {0x0003, -1, 2, 0x0003},
        {0x0001, -1, 2, 0x0001},
        {0x0004, -1, 0, 0x0004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.aux << " " << c.mode);
        FCMeasure m;
        LoadWith(m, Words{c.aux, 0, 0});
        if (c.mode >= 0) m.SetPositioningNotesMode(M::POSITIONING_MODES(c.mode));
        EXPECT_EQ(m.GetPositioningNotesMode(), c.read);
        EXPECT_EQ(Read(m).aux, c.after);
    }
}

TEST_F(MeasureTest, FullNamesNeedANewerHost) {
    struct Case {
        uint32_t version;
        uint16_t aux;
        bool show;
        uint16_t after;
        bool read;
    } cases[] = {
        {0x0F000200u, 0x0000, true, 0x0000, false},
        {0x0F000200u, 0x0800, false, 0x0800, false},  // reads false although the bit is set
        {0x10000000u, 0x0000, true, 0x0800, true},
        {0x11000000u, 0x0801, false, 0x0001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.aux);
        RunningFinaleVersion = c.version;
        FCMeasure m;
        LoadWith(m, Words{c.aux, 0, 0});
        m.SetShowFullNames(c.show);
        EXPECT_EQ(Read(m).aux, c.after);
        EXPECT_EQ(m.GetShowFullNames(), c.read);
    }
}

TEST_F(MeasureTest, KeySignatureFollowsTheRecord) {
    FCMeasure m;
    EXPECT_EQ(m.GetKeySignature(), nullptr);  // no record held
    LoadWith(m, Words{}, 0x0001);
    FCKeySignature* key = m.GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKeyWord(), 0x0001);
    EXPECT_EQ(key->CalcSharps(), 1);

    // A key word changed in the buffer shows at the next call, in the same object.
    EDTMeasure record;
    std::memcpy(&record, m.GetRecord(), sizeof record);
    record.keyWord = 0x01FD;
    host::WriteMeasureRecord(Doc(), 1, record);
    ASSERT_TRUE(m.Load(1));
    EXPECT_EQ(key->GetKeyWord(), 0x0001);
    EXPECT_EQ(m.GetKeySignature(), key);
    EXPECT_EQ(key->GetKeyWord(), 0x01FD);

    EXPECT_FALSE(m.Load(2));
    EXPECT_EQ(m.GetKeySignature(), nullptr);
    EXPECT_EQ(m.CreateBeatChart(true), nullptr);
    EXPECT_EQ(m.CreateBeatChart(false), nullptr);
}

TEST_F(MeasureTest, CloneCopiesTheRecordButNotTheKeyObject) {
    FCMeasure m;
    LoadWith(m, Words{0x0804, 0x0030, 0x0010}, 0x0102);
    ASSERT_NE(m.GetKeySignature(), nullptr);
    __FCBaseData* made = m.CreateClone();
    auto* clone = dynamic_cast<FCMeasure*>(made);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetDataSize(), 26);
    EXPECT_EQ(clone->GetDataPtr(), static_cast<const void*>(clone->GetRecord()));
    EXPECT_EQ(std::memcmp(clone->GetRecord(), m.GetRecord(), 26), 0);
    EXPECT_EQ(clone->GetItemNo(), 1);
    FCKeySignature* key = clone->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, m.GetKeySignature());
    EXPECT_EQ(key->GetKeyWord(), 0x0102);
    delete made;
}

TEST_F(MeasureTest, SaveStoresTheChangedRecordAndKeepsTheRest) {
    FCMeasure m;
    LoadWith(m, Words{0x0001, 0, 0}, 0x0003);
    m.SetBarline(M::BARLINE_STYLE_2);
    m.SetLeftBarline(M::BARLINE_STYLE_5);
    EXPECT_TRUE(Doc().records.count(host::MeasureRecordId(1)));
    ASSERT_TRUE(m.Save());
    EDTMeasure stored{};
    ASSERT_TRUE(host::ReadMeasureRecord(Doc(), 1, &stored));
    EXPECT_EQ(stored.meFlags, 0x0020);
    EXPECT_EQ(stored.newFlags, 0x0050);
    EXPECT_EQ(stored.keyWord, 0x0003);
    EXPECT_EQ(stored.unused18[7], 0x5A);
    EXPECT_EQ(Host().Calls("FX_SaveEData", "tag=534F4D53 key=1,0,0,0 size=26"), 1);
}

// The time signature is the two 16-bit words at bytes 4 and 6 of the record: read from the
// record's bytes, written into them (nothing else changes) and, once saved, the host's measure
// takes its length. Values that are not positive are refused and write nothing.
TEST_F(MeasureTest, TimeSignatureThroughTheRecordBytes) {
    FCMeasure m;
    EXPECT_EQ(m.GetTimeSignature(), nullptr);  // no record held
    EXPECT_FALSE(m.SetTimeSignature(3, 1024));
    Build().Staves({1}).Measures(2);
    std::vector<uint8_t>& bytes = Doc().records[host::MeasureRecordId(2)];
    ASSERT_EQ(bytes.size(), 26u);
    bytes[4] = 0x06, bytes[5] = 0x00, bytes[6] = 0x00, bytes[7] = 0x02;  // 6 beats of 512
    bytes[2] = 0x01;                                                     // the key word: one sharp
    ASSERT_TRUE(m.Load(2));
    FCTimeSignature* time = m.GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetBeats(), 6);
    EXPECT_EQ(time->GetBeatDuration(), 512);
    EXPECT_EQ(m.GetTimeSignature(), time);  // the measure's own object, refreshed

    const std::vector<uint8_t> before = bytes;
    struct Case {
        short beats, duration;
    } refused[] = {{0, 1024}, {3, 0}, {-2, 1024}, {3, -512}};
    for (const Case& c : refused) EXPECT_FALSE(m.SetTimeSignature(c.beats, c.duration)) << c.beats << "/" << c.duration;
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(Doc().measures[1].duration, 4096);  // the same signature: the length stays

    FCTimeSignature waltz(3, 1024);
    ASSERT_TRUE(m.SetTimeSignature(&waltz));
    EXPECT_EQ(time->GetBeats(), 6);  // the object is a copy, read again at the next call
    EXPECT_EQ(m.GetTimeSignature()->GetBeats(), 3);
    EXPECT_TRUE(Doc().records.count(host::MeasureRecordId(2)));
    EXPECT_EQ(bytes, before);  // not saved yet
    ASSERT_TRUE(m.Save());
    std::vector<uint8_t> expected = before;
    expected[4] = 0x03, expected[5] = 0x00, expected[6] = 0x00, expected[7] = 0x04;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Doc().measures[1].duration, 3072);
    EXPECT_EQ(Doc().measures[0].duration, 4096);
    EXPECT_FALSE(m.SetTimeSignature(nullptr));
    // The smallest signature there is: one beat of one unit.
    ASSERT_TRUE(m.SetTimeSignature(1, 1));
    EXPECT_EQ(m.GetTimeSignature()->GetBeats(), 1);
    EXPECT_EQ(m.GetTimeSignature()->GetBeatDuration(), 1);
}

// A handler that notes the measure number of every record it is given.
class Visits : public FCIteratorHandler {
public:
    bool Iterate(__FCBase* object) override {
        seen.push_back(static_cast<FCMeasure*>(object)->GetItemNo());
        return true;
    }
    std::vector<int> seen;
};

class MeasureGapsTest : public HostTest {
protected:
    // Measures 1 to `count` without the records of `missing`.
    void Measures(int count, std::initializer_list<int> missing) {
        Build().Staves({4, 2}).Measures(count);
        for (int m : missing) Doc().records.erase(host::MeasureRecordId(m));
    }
};

TEST_F(MeasureGapsTest, BrowsingSkipsGaps) {
    Measures(5, {3, 4});
    FCBrowserMeasures browser;
    Visits all;
    EXPECT_EQ(browser.ForEach(&all), 3);
    EXPECT_EQ(all.seen, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(browser.GetCount(), 3);
    Visits fromTwo, fromThree;
    EXPECT_EQ(browser.ToEndFrom(2, &fromTwo), 2);
    EXPECT_EQ(fromTwo.seen, (std::vector<int>{2, 5}));
    EXPECT_EQ(browser.ToEndFrom(3, &fromThree), 0);
    EXPECT_STREQ(browser.ClassName(), "FCBrowserMeasures");
}

TEST_F(MeasureGapsTest, CountIsZeroWithoutMeasureOne) {
    Measures(3, {1});
    FCBrowserMeasures browser;
    EXPECT_EQ(browser.GetCount(), 0);
}

TEST_F(MeasureGapsTest, LoadRegionLeavesOutMissingMeasures) {
    Measures(6, {4});
    const EREGION r = host::MakeRegion(1, 3, 0, 2, 5);
    FCMusicRegion region(&r);
    FCMeasures measures;
    measures.LoadRegion(&region);
    ASSERT_EQ(measures.GetCount(), 2);
    EXPECT_EQ(measures.GetItemAt(0)->GetItemNo(), 3);
    EXPECT_EQ(measures.GetItemAt(1)->GetItemNo(), 5);
    EXPECT_EQ(measures.GetItemAt(1)->GetDataSize(), 26);

    FCMusicRegion empty;  // measures 0 to 0: nothing loads
    measures.LoadRegion(&empty);
    EXPECT_EQ(measures.GetCount(), 0);
}

TEST_F(MeasureGapsTest, RegionQueries) {
    Measures(4, {});
    struct Case {
        EREGION region;
        bool lastEnd, fullWidth;
    } cases[] = {
        {host::MakeRegion(0, 0, 0, 0, 0, 0), false, false},    // empty
        {host::MakeRegion(1, 1, 0, 2, 4), true, true},         // the whole document
        {host::MakeRegion(1, 1, 0, 1, 4), true, true},         // one staff is enough
        {host::MakeRegion(1, 2, 0, 2, 4), true, false},        // not from measure 1
        {host::MakeRegion(1, 1, 0, 2, 3), false, false},       // not to the end
        {host::MakeRegion(1, 1, 256, 2, 4), true, false},      // partial at the start
        {host::MakeRegion(1, 1, 0, 2, 4, 4095), true, false},  // partial at the end
        {host::MakeRegion(1, 1, 0, 2, 5), false, false},       // end measure missing
    };
    for (const Case& c : cases) {
        FCMusicRegion region(&c.region);
        EXPECT_EQ(region.IsLastEndMeasure(), c.lastEnd) << c.region.startMeas << "-" << c.region.endMeas;
        EXPECT_EQ(region.IsFullDocumentWidth(), c.fullWidth) << c.region.startMeas << "-" << c.region.endMeas;
    }
}

TEST_F(MeasureGapsTest, MeasureBeforeAGapIsALastEndMeasure) {
    Measures(5, {3});
    const EREGION r = host::MakeRegion(1, 1, 0, 1, 2);
    FCMusicRegion region(&r);
    EXPECT_TRUE(region.IsLastEndMeasure());
}

TEST_F(MeasureTest, ClefDefinitions) {
    EDTClefDef treble{}, bass{};
    treble.displacementOffset = -6;
    bass.displacementOffset = 6;
    bass.unused5[12] = 0x77;
    EXPECT_EQ(host::AddClefDef(Doc(), treble), 0);
    EXPECT_EQ(host::AddClefDef(Doc(), bass), 1);

    FCClefDef clef;
    ASSERT_TRUE(clef.LoadFirst());  // clef 0
    EXPECT_EQ(clef.GetDisplacementOffset(), -6);
    ASSERT_TRUE(clef.LoadNext());
    EXPECT_EQ(clef.GetDisplacementOffset(), 6);
    EXPECT_FALSE(clef.LoadNext());

    __FCBaseData* made = clef.CreateClone();
    auto* copy = dynamic_cast<FCClefDef*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDataSize(), 18);
    EXPECT_EQ(copy->GetDisplacementOffset(), 6);
    EXPECT_EQ(static_cast<const uint8_t*>(copy->GetDataPtr())[17], 0x77);
    delete made;

    FCClefDef missing;
    EXPECT_FALSE(missing.Load(5));
    EXPECT_EQ(missing.GetDataSize(), 0);
    EXPECT_EQ(missing.GetDisplacementOffset(), 0);  // the buffer stays all zero
}

}  // namespace
