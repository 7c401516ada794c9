/*
 * Holds text as 16-bit characters with an explicit length, in a buffer that grows by steps of ten
 * and has no terminating zero. Methods that add text first make room through
 * _ExpandStorageIfNecessary, then write and raise the length. GetCString hands out an 8-bit copy
 * owned by the string, while the const comparisons work on temporary copies from _EightBit and
 * leave that one alone.
 */
#include "framework/text/string.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "abi/win.h"

namespace {

// The signed cast fixes the result whatever the signedness of char: byte 0xE9 becomes -23
// (0xFFE9), and LowByte gives 0xE9 back. Such a character does not equal the 16-bit value 0x00E9.
short Widen(char byte) { return static_cast<short>(static_cast<signed char>(byte)); }
char LowByte(short character) { return static_cast<char>(character & 0xFF); }

constexpr short kCaret = '^';
constexpr short kTagEnd = ')';

}  // namespace

FCString::FCString() { SetCString(""); }

FCString::FCString(const char* text) { SetCString(text); }

// A copy takes the characters only (not the user data of the base).
FCString::FCString(const FCString& other) : __FCBase() {
    SetCString("");
    SetString(const_cast<FCString*>(&other));
}

FCString& FCString::operator=(const FCString& other) {
    if (this != &other) SetString(const_cast<FCString*>(&other));
    return *this;
}

FCString::~FCString() {
    _ReleaseStorage();
    delete[] cstring_;
    cstring_ = nullptr;
}

