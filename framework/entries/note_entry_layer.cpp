#include "framework/entries/note_entry_layer.h"

#include <utility>

#include "abi/detail_records.h"
#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "framework/score/measure.h"
#include "hostcall/frames.h"
#include "hostcall/fx_services.h"
#include "hostcall/records.h"

namespace {
constexpr uint32_t kV = FX_FRAMEWORK_VERSION;
constexpr int kMaxMeasure = 0x7FFF;  // measure numbers are 16-bit

EXTGF2005a* LoadLayerFrame(short staff, int measure, short layer, int16_t mode) {
    return FX_LoadTGF(FX_GLOBAL_LIST, FX_InstToSlot(staff, FX_GLOBAL_LIST, kV), int16_t(measure), layer, mode, kV);
}

bool HoldsUnnumberedEntry(const EXTGF2005a* frame) {
    const EXENTRY* entries = FrameEntries(frame);
    for (int i = 0; i < UsableEntryCount(frame); ++i)
        if (entries[i].entryNumber == 0) return true;
    return false;
}
}  // namespace

FCNoteEntryLayer::FCNoteEntryLayer(short layer, short staff, short startMeasure, short endMeasure)
    : layer_(layer), staff_(staff), startMeasure_(startMeasure), endMeasure_(endMeasure) {
    if (endMeasure_ == -1) {
        FCBrowserMeasures measures;
        endMeasure_ = short(measures.GetCount());
    }
}

FCNoteEntryLayer::~FCNoteEntryLayer() { ReleaseAll(); }

void FCNoteEntryLayer::ReleaseAll() {
    ClearAll();
    for (EXTGF2005a* frame : frames_)
        if (frame) FX_FreeTGF(frame, kV);
    frames_.clear();
}

bool FCNoteEntryLayer::Hidden() const { return visibleOnly_ && FX_GetShowLayer(layer_, kV) == 0; }

EXTGF2005a* FCNoteEntryLayer::GetFrame(int measure) const {
    const int k = measure - startMeasure_;
    return k >= 0 && k < GetFrameCount() ? frames_[size_t(k)] : nullptr;
}

bool FCNoteEntryLayer::Load() {
    ReleaseAll();
    const int n = endMeasure_ - startMeasure_ + 1;
    if (n <= 0) return false;
    frames_.assign(size_t(n), nullptr);
    for (int k = 0; k < n; ++k) {
        if (Hidden()) continue;
        frames_[size_t(k)] = LoadLayerFrame(staff_, startMeasure_ + k, layer_, FX_FRAME_LOAD_MODE);
        if (!frames_[size_t(k)]) {
            ReleaseAll();
            return false;
        }
    }
    _SetupEntries();
    return true;
}

void FCNoteEntryLayer::_SetupEntries() { _AppendFrameEntries(frames_.data(), GetFrameCount(), true); }

bool FCNoteEntryLayer::_LoadRedir(short layer, short staff, short startMeasure) {
    ReleaseAll();
    const int n = endMeasure_ - startMeasure_ + 1;
    // A target run that would end past the last measure number cannot be named.
    if (n <= 0 || startMeasure + n - 1 > kMaxMeasure) return false;
    frames_.assign(size_t(n), nullptr);
    for (int k = 0; k < n; ++k) {
        if (Hidden()) continue;
        EXTGF2005a* target = LoadLayerFrame(staff, startMeasure + k, layer, FX_FRAME_COPY_MODE);
        frames_[size_t(k)] = target;
        EXTGF2005a* source = target ? LoadLayerFrame(staff_, startMeasure_ + k, layer_, FX_FRAME_COPY_MODE) : nullptr;
        if (!source) {  // either frame missing: nothing half-copied is kept
            ReleaseAll();
            return false;
        }
        _CopyEntries(source, target);
        FX_FreeTGF(source, kV);
    }
    staff_ = staff;
    endMeasure_ = short(startMeasure + (endMeasure_ - startMeasure_));
    startMeasure_ = startMeasure;
    layer_ = layer;
    _SetupEntries();
    return true;
}

FCNoteEntryLayer* FCNoteEntryLayer::CreateCloneEntries(short layer, short staff, short startMeasure) {
    auto* clone = new FCNoteEntryLayer(layer_, staff_, startMeasure_, endMeasure_);
    clone->SetVisibleOnly(visibleOnly_);
    clone->_LoadRedir(layer, staff, startMeasure);
    return clone;
}

EXTGF2005a* FCNoteEntryLayer::_SilentTGFUpdate(EXTGF2005a* frame) {
    if (!frame) return nullptr;
    EXTGF2005a* fresh = FX_LoadTGF(frame->instList, frame->slot, frame->measure, frame->layer, FX_FRAME_COPY_MODE, kV);
    if (!fresh) return frame;  // the entries keep the records they have
    EXENTRY* records = FrameEntries(fresh);
    const int count = UsableEntryCount(fresh);
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* entry = GetItemAt(i);
        if (!entry || entry->GetFrame() != frame) continue;
        // An entry whose record is not in the frame (any more) is left without a record rather
        // than pointing into the frame that is freed below.
        const int index = entry->_CalcTGFIndex();
        entry->SetRecord(index >= 0 && index < count ? &records[index] : nullptr, fresh);
    }
    FX_FreeTGF(frame, kV);
    return fresh;
}

bool FCNoteEntryLayer::Save() {
    bool all = true;
    for (EXTGF2005a*& frame : frames_) {
        if (!frame) continue;
        const bool unnumbered = HoldsUnnumberedEntry(frame);
        // A frame that was not stored is not reloaded: that would drop its edits.
        if (FX_SaveTGF(frame, kV) == 0) {
            all = false;
            continue;
        }
        if (!unnumbered) continue;
        EXTGF2005a* fresh = _SilentTGFUpdate(frame);
        if (fresh == frame) all = false;
        frame = fresh;
    }
    return all;
}

