// Entry frames: FX_LoadTGF hands out host memory holding a copy of a frame; only FX_SaveTGF
// writes it back. Inserting and deleting entries always moves the entry array, so a plug-in
// that keeps pointers into it is caught; the frame's tuplet records follow their entries.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/contract.h"
#include "host/host.h"
#include "host/services.h"
#include "host/tuplets.h"

using host::TheHost;

namespace {

struct FrameMemory {
    EXTGF2005a frame;
    int32_t entryCapacity;
    int32_t tupletCapacity;
};

// Frames are allocated as FrameMemory so the host knows how large the arrays it handed out are.
FrameMemory* Memory(EXTGF2005a* frame) { return reinterpret_cast<FrameMemory*>(frame); }

host::LoadedFrame* Loaded(EXTGF2005a* frame) {
    auto it = TheHost().loadedFrames.find(frame);
    return it == TheHost().loadedFrames.end() ? nullptr : &it->second;
}

EXENTRY* NewEntries(size_t n) { return n ? new EXENTRY[n]() : nullptr; }

void SetEntries(EXTGF2005a* frame, EXENTRY* entries, int32_t count) {
    delete[] FrameEntries(frame);
    frame->entries = FramePointer(entries);
    frame->entryCount = int16_t(count);
    Memory(frame)->entryCapacity = count;
}

// Keeps the frame's tuplet records on their entries when `count` entries are inserted in front
// of entry `index` (count > 0) or removed from it on (count < 0): records of removed entries go.
void ShiftTuplets(EXTGF2005a* frame, int32_t index, int32_t count) {
    FRAMETUPLET* tuplets = FrameTuplets(frame);
    int16_t kept = 0;
    for (int16_t i = 0; i < frame->tupletCount; ++i) {
        FRAMETUPLET t = tuplets[i];
        if (t.entryIndex >= index) {
            if (count < 0 && t.entryIndex < index - count) continue;
            t.entryIndex = int16_t(t.entryIndex + count);
        }
        tuplets[kept++] = t;
    }
    frame->tupletCount = kept;
}

// The frame's counts are the plug-in's to change; never trust them beyond what was handed out.
bool CountsSound(EXTGF2005a* frame) {
    const FrameMemory* m = Memory(frame);
    return frame->entryCount >= 0 && frame->entryCount <= m->entryCapacity && frame->tupletCount >= 0 &&
           frame->tupletCount <= m->tupletCapacity;
}

std::string Describe(const host::FrameId& id) {
    return "staff=" + std::to_string(id.staff) + " measure=" + std::to_string(id.measure) +
           " layer=" + std::to_string(id.layer);
}

// Counts and logs a call on a frame; the detail is built only while the log is kept. A frame
// that is null, freed or never handed out is a breach.
bool EnterFrameCall(const char* name, const EXTGF2005a* frame, const host::LoadedFrame* loaded, bool freeing = false) {
    if (!loaded) host::contract::RequireLoadedFrame(name, frame, freeing);
    return TheHost().EnterWith(name, [&] { return loaded ? Describe(loaded->id) : std::string("unknown frame"); });
}

// What a frame load must name: a measure from 1, a layer the host has, mode 0 (a frame for
// copying) or 1 (a frame read and edited in place). A slot the host does not know is not the
// caller's fault: it comes from FX_InstToSlot, which answers 0 for a staff it does not have.
void CheckLoadArguments(int32_t measure, int32_t layer, int32_t mode, const host::contract::Arguments& arguments) {
    using host::contract::RequireRange;
    RequireRange("FX_LoadTGF", measure, 1, 0x7FFF, "the measure", arguments);
    RequireRange("FX_LoadTGF", layer, 0, TheHost().maxLayers - 1, "the layer", arguments);
    RequireRange("FX_LoadTGF", mode, 0, 1, "the frame load mode", arguments);
}

}  // namespace

