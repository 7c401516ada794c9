/*
 * Finds, loads, creates and erases the records attached to a note entry, a note or a cell, by
 * building an 8-byte key and passing it to the host. Walks start at incident 0 and step up until a
 * load fails. The note-ID class looks for a note's record by reading one incident after another
 * into a scratch buffer, so the search leaves the object's own data and key alone. Entry and note
 * flags are set after the host has taken a record.
 */
#include "framework/core/entry_detail.h"

#include <algorithm>

#include "abi/frame_records.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "hostcall/records.h"

namespace {

// The incident is a signed 16-bit number: a walk ends at its largest value instead of wrapping.
constexpr int kLastIncident = 0x7FFF;

// Steps the incident word of `object` up by one and loads; on failure the incident is put back.
bool LoadNextIncident(__FCBaseData* object) {
    // The word is read as signed, so a stored 0xFFFF is -1 and the next step loads incident 0.
    const short incident = short(object->KeyWord(2));
    if (incident >= kLastIncident) return false;
    object->SetKeyWord(2, uint16_t(incident + 1));
    if (object->LoadDataBlock()) return true;
    // With the old number back, the key names the incident the walk had reached, and another call
    // tries the same next one.
    object->SetKeyWord(2, uint16_t(incident));
    return false;
}

// The 8-byte key of a detail record of `entry` at `incident` (entry number in bytes 0-3, the
// incident's 16 bits in bytes 4-5).
void DetailKey(uint32_t entry, int incident, uint8_t (&key)[8]) {
    std::fill(key, key + 8, uint8_t(0));
    std::copy(reinterpret_cast<const uint8_t*>(&entry), reinterpret_cast<const uint8_t*>(&entry) + 4, key);
    // Incident 300 (0x012C) gives 0x2C and 0x01; -1 gives 0xFF twice, which lets the host choose
    // the incident in a create.
    key[4] = uint8_t(incident & 0xFF);
    key[5] = uint8_t((incident >> 8) & 0xFF);
}

}  // namespace

void __FCEntryDetail::SetKey(uint32_t entry, short incident) {
    SetKeyLong(entry);
    SetKeyWord(2, uint16_t(incident));
}

void __FCEntryDetail::_SetEntryFlag(FCNoteEntry* entry, bool set) {
    if (entry) entry->SetEntryFlag(FX_ENTRY_NOTE_DETAIL, set);
}

bool __FCEntryDetail::Load(long entry, short incident) {
    SetKey(uint32_t(entry), incident);
    return LoadDataBlock();
}

bool __FCEntryDetail::LoadFirst() {
    if (!entry_) return false;
    return Load(long(entry_->GetEntryNumber()), 0);
}

bool __FCEntryDetail::LoadNext() { return LoadNextIncident(this); }

bool __FCEntryDetail::SaveAs(long entry, short incident) {
    SetKey(uint32_t(entry), incident);
    return Save();
}

bool __FCEntryDetail::SaveNew() {
    if (!entry_) return false;
    // An object holding no record has nothing to create: a record of 0 bytes is not one the host
    // takes (it would refuse it), so it is not asked.
    const int32_t size = DataSizeSave();
    if (size <= 0) return false;
    uint8_t key[8];
    // The host writes the chosen incident into this copy, so a refused create leaves the object's
    // key as it was.
    std::copy(GetKey(), GetKey() + 8, key);
    key[4] = key[5] = 0xFF;
    if (FX_CreateEData(Tag(), key, GetDataPtr(), size, FX_FRAMEWORK_VERSION) == 0) return false;
    std::copy(key, key + 8, GetKey());
    _SetEntryFlag(entry_, true);
    return true;
}

int32_t __FCEntryDetail::_ScratchSize() { return std::min(DataSizeLoad(), kScratchSize); }

// The host gets a copy of the key and of the size, so the caller's values survive whatever the
// call writes back.
bool __FCEntryDetail::_LoadScratch(const uint8_t* key, uint8_t* scratch, int32_t size) {
    uint8_t working[8];
    std::copy(key, key + 8, working);
    return FX_LoadEData(Tag(), working, scratch, &size, FX_FRAMEWORK_VERSION) != 0;
}

bool __FCEntryDetail::_HasAnyMod(FCNote* note) {
    uint8_t key[8];
    DetailKey(note ? note->_GetEntryNumber() : 0, 0, key);
    uint8_t scratch[kScratchSize] = {};
    return _LoadScratch(key, scratch, _ScratchSize());
}