int FCNoteEntryLayer::CalcFrameDuration(int measure) {
    EXTGF2005a* frame = GetFrame(measure);
    return frame ? FX_GetTGFDuration(frame, kV) : 0;
}

int FCNoteEntryLayer::CalcRegionCount(FCMusicRegion* region) const {
    if (!region) return 0;
    int count = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (region->IsEntryPosWithin(GetItemAt(i))) ++count;
    return count;
}

FCNoteEntry* FCNoteEntryLayer::GetRegionItemAt(int index, FCMusicRegion* region) const {
    if (!region || index < 0) return nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* entry = GetItemAt(i);
        if (region->IsEntryPosWithin(entry) && index-- == 0) return entry;
    }
    return nullptr;
}

int FCNoteEntryLayer::ForEachInRegion(FCIteratorHandler* handler, FCMusicRegion* region) {
    if (!handler || !region) return 0;
    int accepted = 0;
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* entry = GetItemAt(i);
        if (!entry || !region->IsEntryPosWithin(entry)) continue;
        if (!handler->Iterate(entry)) break;
        ++accepted;
    }
    return accepted;
}

FCNoteEntries* FCNoteEntryLayer::CreateRegionEntries(FCMusicRegion* region) const {
    auto* list = new FCNoteEntries();
    if (!region) return list;
    FCNoteEntry* previous = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* entry = GetItemAt(i);
        if (!region->IsEntryPosWithin(entry)) continue;
        FCNoteEntry* clone = entry->CreateShallowClone();
        list->Add(clone);  // first, so that a failing Add leaves no link to a destroyed clone
        clone->SetPrevious(previous);
        if (previous) previous->SetNext(clone);
        previous = clone;
    }
    return list;
}

FCNoteEntry* FCNoteEntryLayer::InsertEntriesAfter(FCNoteEntry* entry, int count) {
    if (!entry || count < 1) return nullptr;
    const int at = GetIndexOf(entry);
    EXTGF2005a* frame = entry->GetFrame();
    const int index = entry->_CalcTGFIndex();
    // An entry not in the layer, or no longer in its frame, has no place to insert after; a
    // count the frame's 16-bit entry count cannot take is refused before the host is asked.
    if (at < 0 || index < 0 || count > 0x7FFF - UsableEntryCount(frame)) return nullptr;
    const int t = index + 1;

    // Where every entry object of the frame stands in it before the host may move the array.
    std::vector<std::pair<FCNoteEntry*, int>> held;
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* e = GetItemAt(i);
        if (e && e->GetFrame() == frame) held.emplace_back(e, e->_CalcTGFIndex());
    }
    const int before = UsableEntryCount(frame);
    FX_InsertEXENTRY(frame, int16_t(t), int16_t(count), kV);
    const int after = UsableEntryCount(frame);
    const bool inserted = after == before + count;
    EXENTRY* records = FrameEntries(frame);
    for (const auto& [e, i] : held) {
        if (i < 0) continue;
        const int now = inserted && i >= t ? i + count : i;
        e->SetRecord(now < after ? &records[now] : nullptr, frame);
    }
    if (!inserted) return nullptr;  // the host refused: the layer is as it was

    FCNoteEntry* formerNext = entry->GetNext();
    FCNoteEntry* previous = entry;
    FCNoteEntry* first = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* created = new FCNoteEntry(&records[t + i], frame, entry->GetStaff());
        InsertItemAt(created, at + 1 + i);
        created->SetPrevious(previous);
        previous->SetNext(created);
        previous = created;
        if (!first) first = created;
    }
    previous->SetNext(formerNext);
    if (formerNext) formerNext->SetPrevious(previous);
    return first;
}

bool FCNoteEntryLayer::CloneTuplets(FCNoteEntryLayer* source) {
    if (!source || source->GetCount() != GetCount()) return false;
    // Details are keyed by the entry number: an entry the host has not numbered yet would get
    // tuplets that no entry finds. Refuse before anything is stored.
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* from = source->GetItemAt(i);
        EDTTuplet2005 definition;
        if (!from || !from->GetEntryFlag(FX_ENTRY_TUPLET) || !from->_GetTupletDef(0, &definition)) continue;
        if (!GetItemAt(i) || GetItemAt(i)->GetEntryNumber() == 0) return false;
    }
    bool all = true;
    for (int i = 0; i < GetCount(); ++i) {
        FCNoteEntry* from = source->GetItemAt(i);
        FCNoteEntry* to = GetItemAt(i);
        if (!from || !to || !from->GetEntryFlag(FX_ENTRY_TUPLET)) continue;
        // Tuplet numbers run from 0 without gaps, at most one per frame tuplet record.
        const int most = UsableTupletCount(from->GetFrame());
        int stored = 0;
        for (int k = 0; k < most; ++k) {
            EDTTuplet2005 definition;
            if (!from->_GetTupletDef(short(k), &definition)) break;
            uint8_t key[8] = {};
            StoreAt<uint32_t>(key, to->GetEntryNumber());
            StoreAt<int16_t>(key + 4, int16_t(k));
            if (FX_SaveEData(FX_TUPLET_TAG, key, &definition, int32_t(sizeof definition), kV))
                ++stored;
            else
                all = false;
        }
        to->SetEntryFlag(FX_ENTRY_TUPLET, stored > 0);
    }
    return all;
}
