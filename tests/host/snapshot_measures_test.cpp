// Measures in snapshots: the key word beside the measure record, the time signature, gaps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/builder.h"
#include "host/score_records.h"
#include "host/snapshot.h"

namespace {

using nlohmann::json;

// Round trip: a document is written, read into a fresh host and written again, and the two texts
// must match. Builder calls number measures from 1 while the JSON array counts from 0, so
// KeyWord(1, ...) shows up in measures[0].
TEST(SnapshotMeasures, RecordsTimeSignaturesAndGapsComeBack) {
    host::Host h;
    host::Document& d = h.Current();
    host::Builder(d).Staves({1}).Measures(3).KeyWord(1, 0x01FD).TimeSignature(2, 6, 512);
    // Measure 3 stays in the measure list but loses its record, which is the gap this test needs.
    d.records.erase(host::MeasureRecordId(3));
    const std::string text = host::WriteSnapshot(h, d);
    const json measures = json::parse(text)["document"]["measures"];
    EXPECT_EQ(measures[0]["keyWord"], 0x01FD);
    EXPECT_EQ(measures[1]["beats"], 6);
    EXPECT_EQ(measures[1]["beatDuration"], 512);
    EXPECT_FALSE(measures[2].contains("keyWord"));  // no record

    host::Host h2;
    {
        const host::Done read = host::ReadSnapshot(text, h2, h2.Current());
        ASSERT_TRUE(read) << read.error();
    }
    EXPECT_EQ(host::WriteSnapshot(h2, h2.Current()), text);
    // Reading must not invent a record for a measure whose snapshot entry carries no key word.
    EXPECT_FALSE(h2.Current().records.count(host::MeasureRecordId(3)));
}

TEST(SnapshotMeasures, KeyWordWithoutItsRecordMakesOne) {
    host::Host h;
    host::Builder(h.Current()).Staves({1}).Measures(2).KeyWord(2, 0x0003);
    json j = json::parse(host::WriteSnapshot(h, h.Current()));
    json& records = j["document"]["records"];
    // Counts down because erase(i) shifts the later elements; going up would skip the one after
    // each erased record. An empty array ends the loop at once.
    for (size_t i = records.size(); i-- > 0;)
        if (records[i]["tag"] == "0x534F4D53") records.erase(i);
    j["document"]["measures"][0].erase("beats");  // older snapshots have neither
    j["document"]["measures"][0].erase("beatDuration");

    host::Host h2;
    {
        // The inner block limits this result's scope, so the name can be used again for the
        // refused read below.
        const host::Done read = host::ReadSnapshot(j.dump(), h2, h2.Current());
        ASSERT_TRUE(read) << read.error();
    }
    EDTMeasure record{};
    ASSERT_TRUE(host::ReadMeasureRecord(h2.Current(), 2, &record));
    EXPECT_EQ(record.keyWord, 0x0003);
    // With no record and no beats in the snapshot, measure 1 falls back to 4 beats of 1024. The
    // extra parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_TRUE((host::MeasureTimeSignature(h2.Current(), 1) == host::TimeSignature{4, 1024}));

    // Starts from a fresh snapshot, since the edits above removed the records. Measure 2's record
    // holds 3 and the entry now says 4, so the read must fail.
    j = json::parse(host::WriteSnapshot(h, h.Current()));
    j["document"]["measures"][1]["keyWord"] = 4;
    const host::Done read = host::ReadSnapshot(j.dump(), h2, h2.Current());
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error(), "document.measures[1].keyWord: differs from the key word of the measure's record");
}

// The time signature lives in the measure record (bytes 4-7): a record written before it was
// kept there (zeros) takes the measure's "beats" and "beatDuration"; a record that holds another
// one is refused.
TEST(SnapshotMeasures, TimeSignatureOfTheMeasureAgainstItsRecord) {
    host::Host h;
    host::Builder(h.Current()).Staves({1}).Measures(2).TimeSignature(2, 3, 1024);
    // 3 beats of 1024 give 3072.
    EXPECT_EQ(h.Current().measures[1].duration, 3072);
    json j = json::parse(host::WriteSnapshot(h, h.Current()));
    // Iterates by reference so the zeros land in j itself. The records stay present, unlike in the
    // test above, but hold no time signature.
    for (json& record : j["document"]["records"])
        if (record["tag"] == "0x534F4D53") record["data"] = std::string(52, '0');
    host::Host h2;
    {
        const host::Done read = host::ReadSnapshot(j.dump(), h2, h2.Current());
        ASSERT_TRUE(read) << read.error();
    }
    EXPECT_TRUE((host::MeasureTimeSignature(h2.Current(), 2) == host::TimeSignature{3, 1024}));

    j = json::parse(host::WriteSnapshot(h, h.Current()));
    // The record is intact here and still says 3 beats, so 5 is a conflict and not a value to fill
    // in.
    j["document"]["measures"][1]["beats"] = 5;
    const host::Done read = host::ReadSnapshot(j.dump(), h2, h2.Current());
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error(), "document.measures[1].beats: differs from the time signature of the measure's record");
}

}  // namespace
