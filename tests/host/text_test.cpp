// The MusicXML bridge's text scanner on its own: the references it refuses, the entities a
// DOCTYPE declares, their expansion, and the encodings a declaration names.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/musicxml/text.h"

namespace mx = host::musicxml;

namespace {

// Stands for the scanner's answer that no forbidden reference was found; other results are byte
// offsets into the text.
constexpr size_t kNone = std::string::npos;

// The scanner gives the byte offset of the first numeric reference that is malformed or names a
// character XML does not allow. Comments, CDATA sections and processing instructions are stepped
// over, and a comment or CDATA section that never closes hides the rest of the text; attribute
// values are not skipped. In "<!-- &#0; -->&#1;" the comment takes bytes 0 to 12, so the answer is
// 13. In "&#65;&amp;&#0;" the two good references take 5 bytes each, so the answer is 10.
TEST(TextScanner, ForbiddenCharacterReferencesAreFoundOutsideCommentsCdataAndInstructions) {
    // With "&#" and ';' around them these digits make a reference of 53 bytes. It is handed back
    // cut to 40, the "&#" and 38 digits.
    const std::string fifty(50, '7');
    // A reference runs to its ';' or stops before white space, a '<' or the end of the text.
    // Without the ';' it is refused even when its number is allowed, as in "&#65 y". The number
    // needs a range check that survives overflow: 4294967361 is 4294967296 + 65, so in 32 bits it
    // would wrap to 65 and pass as the letter 'A'.
    const struct {
        const char* what;
        std::string text;
        size_t at;
        std::string reference;
    } cases[] = {
        {"every allowed boundary", "&#9;&#xA;&#13;&#x20;&#xd7ff;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#65;", kNone, ""},
        {"NUL", "a&#0;b", 1, "&#0;"},
        {"below tab", "&#8;", 0, "&#8;"},
        {"between LF and CR", "ab&#xB;", 2, "&#xB;"},
        {"between LF and CR, twelve", "&#12;", 0, "&#12;"},
        {"after CR", "&#14;", 0, "&#14;"},
        {"below space", "x&#x1F;", 1, "&#x1F;"},
        {"first surrogate", "&#xD800;", 0, "&#xD800;"},
        {"last surrogate", "&#xDFFF;", 0, "&#xDFFF;"},
        {"U+FFFE", "&#xFFFE;", 0, "&#xFFFE;"},
        {"U+FFFF", "&#65535;", 0, "&#65535;"},
        {"past U+10FFFF", "&#x110000;", 0, "&#x110000;"},
        {"past 32 bits, where a wrapped value would be 'A'", "&#4294967361;", 0, "&#4294967361;"},
        {"no digits", "&#;", 0, "&#;"},
        {"no hex digits", "&#x;", 0, "&#x;"},
        {"an upper-case X", "&#X41;", 0, "&#X41;"},
        {"a letter among decimal digits", "&#12a;", 0, "&#12a;"},
        {"a hex letter past f", "&#x1g;", 0, "&#x1g;"},
        {"an allowed character ending at a space", "x &#65 y;", 2, "&#65"},
        {"ends at a tag", "&#12<a>;", 0, "&#12"},
        {"ends at a tab", "&#12\tx;", 0, "&#12"},
        {"ends at a line feed", "&#12\nx;", 0, "&#12"},
        {"ends at a carriage return", "&#12\rx;", 0, "&#12"},
        {"an allowed character ending with the text", "ab&#65", 2, "&#65"},
        {"shown as its first 40 bytes", "&#" + fifty + ";", 0, "&#" + std::string(38, '7')},
        {"after a good one and an entity", "&#65;&amp;&#0;", 10, "&#0;"},
        {"in a comment", "<!-- &#0; -->&#1;", 13, "&#1;"},
        {"in a CDATA section", "<![CDATA[&#0;]]>&#2;", 16, "&#2;"},
        {"in a processing instruction", "<?pi &#0;?>&#3;", 11, "&#3;"},
        {"in an attribute value", "<a b='&#0;'/>", 6, "&#0;"},
        {"after a tag and a comment", "<a>&#65;<!-- & -->x&#4;", 19, "&#4;"},
        {"a comment after it", "&#5;<!-- -->", 0, "&#5;"},
        {"in a comment never closed", "<!-- &#0; ", kNone, ""},
        {"in a CDATA section never closed", "<![CDATA[ &#0; ]]", kNone, ""},
        {"a comment that closes as a CDATA section would", "<!-- &#0; ]]> -->&#6;", 17, "&#6;"},
        {"two comments", "<!-- & --><!-- &#0; -->&#7;", 23, "&#7;"},
        {"in a comment, just before its end", "<!--&#0-->x", kNone, ""},
        {"no reference", "<a>text</a>", kNone, ""},
    };
    for (const auto& c : cases) {
        std::string reference = "unchanged";
        EXPECT_EQ(mx::ForbiddenCharacterReference(c.text.c_str(), c.text.size(), &reference), c.at) << c.what;
        // The copied reference is compared only when one was found; the test makes no demand on
        // what the string holds otherwise.
        if (c.at != kNone) {
            EXPECT_EQ(reference, c.reference) << c.what;
        }
    }
    // Only the first `size` bytes are looked at.
    std::string reference;
    // The reference starts at offset 2, just past the two bytes that may be read, so it must go
    // unseen although the string continues.
    EXPECT_EQ(mx::ForbiddenCharacterReference("ab&#0;", 2, &reference), kNone);
}

// Declarations are collected only from between '[' and ']' of the DOCTYPE text. Those inside
// comments or quoted values are passed over, and a comment or quote that never closes swallows the
// rest. Parameter entities, marked by '%', and external ones, marked by SYSTEM or PUBLIC, are left
// out. When a name is declared twice the first value stays, which is XML's own rule.
TEST(TextScanner, InternalEntitiesAreTheGeneralOnesOfTheSubset) {
    using E = mx::Entities;
    // Values are kept as written: the references in "&b; &#65; 'q'" stay unresolved here and are
    // replaced only when ExpandReferences uses the entity. White space must follow the keyword, so
    // "<!ENTITYf 'no'>" declares nothing. A declaration that breaks off is dropped without losing
    // the ones before it.
    const struct {
        const char* what;
        std::string doctype;
        E entities;
    } cases[] = {
        {"no internal subset", "score-partwise PUBLIC \"<!ENTITY a 'x'>\"", {}},
        {"double and single quotes", "s [ <!ENTITY a \"x\"> <!ENTITY b 'y z'> ]", {{"a", "x"}, {"b", "y z"}}},
        {"the first declaration counts", "s [<!ENTITY a \"1\"><!ENTITY a \"2\">]", {{"a", "1"}}},
        {"the value as written", "s [<!ENTITY a \"&b; &#65; 'q'\">]", {{"a", "&b; &#65; 'q'"}}},
        {"an empty value", "s [<!ENTITY e ''>]", {{"e", ""}}},
        {"white space of every kind",
         "s [<!ENTITY\tn\n\r'v'><!ENTITY\rm \t\"w\"><!ENTITY\nk 'u'>]",
         {{"n", "v"}, {"m", "w"}, {"k", "u"}}},
        {"name characters",
         "s [<!ENTITY a_b:c-d.e1\xC3\xA9\xE2\x80\x94 'v'>]",
         {{"a_b:c-d.e1\xC3\xA9\xE2\x80\x94", "v"}}},
        {"in a comment", "s [<!-- <!ENTITY c 'no'> --><!ENTITY d 'yes'>]", {{"d", "yes"}}},
        {"after an empty comment", "s [<!----><!ENTITY d 'yes'>]", {{"d", "yes"}}},
        {"a comment never closed", "s [<!-- <!ENTITY c 'no'> ]", {}},
        {"in a quoted value", "s [<!ATTLIST x y CDATA \"<!ENTITY d 'no'>\"><!ENTITY f 'yes'>]", {{"f", "yes"}}},
        {"in a single-quoted value",
         "s [<!ATTLIST x y CDATA '<!ENTITY d \"no\">'><!ENTITY f \"yes\">]",
         {{"f", "yes"}}},
        {"a quote never closed", "s [<!ATTLIST x y CDATA \"<!ENTITY d 'no'> ]", {}},
        {"a parameter entity", "s [<!ENTITY % p 'no'><!ENTITY q 'yes'>]", {{"q", "yes"}}},
        {"an external entity",
         "s [<!ENTITY e SYSTEM 'e.ent'><!ENTITY g PUBLIC 'id' 'g.ent'><!ENTITY h 'yes'>]",
         {{"h", "yes"}}},
        {"no space after the keyword", "s [<!ENTITYf 'no'><!ENTITY-g 'no'><!ENTITY i 'yes'>]", {{"i", "yes"}}},
        {"no name", "s [<!ENTITY 'no'><!ENTITY j 'yes'>]", {{"j", "yes"}}},
        {"after the subset", "s [<!ENTITY a 'x'>] <!ENTITY b 'no'>", {{"a", "x"}}},
        {"a value never closed", "s [<!ENTITY a 'x'><!ENTITY b \"y ]", {{"a", "x"}}},
        {"the keyword at the end", "s [<!ENTITY", {}},
        {"the name at the end", "s [<!ENTITY a", {}},
    };
    // The whole collection is compared, so an entity that should have been ignored fails the case
    // just as a missing one does.
    for (const auto& c : cases) EXPECT_EQ(mx::InternalEntities(c.doctype), c.entities) << c.what;
}

// What cannot be resolved stays in the output as written and is no error, so the call still
// returns true for an unknown entity, a missing ';', a bare ampersand or a forbidden number. Names
// are case-sensitive: "&Comp;" does not find comp. Character numbers come out as UTF-8; U+00E9
// takes two bytes, 0xC0 + (0xE9 >> 6) = 0xC3 and 0x80 + (0xE9 & 0x3F) = 0xA9.
TEST(TextScanner, ReferencesAreExpanded) {
    // Replacement text is expanded in its turn: who holds references to comp, to a predefined
    // entity and to a character, and all three are resolved in the result.
    const mx::Entities entities = {
        {"comp", "Bach"}, {"who", "by &comp; &amp; &#xE9;"}, {"a.b-c_d:e1", "dotted"}, {"empty", ""}, {"lt2", "&lt;"},
    };
    // The one-byte row spells its result as two literals, because an 'A' directly after \x7F would
    // be read as a further hex digit of the escape.
    const struct {
        const char* what;
        std::string text, expanded;
    } cases[] = {
        {"the predefined ones", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        {"one byte", "&#x7F;&#65;",
         "\x7F"
         "A"},
        {"two bytes", "&#x80;&#xE9;&#233;&#x7FF;", "\xC2\x80\xC3\xA9\xC3\xA9\xDF\xBF"},
        {"three bytes", "&#x800;&#x266D;&#xFFFD;", "\xE0\xA0\x80\xE2\x99\xAD\xEF\xBF\xBD"},
        {"four bytes", "&#x10000;&#x1D11E;&#x10FFFF;", "\xF0\x90\x80\x80\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF"},
        {"hex digits of either case", "&#xaB;&#xAb;", "\xC2\xAB\xC2\xAB"},
        {"a forbidden character stays", "a&#0;b&#xD800;", "a&#0;b&#xD800;"},
        {"a malformed one stays", "&#xZ;&#;&#65 b&#66", "&#xZ;&#;&#65 b&#66"},
        {"an ampersand alone", "a & b &; &name &a b; &", "a & b &; &name &a b; &"},
        {"an unknown entity", "&nosuch;&Comp;", "&nosuch;&Comp;"},
        {"a name without its ';'", "&lt b &comp c", "&lt b &comp c"},
        {"an entity", "x&comp;y", "xBachy"},
        {"an entity within one", "&who;!", "by Bach & \xC3\xA9!"},
        {"an entity twice", "&comp;&comp;", "BachBach"},
        {"name characters", "&a.b-c_d:e1;", "dotted"},
        {"an empty one", "[&empty;]", "[]"},
        {"a predefined one within one", "&lt2;", "<"},
        {"nothing to replace", "plain", "plain"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        // Set afresh for each case and far above what these texts need, so the limit plays no part
        // here.
        size_t budget = 1000;
        std::string out = "", error;
        EXPECT_TRUE(mx::ExpandReferences(c.text.c_str(), entities, &budget, &out, &error)) << c.what << ": " << error;
        EXPECT_EQ(out, c.expanded) << c.what;
    }
}

// The budget is charged for the replacement text of an entity, and again for those nested in it.
// For "&twelve;" the text "&six;&six;" costs 10 and the two sixes 6 each, 22 in all. With a budget
// of 21 the first two charges leave 5, so the second six fails and is the one named in the
// message.
TEST(TextScanner, EntitiesThatLoopOrGrowTooLongAreRefused) {
    // ping opens pong, which opens ping again; the name reported is the one met a second time,
    // long before a budget of 1000 is used up.
    const mx::Entities entities = {
        {"self", "a&self;"}, {"ping", "&pong;"}, {"pong", "x&ping;"}, {"six", "abcdef"}, {"twelve", "&six;&six;"},
    };
    // The message speaks of 64 MiB whatever budget is passed, so small budgets can reach the limit
    // with a few bytes. In rows that fail, left is a filler and is not compared.
    const struct {
        const char* text;
        size_t budget;
        bool expanded;
        const char* error;
        size_t left;
    } cases[] = {
        {"&self;", 1000, false, "the entity \"self\" refers to itself", 0},
        {"&ping;", 1000, false, "the entity \"ping\" refers to itself", 0},
        {"&six;", 6, true, "", 0},
        {"&six;", 10, true, "", 4},
        {"&six;", 5, false, "the entity \"six\" makes the score's texts longer than 64 MiB", 0},
        {"&six;&six;", 11, false, "the entity \"six\" makes the score's texts longer than 64 MiB", 0},
        {"&twelve;", 22, true, "", 0},
        {"&twelve;", 21, false, "the entity \"six\" makes the score's texts longer than 64 MiB", 0},
    };
    for (const auto& c : cases) {
        size_t budget = c.budget;
        std::string out, error;
        EXPECT_EQ(mx::ExpandReferences(c.text, entities, &budget, &out, &error), c.expanded) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        if (c.expanded) {
            EXPECT_EQ(budget, c.left) << c.text;
        }
    }
}

// FF FE 00 00 starts with the UTF-16LE mark FF FE, so the longer UTF-32LE mark has to win. On
// conversion an unpaired surrogate or a value beyond Unicode becomes U+FFFD, the bytes EF BF BD,
// and an incomplete unit at the end is dropped. In D800 D800 DC00 the first unit is replaced
// alone, while the second still pairs with DC00 and gives U+10000.
TEST(TextScanner, ByteOrderMarksAndUnitsAtTheirLimits) {
    using E = mx::Encoding;
    // Inputs with zero bytes are built with an explicit length, since a plain literal would end at
    // the first zero.
    const struct {
        const char* what;
        std::string bytes;
        E encoding;
        size_t bom;
        std::string utf8;  // the text after the byte order mark; for UTF-8 not converted
    } cases[] = {
        {"not a UTF-32BE byte order mark: the second byte is not zero", std::string("\0\x01\xFE\xFF", 4), E::Utf8, 0,
         ""},
        {"not a UTF-16BE byte order mark: FE alone", std::string("\xFE\0<\0", 4), E::Utf8, 0, ""},
        {"not a UTF-16BE byte order mark: FF alone", std::string("<\xFF", 2), E::Utf8, 0, ""},
        {"the first and last surrogate pairs", std::string("\xFF\xFE\x00\xD8\x00\xDC\xFF\xDB\xFF\xDF", 10), E::Utf16Le,
         2, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"a high surrogate after a high surrogate", std::string("\xFF\xFE\x00\xD8\x00\xD8\x00\xDC", 8), E::Utf16Le, 2,
         "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {"just below and above the surrogates", std::string("\xFF\xFE\x00\xD0\x00\xDC\x00\xE0", 8), E::Utf16Le, 2,
         "\xED\x80\x80\xEF\xBF\xBD\xEE\x80\x80"},
        {"a high surrogate before U+E000", std::string("\xFF\xFE\x00\xD8\x00\xE0", 6), E::Utf16Le, 2,
         "\xEF\xBF\xBD\xEE\x80\x80"},
        {"UTF-32 just past the surrogates and the last code point",
         std::string("\xFF\xFE\0\0\x00\xE0\0\0\xFF\xFF\x10\0", 12), E::Utf32Le, 4, "\xEE\x80\x80\xF4\x8F\xBF\xBF"},
        {"UTF-32BE with the top bit set", std::string("\0\0\xFE\xFF\x80\0\0A", 8), E::Utf32Be, 4, "\xEF\xBF\xBD"},
        {"Windows-1252 0xA0 past the table", "<?xml encoding='cp1252'?>\xA0", E::Windows1252, 0,
         "<?xml encoding='cp1252'?>\xC2\xA0"},
        {"UTF-16 with a byte left over", std::string("\xFF\xFE<\0a", 5), E::Utf16Le, 2, "<"},
        {"UTF-32 with three bytes left over", std::string("\xFF\xFE\0\0<\0\0\0a\0\0", 11), E::Utf32Le, 4, "<"},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a call that left the length unset would be noticed.
        size_t bom = 99;
        EXPECT_EQ(mx::DetectEncoding(c.bytes, &bom), c.encoding) << c.what;
        EXPECT_EQ(bom, c.bom) << c.what;
        if (c.encoding != E::Utf8) {
            EXPECT_EQ(mx::ToUtf8(c.bytes, c.bom, c.encoding), c.utf8) << c.what;
        }
    }
}

TEST(TextScanner, EveryLeadByteIsAsLongAsItsSequence) {
    // U+0800, U+E000, U+10000 ('E0', 'EE' and 'F0' lead bytes) and 'c', from UTF-16LE.
    const std::string text =
        "\xE0\xA0\x80\xEE\x80\x80\xF0\x90\x80\x80"
        "c";
    mx::OffsetMap map(text.data(), text.size(), 2, mx::Encoding::Utf16Le);
    // Pairs of a UTF-8 offset and its place in the file. The characters take 3, 3, 4 and 1 bytes
    // in UTF-8 but 2, 2, 4 and 2 in UTF-16, after a 2-byte mark. Offset 3 is therefore file byte 2
    // + 2 = 4, offset 10 is 2 + 8 = 10, and the end at 11 is 12.
    const std::pair<size_t, size_t> offsets[] = {{3, 4}, {6, 6}, {10, 10}, {11, 12}};
    for (const auto& [at, file] : offsets) EXPECT_EQ(map.ToFile(at), file) << at;
}

// Names match without regard to case, '-' or '_', so "ISO_8859-1" and "iso8859-1" are the same. An
// unknown name, or one without matching quotes, falls back to UTF-8. The text must begin with a
// lower-case "<?xml" at its first byte, and an encoding attribute after the declaration's "?>"
// does not count.
TEST(TextScanner, TheDeclarationNamesTheEightBitEncoding) {
    using E = mx::Encoding;
    // The padded rows sit on the 200-byte edge: "<?xml" and 178 spaces take 183 bytes and the
    // encoding attribute 17, exactly 200. One more space pushes the closing quote out of reach,
    // and the name no longer counts.
    const struct {
        std::string bytes;
        E encoding;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"iso8859-1\"?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"ISO_8859-1\"?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"Latin-1\"?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"LATIN1\"?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"L1\"?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", E::Windows1252},
        {"<?xml version=\"1.0\" encoding='cp1252'?>", E::Windows1252},
        {"<?xml encoding = 'latin1'?>", E::Latin1},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", E::Utf8},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?>", E::Utf8},
        {"<?xml version=\"1.0\" encoding=\"windows-1252'?>", E::Utf8},  // the quotes do not match
        {"<?xml version=\"1.0\" encoding=windows-1252?>", E::Utf8},
        {"<?xml version=\"1.0\" encoding=`windows-1252`?>", E::Utf8},  // only quotes delimit the name
        {"<?xml version=\"1.0\" encoding \"windows-1252\"?>", E::Utf8},
        {"<?xml version=\"1.0\" encoding:'windows-1252'?>", E::Utf8},
        {"<?xml version=\"1.0\" encoding", E::Utf8},
        {"<?xml version=\"1.0\" encoding=\"windows-1252", E::Utf8},
        {" <?xml version=\"1.0\" encoding=\"windows-1252\"?>", E::Utf8},
        {"<?XML version=\"1.0\" encoding=\"windows-1252\"?>", E::Utf8},
        {"<?xml version=\"1.0\"?><a encoding=\"windows-1252\"/>", E::Utf8},
        // A declaration without its end is read in its first 200 bytes.
        {"<?xml encoding=\"latin1\"" + std::string(300, ' '), E::Latin1},
        {"<?xml" + std::string(178, ' ') + "encoding=\"latin1\"", E::Latin1},
        {"<?xml" + std::string(179, ' ') + "encoding=\"latin1\"", E::Utf8},
    };
    for (const auto& c : cases) {
        size_t bom = 99;
        EXPECT_EQ(mx::DetectEncoding(c.bytes, &bom), c.encoding) << c.bytes;
        EXPECT_EQ(bom, 0u) << c.bytes;
    }
}

}  // namespace
