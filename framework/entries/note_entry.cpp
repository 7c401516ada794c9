/*
 * Edits and queries the notes of one entry through FCNote objects that point straight into the
 * entry's record, so a setter on a note changes the record at once. The collection mirrors the
 * record: code that changes the count or moves notes has to rebuild it with _UpdateNoteCollection
 * or append to it. Deleting takes two steps, a mark on the note and then packing. The entry itself
 * is not saved here, but copying articulations does write their detail records.
 */
#include "framework/entries/note_entry.h"

#include <cstring>
#include <memory>

#include "framework/core/base.h"
#include "framework/score/articulation.h"
#include "hostcall/frames.h"
#include "hostcall/fx_services.h"

// ---- FCNote ----

void FCNote::SetNoteFlag(uint32_t mask, bool set) {
    record_->noteFlags = set ? (record_->noteFlags | mask) : (record_->noteFlags & ~mask);
}

bool FCNote::IsIdenticalPitch(FCNote* other) const {
    return other && GetDisplacement() == other->GetDisplacement() && GetRaiseLower() == other->GetRaiseLower();
}

bool FCNote::IsLowerPitchThan(FCNote* other) const {
    if (!other) return false;
    // Displacement decides first and raise/lower only breaks a tie: (3, 1) is lower than (4, -1),
    // which is lower than (4, 0).
    if (GetDisplacement() != other->GetDisplacement()) return GetDisplacement() < other->GetDisplacement();
    return GetRaiseLower() < other->GetRaiseLower();
}

uint32_t FCNote::_GetEntryNumber() const { return entry_ ? entry_->GetEntryNumber() : 0; }

void FCNote::_SetNoteDetailEntryFlag(bool set) {
    if (entry_) entry_->SetEntryFlag(FX_ENTRY_NOTE_DETAIL, set);
}
void FCNote::_SetSpecialAltsEntryFlag(bool set) {
    if (entry_) entry_->SetEntryFlag(FX_ENTRY_SPECIAL_ALTS, set);
}
void FCNote::_SetArticulationEntryFlag(bool set) {
    if (entry_) entry_->SetEntryFlag(FX_ENTRY_ARTICULATION, set);
}

// ---- FCNoteEntry: construction and record ----

FCNoteEntry::FCNoteEntry(EXENTRY* record, EXTGF2005a* frame) : record_(record), frame_(frame) {
    if (frame) {
        measure_ = frame->measure;
        staff_ = FX_SlotToInst(frame->slot, frame->instList, FX_FRAMEWORK_VERSION);
    }
    _UpdateNoteCollection();
}

FCNoteEntry::FCNoteEntry(EXENTRY* record, EXTGF2005a* frame, int16_t staff)
    : record_(record), frame_(frame), staff_(staff) {
    if (frame) measure_ = frame->measure;
    _UpdateNoteCollection();
}

FCNoteEntry::~FCNoteEntry() {
    delete articulations_;
    articulations_ = nullptr;
}

void FCNoteEntry::SetRecord(EXENTRY* record, EXTGF2005a* frame) {
    record_ = record;
    frame_ = frame;
    // The old note objects point into the previous record, so they have to be replaced. The
    // measure and staff are not derived again.
    _UpdateNoteCollection();
}

void FCNoteEntry::SetArticulationCache(__FCBase* cache) {
    // Handing in the cache already held must not reach the delete, which would leave
    // articulations_ pointing at freed memory.
    if (cache == articulations_) return;
    delete articulations_;
    articulations_ = cache;
}

void FCNoteEntry::CacheArticulations() {
    auto* loaded = new FCArticulations;
    loaded->SetNoteEntry(this);
    loaded->LoadAll();
    // A filled collection passes to the cache, which owns it from then on; an empty one is
    // destroyed and the cache stays as it was.
    if (loaded->GetCount() > 0)
        SetArticulationCache(loaded);
    else
        delete loaded;
}

