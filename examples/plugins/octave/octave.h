// Octave Up and Octave Down: every note of the selection moved an octave, through the
// framework's pitch objects, inside one undoable host edit.
#pragma once
#include <cstdint>

#include "abi/region_records.h"

class FCMusicRegion;

struct OctaveResult {
    int moved = 0;  // notes moved
    int kept = 0;   // notes of entries left as they were: the move would leave octaves 0 to 9
};

// Moves every note of the entries inside the region (the layers the host shows) by `octaves`
// octaves: the same letter and alteration, 7 diatonic steps a octave. An entry some of whose
// notes would leave octaves 0 to 9 (what a score can write) is left whole, so chords keep their
// shape. The browser saves each cell it walked.
OctaveResult TransposeOctaves(FCMusicRegion* region, int octaves);

// The commands: the selection an octave up or down, as the host edit "Octave Up" or "Octave
// Down". 1 when the edit was made; 0 for an empty selection or when the host opens no edit.
// Notes left as they were are reported in an information alert.
int32_t RunOctaveUp(uint32_t window, const EREGION& selection);
int32_t RunOctaveDown(uint32_t window, const EREGION& selection);

extern const char* const kOctaveTitle;
