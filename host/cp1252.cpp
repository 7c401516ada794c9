/*
 * Converts text between UTF-8 and Windows-1252, one character at a time. Going in, a sequence is
 * decoded to a code point, which ByteOf turns into one byte; going out, each byte becomes a code
 * point that AppendUtf8 encodes. Both directions share kHigh, because the code page departs from
 * Latin-1 only at 0x80 to 0x9F. Neither reports an error: what cannot be converted is replaced.
 */
#include "host/cp1252.h"

#include <cstdint>

namespace host {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, enough for code points up to 0xFFFF; the callers here pass none
// higher. 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The byte of a code point, or '?' when Windows-1252 has none.
char ByteOf(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) return char(0x80 + i);
    return '?';
}

}  // namespace

std::string Utf8ToCp1252(const std::string& utf8) {
    std::string out;
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = uint8_t(utf8[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // Tested before a continuation byte is read, so the loop below never indexes past the end.
        bool ok = i + size_t(extra) < n;  // the whole sequence lies inside the text
        for (int k = 1; ok && k <= extra; ++k) {
            const uint8_t c = uint8_t(utf8[i + size_t(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only the lead byte is skipped and the bytes after it are looked at afresh: a text ending
        // in E2 82 gives two question marks.
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += ByteOf(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    for (char c : text) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80 || b >= 0xA0)
            AppendUtf8(out, b);
        else
            AppendUtf8(out, kHigh[b - 0x80] ? kHigh[b - 0x80] : 0xFFFD);
    }
    return out;
}

}  // namespace host
