// The font-tag operations of FCString: removing font tags, splitting a text into its tags and
// a tag into its components, and the font in force at the end of a text.
#include <memory>

#include "framework/text/font_info.h"
#include "framework/text/string.h"

namespace {

constexpr short kCaret = '^';
constexpr short kTagEnd = ')';

// Tags dropped by TrimEnigmaFontTags, tested as prefixes of the whole tag.
constexpr const char* kFontTagPrefixes[] = {"^font", "^Font", "^fontMus", "^fontTxt", "^fontNum", "^nfx", "^size"};

bool IsFontTag(const FCString& tag) {
    for (const char* prefix : kFontTagPrefixes)
        if (tag.StartsWith(prefix)) return true;
    return false;
}

}  // namespace

bool FCString::TrimEnigmaFontTags() {
    FCString text, tag;
    bool inTag = false, removed = false;
    const int n = GetLength();
    // Each grown once to the whole length: a long text or tag is not copied per ten characters.
    if (n > 0) {
        text._ExpandStorageIfNecessary(n);
        tag._ExpandStorageIfNecessary(n);
    }
    for (int i = 0; i < n; ++i) {
        const short c = GetItemAt(i);
        if (inTag) {
            tag.Append(c);
            if (c != kTagEnd) continue;
            inTag = false;
            if (IsFontTag(tag))
                removed = true;
            else
                text.Append(&tag);
        } else if (c == kCaret && i + 1 < n && GetItemAt(i + 1) == kCaret) {
            text.Append(kCaret);
            ++i;
        } else if (c == kCaret) {
            inTag = true;
            tag.SetCString("^");
        } else {
            text.Append(c);
        }
    }
    SetString(&text);
    return removed;
}

FCStrings* FCString::CreateEnigmaStrings() const {
    auto* tags = new FCStrings;
    FCString* current = nullptr;
    const int n = GetLength();
    for (int i = 0; i < n; ++i) {
        const short c = GetItemAt(i);
        if (current) {
            current->Append(c);
            if (c == kTagEnd) current = nullptr;
        } else if (c == kCaret && i + 1 < n && GetItemAt(i + 1) == kCaret) {
            ++i;
        } else if (c == kCaret) {
            current = new FCString("^");
            tags->Add(current);
        }
    }
    return tags;
}

FCStrings* FCString::CreateEnigmaComponents() const {
    if (GetLength() <= 1 || GetItemAt(0) != kCaret) return nullptr;
    auto* components = new FCStrings;
    FCString* current = nullptr;
    for (int i = 1; i < GetLength(); ++i) {
        const short c = GetItemAt(i);
        if (c == ',' || c == '(' || c == ')') {
            current = nullptr;
            continue;
        }
        if (!current) {
            current = new FCString;
            components->Add(current);
        }
        current->Append(c);
    }
    return components;
}

FCFontInfo* FCString::CreateLastFontInfo() const {
    auto* font = new FCFontInfo;
    std::unique_ptr<FCStrings> tags(CreateEnigmaStrings());
    for (int t = 0; t < tags->GetCount(); ++t) {
        std::unique_ptr<FCStrings> parts(tags->GetItemAt(t)->CreateEnigmaComponents());
        // A tag without a name or an argument ('^', '^()', '^font()') sets nothing.
        if (!parts || parts->GetCount() < 2) continue;
        FCString* name = parts->GetItemAt(0);
        FCString* value = parts->GetItemAt(1);
        if (name->IsEqual("fontMus") || name->IsEqual("fontTxt") || name->IsEqual("fontNum") || name->IsEqual("font")) {
            if (value->StartsWith("Font"))
                font->SetNameByID(short(value->GetInteger(4)));
            else
                font->SetName(value->GetCString());
        } else if (name->IsEqual("nfx")) {
            font->SetEffects(uint16_t(value->GetInteger(0)));
        } else if (name->IsEqual("size")) {
            font->SetSize(short(value->GetInteger(0)));
        }
    }
    return font;
}
