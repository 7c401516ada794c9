// Entry-frame access: the wrappers of the host's frame services and the cleaning that every
// frame gets before it goes back to the host for an insertion, a deletion, a reduction or a save.
//
// Ownership: frame memory belongs to the host. FX_LoadTGF hands a frame out, FX_FreeTGF takes it
// back; the plug-in never allocates or frees one. FX_InsertEXENTRY and FX_DeleteEXENTRY may move
// the entry array, so pointers into it must be taken again after either call.
//
// When the host lacks one of these functions, the wrapper calls nothing (it does not clean either)
// and answers 0 or null; the load and free wrappers still move LoadedTGFCounter.
#pragma once
#include <cstdint>

#include "hostcall/binding.h"
#include "hostcall/frame_records.h"

// Load calls (failed ones too) minus free calls since the library was loaded. Never reset.
extern int32_t LoadedTGFCounter;
// When true, cleaning gives every entry without note records a default one.
extern bool CanAddNoteRecordToRests;

// Loads the frame of one measure of one staff (its slot in instList) in one layer (0-based).
// Null when the host did not load it.
EXTGF2005a* WINAPI FX_LoadTGF(uint16_t instList, int16_t slot, int16_t measure, int16_t layer, int16_t mode,
                              uint32_t version);
// Cleans the frame, then stores it into the document. 0: the save failed.
int16_t WINAPI FX_SaveTGF(EXTGF2005a* frame, uint32_t version);
// Hands the frame back to the host; it must not be used afterwards. Never saves.
void WINAPI FX_FreeTGF(EXTGF2005a* frame, uint32_t version);
// Cleans the frame, then asks the host for `count` new entries in front of entry `index`
// (index equal to the entry count appends).
int16_t WINAPI FX_InsertEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version);
// Cleans the frame, then asks the host to remove `count` entries from entry `index` on.
int16_t WINAPI FX_DeleteEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version);
// Cleans the frame, then hands it to the host's entry reduction.
int16_t WINAPI FX_ReduceEntries(EXTGF2005a* frame, uint32_t version);

// Normalises every entry of the frame: unique nonzero note IDs, the ID's low five bits copied
// into the note flags, unused note slots zeroed, and (with CanAddNoteRecordToRests) a default
// note record for every entry without one. The flag has no effect.
// A note count outside 0 to 12 is repaired: below 0 it becomes 0, above 12 it becomes 12.
void CleanTGF(const EXTGF2005a* frame, bool);

// Bounds for walking host records that the plug-in (or a faulty host) may have garbled.
// The number of note records in use, bounded to the 12 slots of the record.
inline int UsableNoteCount(const EXENTRY& entry) {
    const int n = entry.noteCount;
    return n < 0 ? 0 : (n > FX_MAX_NOTES ? FX_MAX_NOTES : n);
}
// The number of entries that may be walked: 0 for a null frame, a null array or a negative count.
inline int UsableEntryCount(const EXTGF2005a* frame) {
    if (!frame || !FrameEntries(frame) || frame->entryCount < 0) return 0;
    return frame->entryCount;
}
// The number of frame tuplet records that may be walked, by the same rule.
inline int UsableTupletCount(const EXTGF2005a* frame) {
    if (!frame || !FrameTuplets(frame) || frame->tupletCount < 0) return 0;
    return frame->tupletCount;
}
