#include "framework/plugin/command_table.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "framework/services/ui.h"
#include "hostcall/version.h"

namespace {

// Bounded copy that zero-fills the rest of the field; a null text gives an empty field. A longer
// text is cut to 63 characters, so that the field always keeps its closing zero.
void CopyField(char (&field)[64], const char* text) {
    const size_t n = text ? strnlen(text, sizeof field - 1) : 0;
    if (n) std::memcpy(field, text, n);
    std::memset(field + n, 0, sizeof field - n);
}

// Runs an entry point's body; any exception gives `failure` instead.
template <typename R, typename Body>
R Guarded(R failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Tells the user that a command failed in a way the plug-in did not handle. The text is built
// without allocating (the failure may be a lack of memory); a failing alert is left alone.
void AlertGlueError(const FCPluginCommand& row, const char* what) noexcept {
    char text[512];
    const char* name = row.fullName ? row.fullName : "";
    if (what)
        std::snprintf(text, sizeof text, "The command \"%s\" stopped with an error: %s", name, what);
    else
        std::snprintf(text, sizeof text, "The command \"%s\" has no function to run.", name);
    try {
        FCUI().AlertError(text, FX_GLUE_ALERT_CAPTION);
    } catch (...) {
    }
}

// Runs a command; an exception that escapes it is shown to the user and gives 0.
int32_t RunCommand(const FCPluginCommand& row, uint32_t window, const EREGION& selection) noexcept {
    if (!row.invoke) {
        AlertGlueError(row, nullptr);
        return 0;
    }
    try {
        return row.invoke(window, selection);
    } catch (const std::exception& e) {
        AlertGlueError(row, e.what());
    } catch (...) {
        AlertGlueError(row, "an exception of unknown type");
    }
    return 0;
}

}  // namespace

uint32_t FCPluginVersion(uint32_t hostVersion) noexcept {
    return Guarded(0u, [&] { return SetFinaleFrameworkVersion(hostVersion); });
}

int32_t FCPluginInit(uint32_t* flags) noexcept {
    if (flags) *flags |= 1u;
    return 1;
}

int32_t FCPluginEnumerate(const FCPluginCommands& commands, int32_t index, FX_COMMAND_RECORD* record) noexcept {
    const int16_t which = static_cast<int16_t>(index & 0xFFFF);
    if (!record || !commands.rows || which >= commands.count || commands.count <= 0) return 0;
    const FCPluginCommand& row = commands.rows[which <= 0 ? 0 : which];
    CopyField(record->fullName, row.fullName);
    CopyField(record->description, row.description);
    CopyField(record->shortName, row.shortName);
    record->one = 1;
    record->zero = 0;
    return 1;
}

// Every command is always available.
int32_t FCPluginMenuStatus() noexcept { return 1; }

// Nothing is held, so nothing is released.
void FCPluginTerminate() noexcept {}

int32_t FCPluginInvoke(const FCPluginCommands& commands, uint32_t window, int32_t command,
                       const void* selection) noexcept {
    // A host that hands over no selection gets nothing done.
    if (!selection || !commands.rows || commands.count <= 0) return 0;
    const int16_t which = static_cast<int16_t>(command & 0xFFFF);
    const FCPluginCommand& row = commands.rows[which >= 0 && which < commands.count ? which : 0];
    return RunCommand(row, window, *static_cast<const EREGION*>(selection));
}