int __FCEntryDetailNoteID::_ScanForNoteID(FCNote* note) {
    if (!note) return -1;
    uint8_t key[8];
    DetailKey(note->_GetEntryNumber(), 0, key);
    uint8_t scratch[kScratchSize];
    const int32_t size = _ScratchSize();
    // With records for note IDs 4, 7 and 2 at incidents 0 to 2, ID 2 is found at the third load
    // and gives 2; ID 9 ends at the failed load of incident 3 and gives -1.
    for (int incident = 0; incident <= kLastIncident; ++incident) {
        key[4] = uint8_t(incident & 0xFF);
        key[5] = uint8_t(incident >> 8);
        // Clearing first keeps bytes of the previous record out of the comparison when the next
        // one is shorter.
        std::fill(scratch, scratch + kScratchSize, uint8_t(0));
        if (!_LoadScratch(key, scratch, size)) return -1;
        if (_IsNoteID(scratch, note->GetNoteID())) return incident;
    }
    return -1;
}

bool __FCEntryDetailNoteID::SaveAt(FCNote* note) {
    if (!note) return false;
    const int incident = _ScanForNoteID(note);
    const uint32_t entry = note->_GetEntryNumber();
    uint8_t key[8];
    DetailKey(entry, incident, key);
    // The ID has to be in the record before it is sent, because later scans find the record by it.
    _SetNoteID(note->GetNoteID());
    const int32_t size = DataSizeSave();
    const bool done = incident == -1 ? FX_CreateEData(Tag(), key, GetDataPtr(), size, FX_FRAMEWORK_VERSION) != 0
                                     : FX_SaveEData(Tag(), key, GetDataPtr(), size, FX_FRAMEWORK_VERSION) != 0;
    if (!done) return false;
    std::copy(key, key + 8, GetKey());
    _SetNoteFlag(note, true);
    return true;
}

bool __FCEntryDetailNoteID::EraseAt(FCNote* note) {
    if (!note) return false;
    const int incident = _ScanForNoteID(note);
    const uint32_t entry = note->_GetEntryNumber();
    uint8_t key[8];
    DetailKey(entry, incident, key);
    if (FX_DeleteEData(Tag(), key, FX_FRAMEWORK_VERSION) == 0) return false;
    // Asked after the erase, so that the record just removed does not count.
    if (!_HasAnyMod(note)) _SetNoteFlag(note, false);
    SetKey(entry, -1);
    return true;
}

bool __FCCellDetail::LoadFirst() {
    if (!cell_) return false;
    // Staff and measure are taken from the cell here and LoadNext steps only the incident, so a
    // newly connected cell takes effect at the next LoadFirst.
    SetKeyWord(0, uint16_t(cell_->GetStaff()));
    SetKeyWord(1, uint16_t(cell_->GetMeasure()));
    SetKeyWord(2, 0);
    return LoadDataBlock();
}

bool __FCCellDetail::LoadNext() { return LoadNextIncident(this); }

void __FCCollectionEntryDetail::LoadAll() {
    if (!entry_ || !entry_->GetRecord() || entry_->GetEntryNumber() == 0) return;
    ClearAll();
    __FCBaseData* prototype = _CreatePrototype();
    auto* detail = dynamic_cast<__FCEntryDetail*>(prototype);
    if (detail) {
        detail->SetKeyLong(entry_->GetEntryNumber());
        detail->SetNoteEntry(entry_);
        _LoadEvery(detail);
    }
    delete prototype;
}

bool __FCCollectionEntryDetail::DestroyItemAt(int index) {
    auto* item = dynamic_cast<__FCBaseData*>(GetItemAt(index));
    if (!item) return GetCount() > 0;
    const short incident = short(item->KeyWord(2));
    // Destroying incident 1 of 0, 1, 2 and 3 turns 2 and 3 into 1 and 2 in the loaded items.
    for (int i = 0; i < GetCount(); ++i) {
        auto* other = dynamic_cast<__FCBaseData*>(GetItemAt(i));
        if (other && short(other->KeyWord(2)) > incident) other->SetKeyWord(2, uint16_t(short(other->KeyWord(2)) - 1));
    }
    item->DeleteData();
    // Taken out and destroyed: no one else holds the item, so leaving it would leak it.
    DeleteItemAt(index);
    delete item;
    return GetCount() > 0;
}
