// The two rest commands: concealing moves every rest of the selection far off its staff and
// stops it floating; revealing gives every rest back to the host's own placement.
#pragma once
#include <cstdint>

#include "framework/core/iterator_handler.h"

class FCMusicRegion;

// Turns each rest it is handed into a concealed rest, or with the reveal flag into a plain
// rest; notes and chords are left alone. Never stops the walk; every visited cell is saved.
class FCConcealRestsChanger : public FCIteratorHandler {
public:
    explicit FCConcealRestsChanger(bool reveal) : reveal_(reveal) {}
    bool Iterate(__FCBase* object) override;
    bool GetReveal() const { return reveal_; }

private:
    bool reveal_;
};

// Walks the region's cells in the layers the host shows with the changer; the number of cells
// visited.
int ApplyConcealRests(FCMusicRegion* region, bool reveal);

// The work of FinaleExtensionInvoke: command index (low 16 bits; 1 reveals, anything else
// conceals) on the host's EREGION selection. 1 when the command ran, 0 when it was refused.
// May throw (allocation failure); the entry point stops every exception.
int32_t RunRestCommand(uint32_t window, int32_t command, const void* selection);

// The message of the refusal to conceal, and its title.
extern const char* const kConcealRefusalMessage;
extern const char* const kConcealRefusalTitle;
