// The host's measure number regions (two layouts by host version), expressions placed in
// measures, MIDI expressions of cells and staff list elements.
#pragma once
#include "abi/layout.h"

constexpr uint32_t FX_MEASURE_NUMBER_REGION_TAG = 0x534F4D4Eu;  // 'SOMN'
constexpr uint32_t FX_EXPRESSION_TAG = 0x534F4459u;             // 'SODY'
constexpr uint32_t FX_MIDI_EXPRESSION_TAG = 0x64744D45u;        // 'dtME'
constexpr uint32_t FX_STAFFLIST_TAG_1 = 0x6F744443u;            // 'otDC'
constexpr uint32_t FX_STAFFLIST_TAG_2 = 0x6F746463u;            // 'otdc'
constexpr uint32_t FX_STAFFLIST_TAG_3 = 0x6F74494Fu;            // 'otIO'
constexpr uint32_t FX_STAFFLIST_TAG_4 = 0x6F74696Fu;            // 'otio'

// Hosts below this version keep measure number regions in the older, 88-byte layout.
constexpr uint32_t FX_MEASURE_NUMBER_NEWER_LAYOUT = 0x0F000000u;
constexpr uint32_t FX_MEASURE_NUMBER_OLDER_VERSION = 0x0A000000u;

constexpr uint8_t FX_MEASURE_NUMBER_DOUBLE_UP = 0x20u;
constexpr uint8_t FX_MEASURE_NUMBER_COUNT_FROM_ONE = 0x80u;

constexpr uint16_t FX_EXPRESSION_NOT_TEXT = 0x2000u;  // the definition is not a text expression's

#pragma pack(push, 1)
struct EDTMeasNumberRegion {
    uint8_t unused0[132];
    int16_t startMeasure;
    uint16_t endMeasure;   // last measure + 1
    int16_t startChar;     // the character for digit 0
    int16_t base;          // number of digit characters
    uint16_t startNumber;  // first number - 1
    char prefix[24];       // zero-terminated
    char suffix[24];       // zero-terminated
    uint8_t flags;
    uint8_t unused191[5];
};

struct EDTMeasNumberRegionOlder {
    uint8_t unused0[6];
    int16_t startMeasure;
    uint16_t endMeasure;
    uint8_t unused10[2];
    int16_t startChar;
    int16_t base;
    uint16_t startNumber;
    uint8_t unused18[4];
    char prefix[24];
    char suffix[36];
    uint8_t flags;
    uint8_t unused83[5];
};

struct EDTExpression {
    uint16_t definition;  // number of the expression's definition
    int16_t positionLow;
    uint8_t unused4[4];
    int16_t staff;
    uint16_t flags;
    uint8_t unused12[2];
    uint16_t staffList;  // 0: none
    int16_t positionHigh;
    uint8_t unused18[6];
};

struct EDTMidiExpression {
    int32_t position;
    uint8_t unused4[6];
};
#pragma pack(pop)

FX_SIZE(EDTMeasNumberRegion, 196);
FX_LAYOUT(EDTMeasNumberRegion, startMeasure, 132);
FX_LAYOUT(EDTMeasNumberRegion, endMeasure, 134);
FX_LAYOUT(EDTMeasNumberRegion, startChar, 136);
FX_LAYOUT(EDTMeasNumberRegion, base, 138);
FX_LAYOUT(EDTMeasNumberRegion, startNumber, 140);
FX_LAYOUT(EDTMeasNumberRegion, prefix, 142);
FX_LAYOUT(EDTMeasNumberRegion, suffix, 166);
FX_LAYOUT(EDTMeasNumberRegion, flags, 190);

