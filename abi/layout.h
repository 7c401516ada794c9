// Helpers for host record layouts: compile-time offset checks and unaligned field access.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#define FX_LAYOUT(type, field, offset)                                                                                 \
    static_assert(offsetof(type, field) == (offset), #type "." #field " must be at offset " #offset)
#define FX_SIZE(type, size) static_assert(sizeof(type) == (size), #type " must be " #size " bytes")

// Read and write little-endian values at any byte address (the host's records are packed,
// so fields are often misaligned; never dereference them as wider types).
template <typename T>
inline T LoadAt(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <typename T>
inline void StoreAt(void* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
