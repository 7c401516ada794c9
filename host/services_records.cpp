// The record store: records by tag and 8-byte key.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "abi/detail_records.h"
#include "host/contract.h"
#include "host/host.h"
#include "host/score_records.h"
#include "host/services.h"
#include "host/text_records.h"
#include "host/tuplets.h"

using host::RecordId;
using host::TheHost;
using host::contract::CheckRecordCall;
using host::contract::RecordCall;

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

// After the detail record `deleted` is gone: the records of the same entry (or cell) with higher
// incident numbers move down by one, so that the incidents stay a run from 0 without a gap.
void CloseIncidentGap(const RecordId& deleted) {
    auto& records = Records();
    const int16_t gap = int16_t(deleted.Word(2));
    RecordId from = deleted;
    from.SetWord(2, 0);
    std::vector<RecordId> above;  // in key order: incidents 0..0x7FFF, then the negative ones
    for (auto it = records.lower_bound(from);
         it != records.end() && it->first.tag == deleted.tag && it->first.Word(0) == deleted.Word(0) &&
         it->first.Word(1) == deleted.Word(1);
         ++it)
        if (int16_t(it->first.Word(2)) > gap && it->first.Word(3) == deleted.Word(3)) above.push_back(it->first);
    for (const RecordId& id : above) {
        RecordId lower = id;
        lower.SetWord(2, uint16_t(int16_t(id.Word(2)) - 1));
        records[lower] = std::move(records[id]);
        records.erase(id);
    }
}

}  // namespace

extern "C" {

int16_t WINAPI host_FX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    const host::ServiceScope scope;
    const int32_t asked = buffer && size ? *size : -1;
    const auto arguments = [&] { return Describe(tag, key, asked, version); };
    CheckRecordCall("FX_LoadEData", buffer ? RecordCall::Load : RecordCall::SizeOnly, tag, key, buffer, size, 0,
                    version, arguments);
    if (!TheHost().EnterWith("FX_LoadEData", arguments) || !key || !size) return 0;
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
    host::contract::CheckLoadTakesRecord("FX_LoadEData", *size, stored, arguments);
    // Never write past the caller's capacity; report what was copied.
    const int32_t n = std::max(0, std::min(*size, stored));
    if (n > 0) std::memcpy(buffer, record->data(), size_t(n));  // an empty record has no data pointer
    *size = n;
    return 1;
}

int16_t WINAPI host_FX_SaveEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    const auto arguments = [&] { return Describe(tag, key, size, version); };
    CheckRecordCall("FX_SaveEData", RecordCall::Save, tag, key, buffer, nullptr, size, version, arguments);
    if (!TheHost().EnterWith("FX_SaveEData", arguments) || !key || !buffer || size <= 0) return 0;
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
    const auto arguments = [&] { return Describe(tag, key, size, version); };
    CheckRecordCall("FX_CreateEData", RecordCall::Create, tag, key, buffer, nullptr, size, version, arguments);
    if (!TheHost().EnterWith("FX_CreateEData", arguments) || !key || !buffer || size <= 0) return 0;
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
    const auto arguments = [&] { return Describe(tag, key, 0, version); };
    CheckRecordCall("FX_DeleteEData", RecordCall::Other, tag, key, nullptr, nullptr, 0, version, arguments);
    if (!TheHost().EnterWith("FX_DeleteEData", arguments) || !key) return 0;
    const RecordId id = host::MakeRecordId(tag, key);
    if (!Records().erase(id)) return 0;
    if (host::contract::IsIncidentDetailTag(tag)) CloseIncidentGap(id);
    Changed(id);
    return 1;
}

int16_t WINAPI host_FX_NextEData(uint32_t tag, void* key, void*, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    const auto arguments = [&] { return Describe(tag, key, size, version); };
    CheckRecordCall("FX_NextEData", RecordCall::Other, tag, key, nullptr, nullptr, 0, version, arguments);
    if (!TheHost().EnterWith("FX_NextEData", arguments) || !key) return 0;
    auto it = Records().upper_bound(host::MakeRecordId(tag, key));
    if (it == Records().end() || it->first.tag != tag) return 0;
    std::memcpy(key, it->first.key.data(), 8);
    return 1;
}

int16_t WINAPI host_FX_PreviousEData(uint32_t tag, void* key, void*, int32_t size, uint32_t version) {
    const host::ServiceScope scope;
    const auto arguments = [&] { return Describe(tag, key, size, version); };
    CheckRecordCall("FX_PreviousEData", RecordCall::Other, tag, key, nullptr, nullptr, 0, version, arguments);
    if (!TheHost().EnterWith("FX_PreviousEData", arguments) || !key) return 0;
    auto it = Records().lower_bound(host::MakeRecordId(tag, key));
    if (it == Records().begin()) return 0;
    --it;
    if (it->first.tag != tag) return 0;
    std::memcpy(key, it->first.key.data(), 8);
    return 1;
}
}
