// One layer of one staff over a run of measures, and plain lists of note entries.
//
// Ownership: a layer owns its FCNoteEntry objects, its frames (freed with FX_FreeTGF) and its
// frame table. Every entry object points into one of these frames, so it must not be used after
// the layer reloaded or freed them. One previous/next chain runs through all measures of the
// layer. An FCNoteEntries list owns its clones, which point into the frames of the layer that
// made them: they are valid only while that layer keeps those frames, and an insertion or a
// save that reloads a frame leaves them pointing at the old records.
#pragma once
#include <cstdint>
#include <vector>

#include "abi/frame_records.h"
#include "framework/entries/note_entry_cell.h"

class FCIteratorHandler;
class FCMusicRegion;
class FCNoteEntry;

class FCNoteEntries : public __FCNoteEntryCollection {
public:
    const char* ClassName() const override { return "FCNoteEntries"; }
};

class FCNoteEntryLayer : public __FCNoteEntryCollection {
public:
    // Layer 0-based. An end measure of -1 stands for the document's last measure.
    FCNoteEntryLayer(short layer, short staff, short startMeasure, short endMeasure);
    ~FCNoteEntryLayer() override;
    const char* ClassName() const override { return "FCNoteEntryLayer"; }

    // Loads the frame of every measure of the run (none for a measure where the layer is hidden
    // while only visible layers are taken) and wraps their entries. An empty run, or a frame
    // that does not load, leaves the layer empty (no entries, no frames) and gives false.
    bool Load();
    // Appends an entry object for every entry of every loaded frame, measures in order.
    void _SetupEntries();
    // Copies this layer's music, measure by measure, into the frames of another staff, layer
    // and run of measures starting at startMeasure, and makes the layer stand for that place.
    // Nothing reaches the document before Save. False, with the layer empty, when the run is
    // empty or a frame (of either place) does not load.
    bool _LoadRedir(short layer, short staff, short startMeasure);
    // A new layer holding a copy of this one's music at another place (see _LoadRedir); it is
    // returned also when the copy failed (then empty). The caller owns it.
    FCNoteEntryLayer* CreateCloneEntries(short layer, short staff, short startMeasure);
    // Reloads a frame after its save and points the layer's entries of it into the new frame;
    // the old frame is freed. When the frame does not load again, the old one is kept and
    // returned.
    EXTGF2005a* _SilentTGFUpdate(EXTGF2005a* frame);
    // Hands every loaded frame back to the document; a frame that held entries without a number
    // is reloaded after its save so that the entries learn the numbers the host gave them.
    // False when any save failed (the other frames are still saved; a frame whose save failed
    // is kept as it is) or a frame could not be reloaded.
    bool Save();

    // The duration of a measure's frame; 0 outside the run or where no frame is loaded.
    int CalcFrameDuration(int measure);
    // The number of entries inside the region.
    int CalcRegionCount(FCMusicRegion* region) const;
    // The index-th entry (from 0, in collection order) among those inside the region.
    FCNoteEntry* GetRegionItemAt(int index, FCMusicRegion* region) const;
    // Hands every entry inside the region to the handler, in order, until it refuses one;
    // returns the number it accepted.
    int ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region);
    // A list of shallow clones of the entries inside the region, linked in order. The caller
    // owns it.
    FCNoteEntries* CreateRegionEntries(FCMusicRegion* region) const;
    // Inserts `count` new entries (their content the host's) after `entry` in its frame and in
    // the collection, and chains them in; every entry object of that frame is pointed at its
    // record again, since the host may have moved the array. Null, with nothing changed, when
    // the layer does not hold the entry or count is below 1.
    FCNoteEntry* InsertEntriesAfter(FCNoteEntry* entry, int count);
    // Gives each entry that the source layer's entry at the same index starts tuplets at the
    // same tuplet definitions (as tuplet detail records under this entry's number) and sets or
    // clears its tuplet flag by whether any was stored. False, with nothing changed, when the
    // layers hold different numbers of entries or an entry to receive tuplets has no number
    // yet (save the layer first); false as well when a detail record could not be stored.
    bool CloneTuplets(FCNoteEntryLayer* source);

    short GetLayer() const { return layer_; }
    short GetStaff() const { return staff_; }
    short GetStartMeasure() const { return startMeasure_; }
    short GetEndMeasure() const { return endMeasure_; }
    // Whether a measure's frame is loaded only when the host shows the layer (true when made).
    bool GetVisibleOnly() const { return visibleOnly_; }
    void SetVisibleOnly(bool visibleOnly) { visibleOnly_ = visibleOnly; }
    int GetFrameCount() const { return int(frames_.size()); }
    // The frame of a measure of the run; null outside it or where none is loaded.
    EXTGF2005a* GetFrame(int measure) const;

private:
    // Releases the entry objects, frees every frame and empties the table.
    void ReleaseAll();
    // Whether this layer's frames are skipped because the host hides the layer.
    bool Hidden() const;

    short layer_;
    short staff_;
    short startMeasure_;
    short endMeasure_;
    bool visibleOnly_ = true;
    std::vector<EXTGF2005a*> frames_;  // slot = measure - start measure; null: none loaded
};
