// Text tags and font info: removing font tags, splitting texts into tags and tags into their
// components, the font in force at the end of a text; raw texts and text blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/text/font_info.h"
#include "framework/text/raw_text.h"
#include "framework/text/string.h"
#include "host/text_records.h"
#include "support/host_fixture.h"

namespace {

std::string Text(FCString* s) { return s->GetCString(); }

// Every character's low byte, a 0 character included, so that a stray one shows.
std::vector<std::string> Texts(FCStrings* strings) {
    std::vector<std::string> out;
    for (int i = 0; i < strings->GetCount(); ++i) {
        FCString* s = strings->GetItemAt(i);
        std::string text;
        for (int k = 0; k < s->GetLength(); ++k) text.push_back(char(s->GetItemAt(k)));
        out.push_back(text);
    }
    return out;
}

TEST(Tags, TrimEnigmaFontTags) {
    const struct {
        const char* in;
        const char* out;
        bool removed;
    } cases[] = {
        {"a^font(X,4096)b^size(9)c", "abc", true},
        {"a^flat()b", "a^flat()b", false},
        {"x^^y", "x^y", false},
        {"ab^size(9", "ab", false},  // an open tag is dropped without counting
        {"^Font(3)^fontMus(Font4)^fontTxt(a)^fontNum(b)^nfx(1)^fontid(2)^sizes(3)z", "z", true},
        {"^size(1)a^^^nfx(2)b^x(1)", "a^b^x(1)", true},
        {"", "", false},
        {"trailing^", "trailing", false},
        {"ab^^", "ab^", false},  // an escaped caret at the very end
    };
    for (const auto& c : cases) {
        FCString s(c.in);
        EXPECT_EQ(s.TrimEnigmaFontTags(), c.removed) << c.in;
        EXPECT_EQ(Text(&s), c.out) << c.in;
        EXPECT_EQ(s.GetLength(), int(std::strlen(c.out))) << c.in;
    }
}

TEST(Tags, CreateEnigmaStringsAndComponents) {
    const struct {
        const char* in;
        std::vector<std::string> tags;
    } strings[] = {
        {"x^^y^size(9)z^nfx(1)", {"^size(9)", "^nfx(1)"}},
        {"plain", {}},
        {"a^^", {}},
        {"a^font(x^y)b^open(", {"^font(x^y)", "^open("}},  // "^" inside a tag is kept
    };
    for (const auto& c : strings) {
        FCString s(c.in);
        std::unique_ptr<FCStrings> tags(s.CreateEnigmaStrings());
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(Texts(tags.get()), c.tags) << c.in;
    }

    const struct {
        const char* in;
        bool null;
        std::vector<std::string> parts;
    } components[] = {
        {"^font(Times New Roman,4096)", false, {"font", "Times New Roman", "4096"}},
        {"^size()", false, {"size"}},
        {"^font(,4096)", false, {"font", "4096"}},
        {"font(x)", true, {}},
        {"^", true, {}},
    };
    for (const auto& c : components) {
        FCString s(c.in);
        std::unique_ptr<FCStrings> parts(s.CreateEnigmaComponents());
        ASSERT_EQ(parts == nullptr, c.null) << c.in;
        if (parts) {
            EXPECT_EQ(Texts(parts.get()), c.parts) << c.in;
        }
    }
}

class FontTags : public HostTest {};

TEST_F(FontTags, CreateLastFontInfo) {
    const int16_t arial = host::FontNumber(Doc(), "Arial");
    const std::string byNumber = "^font(Font" + std::to_string(arial) + ",4096)";
    const struct {
        std::string in;
        const char* name;
        int size, effects;
    } cases[] = {
        {"^size(10)abc^font(Arial,4096)", "Arial", 10, 0},
        {"no tags", "Times New Roman", 12, 0},
        {byNumber, "Arial", 12, 0},
        {"^font(Font99,4096)", "Times New Roman", 12, 0},  // the host has no font 99
        {"^fontTxt(A)^nfx(3)^fontMus(B)^size(7)^size(8)", "B", 8, 3},
        {"^fontTxt(A)x", "A", 12, 0},
        {"^fontNum(N)^size(9)", "N", 9, 0},
        {"^font()^size()^()^Font(C)x^", "Times New Roman", 12, 0},  // nothing to read
    };
    for (const auto& c : cases) {
        FCString s(c.in.c_str());
        std::unique_ptr<FCFontInfo> font(s.CreateLastFontInfo());
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), c.name) << c.in;
        EXPECT_EQ(font->GetSize(), c.size) << c.in;
        EXPECT_EQ(font->GetEffects(), c.effects) << c.in;
    }
}

