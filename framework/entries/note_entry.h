// One note entry (a note, a chord or a rest) of a loaded entry frame, and its notes.
//
// FCNoteEntry does not copy its record: it points at the EXENTRY inside a frame that the host
// handed out and changes it in place, so it is valid only while that frame stays loaded. It is
// a collection of FCNote objects, one per note record in use; every operation that changes the
// note count or the note slots rebuilds them, which invalidates FCNote pointers held elsewhere.
#pragma once
#include <cstdint>

#include "abi/constants.h"
#include "abi/frame_records.h"
#include "framework/core/block_pool.h"
#include "framework/core/collection.h"

class FCNoteEntry;
class FCKeySignature;
class FCNotePitches;
class FCString;

class FCNote : public __FCBase {
public:
    FCNote(int index, EXNOTE* record, FCNoteEntry* entry) : index_(index), record_(record), entry_(entry) {}
    FX_POOLED_CLASS(FCNote)

    const char* ClassName() const override { return "FCNote"; }

    int GetIndex() const { return index_; }
    EXNOTE* GetRecord() const { return record_; }
    FCNoteEntry* GetEntry() const { return entry_; }
    bool IsDeleted() const { return deleted_; }
    void MarkDeleted() { deleted_ = true; }

    int16_t GetDisplacement() const { return record_->displacement; }
    void SetDisplacement(int16_t value) { record_->displacement = value; }
    int16_t GetRaiseLower() const { return record_->raiseLower; }
    void SetRaiseLower(int16_t value) { record_->raiseLower = value; }
    int16_t GetNoteID() const { return record_->noteID; }
    void SetNoteID(int16_t value) { record_->noteID = value; }
    uint32_t GetNoteFlags() const { return record_->noteFlags; }
    bool GetNoteFlag(uint32_t mask) const { return (record_->noteFlags & mask) != 0; }
    void SetNoteFlag(uint32_t mask, bool set);
    bool GetTie() const { return GetNoteFlag(FX_NOTE_TIE); }
    void SetTie(bool on) { SetNoteFlag(FX_NOTE_TIE, on); }
    bool GetAccidental() const { return GetNoteFlag(FX_NOTE_ACCIDENTAL); }
    void SetAccidental(bool on) { SetNoteFlag(FX_NOTE_ACCIDENTAL, on); }

    // Same displacement and raise/lower. False against null.
    bool IsIdenticalPitch(FCNote* other) const;
    // Lower displacement, or equal displacement and lower raise/lower. False against null.
    bool IsLowerPitchThan(FCNote* other) const;

    // Pitch (framework/score/note_pitch.cpp). The three calculations use the key of the owning
    // entry's measure (C major when the measure does not load). Without an owning entry, and
    // for a rest, the first two give 0; without one the third gives the bare displacement.
    char CalcPitchChar() const;
    int16_t CalcPitchRaiseLower() const;
    int16_t CalcActualDisplacement() const;
    // Octave number in the given key, middle C's octave 4 plus the document's octave offset.
    int16_t GetOctave(FCKeySignature* key) const;
    // 'F#4', 'Bb3', 'Cx5' (doubleSharpAsX) in the given key.
    void GetString(FCString* text, FCKeySignature* key, bool doubleSharpAsX) const;
    // Parses such a name into displacement and raise/lower; false and no change for a first
    // character other than 'A' to 'G' or an octave outside -5 to 15.
    bool SetString(FCString* text, FCKeySignature* key);

    // The owning entry's entry number; 0 when the owner has no record.
    uint32_t _GetEntryNumber() const;
    // Set or clear a flag of the owning entry.
    void _SetNoteDetailEntryFlag(bool set);
    void _SetSpecialAltsEntryFlag(bool set);
    void _SetArticulationEntryFlag(bool set);

private:
    bool deleted_ = false;
    int index_;       // slot in the entry record, 0 to 11
    EXNOTE* record_;  // that slot
    FCNoteEntry* entry_;
};

class FCNoteEntry : public __FCCollection {
public:
    // Points at `record` inside `frame`: measure from the frame, staff from the frame's slot in
    // its instrument list (asked of the host). Either may be null; then measure and staff are 0.
    FCNoteEntry(EXENTRY* record, EXTGF2005a* frame);
    // The same with the staff already known: the entries of one frame share the frame's staff,
    // so a cell asks the host once per frame instead of once per entry.
    FCNoteEntry(EXENTRY* record, EXTGF2005a* frame, int16_t staff);
    FCNoteEntry(const FCNoteEntry&) = delete;
    FCNoteEntry& operator=(const FCNoteEntry&) = delete;
    ~FCNoteEntry() override;

