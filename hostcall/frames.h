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

#include "abi/frame_records.h"
#include "hostcall/fx_services.h"

// Load calls (failed ones too) minus free calls since the library was loaded. Never reset.
extern int32_t LoadedTGFCounter;
// When true, cleaning gives every entry without note records a default one.
extern bool CanAddNoteRecordToRests;

// The wrappers (declared from the service table in fx_services.h):
// - FX_LoadTGF(instList, slot, measure, layer, mode, version): the frame of one measure of one
//   staff (its slot in instList) in one layer (0-based); null when the host did not load it.
// - FX_SaveTGF(frame, version): cleans the frame, then stores it into the document; 0 on failure.
// - FX_FreeTGF(frame, version): hands the frame back; it must not be used afterwards. Never saves.
// - FX_InsertEXENTRY(frame, index, count, version): cleans the frame, then asks the host for
//   `count` new entries in front of entry `index` (index equal to the entry count appends).
// - FX_DeleteEXENTRY(frame, index, count, version): cleans, then removes `count` entries from
//   entry `index` on.
// - FX_ReduceEntries(frame, version): cleans, then hands the frame to the host's reduction.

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
