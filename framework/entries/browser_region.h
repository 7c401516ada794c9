// Walks of a music region cell by cell (measure by measure, slots top to bottom), handing each
// cell to the cell handler of a subclass; and the browser of the note entries of a region.
#pragma once
#include "framework/core/iterator_base.h"

class FCCell;
class FCMusicRegion;

class __FCBrowserRegionBase : public __FCBrowserBase {
public:
    // Walks the whole document.
    int ForEach(FCIteratorHandler* handler) override;
    // The cell handler of the subclass: true to go on with the walk.
    virtual bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) = 0;

    // Visits the region's cells in order; stops at the first cell handler that returns false.
    // Returns the number of cells whose handler returned true.
    int ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region);
};

// Hands the note entries of each cell inside the region to the iterator handler, then saves
// the cell while the handler's save flag is set.
class FCBrowserNoteEntries : public __FCBrowserRegionBase {
public:
    FCBrowserNoteEntries(bool deleteNullEntries = false, int layerMode = 0)
        : deleteNullEntries_(deleteNullEntries), layerMode_(layerMode) {}

    // The browser does not search.
    __FCBase* FindFirst(FCIteratorHandler*) override { return nullptr; }
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) override;

    bool GetDeleteNullEntries() const { return deleteNullEntries_; }
    void SetDeleteNullEntries(bool on) { deleteNullEntries_ = on; }
    int GetLayerMode() const { return layerMode_; }
    void SetLayerMode(int mode) { layerMode_ = mode; }

private:
    bool deleteNullEntries_;
    int32_t layerMode_;
};
