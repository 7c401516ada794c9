/*
 * Tells, for a preference tag and record number, from which older records the preference record is
 * built. Two constant arrays hold the answers: kFieldMaps leads to tables of single fields,
 * kRunMaps names runs of whole older records. The lookups scan them from the top, take the first
 * entry that fits and report a miss through their outputs. The compiler checks the tables against
 * each other, so an edit that makes two fields claim the same older word stops the build. Nothing
 * here changes at run time, so the functions may be called in any order.
 */
#include "hostcall/pref_maps.h"

namespace {

// A row: field offset and size, the older record (tag characters, item, incident), the word
// where the field starts and the conversion. Item 0 stands for -2.
constexpr PREFERENCE_LOCATION_MAPRECORD M(int16_t offset, int16_t size, const char (&tag)[3], int16_t item,
                                          int16_t incident, int16_t word, int32_t conversion = MAP_CONVERSION_NONE) {
    // The arguments are reordered here: size is the second parameter but follows the word index in
    // the structure. The tag's type, an array of three characters, makes the compiler reject a tag
    // that is not two characters long. M(28, 2, "12", 0, 0, 5, C4) reads: the field at offset 28
    // is the low byte of word 5 in the first "12" record.
    return PREFERENCE_LOCATION_MAPRECORD{0, {tag[0], tag[1]}, item, incident, offset, word, size, conversion};
}

// Needed on each 4-byte row, as the check below refuses such a row without a word order. Words
// 0x0001 and 0x0002 give 0x00010002.
constexpr int32_t C1 = MAP_CONVERSION_HIGH_WORD_FIRST;
// Loses information: words 1 and 5 both read as 0, so the older word cannot be recovered from the
// field.
constexpr int32_t C3 = MAP_CONVERSION_NEGATE;
// Drops the upper byte: a word of 0x1234 gives 0x34.
constexpr int32_t C4 = MAP_CONVERSION_LOW_BYTE;

}  // namespace

// The values of the tables other than the miscellaneous one are ours; docs/preference-maps.md
// describes them.

constexpr PREFERENCE_LOCATION_MAPRECORD EDTPageFormatPrefsScore_MAP_ARRAY[22] = {
    M(0, 4, "14", 0, 0, 0, C1), M(4, 4, "14", 0, 0, 2, C1), M(8, 2, "14", 0, 0, 4),  M(10, 2, "14", 0, 0, 5),
    M(12, 2, "18", 0, 0, 0),    M(14, 2, "18", 0, 0, 1),    M(16, 2, "18", 0, 0, 2), M(18, 2, "18", 0, 0, 3),
    M(20, 2, "18", 0, 0, 4),    M(22, 2, "18", 0, 0, 5),    M(24, 2, "17", 0, 0, 0), M(26, 2, "17", 0, 0, 1),
    M(28, 2, "17", 0, 0, 4),    M(30, 2, "17", 0, 0, 3),    M(32, 2, "17", 0, 0, 2), M(34, 2, "21", 0, 0, 0),
    M(36, 2, "21", 0, 0, 1),    M(38, 2, "21", 0, 0, 2),    M(40, 2, "21", 0, 0, 3), M(42, 2, "21", 0, 0, 4),
    M(44, 2, "21", 0, 0, 5),    M(46, 2, "22", 0, 0, 0),
};

