// Detail records that belong to a note entry or to a cell rather than being records of their
// own. They are walked by counting the incident number up from 0 until a load fails, so a gap
// in the incidents ends the walk.
#pragma once
#include <cstdint>

#include "framework/core/collection_data.h"

class FCNoteEntry;
class FCNote;
class FCCell;

// Keyed by the entry number (bytes 0-3) and the incident (signed 16-bit, bytes 4-5).
class __FCEntryDetail : public __FCBaseData {
public:
    // Records read under incident 0 into a scratch buffer of this many bytes; concrete classes
    // whose DataSizeLoad() is larger are read only this far.
    static constexpr int32_t kScratchSize = 208;

    virtual void _SetEntryFlag(FCNoteEntry* entry, bool set);
    bool LoadFirst() override;
    bool LoadNext() override;

    bool Load(long entry, short incident);
    bool SaveAs(long entry, short incident);
    // Creates the record at an incident the host chooses; sets the connected entry's flag.
    bool SaveNew();
    // Whether a record of this class exists for the note's entry at incident 0.
    bool _HasAnyMod(FCNote* note);

    void SetNoteEntry(FCNoteEntry* entry) { entry_ = entry; }
    FCNoteEntry* GetNoteEntry() const { return entry_; }
    uint32_t GetEntryNumber() const { return KeyLong(); }
    short GetIncident() const { return short(KeyWord(2)); }

protected:
    void SetKey(uint32_t entry, short incident);
    // DataSizeLoad() bounded by the scratch buffer.
    int32_t _ScratchSize();
    // Loads (tag, key) into `scratch`, at most `size` bytes; false when it does not load.
    bool _LoadScratch(const uint8_t* key, uint8_t* scratch, int32_t size);

private:
    FCNoteEntry* entry_ = nullptr;
};

// Entry details of which each belongs to one note of the entry, told apart by the note ID that
// the record holds.
class __FCEntryDetailNoteID : public __FCEntryDetail {
public:
    virtual void _SetNoteID(short noteID) = 0;
    virtual bool _IsNoteID(const void* record, short noteID) = 0;
    virtual void _SetNoteFlag(FCNote* note, bool set) = 0;

    // The incident of the note's record, or -1.
    int _ScanForNoteID(FCNote* note);
    bool SaveAt(FCNote* note);
    bool EraseAt(FCNote* note);
};

// Keyed by the cell's staff (bytes 0-1), measure (bytes 2-3) and the incident (bytes 4-5).
class __FCCellDetail : public __FCBaseData {
public:
    const char* ClassName() const override { return "__FCCellDetail"; }
    bool LoadFirst() override;
    bool LoadNext() override;

    void ConnectCell(FCCell* cell) { cell_ = cell; }
    FCCell* GetConnectedCell() const { return cell_; }
    short GetIncident() const { return short(KeyWord(2)); }

private:
    FCCell* cell_ = nullptr;
};

// All detail records of one kind of one note entry.
class __FCCollectionEntryDetail : public __FCCollectionData {
public:
    const char* ClassName() const override { return "__FCCollectionEntryDetail"; }
    // Keeps the old items when there is no entry, or it has no record or entry number 0.
    void LoadAll() override;
    // Deletes the item's record from the document and takes it out of the collection (the
    // item is destroyed); the incidents above it move down by one. True while items remain.
    bool DestroyItemAt(int index);

    void SetNoteEntry(FCNoteEntry* entry) { entry_ = entry; }
    FCNoteEntry* GetNoteEntry() const { return entry_; }

private:
    FCNoteEntry* entry_ = nullptr;
};
