// The substitute host's measure records and clef definitions, kept in the document's record
// store like every other record (so browsing, gaps and snapshots need nothing of their own).
// A measure's time signature is the one in its record (bytes 4-7); Document::measures holds the
// measure's length, which follows the time signature whenever that changes.
#pragma once
#include <cstdint>
#include <vector>

#include "abi/clef_records.h"
#include "abi/measure_records.h"
#include "host/document.h"

namespace host {

RecordId MeasureRecordId(int measure);
RecordId ClefDefId(int clef);

// The measure's record; false when the document holds none (or a shorter one) for it.
bool ReadMeasureRecord(const Document& d, int measure, EDTMeasure* record);
void WriteMeasureRecord(Document& d, int measure, const EDTMeasure& record);
// A blank measure record: key word 0, all flags clear, 4/4 time.
EDTMeasure BlankMeasureRecord();
// Replaces every measure record by a blank one for each measure of the document.
void ResetMeasureRecords(Document& d);
// Sets the key word of a measure's record, making a blank record first when it has none.
void SetMeasureKeyWord(Document& d, int measure, uint16_t keyWord);

struct TimeSignature {
    int16_t beats = 0;
    int16_t beatDuration = 0;  // host units, 1024 to a quarter
    bool operator==(const TimeSignature& o) const { return beats == o.beats && beatDuration == o.beatDuration; }
    bool operator!=(const TimeSignature& o) const { return !(*this == o); }
};
// The time signature in a measure record's bytes; 0/0 when they are too short to hold one.
TimeSignature TimeSignatureOf(const std::vector<uint8_t>& bytes);
// The time signature of a measure's record; 0/0 when it has none.
TimeSignature MeasureTimeSignature(const Document& d, int measure);
// Sets the time signature of a measure's record, making a blank record first when it has none.
// The measure's length is left alone (a pickup keeps its own); TimeSignatureSaved and the
// builder make it follow.
void SetMeasureTimeSignature(Document& d, int measure, int16_t beats, int16_t beatDuration);
// A plug-in saved measure `measure`'s record, whose time signature was `before`: when the
// record now holds another one, the measure's length becomes beats x beat duration.
void TimeSignatureSaved(Document& d, int measure, const TimeSignature& before);

// Removes every clef definition record; AddClefDef stores one under the next free number
// (from 0) and returns that number.
void ClearClefDefs(Document& d);
int16_t AddClefDef(Document& d, const EDTClefDef& clef);

}  // namespace host
