// The substitute host's measure records and clef definitions, kept in the document's record
// store like every other record (so browsing, gaps and snapshots need nothing of their own).
// The time signature of each measure is kept beside its record, in Document::measures.
#pragma once
#include <cstdint>

#include "abi/clef_records.h"
#include "abi/measure_records.h"
#include "host/document.h"

namespace host {

RecordId MeasureRecordId(int measure);
RecordId ClefDefId(int clef);

// The measure's record; false when the document holds none (or a shorter one) for it.
bool ReadMeasureRecord(const Document& d, int measure, EDTMeasure* record);
void WriteMeasureRecord(Document& d, int measure, const EDTMeasure& record);
// Replaces every measure record by a blank one (key word 0, all flags clear) for each measure
// of the document.
void ResetMeasureRecords(Document& d);
// Sets the key word of a measure's record, making a blank record first when it has none.
void SetMeasureKeyWord(Document& d, int measure, uint16_t keyWord);

// Removes every clef definition record; AddClefDef stores one under the next free number
// (from 0) and returns that number.
void ClearClefDefs(Document& d);
int16_t AddClefDef(Document& d, const EDTClefDef& clef);

}  // namespace host