// The first six fields come from incident 4 of "77", because incidents 0 to 3 belong to a run map.
// Words 1 and 0 are crossed there: offset 0 takes word 1 and offset 2 takes word 0.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTExtractPrefs_MAP_ARRAY[25] = {
    M(0, 2, "77", 0, 4, 1),  M(2, 2, "77", 0, 4, 0),  M(4, 2, "77", 0, 4, 2),  M(6, 2, "77", 0, 4, 3),
    M(8, 2, "77", 0, 4, 4),  M(10, 2, "77", 0, 4, 5), M(12, 2, "45", 0, 0, 0), M(14, 2, "45", 0, 0, 1),
    M(16, 2, "45", 0, 0, 2), M(18, 2, "45", 0, 0, 3), M(20, 2, "45", 0, 0, 4), M(22, 2, "45", 0, 0, 5),
    M(24, 2, "46", 0, 0, 0), M(26, 2, "46", 0, 0, 1), M(28, 2, "46", 0, 0, 2), M(30, 2, "46", 0, 0, 3),
    M(32, 2, "46", 0, 0, 4), M(34, 2, "46", 0, 0, 5), M(36, 2, "47", 0, 0, 0), M(38, 2, "47", 0, 0, 1),
    M(40, 2, "47", 0, 0, 2), M(42, 2, "47", 0, 0, 3), M(44, 2, "47", 0, 0, 4), M(46, 2, "47", 0, 0, 5),
    M(48, 2, "48", 0, 0, 0),
};

// Seven 2-byte fields make 14 bytes. The field at offset 2 holds the opposite truth value of its
// older word.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTPlaybackPrefs_MAP_ARRAY[7] = {
    M(0, 2, "50", 0, 0, 0), M(2, 2, "50", 0, 0, 1, C3), M(4, 2, "50", 0, 0, 2),  M(6, 2, "50", 0, 0, 3),
    M(8, 2, "50", 0, 0, 4), M(10, 2, "50", 0, 0, 5),    M(12, 2, "51", 0, 0, 0),
};

// Here the "FI" records are told apart by item, 11 and 12, not by incident. Word 5 of "12" is used
// here while the miscellaneous table uses words 1 to 4 of the same record, so a write must keep
// the other words.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTSmartShapePrefs_MAP_ARRAY[43] = {
    M(0, 4, "53", 0, 0, 0, C1),   M(4, 4, "53", 0, 0, 2, C1),   M(8, 2, "FI", 11, 0, 0),
    M(10, 2, "FI", 11, 0, 1),     M(12, 2, "FI", 11, 0, 2),     M(14, 2, "FI", 11, 0, 3),
    M(16, 4, "FI", 12, 0, 0, C1), M(20, 4, "FI", 12, 0, 2, C1), M(24, 4, "FI", 12, 0, 4, C1),
    M(28, 2, "12", 0, 0, 5, C4),  M(30, 2, "54", 0, 0, 0),      M(32, 2, "54", 0, 0, 1),
    M(34, 2, "54", 0, 0, 2),      M(36, 2, "54", 0, 0, 3),      M(38, 2, "54", 0, 0, 4),
    M(40, 2, "54", 0, 0, 5),      M(42, 2, "55", 0, 0, 0),      M(44, 2, "55", 0, 0, 1),
    M(46, 2, "55", 0, 0, 2),      M(48, 2, "55", 0, 0, 3),      M(50, 2, "55", 0, 0, 4),
    M(52, 2, "55", 0, 0, 5),      M(54, 2, "56", 0, 0, 0),      M(56, 2, "56", 0, 0, 1),
    M(58, 2, "56", 0, 0, 2),      M(60, 2, "56", 0, 0, 3),      M(62, 2, "56", 0, 0, 4),
    M(64, 2, "56", 0, 0, 5),      M(66, 2, "57", 0, 0, 0),      M(68, 2, "57", 0, 0, 1),
    M(70, 2, "57", 0, 0, 2),      M(72, 2, "57", 0, 0, 3),      M(74, 2, "57", 0, 0, 4),
    M(76, 2, "57", 0, 0, 5),      M(78, 2, "58", 0, 0, 0),      M(80, 2, "58", 0, 0, 1),
    M(82, 2, "58", 0, 0, 2),      M(84, 2, "58", 0, 0, 3),      M(86, 2, "58", 0, 0, 4),
    M(88, 2, "58", 0, 0, 5),      M(90, 2, "59", 0, 0, 0),      M(92, 2, "59", 0, 0, 1),
    M(94, 2, "59", 0, 0, 2),
};

