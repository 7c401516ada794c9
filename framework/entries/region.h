// A rectangle of the score (a run of slots times a run of measures, the first and last measure
// possibly cut at a position), its cells (one measure of one staff) and collections of cells.
#pragma once
#include <cstdint>

#include "abi/region_records.h"
#include "framework/core/collection.h"

class FCNoteEntry;
class FCCell;

class FCIteratorHandler;

class FCMusicRegion : public __FCBase {
public:
    // With a record: as SetEnigmaRegion(record). Without one: the empty region; its document is
    // then set only by a later setting operation.
    explicit FCMusicRegion(const EREGION* record = nullptr);
    const char* ClassName() const override { return "FCMusicRegion"; }
    // A clip token still held is not disposed.
    ~FCMusicRegion() override = default;

    void SetEnigmaRegion(const EREGION* record);
    bool SetCurrentSelection();
    bool SetFullDocument();
    bool SetInDocument();
    void ConvertToGlobalInstrumentList();
    bool SetFullMeasureStack();

    bool IsEmpty() const { return region_.startMeas == 0 && region_.endMeas == 0; }
    bool IsMeasureIncluded(short measure) const;
    bool IsStaffIncluded(short staff) const;
    bool IsMeasurePosWithin(int measure, long position) const;
    bool IsCellPosWithin(FCCell* cell, long position) const;
    bool IsEntryPosWithin(FCNoteEntry* entry) const;  // with the note-entry cells (note_entry_cell.cpp)
    bool IsPartial() const;
    bool IsCurrentDocument() const;
    bool IsOverlapping(FCMusicRegion* other) const;
    // With the measures (framework/score/measure.cpp): whether the end measure loads and the
    // measure after it does not; whether the region spans whole measures from measure 1 to that one.
    bool IsLastEndMeasure() const;
    bool IsFullDocumentWidth() const;
    // The position rule alone: inside unless before the start position in the start measure or
    // after the end position in the end measure.
    bool IsPositionInside(int measure, long position) const;

    int CalcDuration() const;
    // With the staves (framework/score/staff.cpp): hands a fresh FCStaff for each slot from the
    // start slot to the end slot to the handler, until an Iterate returns false. Returns the
    // number of staves handed over, the stopping one included.
    int ForEachStaff(FCIteratorHandler* handler);
    bool CopyMusic() { return _CopyCut(1); }
    bool CutMusic() { return _CopyCut(2); }
    bool PasteMusic();
    bool ReleaseMusic();

    const EREGION& GetRegion() const { return region_; }
    EREGION* GetRegionPtr() { return &region_; }
    int16_t GetDocument() const { return document_; }
    uint32_t GetClipToken() const { return clipToken_; }

    uint16_t GetStartInstList() const { return region_.startInstList; }
    int GetStartSlot() const { return region_.startSlot; }
    int GetEndSlot() const { return region_.endSlot; }
    int GetStartMeasure() const { return region_.startMeas; }
    int GetEndMeasure() const { return region_.endMeas; }
    long GetStartMeasurePos() const { return region_.startPos; }
    long GetEndMeasurePos() const { return region_.endPos; }

private:
    bool _CopyCut(int16_t mode);
    void _BuildRequest(EREGIONCOPY* request) const;

    EREGION region_{};
    int16_t document_ = 0;
    uint32_t clipToken_ = 0;
};

class FCCell : public __FCBase {
public:
    FCCell(int measure, int staff) : measure_(measure), staff_(staff) {}
    FCCell(const FCCell&) = delete;
    FCCell& operator=(const FCCell&) = delete;
    const char* ClassName() const override { return "FCCell"; }
    ~FCCell() override { delete keySignature_; }

    int GetMeasure() const { return measure_; }
    int GetStaff() const { return staff_; }
    // The key in force in this cell, put here by the pitch operations; owned by the cell.
    __FCBase* GetKeySignature() const { return keySignature_; }
    void SetKeySignature(__FCBase* key) {
        if (key != keySignature_) delete keySignature_;
        keySignature_ = key;
    }

    // The longest frame duration among the layers the mode selects (-1 all, 0 shown, 1.. one).
    int CalcEntryDuration(int layerMode) const;  // with the note-entry cells (note_entry_cell.cpp)

private:
    int32_t measure_;
    int32_t staff_;
    __FCBase* keySignature_ = nullptr;
};

class FCCells : public __FCCollection {
public:
    const char* ClassName() const override { return "FCCells"; }
    void ApplyRegion(FCMusicRegion* region);
    int ForEachAtMeasure(int measure, FCIteratorHandler* handler);
    int ForEachAtStaff(int staff, FCIteratorHandler* handler);
    FCCell* GetItemAt(int index) const { return static_cast<FCCell*>(__FCCollection::GetItemAt(index)); }
};

// Whether a layer index takes part for a layer mode: -1 all layers, 0 the layers the host
// shows, 1 to 4 that one layer (index mode - 1), any other mode none.
bool LayerWanted(int layerMode, int layer);
