/*
 * Holds a rectangle of the score as a host region record, together with the document it was taken
 * from, and answers questions about it with plain comparisons and host lookups. The record stores
 * slots, which mean a staff only through the instrument list beside them, so code that needs
 * staves converts each slot first. A setting operation comes before the queries. For the clipboard
 * the order is copy or cut, any number of pastes, then release, all sharing one clip token. The
 * cell collection expands a region into single cells and walks those of one measure or staff.
 */
#include "framework/entries/region.h"

#include "hostcall/fx_services.h"

namespace {
constexpr uint32_t kV = FX_FRAMEWORK_VERSION;
}

bool LayerWanted(int layerMode, int layer) {
    if (layerMode == FX_LAYERS_ALL) return true;
    if (layerMode == FX_LAYERS_SHOWN) return FX_GetShowLayer(int16_t(layer), kV) != 0;
    if (layerMode >= 1 && layerMode <= 4) return layerMode - 1 == layer;
    return false;
}

FCMusicRegion::FCMusicRegion(const EREGION* record) {
    if (record) SetEnigmaRegion(record);
}

// A null record keeps the old rectangle but still ties the region to the document that is current
// now.
void FCMusicRegion::SetEnigmaRegion(const EREGION* record) {
    if (record) region_ = *record;
    document_ = FX_GetCurrentEnigmaDocument(kV);
}

// The host fills zeroed records, and the result is stored even when the call fails; if nothing was
// written, the region is then empty.
bool FCMusicRegion::SetCurrentSelection() {
    uint32_t unused = 0;
    EREGION selection{}, whole{};
    const bool ok = FX_GetCurERegions(&unused, &selection, &whole, kV) != 0;
    region_ = selection;
    document_ = FX_GetCurrentEnigmaDocument(kV);
    return ok;
}

bool FCMusicRegion::SetFullDocument() {
    uint32_t unused = 0;
    EREGION selection{}, whole{};
    FX_GetCurERegions(&unused, &selection, &whole, kV);
    region_ = whole;
    document_ = FX_GetCurrentEnigmaDocument(kV);
    return true;
}

bool FCMusicRegion::SetInDocument() {
    if (!IsCurrentDocument()) return false;
    return FX_SetCurERegion(&region_, kV) != 0;
}

// Both staves are looked up before the lists are set to 0, because the old slots have meaning only
// in the old lists.
void FCMusicRegion::ConvertToGlobalInstrumentList() {
    const int16_t startStaff = FX_SlotToInst(region_.startSlot, region_.startInstList, kV);
    const int16_t endStaff = FX_SlotToInst(region_.endSlot, region_.endInstList, kV);
    region_.startInstList = 0;
    region_.endInstList = 0;
    region_.startSlot = FX_InstToSlot(startStaff, 0, kV);
    region_.endSlot = FX_InstToSlot(endStaff, 0, kV);
}

// Slot 1 is tested first, so a list without staves leaves the region unchanged. The walk then
// stops at the first slot without a staff: with staves in slots 1 to 4, the end slot becomes 4.
// The 0x7FFF bound keeps last + 1 within 16 bits.
bool FCMusicRegion::SetFullMeasureStack() {
    if (IsEmpty() || FX_SlotToInst(1, region_.startInstList, kV) <= 0) return false;
    int16_t last = 1;
    while (last < 0x7FFF && FX_SlotToInst(int16_t(last + 1), region_.startInstList, kV) > 0) ++last;
    region_.startSlot = 1;
    region_.endSlot = last;
    return true;
}

bool FCMusicRegion::IsMeasureIncluded(short measure) const {
    return region_.startMeas <= measure && measure <= region_.endMeas;
}

bool FCMusicRegion::IsStaffIncluded(short staff) const {
    const int16_t slot = FX_InstToSlot(staff, region_.startInstList, kV);
    // Without the test for a positive slot, a lookup giving 0 would count as included in a region
    // whose slots are still 0.
    return slot > 0 && region_.startSlot <= slot && slot <= region_.endSlot;
}

// Both end positions are inclusive. For a region from measure 2 at 1024 to measure 4 at 2048,
// position 1000 in measure 2 is outside and 2048 in measure 4 is inside. Measure 9 passes too, so
// callers test the measure range themselves.
bool FCMusicRegion::IsPositionInside(int measure, long position) const {
    if (measure == region_.startMeas && position < region_.startPos) return false;
    if (measure == region_.endMeas && position > region_.endPos) return false;
    return true;
}

bool FCMusicRegion::IsMeasurePosWithin(int measure, long position) const {
    return IsMeasureIncluded(short(measure)) && IsPositionInside(measure, position);
}

bool FCMusicRegion::IsCellPosWithin(FCCell* cell, long position) const {
    if (!cell) return false;
    return IsMeasureIncluded(short(cell->GetMeasure())) && IsStaffIncluded(short(cell->GetStaff())) &&
           IsPositionInside(cell->GetMeasure(), position);
}