// Each older record holds three 4-byte fields, at words 0, 2 and 4. Tag "62" is passed over
// because the miscellaneous table uses it.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTPianoBracePrefs_MAP_ARRAY[11] = {
    M(0, 4, "60", 0, 0, 0, C1),  M(4, 4, "60", 0, 0, 2, C1),  M(8, 4, "60", 0, 0, 4, C1),  M(12, 4, "61", 0, 0, 0, C1),
    M(16, 4, "61", 0, 0, 2, C1), M(20, 4, "61", 0, 0, 4, C1), M(24, 4, "63", 0, 0, 0, C1), M(28, 4, "63", 0, 0, 2, C1),
    M(32, 4, "63", 0, 0, 4, C1), M(36, 4, "64", 0, 0, 0, C1), M(40, 4, "64", 0, 0, 2, C1),
};

// Tag "66" is passed over because a run map serves it whole.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTRepeatPrefs_MAP_ARRAY[20] = {
    M(0, 2, "65", 0, 0, 0),  M(2, 2, "65", 0, 0, 1),  M(4, 2, "65", 0, 0, 2),  M(6, 2, "65", 0, 0, 3, C3),
    M(8, 2, "65", 0, 0, 4),  M(10, 2, "65", 0, 0, 5), M(12, 2, "67", 0, 0, 0), M(14, 2, "67", 0, 0, 1),
    M(16, 2, "67", 0, 0, 2), M(18, 2, "67", 0, 0, 3), M(20, 2, "67", 0, 0, 4), M(22, 2, "67", 0, 0, 5),
    M(24, 2, "68", 0, 0, 0), M(26, 2, "68", 0, 0, 1), M(28, 2, "68", 0, 0, 2), M(30, 2, "68", 0, 0, 3),
    M(32, 2, "68", 0, 0, 4), M(34, 2, "68", 0, 0, 5), M(36, 2, "69", 0, 0, 0), M(38, 2, "69", 0, 0, 1),
};

// Gathers words scattered over many older records. Offsets 16 and 42 both name word 1 of "41" but
// do not clash, as their incidents are 0 and 2. The 46 short and 3 long fields make 92 + 12 = 104
// bytes.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTMiscDocPrefs_MAP_ARRAY[49] = {
    M(0, 2, "36", 0, 0, 4),    M(2, 2, "03", 0, 0, 4),  M(4, 2, "03", 0, 0, 5),      M(6, 2, "09", 0, 0, 5),
    M(8, 2, "36", 0, 0, 2),    M(10, 2, "36", 0, 0, 3), M(12, 2, "36", 0, 0, 1, C3), M(14, 2, "41", 0, 0, 0),
    M(16, 2, "41", 0, 0, 1),   M(18, 2, "20", 0, 0, 0), M(20, 2, "27", 0, 0, 1),     M(22, 2, "01", 0, 0, 0),
    M(24, 2, "13", 0, 0, 2),   M(26, 2, "15", 0, 0, 4), M(28, 2, "27", 0, 0, 0),     M(30, 2, "27", 0, 0, 4),
    M(32, 2, "44", 0, 0, 4),   M(34, 2, "27", 0, 0, 2), M(36, 2, "12", 0, 0, 2),     M(38, 2, "12", 0, 0, 3),
    M(40, 2, "12", 0, 0, 1),   M(42, 2, "41", 0, 2, 1), M(44, 2, "23", 0, 0, 1),     M(46, 2, "19", 0, 0, 2),
    M(48, 2, "19", 0, 0, 3),   M(50, 2, "31", 0, 0, 5), M(52, 2, "19", 0, 0, 4, C4), M(54, 2, "19", 0, 0, 5, C4),
    M(56, 2, "44", 0, 0, 3),   M(58, 2, "05", 0, 0, 4), M(60, 2, "05", 0, 0, 5),     M(62, 2, "13", 0, 0, 0),
    M(64, 2, "41", 0, 0, 5),   M(66, 2, "12", 0, 0, 4), M(68, 2, "01", 0, 0, 1),     M(70, 2, "93", 0, 0, 4),
    M(72, 2, "76", 0, 0, 4),   M(74, 2, "93", 0, 0, 2), M(76, 2, "76", 0, 0, 3),     M(78, 2, "17", 0, 0, 5),
    M(80, 2, "23", 0, 0, 4),   M(82, 2, "16", 0, 0, 5), M(84, 4, "62", 0, 0, 0, C1), M(88, 4, "62", 0, 0, 2, C1),
    M(92, 2, "41", 0, 2, 0),   M(94, 2, "41", 0, 0, 2), M(96, 4, "41", 0, 1, 3, C1), M(100, 2, "76", 0, 0, 5),
    M(102, 2, "FI", 10, 0, 2),
};

