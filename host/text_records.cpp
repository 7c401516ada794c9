/*
 * Keeps fonts, texts, staff data and preferences as byte vectors in d.records, keyed by a tag and
 * up to four 16-bit words. Adding a font or text takes a number from FreeRecordNumber and stores
 * nothing when that is 0. Staff changes get one record per place, and the lookup picks the latest
 * one not after the asked place. A text block refers to its raw text by number, so the raw text
 * has to be added first.
 */
#include "host/text_records.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

int Clamp(int value, int low, int high) { return std::max(low, std::min(high, value)); }

}  // namespace

int16_t FindFont(const Document& d, const std::string& name) {
    if (name.empty()) return 0;
    // Relies on the store sorting by tag first: the scan starts at the all-zero font key and stops
    // at the first record of another tag.
    for (auto it = d.records.lower_bound(RecordId{kFontRecordTag, {}});
         it != d.records.end() && it->first.tag == kFontRecordTag; ++it)
        if (std::string(it->second.begin(), it->second.end()) == name) return int16_t(it->first.Word(0));
    return 0;
}

int16_t FontNumber(Document& d, const std::string& name) {
    if (name.empty()) return 0;
    if (int16_t known = FindFont(d, name)) return known;
    const int16_t number = FreeRecordNumber(d, kFontRecordTag);
    if (number) d.records[MakeRecordId(kFontRecordTag, number)].assign(name.begin(), name.end());
    return number;
}

bool FontName(const Document& d, int16_t number, std::string* name) {
    auto it = d.records.find(MakeRecordId(kFontRecordTag, number));
    if (it == d.records.end()) return false;
    name->assign(it->second.begin(), it->second.end());
    return true;
}

int16_t AddRawText(Document& d, uint32_t tag, const std::string& bytes) {
    const int16_t number = FreeRecordNumber(d, tag);
    if (!number) return 0;
    std::vector<uint8_t>& record = d.records[MakeRecordId(tag, number)];
    record.assign(bytes.begin(), bytes.end());
    record.push_back(0);
    return number;
}

int16_t AddTextBlock(Document& d, int16_t rawText) {
    const int16_t number = FreeRecordNumber(d, FX_TEXTBLOCK_TAG);
    if (!number) return 0;
    EDTTextBlock2004 block{};
    block.rawTextNumber = rawText;
    block.word8 = FX_TEXTBLOCK_NEW_WORD8;
    block.flags = FX_TEXTBLOCK_NEW_FLAGS;
    StoreRecord(d, MakeRecordId(FX_TEXTBLOCK_TAG, number, 0), block);
    return number;
}

RecordId StaffRecordId(int staff) { return MakeRecordId(FX_STAFF_TAG, int16_t(staff), 0); }

bool ReadStaffRecord(const Document& d, int staff, EDTStaff* record) {
    auto it = d.records.find(StaffRecordId(staff));
    // A record shorter than EDTStaff is refused and the caller's struct stays untouched; a longer
    // one gives its leading bytes.
    if (it == d.records.end() || it->second.size() < sizeof(EDTStaff)) return false;
    std::memcpy(record, it->second.data(), sizeof(EDTStaff));
    return true;
}

void WriteStaffRecord(Document& d, int staff, const EDTStaff& record) { StoreRecord(d, StaffRecordId(staff), record); }

void WriteStaffChange(Document& d, int staff, int measure, int32_t position, const EDTStaff& record) {
    // The position fills two key words, low half first: 70000 is 0x11170, stored as 0x1170 and 1.
    // StaffRecordInEffect joins them again.
    const uint32_t p = uint32_t(position);
    StoreRecord(d,
                MakeRecordId(FX_STAFFSPEC_TAG, int16_t(staff), int16_t(measure), int16_t(p & 0xFFFF), int16_t(p >> 16)),
                record);
}

const std::vector<uint8_t>* StaffRecordInEffect(const Document& d, const void* key8) {
    const RecordId at = MakeRecordId(FX_STAFFSPEC_TAG, key8);
    const uint16_t staff = at.Word(0);
    const auto place = [](const RecordId& id) {
        return std::make_pair(int16_t(id.Word(1)), int32_t(uint32_t(id.Word(2)) | (uint32_t(id.Word(3)) << 16)));
    };
    const std::vector<uint8_t>* found = nullptr;
    std::pair<int16_t, int32_t> best{};
    // Looks at every change of the staff and keeps the greatest place not after the key, so key
    // order within a staff doesn't matter. With changes at (3, 0) and (5, 1024), a key at (5, 0)
    // gives the first one.
    for (auto it = d.records.lower_bound(MakeRecordId(FX_STAFFSPEC_TAG, int16_t(staff)));
         it != d.records.end() && it->first.tag == FX_STAFFSPEC_TAG && it->first.Word(0) == staff; ++it) {
        const auto p = place(it->first);
        if (p <= place(at) && (!found || best < p)) {
            found = &it->second;
            best = p;
        }
    }
    if (found) return found;
    auto own = d.records.find(StaffRecordId(int16_t(staff)));
    return own == d.records.end() ? nullptr : &own->second;
}

uint16_t TranspositionWord(int interval, int alteration) {
    if (interval == 0 && alteration == 0) return 0;
    // Masking keeps the low two's complement bits: interval -5 and alteration -3 give 0xFB and
    // 0xD, so 0xDFB joined with the wide flag.
    if (alteration >= -8 && alteration <= 7 && interval >= -128 && interval <= 127)
        return uint16_t(FX_TRANSPOSE_WIDE_INTERVAL | ((alteration & 0xF) << 8) | (interval & 0xFF));
    // Interval 4 with alteration 9 misses the wide range and gives 4 << 6 | 9, which is 0x109.
    return uint16_t(((Clamp(interval, -32, 31) & 0x3F) << 6) | (Clamp(alteration, -32, 31) & 0x3F));
}

void WriteGeneralPrefs(Document& d, int16_t pitchOffset) {
    std::vector<uint8_t>& record = d.records[MakeRecordId(FX_TAG_GENERAL_PREFS, 1)];
    record.assign(size_t(FX_GENERAL_PREFS_SIZE), 0);
    std::memcpy(record.data() + FX_GENERAL_PREFS_PITCH_OFFSET, &pitchOffset, sizeof pitchOffset);
}

}  // namespace host
