#include "framework/entries/note_entry_cell.h"

#include <cstring>

#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "hostcall/frames.h"
#include "hostcall/fx_services.h"

namespace {
constexpr uint32_t kV = FX_FRAMEWORK_VERSION;

EXTGF2005a* LoadCellFrame(int staff, int measure, int layer) {
    return FX_LoadTGF(FX_GLOBAL_LIST, FX_InstToSlot(int16_t(staff), FX_GLOBAL_LIST, kV), int16_t(measure),
                      int16_t(layer), FX_FRAME_LOAD_MODE, kV);
}
}  // namespace

FCNoteEntry* __FCNoteEntryCollection::GetItemAt(int index) const {
    return static_cast<FCNoteEntry*>(__FCCollection::GetItemAt(index));
}

void __FCNoteEntryCollection::_AppendFrameEntries(EXTGF2005a* const* frames, int frameCount, bool oneChain) {
    // Room for all entries at once, grown in one step to the size that adding them one by one
    // would reach: asking for one slot less than the total, since the growth rule always leaves
    // a spare slot. The last Add then finds room, or takes the one step adding singly takes too.
    int total = 0;
    for (int f = 0; f < frameCount; ++f) total += UsableEntryCount(frames[f]);
    _RequireElement(total - 1);
    FCNoteEntry* previous = nullptr;
    for (int f = 0; f < frameCount; ++f) {
        EXTGF2005a* frame = frames[f];
        const int count = UsableEntryCount(frame);
        if (count <= 0) continue;
        EXENTRY* entries = FrameEntries(frame);
        const int16_t staff = FX_SlotToInst(frame->slot, frame->instList, kV);
        if (!oneChain) previous = nullptr;
        for (int e = 0; e < count; ++e) {
            auto* entry = new FCNoteEntry(&entries[e], frame, staff);
            Add(entry);  // first, so that a failing Add leaves no link to a destroyed entry
            entry->SetPrevious(previous);
            if (previous) previous->SetNext(entry);
            previous = entry;
        }
    }
}

void __FCNoteEntryCollection::_CopyEntries(EXTGF2005a* source, EXTGF2005a* target) {
    if (!source || !target || source == target) return;  // a frame is its own copy already
    FX_DeleteEXENTRY(target, 0, int16_t(UsableEntryCount(target)), kV);
    const int count = UsableEntryCount(source);
    FX_InsertEXENTRY(target, 0, int16_t(count), kV);
    // The host may have moved the target's array, and may have made fewer entries than asked:
    // only the entries both frames hold are written.
    const int written = count < UsableEntryCount(target) ? count : UsableEntryCount(target);
    const EXENTRY* from = FrameEntries(source);
    EXENTRY* to = FrameEntries(target);
    for (int i = 0; i < written; ++i) {
        const uint32_t ownNumber = to[i].entryNumber;
        std::memcpy(&to[i], &from[i], sizeof(EXENTRY));
        to[i].entryNumber = ownNumber;
        to[i].flags &= FX_ENTRY_COPY_MASK;
        to[i].furtherFlags &= uint16_t(~FX_FURTHER_COPY_CLEAR);
    }
}

FCNoteEntryCell::FCNoteEntryCell(const FCCell& cell, int layerMode)
    : FCNoteEntryCell(cell.GetMeasure(), cell.GetStaff(), layerMode) {}

FCNoteEntryCell::FCNoteEntryCell(int measure, int staff, int layerMode)
    : measure_(measure), staff_(staff), layerMode_(layerMode) {}

FCNoteEntryCell::~FCNoteEntryCell() {
    ClearAll();
    FreeFrames();
}

int FCNoteEntryCell::LayerCount() {
    const int n = FX_GetMaxLayers(kV);
    return n > kMaxFrames ? kMaxFrames : n;
}

void FCNoteEntryCell::FreeFrames() {
    // Every slot, not only those below the current layer count: the host's answer may change
    // between calls, and a frame left in a slot above it would never be handed back.
    for (EXTGF2005a*& frame : frames_) {
        if (frame) FX_FreeTGF(frame, kV);
        frame = nullptr;
    }
}

bool FCNoteEntryCell::Load() {
    ClearAll();
    FreeFrames();
    for (int i = 0; i < LayerCount(); ++i) {
        if (!LayerWanted(layerMode_, i)) continue;
        frames_[i] = LoadCellFrame(staff_, measure_, i);
        if (!frames_[i]) {
            ClearAll();
            FreeFrames();
            return false;
        }
    }
    _SetupEntries();
    return true;
}

void FCNoteEntryCell::_SetupEntries() { _AppendFrameEntries(frames_, kMaxFrames, false); }

bool FCNoteEntryCell::Save() {
    bool all = true;
    for (EXTGF2005a* frame : frames_)
        if (frame && FX_SaveTGF(frame, kV) == 0) all = false;
    return all;
}

void FCNoteEntryCell::DeleteAllNullEntries() {
    // The entry objects point into arrays the host may move on every deletion; they are not
    // touched here and are built again from the frames afterwards.
    for (EXTGF2005a* frame : frames_) {
        if (!frame) continue;
        int i = 0;
        while (i < UsableEntryCount(frame)) {
            if (FrameEntries(frame)[i].duration != 0) {
                ++i;
                continue;
            }
            const int before = frame->entryCount;
            FX_DeleteEXENTRY(frame, int16_t(i), 1, kV);
            if (frame->entryCount >= before) ++i;  // the host refused: do not ask again forever
        }
    }
    ClearAll();
    _SetupEntries();
}

FCNoteEntry* FCNoteEntryCell::GetRegionItemAt(int index, FCMusicRegion* region) const {
    FCNoteEntry* entry = GetItemAt(index);
    if (!entry || !region) return nullptr;
    const long position = entry->GetMeasurePos();
    if (measure_ == region->GetStartMeasure() && position < region->GetStartMeasurePos()) return nullptr;
    if (measure_ == region->GetEndMeasure() && position > region->GetEndMeasurePos()) return nullptr;
    return entry;
}

FCNoteEntry* FCNoteEntryCell::FindClosestPos(long position) const {
    FCNoteEntry* best = nullptr;
    int64_t bestDistance = 20000;
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* entry = GetItemAt(i);
        if (!entry) continue;
        int64_t distance = int64_t(entry->GetMeasurePos()) - int64_t(position);
        if (distance < 0) distance = -distance;
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

// Frame-reading parts of regions and cells.

bool FCMusicRegion::IsEntryPosWithin(FCNoteEntry* entry) const {
    if (!entry || !entry->GetRecord()) return false;
    return IsMeasureIncluded(entry->GetMeasure()) && IsStaffIncluded(entry->GetStaff()) &&
           IsPositionInside(entry->GetMeasure(), entry->GetMeasurePos());
}

int FCCell::CalcEntryDuration(int layerMode) const {
    int longest = 0;
    for (int i = 0; i < FX_GetMaxLayers(kV); ++i) {
        // A single-layer mode names any layer the host reports (mode i + 1), not only 1 to 4
        // as a cell load takes them.
        const bool wanted = layerMode == FX_LAYERS_ALL ||
                            (layerMode == FX_LAYERS_SHOWN && FX_GetShowLayer(int16_t(i), kV) != 0) ||
                            layerMode == i + 1;
        if (!wanted) continue;
        EXTGF2005a* frame = LoadCellFrame(staff_, measure_, i);
        if (!frame) continue;
        const int32_t duration = FX_GetTGFDuration(frame, kV);
        FX_FreeTGF(frame, kV);
        if (duration > longest) longest = duration;
    }
    return longest;
}
