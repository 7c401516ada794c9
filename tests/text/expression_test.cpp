/*
 * Checks expressions, MIDI expressions, staff lists, text expression definitions and categories
 * against a host document held in memory. A test usually puts raw records into Doc().records under
 * a tag and key words, loads them through the framework classes and checks what these answer.
 * Saves are checked the other way round: the framework writes, and the test reads the stored bytes
 * at fixed offsets, so a getter and a setter cannot agree on a misplaced field. Other tests have
 * the host refuse a call, or hand in short, empty or absent records, and check what the object
 * holds afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "abi/measure_records.h"
#include "framework/core/iterator_handler.h"
#include "framework/entries/region.h"
#include "framework/text/expression.h"
#include "framework/text/measure_number_region.h"
#include "framework/text/raw_text.h"
#include "framework/text/string.h"
#include "framework/text/text_expression_def.h"
#include "host/score_records.h"
#include "support/host_fixture.h"

namespace {

using Mode = FCStaffListElement::STAFFLIST_MODES;

// The helpers put records straight into the document's map without going through Save, so a test
// chooses its own key words and loading is tested apart from saving.
class ExpressionTest : public HostTest {
protected:
    template <class T>
    void Put(uint32_t tag, int16_t w0, int16_t w1, int16_t w2, const T& record) {
        // Copies the record as it lies in memory, so T must be a plain struct or number. The
        // assignment replaces a record already stored under the same key, which
        // LoadAllInCellKeepsTheCellsStaff relies on for its last incident.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        Doc().records[host::MakeRecordId(tag, w0, w1, w2)].assign(bytes, bytes + sizeof record);
    }
    // The measure and the index form the key, while staff, position and staff list number go into
    // the record. Several expressions of one measure therefore differ only in their index,
    // whichever staff they are on.
    void PutExpression(int16_t measure, int16_t index, int16_t staff, long position, uint16_t list = 0) {
        FCExpression e;
        e.SetStaff(staff);
        e.SetMeasurePos(position);
        e.SetStaffListNumber(list);
        Put(FX_EXPRESSION_TAG, measure, index, 0, e.Record());
    }
    // A staff list is a row of two-byte records, one staff each, with the index as second key
    // word: list 7 with {3, 5} becomes key 7,0 holding 3 and key 7,1 holding 5. Putting a shorter
    // list later would leave the old tail in place.
    void PutStaffList(uint32_t tag, int16_t list, std::vector<int16_t> staves) {
        for (size_t i = 0; i < staves.size(); ++i) Put(tag, list, int16_t(i), 0, staves[i]);
    }
};

// Records the measure and position of each object and stops after `limit` calls.
class Recorder : public FCIteratorHandler {
public:
    // The default limit is far above the number of objects in these tests, so a Recorder made
    // without one never ends a walk itself.
    explicit Recorder(int limit = 1000) : limit_(limit) {}
    bool Iterate(__FCBase* object) override {
        // The handler gets a base class pointer, and the cast finds out which kind it is, so one
        // Recorder serves both browsers. An object of neither kind leaves the list as it was.
        if (auto* e = dynamic_cast<FCExpression*>(object)) seen.push_back(e->GetMeasurePos());
        if (auto* m = dynamic_cast<FCMidiExpression*>(object)) seen.push_back(m->GetMeasurePos());
        // The object just recorded already counts: with a limit of 1 the first call returns false
        // and asks the walk to stop.
        return int(seen.size()) < limit_;
    }
    // Not cleared between walks, so a Recorder that is used again goes on counting from what it
    // already holds.
    std::vector<long> seen;

private:
    int limit_;
};

TEST_F(ExpressionTest, VisibilityFollowsTheStaffAndItsStaffList) {
    PutExpression(1, 0, 3, 0);
    // Same measure, staff and position as the expression before, so the two can differ in
    // visibility only through list 7.
    PutExpression(1, 1, 3, 0, 7);
    PutStaffList(FX_STAFFLIST_TAG_1, 7, {3, 5});
    PutStaffList(FX_STAFFLIST_TAG_2, 7, {4});
    FCExpression plain, listed;
    ASSERT_TRUE(plain.Load(1, 0));
    ASSERT_TRUE(listed.Load(1, 1));
    EXPECT_TRUE(plain.IsVisibleOnStaff(3, FCStaffListElement::STAFFLIST_MODE_1));
    EXPECT_FALSE(plain.IsVisibleOnStaff(5, FCStaffListElement::STAFFLIST_MODE_1));
    EXPECT_TRUE(listed.IsVisibleOnStaff(5, FCStaffListElement::STAFFLIST_MODE_1));
    // List 7 holds staff 4 under the second tag only. The same expression is thus hidden there in
    // mode 1 and shown in mode 2.
    EXPECT_FALSE(listed.IsVisibleOnStaff(4, FCStaffListElement::STAFFLIST_MODE_1));
    // Mode 0 has no tag to read a list under, so staff 5 is refused although list 7 names it.
    EXPECT_FALSE(listed.IsVisibleOnStaff(5, FCStaffListElement::STAFFLIST_MODE_0));
    EXPECT_TRUE(listed.IsVisibleOnStaff(4, FCStaffListElement::STAFFLIST_MODE_2));
    EXPECT_TRUE(listed.IsVisibleOnStaff(5, Mode(9)));  // other modes read the default list
    PutStaffList(FX_STAFFLIST_TAG_1, 0, {5});          // number 0 means no list: never read
    EXPECT_FALSE(plain.IsVisibleOnStaff(5, FCStaffListElement::STAFFLIST_MODE_1));

    // Each mode reads the staff list under its own tag: staff 256 + mode (both bytes of the
    // number count) is listed under the mode's tag only.
    PutExpression(1, 2, 3, 0, 8);
    // The tags are written out here rather than taken from TagForMode, so the loop below also
    // tests how modes are mapped to tags.
    const uint32_t tags[] = {0x6F744443u, 0x6F746463u, 0x6F74494Fu, 0x6F74696Fu};  // otDC otdc otIO otio
    for (int mode = 1; mode <= 4; ++mode) PutStaffList(tags[mode - 1], 8, {int16_t(256 + mode)});
    EXPECT_EQ(FCStaffListElement::TagForMode(0), 0u);  // the list is not read
    EXPECT_EQ(FCStaffListElement::TagForMode(9), 0x6F744443u);
    FCExpression third;
    // The expression's own staff is 3, outside the range 257 to 260 asked about below, so only the
    // staff lists can make it visible there. Mode 2, for example, must show staff 258 and refuse
    // 257, 259 and 260.
    ASSERT_TRUE(third.Load(1, 2));
    for (int mode = 1; mode <= 4; ++mode)
        for (int staff = 257; staff <= 260; ++staff)
            EXPECT_EQ(third.IsVisibleOnStaff(short(staff), Mode(mode)), staff == 256 + mode) << mode << " " << staff;
}

TEST_F(ExpressionTest, StaffListElementsStartWithoutAStaffAndSaveTheirOwn) {
    FCStaffListElement element;
    EXPECT_EQ(element.GetStaff(), 0);
    element.SetStaff(12);
    // The 6 is the list number, the first key word. SaveNew picks the second key word itself,
    // which is why the lookup below asks the element for it.
    ASSERT_TRUE(element.SaveNew(6));
    const auto stored = Doc().records.find(host::MakeRecordId(FX_STAFFLIST_TAG_1, 6, element.KeyWord(1), 0));
    ASSERT_NE(stored, Doc().records.end());
    // A staff is stored as two bytes with the low one first, so 12 becomes 12, 0.
    EXPECT_EQ(stored->second, (std::vector<uint8_t>{12, 0}));
    // The caller owns the clone and deletes it through the base class pointer.
    std::unique_ptr<__FCBaseData> copy(element.CreateClone());
    EXPECT_EQ(static_cast<FCStaffListElement*>(copy.get())->GetStaff(), 12);
    EXPECT_EQ(copy->GetDataSize(), 2);
}

TEST_F(ExpressionTest, LoadAllInCellKeepsTheCellsStaff) {
    PutExpression(2, 0, 1, 0);
    PutExpression(2, 1, 3, 512);
    PutExpression(2, 2, 2, 0);
    // A cell is given as measure, then staff: this is staff 3 in measure 2.
    FCCell cell(2, 3);
    FCExpressions expressions;
    expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLIST_MODE_1);
    // The three expressions lie on staves 1, 3 and 2. The walk must pass over the first without
    // ending there, and must not take the third.
    ASSERT_EQ(expressions.GetCount(), 1);
    EXPECT_EQ(expressions.GetItemAt(0)->GetMeasurePos(), 512);
    EXPECT_EQ(expressions.GetItemAt(0)->KeyWord(1), 1);
    EXPECT_EQ(expressions.GetItemAt(0)->GetMeasure(), 2);
    FCCell first(2, 1);  // its one expression is the measure's first
    // Loading again replaces what the collection held: the count is 1 afterwards, not 2.
    expressions.LoadAllInCell(&first, FCStaffListElement::STAFFLIST_MODE_1);
    ASSERT_EQ(expressions.GetCount(), 1);
    EXPECT_EQ(expressions.GetItemAt(0)->KeyWord(1), 0);

    // The walk goes on to the largest incident, 32767, and stops there.
    for (int i = 3; i <= 0x7FFF; ++i) PutExpression(2, int16_t(i), 1, 0);
    // Replaces the loop's last record, which was on staff 1. Staff 3 now has exactly two
    // expressions, at incidents 1 and 32767.
    PutExpression(2, 0x7FFF, 3, 768);
    expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLIST_MODE_1);
    ASSERT_EQ(expressions.GetCount(), 2);
    EXPECT_EQ(expressions.GetItemAt(1)->GetMeasurePos(), 768);
    EXPECT_EQ(expressions.GetItemAt(1)->KeyWord(1), 0x7FFF);
}

// A position is positionHigh * 65536 + positionLow, with both halves signed. With 1 and 16 that is
// 65536 + 16 = 65552.
TEST_F(ExpressionTest, PositionsJoinSignedHalves) {
    FCExpression e;
    e.Record().positionHigh = 1;
    e.Record().positionLow = 16;
    EXPECT_EQ(e.GetMeasurePos(), 65552);
    e.Record().positionHigh = 0;
    // As a signed half, 0x8000 is -32768, so with a high half of 0 the position is negative and
    // not 32768.
    e.Record().positionLow = int16_t(0x8000);
    EXPECT_EQ(e.GetMeasurePos(), -32768);
    e.SetMeasurePos(65552);
    EXPECT_EQ(e.Record().positionHigh, 1);
    EXPECT_EQ(e.Record().positionLow, 16);
    e.SetMeasurePos(131071);  // a low half above 0x7FFF is stored as its negative
    // 131071 is 0x1FFFF. Its low half 0xFFFF is stored as -1, so the high half has to rise from 1
    // to 2: 2 * 65536 - 1 = 131071. Cutting the number into halves without this carry would read
    // back as 65535.
    EXPECT_EQ(e.Record().positionHigh, 2);
    EXPECT_EQ(e.Record().positionLow, -1);
    EXPECT_EQ(e.GetMeasurePos(), 131071);
}

TEST_F(ExpressionTest, BrowsersHandOverWhatLiesInThePartialRegionAndStop) {
    Build().Staves({1, 2}).Measures(2);
    // Expressions lie at 0, 1024 and 2048, and the MIDI expressions below one unit later, so a
    // position tells which browser handed the object over.
    for (int16_t i = 0; i < 3; ++i) PutExpression(1, i, 1, 1024 * i);
    EDTMidiExpression midi{};
    for (int16_t i = 0; i < 3; ++i) {
        midi.position = 1024 * i + 1;
        Put(FX_MIDI_EXPRESSION_TAG, 1, 1, i, midi);
    }
    EREGION selection{};
    selection.startSlot = selection.endSlot = 1;
    selection.startMeas = selection.endMeas = 1;
    // The region begins inside the measure, at 1000. The objects at 0 and 1 are outside it and the
    // later two of each kind are inside.
    selection.startPos = 1000;
    selection.endPos = 4095;
    FCMusicRegion region(&selection);
    FCCell cell(1, 1);

    FCBrowserExpressions expressions;
    Recorder all;
    EXPECT_TRUE(expressions.RegionIterateCellHandler(&cell, &all, &region));
    EXPECT_EQ(all.seen, (std::vector<long>{1024, 2048}));
    Recorder first(1);
    // The Recorder refuses to go on after position 1024. The browser must then make no further
    // call and pass the false on to its caller.
    EXPECT_FALSE(expressions.RegionIterateCellHandler(&cell, &first, &region));
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(expressions.FindFirst(&all), nullptr);
    EREGION wholeMeasure = selection;
    // Only the start differs from the first region. The expression at 0 now comes along, so a
    // position equal to the start belongs to the region.
    wholeMeasure.startPos = 0;
    FCMusicRegion fromTheStart(&wholeMeasure);
    Recorder fromZero;
    EXPECT_TRUE(expressions.RegionIterateCellHandler(&cell, &fromZero, &fromTheStart));
    EXPECT_EQ(fromZero.seen, (std::vector<long>{0, 1024, 2048}));

    FCBrowserMidiExpressions midis;
    EXPECT_EQ(FCMidiExpression().GetDataSize(), 10);  // holds its 10-byte record from the start
    FCMidiExpression made;                            // saved under a key of its own, without a load
    made.SetMeasurePos(700);
    made.SetKeyWord(0, 2);
    made.SetKeyWord(1, 2);
    made.SetKeyWord(2, 3);
    ASSERT_TRUE(made.Save());
    const auto stored = Doc().records.find(host::MakeRecordId(FX_MIDI_EXPRESSION_TAG, 2, 2, 3));
    ASSERT_NE(stored, Doc().records.end());
    // Reads the position from the stored bytes at the struct's own offset instead of asking the
    // object that was just saved.
    EXPECT_EQ(LoadAt<int32_t>(stored->second.data() + offsetof(EDTMidiExpression, position)), 700);
    FCMidiExpression loaded;
    // The cell has to be connected before LoadFirst, which then finds the cell's first MIDI
    // expression, the one at position 1.
    loaded.ConnectCell(&cell);
    ASSERT_TRUE(loaded.LoadFirst());
    std::unique_ptr<__FCBaseData> copy(loaded.CreateClone());
    EXPECT_EQ(static_cast<FCMidiExpression*>(copy.get())->GetMeasurePos(), 1);
    Recorder allMidi;
    EXPECT_TRUE(midis.RegionIterateCellHandler(&cell, &allMidi, &region));
    EXPECT_EQ(allMidi.seen, (std::vector<long>{1025, 2049}));
    Recorder firstMidi(1);
    EXPECT_FALSE(midis.RegionIterateCellHandler(&cell, &firstMidi, &region));
    EXPECT_EQ(firstMidi.seen.size(), 1u);
    FCCell empty(2, 2);
    EXPECT_TRUE(midis.RegionIterateCellHandler(&empty, &allMidi, &region));
    EXPECT_TRUE(expressions.RegionIterateCellHandler(&empty, &all, &region));  // none there: go on
    // Without a cell, handler or region there is nothing to walk, and the walk goes on.
    EXPECT_TRUE(expressions.RegionIterateCellHandler(nullptr, &first, &region));
    // The recorders passed in these calls have already reached their limit of one. An object
    // handed to them would make the walk return false, so true also shows that nothing was handed
    // over.
    EXPECT_TRUE(expressions.RegionIterateCellHandler(&cell, nullptr, &region));
    EXPECT_TRUE(expressions.RegionIterateCellHandler(&cell, &first, nullptr));
    EXPECT_TRUE(midis.RegionIterateCellHandler(nullptr, &firstMidi, &region));
    EXPECT_TRUE(midis.RegionIterateCellHandler(&cell, nullptr, &region));
    EXPECT_TRUE(midis.RegionIterateCellHandler(&cell, &firstMidi, nullptr));
}

TEST_F(ExpressionTest, SaveNewToCellMarksTheMeasure) {
    Build().Staves({1, 2}).Measures(2);
    FCExpression e;
    // Set so that the check below can show SaveNewToCell putting it back to 0: the expression then
    // belongs to the cell's staff alone.
    e.SetStaffListNumber(4);
    // The document has two measures, so measure 9 has no record that could be marked and the save
    // is refused.
    FCCell missing(9, 2);
    EXPECT_FALSE(e.SaveNewToCell(&missing));
    EXPECT_FALSE(e.SaveNewToCell(nullptr));
    FCCell cell(2, 2);
    ASSERT_TRUE(e.SaveNewToCell(&cell));
    // The key comes from the cell's measure, and incident 0 because the measure had no expression
    // before. The staff, 2, comes from the cell too.
    EXPECT_EQ(e.KeyWord(0), 2);
    EXPECT_EQ(e.KeyWord(1), 0);
    EXPECT_EQ(e.GetStaff(), 2);
    EXPECT_EQ(e.GetStaffListNumber(), 0);
    EDTMeasure measure{};
    // Read back through the host's own function. The test never sets bit 0x4000 itself, so it must
    // come from the save.
    ASSERT_TRUE(host::ReadMeasureRecord(Doc(), 2, &measure));
    EXPECT_NE(measure.meFlags & 0x4000, 0);
}

TEST_F(ExpressionTest, DefinitionsAreAssignedAndCreatedOnlyForTextExpressions) {
    FCTextExpressionDef def;
    FCExpression e;
    EXPECT_FALSE(e.AssignTextExpressionDef(&def));  // number 0
    EXPECT_FALSE(e.AssignTextExpressionDef(nullptr));
    def.SetKeyWord(0, 12);
    // While this flag is set no definition is created. After AssignTextExpressionDef the same call
    // gives an object, so assigning has to make the expression a text expression again.
    e.Record().flags = FX_EXPRESSION_NOT_TEXT;
    EXPECT_EQ(e.CreateTextExpressionDef(), nullptr);
    ASSERT_TRUE(e.AssignTextExpressionDef(&def));
    EXPECT_EQ(e.GetDefinitionNumber(), 12);
    // The caller owns the object returned, here and below.
    std::unique_ptr<FCTextExpressionDef> made(e.CreateTextExpressionDef());
    ASSERT_NE(made, nullptr);  // returned though definition 12 does not exist

    // One that exists comes loaded.
    Doc().records[host::MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, 12)] = {0x23, 0x01, 0x03, 0x00};
    // Frees the first object and reads the four bytes just stored: 0x23, 0x01 is text block 0x0123
    // with the low byte first, and 0x03, 0x00 at offset 2 is style 3.
    made.reset(e.CreateTextExpressionDef());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTextBlockNumber(), 0x0123);
    EXPECT_EQ(made->GetRehearsalMarkStyle(), 3);
}

TEST_F(ExpressionTest, RehearsalMarksInEveryStyle) {
    struct Case {
        short style;
        int number;
        const char* mark;
    };
    // Must outlive the table, which keeps only a pointer to its characters.
    const std::string z27(27, 'z');
    // Letters come from (number - 1) % 26. Styles 1 and 3 repeat the letter (number - 1) / 26 + 1
    // times: 53 gives 52 / 26 + 1 = 3, so AAA. Styles 2 and 4 append (number - 1) / 26 unless it
    // is 0: 28 gives b1. Style 6 falls back to the plain number, since no measure number region is
    // stored here.
    const Case cases[] = {{1, 1, "A"},   {1, 26, "Z"},  {1, 27, "AA"}, {1, 52, "ZZ"}, {1, 53, "AAA"},
                          {2, 27, "A1"}, {2, 53, "A2"}, {2, 26, "Z"},  {3, 27, "aa"}, {3, 702, z27.c_str()},
                          {4, 28, "b1"}, {5, 53, "53"}, {6, 5, "5"}};
    FCTextExpressionDef def;
    for (const Case& c : cases) {
        def.SetRehearsalMarkStyle(c.style);
        FCString out("old");  // replaced by the mark
        ASSERT_TRUE(def.MakeRehearsalMark(c.number, &out)) << c.style;
        EXPECT_STREQ(out.GetCString(), c.mark) << c.style << " " << c.number;
    }
    // Styles outside 1 to 6 make no mark, and the caller's string must keep its text.
    for (short style : {0, 7, -1}) {
        def.SetRehearsalMarkStyle(style);
        FCString out("kept");
        EXPECT_FALSE(def.MakeRehearsalMark(3, &out));
        EXPECT_STREQ(out.GetCString(), "kept");
    }
}

TEST_F(ExpressionTest, RehearsalMarkStyleSixShowsTheMeasureNumber) {
    EDTMeasNumberRegion r{};
    r.startMeasure = 1;
    // Stored as one past the last measure, so the region covers measures 1 to 20.
    r.endMeasure = 21;
    r.startChar = '0';
    r.base = 10;
    r.startNumber = 9;  // first measure is 10
    r.flags = FX_MEASURE_NUMBER_COUNT_FROM_ONE;
    Put(FX_MEASURE_NUMBER_REGION_TAG, 1, 0, 0, r);
    FCTextExpressionDef def;
    def.SetRehearsalMarkStyle(6);
    FCString out;
    // For this style the number passed in is a measure. Measure 5 is four after the first, which
    // shows 10, so the mark is 14.
    ASSERT_TRUE(def.MakeRehearsalMark(5, &out));
    EXPECT_STREQ(out.GetCString(), "14");
}

TEST_F(ExpressionTest, DefinitionTextDescriptionAndCategory) {
    FCTextExpressionDef def;
    EXPECT_EQ(def.GetCategoryID(), 0);  // no record
    FCString description("old");
    def.GetDescription(&description);
    EXPECT_STREQ(description.GetCString(), "");
    // A definition without text gives an empty string and not null. The caller owns it either way.
    std::unique_ptr<FCString> none(def.CreateTextString());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetLength(), 0);

    FCString text("^fontTxt(Times,4096)Allegro");
    ASSERT_TRUE(def.SaveNewTextBlock(&text));
    EXPECT_NE(def.GetTextBlockNumber(), 0);
    // The new block ('SOTX') names the new raw text ('txxp') at offset 0 and holds 0x7870 at
    // offset 24, besides the default 100 at offset 8 and bits 0x1A08 at offset 14.
    const auto blockAt = Doc().records.find(host::MakeRecordId(0x534F5458u, def.GetTextBlockNumber()));
    ASSERT_NE(blockAt, Doc().records.end());
    const std::vector<uint8_t>& block = blockAt->second;
    ASSERT_GE(block.size(), 26u);
    const uint16_t rawNumber = LoadAt<uint16_t>(block.data());
    EXPECT_NE(rawNumber, 0);
    EXPECT_EQ(Doc().records.count(host::MakeRecordId(0x74787870u, int16_t(rawNumber))), 1u);
    EXPECT_EQ(LoadAt<uint16_t>(block.data() + 24), 0x7870);
    EXPECT_EQ(LoadAt<uint16_t>(block.data() + 8), 100);
    EXPECT_EQ(LoadAt<uint16_t>(block.data() + 14) & 0x1A08, 0x1A08);
    FCString ff("ff");
    def.SetDescription(&ff);
    // The description starts at offset 34 and takes two characters and a closing zero, 37 bytes,
    // and the record's size comes to an even 38.
    ASSERT_EQ(def.GetDataSize(), 38);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(def.GetDataPtr()) + 34, "ff", 3), 0);
    ASSERT_TRUE(def.SaveNew());

    FCTextExpressionDef loaded;
    ASSERT_TRUE(loaded.Load(def.GetItemNo()));
    std::unique_ptr<FCString> back(loaded.CreateTextString());
    EXPECT_STREQ(back->GetCString(), "^fontTxt(Times,4096)Allegro");
    loaded.GetDescription(&description);
    EXPECT_STREQ(description.GetCString(), "ff");

    FCCategoryDef category;
    EXPECT_FALSE(loaded.AssignToCategory(&category));  // ID 0
    EXPECT_FALSE(loaded.AssignToCategory(nullptr));
    // Points into the definition's own record and is read again after AssignToCategory, which
    // therefore has to write in place.
    auto* record = static_cast<uint8_t*>(loaded.GetDataPtr());
    // The category ID shares its two bytes with the two top bits. 16389 is 0x4005, of which only
    // the low 14 bits, 5, go in, and the bits set here stay: 0xC005.
    StoreAt<uint16_t>(record + 26, 0xC000);
    category.SetID(16389);
    category.Record().forOffset12 = 112;
    category.Record().forOffset14 = 114;
    category.Record().forOffset16 = 116;
    category.Record().forOffset24 = 124;
    category.Record().forOffset30 = 130;
    category.Record().forOffset32 = 132;
    ASSERT_TRUE(loaded.AssignToCategory(&category));
    EXPECT_EQ(LoadAt<uint16_t>(record + 26), 0xC005);
    EXPECT_EQ(loaded.GetCategoryID(), 5);
    // Each source field holds 100 plus its target offset, so a value copied to the wrong place
    // shows up as a number that does not fit.
    for (int offset : {12, 14, 16, 24, 30, 32}) EXPECT_EQ(LoadAt<uint16_t>(record + offset), 100 + offset) << offset;
    category.SetID(1);  // the lowest ID there is
    ASSERT_TRUE(loaded.AssignToCategory(&category));
    EXPECT_EQ(loaded.GetCategoryID(), 1);

    // Definitions are exchanged under version 0x0F000000.
    for (const host::Call& c : Host().Log()) {
        if (c.name.find("EData") == std::string::npos || c.detail.find("tag=534F4454") != 0) continue;
        EXPECT_NE(c.detail.find("version=0F000000"), std::string::npos) << c.name << " " << c.detail;
    }
    // Without this check the loop above would also pass on a log that holds no such call.
    EXPECT_GE(Host().Calls("FX_LoadEData", "tag=534F4454"), 1);
}

TEST_F(ExpressionTest, ANewTextBlockThatCannotBeMadeLeavesTheDefinitionAsItWas) {
    FCTextExpressionDef def;
    EXPECT_FALSE(def.SaveNewTextBlock(nullptr));
    FCString text("Presto");
    for (int refused : {1, 2}) {  // the raw text's record, then the text block's
        SCOPED_TRACE(refused);
        Host().FailCall("FX_CreateEData", refused);
        // The number may be set only once both records exist. When the second creation is refused
        // the raw text is already stored, yet the definition still names no block.
        EXPECT_FALSE(def.SaveNewTextBlock(&text));
        EXPECT_EQ(def.GetTextBlockNumber(), 0);
    }
}

TEST_F(ExpressionTest, CategoriesSaveAndCloneTheirWholeRecord) {
    FCCategoryDef category;
    category.SetID(5);
    category.Record().forOffset30 = 130;
    // Saved under key 3 while its ID is 5: the ID is a field of the record and not its key.
    ASSERT_TRUE(category.SaveAs(3));
    FCCategoryDef loaded;
    ASSERT_TRUE(loaded.Load(3));
    EXPECT_EQ(loaded.GetID(), 5);
    EXPECT_EQ(loaded.Record().forOffset30, 130);
    std::unique_ptr<__FCBaseData> clone(loaded.CreateClone());
    const auto* copy = static_cast<FCCategoryDef*>(clone.get());
    EXPECT_EQ(copy->GetID(), 5);
    EXPECT_EQ(copy->Record().forOffset30, 130);
    // The clone's data pointer must lead to its own record. Copied as it was, it would still point
    // into the original.
    EXPECT_EQ(copy->GetDataPtr(), &copy->Record());
}

TEST_F(ExpressionTest, DefinitionWithoutBytesHoldsNoRecord) {
    FCTextExpressionDef def;
    EXPECT_FALSE(def.Load(77));  // not there
    EXPECT_EQ(def.GetDataPtr(), nullptr);
    EXPECT_EQ(def.GetDataSize(), 0);
    Doc().records[host::MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, 78)] = {};  // there, but empty
    // True means that the record exists, not that it has bytes, so callers must still expect a
    // null data pointer.
    EXPECT_TRUE(def.Load(78));
    EXPECT_EQ(def.GetDataPtr(), nullptr);
    EXPECT_EQ(def.GetDataSize(), 0);
}

TEST_F(ExpressionTest, UnterminatedDescriptionIsReadWithinTheRecord) {
    std::vector<uint8_t> bytes(40, 'd');
    bytes[0] = 0;
    Doc().records[host::MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, 3)] = bytes;
    FCTextExpressionDef def;
    ASSERT_TRUE(def.Load(3));
    FCString description;
    def.GetDescription(&description);
    // The record has 40 bytes and the description starts at 34. No zero follows, so reading ends
    // with the record after 6 characters.
    EXPECT_EQ(description.GetLength(), 6);
}

TEST_F(ExpressionTest, DefinitionsShorterThanTheirFieldsLoadAndSaveAsTheyAre) {
    // 33 bytes: the category ID (offset 26) is there, the description (offset 34) is not.
    std::vector<uint8_t> upToTheCategory(33, 0);
    upToTheCategory[0] = 0x2A;
    upToTheCategory[1] = 0x01;
    upToTheCategory[2] = 0x02;
    upToTheCategory[26] = 0x07;
    // With the next byte this is 0xC007. The two top bits are not part of the ID, so the category
    // is 7.
    upToTheCategory[27] = 0xC0;
    // Cut to 28 bytes, where the ID's second byte is the last of the record: the shortest record
    // that still holds a category.
    const std::vector<uint8_t> endingWithTheCategory(upToTheCategory.begin(), upToTheCategory.begin() + 28);
    const struct {
        std::vector<uint8_t> bytes;
        unsigned short textBlock;
        bool takesANewBlock;  // its number is written at offset 0, which needs two bytes
        short style;          // the rehearsal mark style, at offset 2
        short category;       // the category ID, at offset 26
    } cases[] = {{{0x2A}, 0, false, 0, 0},
                 {{0x2A, 0x01}, 0x012A, true, 0, 0},
                 {{0x2A, 0x01, 0x07}, 0x012A, true, 0, 0},
                 {{0x2A, 0x01, 0x04, 0x00}, 0x012A, true, 4, 0},
                 {endingWithTheCategory, 0x012A, true, 2, 7},
                 {upToTheCategory, 0x012A, true, 2, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const auto id = host::MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, 4);
        Doc().records[id] = c.bytes;
        FCTextExpressionDef def;
        ASSERT_TRUE(def.Load(4));
        EXPECT_EQ(def.GetDataSize(), int32_t(c.bytes.size()));
        EXPECT_EQ(def.GetTextBlockNumber(), c.textBlock);
        EXPECT_EQ(def.GetRehearsalMarkStyle(), c.style);
        EXPECT_EQ(def.GetCategoryID(), c.category);
        FCString description("old");
        def.GetDescription(&description);
        EXPECT_STREQ(description.GetCString(), "");
        // Overwrites the stored record first, so the comparison below passes only if Save writes
        // back all the bytes that were loaded, and no more.
        Doc().records[id].assign(1, 0);
        ASSERT_TRUE(def.Save());
        EXPECT_EQ(Doc().records[id], c.bytes);
        FCString text("Lento");
        EXPECT_EQ(def.SaveNewTextBlock(&text), c.takesANewBlock);
        if (c.takesANewBlock) {
            EXPECT_NE(def.GetTextBlockNumber(), 0x012A);
        }
        def.SetRehearsalMarkStyle(5);  // written only where the record holds it
        // A style of 0 in the table marks the records that end before offset 4. The one with three
        // bytes holds only half of the field, which counts as not there.
        EXPECT_EQ(def.GetRehearsalMarkStyle(), c.style == 0 ? 0 : 5);
        def.Deallocate();  // gives the record back
        EXPECT_EQ(def.GetDataPtr(), nullptr);
        EXPECT_EQ(def.GetDataSize(), 0);
    }
}

}  // namespace