// Four 4-byte and nineteen 2-byte fields make 16 + 38 = 54 bytes.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTSizePrefs_MAP_ARRAY[23] = {
    M(0, 4, "70", 0, 0, 0, C1), M(4, 4, "70", 0, 0, 2, C1), M(8, 4, "70", 0, 0, 4, C1), M(12, 4, "71", 0, 0, 0, C1),
    M(16, 2, "71", 0, 0, 2),    M(18, 2, "71", 0, 0, 3),    M(20, 2, "71", 0, 0, 4),    M(22, 2, "71", 0, 0, 5),
    M(24, 2, "72", 0, 0, 0),    M(26, 2, "72", 0, 0, 1),    M(28, 2, "72", 0, 0, 2),    M(30, 2, "72", 0, 0, 3),
    M(32, 2, "72", 0, 0, 4),    M(34, 2, "72", 0, 0, 5),    M(36, 2, "73", 0, 0, 0),    M(38, 2, "73", 0, 0, 1),
    M(40, 2, "73", 0, 0, 2),    M(42, 2, "73", 0, 0, 3),    M(44, 2, "73", 0, 0, 4),    M(46, 2, "73", 0, 0, 5),
    M(48, 2, "74", 0, 0, 0),    M(50, 2, "74", 0, 0, 1),    M(52, 2, "74", 0, 0, 2),
};

// The tags jump from "83" to "87", "89" and "92", since "84", "85", "86", "88", "90" and "91" are
// served by run maps.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTDistancePrefs_MAP_ARRAY[36] = {
    M(0, 4, "75", 0, 0, 0, C1), M(4, 4, "75", 0, 0, 2, C1), M(8, 2, "75", 0, 0, 4),  M(10, 2, "75", 0, 0, 5),
    M(12, 2, "81", 0, 0, 0),    M(14, 2, "81", 0, 0, 1),    M(16, 2, "81", 0, 0, 2), M(18, 2, "81", 0, 0, 3),
    M(20, 2, "81", 0, 0, 4),    M(22, 2, "81", 0, 0, 5),    M(24, 2, "82", 0, 0, 0), M(26, 2, "82", 0, 0, 1),
    M(28, 2, "82", 0, 0, 2),    M(30, 2, "82", 0, 0, 3),    M(32, 2, "82", 0, 0, 4), M(34, 2, "82", 0, 0, 5),
    M(36, 2, "83", 0, 0, 0),    M(38, 2, "83", 0, 0, 1),    M(40, 2, "83", 0, 0, 2), M(42, 2, "83", 0, 0, 3),
    M(44, 2, "83", 0, 0, 4),    M(46, 2, "83", 0, 0, 5),    M(48, 2, "87", 0, 0, 0), M(50, 2, "87", 0, 0, 1),
    M(52, 2, "87", 0, 0, 2),    M(54, 2, "87", 0, 0, 3),    M(56, 2, "87", 0, 0, 4), M(58, 2, "87", 0, 0, 5),
    M(60, 2, "89", 0, 0, 0),    M(62, 2, "89", 0, 0, 1),    M(64, 2, "89", 0, 0, 2), M(66, 2, "89", 0, 0, 3),
    M(68, 2, "89", 0, 0, 4),    M(70, 2, "89", 0, 0, 5),    M(72, 2, "92", 0, 0, 0), M(74, 2, "92", 0, 0, 1),
};

