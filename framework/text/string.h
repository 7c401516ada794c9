// The framework's text type: 16-bit signed characters, grown in steps of ten. 8-bit text is
// widened byte by byte with its sign (0xE9 is kept as 0xFFE9) and given back as the low byte of
// each character, so 8-bit text comes back unchanged; there is no code page conversion.
#pragma once
#include <string>

#include "framework/core/collection.h"

class FCFontInfo;
class FCStrings;

class FCString : public __FCBase {
public:
    FCString();
    explicit FCString(const char* text);
    FCString(const FCString& other);
    FCString& operator=(const FCString& other);
    ~FCString() override;

    const char* ClassName() const override { return "FCString"; }

    // Whole text. An empty text releases the storage. A null text counts as empty.
    void SetCString(const char* text);
    void SetUnicodeString(const short* text);  // up to, not including, the first 0 character
    void SetString(FCString* source);
    // The text as 8-bit bytes, zero-terminated; never null. The buffer belongs to the string and
    // stays valid until the next GetCString on it or its destruction.
    const char* GetCString();
    // Copies the characters and a 0 behind them; `destination` must hold GetLength() + 1 characters.
    void GetUnicodeString(short* destination) const;
    short GetItemAt(int index) const;  // 0 outside 0 .. length - 1

    int GetLength() const { return length_; }
    int GetCapacity() const { return capacity_; }
    bool HasStorage() const { return characters_ != nullptr; }

    void Append(short character);
    void Append(const char* text);
    void Append(FCString* other);
    // Inserts the 8-bit text before the character at `position` (at the end for the length).
    // A position a little outside 0 .. length reads the missing characters as 0 (see
    // kInsertPaddingLimit); one further outside is refused: false, the string unchanged.
    bool Insert(const char* text, int position);
    void AppendInteger(int value);

    bool IsEqual(const char* text) const;
    bool IsEqual(FCString* other) const;
    bool StartsWith(const char* text) const;
    bool Contains(FCString* other) const;
    bool IsCharacter(int index, short character) const;
    bool IsCharacter(int index, const char* set) const;

    void SetInteger(int value);
    // The decimal integer at `position` of the 8-bit form ("%d"-style reading), 0 when none.
    int GetInteger(int position) const;

    // Removes every text tag ("^name(...)"; "^^" is a literal "^"); true when one was removed.
    bool TrimEnigmaTags();

    // Font tags: "^font", "^Font", "^fontMus", "^fontTxt", "^fontNum", "^nfx" and "^size"
    // (as prefixes of the tag) are removed in place, other tags kept, "^^" made one "^".
    // True when a tag was removed. (string_tags.cpp)
    bool TrimEnigmaFontTags();
    // One new string per tag of the text, "^" to ")" inclusive; never null, owned by the caller.
    FCStrings* CreateEnigmaStrings() const;
    // For a string that is one tag: its name and arguments; null when it does not start with
    // "^" or is one character or shorter. Owned by the caller.
    FCStrings* CreateEnigmaComponents() const;
    // The font, size and effects in force at the end of the text; never null, owned by the caller.
    FCFontInfo* CreateLastFontInfo() const;

    // Sets the text from string resource `id` of `module` (null: the module of the last call
    // with a name, or the host's executable before any). False and "Resource String Error"
    // when there is no such resource.
    bool LoadResource(int id, const char* module);

    // Most 0 characters an Insert outside the text may add.
    static constexpr int kInsertPaddingLimit = 1000;

protected:
    // Makes room for a text of n characters (capacity ends strictly above n).
    void _ExpandStorageIfNecessary(int n);

private:
    void _ReleaseStorage();
    // The 8-bit form (low byte of every character), built without touching the kept GetCString
    // buffer, so that comparing or reading never invalidates a text handed out before.
    std::string _EightBit() const;

    int length_ = 0;
    int capacity_ = 0;
    short* characters_ = nullptr;
    char* cstring_ = nullptr;
};

// A collection of strings, owned and destroyed with it.
class FCStrings : public __FCCollection {
public:
    const char* ClassName() const override { return "FCStrings"; }
    FCString* GetItemAt(int index) const { return static_cast<FCString*>(__FCCollection::GetItemAt(index)); }
};
