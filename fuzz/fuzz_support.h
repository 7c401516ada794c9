// Shared pieces of the fuzz targets: the in-process host, installed once per process, and
// small random documents drawn from the fuzzer's bytes.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/builder.h"
#include "host/host.h"
#include "platform/registry.h"

namespace fuzz {

// A fresh host for one input. The plug-in binds the host's functions once per process; their
// addresses stay the same across host resets, so the bindings stay valid.
inline host::Host& FreshHost() {
    static bool installed = false;
    host::Host& h = host::ResetHost();
    // No target reads the ordered call log; building it costs more than most inputs.
    h.logCalls = false;
    if (!installed) {
        platform::ResetRegistry();
        host::Install("FINALE.EXE");
        installed = true;
    }
    return h;
}

// Releases what an input built: its host (documents, counts) and the message boxes the plug-in
// showed. An input then frees as much as it allocates, and libFuzzer skips the leak check that
// it otherwise runs after every input that allocates more than it frees: a scan of the whole
// heap, which grows with the corpus and took most of the time.
inline void EndInput() {
    host::ResetHost().logCalls = false;
    platform::ClearShown();
}

// Hands back the frames that a refused FX_FreeTGF left with the host, so they do not count as
// leaks of the next input.
inline void FreeOutstandingFrames(host::Host& h) {
    using FreeFn = void(WINAPI*)(EXTGF2005a*, uint32_t);
    FreeFn free = nullptr;
    for (const host::Service& s : host::Services())
        if (std::strcmp(s.name, "FX_FreeTGF") == 0) free = reinterpret_cast<FreeFn>(s.function);
    h.ClearLog();  // drops injected failures
    while (free && !h.loadedFrames.empty()) free(h.loadedFrames.begin()->first, 0);
}

// A 16-bit value biased towards the edges that break record walks.
inline int16_t EdgyInt16(FuzzedDataProvider& in) {
    static const int16_t kEdges[] = {0, 1, -1, 2, 11, 12, 13, 20, 21, 127, 128, 129, -2, 0x7FFF, -0x8000};
    if (in.ConsumeBool()) return in.PickValueInArray(kEdges);
    return in.ConsumeIntegral<int16_t>();
}

// An entry record: a plausible rest, note or chord most of the time, raw bytes otherwise
// (note counts outside 0 to 12, odd flags, any positions).
inline EXENTRY RandomEntry(FuzzedDataProvider& in, int32_t position) {
    EXENTRY e{};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:  // floating rest
        e = host::MakeRestEntry(position, int16_t(1024 >> in.ConsumeIntegralInRange(0, 3)));
        break;
    case 1: {  // note or chord
        e.duration = int16_t(1024 >> in.ConsumeIntegralInRange(0, 3));
        e.position = position;
        e.flags = FX_ENTRY_NOTE;
        e.noteCount = int16_t(in.ConsumeIntegralInRange(1, FX_MAX_NOTES));
        for (int i = 0; i < e.noteCount; ++i)
            e.notes[i] = host::MakeNote(int16_t(in.ConsumeIntegralInRange(-20, 20)), int16_t(i + 1));
        break;
    }
    case 2: {  // a rest in some other state: placed, concealed, with detail flags
        e = host::MakeRestEntry(position, int16_t(in.ConsumeIntegralInRange(0, 4096)));
        e.flags = in.ConsumeIntegral<uint32_t>() & ~FX_ENTRY_NOTE;
        e.noteCount = int16_t(in.ConsumeIntegralInRange(0, 2));
        for (int i = 0; i < e.noteCount; ++i)
            e.notes[i] = host::MakeNote(in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>());
        break;
    }
    default: {  // raw record
        std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(sizeof(EXENTRY));
        raw.resize(sizeof(EXENTRY));
        std::memcpy(&e, raw.data(), sizeof e);
        if (in.ConsumeBool()) e.noteCount = EdgyInt16(in);
        break;
    }
    }
    return e;
}

