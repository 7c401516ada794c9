// FX_LoadEData and FX_SaveEData over random documents of older 12-byte records (random items,
// incidents and sizes), with mapped and unmapped preference tags, any record number, any
// buffer capacity and any version. Buffers are heap blocks of exactly their capacity, so the
// sanitizer sees every write beyond it.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "hostcall/records.h"

namespace {

// Preference tags with a field map or a run map, one without a map ('pfGE') and a record
// kind with version correction ('MSOM', the measure).
const uint32_t kTags[] = {0x70665046, 0x70664558, 0x7066504C, 0x70665353, 0x70665042, 0x70665250, 0x70664D53,
                          0x70665349, 0x70664450, 0x70664744, 0x70664747, 0x70664762, 0x70664764, 0x70664773,
                          0x70664D4D, 0x70664E44, 0x70664E64, 0x70665343, 0x7066534E, 0x70665350, 0x7066536C,
                          0x70665443, 0x70665449, 0x70665458, 0x70665470, 0x70665473, 0x70664745, 0x534F4D53};

// The two table bytes of the older records the maps read.
const char* const kOlder[] = {"14", "17", "77", "FI", "12", "36", "41", "79", "88", "98", "80", "91",
                              "25", "04", "66", "52", "40", "94", "26", "86", "84", "78", "85", "90"};

const uint32_t kVersions[] = {0, 0x08000000, 0x09000000, 0x0A000000, 0x0F000200, 0xFFFFFFFF};

void AddOlderRecords(FuzzedDataProvider& in, host::Document& d) {
    const int n = in.ConsumeIntegralInRange(0, 64);
    for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        const char* two = in.PickValueInArray(kOlder);
        const uint32_t tag = 0x6F740000u | (uint32_t(uint8_t(two[0])) << 8) | uint8_t(two[1]);
        const int16_t item = in.ConsumeBool() ? int16_t(-2) : int16_t(in.ConsumeIntegralInRange(-3, 13));
        const int16_t incident = int16_t(in.ConsumeIntegralInRange(-1, 130));
        std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeBool() ? 12 : in.ConsumeIntegralInRange(0, 40));
        d.records[host::MakeRecordId(tag, item, incident)] = bytes;
    }
}

int32_t Capacity(FuzzedDataProvider& in) {
    static const int32_t kEdges[] = {-1, 0, 1, 11, 12, 13, 14, 23, 47, 48, 54, 96, 103, 104, 105, 132, 1 << 30};
    return in.ConsumeBool() ? in.PickValueInArray(kEdges) : in.ConsumeIntegralInRange(-8, 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    host::Host& h = fuzz::FreshHost();
    AddOlderRecords(in, h.Current());

    const int ops = in.ConsumeIntegralInRange(1, 8);
    for (int op = 0; op < ops && in.remaining_bytes() > 0; ++op) {
        const uint32_t tag = in.ConsumeBool() ? in.PickValueInArray(kTags) : in.ConsumeIntegral<uint32_t>();
        uint8_t key[8] = {};
        const int16_t record = in.ConsumeBool() ? int16_t(in.ConsumeIntegralInRange(-1, 130)) : fuzz::EdgyInt16(in);
        StoreAt<int16_t>(key, record);
        if (in.ConsumeBool()) StoreAt<int16_t>(key + 2, fuzz::EdgyInt16(in));
        const uint32_t version = in.ConsumeBool() ? in.PickValueInArray(kVersions) : in.ConsumeIntegral<uint32_t>();
        // Capacities past a few kilobytes are only claimed, never allocated: a null buffer then.
        int32_t capacity = Capacity(in);
        const bool real = capacity >= 0 && capacity <= 4096;
        std::unique_ptr<uint8_t[]> buffer(real ? new uint8_t[size_t(capacity) + (capacity == 0)] : nullptr);

        switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: {  // load into a buffer of this capacity
            if (!buffer) break;
            int32_t got = capacity;
            if (FX_LoadEData(tag, key, buffer.get(), &got, version)) fuzz::Require(got >= 0 && got <= capacity);
            break;
        }
        case 1: {  // ask for the size alone
            int32_t got = capacity;
            FX_LoadEData(tag, key, nullptr, &got, version);
            break;
        }
        default: {  // save this many bytes
            if (!buffer) break;
            std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(size_t(capacity));
            bytes.resize(size_t(capacity));
            if (capacity) std::memcpy(buffer.get(), bytes.data(), bytes.size());
            FX_SaveEData(tag, key, buffer.get(), capacity, version);
            break;
        }
        }
    }
    return 0;
}
