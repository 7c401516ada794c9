#include "plugin/entry_points.h"

#include <cstring>

#include "hostcall/version.h"

namespace {

struct CommandRow {
    const char* fullName;
    const char* description;
    const char* shortName;
};

// Index 0 (and every negative index) conceals, index 1 reveals; the list ends at 2.
constexpr CommandRow kCommands[] = {
    {"ZQ Dudazur Uzido", "Removes rests visually without hiding them.", "Dudazur Uzido"},
    {"ZQ Rerere Vedir", "Redisplay rests that have been visually removed.", "Rerere Vedir"},
};

// Bounded copy that zero-fills the rest of the field.
void CopyField(char (&field)[64], const char* text) {
    const size_t n = strnlen(text, sizeof field);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, sizeof field - n);
}

}  // namespace

extern "C" {

uint32_t WINAPI FinaleExtensionVersion(uint32_t hostVersion) { return SetFinaleFrameworkVersion(hostVersion); }

int32_t WINAPI FinaleExtensionInit(int32_t, uint32_t* flags) {
    if (flags) *flags |= 1u;
    return 1;
}

int32_t WINAPI FinaleExtensionEnumerate(int32_t, int32_t index, FX_COMMAND_RECORD* record) {
    const int16_t which = static_cast<int16_t>(index & 0xFFFF);
    if (which >= 2 || !record) return 0;
    const CommandRow& row = kCommands[which <= 0 ? 0 : 1];
    CopyField(record->fullName, row.fullName);
    CopyField(record->description, row.description);
    CopyField(record->shortName, row.shortName);
    record->one = 1;
    record->zero = 0;
    return 1;
}

int32_t WINAPI FinaleExtensionGetMenuStatus(int32_t) { return 1; }

void WINAPI FinaleExtensionTerminate(int32_t) {}
}
