/*
 * Walks a region measure by measure and, within a measure, slot by slot, building a cell for each
 * position and passing it to the subclass. The note-entry browser loads that cell's entries, hands
 * them to the handler and saves the cell afterwards.
 */
#include "framework/entries/browser_region.h"

#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "framework/entries/region.h"
#include "hostcall/fx_services.h"

int __FCBrowserRegionBase::ForEach(FCIteratorHandler* handler) {
    FCMusicRegion region(nullptr);
    region.SetFullDocument();
    return ForEachInRegion(handler, &region);
}

int __FCBrowserRegionBase::ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region) {
    if (!handler || !region) return 0;
    const EREGION& r = region->GetRegion();
    int visited = 0;
    for (int m = r.startMeas; m <= r.endMeas; ++m) {
        for (int s = r.startSlot; s <= r.endSlot; ++s) {
            FCCell cell(m, FX_SlotToInst(int16_t(s), r.startInstList, FX_FRAMEWORK_VERSION));
            // The cell that stops the walk is not counted: with measures 1-2 and slots 1-3, a stop
            // at the fifth cell returns 4.
            if (!RegionIterateCellHandler(&cell, handler, region)) return visited;
            ++visited;
        }
    }
    return visited;
}

bool FCBrowserNoteEntries::RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) {
    FCNoteEntryCell entries(*cell, layerMode_);
    entries.Load();  // a cell that does not load is walked with no entries
    bool goOn = true;
    for (int i = 0; i < entries.GetCount() && goOn; ++i) {
        FCNoteEntry* entry = entries.GetRegionItemAt(i, region);
        if (!entry) continue;
        goOn = handler->Iterate(entry);
        // Packing follows the visit because the handler may have marked notes as deleted; it also
        // runs for the entry that stops the walk.
        entry->_PackEXENTRYNotes();
    }
    if (handler->GetSaveFlag()) {
        if (deleteNullEntries_) entries.DeleteAllNullEntries();
        entries.Save();
    }
    return goOn;
}