int FCNoteEntry::AddArticulations(FCNoteEntry* source, bool skipExisting) {
    if (!record_ || GetEntryNumber() == 0 || !source) return 0;
    FCArticulations present;
    present.SetNoteEntry(this);
    present.LoadAll();
    const int after = present.GetCount();
    auto* from = dynamic_cast<FCArticulations*>(source->GetArticulationCache());
    std::unique_ptr<FCArticulations> loaded;
    if (!from) {
        loaded.reset(new FCArticulations);
        loaded->SetNoteEntry(source);
        loaded->LoadAll();
        from = loaded.get();
    }
    // The copies take the incidents after the entry's own, one after another: an incident
    // left free for a skipped articulation would end every later walk there.
    int copied = 0;
    // With 2 articulations present and 3 in the source, of which the second is skipped, the copies
    // go to incidents 2 and 3. A failed save does not use up its incident either.
    for (int i = 0; i < from->GetCount(); ++i) {
        FCArticulation* articulation = from->GetItemAt(i);
        if (skipExisting && present.ContainsID(articulation->GetID())) continue;
        articulation->SetNoteEntry(this);
        if (articulation->SaveAs(long(GetEntryNumber()), short(after + copied))) ++copied;
    }
    if (copied > 0) SetEntryFlag(FX_ENTRY_ARTICULATION, true);
    return copied;
}

void FCNoteEntry::SetEntryFlag(uint32_t mask, bool set) {
    if (record_) SetRecordFlag32(&record_->flags, mask, set);
}

// ---- Note collection ----

void FCNoteEntry::_UpdateNoteCollection() {
    ClearAll();
    if (!record_) return;
    const int n = UsableNoteCount(*record_);
    for (int i = 0; i < n; ++i) Add(new FCNote(i, &record_->notes[i], this));
}

// The caller must have checked the record and the slot, and must set noteCount itself.
FCNote* FCNoteEntry::AppendNote(int slot) {
    std::memset(&record_->notes[slot], 0, sizeof(EXNOTE));
    auto* note = new FCNote(slot, &record_->notes[slot], this);
    note->SetNoteFlag(FX_NOTE_CREATED, true);
    Add(note);
    return note;
}

void FCNoteEntry::_PackEXENTRYNotes() {
    if (!record_) return;
    bool anyDeleted = false;
    for (int i = 0; i < GetCount() && !anyDeleted; ++i) anyDeleted = GetItemAt(i) && GetItemAt(i)->IsDeleted();
    if (!anyDeleted) return;  // every note stays: nothing changes
    // The kept notes are gathered in a local array, as the note objects point into the record that
    // is overwritten afterwards. With B of A, B and C deleted, C moves from slot 2 to slot 1 and
    // the count becomes 2.
    EXNOTE kept[FX_MAX_NOTES];
    int keptCount = 0;
    for (int i = 0; i < GetCount(); ++i) {
        FCNote* note = GetItemAt(i);
        if (!note || note->IsDeleted() || keptCount == FX_MAX_NOTES) continue;
        std::memcpy(&kept[keptCount++], note->GetRecord(), sizeof(EXNOTE));
    }
    if (keptCount == GetCount()) return;
    if (keptCount == 0) {
        SetEntryFlag(FX_ENTRY_NOTE, false);
        record_->noteCount = 0;
    } else {
        std::memcpy(&record_->notes[0], kept, sizeof(EXNOTE) * size_t(keptCount));
        record_->noteCount = int16_t(keptCount);
    }
    _UpdateNoteCollection();
}

bool FCNoteEntry::DeleteNote(FCNote* note) {
    if (!note || !ElementExists(note)) return false;
    note->MarkDeleted();
    bool anyLeft = false;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i) && !GetItemAt(i)->IsDeleted()) anyLeft = true;
    // Both branches rebuild the collection, so after a successful call `note` no longer belongs to
    // it.
    if (anyLeft)
        _PackEXENTRYNotes();
    else
        MakeRest();
    return true;
}

FCNote* FCNoteEntry::AddNewNote() {
    if (!record_ || GetCount() >= FX_MAX_NOTES || !IsNote()) return nullptr;
    const int n = GetCount();
    FCNote* note = AppendNote(n);
    // The appended note is already in the collection, but its zeroed ID takes none of the numbers
    // searched, which start at 1.
    note->SetNoteID(_FindUniqueNoteID());
    // The count follows the note objects, so a garbled count is not carried further.
    record_->noteCount = int16_t(n + 1);
    return note;
}

int16_t FCNoteEntry::_FindUniqueNoteID() const {
    // The lowest free number wins: IDs 1, 2 and 4 give 3. The search ends because the collection
    // holds a finite number of notes.
    for (int16_t id = 1;; ++id) {
        bool used = false;
        for (int i = 0; i < GetCount() && !used; ++i) used = GetItemAt(i) && GetItemAt(i)->GetNoteID() == id;
        if (!used) return id;
    }
}

