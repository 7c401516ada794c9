/*
 * Keeps articulations and their definitions in records embedded in the objects, whose addresses
 * the constructors give to the base class. An articulation refers to its definition by number, and
 * a fresh definition object is loaded from that number on request. Symbol fonts are stored as
 * one-byte host font numbers, so the host translates them to names and back on each access. The
 * setters change only the record in memory. Two definitions are compared by their effective
 * settings rather than byte by byte.
 */
#include "framework/score/articulation.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "framework/entries/note_entry.h"
#include "framework/text/font_info.h"
#include "hostcall/fx_services.h"

namespace {

// The host's number of a named font, when an 8-bit field can hold it; 0 otherwise.
uint8_t FontByte(const char (*name)[256]) {
    if (!name) return 0;
    char bounded[256];
    // The caller's whole array is copied and closed by force, so a name without a terminating zero
    // cannot make the host read past the end.
    std::memcpy(bounded, *name, sizeof bounded);
    bounded[255] = '\0';
    const int16_t number = FX_FontNameToNum(bounded, FX_FRAMEWORK_VERSION);
    // A font numbered 300 would lose its high bits in the record's byte, so it gives 0, which the
    // setters treat as failure.
    return number > 0 && number <= 0xFF ? uint8_t(number) : 0;
}

// A font info's name in a 256-byte array.
void NameArray(const FCFontInfo* info, char (&name)[256]) {
    const size_t n = strnlen(info->GetName(), sizeof name - 1);
    std::memcpy(name, info->GetName(), n);
    name[n] = '\0';
}

// Compares only the masked bits: 0x0140 and 0x0100 agree on 0x0100 although they differ in 0x0040.
bool Agree(uint16_t a, uint16_t b, uint16_t bit) { return (a & bit) == (b & bit); }

}  // namespace

FCArticulation::FCArticulation() { SetDataPtr(&record_); }

// An object of another class, or null, fails the cast and leaves this record as it was.
void FCArticulation::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* articulation = dynamic_cast<FCArticulation*>(other))
        CloneEmbedded(&articulation->record_, &record_, int32_t(sizeof record_));
}

void FCArticulation::_SetEntryFlag(FCNoteEntry* entry, bool set) {
    if (entry) entry->SetEntryFlag(FX_ENTRY_ARTICULATION, set);
}

// The caller owns the result. It is returned whether or not the definition loaded, as the outcome
// of Load is not passed on.
FCArticulationDef* FCArticulation::CreateArticulationDef() {
    auto* def = new FCArticulationDef;
    def->Load(uint16_t(record_.definition));
    return def;
}

bool FCArticulations::ContainsID(short id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetItemAt(i)->GetID() == id) return true;
    return false;
}

FCArticulationDef::FCArticulationDef() { SetDataPtr(&record_); }

void FCArticulationDef::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* def = dynamic_cast<FCArticulationDef*>(other))
        CloneEmbedded(&def->record_, &record_, int32_t(sizeof record_));
}

// The name is cleared first, so a definition without a main font gives an empty name, as does a
// failed lookup.
void FCArticulationDef::GetMainSymbolFont(char (*name)[256]) {
    if (!name) return;
    std::memset(*name, 0, sizeof *name);
    if (record_.symbolFlags & FX_ARTIC_MAIN_NO_FONT) return;
    if (FX_FontNumToName(int16_t(record_.mainFont), *name, FX_FRAMEWORK_VERSION) == 0) (*name)[0] = '\0';
    (*name)[255] = '\0';
}

// A definition without a main font matches only an empty name. Case counts.
bool FCArticulationDef::IsMainSymbolFont(const char (*name)[256]) {
    if (!name) return false;
    char own[256];
    GetMainSymbolFont(&own);
    // Byte for byte up to the terminating zero, within the arrays.
    return std::strncmp(own, *name, sizeof own) == 0;
}

// An unknown font leaves the record unchanged. The symbol flags are not touched, so while
// FX_ARTIC_MAIN_NO_FONT is set, GetMainSymbolFont still gives an empty name.
bool FCArticulationDef::SetMainSymbolFont(const char (*name)[256]) {
    const uint8_t font = FontByte(name);
    if (font == 0) return false;
    record_.mainFont = font;
    return true;
}

bool FCArticulationDef::SetFlippedSymbolFont(const char (*name)[256]) {
    const uint8_t font = FontByte(name);
    if (font == 0) return false;
    record_.flippedFont = font;
    return true;
}

