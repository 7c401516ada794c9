// Preference records that the host keeps only in its older 12-byte records (tags 0x6F74xxxx,
// 'ot' plus two characters). A field map assembles a preference record field by field from
// 16-bit words of older records; a run map makes it from whole older records laid one after
// another. The record wrappers (records.cpp) serve the mapped tags through these tables.
#pragma once
#include <cstdint>

#include "abi/constants.h"
#include "abi/layout.h"

// How a mapped field is made from the older record's words.
enum MAP_ARRAY_CONVERSION : int32_t {
    MAP_CONVERSION_NONE = 0,
    MAP_CONVERSION_HIGH_WORD_FIRST = 1,  // 4-byte field: first word is the upper half
    MAP_CONVERSION_LOW_WORD_FIRST = 2,   // 4-byte field: first word is the lower half
    MAP_CONVERSION_NEGATE = 3,           // 2-byte field: 1 for a zero word, 0 otherwise
    MAP_CONVERSION_LOW_BYTE = 4,         // 2-byte field: the word's low byte
};

#pragma pack(push, 1)

// One field of a preference record and where it lives in the older records.
struct PREFERENCE_LOCATION_MAPRECORD {
    uint16_t handled;       // 0 in the tables (the mapping keeps its marks per call)
    char olderTag[2];       // completes the older tag: 0x6F74 | olderTag[0] << 8 | olderTag[1]
    int16_t olderItem;      // item number of the older record's key; 0 stands for -2
    int16_t olderIncident;  // incident number of the older record's key
    int16_t fieldOffset;    // byte offset of the field in the preference record
    int16_t wordIndex;      // 16-bit word (0 to 5) of the older record where the field starts
    int16_t fieldSize;      // 2 or 4
    int32_t conversion;     // MAP_ARRAY_CONVERSION
};

// The miscellaneous document preferences as the field map assembles them. Only the word at
// offset 16 has a meaning the system uses; the rest is the host's.
struct EDTMiscDocPrefs {
    uint16_t words0[8];
    uint16_t restFlags;  // FX_MISCPREFS_FIXED_RESTS
    uint16_t words18[33];
    uint32_t long84;
    uint32_t long88;
    uint16_t word92;
    uint16_t word94;
    uint32_t long96;
    uint16_t word100;
    uint16_t word102;
};

#pragma pack(pop)

FX_SIZE(PREFERENCE_LOCATION_MAPRECORD, 18);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, handled, 0);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, olderTag, 2);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, olderItem, 4);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, olderIncident, 6);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, fieldOffset, 8);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, wordIndex, 10);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, fieldSize, 12);
FX_LAYOUT(PREFERENCE_LOCATION_MAPRECORD, conversion, 14);

FX_SIZE(EDTMiscDocPrefs, 104);
FX_LAYOUT(EDTMiscDocPrefs, restFlags, 16);
FX_LAYOUT(EDTMiscDocPrefs, long84, 84);
FX_LAYOUT(EDTMiscDocPrefs, long88, 88);
FX_LAYOUT(EDTMiscDocPrefs, word92, 92);
FX_LAYOUT(EDTMiscDocPrefs, long96, 96);
FX_LAYOUT(EDTMiscDocPrefs, word102, 102);

// EDTMiscDocPrefs::restFlags holds FX_MISCPREFS_FIXED_RESTS; tags and OlderTag are in
// abi/constants.h.

// The field maps. Rows are in the order of rising field offsets.
extern const PREFERENCE_LOCATION_MAPRECORD EDTPageFormatPrefsScore_MAP_ARRAY[22];
extern const PREFERENCE_LOCATION_MAPRECORD EDTExtractPrefs_MAP_ARRAY[25];
extern const PREFERENCE_LOCATION_MAPRECORD EDTPlaybackPrefs_MAP_ARRAY[7];
extern const PREFERENCE_LOCATION_MAPRECORD EDTSmartShapePrefs_MAP_ARRAY[43];
extern const PREFERENCE_LOCATION_MAPRECORD EDTPianoBracePrefs_MAP_ARRAY[11];
extern const PREFERENCE_LOCATION_MAPRECORD EDTRepeatPrefs_MAP_ARRAY[20];
extern const PREFERENCE_LOCATION_MAPRECORD EDTMiscDocPrefs_MAP_ARRAY[49];
extern const PREFERENCE_LOCATION_MAPRECORD EDTSizePrefs_MAP_ARRAY[23];
extern const PREFERENCE_LOCATION_MAPRECORD EDTDistancePrefs_MAP_ARRAY[36];

// The field map of a preference tag and record number; false (table null, rows 0) when none.
bool mapPrefStruct(uint32_t tag, int16_t recordNumber, const PREFERENCE_LOCATION_MAPRECORD** table, int* rows);
// The preference record's size under a field map: the sum of the rows' field sizes.
int32_t MapRecordSize(const PREFERENCE_LOCATION_MAPRECORD* table, int rows);

// The run map of a preference tag and record number: older tag (0 when none), the count of
// older records (item -2) and the incident of the first.
void mapPrefTag(uint32_t tag, int16_t recordNumber, uint32_t* olderTag, int* count, int16_t* firstIncident);

// Whether any record number of a preference tag is served by a field map or a run map. Such
// records are assembled from older records and never asked of the host under their own tag.
bool IsMappedPrefTag(uint32_t tag);

// A 4-byte field from two words (conversions 1 and 2; any other gives 0), and back (any other
// conversion writes nothing).
uint32_t makePrefsFourbyte(uint16_t first, uint16_t second, int32_t conversion);
void makePrefsTwobytes(uint32_t value, uint16_t* first, uint16_t* second, int32_t conversion);