bool FCNoteEntry::AddPitch(FCNote* note) {
    if (!note || !IsNote()) return false;
    const int16_t displacement = note->GetDisplacement();
    const int16_t raiseLower = note->GetRaiseLower();
    FCNote* added = AddNewNote();
    if (!added) return false;
    added->SetDisplacement(displacement);
    added->SetRaiseLower(raiseLower);
    return true;
}

int FCNoteEntry::AddPitches(FCNoteEntry* other) {
    if (!other || !IsNote() || !other->IsNote()) return 0;
    const int n = other->GetCount();  // read once: `other` may be this entry
    int added = 0;
    for (int i = 0; i < n; ++i) {
        FCNote* source = other->GetItemAt(i);
        if (!source) continue;
        const int16_t displacement = source->GetDisplacement();
        const int16_t raiseLower = source->GetRaiseLower();
        FCNote* note = AddNewNote();
        // The entry is full: the remaining pitches are dropped and the result counts those that
        // went in.
        if (!note) break;
        note->SetDisplacement(displacement);
        note->SetRaiseLower(raiseLower);
        ++added;
    }
    return added;
}

void FCNoteEntry::CopyNotes(FCNoteEntry* other) {
    if (!record_ || !other || !other->GetRecord()) return;
    const EXENTRY* source = other->GetRecord();
    const int n = UsableNoteCount(*source);
    // The records may be one and the same (a shallow clone).
    std::memmove(&record_->notes[0], &source->notes[0], sizeof(EXNOTE) * size_t(n));
    record_->noteCount = int16_t(n);
    _UpdateNoteCollection();
}

void FCNoteEntry::CopyNote(FCNote* note) {
    if (!record_ || !note) return;
    EXNOTE copy;
    // The copy goes through a local because `note` may itself be slot 0 of this record.
    std::memcpy(&copy, note->GetRecord(), sizeof copy);
    copy.noteID = 1;
    std::memcpy(&record_->notes[0], &copy, sizeof copy);
    record_->noteCount = 1;
    _UpdateNoteCollection();
}

FCNote* FCNoteEntry::FindPitch(FCNote* note) const {
    if (!note || !IsNote()) return nullptr;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i) && GetItemAt(i)->IsIdenticalPitch(note)) return GetItemAt(i);
    return nullptr;
}

// ---- Rests ----

void FCNoteEntry::MakeRest() {
    if (!record_) return;
    record_->noteCount = 0;
    _UpdateNoteCollection();
    SetEntryFlag(FX_ENTRY_NOTE, false);
    SetEntryFlag(FX_ENTRY_NOTE_DETAIL, false);
    SetEntryFlag(FX_ENTRY_SPECIAL_ALTS, false);
    SetEntryFlag(FX_ENTRY_ARTICULATION, false);
}

void FCNoteEntry::MakeMovableRest() {
    if (!record_) return;
    // An entry without notes gets one in slot 0 to carry the position; otherwise the first
    // existing note is turned into the concealed one.
    if (GetCount() == 0) {
        AppendNote(0);
        record_->noteCount = 1;
    }
    FCNote* first = GetItemAt(0);
    first->SetNoteID(FX_CONCEALED_NOTE_ID);
    SetEntryFlag(FX_ENTRY_FLOATING_REST, false);
    first->SetDisplacement(FX_CONCEALED_DISPLACEMENT);
}

// ---- Queries on notes ----

namespace {
constexpr int16_t kSearchLow = -10000;
constexpr int16_t kSearchHigh = 10000;
}  // namespace

int16_t FCNoteEntry::CalcHighestDisplacement() const {
    int16_t highest = kSearchLow;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i) && GetItemAt(i)->GetDisplacement() > highest) highest = GetItemAt(i)->GetDisplacement();
    return highest == kSearchLow ? 0 : highest;
}

int16_t FCNoteEntry::CalcDisplacementRange() const {
    int16_t highest = kSearchLow;
    int16_t lowest = kSearchHigh;
    for (int i = 0; i < GetCount(); ++i) {
        if (!GetItemAt(i)) continue;
        const int16_t d = GetItemAt(i)->GetDisplacement();
        if (d > highest) highest = d;
        if (d < lowest) lowest = d;
    }
    // Displacements -3, 2 and 5 give 5 - (-3) = 8. A single note gives 0, and so does an entry
    // without notes.
    return highest == kSearchLow ? 0 : int16_t(highest - lowest);
}

