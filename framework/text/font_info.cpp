#include "framework/text/font_info.h"

#include <cstring>

#include "framework/text/string.h"
#include "hostcall/fx_services.h"

namespace {
constexpr const char* kDefaultFont = "Times New Roman";
}

FCFontInfo::FCFontInfo() { SetName(kDefaultFont); }

void FCFontInfo::SetName(const char* name) {
    if (!name) name = "";
    const size_t n = strnlen(name, kNameCapacity - 1);
    std::memcpy(name_, name, n);
    name_[n] = '\0';
}

void FCFontInfo::MakeEnigmaString(FCString* out) const {
    out->SetCString("^font(");
    out->Append(name_);
    out->Append(",4096)^size(");
    out->AppendInteger(size_);
    out->Append(")^nfx(");
    out->AppendInteger(effects_);
    out->Append(")");
}

void FCFontInfo::SetNameByID(short font) {
    // The host writes a zero-terminated name; the last byte is cleared afterwards so that a host
    // that fills all 256 bytes is still read within the buffer.
    char buffer[kNameCapacity] = {};
    if (FX_FontNumToName(font, buffer, FX_FRAMEWORK_VERSION) != 0) {
        buffer[kNameCapacity - 1] = '\0';
        SetName(buffer);
    } else {
        SetName(kDefaultFont);
    }
}

bool FCFontInfo::IsIdenticalTo(const FCFontInfo* other) const {
    if (!other) return false;
    for (uint16_t bit : {0x01, 0x02, 0x04, 0x20, 0x40, 0x80})
        if ((effects_ & bit) != (other->effects_ & bit)) return false;
    if (size_ != other->size_) return false;
    return std::strcmp(name_, other->name_) == 0;
}
