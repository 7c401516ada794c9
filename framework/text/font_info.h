// A font description (name, size, effects) that writes itself as the host's text tags.
#pragma once
#include <cstdint>

#include "framework/core/base.h"

class FCString;

class FCFontInfo : public __FCBase {
public:
    static constexpr int kNameCapacity = 256;  // bytes, with the terminating zero

    FCFontInfo();

    // '^font(name,4096)^size(n)^nfx(n)', replacing the content of `out`.
    void MakeEnigmaString(FCString* out) const;
    // The name of the host's font number; "Times New Roman" when the host has none.
    void SetNameByID(short font);
    // Same effect bits 0x01, 0x02, 0x04, 0x20, 0x40 and 0x80, same size and same name.
    bool IsIdenticalTo(const FCFontInfo* other) const;

    const char* GetName() const { return name_; }
    // Names longer than 255 bytes are cut at 255.
    void SetName(const char* name);
    short GetSize() const { return size_; }
    void SetSize(short size) { size_ = size; }
    uint16_t GetEffects() const { return effects_; }
    void SetEffects(uint16_t effects) { effects_ = effects; }

private:
    char name_[kNameCapacity] = {};
    short size_ = 12;
    uint16_t effects_ = 0;
};
