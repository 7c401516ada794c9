// A framework object holding one host data record: its bytes, its 8-byte key and the load,
// save, delete and clone protocol shared by all record classes.
#pragma once
#include <cstdint>
#include "abi/constants.h"

#include "framework/core/base.h"

class __FCBaseData : public __FCBase {
public:
    __FCBaseData() = default;
    __FCBaseData(const __FCBaseData&) = delete;
    __FCBaseData& operator=(const __FCBaseData&) = delete;

    const char* ClassName() const override { return "__FCBaseData"; }
    virtual uint32_t Tag() = 0;
    virtual uint32_t EnigmaVersion() { return FX_FRAMEWORK_VERSION; }
    virtual int32_t DataSizeLoad() = 0;
    virtual int32_t DataSizeSave() { return dataSize_; }
    virtual void* Allocate() = 0;
    virtual void Deallocate() {}
    virtual bool IsDynamicSize() { return false; }
    virtual __FCBaseData* CreateObject() = 0;
    virtual void CloneMemoryFrom(__FCBaseData* other);
    ~__FCBaseData() override = default;
    virtual bool Save();
    virtual bool LoadFirst() = 0;
    virtual bool LoadNext();

    bool LoadDataBlock();
    void CloneFrom(__FCBaseData* other);
    __FCBaseData* CreateClone();
    void ClearData();
    bool DeleteData();

    uint32_t GetCustomTag() const { return customTag_; }
    void SetCustomTag(uint32_t tag) { customTag_ = tag; }
    void* GetDataPtr() const { return data_; }
    int32_t GetDataSize() const { return dataSize_; }
    uint8_t* GetKey() { return key_; }
    const uint8_t* GetKey() const { return key_; }

    // Key parts as little-endian 16-bit words (0 to 3) and the 32-bit entry number (bytes 0-3).
    uint16_t KeyWord(int index) const;
    void SetKeyWord(int index, uint16_t value);
    uint32_t KeyLong() const;
    void SetKeyLong(uint32_t value);

protected:
    void SetDataPtr(void* data) { data_ = static_cast<uint8_t*>(data); }
    void SetDataSize(int32_t size) { dataSize_ = size; }
    // Copies `size` bytes of another object's embedded record into `own` and holds them.
    void CloneEmbedded(const void* otherRecord, void* own, int32_t size);
    // Creates the record under the current key with FX_CreateEData (the host fills in the key parts set to -1).
    bool CreateUnderKey();

private:
    uint32_t customTag_ = 0;
    uint8_t* data_ = nullptr;
    int32_t dataSize_ = 0;
    uint8_t key_[8] = {};
};