FX_SIZE(EDTMeasNumberRegionOlder, 88);
FX_LAYOUT(EDTMeasNumberRegionOlder, startMeasure, 6);
FX_LAYOUT(EDTMeasNumberRegionOlder, endMeasure, 8);
FX_LAYOUT(EDTMeasNumberRegionOlder, startChar, 12);
FX_LAYOUT(EDTMeasNumberRegionOlder, base, 14);
FX_LAYOUT(EDTMeasNumberRegionOlder, startNumber, 16);
FX_LAYOUT(EDTMeasNumberRegionOlder, prefix, 22);
FX_LAYOUT(EDTMeasNumberRegionOlder, suffix, 46);
FX_LAYOUT(EDTMeasNumberRegionOlder, flags, 82);

FX_SIZE(EDTExpression, 24);
FX_LAYOUT(EDTExpression, definition, 0);
FX_LAYOUT(EDTExpression, positionLow, 2);
FX_LAYOUT(EDTExpression, staff, 8);
FX_LAYOUT(EDTExpression, flags, 10);
FX_LAYOUT(EDTExpression, staffList, 14);
FX_LAYOUT(EDTExpression, positionHigh, 16);

FX_SIZE(EDTMidiExpression, 10);
FX_LAYOUT(EDTMidiExpression, position, 0);

// Text expression definitions: 34 fixed bytes and a zero-terminated description.
constexpr uint32_t FX_TEXT_EXPRESSION_DEF_TAG = 0x534F4454u;  // 'SODT'
constexpr uint32_t FX_TEXT_EXPRESSION_DEF_VERSION = 0x0F000000u;
constexpr uint16_t FX_TEXT_EXPRESSION_RAWTEXT_KIND = 0x7870u;  // low half of 'txxp'
constexpr uint16_t FX_CATEGORY_ID_MASK = 0x3FFFu;
// Category definitions: the ID and the six settings a definition copies when it is assigned.
constexpr uint32_t FX_CATEGORY_DEF_TAG = 0x53434154u;  // 'SCAT'

#pragma pack(push, 1)
struct EDTTextExpressionDef {
    uint16_t textBlock;      // the text block that holds the expression's text
    int16_t rehearsalStyle;  // 1 to 6
    uint8_t unused4[8];
    uint16_t category12;
    uint16_t category14;
    uint16_t category16;
    uint8_t unused18[6];
    uint16_t category24;
    uint16_t categoryID;  // bits 0-13; bits 14 and 15 are the host's
    uint8_t unused28[2];
    uint16_t category30;
    uint16_t category32;
    char description[2];  // zero-terminated, of varying length; a new record holds 2 bytes
};

// The category's ID and its settings, in the order a definition copies them from.
struct EDTCategoryDef {
    int16_t id;
    uint16_t forOffset14;
    uint16_t forOffset12;
    uint16_t forOffset16;
    uint16_t forOffset24;
    uint16_t forOffset32;
    uint16_t forOffset30;
    char name[34];  // zero-terminated
};
#pragma pack(pop)

FX_SIZE(EDTTextExpressionDef, 36);
FX_LAYOUT(EDTTextExpressionDef, textBlock, 0);
FX_LAYOUT(EDTTextExpressionDef, rehearsalStyle, 2);
FX_LAYOUT(EDTTextExpressionDef, category12, 12);
FX_LAYOUT(EDTTextExpressionDef, category14, 14);
FX_LAYOUT(EDTTextExpressionDef, category16, 16);
FX_LAYOUT(EDTTextExpressionDef, category24, 24);
FX_LAYOUT(EDTTextExpressionDef, categoryID, 26);
FX_LAYOUT(EDTTextExpressionDef, category30, 30);
FX_LAYOUT(EDTTextExpressionDef, category32, 32);
FX_LAYOUT(EDTTextExpressionDef, description, 34);

FX_SIZE(EDTCategoryDef, 48);
FX_LAYOUT(EDTCategoryDef, id, 0);
FX_LAYOUT(EDTCategoryDef, forOffset14, 2);
FX_LAYOUT(EDTCategoryDef, forOffset30, 12);
FX_LAYOUT(EDTCategoryDef, name, 14);
