// The clipboard of music: copy or cut the entries of a region's cells into a clip named by a
// token, paste a held clip into another region, dispose of the token.
#include <algorithm>
#include <string>
#include "abi/constants.h"

#include "host/contract.h"
#include "host/host.h"
#include "host/services.h"

using host::TheHost;

namespace {

// A region the document can answer for: measures and slots inside the document, in order.
bool RegionSound(const host::Document& d, const EREGION& r) {
    if (r.startMeas < 1 || r.endMeas < r.startMeas || r.endMeas > d.MeasureCount()) return false;
    if (r.startSlot < 1 || r.endSlot < r.startSlot) return false;
    for (int s = r.startSlot; s <= r.endSlot; ++s)
        if (d.SlotToStaff(s, r.startInstList) <= 0) return false;
    return true;
}

bool PositionInside(const EREGION& r, int measure, int32_t position) {
    if (measure == r.startMeas && position < r.startPos) return false;
    if (measure == r.endMeas && position > r.endPos) return false;
    return true;
}

std::string Describe(const EREGION& r) {
    return "measures=" + std::to_string(r.startMeas) + ".." + std::to_string(r.endMeas) +
           " slots=" + std::to_string(r.startSlot) + ".." + std::to_string(r.endSlot);
}

// The two fields after the region in a copy request are 1 in every call.
void RequireRequestFields(const char* service, const EREGIONCOPY* request, const std::string& detail) {
    if (!request) return;
    host::contract::RequireRange(service, request->first, 1, 1, "the copy request's first field",
                                 [&] { return detail; });
    host::contract::RequireRange(service, request->second, 1, 1, "the copy request's second field",
                                 [&] { return detail; });
}

}  // namespace

extern "C" {

// Mode 1 copies, mode 2 cuts (the copied entries leave the document). Result: the clip's
// token, 0 on failure. The clip keeps each cell relative to the region's first slot and
// measure, with the entries' positions as they stand in their measures.
uint32_t WINAPI host_FX_CopyCutMusic(EREGIONCOPY* request, int32_t mode, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_CopyCutMusic", version);
    const std::string detail = request ? Describe(request->region) + " mode=" + std::to_string(mode) : "null";
    host::contract::RequirePointer("FX_CopyCutMusic", request, "copy request", [&] { return detail; });
    host::contract::RequireRange("FX_CopyCutMusic", mode, 1, 2, "the mode (1 copy, 2 cut)", [&] { return detail; });
    RequireRequestFields("FX_CopyCutMusic", request, detail);
    if (!TheHost().Enter("FX_CopyCutMusic", detail) || !request || (mode != FX_CLIP_COPY && mode != FX_CLIP_CUT))
        return 0;
    host::Document& d = TheHost().Current();
    const EREGION r = request->region;
    if (!RegionSound(d, r)) return 0;

    host::Clip clip;
    clip.slots = r.endSlot - r.startSlot + 1;
    clip.measures = r.endMeas - r.startMeas + 1;
    for (int m = r.startMeas; m <= r.endMeas; ++m) {
        for (int s = r.startSlot; s <= r.endSlot; ++s) {
            const int16_t staff = d.SlotToStaff(s, r.startInstList);
            for (int layer = 0; layer < TheHost().maxLayers; ++layer) {
                auto it = d.frames.find(host::FrameId{staff, int16_t(m), int16_t(layer)});
                if (it == d.frames.end()) continue;
                std::vector<EXENTRY>& entries = it->second.entries;
                host::Frame& held =
                    clip.frames[host::FrameId{int16_t(s - r.startSlot), int16_t(m - r.startMeas), int16_t(layer)}];
                for (const EXENTRY& e : entries)
                    if (PositionInside(r, m, e.position)) held.entries.push_back(e);
                if (mode == 2) {
                    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                                 [&](const EXENTRY& e) { return PositionInside(r, m, e.position); }),
                                  entries.end());
                    // Tuplets of a cut cell would point at entries that are gone.
                    it->second.tuplets.clear();
                }
            }
        }
    }
    const uint32_t token = TheHost().nextClipToken++;
    TheHost().clips[token] = std::move(clip);
    return token;
}

// Pastes a held clip with its first cell at the destination's first slot and measure. The
// pasted entries are merged by position into the frames there and numbered anew; cells of the
// clip that fall outside the document are left out. Result 1 on success, 0 for an unknown
// token or an unsound destination. The token stays valid.
uint8_t WINAPI host_FX_InsertMergeMusic(uint32_t token, EREGIONCOPY* request, uint32_t merge, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_InsertMergeMusic", version);
    const std::string detail = "token=" + std::to_string(token) + " merge=" + std::to_string(merge) +
                               (request ? " " + Describe(request->region) : "");
    host::contract::RequirePointer("FX_InsertMergeMusic", request, "copy request", [&] { return detail; });
    RequireRequestFields("FX_InsertMergeMusic", request, detail);
    if (!TheHost().Enter("FX_InsertMergeMusic", detail) || !request) return 0;
    auto clip = TheHost().clips.find(token);
    if (clip == TheHost().clips.end()) return 0;
    host::Document& d = TheHost().Current();
    const EREGION r = request->region;
    if (r.startMeas < 1 || r.startMeas > d.MeasureCount() || d.SlotToStaff(r.startSlot, r.startInstList) <= 0) return 0;
    for (const auto& [at, source] : clip->second.frames) {
        const int16_t staff = d.SlotToStaff(r.startSlot + at.staff, r.startInstList);
        const host::FrameId id{staff, int16_t(r.startMeas + at.measure), at.layer};
        host::Frame* target = d.FrameAt(id, TheHost().maxLayers);
        if (!target) continue;
        for (EXENTRY e : source.entries) {
            e.entryNumber = d.nextEntryNumber++;
            const int32_t position = e.position;
            auto place = std::upper_bound(target->entries.begin(), target->entries.end(), position,
                                          [](int32_t p, const EXENTRY& x) { return p < x.position; });
            target->entries.insert(place, e);
        }
    }
    return 1;
}

uint8_t WINAPI host_FX_DisposeFinClipFileToken(uint32_t token, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_DisposeFinClipFileToken", version);
    if (!TheHost().Enter("FX_DisposeFinClipFileToken", "token=" + std::to_string(token))) return 0;
    return TheHost().clips.erase(token) ? 1 : 0;
}
}
