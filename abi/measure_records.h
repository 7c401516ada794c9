// The host's measure record (one per measure, keyed by the measure number) and the bits of its
// flag words that the framework reads and writes. All other bytes belong to the host and are
// carried unchanged.
#pragma once
#include "abi/layout.h"

#pragma pack(push, 1)
struct EDTMeasure {
    uint8_t unused0[2];
    uint16_t keyWord;              // the measure's key: accidental count (signed low byte), bit 8 minor
    uint16_t timeSigBeats;         // the time signature: beats per measure
    uint16_t timeSigBeatDuration;  // and the duration of one beat (host units, 1024 a quarter)
    uint16_t auxFlags;             // positioning code, display bits, full names
    uint16_t meFlags;              // right barline code, display bits, expression bit
    uint8_t unused12[4];
    uint16_t newFlags;  // left barline code
    uint8_t unused18[8];
};
#pragma pack(pop)

constexpr uint32_t FX_MEASURE_TAG = 0x534F4D53u;  // 'SOMS'

// auxFlags
constexpr uint16_t FX_MEASURE_AUX_POSITIONING = 0x0007u;  // note-positioning code
constexpr uint16_t FX_MEASURE_AUX_TIME_DISPLAY = 0x0010u;
constexpr uint16_t FX_MEASURE_AUX_KEY_DISPLAY = 0x0020u;
constexpr uint16_t FX_MEASURE_AUX_FULL_NAMES = 0x0800u;
// meFlags
constexpr uint16_t FX_MEASURE_ME_BARLINE = 0x00F0u;  // right barline code in bits 4-7
constexpr uint16_t FX_MEASURE_ME_TIME_DISPLAY = 0x0400u;
constexpr uint16_t FX_MEASURE_ME_KEY_DISPLAY = 0x0800u;
constexpr uint16_t FX_MEASURE_ME_EXPRESSION = 0x4000u;  // a new expression was saved into the measure
// newFlags
constexpr uint16_t FX_MEASURE_NEW_BARLINE = 0x00F0u;  // left barline code in bits 4-7
constexpr int FX_MEASURE_BARLINE_SHIFT = 4;

FX_SIZE(EDTMeasure, 26);
FX_LAYOUT(EDTMeasure, keyWord, 2);
FX_LAYOUT(EDTMeasure, timeSigBeats, 4);
FX_LAYOUT(EDTMeasure, timeSigBeatDuration, 6);
FX_LAYOUT(EDTMeasure, auxFlags, 8);
FX_LAYOUT(EDTMeasure, meFlags, 10);
FX_LAYOUT(EDTMeasure, unused12, 12);
FX_LAYOUT(EDTMeasure, newFlags, 16);
FX_LAYOUT(EDTMeasure, unused18, 18);
