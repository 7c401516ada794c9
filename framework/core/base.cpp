/*
 * Sets, clears and tests flag bits in record words by copying the word out with memcpy, changing
 * the copy and writing it back, so the word needs no alignment.
 */
#include "framework/core/base.h"

#include <cstring>

bool __FCBase::IsIdentical(__FCBase*) { return true; }

// Bits outside the mask survive: word 0x0005 with mask 0x0004 becomes 0x0001 when cleared.
void __FCBase::Set16BitFlag(unsigned short* word, unsigned short mask, bool set) {
    unsigned short value;
    std::memcpy(&value, word, sizeof value);
    value = set ? static_cast<unsigned short>(value | mask) : static_cast<unsigned short>(value & ~mask);
    std::memcpy(word, &value, sizeof value);
}

void __FCBase::Set32BitFlag(unsigned long* word, unsigned long mask, bool set) {
    uint32_t value;
    std::memcpy(&value, word, sizeof value);
    value = set ? static_cast<uint32_t>(value | mask) : static_cast<uint32_t>(value & ~mask);
    std::memcpy(word, &value, sizeof value);
}

static_assert(sizeof(unsigned long) == 4, "record flag words are 32-bit");

void SetRecordFlag32(void* word, uint32_t mask, bool set) {
    __FCBase::Set32BitFlag(static_cast<unsigned long*>(word), mask, set);
}

// True when at least one bit of the mask is set: word 0x2 with mask 0x6 gives true.
bool RecordFlag32(const void* word, uint32_t mask) {
    uint32_t value;
    std::memcpy(&value, word, sizeof value);
    return (value & mask) != 0;
}
