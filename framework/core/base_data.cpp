/*
 * Moves one record between an object and the host: each host call gets the tag, the key and the
 * version, while the bytes sit in data_ with their length in dataSize_. Derived classes supply the
 * tag, the buffer and the load size. A walk moves the key through the host and then loads under
 * it. A size of zero marks an object without data, which Save refuses.
 */
#include "framework/core/base_data.h"

#include <cstring>

#include "hostcall/records.h"

void __FCBaseData::CloneMemoryFrom(__FCBaseData* other) {
    if (other == this || other->dataSize_ <= 0) return;
    // A heap record already held would be lost: free it first, as a load does.
    if (data_ && IsDynamicSize()) ClearData();
    dataSize_ = other->dataSize_;
    data_ = new uint8_t[dataSize_];
    std::memcpy(data_, other->data_, dataSize_);
}

bool __FCBaseData::Save() {
    if (dataSize_ <= 0) return false;
    const uint32_t version = EnigmaVersion();
    const int32_t size = DataSizeSave();
    const uint32_t tag = Tag();
    return FX_SaveEData(tag, key_, data_, size, version) != 0;
}

bool __FCBaseData::LoadNext() {
    const uint32_t version = EnigmaVersion();
    const uint32_t tag = Tag();
    // The host gets no buffer here: the call only moves key_ on to the next record, and
    // LoadDataBlock then reads the bytes under that key.
    if (FX_NextEData(tag, key_, nullptr, 0, version) == 0) return false;
    return LoadDataBlock();
}

bool __FCBaseData::LoadDataBlock() {
    // A dynamic record's buffer is dropped because the next record may need another size; a
    // fixed-size object keeps its buffer from load to load.
    if (data_ && IsDynamicSize()) ClearData();
    if (!data_) data_ = static_cast<uint8_t*>(Allocate());
    int32_t size = DataSizeLoad();
    const uint32_t version = EnigmaVersion();
    const uint32_t tag = Tag();
    if (FX_LoadEData(tag, key_, data_, &size, version) != 0) {
        dataSize_ = size;
        return true;
    }
    // The buffer stays allocated after a failed load; only the zero size tells that its bytes no
    // longer count.
    dataSize_ = 0;
    return false;
}

void __FCBaseData::CloneFrom(__FCBaseData* other) {
    if (other == this) return;  // already a copy of itself (and memcpy must not overlap)
    std::memcpy(key_, other->key_, sizeof key_);
    customTag_ = other->customTag_;
    CloneMemoryFrom(other);
}

__FCBaseData* __FCBaseData::CreateClone() {
    __FCBaseData* clone = CreateObject();
    clone->CloneFrom(this);
    return clone;
}

void __FCBaseData::ClearData() {
    // Deallocate must run while data_ is still set, since an override may need the pointer to free
    // the buffer.
    Deallocate();
    data_ = nullptr;
    dataSize_ = 0;
}

bool __FCBaseData::DeleteData() {
    const uint32_t version = EnigmaVersion();
    const uint32_t tag = Tag();
    return FX_DeleteEData(tag, key_, version) != 0;
}

uint16_t __FCBaseData::KeyWord(int index) const {
    uint16_t value;
    // Index 2, for example, reads key bytes 4 and 5.
    std::memcpy(&value, key_ + 2 * index, sizeof value);
    return value;
}

void __FCBaseData::SetKeyWord(int index, uint16_t value) { std::memcpy(key_ + 2 * index, &value, sizeof value); }

uint32_t __FCBaseData::KeyLong() const {
    uint32_t value;
    std::memcpy(&value, key_, sizeof value);
    return value;
}

void __FCBaseData::SetKeyLong(uint32_t value) { std::memcpy(key_, &value, sizeof value); }

// Makes no heap buffer: data_ ends up pointing at `own`. A record cloned onto itself skips the
// copy, because memcpy must not overlap.
void __FCBaseData::CloneEmbedded(const void* otherRecord, void* own, int32_t size) {
    if (otherRecord != own) std::memcpy(own, otherRecord, size);
    data_ = static_cast<uint8_t*>(own);
    dataSize_ = size;
}

bool __FCBaseData::CreateUnderKey() {
    const uint32_t version = EnigmaVersion();
    const int32_t size = DataSizeSave();
    const uint32_t tag = Tag();
    return FX_CreateEData(tag, key_, data_, size, version) != 0;
}