    const char* ClassName() const override { return "FCNoteEntry"; }
    FX_POOLED_CLASS(FCNoteEntry)

    // Points the object at another record (for example after the host moved the entry array)
    // and rebuilds the note collection. Measure, staff and the links stay.
    void SetRecord(EXENTRY* record, EXTGF2005a* frame);

    EXENTRY* GetRecord() const { return record_; }
    EXTGF2005a* GetFrame() const { return frame_; }
    int16_t GetMeasure() const { return measure_; }
    int16_t GetStaff() const { return staff_; }
    FCNoteEntry* GetPrevious() const { return previous_; }
    FCNoteEntry* GetNext() const { return next_; }
    void SetPrevious(FCNoteEntry* entry) { previous_ = entry; }
    void SetNext(FCNoteEntry* entry) { next_ = entry; }

    FCNote* GetItemAt(int index) const { return static_cast<FCNote*>(__FCCollection::GetItemAt(index)); }

    // Record fields; neutral values (false, 0) without a record.
    bool GetEntryFlag(uint32_t mask) const { return record_ && (record_->flags & mask) != 0; }
    void SetEntryFlag(uint32_t mask, bool set);
    bool IsNote() const { return GetEntryFlag(FX_ENTRY_NOTE); }
    bool IsRest() const { return record_ && !IsNote(); }
    bool GetStemUp() const { return GetEntryFlag(FX_ENTRY_STEM_UP); }
    bool GetBeamStart() const { return GetEntryFlag(FX_ENTRY_BEAM_START); }
    int16_t GetDuration() const { return record_ ? record_->duration : 0; }
    int32_t GetMeasurePos() const { return record_ ? record_->position : 0; }
    uint32_t GetEntryNumber() const { return record_ ? record_->entryNumber : 0; }
    int16_t GetNoteCount() const { return record_ ? record_->noteCount : 0; }

    // Owned; destroyed with the entry. The articulation operations keep their collection here.
    __FCBase* GetArticulationCache() const { return articulations_; }
    void SetArticulationCache(__FCBase* cache);
    // Loads the entry's articulations into a new cache; an empty load keeps the former one.
    void CacheArticulations();
    // Copies the source's articulations (its cache, or those stored) to this entry after its
    // own, optionally skipping definitions it already shows; sets the articulation flag when
    // any was copied. Returns how many were copied; 0 when this entry has no record or number.
    int AddArticulations(FCNoteEntry* source, bool skipExisting);

    // Note collection.
    void _UpdateNoteCollection();
    void _PackEXENTRYNotes();
    bool DeleteNote(FCNote* note);
    FCNote* AddNewNote();
    int16_t _FindUniqueNoteID() const;
    bool AddPitch(FCNote* note);
    int AddPitches(FCNoteEntry* other);
    void CopyNotes(FCNoteEntry* other);
    void CopyNote(FCNote* note);
    FCNote* FindPitch(FCNote* note) const;

    // Rests.
    void MakeRest();
    void MakeMovableRest();

    // Queries on notes.
    int16_t CalcHighestDisplacement() const;
    int16_t CalcDisplacementRange() const;
    FCNote* FindHighestNote(FCNote* ceiling = nullptr) const;
    FCNote* FindLowestNote() const;
    bool IsTied() const;
    void TieAll(bool on);
    void SetAccidentals(bool on);

    // Stems.
    bool CalcFlippable() const;
    bool CalcStemUp() const;

    // Frame and details.
    int16_t _CalcTGFIndex() const;
    bool _GetTupletDef(short tupletNumber, EDTTuplet2005* out) const;
    // A detached copy of each note's record, in order; empty for a rest. The caller owns it.
    FCNotePitches* CreateNotePitches() const;
    // A new object on the same record and frame, unlinked, without cache. The caller owns it.
    FCNoteEntry* CreateShallowClone() const;

private:
    FCNote* AppendNote(int slot);  // zeroes the slot, marks it created, adds its object

    EXENTRY* record_;
    EXTGF2005a* frame_;
    int16_t measure_ = 0;
    int16_t staff_ = 0;
    FCNoteEntry* previous_ = nullptr;
    FCNoteEntry* next_ = nullptr;
    __FCBase* articulations_ = nullptr;
};