namespace {

// Borrows its rows from a constant table. The record size is stated apart from the rows, so that
// the compiler can compare the two.
struct FieldMap {
    uint32_t tag;
    bool recordZeroOnly;
    const PREFERENCE_LOCATION_MAPRECORD* rows;
    int count;
    int32_t recordSize;
};

// Takes the row count from the array's type, so it cannot drift from the table.
template <int N>
constexpr FieldMap Map(uint32_t tag, const PREFERENCE_LOCATION_MAPRECORD (&rows)[N], int32_t size,
                       bool zeroOnly = false) {
    return FieldMap{tag, zeroOnly, rows, N, size};
}

// The first entry serves record 0 alone. Record 1 of the same tag is in kRunMaps, as four "77"
// records.
constexpr FieldMap kFieldMaps[] = {
    Map(0x70665046u, EDTPageFormatPrefsScore_MAP_ARRAY, 48, true),
    Map(0x70664558u, EDTExtractPrefs_MAP_ARRAY, 50),
    Map(0x7066504Cu, EDTPlaybackPrefs_MAP_ARRAY, 14),
    Map(0x70665353u, EDTSmartShapePrefs_MAP_ARRAY, 96),
    Map(0x70665042u, EDTPianoBracePrefs_MAP_ARRAY, 44),
    Map(0x70665250u, EDTRepeatPrefs_MAP_ARRAY, 40),
    Map(FX_TAG_MISC_DOC_PREFS, EDTMiscDocPrefs_MAP_ARRAY, 104),
    Map(0x70665349u, EDTSizePrefs_MAP_ARRAY, 54),
    Map(0x70664450u, EDTDistancePrefs_MAP_ARRAY, 76),
};

// The range of record numbers includes both ends. A run of count records is count * 12 bytes long.
struct RunMap {
    uint32_t tag;
    int16_t first, last;  // record numbers served
    uint32_t olderTag;
    int count;
    bool incidentFromNumber;  // one older record per record number, at incident n - 1
};

// The whole int16_t range: entries with these bounds give the same older records for any record
// number.
constexpr int16_t kAll0 = -32768, kAll1 = 32767;

// For 0x7066534E, record 128 is the "40" record at incident 127. For 0x70664747, any number gives
// eleven "88" records, 132 bytes.
constexpr RunMap kRunMaps[] = {
    {0x70664744u, kAll0, kAll1, OlderTag('7', '9'), 1, false},
    {0x70664747u, kAll0, kAll1, OlderTag('8', '8'), 11, false},
    {0x70664762u, 1, 4, OlderTag('9', '8'), 1, true},
    {0x70664764u, kAll0, kAll1, OlderTag('8', '0'), 1, false},
    {0x70664773u, 1, 1, OlderTag('9', '1'), 1, false},
    {0x70664D4Du, kAll0, kAll1, OlderTag('2', '5'), 2, false},
    {0x70664E44u, kAll0, kAll1, OlderTag('0', '4'), 1, false},
    {0x70664E64u, kAll0, kAll1, OlderTag('6', '6'), 1, false},
    {0x70665046u, 1, 1, OlderTag('7', '7'), 4, false},
    {0x70665343u, kAll0, kAll1, OlderTag('5', '2'), 2, false},
    {0x7066534Eu, 1, 128, OlderTag('4', '0'), 1, true},
    {0x70665350u, kAll0, kAll1, OlderTag('9', '4'), 3, false},
    {0x7066536Cu, 1, 15, OlderTag('2', '6'), 1, true},
    {0x70665443u, kAll0, kAll1, OlderTag('8', '6'), 5, false},
    {0x70665449u, kAll0, kAll1, OlderTag('8', '4'), 4, false},
    {0x70665458u, kAll0, kAll1, OlderTag('7', '8'), 8, false},
    {0x70665470u, kAll0, kAll1, OlderTag('8', '5'), 4, false},
    {0x70665473u, 1, 9, OlderTag('9', '0'), 1, true},
};

// Checks of the tables, made by the compiler: each field map's rows lie one after another from
// offset 0 and fill the record; every field fits in its older record's six words with a
// conversion that suits its size; no two rows of any map share a word of an older record; and
// no field map uses an older record that a run map serves whole.
constexpr bool RowsFillRecord(const FieldMap& map) {
    int32_t offset = 0;
    for (int i = 0; i < map.count; ++i) {
        const PREFERENCE_LOCATION_MAPRECORD& r = map.rows[i];
        // Offsets must continue exactly where the previous field ended, which rules out gaps,
        // overlaps and rows out of order.
        if (r.handled != 0 || r.fieldOffset != offset) return false;
        if (r.fieldSize == 4) {
            if (r.conversion != MAP_CONVERSION_HIGH_WORD_FIRST && r.conversion != MAP_CONVERSION_LOW_WORD_FIRST)
                return false;
        } else if (r.fieldSize == 2) {
            if (r.conversion != MAP_CONVERSION_NONE && r.conversion != MAP_CONVERSION_NEGATE &&
                r.conversion != MAP_CONVERSION_LOW_BYTE)
                return false;
        } else {
            return false;
        }
        // A 4-byte field may start at word 4, as 4 + 2 = 6, but not at word 5, where it would run
        // into the next record.
        if (r.wordIndex < 0 || r.wordIndex + r.fieldSize / 2 > 6) return false;
        offset += r.fieldSize;
    }
    // Catches a missing last row, which the offset test cannot see.
    return offset == map.recordSize;
}

constexpr int16_t Item(const PREFERENCE_LOCATION_MAPRECORD& r) { return r.olderItem == 0 ? int16_t(-2) : r.olderItem; }

// Compares items as written, so rows must spell the default item as 0, not -2.
constexpr bool SameOlder(const PREFERENCE_LOCATION_MAPRECORD& a, const PREFERENCE_LOCATION_MAPRECORD& b) {
    return a.olderTag[0] == b.olderTag[0] && a.olderTag[1] == b.olderTag[1] && a.olderItem == b.olderItem &&
           a.olderIncident == b.olderIncident;
}

// Treats each field as a half-open span of words: a 4-byte field at word 0 covers words 0 and 1
// and does not touch one at word 2.
constexpr bool WordsOverlap(const PREFERENCE_LOCATION_MAPRECORD& a, const PREFERENCE_LOCATION_MAPRECORD& b) {
    return SameOlder(a, b) && a.wordIndex < b.wordIndex + b.fieldSize / 2 &&
           b.wordIndex < a.wordIndex + a.fieldSize / 2;
}

constexpr bool ServedByRunMap(const PREFERENCE_LOCATION_MAPRECORD& r) {
    const uint32_t tag = OlderTag(r.olderTag[0], r.olderTag[1]);
    for (const RunMap& run : kRunMaps) {
        // Run maps cover item -2 alone, so a row with an item of its own, such as the "FI" rows,
        // cannot collide.
        if (run.olderTag != tag || Item(r) != -2) continue;
        // For "77" the count of 4 gives last incident 3, which leaves incident 4 free. For "98"
        // the last number, 4, also gives 3.
        const int lastIncident = run.incidentFromNumber ? run.last - 1 : run.count - 1;
        if (r.olderIncident >= 0 && r.olderIncident <= lastIncident) return true;
    }
    return false;
}

// Compares each row with all rows of all maps, leaving out itself by address. The work grows with
// the square of the row count, so much larger tables may reach the compiler's limit for constant
// evaluation.
constexpr bool TablesConsistent() {
    for (const FieldMap& map : kFieldMaps) {
        if (!RowsFillRecord(map)) return false;
        for (int i = 0; i < map.count; ++i) {
            if (ServedByRunMap(map.rows[i])) return false;
            for (const FieldMap& other : kFieldMaps)
                for (int j = 0; j < other.count; ++j)
                    if (&map.rows[i] != &other.rows[j] && WordsOverlap(map.rows[i], other.rows[j])) return false;
        }
    }
    return true;
}

static_assert(TablesConsistent(), "preference field maps must fill their records without sharing older words");

}  // namespace

