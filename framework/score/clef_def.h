// The host's clef definitions, global records numbered from 0. The framework reads the
// displacement offset (the pitch operations add it to a note's displacement) and carries the
// rest of the record unchanged.
#pragma once
#include "abi/clef_records.h"
#include "framework/core/key_schemes.h"

class FCClefDef : public __FCGlobals {
public:
    static constexpr int32_t kRecordSize = 18;

    FCClefDef() = default;
    const char* ClassName() const override { return "FCClefDef"; }
    uint32_t Tag() override { return FX_CLEFDEF_TAG; }
    int32_t DataSizeLoad() override { return kRecordSize; }
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new FCClefDef; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    short GetDisplacementOffset() const;

private:
    uint8_t record_[kRecordSize] = {};
};
