/*
 * Works out how a score file is encoded, turns it into UTF-8, and resolves the entity and
 * character references in its text by scanning bytes. DetectEncoding yields the encoding and mark
 * length that ToUtf8 and OffsetMap both take, and these two must agree on how many file bytes each
 * character stands for. InternalEntities builds the map that ExpandReferences reads, while the
 * budget it draws on belongs to the caller. CharacterReference serves both the search for
 * forbidden references and the expansion, so both judge a reference by the same rule.
 */
#include "host/musicxml/text.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace host {
namespace musicxml {

namespace {

// Past the end the result is 0x100, which equals no byte, so the signature tests in DetectEncoding
// simply fail on a short or empty file.
uint32_t At(const std::string& s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100; }

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The encoding name of an XML declaration at the start of an 8-bit file; empty when none.
std::string DeclaredEncoding(const std::string& bytes, size_t bom) {
    if (bytes.compare(bom, 5, "<?xml") != 0) return std::string();
    const size_t end = bytes.find("?>", bom);
    // Without a closing "?>" only the first 200 bytes are searched, so the word "encoding" far
    // down in the score is not taken for a declaration.
    const std::string decl = bytes.substr(bom, end == std::string::npos ? 200 : end - bom);
    const size_t key = decl.find("encoding");
    if (key == std::string::npos) return std::string();
    size_t i = key + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return std::string();
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::string();
    // The value must close with the same quote that opened it. It is returned in lower case, so
    // DetectEncoding can compare names whatever their case in the file.
    const size_t close = decl.find(decl[i], i + 1);
    return close == std::string::npos ? std::string() : Lower(decl.substr(i + 1, close - i - 1));
}

// Does no checking of its own: callers must pass a code point up to 0x10FFFF that is not a
// surrogate. U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 0x80-0x9F; the five undefined bytes keep their ISO-8859-1 code points.
const uint16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool AllowedCharacter(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The character that the reference "&#...;" starting at `text` names, and its length; false
// when it is not well formed or names no character XML allows.
bool CharacterReference(const char* text, uint32_t* character, size_t* length) {
    // Starts after "&#", which the caller has already matched. The text must end with a zero byte,
    // because that is what stops the digit loop when no ';' follows.
    size_t i = 2;
    // Only a lower-case 'x' marks hexadecimal; "&#X41;" finds no digit at 'X' and is rejected
    // below.
    const bool hex = text[i] == 'x';
    if (hex) ++i;
    uint32_t value = 0;
    const size_t first = i;
    for (;; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + uint32_t(digit);
        // Pinning the value keeps the 32-bit arithmetic from wrapping: "&#4294967361;" would
        // otherwise come out as 65, the letter A. From 0x110000 a further digit gives at most
        // 0x110000F, which is pinned again.
        if (value > 0x10FFFF) value = 0x110000;  // too large already; stays too large
    }
    // Rejects references without digits, such as "&#;" and "&#x;", as well as those not closed by
    // ';'.
    if (i == first || text[i] != ';') return false;
    *character = value;
    *length = i + 1;
    return AllowedCharacter(value);
}

// Every byte from 0x80 up counts, so a name with multi-byte UTF-8 characters is taken whole.
bool NameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

size_t ForbiddenCharacterReference(const char* t, size_t n, std::string* reference) {
    static const struct {
        const char* open;
        const char* close;
    } kSkipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    const std::string_view text(t, n);
    size_t i = 0;
    // `amp` is the next candidate and `i` the point up to which markup has been examined. In "<!--
    // &#0; --><a>&#0;</a>" the first candidate, at 5, lies in the comment; `i` becomes 13, the
    // candidate moves to 16, and 16 is returned.
    size_t amp = text.find('&');
    while (amp != std::string::npos) {
        // A comment, CDATA section or processing instruction that starts before the '&' is
        // skipped whole; other tags before it are passed over.
        const size_t lt = text.find('<', i);
        if (lt < amp) {
            // Only the '<' itself is stepped over for an ordinary tag, so references in its
            // attribute values are still checked.
            i = lt + 1;
            for (const auto& k : kSkipped)
                if (text.compare(lt, std::strlen(k.open), k.open) == 0) {
                    const size_t end = text.find(k.close, lt + std::strlen(k.open));
                    // An unclosed section runs to the end of the text, so no reference after it
                    // counts.
                    if (end == std::string::npos) return std::string::npos;
                    i = end + std::strlen(k.close);
                    // The candidate lay inside the skipped section and has to be replaced by the
                    // first one after it.
                    if (i > amp) amp = text.find('&', i);
                    break;
                }
            continue;
        }
        i = amp + 1;
        uint32_t c = 0;
        size_t length = 0;
        // The text ends with a zero byte, so the reference is read within it.
        if (text.compare(amp, 2, "&#") == 0 && !CharacterReference(t + amp, &c, &length)) {
            // The reference is malformed or forbidden, so its end is found by scanning: at ';',
            // '<', white space, the end of the text or 40 bytes, whichever comes first. This keeps
            // the quoted reference short when the ';' is absent.
            size_t end = amp + 2;
            while (end < n && end < amp + 40 && text[end] != ';' && text[end] != '<' && !Space(text[end])) ++end;
            *reference = std::string(text.substr(amp, end < n && text[end] == ';' ? end + 1 - amp : end - amp));
            return amp;
        }
        amp = text.find('&', i);
    }
    return std::string::npos;
}

Entities InternalEntities(const std::string& doctype) {
    Entities entities;
    const size_t open = doctype.find('[');
    if (open == std::string::npos) return entities;
    size_t i = open + 1;
    const size_t n = doctype.size();
    auto skipSpace = [&]() {
        while (i < n && Space(doctype[i])) ++i;
    };
    while (i < n && doctype[i] != ']') {
        // Comments go first, so that an apostrophe or a declaration inside one is not read as
        // markup.
        if (doctype.compare(i, 4, "<!--") == 0) {
            const size_t end = doctype.find("-->", i + 4);
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        // Quoted literals outside an entity declaration are skipped whole; a ']' or "<!ENTITY"
        // within one must neither end the subset nor start a declaration.
        if (doctype[i] == '"' || doctype[i] == '\'') {
            const size_t end = doctype.find(doctype[i], i + 1);
            i = end == std::string::npos ? n : end + 1;
            continue;
        }
        if (doctype.compare(i, 8, "<!ENTITY") != 0 || i + 8 >= n || !Space(doctype[i + 8])) {
            ++i;
            continue;
        }
        i += 8;
        skipSpace();
        // Leaves the rest of the declaration to the main loop, whose literal branch passes over
        // the quoted value.
        if (i < n && doctype[i] == '%') continue;  // a parameter entity
        const size_t name = i;
        while (i < n && NameCharacter(doctype[i])) ++i;
        const std::string entity = doctype.substr(name, i - name);
        skipSpace();
        if (entity.empty() || i >= n || (doctype[i] != '"' && doctype[i] != '\'')) continue;  // external
        const size_t end = doctype.find(doctype[i], i + 1);
        // A value without its closing quote ends the scan; the entities found so far are still
        // returned.
        if (end == std::string::npos) break;
        // emplace leaves an existing entry alone, which is what makes the first declaration of a
        // name win.
        entities.emplace(entity, doctype.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return entities;
}

bool ExpandReferences(const char* text, const Entities& entities, size_t* budget, std::string* out,
                      std::string* error) {
    static const struct {
        const char* name;
        char c;
    } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    // Texts still to be read, innermost last, with the entity each one is the replacement of.
    struct Open {
        // Both pointers lead into the caller's text or the entity map, so neither may change
        // during the expansion.
        const char* at;
        const std::string* entity;
    };
    // An explicit stack takes the place of recursion, so deeply nested entities do not use up the
    // call stack. The caller's own text has no entity, hence the null.
    std::vector<Open> open{{text, nullptr}};
    while (!open.empty()) {
        // A reference into the vector: advancing `p` saves the reading position of this text. It
        // must not be used after the push_back below, which may move the elements.
        const char*& p = open.back().at;
        if (!*p) {
            open.pop_back();
            continue;
        }
        const char* amp = std::strchr(p, '&');
        if (!amp) {
            out->append(p);
            open.pop_back();
            continue;
        }
        out->append(p, size_t(amp - p));
        p = amp;
        uint32_t c = 0;
        size_t length = 0;
        if (amp[1] == '#') {
            if (CharacterReference(amp, &c, &length)) {
                // The character goes straight to the output and is not scanned again, so a '&'
                // written this way starts no new reference.
                PutUtf8(*out, c);
                p += length;
            } else {
                *out += *p++;
            }
            continue;
        }
        // The count includes the '&': for "&lt;" it stops at 3, where the ';' stands, the name is
        // the 2 bytes between, and 4 bytes are consumed.
        size_t nameLength = 1;
        while (NameCharacter(amp[nameLength])) ++nameLength;
        if (amp[nameLength] != ';' || nameLength == 1) {
            *out += *p++;
            continue;
        }
        const std::string name(amp + 1, nameLength - 1);
        // Moves past the reference before its replacement is opened, so reading resumes after the
        // ';' once that text has been popped.
        p += nameLength + 1;
        bool predefined = false;
        // The predefined names are tried before the map, so a declaration cannot change them. As
        // their character is not read again, "&amp;lt;" yields "&lt;" and not "<".
        for (const auto& k : kPredefined)
            if (name == k.name) {
                *out += k.c;
                predefined = true;
            }
        if (predefined) continue;
        auto found = entities.find(name);
        if (found == entities.end()) {
            out->append(amp, nameLength + 1);
            continue;
        }
        // An entity stays on the stack until its text is read to the end, so meeting it there
        // means a cycle, direct or through others. Comparing key addresses is enough, since each
        // name has one node in the map.
        for (const Open& o : open)
            if (o.entity == &found->first) {
                *error = "the entity \"" + name + "\" refers to itself";
                return false;
            }
        // The whole replacement text is charged before it is opened, and again at every use,
        // including uses inside other entities. This bounds the growth from entities that multiply
        // one another. On either error `out` keeps what was written so far.
        if (found->second.size() > *budget) {
            *error = "the entity \"" + name + "\" makes the score's texts longer than " +
                     std::to_string(kEntityBudget >> 20) + " MiB";
            return false;
        }
        *budget -= found->second.size();
        open.push_back(Open{found->second.c_str(), &found->first});
    }
    return true;
}

Encoding DetectEncoding(const std::string& b, size_t* bom) {
    *bom = 0;
    if (At(b, 0) == 0xEF && At(b, 1) == 0xBB && At(b, 2) == 0xBF) {
        *bom = 3;
        return Encoding::Utf8;
    }
    // Must come before the UTF-16 test, because the UTF-32 little-endian mark begins with the same
    // FF FE.
    if (At(b, 0) == 0xFF && At(b, 1) == 0xFE && At(b, 2) == 0 && At(b, 3) == 0) {
        *bom = 4;
        return Encoding::Utf32Le;
    }
    if (At(b, 0) == 0 && At(b, 1) == 0 && At(b, 2) == 0xFE && At(b, 3) == 0xFF) {
        *bom = 4;
        return Encoding::Utf32Be;
    }
    if (At(b, 0) == 0xFF && At(b, 1) == 0xFE) {
        *bom = 2;
        return Encoding::Utf16Le;
    }
    if (At(b, 0) == 0xFE && At(b, 1) == 0xFF) {
        *bom = 2;
        return Encoding::Utf16Be;
    }
    // Without a mark, the zero bytes around the leading '<' give width and byte order. The
    // four-byte patterns come first, since "3C 00 00 00" also fits the UTF-16 one.
    if (At(b, 0) == '<' && At(b, 1) == 0 && At(b, 2) == 0 && At(b, 3) == 0) return Encoding::Utf32Le;
    if (At(b, 0) == 0 && At(b, 1) == 0 && At(b, 2) == 0 && At(b, 3) == '<') return Encoding::Utf32Be;
    if (At(b, 0) == '<' && At(b, 1) == 0) return Encoding::Utf16Le;
    if (At(b, 0) == 0 && At(b, 1) == '<') return Encoding::Utf16Be;
    const std::string name = DeclaredEncoding(b, 0);
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1" ||
        name == "l1")
        return Encoding::Latin1;
    if (name == "windows-1252" || name == "cp1252") return Encoding::Windows1252;
    return Encoding::Utf8;
}

std::string ToUtf8(const std::string& b, size_t bom, Encoding encoding) {
    std::string out;
    const size_t n = b.size();
    switch (encoding) {
    case Encoding::Utf8: return b.substr(bom);
    case Encoding::Latin1:
    case Encoding::Windows1252:
        out.reserve(n - bom + n / 8);
        for (size_t i = bom; i < n; ++i) {
            const uint32_t c = static_cast<unsigned char>(b[i]);
            // Only 0x80 to 0x9F differ between the two encodings; every other byte is its own code
            // point.
            PutUtf8(out, encoding == Encoding::Windows1252 && c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : c);
        }
        return out;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool big = encoding == Encoding::Utf16Be;
        auto unit = [&](size_t i) { return big ? (At(b, i) << 8) | At(b, i + 1) : At(b, i) | (At(b, i + 1) << 8); };
        out.reserve((n - bom) / 2 + n / 8);
        // An odd byte left at the end is dropped.
        for (size_t i = bom; i + 1 < n; i += 2) {
            uint32_t cp = unit(i);
            if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < n && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
                // Joins a surrogate pair: D834 DD1E gives 0x10000 + 0xD000 + 0x11E = 0x1D11E. The
                // extra step of 2 skips the second unit.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
                i += 2;
            } else if (cp >= 0xD800 && cp < 0xE000) {
                cp = 0xFFFD;
            }
            PutUtf8(out, cp);
        }
        return out;
    }
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: {
        const bool big = encoding == Encoding::Utf32Be;
        out.reserve((n - bom) / 4 + n / 16);
        for (size_t i = bom; i + 3 < n; i += 4) {
            uint32_t cp = big ? (At(b, i) << 24) | (At(b, i + 1) << 16) | (At(b, i + 2) << 8) | At(b, i + 3)
                              : At(b, i) | (At(b, i + 1) << 8) | (At(b, i + 2) << 16) | (At(b, i + 3) << 24);
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
            PutUtf8(out, cp);
        }
        return out;
    }
    }
    return out;
}

std::string Encoded(const std::string& ascii, Encoding encoding) {
    size_t width = 1;
    bool big = false;
    switch (encoding) {
    case Encoding::Utf16Le: width = 2; break;
    case Encoding::Utf16Be:
        width = 2;
        big = true;
        break;
    case Encoding::Utf32Le: width = 4; break;
    case Encoding::Utf32Be:
        width = 4;
        big = true;
        break;
    default: return ascii;
    }
    std::string out(ascii.size() * width, '\0');
    // The zero fill supplies the other bytes, so only the low one is placed: last in big-endian,
    // first in little-endian. '<' becomes 00 3C in UTF-16BE. No byte order mark is added.
    for (size_t i = 0; i < ascii.size(); ++i) out[i * width + (big ? width - 1 : 0)] = ascii[i];
    return out;
}

size_t OffsetMap::ToFile(size_t offset) {
    if (encoding_ == Encoding::Utf8) return bom_ + offset;
    // `at_` and `file_` advance together and always describe the same character boundary, so going
    // back means restarting both.
    if (offset < at_) at_ = file_ = 0;
    while (at_ < offset && at_ < size_) {
        const unsigned char c = static_cast<unsigned char>(text_[at_]);
        // The text was written by ToUtf8, so every sequence is well formed.
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        size_t width = 1;
        // Mirrors what ToUtf8 read: four UTF-8 bytes came from a surrogate pair, anything shorter
        // from one unit. A replaced lone surrogate is three bytes long and correctly counts as 2.
        // In the 8-bit encodings each character is one file byte.
        if (encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be) width = length == 4 ? 4 : 2;
        if (encoding_ == Encoding::Utf32Le || encoding_ == Encoding::Utf32Be) width = 4;
        at_ += length;
        file_ += width;
    }
    // An offset inside a character gives the file position after that character; one past the end
    // of the text adds the excess byte for byte.
    return bom_ + file_ + (offset > at_ ? offset - at_ : 0);
}

}  // namespace musicxml
}  // namespace host
