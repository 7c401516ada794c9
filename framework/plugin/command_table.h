// The glue between a plug-in's commands and the host's six entry points. A plug-in lists its
// commands once, in a table, and defines its exports with FX_PLUGIN_ENTRY_POINTS(table) in one
// source file; enumeration, invocation and the other entry points are answered from the table
// here, each behind a catch-all, so that no exception ever unwinds into the host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/entry_points.h"
#include "abi/region_records.h"

// One menu command. The texts are copied into the host's command record, whose fields hold
// 63 characters and their closing zero. `invoke` runs the command on the host's selection
// during the call (read it, do not keep it): 1 when it ran, 0 when it was refused or failed.
// It may throw; the glue shows the exception's text in an error alert and answers 0.
struct FCPluginCommand {
    const char* fullName;
    const char* description;
    const char* shortName;
    int32_t (*invoke)(uint32_t window, const EREGION& selection);
};

// A plug-in's commands in menu order: the host's command index i is row i.
struct FCPluginCommands {
    const FCPluginCommand* rows;
    int count;
};

// The caption of the error alert the glue shows when a command throws or has no function;
// its text names the command (see FCPluginInvoke). The validator looks for this caption.
#define FX_GLUE_ALERT_CAPTION "Plug-in error"

// Compile-time checks of a command table: each finds the first row with a fault (-1: none).
namespace fx_command_table {

constexpr size_t Length(const char* s) {
    size_t n = 0;
    while (s && s[n]) ++n;
    return n;
}
constexpr bool Same(const char* a, const char* b) {
    if (!a || !b) return false;
    size_t i = 0;
    for (; a[i] && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}
// The longest text a field of the command record holds with its closing zero.
constexpr size_t kMaxText = sizeof(FX_COMMAND_RECORD::fullName) - 1;

template <size_t N>
constexpr int EmptyName(const FCPluginCommand (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (Length(rows[i].fullName) == 0 || Length(rows[i].shortName) == 0) return int(i);
    return -1;
}
template <size_t N>
constexpr int DuplicateName(const FCPluginCommand (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < i; ++j)
            if (Same(rows[i].fullName, rows[j].fullName) || Same(rows[i].shortName, rows[j].shortName)) return int(i);
    return -1;
}
template <size_t N>
constexpr int TooLong(const FCPluginCommand (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (Length(rows[i].fullName) > kMaxText || Length(rows[i].description) > kMaxText ||
            Length(rows[i].shortName) > kMaxText)
            return int(i);
    return -1;
}
template <size_t N>
constexpr int NullFunction(const FCPluginCommand (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        // A build that keeps null-pointer checks (the sanitizers') cannot compare the address
        // of a function defined elsewhere with null at compile time: such a row is taken as
        // having its function, and a null one is still caught.
        if (__builtin_constant_p(rows[i].invoke == nullptr) && rows[i].invoke == nullptr) return int(i);
    return -1;
}

// Each names the faulty row in its template argument, which the compiler's message shows.
template <int Row>
struct EmptyNameInRow {
    static_assert(Row < 0, "command table: this row's full name or short name is empty");
};
template <int Row>
struct NameOfAnEarlierRowInRow {
    static_assert(Row < 0, "command table: this row's full name or short name is that of an earlier row");
};
template <int Row>
struct TextLongerThan63CharactersInRow {
    static_assert(Row < 0, "command table: a text of this row does not fit its 64-byte field with the closing zero");
};
template <int Row>
struct NullFunctionInRow {
    static_assert(Row < 0, "command table: this row has no function (invoke is null)");
};

}  // namespace fx_command_table

// The table of an array of rows with static storage (a constexpr array at namespace scope),
// checked when it is compiled: every full and short name given and unique, every text within
// its field with the closing zero, every row with a function.
//     constexpr FCPluginCommand kRows[] = {...};
//     constexpr FCPluginCommands kCommands = FCMakePluginCommands<kRows>();
template <const auto& Rows>
constexpr FCPluginCommands FCMakePluginCommands() {
    using namespace fx_command_table;
    // Naming a check's class instantiates it, and with it its static_assert.
    static_assert(sizeof(EmptyNameInRow<EmptyName(Rows)>) > 0);
    static_assert(sizeof(NameOfAnEarlierRowInRow<DuplicateName(Rows)>) > 0);
    static_assert(sizeof(TextLongerThan63CharactersInRow<TooLong(Rows)>) > 0);
    static_assert(sizeof(NullFunctionInRow<NullFunction(Rows)>) > 0);
    return FCPluginCommands{Rows, int(sizeof Rows / sizeof Rows[0])};
}

// The entry points' work. Only the low 16 bits of a command index count, as a signed number.
// Enumerate: index 0 or less gives row 0, an index below the count its row (1), and the list
// ends at the count (0, the record untouched). Invoke: a null selection runs nothing (0); an
// index outside the table runs row 0, as enumeration hands row 0 out for a negative index. A
// command that throws, or a row without a function, gives 0 and an error alert (caption
// FX_GLUE_ALERT_CAPTION) whose text names the command and, for an exception, its text.
uint32_t FCPluginVersion(uint32_t hostVersion) noexcept;
int32_t FCPluginInit(uint32_t* flags) noexcept;
int32_t FCPluginEnumerate(const FCPluginCommands& commands, int32_t index, FX_COMMAND_RECORD* record) noexcept;
int32_t FCPluginMenuStatus() noexcept;
void FCPluginTerminate() noexcept;
int32_t FCPluginInvoke(const FCPluginCommands& commands, uint32_t window, int32_t command,
                       const void* selection) noexcept;

// Defines the six exports of a plug-in from its command table (an FCPluginCommands). Use it
// once, in one source file of the plug-in, outside any namespace.
#define FX_PLUGIN_ENTRY_POINTS(commands)                                                                               \
    extern "C" {                                                                                                       \
    uint32_t WINAPI FinaleExtensionVersion(uint32_t hostVersion) { return FCPluginVersion(hostVersion); }              \
    int32_t WINAPI FinaleExtensionInit(int32_t, uint32_t* flags) { return FCPluginInit(flags); }                       \
    int32_t WINAPI FinaleExtensionEnumerate(int32_t, int32_t index, FX_COMMAND_RECORD* record) {                       \
        return FCPluginEnumerate(commands, index, record);                                                             \
    }                                                                                                                  \
    int32_t WINAPI FinaleExtensionGetMenuStatus(int32_t) { return FCPluginMenuStatus(); }                              \
    void WINAPI FinaleExtensionTerminate(int32_t) { FCPluginTerminate(); }                                             \
    int32_t WINAPI FinaleExtensionInvoke(uint32_t window, int32_t command, const void* selection, int32_t) {           \
        return FCPluginInvoke(commands, window, command, selection);                                                   \
    }                                                                                                                  \
    }
