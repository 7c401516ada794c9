/*
 * Packs and unpacks the coded tuplet settings in two 16-bit words, copies settings between a
 * tuplet and the preferences, and walks the tuplets that start in one cell. The helpers in the
 * unnamed namespace work on either record, because both share one layout, so tuplets and
 * preferences read and write codes alike. The cell walk loads the entries, then reuses a single
 * tuplet object, loading each record into it before the handler is called. A false result from the
 * handler ends the walk of the cell and is passed back to the caller.
 */
#include "framework/score/tuplet.h"

#include <memory>

#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "framework/entries/region.h"

namespace {

// Fields of the style flags word.
constexpr uint16_t kNumberStyleBits = 0x000F;
constexpr uint16_t kPlacementBits = 0x0070;
constexpr int kPlacementShift = 4;
constexpr uint16_t kShapeBits = 0x3000;
constexpr uint16_t kShapeBracket = 0x2000;  // shape 1
constexpr uint16_t kShapeSlur = 0x1000;     // shape 2
constexpr uint16_t kAppearanceFirst = 0x8000;
// Option flags.
constexpr uint16_t kAlwaysFlat = 0x0001;
constexpr uint16_t kBracketFullDuration = 0x0002;
constexpr uint16_t kCenterUsingDuration = 0x0004;
constexpr uint16_t kAvoidStaff = 0x0008;
constexpr uint16_t kAppearanceSecond = 0x0010;

// The arithmetic runs in int after promotion, so the result is cast back to 16 bits. The callers
// below pass a local copy of the record's word and store it back afterwards.
void SetBits(uint16_t& word, uint16_t mask, bool set) { word = uint16_t(set ? word | mask : word & ~mask); }

// The codes, on a tuplet record or a preferences record of the same layout.
int Placement(const EDTTuplet2005& r) {
    // Three bits can hold 0 to 7, but only 0 to 4 have members: 0x0030 gives 3, while 0x0050 gives
    // 5 and so reads as 0.
    const int code = (r.styleFlags & kPlacementBits) >> kPlacementShift;
    return code <= FCTuplet::TUPLET_PLACEMENT_4 ? code : 0;
}
void SetPlacement(EDTTuplet2005& r, int mode) {
    const int code = mode >= 0 && mode <= FCTuplet::TUPLET_PLACEMENT_4 ? mode : 0;
    // Clearing the field first keeps old code bits from mixing with the new ones, and the other
    // fields stay: 0x2013 with mode 3 becomes 0x2033.
    r.styleFlags = uint16_t((r.styleFlags & ~kPlacementBits) | (code << kPlacementShift));
}
int NumberStyle(const EDTTuplet2005& r) {
    const int code = r.styleFlags & kNumberStyleBits;
    // Four bits can hold up to 15; codes 5 to 15 read as 0.
    return code <= FCTuplet::TUPLET_NUMBER_4 ? code : 0;
}
void SetNumberStyle(EDTTuplet2005& r, int style) {
    const int code = style >= 0 && style <= FCTuplet::TUPLET_NUMBER_4 ? style : 0;
    r.styleFlags = uint16_t((r.styleFlags & ~kNumberStyleBits) | code);
}
int Shape(const EDTTuplet2005& r) {
    switch (r.styleFlags & kShapeBits) {
    case kShapeBracket: return FCTuplet::TUPLET_SHAPE_1;
    case kShapeSlur: return FCTuplet::TUPLET_SHAPE_2;
    // Reached with neither shape bit set and also with both set (0x3000), which matches no case.
    default: return FCTuplet::TUPLET_SHAPE_0;
    }
}
void SetShape(EDTTuplet2005& r, int style) {
    const uint16_t bits = style == FCTuplet::TUPLET_SHAPE_1   ? kShapeBracket
                          : style == FCTuplet::TUPLET_SHAPE_2 ? kShapeSlur
                                                              : 0;
    r.styleFlags = uint16_t((r.styleFlags & ~kShapeBits) | bits);
}
int Appearance(const EDTTuplet2005& r) {
    // The mode is split over two words, and the option bit counts only when the style bit is set;
    // alone it still reads as mode 0.
    if (!(r.styleFlags & kAppearanceFirst)) return FCTuplet::TUPLET_APPEARANCE_0;
    return r.optionFlags & kAppearanceSecond ? FCTuplet::TUPLET_APPEARANCE_2 : FCTuplet::TUPLET_APPEARANCE_1;
}
void SetAppearance(EDTTuplet2005& r, int mode) {
    const bool first = mode == FCTuplet::TUPLET_APPEARANCE_1 || mode == FCTuplet::TUPLET_APPEARANCE_2;
    uint16_t style = r.styleFlags, options = r.optionFlags;
    SetBits(style, kAppearanceFirst, first);
    // Written for each mode, so going from mode 2 to mode 1 clears the second bit instead of
    // leaving it behind.
    SetBits(options, kAppearanceSecond, mode == FCTuplet::TUPLET_APPEARANCE_2);
    r.styleFlags = style;
    r.optionFlags = options;
}

// One bit of the style or option word, from one record into another.
void CopyStyleBit(const EDTTuplet2005& from, EDTTuplet2005& to, uint16_t bit) {
    uint16_t word = to.styleFlags;
    SetBits(word, bit, (from.styleFlags & bit) != 0);
    to.styleFlags = word;
}
void CopyOptionBit(const EDTTuplet2005& from, EDTTuplet2005& to, uint16_t bit) {
    uint16_t word = to.optionFlags;
    SetBits(word, bit, (from.optionFlags & bit) != 0);
    to.optionFlags = word;
}

// The fields shared by tuplets and their preferences, one record into the other. The coded
// fields pass through their getter and setter, so a code no member names arrives as 0.
void CopySettings(const EDTTuplet2005& from, EDTTuplet2005& to, bool withPairA) {
    SetPlacement(to, Placement(from));
    // The uncoded style bits are copied one at a time by mask. Together with the coded fields they
    // cover the whole style word, whereas in the option word only the five named bits are copied
    // and the target keeps its others.
    CopyStyleBit(from, to, 0x4000);
    CopyOptionBit(from, to, kAvoidStaff);
    CopyStyleBit(from, to, 0x0080);
    CopyStyleBit(from, to, 0x0800);
    SetNumberStyle(to, NumberStyle(from));
    SetShape(to, Shape(from));
    CopyStyleBit(from, to, 0x0200);
    SetAppearance(to, Appearance(from));
    CopyOptionBit(from, to, kAlwaysFlat);
    CopyOptionBit(from, to, kBracketFullDuration);
    // Without the flag the target keeps its own pair A; pair B below is copied regardless.
    if (withPairA) {
        to.pairA[0] = from.pairA[0];
        to.pairA[1] = from.pairA[1];
    }
    CopyOptionBit(from, to, kCenterUsingDuration);
    CopyStyleBit(from, to, 0x0100);
    to.pairB[0] = from.pairB[0];
    to.pairB[1] = from.pairB[1];
    CopyStyleBit(from, to, 0x0400);
    for (int i = 0; i < 5; ++i) to.words[i] = from.words[i];
}

void SetOption(EDTTuplet2005& r, uint16_t bit, bool on) {
    uint16_t word = r.optionFlags;
    SetBits(word, bit, on);
    r.optionFlags = word;
}

}  // namespace