// Size and effects are applied even when the font name is not found; the old font number then
// stays. Only the low 8 bits of the effects fit the record.
void FCArticulationDef::SetMainSymbolFontInfo(FCFontInfo* info) {
    if (!info) return;
    char name[256];
    NameArray(info, name);
    SetMainSymbolFont(&name);
    record_.mainEffects = uint8_t(info->GetEffects() & 0xFF);
    SetMainSymbolSize(info->GetSize());
}

void FCArticulationDef::SetFlippedSymbolFontInfo(FCFontInfo* info) {
    if (!info) return;
    char name[256];
    NameArray(info, name);
    SetFlippedSymbolFont(&name);
    record_.flippedEffects = uint8_t(info->GetEffects() & 0xFF);
    SetFlippedSymbolSize(info->GetSize());
}

// The caller owns the info. Size and effects come from the record even when the name is empty.
FCFontInfo* FCArticulationDef::CreateMainSymbolFontInfo() {
    auto* info = new FCFontInfo;
    char name[256];
    GetMainSymbolFont(&name);
    info->SetName(name);
    info->SetSize(record_.mainSize);
    info->SetEffects(record_.mainEffects);
    return info;
}

int FCArticulationDef::GetAutoPosSide() const {
    if (!(record_.placementFlags & FX_ARTIC_AUTO_PLACE)) return 0;
    // Indexed by the masked code, which must stay within 0 to 7. Code 2 gives side 5; codes 5 to 7
    // give 0, the same as no automatic placement.
    static const int kSides[8] = {2, 3, 5, 4, 1, 0, 0, 0};
    return kSides[record_.placementFlags & FX_ARTIC_AUTO_CODE];
}

bool FCArticulationDef::IsIdenticalTo(FCArticulationDef* other) {
    if (other == this) return true;
    if (!other) return false;
    const EDTArticulationDef& a = record_;
    const EDTArticulationDef& b = other->record_;
    const uint16_t pa = a.placementFlags, pb = b.placementFlags;
    const uint16_t sa = a.symbolFlags, sb = b.symbolFlags;
    if (!Agree(pa, pb, 0x0100)) return false;
    if (!Agree(sa, sb, FX_ARTIC_MAIN_NO_FONT)) return false;
    // The flags already agree here. A character counts only while its symbol is in use, so two
    // definitions without a main symbol match even if one holds 65 and the other 66.
    if ((sa & FX_ARTIC_MAIN_NO_FONT ? 0 : a.mainChar) != (sb & FX_ARTIC_MAIN_NO_FONT ? 0 : b.mainChar)) return false;
    if (!Agree(sa, sb, FX_ARTIC_FLIPPED_UNUSED)) return false;
    if ((sa & FX_ARTIC_FLIPPED_UNUSED ? 0 : a.flippedChar) != (sb & FX_ARTIC_FLIPPED_UNUSED ? 0 : b.flippedChar))
        return false;
    {
        // Main fonts are compared through font infos, which are created for this test and freed at
        // the end of the block.
        std::unique_ptr<FCFontInfo> mine(CreateMainSymbolFontInfo());
        std::unique_ptr<FCFontInfo> theirs(other->CreateMainSymbolFontInfo());
        if (!mine->IsIdenticalTo(theirs.get())) return false;
    }
    // Bits are tested one by one, so a difference in a placement bit that is not listed matters
    // only if it changes GetAutoPosSide.
    for (uint16_t bit : {0x2000, 0x4000, 0x0040, 0x0020})
        if (!Agree(pa, pb, bit)) return false;
    if (!Agree(sa, sb, 0x0040) || !Agree(sa, sb, 0x0010)) return false;
    if (a.words36[0] != b.words36[0] || a.words36[1] != b.words36[1]) return false;
    if (!Agree(sa, sb, 0x0020)) return false;
    if (a.words36[2] != b.words36[2] || a.words36[3] != b.words36[3]) return false;
    if (!Agree(sa, sb, 0x0008)) return false;
    if (a.words36[4] != b.words36[4] || a.words36[5] != b.words36[5]) return false;
    if (!Agree(sa, sb, 0x0001)) return false;
    for (uint16_t bit : {0x1000, 0x0080, 0x0010, 0x0200})
        if (!Agree(pa, pb, bit)) return false;
    // Comparing sides rather than raw codes makes a definition with code 6 equal to one with
    // automatic placement off, since both give 0.
    if (GetAutoPosSide() != other->GetAutoPosSide()) return false;
    return a.words16[2] == b.words16[2] && a.words16[0] == b.words16[0] && a.words16[1] == b.words16[1] &&
           a.words28[0] == b.words28[0] && a.words28[1] == b.words28[1];
}
