// Root of every framework object, and the data-record object that mirrors one host record.
#pragma once
#include <cstdint>

class __FCBase {
public:
    __FCBase() = default;
    __FCBase(const __FCBase&) = default;
    __FCBase& operator=(const __FCBase&) = default;

    virtual const char* ClassName() const { return "__FCBase"; }
    virtual bool IsIdentical(__FCBase* other);
    // Objects held through a base pointer (collections, caches) are destroyed through it.
    virtual ~__FCBase() = default;

    void* GetUserData() const { return userData_; }
    void SetUserData(void* data) { userData_ = data; }

    // Flag helpers for words inside packed record buffers (any alignment).
    static void Set16BitFlag(unsigned short* word, unsigned short mask, bool set);
    static void Set32BitFlag(unsigned long* word, unsigned long mask, bool set);

private:
    void* userData_ = nullptr;
    uint32_t secondWord_ = 0;  // zero at construction; not used otherwise
};

// Bit helpers on 32-bit fields of packed records, built on Set32BitFlag.
void SetRecordFlag32(void* word, uint32_t mask, bool set);
bool RecordFlag32(const void* word, uint32_t mask);