// The base class is given the address of the record inside this object, the same one Allocate
// returns.
FCTuplet::FCTuplet() { SetDataPtr(&record_); }

void FCTuplet::CloneMemoryFrom(__FCBaseData* other) {
    // An object of another type gives null here, and the clone is left unchanged.
    if (auto* tuplet = dynamic_cast<FCTuplet*>(other)) {
        CloneEmbedded(&tuplet->record_, &record_, int32_t(sizeof record_));
        // The cell is kept outside the record, so copying the record's bytes alone would lose it.
        _SetCell(tuplet->staff_, tuplet->measure_);
    }
}

void FCTuplet::_SetEntryFlag(FCNoteEntry* entry, bool set) {
    if (entry) entry->SetEntryFlag(FX_ENTRY_TUPLET, set);
}

FCTuplet::PLACEMENTMODE FCTuplet::GetPlacementMode() const { return PLACEMENTMODE(Placement(record_)); }
void FCTuplet::SetPlacementMode(PLACEMENTMODE mode) { SetPlacement(record_, mode); }
FCTuplet::NUMBERSTYLE FCTuplet::GetNumberStyle() const { return NUMBERSTYLE(::NumberStyle(record_)); }
// The leading :: is needed: inside the class the member SetNumberStyle hides the helper of that
// name, and the unqualified call would not find it.
void FCTuplet::SetNumberStyle(NUMBERSTYLE style) { ::SetNumberStyle(record_, style); }
FCTuplet::SHAPESTYLE FCTuplet::GetShapeStyle() const { return SHAPESTYLE(Shape(record_)); }
void FCTuplet::SetShapeStyle(SHAPESTYLE style) { SetShape(record_, style); }
FCTuplet::APPEARANCEMODE FCTuplet::GetAppearanceMode() const { return APPEARANCEMODE(Appearance(record_)); }
void FCTuplet::SetAppearanceMode(APPEARANCEMODE mode) { SetAppearance(record_, mode); }