TEST_F(FontTags, FontInfoWritesItselfAsTagsAndComparesWhatMatters) {
    FCFontInfo font;
    FCString out;
    font.MakeEnigmaString(&out);
    EXPECT_EQ(Text(&out), "^font(Times New Roman,4096)^size(12)^nfx(0)");
    font.SetName("Arial");
    font.SetSize(14);
    font.SetEffects(3);
    font.MakeEnigmaString(&out);
    EXPECT_EQ(Text(&out), "^font(Arial,4096)^size(14)^nfx(3)");
    font.SetSize(-1);
    font.SetEffects(0xFFFF);
    font.MakeEnigmaString(&out);
    EXPECT_EQ(Text(&out), "^font(Arial,4096)^size(-1)^nfx(65535)");

    FCFontInfo a, b;
    EXPECT_TRUE(a.IsIdenticalTo(&b));
    b.SetEffects(0x08 | 0x10 | 0x100);  // not compared
    EXPECT_TRUE(a.IsIdenticalTo(&b));
    for (uint16_t bit : {0x01, 0x02, 0x04, 0x20, 0x40, 0x80}) {  // compared, each alone
        b.SetEffects(bit);
        EXPECT_FALSE(a.IsIdenticalTo(&b)) << bit;
        EXPECT_FALSE(b.IsIdenticalTo(&a)) << bit;
    }
    b.SetEffects(0);
    b.SetSize(11);
    EXPECT_FALSE(a.IsIdenticalTo(&b));
    b.SetSize(12);
    b.SetName("times new roman");  // case counts
    EXPECT_FALSE(a.IsIdenticalTo(&b));
    EXPECT_FALSE(a.IsIdenticalTo(nullptr));

    const std::string longName(300, 'n');  // cut to the 255 bytes the name holds
    a.SetName(longName.c_str());
    EXPECT_EQ(std::strlen(a.GetName()), 255u);
}

TEST_F(FontTags, SetNameByIDReadsTheHostsTableWithinItsBuffer) {
    const std::string longName(400, 'L');
    const int16_t number = host::FontNumber(Doc(), longName);
    FCFontInfo font;
    font.SetNameByID(number);
    EXPECT_EQ(std::string(font.GetName()), longName.substr(0, 255));
    font.SetNameByID(int16_t(number + 1));
    EXPECT_STREQ(font.GetName(), "Times New Roman");
}

class RawTexts : public HostTest {};

TEST_F(RawTexts, SetSaveNewLoadAndSaveAs) {
    FCRawText raw;
    EXPECT_FALSE(raw.SaveNew());  // no data
    FCString abc("abc");
    raw.SetText(&abc);
    ASSERT_EQ(raw.GetDataSize(), 4);
    EXPECT_EQ(std::memcmp(raw.GetDataPtr(), "abc", 4), 0);
    ASSERT_TRUE(raw.SaveNew());
    const short number = raw.GetRecordNumber();
    EXPECT_GT(number, 0);

    FCRawText loaded;
    ASSERT_TRUE(loaded.Load(number));
    EXPECT_EQ(loaded.GetDataSize(), 4);
    std::unique_ptr<FCString> text(loaded.CreateString());
    EXPECT_EQ(Text(text.get()), "abc");

    FCString empty("");
    loaded.SetText(&empty);
    EXPECT_EQ(loaded.GetDataSize(), 1);
    ASSERT_TRUE(loaded.SaveAs(number));
    FCRawText emptyNew;  // its zero byte is data enough for a new record
    emptyNew.SetText(&empty);
    EXPECT_TRUE(emptyNew.SaveNew());
    FCRawText again;
    ASSERT_TRUE(again.Load(number));
    EXPECT_EQ(again.GetDataSize(), 1);  // a new load takes the record's new size
    FCRawText other;                    // SaveAs writes under the number it is given, not the one held
    ASSERT_TRUE(other.Load(number));
    ASSERT_TRUE(other.SaveAs(40));
    ASSERT_TRUE(again.Load(40));
    EXPECT_EQ(again.GetDataSize(), 1);

    FCString wide;
    wide.Append(short(0x0141));  // above 255: its low byte
    loaded.SetText(&wide);
    EXPECT_EQ(static_cast<const uint8_t*>(loaded.GetDataPtr())[0], 0x41);

    FCRawText missing;
    EXPECT_FALSE(missing.Load(999));
    EXPECT_EQ(missing.DataSizeLoad(), 0);  // no record, no size
    std::unique_ptr<FCString> none(missing.CreateString());
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_FALSE(missing.SaveNew());
}

