// The host's clef definition record (a global record keyed by the clef number). The framework
// reads only the displacement offset; the substitute host also keeps there the clef it was made
// from (sign, line, octave change), which no plug-in code reads.
#pragma once
#include "abi/layout.h"

#pragma pack(push, 1)
struct EDTClefDef {
    int16_t displacementOffset;  // added to a note's displacement to give its place on the staff
    char sign;                   // 'G', 'F', 'C', 'P' (percussion), 'T' (tablature), 'N' (none)
    int8_t line;                 // staff line of the clef's reference pitch, 1 = bottom line
    int8_t octaveChange;         // octaves the notes sound away from where the clef writes them
    uint8_t unused5[13];
};
#pragma pack(pop)

constexpr uint32_t FX_CLEFDEF_TAG = 0x67626366u;  // 'gbcf'

FX_SIZE(EDTClefDef, 18);
FX_LAYOUT(EDTClefDef, displacementOffset, 0);
FX_LAYOUT(EDTClefDef, sign, 2);
FX_LAYOUT(EDTClefDef, line, 3);
FX_LAYOUT(EDTClefDef, octaveChange, 4);
FX_LAYOUT(EDTClefDef, unused5, 5);