FCTupletPrefs::FCTupletPrefs() { SetDataPtr(&record_); }

void FCTupletPrefs::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* prefs = dynamic_cast<FCTupletPrefs*>(other))
        CloneEmbedded(&prefs->record_, &record_, int32_t(sizeof record_));
}

FCTuplet::PLACEMENTMODE FCTupletPrefs::GetPlacementMode() const { return FCTuplet::PLACEMENTMODE(Placement(record_)); }
void FCTupletPrefs::SetPlacementMode(FCTuplet::PLACEMENTMODE mode) { SetPlacement(record_, mode); }
FCTuplet::NUMBERSTYLE FCTupletPrefs::GetNumberStyle() const { return FCTuplet::NUMBERSTYLE(::NumberStyle(record_)); }
void FCTupletPrefs::SetNumberStyle(FCTuplet::NUMBERSTYLE style) { ::SetNumberStyle(record_, style); }
FCTuplet::SHAPESTYLE FCTupletPrefs::GetShapeStyle() const { return FCTuplet::SHAPESTYLE(Shape(record_)); }
void FCTupletPrefs::SetShapeStyle(FCTuplet::SHAPESTYLE style) { SetShape(record_, style); }
FCTuplet::APPEARANCEMODE FCTupletPrefs::GetAppearanceMode() const {
    return FCTuplet::APPEARANCEMODE(Appearance(record_));
}
void FCTupletPrefs::SetAppearanceMode(FCTuplet::APPEARANCEMODE mode) { SetAppearance(record_, mode); }
void FCTupletPrefs::SetAvoidStaff(bool on) { SetOption(record_, kAvoidStaff, on); }
void FCTupletPrefs::SetAlwaysFlat(bool on) { SetOption(record_, kAlwaysFlat, on); }
void FCTupletPrefs::SetBracketFullDuration(bool on) { SetOption(record_, kBracketFullDuration, on); }
void FCTupletPrefs::SetCenterUsingDuration(bool on) { SetOption(record_, kCenterUsingDuration, on); }

void FCTupletPrefs::ChangeTuplet(FCTuplet* tuplet, bool withPairA) const {
    // This changes only the tuplet object in memory; saving it is left to the caller. A null
    // tuplet is ignored.
    if (tuplet) CopySettings(record_, tuplet->Record(), withPairA);
}

void FCTupletPrefs::CopyFromTuplet(const FCTuplet* tuplet, bool withPairA) {
    if (tuplet) CopySettings(tuplet->Record(), record_, withPairA);
}

bool FCBrowserTuplets::RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) {
    // A missing argument returns true, the same answer as a cell whose walk was not stopped.
    if (!cell || !handler || !region) return true;
    bool result = true;
    FCTuplet tuplet;
    // Set once, since all tuplets of this walk share the cell. Mind the argument order: staff
    // comes first here, but measure comes first in the entry cell's constructor below.
    tuplet._SetCell(cell->GetStaff(), cell->GetMeasure());
    FCNoteEntryCell entries(cell->GetMeasure(), cell->GetStaff(), 0);
    entries.Load();
    for (int j = 0; j < entries.GetCount(); ++j) {
        FCNoteEntry* entry = entries.GetRegionItemAt(j, region);
        // Entries without the tuplet flag are passed over without looking for a record.
        if (!entry || !entry->GetEntryFlag(FX_ENTRY_TUPLET)) continue;
        tuplet.SetNoteEntry(entry);
        // One entry can start several tuplets. Loading begins at incident 0 and LoadNext moves on
        // until it fails, so an entry with incidents 0 and 1 gives two handler calls. Each load
        // overwrites the same object, so a handler that wants to keep a tuplet needs its own copy.
        for (bool loaded = tuplet.Load(long(entry->GetEntryNumber()), 0); loaded; loaded = tuplet.LoadNext()) {
            result = handler->Iterate(&tuplet);
            if (!result) break;
        }
        // The break above leaves only the loop over one entry's tuplets; this one ends the loop
        // over entries.
        if (!result) break;
    }
    // The cell's frames are freed unsaved with `entries`.
    tuplet.SetNoteEntry(nullptr);
    return result;
}
