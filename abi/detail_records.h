// Detail records of note entries: attached articulations, articulation definitions and tuplet
// definitions. The tuplet definition's layout is the frame's (EDTTuplet2005, frame_records.h).
#pragma once
#include "abi/layout.h"

constexpr uint32_t FX_ARTICULATION_TAG = 0x6564494Du;      // 'edIM': articulation on an entry
constexpr uint32_t FX_ARTICULATION_DEF_TAG = 0x4F044958u;  // articulation definition, by number
constexpr uint32_t FX_TUPLET_TAG = 0x45035450u;            // tuplet starting at an entry
