// The substitute host's fonts, formatted texts, staff records and general preferences, kept in
// the document's record store like every other record (so snapshots carry them unchanged).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abi/constants.h"
#include "abi/staff_records.h"
#include "abi/text_records.h"
#include "host/document.h"

namespace host {

// The font table: one record per font number (from 1), holding the name's bytes (Windows-1252,
// without a zero byte). This tag is the substitute host's own; no plug-in reads it.
constexpr uint32_t kFontRecordTag = 0x666F6E74u;  // 'font'

// The number of a font, added to the table when it has none yet; 0 for an empty name or when
// the font numbers are used up.
int16_t FontNumber(Document& d, const std::string& name);
// The font's name; false when the table has no such number.
bool FontName(const Document& d, int16_t number, std::string* name);
// The number of a font already in the table; 0 when it has none.
int16_t FindFont(const Document& d, const std::string& name);

// A new raw text of the tag ('txbl', 'txxp') holding the bytes and a zero byte, under the next
// free number from 1; its number, 0 when the numbers are used up (nothing stored).
int16_t AddRawText(Document& d, uint32_t tag, const std::string& bytes);
// A new text block (the values of a new block) naming the raw text; its number, from 1; 0 when
// the numbers are used up (nothing stored).
int16_t AddTextBlock(Document& d, int16_t rawText);

RecordId StaffRecordId(int staff);
bool ReadStaffRecord(const Document& d, int staff, EDTStaff* record);
void WriteStaffRecord(Document& d, int staff, const EDTStaff& record);
// A staff record in effect from (measure, position) on; key (staff, measure, position).
void WriteStaffChange(Document& d, int staff, int measure, int32_t position, const EDTStaff& record);
// The staff record in effect at the key (staff, measure, position low word, high word): the
// last change of the staff at or before that place, else the staff's own record; null when the
// staff has neither.
const std::vector<uint8_t>* StaffRecordInEffect(const Document& d, const void* key8);

// The transposition word of an interval (diatonic steps from concert pitch to the written place)
// and an alteration (fifths from the concert key to the written one). Both in -8 .. 7 and
// -128 .. 127 use the wide form; otherwise each is limited to -32 .. 31 in the narrow form.
uint16_t TranspositionWord(int interval, int alteration);

// General preferences record 1 (66 bytes, version 0x0D000000) with the pitch offset given and
// every other byte zero.
void WriteGeneralPrefs(Document& d, int16_t pitchOffset);

}  // namespace host
