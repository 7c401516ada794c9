// The host's 8-bit texts are Windows-1252. Texts come in and go out as UTF-8: these convert at
// those edges.
#pragma once
#include <string>

namespace host {

// A character that Windows-1252 cannot hold, and a malformed UTF-8 sequence, become "?".
std::string Utf8ToCp1252(const std::string& utf8);
// Every byte has a meaning except 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which become U+FFFD.
std::string Cp1252ToUtf8(const std::string& text);

}  // namespace host