extern "C" {

EXTGF2005a* WINAPI host_FX_LoadTGF(uint32_t instList, int32_t slot, int32_t measure, int32_t layer, int32_t mode,
                                   uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_LoadTGF", version);
    host::Document& d = TheHost().Current();
    const host::FrameId id{d.SlotToStaff(int16_t(slot), uint16_t(instList)), int16_t(measure), int16_t(layer)};
    // The mode is in the log so that tests can check the mode of each call site.
    const auto arguments = [&] { return Describe(id) + " mode=" + std::to_string(mode); };
    CheckLoadArguments(measure, layer, mode, arguments);
    if (!TheHost().EnterWith("FX_LoadTGF", arguments)) return nullptr;
    // The host numbers lists, slots, measures and layers in 16 bits: a value beyond them names
    // no cell (cut to 16 bits it would name another one).
    if (instList > 0xFFFF || slot < 1 || slot > 0x7FFF || measure < 1 || measure > 0x7FFF || layer < 0 ||
        layer > 0x7FFF)
        return nullptr;
    host::Frame* source = d.FrameAt(id, TheHost().maxLayers);
    if (!source) return nullptr;
    // The frame's counts are 16-bit: a longer array would be handed out cut short, and a save
    // of it would drop the rest from the document.
    if (source->entries.size() > 0x7FFF || source->tuplets.size() > 0x7FFF) return nullptr;

    auto* memory = new FrameMemory();
    EXTGF2005a* frame = &memory->frame;
    frame->instList = uint16_t(instList);
    frame->slot = int16_t(slot);
    frame->measure = int16_t(measure);
    frame->layer = int16_t(layer);
    EXENTRY* entries = NewEntries(source->entries.size());
    std::copy(source->entries.begin(), source->entries.end(), entries);
    frame->entries = FramePointer(entries);
    frame->entryCount = int16_t(source->entries.size());
    memory->entryCapacity = frame->entryCount;
    FRAMETUPLET* tuplets = source->tuplets.empty() ? nullptr : new FRAMETUPLET[source->tuplets.size()];
    std::copy(source->tuplets.begin(), source->tuplets.end(), tuplets);
    frame->tuplets = FramePointer(tuplets);
    frame->tupletCount = int16_t(source->tuplets.size());
    memory->tupletCapacity = frame->tupletCount;

    TheHost().loadedFrames[frame] = {id, d.number, d.tupletClock};
    TheHost().freedFrames.erase(frame);
    TheHost().framesLoaded++;
    return frame;
}

int16_t WINAPI host_FX_SaveTGF(EXTGF2005a* frame, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_SaveTGF", version);
    host::LoadedFrame* loaded = Loaded(frame);
    if (!EnterFrameCall("FX_SaveTGF", frame, loaded)) return 0;
    if (!loaded || !CountsSound(frame)) return 0;
    host::Document* d = TheHost().Find(loaded->documentNumber);
    host::Frame* target = d ? d->FrameAt(loaded->id, TheHost().maxLayers) : nullptr;
    if (!target) return 0;
    const EXENTRY* entries = FrameEntries(frame);
    target->entries.assign(entries, entries + frame->entryCount);
    for (EXENTRY& e : target->entries)
        if (e.entryNumber == 0) e.entryNumber = d->nextEntryNumber++;
    target->tuplets = host::SavedFrameTuplets(*d, entries, frame->entryCount, FrameTuplets(frame), frame->tupletCount,
                                              loaded->tupletClock);
    host::WriteBackTuplets(*d, target->entries, target->tuplets, loaded->tupletClock);
    return 1;
}

void WINAPI host_FX_FreeTGF(EXTGF2005a* frame, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_FreeTGF", version);
    host::LoadedFrame* loaded = Loaded(frame);
    if (!EnterFrameCall("FX_FreeTGF", frame, loaded, true)) {
        if (loaded) loaded->freeRefused = true;
        return;
    }
    if (!loaded) return;
    delete[] FrameEntries(frame);
    delete[] FrameTuplets(frame);
    TheHost().loadedFrames.erase(frame);
    TheHost().framesFreed++;
    TheHost().freedFrames.insert(frame);
    delete Memory(frame);
}

int16_t WINAPI host_FX_InsertEXENTRY(EXTGF2005a* frame, int32_t index, int32_t count, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_InsertEXENTRY", version);
    host::LoadedFrame* loaded = Loaded(frame);
    if (!EnterFrameCall("FX_InsertEXENTRY", frame, loaded)) return 0;
    // Compared without adding the caller's values, which may be anything 32 bits hold.
    if (!loaded || !CountsSound(frame) || count <= 0 || index < 0 || index > frame->entryCount ||
        count > 0x7FFF - frame->entryCount)
        return 0;
    const int32_t n = frame->entryCount;
    const EXENTRY* old = FrameEntries(frame);
    EXENTRY* moved = NewEntries(size_t(n + count));
    std::copy(old, old + index, moved);
    std::copy(old + index, old + n, moved + index + count);
    SetEntries(frame, moved, n + count);
    ShiftTuplets(frame, index, count);
    return 1;
}

int16_t WINAPI host_FX_DeleteEXENTRY(EXTGF2005a* frame, int32_t index, int32_t count, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_DeleteEXENTRY", version);
    host::LoadedFrame* loaded = Loaded(frame);
    if (!EnterFrameCall("FX_DeleteEXENTRY", frame, loaded)) return 0;
    if (!loaded || !CountsSound(frame) || count <= 0 || index < 0 || index > frame->entryCount ||
        count > frame->entryCount - index)
        return 0;
    const int32_t n = frame->entryCount;
    const EXENTRY* old = FrameEntries(frame);
    EXENTRY* moved = NewEntries(size_t(n - count));
    std::copy(old, old + index, moved);
    std::copy(old + index + count, old + n, moved + index);
    SetEntries(frame, moved, n - count);
    ShiftTuplets(frame, index, -count);
    return 1;
}

// A frame's duration: the sum of what its entries sound, tuplets' ratios applied.
int32_t WINAPI host_FX_GetTGFDuration(const EXTGF2005a* frame, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetTGFDuration", version);
    EXTGF2005a* key = const_cast<EXTGF2005a*>(frame);
    host::LoadedFrame* loaded = Loaded(key);
    if (!EnterFrameCall("FX_GetTGFDuration", frame, loaded)) return 0;
    if (!loaded || !CountsSound(key)) return 0;
    return host::SoundingDuration(FrameEntries(frame), frame->entryCount, FrameTuplets(frame), frame->tupletCount);
}
}
