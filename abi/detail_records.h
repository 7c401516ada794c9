// Detail records of note entries: attached articulations, articulation definitions and tuplet
// definitions. The tuplet definition's layout is the frame's (EDTTuplet2005, frame_records.h).
#pragma once
#include "abi/layout.h"

constexpr uint32_t FX_ARTICULATION_TAG = 0x6564494Du;      // 'edIM': articulation on an entry
constexpr uint32_t FX_ARTICULATION_DEF_TAG = 0x4F044958u;  // articulation definition, by number
constexpr uint32_t FX_TUPLET_TAG = 0x45035450u;            // tuplet starting at an entry
// The document's default tuplet settings, record number 1; the tuplet record's layout, of
// which its first 8 bytes are unused.
constexpr uint32_t FX_TUPLET_PREFS_TAG = 0x70665450u;  // 'pfTP'

#pragma pack(push, 1)

// One articulation attached to an entry, keyed by (entry number, incident).
struct EDTArticulation {
    int16_t definition;  // number of the articulation definition it shows
    uint8_t uninterpreted[8];
};

// How an articulation symbol is drawn, keyed by its definition number (from 1).
struct EDTArticulationDef {
    uint8_t mainChar;
    uint8_t mainEffects;  // low byte of a font's effects
    uint8_t mainFont;     // the host's font number
    uint8_t mainSize;
    uint8_t unused4[6];
    uint16_t placementFlags;  // bits 0-2 automatic-placement code, 0x0008 automatic placement on
    uint8_t flippedChar;
    uint8_t flippedEffects;
    uint8_t flippedFont;
    uint8_t flippedSize;
    int16_t words16[3];    // offsets 16, 18, 20
    uint16_t symbolFlags;  // 0x0002 main symbol without font, 0x0004 flipped character unused
    uint8_t unused24[4];
    int16_t words28[2];  // offsets 28, 30
    uint8_t unused32[4];
    int16_t words36[6];  // offsets 36 to 46
};

// The host's reading of a tuplet record's first 8 bytes, which the framework carries without
// interpreting: `actualCount` notes of `actualUnit` (host duration units) in the time of
// `normalCount` of `normalUnit`; a triplet of eighths is 3, 512, 2, 512.
struct EDTTupletRatio {
    int16_t actualCount;
    int16_t actualUnit;
    int16_t normalCount;
    int16_t normalUnit;
};

#pragma pack(pop)

// Articulation definition bits.
constexpr uint16_t FX_ARTIC_AUTO_PLACE = 0x0008u;      // placementFlags: automatic placement on
constexpr uint16_t FX_ARTIC_AUTO_CODE = 0x0007u;       // placementFlags: automatic-placement code
constexpr uint16_t FX_ARTIC_MAIN_NO_FONT = 0x0002u;    // symbolFlags
constexpr uint16_t FX_ARTIC_FLIPPED_UNUSED = 0x0004u;  // symbolFlags

FX_SIZE(EDTArticulation, 10);
FX_LAYOUT(EDTArticulation, definition, 0);
FX_LAYOUT(EDTArticulation, uninterpreted, 2);

FX_SIZE(EDTArticulationDef, 48);
FX_LAYOUT(EDTArticulationDef, mainChar, 0);
FX_LAYOUT(EDTArticulationDef, mainEffects, 1);
FX_LAYOUT(EDTArticulationDef, mainFont, 2);
FX_LAYOUT(EDTArticulationDef, mainSize, 3);
FX_LAYOUT(EDTArticulationDef, placementFlags, 10);
FX_LAYOUT(EDTArticulationDef, flippedChar, 12);
FX_LAYOUT(EDTArticulationDef, flippedEffects, 13);
FX_LAYOUT(EDTArticulationDef, flippedFont, 14);
FX_LAYOUT(EDTArticulationDef, flippedSize, 15);
FX_LAYOUT(EDTArticulationDef, words16, 16);
FX_LAYOUT(EDTArticulationDef, symbolFlags, 22);
FX_LAYOUT(EDTArticulationDef, words28, 28);
FX_LAYOUT(EDTArticulationDef, words36, 36);

FX_SIZE(EDTTupletRatio, 8);
FX_LAYOUT(EDTTupletRatio, actualCount, 0);
FX_LAYOUT(EDTTupletRatio, actualUnit, 2);
FX_LAYOUT(EDTTupletRatio, normalCount, 4);
FX_LAYOUT(EDTTupletRatio, normalUnit, 6);
