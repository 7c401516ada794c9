// The host's staff record (one per staff, keyed by the staff number) and the staff record in
// effect at a position (keyed by staff, measure and position in the measure). The framework
// reads the transposition word and the full name's text block; all other bytes are the host's.
#pragma once
#include "abi/layout.h"

constexpr uint32_t FX_STAFF_TAG = 0x534F4953u;      // 'SOIS'
constexpr uint32_t FX_STAFFSPEC_TAG = 0x534F5343u;  // 'SOSC': the staff record in effect at a position
constexpr uint32_t FX_STAFF_VERSION = 0x0F000000u;

#pragma pack(push, 1)
struct EDTStaff {
    uint8_t unused0[20];
    uint16_t transposition;  // see FX_TRANSPOSE_* below
    uint8_t unused22[8];
    uint16_t fullNameTextBlock;  // number of the text block holding the full name
    uint8_t unused32[82];
};
#pragma pack(pop)

// Transposition word: 0 for none. With FX_TRANSPOSE_WIDE_INTERVAL set, bits 0-7 hold the
// interval (signed 8-bit) and bits 8-11 the alteration (signed 4-bit); otherwise bits 6-11 hold
// the interval and bits 0-5 the alteration (signed 6-bit each). Bits 12, 14, 15 are not read.
constexpr uint16_t FX_TRANSPOSE_WIDE_INTERVAL = 0x2000u;

FX_SIZE(EDTStaff, 114);
FX_LAYOUT(EDTStaff, transposition, 20);
FX_LAYOUT(EDTStaff, unused22, 22);
FX_LAYOUT(EDTStaff, fullNameTextBlock, 30);
FX_LAYOUT(EDTStaff, unused32, 32);
