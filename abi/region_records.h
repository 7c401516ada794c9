// The host's region record and the copy request built from it.
#pragma once
#include "abi/layout.h"

#pragma pack(push, 1)
struct EREGION {
    uint16_t startInstList;  // instrument list in which startSlot counts; 0 = global list
    int16_t startSlot;       // 1-based
    int16_t startMeas;       // 1-based
    int32_t startPos;        // position in the start measure where the region begins
    uint16_t endInstList;
    int16_t endSlot;  // included
    int16_t endMeas;  // included
    int32_t endPos;   // last position included; FX_REGION_END_OF_MEASURE = to the end
};

// Request handed to the host's copy, cut and paste of music.
struct EREGIONCOPY {
    EREGION region;
    int32_t first;   // 1
    int32_t second;  // 1
};
#pragma pack(pop)

constexpr int32_t FX_REGION_END_OF_MEASURE = 0x7FFFFFFF;

FX_SIZE(EREGION, 20);
FX_LAYOUT(EREGION, startInstList, 0);
FX_LAYOUT(EREGION, startSlot, 2);
FX_LAYOUT(EREGION, startMeas, 4);
FX_LAYOUT(EREGION, startPos, 6);
FX_LAYOUT(EREGION, endInstList, 10);
FX_LAYOUT(EREGION, endSlot, 12);
FX_LAYOUT(EREGION, endMeas, 14);
FX_LAYOUT(EREGION, endPos, 16);
FX_SIZE(EREGIONCOPY, 28);
FX_LAYOUT(EREGIONCOPY, first, 20);
FX_LAYOUT(EREGIONCOPY, second, 24);