bool mapPrefStruct(uint32_t tag, int16_t recordNumber, const PREFERENCE_LOCATION_MAPRECORD** table, int* rows) {
    for (const FieldMap& map : kFieldMaps) {
        // Record 1 of the zero-only tag finds nothing here; a caller must then try mapPrefTag.
        if (map.tag != tag || (map.recordZeroOnly && recordNumber != 0)) continue;
        *table = map.rows;
        *rows = map.count;
        return true;
    }
    *table = nullptr;
    *rows = 0;
    return false;
}

// Equals the record's size because the rows leave no gaps. With 0 rows it gives 0 without touching
// the table, so the result of a failed lookup may be passed in.
int32_t MapRecordSize(const PREFERENCE_LOCATION_MAPRECORD* table, int rows) {
    int32_t size = 0;
    for (int i = 0; i < rows; ++i) size += table[i].fieldSize;
    return size;
}

void mapPrefTag(uint32_t tag, int16_t recordNumber, uint32_t* olderTag, int* count, int16_t* firstIncident) {
    for (const RunMap& run : kRunMaps) {
        // A number outside the range counts as no match: for 0x70665473, number 9 gives incident
        // 8, while number 10 gives older tag 0.
        if (run.tag != tag || recordNumber < run.first || recordNumber > run.last) continue;
        *olderTag = run.olderTag;
        *count = run.count;
        *firstIncident = run.incidentFromNumber ? int16_t(recordNumber - 1) : int16_t(0);
        return;
    }
    *olderTag = 0;
    *count = 0;
    *firstIncident = 0;
}