bool FCMusicRegion::IsPartial() const { return region_.startPos != 0 || region_.endPos != FX_REGION_END_OF_MEASURE; }

bool FCMusicRegion::IsCurrentDocument() const { return document_ == FX_GetCurrentEnigmaDocument(kV); }

bool FCMusicRegion::IsOverlapping(FCMusicRegion* other) const {
    if (!other) return false;
    const EREGION& o = other->region_;
    if (region_.endMeas < o.startMeas || region_.startMeas > o.endMeas) return false;
    // Regions that meet in one measure are decided by position: an end at 1000 and a start at 1000
    // overlap, a start at 1001 does not.
    if (region_.endMeas == o.startMeas && region_.endPos < o.startPos) return false;
    if (region_.startMeas == o.endMeas && region_.startPos > o.endPos) return false;
    // Staves are compared rather than slots, since the two regions may use different instrument
    // lists.
    for (int i = region_.startSlot; i <= region_.endSlot; ++i) {
        const int16_t staff = FX_SlotToInst(int16_t(i), region_.startInstList, kV);
        for (int j = o.startSlot; j <= o.endSlot; ++j)
            if (staff == FX_SlotToInst(int16_t(j), o.startInstList, kV)) return true;
    }
    return false;
}

// Measure lengths come from the staff in the start slot alone. The last position is inclusive,
// hence the + 1: with two measures of 4096, a start at 1024 and an end at the end of the measure,
// the sum is 3072 + 4096 = 7168.
int FCMusicRegion::CalcDuration() const {
    if (IsEmpty()) return 0;
    const int16_t staff = FX_SlotToInst(region_.startSlot, region_.startInstList, kV);
    // Summed in 32-bit unsigned arithmetic: positions or durations the host should not hold
    // then wrap as plain 32-bit arithmetic does, rather than overflow a signed integer.
    uint32_t total = 0;
    for (int m = region_.startMeas; m <= region_.endMeas; ++m) {
        const int32_t duration = FX_GetMeasureDuration(staff, int16_t(m), kV);
        const int32_t first = m == region_.startMeas ? region_.startPos : 0;
        const uint32_t last = (m == region_.endMeas && region_.endPos != FX_REGION_END_OF_MEASURE)
                                  ? uint32_t(region_.endPos)
                                  : uint32_t(duration) - 1u;
        total += last - uint32_t(first) + 1u;
    }
    return int32_t(total);
}

void FCMusicRegion::_BuildRequest(EREGIONCOPY* request) const {
    request->region = region_;
    request->first = 1;
    request->second = 1;
}

bool FCMusicRegion::_CopyCut(int16_t mode) {
    // A token still held blocks another copy or cut, which would overwrite it and lose the clip;
    // call ReleaseMusic first.
    if (clipToken_ != 0 || IsEmpty()) return false;
    EREGIONCOPY request;
    _BuildRequest(&request);
    clipToken_ = FX_CopyCutMusic(&request, mode, kV);
    return clipToken_ != 0;
}

// Pastes at the rectangle as it stands now, so the region can be moved between copy and paste. The
// token is kept, which allows repeated pastes.
bool FCMusicRegion::PasteMusic() {
    if (clipToken_ == 0 || IsEmpty()) return false;
    EREGIONCOPY request;
    _BuildRequest(&request);
    return (FX_InsertMergeMusic(clipToken_, &request, 1, kV) & 0xFF) != 0;
}

bool FCMusicRegion::ReleaseMusic() {
    if (clipToken_ == 0) return false;
    const bool ok = (FX_DisposeFinClipFileToken(clipToken_, kV) & 0xFF) != 0;
    // The token is forgotten only once the host has disposed of the clip, so a failed release can
    // be tried again.
    if (ok) clipToken_ = 0;
    return ok;
}

// Cells are added measure by measure, and by slot within each measure. A null region just empties
// the collection.
void FCCells::ApplyRegion(FCMusicRegion* region) {
    ClearAll();
    if (!region) return;
    const EREGION& r = region->GetRegion();
    for (int m = r.startMeas; m <= r.endMeas; ++m)
        for (int s = r.startSlot; s <= r.endSlot; ++s)
            Add(new FCCell(m, FX_SlotToInst(int16_t(s), r.startInstList, kV)));
}

int FCCells::ForEachAtMeasure(int measure, FCIteratorHandler* handler) {
    int done = 0;
    for (int i = 0; i < GetCount(); ++i) {
        FCCell* cell = GetItemAt(i);
        if (!cell || cell->GetMeasure() != measure) continue;
        // A refusal ends the walk, and the refused cell is not counted.
        if (!handler->Iterate(cell)) break;
        ++done;
    }
    return done;
}

int FCCells::ForEachAtStaff(int staff, FCIteratorHandler* handler) {
    int done = 0;
    for (int i = 0; i < GetCount(); ++i) {
        FCCell* cell = GetItemAt(i);
        if (!cell || cell->GetStaff() != staff) continue;
        if (!handler->Iterate(cell)) break;
        ++done;
    }
    return done;
}
