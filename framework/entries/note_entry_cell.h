// Collections of note entries over loaded entry frames, and the note entries of one cell (one
// measure of one staff, all the layers its layer mode takes). The layers of one staff over a
// run of measures are in note_entry_layer.h.
//
// Ownership: a cell owns its FCNoteEntry objects and its frames (freed with FX_FreeTGF). Every
// entry object points into one of these frames and must not be used after the cell reloaded
// or freed them.
#pragma once
#include <cstdint>

#include "abi/frame_records.h"
#include "framework/core/collection.h"

class FCCell;
class FCMusicRegion;
class FCNoteEntry;

class __FCNoteEntryCollection : public __FCCollection {
public:
    ~__FCNoteEntryCollection() override = default;
    FCNoteEntry* GetItemAt(int index) const;

    // Makes `target` hold copies of all entries of `source`, in source order. Each copy keeps
    // the entry number the host gave the target's new entry (0 until the frame is saved) and
    // loses the flags of details that stay under the source entry's number (note details,
    // articulations, tuplets and the like). The host may move the target's entry array.
    void _CopyEntries(EXTGF2005a* source, EXTGF2005a* target);

protected:
    // Appends an entry object for every entry of each non-null frame of `frames`, in order,
    // chained through their previous and next links: one chain through all frames, or a new
    // chain with every frame.
    void _AppendFrameEntries(EXTGF2005a* const* frames, int frameCount, bool oneChain);
};

class FCNoteEntryCell : public __FCNoteEntryCollection {
public:
    // The frame table's size: layers beyond it are never loaded, whatever the host reports.
    static constexpr int kMaxFrames = 20;

    FCNoteEntryCell(const FCCell& cell, int layerMode);
    FCNoteEntryCell(int measure, int staff, int layerMode);
    ~FCNoteEntryCell() override;
    const char* ClassName() const override { return "FCNoteEntryCell"; }

    // Loads the frames of the wanted layers and wraps their entries. A frame that does not load
    // leaves the cell empty (no entries, no frames) and gives false.
    bool Load();
    // Appends an entry object for every entry of every loaded frame, layers in order, each
    // layer's entries chained through their previous and next links.
    void _SetupEntries();
    // Hands every loaded frame back to the document; false when any save failed.
    bool Save();
    // Deletes every entry of duration 0 from the loaded frames, then sets up the entries again.
    void DeleteAllNullEntries();
    // The entry at index when its position lies inside the region (the position rule of the
    // region's start and end measure only; staff and measure are not tested).
    FCNoteEntry* GetRegionItemAt(int index, FCMusicRegion* region) const;
    // The entry nearest to the position, the earlier on ties; only distances below 20000 count.
    FCNoteEntry* FindClosestPos(long position) const;

    EXTGF2005a* GetFrame(int layer) const { return layer >= 0 && layer < kMaxFrames ? frames_[layer] : nullptr; }
    int GetMeasure() const { return measure_; }
    int GetStaff() const { return staff_; }
    int GetLayerMode() const { return layerMode_; }

private:
    void FreeFrames();
    // The host's layer count, bounded to the frame table.
    static int LayerCount();

    EXTGF2005a* frames_[kMaxFrames] = {};
    int32_t measure_;
    int32_t staff_;
    int32_t layerMode_;
};
