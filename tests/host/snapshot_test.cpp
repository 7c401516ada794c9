/*
 * Checks that a document written as JSON by WriteSnapshot comes back through ReadSnapshot with
 * nothing lost, and that bad text is refused with the target left as it was. BuildRich fills a
 * host and its document with awkward content; the round trip reads the resulting text into a
 * second host, compares the two and writes the text again. The malformed inputs are mostly edits
 * of that same rich snapshot, so the paths and indexes they expect depend on what BuildRich stores
 * and on the order in which frames are written. A change to BuildRich may therefore need a
 * matching change there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "host/builder.h"
#include "host/score_records.h"
#include "host/snapshot.h"

namespace {

using nlohmann::json;

// A document that uses every part of the format: staff numbers unlike slots, a further
// instrument list, measures of different lengths and keys, several layers, a chord, a placed
// rest, bytes the host does not interpret, stale note slots, a raw entry, tuplets, records.
void BuildRich(host::Host& h, host::Document& d) {
    // The frames below use layers 0 to 3, so four layers are needed: a frame whose layer is not
    // under this count is refused when the snapshot is read.
    h.maxLayers = 4;
    h.ShowOnlyLayers({0, 2});
    // Backslashes must be escaped in JSON, so comparing the path after reading also covers string
    // escaping.
    d.path = "C:\\scores\\rich.musx";
    host::Builder b(d);
    b.Staves({3, 1, 7}).InstrumentList(2, {7, 3}).Measures(2).MeasureDuration(2, 3072).KeyWord(2, 0x0102);
    // The three entries fill 1024 + 1024 + 2048 = 4096 units, with the chord at index 1. The
    // malformed inputs reach it as frames[1].entries[1].
    b.Rest({3, 1, 0}, 0, 1024).Notes({3, 1, 0}, 1024, 1024, {0, 2, 4}).PlacedRest({3, 1, 0}, 2048, 2048, -4);
    // Staff 1 sorts before staves 3 and 7, so this frame is written as frames[0] although it is
    // added second, and its rest is the entry that Entry0 edits.
    b.Rest({1, 2, 2}, 0, 3072);
    // The lengths are explicit because each literal carries a closing NUL that must not be copied.
    // The bytes are non-zero because zero ones are left out of the text.
    std::memcpy(b.Last().unused6, "\x12\x34", 2);
    std::memcpy(b.Last().unused140, "\xde\xad\xbe\xef", 4);
    b.Last().notes[11].displacement = 9;  // stale bytes beyond the note count
    b.Last().clefIndex = 3;
    b.Last().furtherFlags = 0x0020;
    EXENTRY odd{};
    odd.noteCount = 13;  // cannot be written note by note
    odd.duration = 512;
    // With 13 notes claimed for 12 slots the entry has to travel as raw bytes, and this ID gives
    // them something to lose.
    odd.notes[5].noteID = 6;
    b.Entry({7, 2, 1}, odd);
    FRAMETUPLET t{};
    t.entryIndex = 1;
    t.tupletNumber = 0;
    t.unused2[1] = 0x55;
    t.definition.pairA[0] = 3;
    t.definition.pairB[0] = 2;
    d.frames[{3, 1, 0}].tuplets.push_back(t);
    // Looking up a missing key with operator[] inserts it, so this line alone adds a frame. It is
    // one of four, which is why a repeated frame is reported at frames[4].
    d.frames[{7, 1, 3}];  // an empty frame, as a load leaves one
    // A zero in the middle would expose a text form that stops at the first zero byte. The next
    // record has no data at all and must still exist after reading.
    d.records[host::MakeRecordId(0x65644172u, 5, 1)] = {1, 2, 3, 0, 0xFF};
    d.records[host::MakeRecordId(0x65644173u, -1, 0, 0, 4)] = {};
    b.Select(2, 1, 3, 2, 512, 2047);
}

// Sizes are compared first, so memcmp cannot run past the shorter vector. The empty() tests are
// needed because data() of an empty vector may be null, which memcmp does not allow even for zero
// bytes. Comparing whole structs takes in unused fields and stale note slots that a comparison by
// field would miss.
bool SameEntries(const host::Frame& a, const host::Frame& b) {
    return a.entries.size() == b.entries.size() && a.tuplets.size() == b.tuplets.size() &&
           (a.entries.empty() ||
            std::memcmp(a.entries.data(), b.entries.data(), a.entries.size() * sizeof(EXENTRY)) == 0) &&
           (a.tuplets.empty() ||
            std::memcmp(a.tuplets.data(), b.tuplets.data(), a.tuplets.size() * sizeof(FRAMETUPLET)) == 0);
}

TEST(Snapshot, RoundTripRestoresEveryByte) {
    host::Host h;
    host::Document& d = h.Current();
    BuildRich(h, d);
    const std::string text = host::WriteSnapshot(h, d);

    host::Host h2;
    host::Document& d2 = h2.Current();
    {
        const host::Done read = host::ReadSnapshot(text, h2, d2);
        ASSERT_TRUE(read) << read.error();
    }

    EXPECT_EQ(h2.maxLayers, 4);
    EXPECT_EQ(h2.shownLayers, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(d2.path, d.path);
    EXPECT_EQ(d2.globalList, d.globalList);
    EXPECT_EQ(d2.instLists, d.instLists);
    // Asserted, not just expected, because measures[1] is indexed next. Measure numbers start at
    // 1, so this is the measure 2 whose record is read below.
    ASSERT_EQ(d2.measures.size(), 2u);
    EXPECT_EQ(d2.measures[1].duration, 3072);
    EDTMeasure record{};
    ASSERT_TRUE(host::ReadMeasureRecord(d2, 2, &record));
    EXPECT_EQ(record.keyWord, 0x0102);
    EXPECT_EQ(d2.nextEntryNumber, d.nextEntryNumber);
    EXPECT_EQ(std::memcmp(&d2.selection, &d.selection, sizeof(EREGION)), 0);
    // Equal counts, and each source frame being found in the copy, mean that both maps hold the
    // same keys. The assert on count() also keeps at() from throwing.
    ASSERT_EQ(d2.frames.size(), d.frames.size());
    for (const auto& [id, frame] : d.frames) {
        ASSERT_TRUE(d2.frames.count(id));
        EXPECT_TRUE(SameEntries(frame, d2.frames.at(id))) << "staff " << id.staff << " measure " << id.measure;
    }
    EXPECT_EQ(d2.records, d.records);
    // Writing again gives the same text: the form is stable.
    EXPECT_EQ(host::WriteSnapshot(h2, d2), text);
}

// Flags are written as hex text of fixed width, eight digits for flags and four for furtherFlags
// even when the value is zero, while a displacement stays a signed number.
TEST(Snapshot, ReadableEntriesShowFieldsAndHexFlags) {
    host::Host h;
    host::Document& d = h.Current();
    host::Builder(d).Staves({1}).Measures(1).Notes({1, 1, 0}, 0, 1024, {-2});
    const json j = json::parse(host::WriteSnapshot(h, d));
    const json& e = j["document"]["frames"][0]["entries"][0];
    EXPECT_EQ(e["flags"], "0x40000000");
    EXPECT_EQ(e["furtherFlags"], "0x0000");
    EXPECT_EQ(e["notes"][0]["displacement"], -2);
    EXPECT_EQ(e["notes"][0]["flags"], "0x80010000");
    EXPECT_FALSE(e.contains("unused6"));  // zero bytes are left out
    EXPECT_FALSE(e.contains("spareNotes"));
}

// Reading replaces the content, as the staff list 3, 1, 7 shows, but the target stays document 2
// of its own host.
TEST(Snapshot, ReadKeepsTheDocumentNumber) {
    host::Host h;
    host::Document& second = h.NewDocument();
    host::Host source;
    BuildRich(source, source.Current());
    {
        const host::Done read = host::ReadSnapshot(host::WriteSnapshot(source, source.Current()), h, second);
        ASSERT_TRUE(read) << read.error();
    }
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.globalList, (std::vector<int16_t>{3, 1, 7}));
}

// A case sets either change, which edits a parsed copy of a valid snapshot, or text, which also
// allows input that a json value cannot hold, such as one key given twice.
struct Malformed {
    const char* name;
    std::function<void(json&)> change;  // null: the text below replaces the snapshot
    const char* text;
    const char* error;  // expected start of the message
};

// Both helpers return references into j, so an edit made through them reaches the caller's value
// and not a copy.
json& Doc(json& j) { return j["document"]; }
json& Entry0(json& j) { return j["document"]["frames"][0]["entries"][0]; }

TEST(Snapshot, MalformedInputsFailWithAClearMessageAndChangeNothing) {
    // Has to outlive the table, which keeps only the pointer from c_str().
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::vector<Malformed> cases = {
        {"not json", nullptr, "{\"format\": ", "snapshot: not valid JSON"},
        // Writing a value this deep back out would overflow the stack; it is never built.
        {"nested 20000 deep", nullptr, deep.c_str(), "snapshot: nested deeper than 64 levels"},
        {"key twice", nullptr, "{\"format\": \"fx-host-snapshot\", \"format\": \"x\"}",
         "snapshot: the key \"format\" given twice in one object"},
        {"not an object", nullptr, "[1, 2]", "snapshot: expected an object"},
        {"missing part", [](json& j) { j.erase("view"); }, nullptr, "snapshot: missing \"view\""},
        {"unknown key", [](json& j) { Doc(j)["colour"] = 1; }, nullptr, "document: unknown key \"colour\""},
        {"other format", [](json& j) { j["format"] = "xml"; }, nullptr, "format: expected"},
        {"newer version", [](json& j) { j["version"] = 2; }, nullptr, "version: unsupported version 2"},
        {"layers as text", [](json& j) { j["view"]["maxLayers"] = "4"; }, nullptr,
         "view.maxLayers: expected an integer"},
        {"layers too many", [](json& j) { j["view"]["maxLayers"] = 40000; }, nullptr,
         "view.maxLayers: expected an integer in"},
        {"shown layer not bool", [](json& j) { j["view"]["shownLayers"][1] = 1; }, nullptr,
         "view.shownLayers[1]: expected true or false"},
        {"staff twice",
         [](json& j) {
             // A braced list of numbers becomes a JSON array. The second 3 is the repeat, hence
             // staves[1] in the message.
             Doc(j)["staves"] = {3, 3};
         },
         nullptr, "document.staves[1]: staff 3 listed twice"},
        {"staff zero", [](json& j) { Doc(j)["staves"][0] = 0; }, nullptr,
         "document.staves[0]: expected an integer in 1..32767"},
        {"list zero", [](json& j) { Doc(j)["instrumentLists"][0]["list"] = 0; }, nullptr,
         "document.instrumentLists[0].list"},
        {"fractional duration", [](json& j) { Doc(j)["measures"][0]["duration"] = 1.5; }, nullptr,
         "document.measures[0].duration: expected an integer"},
        {"key word too wide", [](json& j) { Doc(j)["measures"][1]["keyWord"] = 65536; }, nullptr,
         "document.measures[1].keyWord: expected an integer in 0..65535"},
        {"negative entry counter", [](json& j) { Doc(j)["nextEntryNumber"] = -1; }, nullptr,
         "document.nextEntryNumber"},
        {"selection field missing", [](json& j) { Doc(j)["selection"].erase("endPosition"); }, nullptr,
         "document.selection: missing \"endPosition\""},
        {"frame of unknown staff", [](json& j) { Doc(j)["frames"][0]["staff"] = 2; }, nullptr,
         "document.frames[0].staff: staff 2 is not in the staves"},
        {"frame beyond last measure", [](json& j) { Doc(j)["frames"][0]["measure"] = 3; }, nullptr,
         "document.frames[0].measure: measure 3 is outside 1..2"},
        {"frame layer beyond count", [](json& j) { Doc(j)["frames"][0]["layer"] = 4; }, nullptr,
         "document.frames[0].layer: layer 4 is outside 0..3"},
        {"frame twice", [](json& j) { Doc(j)["frames"].push_back(Doc(j)["frames"][0]); }, nullptr,
         "document.frames[4]: a second frame"},
        {"flags without 0x", [](json& j) { Entry0(j)["flags"] = "01000000"; }, nullptr,
         "document.frames[0].entries[0].flags: expected a hex number"},
        {"flags bad digit", [](json& j) { Entry0(j)["flags"] = "0x0100000G"; }, nullptr,
         "document.frames[0].entries[0].flags: expected a hex number"},
        {"flags too long", [](json& j) { Entry0(j)["flags"] = "0x101000000"; }, nullptr,
         "document.frames[0].entries[0].flags: expected a hex number"},
        {"flags as number", [](json& j) { Entry0(j)["flags"] = 16777216; }, nullptr,
         "document.frames[0].entries[0].flags: expected a hex number"},
        {"duration too long", [](json& j) { Entry0(j)["duration"] = 32768; }, nullptr,
         "document.frames[0].entries[0].duration: expected an integer in -32768..32767"},
        {"thirteen notes",
         [](json& j) {
             // All four fields are valid, so the count of 13 is the only fault.
             json note = {{"displacement", 0}, {"raiseLower", 0}, {"noteID", 1}, {"flags", "0x80000000"}};
             Entry0(j)["notes"] = json::array();
             for (int i = 0; i < 13; ++i) Entry0(j)["notes"].push_back(note);
         },
         nullptr, "document.frames[0].entries[0].notes: more than 12 items"},
        {"note ID too wide", [](json& j) { Doc(j)["frames"][1]["entries"][1]["notes"][2]["noteID"] = 70000; }, nullptr,
         "document.frames[1].entries[1].notes[2].noteID: expected an integer in -32768..32767"},
        {"note field missing", [](json& j) { Doc(j)["frames"][1]["entries"][1]["notes"][0].erase("raiseLower"); },
         nullptr, "document.frames[1].entries[1].notes[0]: missing \"raiseLower\""},
        {"unused bytes of wrong size", [](json& j) { Entry0(j)["unused6"] = "123456"; }, nullptr,
         "document.frames[0].entries[0].unused6: expected 2 bytes, got 3"},
        {"spare notes of wrong size", [](json& j) { Entry0(j)["spareNotes"] = "00"; }, nullptr,
         "document.frames[0].entries[0].spareNotes: expected 120 bytes, got 1"},
        {"raw entry too short",
         [](json& j) {
             // Braced pairs that start with a string become an object, so the entry is replaced
             // whole and raw is its only key. The next row adds raw beside the ordinary fields and
             // fails on an unknown key instead.
             Entry0(j) = {{"raw", "00"}};
         },
         nullptr, "document.frames[0].entries[0].raw: expected 146 bytes, got 1"},
        {"raw entry with fields", [](json& j) { Entry0(j)["raw"] = "00"; }, nullptr,
         "document.frames[0].entries[0]: unknown key"},
        {"tuplet odd hex", [](json& j) { Doc(j)["frames"][1]["tuplets"][0]["definition"] = "abc"; }, nullptr,
         "document.frames[1].tuplets[0].definition: odd number of hex digits"},
        {"tuplet not hex", [](json& j) { Doc(j)["frames"][1]["tuplets"][0]["definition"] = std::string(60, 'z'); },
         nullptr, "document.frames[1].tuplets[0].definition: not a hex digit at character 0"},
        {"record key short", [](json& j) { Doc(j)["records"][0]["key"] = "00000000000000"; }, nullptr,
         "document.records[0].key: expected 8 bytes, got 7"},
        {"record tag not hex", [](json& j) { Doc(j)["records"][0]["tag"] = "pfMS"; }, nullptr,
         "document.records[0].tag: expected a hex number"},
        {"record twice", [](json& j) { Doc(j)["records"].push_back(Doc(j)["records"][0]); }, nullptr,
         "document.records[27]: a second record"},
    };

    host::Host source;
    BuildRich(source, source.Current());
    const std::string valid = host::WriteSnapshot(source, source.Current());
    // With 27 records the last index is 26, so an appended copy lands at records[27].
    ASSERT_EQ(json::parse(valid)["document"]["records"].size(), 27u);  // the error texts above count on it

    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text ? c.text : "";
        if (c.change) {
            // Parsed anew for each case, so that one case's damage does not reach the next.
            json j = json::parse(valid);
            c.change(j);
            text = j.dump();
        }
        host::Host h;
        host::Document& d = h.Current();
        // Staff 5 does not occur in the rich snapshot, so parts of it that reached the target
        // before the error would show in the text written afterwards.
        host::Builder(d).Staves({5}).Measures(1).Rest({5, 1, 0}, 0, 4096);
        const std::string before = host::WriteSnapshot(h, d);
        const host::Done read = host::ReadSnapshot(text, h, d);
        EXPECT_FALSE(read);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(read.error().rfind(c.error, 0), 0u) << "error was: " << read.error();
        EXPECT_EQ(host::WriteSnapshot(h, d), before);
    }
}

}  // namespace