// Both searches take the first qualifying note as the current best, whatever its displacement,
// so a note is found whenever one qualifies (also at or beyond the search's usual bounds).
FCNote* FCNoteEntry::FindHighestNote(FCNote* ceiling) const {
    FCNote* best = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        FCNote* note = GetItemAt(i);
        // The ceiling is exclusive, so passing in the previous result steps downwards: among (4,
        // 1), (4, 0) and (2, 0) the first call finds (4, 1), and with that as ceiling the next
        // finds (4, 0).
        if (!note || (ceiling && !note->IsLowerPitchThan(ceiling))) continue;
        if (!best || note->GetDisplacement() > best->GetDisplacement() ||
            (note->GetDisplacement() == best->GetDisplacement() && note->GetRaiseLower() > best->GetRaiseLower()))
            best = note;
    }
    return best;
}

FCNote* FCNoteEntry::FindLowestNote() const {
    FCNote* best = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        FCNote* note = GetItemAt(i);
        if (!note) continue;
        if (!best || note->GetDisplacement() < best->GetDisplacement() ||
            (note->GetDisplacement() == best->GetDisplacement() && note->GetRaiseLower() < best->GetRaiseLower()))
            best = note;
    }
    return best;
}

bool FCNoteEntry::IsTied() const {
    if (!IsNote()) return false;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i) && GetItemAt(i)->GetTie()) return true;
    return false;
}

void FCNoteEntry::TieAll(bool on) {
    if (!IsNote()) return;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i)) GetItemAt(i)->SetTie(on);
}

void FCNoteEntry::SetAccidentals(bool on) {
    if (!IsNote()) return;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i)) GetItemAt(i)->SetAccidental(on);
}

// ---- Stems ----

bool FCNoteEntry::CalcFlippable() const {
    // The checks run in order and the first that applies decides. Take the last entry of a
    // measure, with duration 512, no beam start and a previous entry: a previous duration of 1024
    // gives true, 512 gives false because the two are equal, and 256 gives false because it is
    // below 1024.
    if (!IsNote()) return false;
    if (GetBeamStart()) return true;
    if (!previous_) return true;
    if (next_ && next_->GetMeasure() == measure_) return false;
    if (GetDuration() == previous_->GetDuration()) return false;
    return previous_->GetDuration() >= 1024;
}

bool FCNoteEntry::CalcStemUp() const {
    // An entry that is not flippable follows the nearest earlier beam start; if the walk back
    // finds none, its own stem direction counts.
    if (!CalcFlippable())
        for (const FCNoteEntry* e = previous_; e; e = e->previous_)
            if (e->GetBeamStart()) return e->GetStemUp();
    return GetStemUp();
}

// ---- Frame, details, clones ----

int16_t FCNoteEntry::_CalcTGFIndex() const {
    const int count = UsableEntryCount(frame_);
    if (!record_ || count == 0) return -1;
    const EXENTRY* entries = FrameEntries(frame_);
    // The match is by address and not by entry number, so a record copied out of the frame gives
    // -1.
    for (int i = 0; i < count; ++i)
        if (&entries[i] == record_) return int16_t(i);
    return -1;
}

bool FCNoteEntry::_GetTupletDef(short tupletNumber, EDTTuplet2005* out) const {
    if (!out) return false;
    const int tuplets = UsableTupletCount(frame_);
    const int entries = UsableEntryCount(frame_);
    const uint32_t number = GetEntryNumber();
    const FRAMETUPLET* records = tuplets ? FrameTuplets(frame_) : nullptr;
    for (int i = 0; i < tuplets; ++i) {
        const FRAMETUPLET& t = records[i];
        // A record that names an entry outside the frame is not followed.
        if (t.entryIndex < 0 || t.entryIndex >= entries) continue;
        // Entry number and tuplet number must both match, as one entry may have several
        // definitions. `out` is written only on a match.
        if (FrameEntries(frame_)[t.entryIndex].entryNumber != number || t.tupletNumber != tupletNumber) continue;
        std::memcpy(out, &t.definition, sizeof(EDTTuplet2005));
        return true;
    }
    return false;
}

// The clone has its own note objects, but they point into the same record, so a changed pitch
// shows in both. A changed note count does not rebuild the other object's collection. The caller
// owns the clone.
FCNoteEntry* FCNoteEntry::CreateShallowClone() const { return new FCNoteEntry(record_, frame_); }