TEST_F(RawTexts, RecordsAreReadWithinTheirSize) {
    // A record without its zero byte, and a name longer than 255 characters.
    const std::string longText(600, 'x');
    Doc().records[host::MakeRecordId(FX_RAWTEXT_BLOCK_TAG, 1)] = {'a', 'b', 'c'};
    const int16_t longNumber = host::AddRawText(Doc(), FX_RAWTEXT_BLOCK_TAG, longText);
    FCRawText raw;
    ASSERT_TRUE(raw.Load(1));
    EXPECT_EQ(raw.GetDataSize(), 3);
    EXPECT_EQ(raw.DataSizeLoad(), 3);
    std::unique_ptr<FCString> text(raw.CreateString());
    EXPECT_EQ(Text(text.get()), "abc");
    ASSERT_TRUE(raw.Load(longNumber));
    text.reset(raw.CreateString());
    EXPECT_EQ(Text(text.get()), longText);
    // One byte and no zero: a text of one character.
    Doc().records[host::MakeRecordId(FX_RAWTEXT_BLOCK_TAG, 2)] = {'Q'};
    ASSERT_TRUE(raw.Load(2));
    text.reset(raw.CreateString());
    EXPECT_EQ(Text(text.get()), "Q");
    ASSERT_TRUE(raw.LoadFirst());  // from the start, not from the number held
    EXPECT_EQ(raw.GetRecordNumber(), 1);

    // The custom tag names another kind of raw text; LoadFirst starts after number 0.
    host::AddRawText(Doc(), FX_RAWTEXT_EXPRESSION_TAG, "expr");
    FCRawText expression;
    expression.SetCustomTag(FX_RAWTEXT_EXPRESSION_TAG);
    ASSERT_TRUE(expression.LoadFirst());
    text.reset(expression.CreateString());
    EXPECT_EQ(Text(text.get()), "expr");
    EXPECT_FALSE(expression.LoadNext());

    raw.Deallocate();  // gives the record back
    EXPECT_EQ(raw.GetDataPtr(), nullptr);
    EXPECT_EQ(raw.GetDataSize(), 0);
}

TEST_F(RawTexts, TextBlockDefaultsCloneAndRawText) {
    FCTextBlock block;
    ASSERT_EQ(block.GetDataSize(), 26);
    EXPECT_EQ(block.GetDataPtr(), block.GetRecord());
    const uint16_t expected[13] = {0, 0, 0, 0, 100, 0, 0, 0x1A08, 0, 0, 0, 0, 0};
    uint16_t words[13];
    std::memcpy(words, block.GetRecord(), sizeof words);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 13), std::vector<uint16_t>(expected, expected + 13));

    const int16_t rawNumber = host::AddRawText(Doc(), FX_RAWTEXT_BLOCK_TAG, "^size(9)Oboe");
    block.SetRawTextNumber(rawNumber);
    block.SetRawTextKind(0x7870);  // the kind does not change which raw text is read
    EXPECT_EQ(block.GetRawTextKind(), 0x7870);
    std::memcpy(words, block.GetRecord(), sizeof words);
    EXPECT_EQ(words[0], uint16_t(rawNumber));  // the number at offset 0, the kind at 24
    EXPECT_EQ(words[12], 0x7870);
    std::unique_ptr<__FCBaseData> clone(block.CreateClone());
    auto* copy = static_cast<FCTextBlock*>(clone.get());
    EXPECT_EQ(std::memcmp(copy->GetRecord(), block.GetRecord(), 26), 0);
    EXPECT_EQ(copy->GetDataPtr(), copy->GetRecord());
    std::unique_ptr<FCString> text(copy->CreateRawTextString());
    EXPECT_EQ(Text(text.get()), "^size(9)Oboe");

    ASSERT_TRUE(block.SaveNew());
    FCTextBlock loaded;
    ASSERT_TRUE(loaded.Load(block.GetItemNo()));
    EXPECT_EQ(loaded.GetRawTextNumber(), rawNumber);
    EXPECT_EQ(loaded.GetRawTextKind(), 0x7870);
    loaded.SetRawTextNumber(777);
    text.reset(loaded.CreateRawTextString());
    EXPECT_EQ(text->GetLength(), 0);
}

}  // namespace