// A small random document: 1 to 4 staves (staff numbers not equal to slots), 1 to 4 measures,
// a layer count that may exceed what a cell can hold, random shown layers, frames of up to
// 6 entries and frame tuplet records whose entry index may lie outside the frame.
inline void RandomDocument(FuzzedDataProvider& in, host::Host& h, host::Document& d) {
    const int staves = in.ConsumeIntegralInRange(1, 4);
    const int measures = in.ConsumeIntegralInRange(1, 4);
    d.globalList.clear();
    for (int s = 0; s < staves; ++s) d.globalList.push_back(int16_t(in.ConsumeBool() ? s + 1 : 10 - s));
    host::Builder(d).Measures(measures).RestsFloat(in.ConsumeBool() || in.ConsumeBool());

    static const int kLayerCounts[] = {4, 4, 4, 1, 2, 0, 20, 21, 30, -1};
    h.maxLayers = in.PickValueInArray(kLayerCounts);
    h.shownLayers.assign(size_t(h.maxLayers > 0 ? h.maxLayers : 0), false);
    for (size_t i = 0; i < h.shownLayers.size(); ++i) h.shownLayers[i] = in.ConsumeIntegralInRange(0, 3) != 0;

    const int layers = h.maxLayers > 0 ? std::min(h.maxLayers, 24) : 1;
    const int frames = in.ConsumeIntegralInRange(0, 12);
    for (int f = 0; f < frames && in.remaining_bytes() > 0; ++f) {
        host::FrameId id{d.globalList[size_t(in.ConsumeIntegralInRange(0, staves - 1))],
                         int16_t(in.ConsumeIntegralInRange(1, measures)),
                         int16_t(in.ConsumeIntegralInRange(0, layers - 1))};
        host::Frame& frame = d.frames[id];
        const int count = in.ConsumeIntegralInRange(0, 6);
        int32_t position = 0;
        for (int i = 0; i < count; ++i) {
            EXENTRY e = RandomEntry(in, position);
            if (e.entryNumber == 0) e.entryNumber = d.nextEntryNumber++;
            position += e.duration > 0 ? e.duration : 0;
            frame.entries.push_back(e);
        }
        const int tuplets = in.ConsumeIntegralInRange(0, 2);
        for (int t = 0; t < tuplets; ++t) {
            FRAMETUPLET tuplet{};
            tuplet.entryIndex = EdgyInt16(in);
            tuplet.tupletNumber = EdgyInt16(in);
            frame.tuplets.push_back(tuplet);
        }
    }
}

// A selection over the document: mostly sound, sometimes reversed, negative, huge or partial.
inline EREGION RandomSelection(FuzzedDataProvider& in, const host::Document& d) {
    EREGION r = d.WholeDocument();
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: break;
    case 1:  // inside the document, cut inside its first and last measure
        r.startSlot = int16_t(in.ConsumeIntegralInRange(1, int(d.globalList.size())));
        r.endSlot = int16_t(in.ConsumeIntegralInRange(int(r.startSlot), int(d.globalList.size())));
        r.startMeas = int16_t(in.ConsumeIntegralInRange(1, d.MeasureCount()));
        r.endMeas = int16_t(in.ConsumeIntegralInRange(int(r.startMeas), d.MeasureCount()));
        r.startPos = in.ConsumeIntegralInRange(0, 4096);
        r.endPos = in.ConsumeBool() ? FX_REGION_END_OF_MEASURE : in.ConsumeIntegralInRange(0, 4096);
        break;
    case 2:  // reversed
        r.startSlot = int16_t(d.globalList.size());
        r.endSlot = 1;
        r.startMeas = int16_t(d.MeasureCount());
        r.endMeas = 1;
        r.startPos = 2048;
        r.endPos = 0;
        break;
    default: {  // anything
        std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(sizeof r);
        raw.resize(sizeof r);
        std::memcpy(&r, raw.data(), sizeof r);
        // Keep walks bounded in time: measures and slots reach well past the document's few
        // (and below zero) but no further, so that a walk costs at most a few hundred cells.
        r.startMeas = int16_t(r.startMeas % 40);
        r.endMeas = int16_t(r.endMeas % 40);
        r.startSlot = int16_t(r.startSlot % 10);
        r.endSlot = int16_t(r.endSlot % 10);
        break;
    }
    }
    return r;
}

// Aborts (a finding for the fuzzer) when a condition the code must keep does not hold.
inline void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzz
