/*
 * Stores measure records and clef definitions as raw bytes in the document's record map, keyed by
 * tag and number. The setters work by read, change and write back, starting from a blank record so
 * that a measure without one gets valid defaults. Setting a time signature leaves the measure's
 * length alone; TimeSignatureSaved is the step that carries a changed one over to it.
 */
#include "host/score_records.h"

#include <cstddef>
#include <cstring>

namespace host {

namespace {

void EraseTag(Document& d, uint32_t tag) {
    auto& records = d.records;
    // Erases the half-open range from the tag's lowest id to that of the next tag, which needs ids
    // to sort by tag first.
    records.erase(records.lower_bound(RecordId{tag, {}}), records.lower_bound(RecordId{tag + 1, {}}));
}

}  // namespace

RecordId MeasureRecordId(int measure) { return MakeRecordId(FX_MEASURE_TAG, int16_t(measure), 0); }
RecordId ClefDefId(int clef) { return MakeRecordId(FX_CLEFDEF_TAG, int16_t(clef)); }

bool ReadMeasureRecord(const Document& d, int measure, EDTMeasure* record) {
    auto it = d.records.find(MeasureRecordId(measure));
    // On false `record` is left untouched; the setters rely on this to keep their blank defaults.
    // A longer record is accepted and only its leading part copied.
    if (it == d.records.end() || it->second.size() < sizeof(EDTMeasure)) return false;
    std::memcpy(record, it->second.data(), sizeof(EDTMeasure));
    return true;
}

void WriteMeasureRecord(Document& d, int measure, const EDTMeasure& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // Creates the record or replaces it whole, so its size is afterwards exactly that of
    // EDTMeasure.
    d.records[MeasureRecordId(measure)].assign(bytes, bytes + sizeof record);
}

EDTMeasure BlankMeasureRecord() {
    EDTMeasure record{};
    record.timeSigBeats = 4;
    record.timeSigBeatDuration = 1024;
    return record;
}

void ResetMeasureRecords(Document& d) {
    // Erasing first also removes records numbered beyond the current measure count, which the loop
    // would not reach.
    EraseTag(d, FX_MEASURE_TAG);
    for (int m = 1; m <= d.MeasureCount(); ++m) WriteMeasureRecord(d, m, BlankMeasureRecord());
}

void SetMeasureKeyWord(Document& d, int measure, uint16_t keyWord) {
    EDTMeasure record = BlankMeasureRecord();
    ReadMeasureRecord(d, measure, &record);
    record.keyWord = keyWord;
    WriteMeasureRecord(d, measure, record);
}

TimeSignature TimeSignatureOf(const std::vector<uint8_t>& bytes) {
    TimeSignature time;
    // Asks only for the bytes up to the end of the time signature, so a record too short for
    // ReadMeasureRecord can still give one here.
    if (bytes.size() < offsetof(EDTMeasure, timeSigBeatDuration) + 2) return time;
    time.beats = LoadAt<int16_t>(bytes.data() + offsetof(EDTMeasure, timeSigBeats));
    time.beatDuration = LoadAt<int16_t>(bytes.data() + offsetof(EDTMeasure, timeSigBeatDuration));
    return time;
}

TimeSignature MeasureTimeSignature(const Document& d, int measure) {
    auto it = d.records.find(MeasureRecordId(measure));
    return it == d.records.end() ? TimeSignature{} : TimeSignatureOf(it->second);
}

void SetMeasureTimeSignature(Document& d, int measure, int16_t beats, int16_t beatDuration) {
    EDTMeasure record = BlankMeasureRecord();
    ReadMeasureRecord(d, measure, &record);
    record.timeSigBeats = uint16_t(beats);
    record.timeSigBeatDuration = uint16_t(beatDuration);
    WriteMeasureRecord(d, measure, record);
}

void TimeSignatureSaved(Document& d, int measure, const TimeSignature& before) {
    const TimeSignature now = MeasureTimeSignature(d, measure);
    // An unchanged signature returns early, so a pickup measure keeps its own length when other
    // fields are saved. Zero or negative values never reach the length.
    if (now == before || measure < 1 || measure > d.MeasureCount() || now.beats <= 0 || now.beatDuration <= 0) return;
    // For 3/4 this is 3 x 1024 = 3072.
    d.measures[size_t(measure - 1)].duration = int32_t(now.beats) * now.beatDuration;
}

void ClearClefDefs(Document& d) { EraseTag(d, FX_CLEFDEF_TAG); }

int16_t AddClefDef(Document& d, const EDTClefDef& clef) {
    // Takes the lowest gap, not the number after the highest: with 0, 1 and 3 stored, the result
    // is 2.
    int16_t number = 0;
    while (number < 0x7FFF && d.records.count(ClefDefId(number))) ++number;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&clef);
    d.records[ClefDefId(number)].assign(bytes, bytes + sizeof clef);
    return number;
}

}  // namespace host
