/*
 * Gives typed access to a staff record held as raw bytes, unpacks its transposition word and turns
 * its full name into strings. The current-staff loader builds a four-word key from a note entry
 * and loads the record under it. The region walk maps slots to staff numbers and hands each staff
 * to a handler.
 */
#include "framework/score/staff.h"

#include <cstddef>

#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "framework/text/raw_text.h"
#include "framework/text/string.h"
#include "hostcall/fx_services.h"

static_assert(FCStaff::kRecordSize == sizeof(EDTStaff), "the embedded record is EDTStaff");

namespace {

// The value of `bits` bits of `word` starting at `shift`, read as a signed number.
int SignedField(uint16_t word, int shift, int bits) {
    const int value = (word >> shift) & ((1 << bits) - 1);
    // Two's complement by hand: for 6 bits, 63 is at least 32 and becomes 63 - 64 = -1, while 31
    // stays 31.
    return value >= (1 << (bits - 1)) ? value - (1 << bits) : value;
}

}  // namespace

void FCStaff::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* staff = dynamic_cast<FCStaff*>(other)) CloneEmbedded(staff->record_, record_, kRecordSize);
}

uint16_t FCStaff::GetTranspositionWord() const { return LoadAt<uint16_t>(record_ + offsetof(EDTStaff, transposition)); }
void FCStaff::SetTranspositionWord(uint16_t word) { StoreAt(record_ + offsetof(EDTStaff, transposition), word); }
uint16_t FCStaff::GetFullNameTextBlock() const {
    return LoadAt<uint16_t>(record_ + offsetof(EDTStaff, fullNameTextBlock));
}
void FCStaff::SetFullNameTextBlock(uint16_t number) {
    StoreAt(record_ + offsetof(EDTStaff, fullNameTextBlock), number);
}

int FCStaff::GetTransposeInterval() const {
    const uint16_t w = GetTranspositionWord();
    if (w == 0) return 0;
    // The flag selects the layout here and in GetTransposeAlteration, so both must change
    // together. With it clear, 0x0FC1 holds interval 63, read as -1, and alteration 1.
    return (w & FX_TRANSPOSE_WIDE_INTERVAL) ? SignedField(w, 0, 8) : SignedField(w, 6, 6);
}

int FCStaff::GetTransposeAlteration() const {
    const uint16_t w = GetTranspositionWord();
    if (w == 0) return 0;
    return (w & FX_TRANSPOSE_WIDE_INTERVAL) ? SignedField(w, 8, 4) : SignedField(w, 0, 6);
}

FCString* FCStaff::CreateFullNameString() {
    FCTextBlock block;
    // A block that does not load names no raw text (its default record would name raw text 0).
    if (!block.Load(GetFullNameTextBlock())) return new FCString;
    return block.CreateRawTextString();
}

FCString* FCStaff::CreateTrimmedFullNameString() {
    FCString* name = CreateFullNameString();
    name->TrimEnigmaFontTags();
    return name;
}

bool FCCurrentStaffSpec::Load(FCNoteEntry* entry) {
    if (!entry) return false;
    const uint32_t position = uint32_t(entry->GetMeasurePos());
    SetKeyWord(0, uint16_t(entry->GetStaff()));
    SetKeyWord(1, uint16_t(entry->GetMeasure()));
    SetKeyWord(2, uint16_t(position & 0xFFFF));
    // The position spans two key words, low half first: 70000 is stored as 4464 and 1.
    SetKeyWord(3, uint16_t(position >> 16));
    return LoadDataBlock();
}

int FCMusicRegion::ForEachStaff(FCIteratorHandler* handler) {
    if (!handler) return 0;
    int count = 0;
    for (int slot = GetStartSlot(); slot <= GetEndSlot(); ++slot) {
        FCStaff staff;
        staff.Load(uint16_t(FX_SlotToInst(int16_t(slot), GetStartInstList(), FX_FRAMEWORK_VERSION)));
        ++count;
        // The staff that stops the walk is already counted, so a stop at the third slot returns 3.
        if (!handler->Iterate(&staff)) break;
    }
    return count;
}