// Leaves the GetCString copy alone, so a pointer taken earlier outlives a change of the text,
// though with the old content.
void FCString::_ReleaseStorage() {
    delete[] characters_;
    characters_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// Always leaves room beyond n: 9 gives a capacity of 10, but 10 gives 20. Growing replaces the
// buffer, so a pointer into the old characters is dead afterwards.
void FCString::_ExpandStorageIfNecessary(int n) {
    if (n < capacity_) return;
    const int capacity = ((n + 10) / 10) * 10;
    auto* characters = new short[capacity];
    if (length_ > 0) std::memcpy(characters, characters_, sizeof(short) * length_);
    delete[] characters_;
    characters_ = characters;
    capacity_ = capacity;
}

// Null counts as empty, and an empty text frees the buffer instead of keeping its capacity.
void FCString::SetCString(const char* text) {
    const int n = text ? static_cast<int>(std::strlen(text)) : 0;
    if (n == 0) {
        _ReleaseStorage();
        return;
    }
    _ExpandStorageIfNecessary(n);
    for (int i = 0; i < n; ++i) characters_[i] = Widen(text[i]);
    length_ = n;
}

void FCString::SetUnicodeString(const short* text) {
    int n = 0;
    if (text)
        while (text[n] != 0) ++n;
    if (n == 0) {
        _ReleaseStorage();
        return;
    }
    _ExpandStorageIfNecessary(n);
    std::memcpy(characters_, text, sizeof(short) * n);
    length_ = n;
}

void FCString::SetString(FCString* source) {
    if (source == this) return;  // already its own content
    // Frees this string's characters, which is why the case of source and target being the same
    // has to be gone by now.
    SetCString("");
    if (!source) return;
    // One growth to the capacity that the appends would reach in steps of ten, so that a long
    // text is not copied once per ten characters.
    if (source->length_ > 0) _ExpandStorageIfNecessary(source->length_);
    for (int i = 0; i < source->length_; ++i) Append(source->characters_[i]);
}

// The result belongs to the string and lasts until the next GetCString call or the destructor.
// High bytes are lost: character 0x0141 comes out as 0x41, 'A'.
const char* FCString::GetCString() {
    delete[] cstring_;
    cstring_ = new char[length_ + 1];
    for (int i = 0; i < length_; ++i) cstring_[i] = LowByte(characters_[i]);
    cstring_[length_] = '\0';
    return cstring_;
}

std::string FCString::_EightBit() const {
    std::string text(static_cast<size_t>(length_), '\0');
    for (int i = 0; i < length_; ++i) text[i] = LowByte(characters_[i]);
    return text;
}

// The caller provides room for the length plus one closing zero, counted in shorts.
void FCString::GetUnicodeString(short* destination) const {
    if (!destination) return;
    if (length_ > 0) std::memcpy(destination, characters_, sizeof(short) * length_);
    destination[length_] = 0;
}

short FCString::GetItemAt(int index) const { return (index < 0 || index >= length_) ? short(0) : characters_[index]; }

void FCString::Append(short character) {
    _ExpandStorageIfNecessary(length_ + 1);
    characters_[length_++] = character;
}

void FCString::Append(const char* text) {
    const int n = text ? static_cast<int>(std::strlen(text)) : 0;
    if (n == 0) return;
    _ExpandStorageIfNecessary(length_ + n);
    for (int i = 0; i < n; ++i) characters_[length_ + i] = Widen(text[i]);
    length_ += n;
}

void FCString::Append(FCString* other) {
    if (!other) return;
    const int n = other->length_;  // read first: `other` may be this string
    if (n == 0) return;
    _ExpandStorageIfNecessary(length_ + n);
    // The characters are looked up through `other` after the growth, since appending a string to
    // itself may just have replaced that very buffer.
    for (int i = 0; i < n; ++i) characters_[length_ + i] = other->characters_[i];
    length_ += n;
}

bool FCString::Insert(const char* text, int position) {
    // Characters outside the text read as 0, so a position past either end pads with 0
    // characters; a far-off position would make a huge text of them, and is refused.
    const int64_t padding = position < 0 ? -int64_t(position) : (position > length_ ? int64_t(position) - length_ : 0);
    if (padding > kInsertPaddingLimit) return false;
    FCString built;
    const size_t added = text ? std::strlen(text) : 0;
    const int64_t total = std::max<int64_t>(position, 0) + int64_t(added) + std::max<int64_t>(length_ - position, 0);
    if (total > 0 && total < INT_MAX) built._ExpandStorageIfNecessary(int(total));  // grown once
    // Position 4 in "ab" gives a, b, 0, 0 and then the new text. At position -2 this loop does not
    // run and the one below starts at -2, giving the new text, 0, 0, a, b.
    for (int i = 0; i < position; ++i) built.Append(GetItemAt(i));
    built.Append(text);
    for (int i = position; i < length_; ++i) built.Append(GetItemAt(i));
    SetString(&built);
    return true;
}

void FCString::AppendInteger(int value) {
    FCString number;
    number.SetInteger(value);
    Append(&number);
}

// Comparisons see the 8-bit form as a zero-terminated text: a 0 byte ends it.
bool FCString::IsEqual(const char* text) const { return text && std::strcmp(_EightBit().c_str(), text) == 0; }

bool FCString::IsEqual(FCString* other) const {
    return other && std::strcmp(other->_EightBit().c_str(), _EightBit().c_str()) == 0;
}

bool FCString::StartsWith(const char* text) const {
    if (!text) return false;
    const size_t n = std::strlen(text);
    if (static_cast<size_t>(length_) < n) return false;
    return std::strncmp(_EightBit().c_str(), text, n) == 0;
}

// Compares full 16-bit characters, unlike IsEqual and StartsWith, which see only low bytes. An
// empty string is found in any text.
bool FCString::Contains(FCString* other) const {
    if (!other) return false;
    const int n = other->length_;
    if (n == 0) return true;
    for (int start = 0; start + n <= length_; ++start)
        if (std::memcmp(characters_ + start, other->characters_, sizeof(short) * n) == 0) return true;
    return false;
}

bool FCString::IsCharacter(int index, short character) const {
    return index >= 0 && index < length_ && characters_[index] == character;
}

bool FCString::IsCharacter(int index, const char* set) const {
    if (index < 0 || index >= length_ || !set) return false;
    // The set's bytes are widened as SetCString does it, so characters above 0x7F match too. A 0
    // character matches no set, as the zero byte ends it.
    for (const char* c = set; *c; ++c)
        if (Widen(*c) == characters_[index]) return true;
    return false;
}

void FCString::SetInteger(int value) {
    // The longest value, -2147483648, takes 11 characters and the zero byte.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetCString(text);
}

int FCString::GetInteger(int position) const {
    if (position < 0 || position >= length_) return 0;
    const std::string text = _EightBit();
    size_t i = static_cast<size_t>(position);  // a 0 byte on the way stops the reading below
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Read as strtol does on a 32-bit long: out-of-range values stop at the nearest limit.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held after each digit, so that a long run of digits cannot overflow the 64-bit value.
        // The limit is one above INT_MAX to let -2147483648 through; the positive case is cut back
        // below. "99999999999" gives 2147483647.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// Removes tags in place; the write index never passes the read index, so no unread character is
// overwritten. "^font(Arial)A^^B" becomes "A^B": a doubled caret is a literal one and does not
// count as a removal. The first closing parenthesis ends a tag, and a tag without one swallows the
// rest of the text.
bool FCString::TrimEnigmaTags() {
    bool removed = false;
    bool inTag = false;
    int out = 0;
    for (int in = 0; in < length_; ++in) {
        const short c = characters_[in];
        if (inTag) {
            if (c == kTagEnd) inTag = false;
        } else if (c != kCaret) {
            characters_[out++] = c;
        } else if (in + 1 < length_ && characters_[in + 1] == kCaret) {
            characters_[out++] = kCaret;
            ++in;
        } else {
            inTag = true;
            removed = true;
        }
    }
    length_ = out;
    return removed;
}

bool FCString::LoadResource(int id, const char* module) {
    // Kept for later calls without a module name; null (the host's executable) before any lookup.
    static HINSTANCE _ResInstance = nullptr;
    // The handle is shared by all strings: a module named in one call also serves later calls on
    // other strings that pass null.
    if (module) _ResInstance = GetModuleHandleA(module);
    char buffer[500];
    buffer[0] = '\0';
    // LoadStringA cuts longer texts to the buffer, at 499 characters and the zero byte.
    const int count = LoadStringA(_ResInstance, static_cast<UINT>(id), buffer, int(sizeof buffer));
    if (count > 0) {
        buffer[sizeof buffer - 1] = '\0';
        SetCString(buffer);
        return true;
    }
    // A failed load still replaces the old text, so only the return value tells this message from
    // a loaded one.
    SetCString("Resource String Error");
    return false;
}
