// The six exports. Each is a one-line forwarder behind a catch-all: no C++ exception may
// unwind through the host's stdcall frame. An exception leaves the score as the host had it
// before the failing cell (a cell reaches the document only when it is saved, and the cell's
// frames are handed back by its destructor during unwinding) and gives the entry point's
// failure result.
#include "plugin/entry_points.h"

#include <cstring>

#include "hostcall/version.h"
#include "plugin/commands.h"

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

int32_t Init(uint32_t* flags) {
    if (flags) *flags |= 1u;
    return 1;
}

int32_t Enumerate(int32_t index, FX_COMMAND_RECORD* record) {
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

// Both commands are always available.
int32_t MenuStatus() { return 1; }

// Nothing is held, so nothing is released.
void Terminate() {}

// Runs an entry point's body; any exception gives `failure` instead.
template <typename R, typename Body>
R Guarded(R failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void Guarded(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

extern "C" {

uint32_t WINAPI FinaleExtensionVersion(uint32_t hostVersion) {
    return Guarded(0u, [&] { return SetFinaleFrameworkVersion(hostVersion); });
}

int32_t WINAPI FinaleExtensionInit(int32_t, uint32_t* flags) {
    return Guarded(0, [&] { return Init(flags); });
}

int32_t WINAPI FinaleExtensionEnumerate(int32_t, int32_t index, FX_COMMAND_RECORD* record) {
    return Guarded(0, [&] { return Enumerate(index, record); });
}

int32_t WINAPI FinaleExtensionGetMenuStatus(int32_t) {
    return Guarded(1, [] { return MenuStatus(); });
}

void WINAPI FinaleExtensionTerminate(int32_t) {
    Guarded([] { Terminate(); });
}

int32_t WINAPI FinaleExtensionInvoke(uint32_t window, int32_t command, const void* selection, int32_t) {
    return Guarded(0, [&] { return RunRestCommand(window, command, selection); });
}
}