// Ignores the record number, so true does not promise that a lookup succeeds: 0x70665046 is
// mapped, yet record 2 has neither a field map nor a run.
bool IsMappedPrefTag(uint32_t tag) {
    for (const FieldMap& map : kFieldMaps)
        if (map.tag == tag) return true;
    for (const RunMap& run : kRunMaps)
        if (run.tag == tag) return true;
    return false;
}

uint32_t makePrefsFourbyte(uint16_t first, uint16_t second, int32_t conversion) {
    switch (conversion) {
    // The cast comes before the shift because a uint16_t promotes to a signed int, which 0x8000 <<
    // 16 would overflow.
    case MAP_CONVERSION_HIGH_WORD_FIRST: return (uint32_t(first) << 16) | second;
    case MAP_CONVERSION_LOW_WORD_FIRST: return (uint32_t(second) << 16) | first;
    // This 0 looks the same as a field that is really zero, so callers must pass one of the two
    // word orders.
    default: return 0;
    }
}

void makePrefsTwobytes(uint32_t value, uint16_t* first, uint16_t* second, int32_t conversion) {
    switch (conversion) {
    case MAP_CONVERSION_HIGH_WORD_FIRST:
        *first = uint16_t(value >> 16);
        *second = uint16_t(value);
        break;
    case MAP_CONVERSION_LOW_WORD_FIRST:
        *first = uint16_t(value);
        *second = uint16_t(value >> 16);
        break;
    // Both outputs keep their earlier contents here, so a caller must not read them unless it set
    // them beforehand.
    default: break;
    }
}
