// The record store: records by tag and 8-byte key.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "abi/detail_records.h"
#include "host/host.h"
#include "host/score_records.h"
#include "host/services.h"
#include "host/text_records.h"
#include "host/tuplets.h"

using host::RecordId;
using host::TheHost;

namespace {

// "tag=6F743431 key=-2,0,0,0 size=12 version=0F000200": the size handed in (for loads the
// capacity, -1 for a size-only load) and the version, so tests can check what reached the host.
std::string Describe(uint32_t tag, const void* key, int32_t size, uint32_t version) {
    if (!key) return "";
    RecordId id = host::MakeRecordId(tag, key);
    char text[120];
    std::snprintf(text, sizeof text, "tag=%08X key=%d,%d,%d,%d size=%d version=%08X", unsigned(tag),
                  int16_t(id.Word(0)), int16_t(id.Word(1)), int16_t(id.Word(2)), int16_t(id.Word(3)), int(size),
                  unsigned(version));
    return text;
}

std::map<RecordId, std::vector<uint8_t>>& Records() { return TheHost().Current().records; }

// A tuplet record changed: its entry's frame tuplet records follow.
void Changed(const RecordId& id) {
    if (id.tag == FX_TUPLET_TAG)
        host::TupletRecordChanged(TheHost().Current(), uint32_t(id.Word(0)) | (uint32_t(id.Word(1)) << 16));
}

// Fills the key words that are 0xFFFF with free numbers: the first such word gets the smallest
// number (from 1 for word 0, from 0 otherwise) that no record of the tag uses together with the
// words already given; later wildcard words become 0.
bool ChooseKey(RecordId& id) {
    std::vector<int> wild;
    for (int i = 0; i < 4; ++i)
        if (id.Word(i) == 0xFFFF) wild.push_back(i);
    if (wild.empty()) return !Records().count(id);
    const int w = wild.front();
    for (int later : wild) id.SetWord(later, 0);
    std::set<uint16_t> used;
    auto& records = Records();
    for (auto it = records.lower_bound(RecordId{id.tag, {}}); it != records.end() && it->first.tag == id.tag; ++it) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            if (std::find(wild.begin(), wild.end(), i) == wild.end() && it->first.Word(i) != id.Word(i)) same = false;
        if (same) used.insert(it->first.Word(w));
    }
    for (uint32_t v = (w == 0 ? 1 : 0); v < 0xFFFF; ++v)
        if (!used.count(uint16_t(v))) {
            id.SetWord(w, uint16_t(v));
            return true;
        }
    return false;
}

}  // namespace

extern "C" {

int16_t WINAPI host_FX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    const host::ServiceScope scope;
    const int32_t asked = buffer && size ? *size : -1;
    if (!TheHost().EnterWith("FX_LoadEData", [&] { return Describe(tag, key, asked, version); }) || !key || !size)
        return 0;
    const std::vector<uint8_t>* record = nullptr;
    if (tag == FX_STAFFSPEC_TAG) {
        record = host::StaffRecordInEffect(TheHost().Current(), key);
    } else {
        auto it = Records().find(host::MakeRecordId(tag, key));
        if (it != Records().end()) record = &it->second;
    }
    if (!record) return 0;
    const int32_t stored = int32_t(record->size());
    if (!buffer) {
        *size = stored;
        return 1;
    }
    // Never write past the caller's capacity; report what was copied.
    const int32_t n = std::max(0, std::min(*size, stored));
    std::memcpy(buffer, record->data(), size_t(n));
    *size = n;
    return 1;
}

int16_t WINAPI host_FX_SaveEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    if (!TheHost().Enter("FX_SaveEData", Describe(tag, key, size, version)) || !key || !buffer || size <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const RecordId id = host::MakeRecordId(tag, key);
    std::vector<uint8_t>& stored = Records()[id];
    const host::TimeSignature before = host::TimeSignatureOf(stored);
    stored.assign(bytes, bytes + size);
    if (tag == FX_MEASURE_TAG) host::TimeSignatureSaved(TheHost().Current(), int16_t(id.Word(0)), before);
    Changed(id);
    return 1;
}

int16_t WINAPI host_FX_CreateEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    if (!TheHost().Enter("FX_CreateEData", Describe(tag, key, size, version)) || !key || !buffer || size <= 0) return 0;
    RecordId id = host::MakeRecordId(tag, key);
    if (!ChooseKey(id)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    Records()[id].assign(bytes, bytes + size);
    std::memcpy(key, id.key.data(), 8);
    Changed(id);
    return 1;
}

int16_t WINAPI host_FX_DeleteEData(uint32_t tag, void* key, uint32_t version) {
    const host::ServiceScope scope;
    if (!TheHost().Enter("FX_DeleteEData", Describe(tag, key, 0, version)) || !key) return 0;
    const RecordId id = host::MakeRecordId(tag, key);
    if (!Records().erase(id)) return 0;
    Changed(id);
    return 1;
}

int16_t WINAPI host_FX_NextEData(uint32_t tag, void* key, void*, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    if (!TheHost().Enter("FX_NextEData", Describe(tag, key, size, version)) || !key) return 0;
    auto it = Records().upper_bound(host::MakeRecordId(tag, key));
    if (it == Records().end() || it->first.tag != tag) return 0;
    std::memcpy(key, it->first.key.data(), 8);
    return 1;
}

int16_t WINAPI host_FX_PreviousEData(uint32_t tag, void* key, void*, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    if (!TheHost().Enter("FX_PreviousEData", Describe(tag, key, size, version)) || !key) return 0;
    auto it = Records().lower_bound(host::MakeRecordId(tag, key));
    if (it == Records().begin()) return 0;
    --it;
    if (it->first.tag != tag) return 0;
    std::memcpy(key, it->first.key.data(), 8);
    return 1;
}
}
