// Tuplets as the host keeps them: a tuplet detail record (FX_TUPLET_TAG) under the entry number
// of the entry where the tuplet starts and its tuplet number (the incident), and a copy of it
// in the frame tuplet records of that entry's frame, which the plug-in reads beside the
// entries. The detail records lead: every change of one through the record services rewrites
// the frame tuplet records of its entry, and a frame handed back with FX_SaveTGF takes the
// records of the entries whose tuplets changed while it was loaded. Frame tuplet records
// without detail records (a hand-written snapshot) are kept as they are.
//
// The record's first 8 bytes are the host's (EDTTupletRatio): actual count and unit, normal
// count and unit. An entry inside a tuplet holds its written duration; what it sounds is that
// duration times normal count * normal unit / (actual count * actual unit) of every tuplet
// around it. A tuplet covers its first entry and the entries after it in the frame until their
// written durations fill actual count * actual unit; a tuplet starting inside another one
// counts, towards the outer one, what it sounds. Tuplets starting at one entry nest in the
// order of their tuplet numbers, the outermost first; nesting deeper than 64 is not timed.
#pragma once
#include <cstdint>
#include <vector>

#include "host/document.h"

namespace host {

RecordId TupletRecordId(uint32_t entryNumber, int16_t tupletNumber);

// After a tuplet record of `entryNumber` was created, saved or deleted: rewrites that entry's
// frame tuplet records in the frame that holds it, and notes the change for frames loaded now.
void TupletRecordChanged(Document& d, uint32_t entryNumber);

// Makes the tuplet records of every frame those of its entries' detail records (for a document
// just filled, in which the frames' entries are in their final order).
void MirrorAllTuplets(Document& d);

// The tuplet records of a frame being saved: for each entry, those of its detail records when
// they changed after `loadedAt` (a value of d.tupletClock), else those handed back with the
// frame. Handed-back records that name an entry outside the frame are dropped.
std::vector<FRAMETUPLET> SavedFrameTuplets(const Document& d, const EXENTRY* entries, int entryCount,
                                           const FRAMETUPLET* tuplets, int tupletCount, uint64_t loadedAt);

// The definitions of a saved frame's tuplet records into the detail records that exist for
// them, for the entries whose records did not change after `loadedAt`: an edit made in the
// frame reaches the records.
void WriteBackTuplets(Document& d, const std::vector<EXENTRY>& entries, const std::vector<FRAMETUPLET>& tuplets,
                      uint64_t loadedAt);

// The frame's duration in host units: every entry's written duration times the ratios of the
// tuplets around it, summed and rounded to the nearest unit at the end.
int32_t SoundingDuration(const EXENTRY* entries, int entryCount, const FRAMETUPLET* tuplets, int tupletCount);

}  // namespace host
