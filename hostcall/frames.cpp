/*
 * Wraps the host's frame services and repairs entry data before the host sees it. Save, insert,
 * delete and reduce first look up the host function, then run CleanTGF over the frame in place,
 * then pass the frame on. Load and free skip the cleaning and move a shared counter instead.
 * Cleaning goes entry by entry through CleanEntry, which changes the caller's notes directly.
 */
#include "hostcall/frames.h"

#include "hostcall/fx_services.h"

#include <cstring>

int32_t LoadedTGFCounter = 0;
bool CanAddNoteRecordToRests = true;

namespace {

bool IdUsedElsewhere(const EXENTRY& entry, int n, int i) {
    for (int j = 0; j < n; ++j)
        if (j != i && entry.notes[j].noteID == entry.notes[i].noteID) return true;
    return false;
}

void CleanEntry(EXENTRY& entry) {
    const int n = UsableNoteCount(entry);
    entry.noteCount = int16_t(n);

    // New IDs count up from the highest one in use. IDs 3, 3, 0 become 4, 3, 5: once the first
    // note is renumbered, the second is unique and keeps its ID.
    int16_t top = 0;
    for (int i = 0; i < n; ++i)
        if (entry.notes[i].noteID > top) top = entry.notes[i].noteID;
    for (int i = 0; i < n; ++i) {
        if (entry.notes[i].noteID == 0 || IdUsedElsewhere(entry, n, i)) {
            top = int16_t(top + 1);
            entry.notes[i].noteID = top;
        }
    }
    for (int i = 0; i < n; ++i) {
        EXNOTE& note = entry.notes[i];
        // Has to run after the renumbering, since these flag bits mirror the final ID; the other
        // flag bits stay as they were.
        note.noteFlags = (note.noteFlags & ~FX_NOTE_ID_COPY) | ((uint32_t(note.noteID) << 16) & FX_NOTE_ID_COPY);
    }
    if (n < FX_MAX_NOTES) std::memset(&entry.notes[n], 0, sizeof(EXNOTE) * size_t(FX_MAX_NOTES - n));
    // All slots were just zeroed, so the default note holds nothing but its created flag;
    // noteCount goes to 1 so that the note is counted.
    if (n == 0 && CanAddNoteRecordToRests) {
        entry.flags |= FX_ENTRY_FLOATING_REST;
        entry.noteCount = 1;
        entry.notes[0].noteFlags = FX_NOTE_CREATED;
    }
}

}  // namespace

void CleanTGF(const EXTGF2005a* frame, bool) {
    const int count = UsableEntryCount(frame);
    if (count <= 0) return;
    EXENTRY* entries = FrameEntries(frame);
    for (int i = 0; i < count; ++i) CleanEntry(entries[i]);
}

EXTGF2005a* WINAPI FX_LoadTGF(uint16_t instList, int16_t slot, int16_t measure, int16_t layer, int16_t mode,
                              uint32_t version) {
    LoadedTGFCounter += 1;
    fx_abi::FX_LoadTGF fn = FX_HOST(FX_LoadTGF).Get();
    if (!fn) return nullptr;
    return fn(uint32_t(instList), int32_t(slot), int32_t(measure), int32_t(layer), int32_t(mode), version);
}

int16_t WINAPI FX_SaveTGF(EXTGF2005a* frame, uint32_t version) {
    fx_abi::FX_SaveTGF fn = FX_HOST(FX_SaveTGF).Get();
    if (!fn) return 0;
    CleanTGF(frame, true);
    return fn(frame, version);
}

void WINAPI FX_FreeTGF(EXTGF2005a* frame, uint32_t version) {
    LoadedTGFCounter -= 1;
    if (fx_abi::FX_FreeTGF fn = FX_HOST(FX_FreeTGF).Get()) fn(frame, version);
}

int16_t WINAPI FX_InsertEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version) {
    fx_abi::FX_InsertEXENTRY fn = FX_HOST(FX_InsertEXENTRY).Get();
    if (!fn) return 0;
    CleanTGF(frame, true);
    return fn(frame, int32_t(index), int32_t(count), version);
}

int16_t WINAPI FX_DeleteEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version) {
    fx_abi::FX_DeleteEXENTRY fn = FX_HOST(FX_DeleteEXENTRY).Get();
    if (!fn) return 0;
    CleanTGF(frame, true);
    return fn(frame, int32_t(index), int32_t(count), version);
}

int16_t WINAPI FX_ReduceEntries(EXTGF2005a* frame, uint32_t version) {
    fx_abi::FX_ReduceEntries fn = FX_HOST(FX_ReduceEntries).Get();
    if (!fn) return 0;
    CleanTGF(frame, true);
    return fn(frame, version);
}
