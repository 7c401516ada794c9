// Fonts: the document's font table by number and by name.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/contract.h"
#include "host/host.h"
#include "host/services.h"
#include "host/text_records.h"

using host::TheHost;

extern "C" {

// Gives 0 when the call is not entered or the name is null, otherwise whatever FindFont returns
// for the current document. Enter runs before the null test, so a null name is still entered, with
// an empty string in its place.
int16_t WINAPI host_FX_FontNameToNum(const char* name, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_FontNameToNum", version);
    host::contract::RequirePointer("FX_FontNameToNum", name, "font name", [] { return ""; });
    if (!TheHost().Enter("FX_FontNameToNum", name ? name : "") || !name) return 0;
    return host::FindFont(TheHost().Current(), name);
}

int16_t WINAPI host_FX_FontNumToName(int32_t font, char* name256, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_FontNumToName", version);
    const auto arguments = [&] { return "font=" + std::to_string(font); };
    host::contract::RequirePointer("FX_FontNumToName", name256, "256-byte name buffer", arguments);
    if (!TheHost().EnterWith("FX_FontNumToName", arguments) || !name256) return 0;
    std::string name;
    // A 0 return leaves the caller's buffer as it was, because the copy below starts only after
    // the name is found.
    if (!host::FontName(TheHost().Current(), int16_t(font), &name)) return 0;
    // The caller's buffer holds 256 bytes: at most 255 of the name and the zero byte.
    const size_t n = std::min<size_t>(name.size(), 255);
    std::memcpy(name256, name.data(), n);
    // A 300-character name is cut to 255 bytes, with the zero at index 255, the last byte.
    name256[n] = '\0';
    return 1;
}
}
