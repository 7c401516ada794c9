// The export of the staves' names: where a new name goes in each form of <score-part>, a part of
// two staves, the staff records' other fields, and the host's text formatting and characters
// beyond ASCII on the way to XML.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "abi/staff_records.h"
#include "abi/text_records.h"
#include "host/musicxml/export_plan.h"
#include "host/musicxml/musicxml.h"
#include "host/text_records.h"
#include "support/imported_score.h"

namespace mx = host::musicxml;

namespace {

// A tag is a caret, a name and a closed pair of brackets, and splitting stops at the first thing
// that is not one. In "^font(A)x^size(9)y" the x ends the tags, so the later size tag stays in the
// text as it is. Doubled carets in the text come out as one.
TEST(ExportTexts, FormattingTagsAreSplitFromTheText) {
    const struct {
        const char* raw;
        const char* tags;
        const char* text;
    } cases[] = {
        {"^font(Times,4096)^size(12)^nfx(0)Flute", "^font(Times,4096)^size(12)^nfx(0)", "Flute"},
        {"^font(A)x^size(9)y", "^font(A)", "x^size(9)y"},  // only the leading tags
        {"^^font(A)", "", "^font(A)"},                     // "^^" is a caret, not a tag
        {"^font(A)^^b^^", "^font(A)", "^b^"},
        {"a^^b", "", "a^b"},
        {"^font(A", "", "^font(A"},  // a tag left open is text
        {"^font(A)^size", "^font(A)", "^size"},
        {"^font(A)^", "^font(A)", "^"},
        {"^", "", "^"},
        {"x^", "", "x^"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with old content, so the cases that expect an empty string show that
        // the function overwrites what it is given and does not append to it.
        std::string tags = "old", text = "old";
        mx::SplitFormatting(c.raw, &tags, &text);
        EXPECT_EQ(tags, c.tags) << c.raw;
        EXPECT_EQ(text, c.text) << c.raw;
    }
}

// Characters beyond ASCII become decimal references, built from the payload bits of their UTF-8
// bytes. For E2 82 AC that is 2 * 4096 + 2 * 64 + 44 = 8364. The sequence cut short gives 2 * 64 +
// 2 = 130 from the two bytes there are. Quotes stay as they are, which XML allows in the content
// of an element.
TEST(ExportTexts, TextBecomesAsciiXml) {
    const struct {
        const char* utf8;
        const char* xml;
    } cases[] = {
        {"a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d \"e\" 'f'"},
        {"\xC3\xA9t\xC3\xA9", "&#233;t&#233;"},  // two bytes each
        {"\xC2\x80\xDF\xBF", "&#128;&#2047;"},   // the first and last of two bytes
        {"\xE2\x82\xAC!", "&#8364;!"},           // three bytes
        {"\xE0\xA4\x85", "&#2309;"},
        {"\xEF\xBF\xBD", "&#65533;"},
        {"\xF0\x9F\x8E\xB5 x", "&#127925; x"},  // four bytes
        {"\xF4\x8F\xBF\xBF", "&#1114111;"},
        {"\xF1\x80\x80\x81", "&#262145;"},
        {"\x7F\t", "\x7F\t"},
        {"a\xE2\x82", "a&#130;"},  // cut short: what there is
    };
    for (const auto& c : cases) EXPECT_EQ(mx::XmlText(c.utf8), c.xml) << c.utf8;
}

// A piano of two staves with its name, a part whose name is empty, one without a <part-name>
// and one whose <score-part> is empty.
const char kScore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\">\n"
    "  <part-list>\n"
    "    <score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n"
    "    <score-part id=\"P2\"><part-name/></score-part>\n"
    "    <score-part id=\"P3\"><part-abbreviation>Vc.</part-abbreviation></score-part>\n"
    "    <score-part id=\"P4\"/>\n"
    "  </part-list>\n"
    "  <part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><staves>2</staves></attributes>"
    "<note><rest/><duration>4</duration><staff>1</staff></note><backup><duration>4</duration></backup>"
    "<note><rest/><duration>4</duration><staff>2</staff></note></measure></part>\n"
    "  <part id=\"P2\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
    "<note><rest/><duration>4</duration></note></measure></part>\n"
    "  <part id=\"P3\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
    "<note><rest/><duration>4</duration></note></measure></part>\n"
    "  <part id=\"P4\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
    "<note><rest/><duration>4</duration></note></measure></part>\n"
    "</score-partwise>\n";

// Builds the expected file by replacing the first occurrence of `from`, so a comparison with it
// also proves that the rest of the file is untouched. A `from` that is not in the score fails the
// test here and returns the score unchanged, since replace() at npos would throw.
std::string Changed(const std::string& from, const std::string& to) {
    std::string text = kScore;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The import numbers the staves through the parts: 1 and 2 are the piano P1, 3 is P2 with the
// empty name, 4 is P3 without a name and 5 is P4. The static helpers take a document, so tests
// that import another score can use them too.
struct Fixture : ImportedScore {
    Fixture() : ImportedScore(kScore) {}
    // Returns a reference into the document's records, so writing to it changes the document
    // directly. It is valid as long as that record is not erased.
    std::vector<uint8_t>& RawName(int staff) { return RawName(doc, staff); }
    void Rename(int staff, const std::string& name) { Rename(doc, staff, name); }
    // The raw text of the staff's full name.
    static std::vector<uint8_t>& RawName(host::Document& doc, int staff) {
        // The name is reached in three steps: the staff record holds the number of a text block,
        // and the text block holds the number of the raw text. A missing block or raw text makes
        // at() throw, which fails the test.
        EDTStaff record{};
        EXPECT_TRUE(host::ReadStaffRecord(doc, staff, &record));
        const std::vector<uint8_t>& block =
            doc.records.at(host::MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(record.fullNameTextBlock)));
        EDTTextBlock2004 b{};
        // The record is plain bytes, so it is copied into the struct and not read through a cast
        // pointer. The block must hold at least sizeof b bytes.
        std::memcpy(&b, block.data(), sizeof b);
        return doc.records.at(host::MakeRecordId(FX_RAWTEXT_BLOCK_TAG, b.rawTextNumber));
    }
    // The text after the name's formatting replaced by `name` (Windows-1252).
    static void Rename(host::Document& doc, int staff, const std::string& name) {
        // This has to be a reference: the assign() at the end then stores the new text in the
        // document with no separate write.
        std::vector<uint8_t>& raw = RawName(doc, staff);
        std::string text(raw.begin(), raw.end());
        // "^nfx(0)" is 7 characters long, so adding 7 gives the place just after it. The raw text
        // must contain this tag. Keeping the part before it leaves the formatting as it was, and a
        // changed font is refused by CheckExport.
        const size_t tags = text.find("^nfx(0)") + 7;
        // The closing zero byte is added as a string of length 1, because appending the literal
        // "\0" would add nothing.
        text = text.substr(0, tags) + name + std::string(1, '\0');
        raw.assign(text.begin(), text.end());
    }
};

TEST(ExportTexts, ANewNameIsWrittenInEachFormOfThePart) {
    const struct {
        const char* name;
        int staff;
        const char* newName;
        const char* from;
        const char* to;
    } cases[] = {
        {"a name", 3, "Viola", "<part-name/>", "<part-name>Viola</part-name>"},
        {"no name", 4, "Cello 2", "<score-part id=\"P3\"><part-abbreviation>",
         "<score-part id=\"P3\"><part-name>Cello 2</part-name><part-abbreviation>"},
        {"no content", 5, "Bass", "<score-part id=\"P4\"/>",
         "<score-part id=\"P4\"><part-name>Bass</part-name></score-part>"},
        {"a tab is kept", 3, "Vla\t1", "<part-name/>", "<part-name>Vla\t1</part-name>"},
        {"beyond ASCII", 3, "Alt\x9A", "<part-name/>", "<part-name>Alt&#353;</part-name>"},  // s caron
    };
    // A fresh import for each case keeps one rename from showing up in the next case's export.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        // In the last case the byte 0x9A is s caron in Windows-1252, which is U+0161, so the file
        // gets 1 * 256 + 6 * 16 + 1 = 353 as its reference.
        f.Rename(c.staff, c.newName);
        const host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        // The whole file is compared, so white space, other parts and the XML declaration must
        // come through byte for byte.
        EXPECT_EQ(mx::Export(f.score, f.doc), Changed(c.from, c.to));
    }
}

// The score in UTF-16 (little-endian, with its byte order mark) when `utf16`.
std::string InEncoding(const std::string& ascii, bool utf16) {
    // The input must be ASCII: each character becomes its own byte followed by a zero byte, which
    // is its little-endian UTF-16 form. "<" turns into 3C 00, and n characters give 2n + 2 bytes
    // with the mark.
    if (!utf16) return ascii;
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

TEST(ExportTexts, ANameIsWrittenInTheFilesEncoding) {
    // The piano's name beyond ASCII, so that places in the file and in the text read differ.
    std::string latin1 = Changed("<part-name>Piano</part-name>", "<part-name>Pi\xE0no</part-name>");
    // The declaration has to name the real encoding, because the byte E0 followed by "n" is not
    // valid UTF-8. In the file that letter takes one byte and in UTF-8 two, so places after it
    // differ by one.
    latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
    const struct {
        const char* name;
        std::string score;
        bool utf16;
    } cases[] = {
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + std::string(kScore), false},
        {"UTF-16", Changed("encoding=\"UTF-8\"", "encoding=\"UTF-16\""), true},
        {"ISO-8859-1", latin1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = InEncoding(c.score, c.utf16);
        ImportedScore in(text);
        ASSERT_TRUE(in.ok) << in.error;
        // Staff 3 is the part with <part-name/>, which comes after the piano's name, so a place
        // shifted by that name or by the byte order mark would put the new text in the wrong spot.
        Fixture::Rename(in.doc, 3, "Viola");
        const host::Done checked = mx::CheckExport(in.score, in.doc);
        EXPECT_TRUE(checked) << checked.error();
        std::string expected = c.score;
        // The edit is made on the one-byte text and encoded afterwards, since the search would not
        // match UTF-16 bytes. 12 is the length of "<part-name/>".
        expected.replace(expected.find("<part-name/>"), 12, "<part-name>Viola</part-name>");
        EXPECT_EQ(mx::Export(in.score, in.doc), InEncoding(expected, c.utf16));
    }
}

// A part has one name in the file but a text for each of its staves. Equal new names are therefore
// written once, and a single renamed staff is enough to rename the part.
TEST(ExportTexts, BothStavesOfAPartNamedAlikeGiveOneName) {
    Fixture f;
    ASSERT_TRUE(f.ok) << f.error;
    f.Rename(1, "Organ");
    f.Rename(2, "Organ");
    EXPECT_TRUE(mx::CheckExport(f.score, f.doc));
    EXPECT_EQ(mx::Export(f.score, f.doc), Changed("<part-name>Piano</part-name>", "<part-name>Organ</part-name>"));
    // Only the second staff renamed: the part gets its name.
    Fixture second;
    // Staff 1 still holds "Piano" here. An unchanged name does not conflict with a new one; two
    // different new names do, as the refusal test below shows.
    second.Rename(2, "Celesta");
    EXPECT_TRUE(mx::CheckExport(second.score, second.doc));
    EXPECT_EQ(mx::Export(second.score, second.doc),
              Changed("<part-name>Piano</part-name>", "<part-name>Celesta</part-name>"));
}

TEST(ExportTexts, AStaffWithoutANameBeforeIsNamed) {
    // The document as read had no name for staff 3 (its text block gone): the name is written
    // whatever its formatting.
    Fixture f, original;
    ASSERT_TRUE(f.ok) << f.error;
    EDTStaff record{};
    ASSERT_TRUE(host::ReadStaffRecord(original.doc, 3, &record));
    // The block is erased from the document to compare with, not from the one exported. That makes
    // staff 3 a staff that had no name and now has one.
    original.doc.records.erase(host::MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(record.fullNameTextBlock)));
    std::vector<uint8_t>& raw = f.RawName(3);
    // The text is written by hand because Rename() would keep the imported formatting, and this
    // case needs a font tag of its own. The tag must not reach the file.
    const std::string text = "^font(Arial,4096)Viola";
    raw.assign(text.begin(), text.end());
    raw.push_back(0);
    // The third argument is the document as it stood before the edits. CheckExport and Export must
    // get the same one, or they would judge different changes.
    const host::Done checked = mx::CheckExport(f.score, f.doc, &original.doc);
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_EQ(mx::Export(f.score, f.doc, &original.doc), Changed("<part-name/>", "<part-name>Viola</part-name>"));
}

// P2 has music but no <score-part>. The import still gives it staff 2 with a name that can be
// edited, but the file has no place to write that name, so the check refuses it and reports the
// part instead of the staff.
TEST(ExportTexts, APartTheListDoesNotNameCannotBeRenamed) {
    ImportedScore in(
        "<score-partwise><part-list><score-part id=\"P1\"><part-name>A</part-name></score-part></part-list>"
        "<part id=\"P1\"><measure><attributes><divisions>1</divisions></attributes><note><rest/><duration>1</duration>"
        "</note></measure></part><part id=\"P2\"><measure><note><rest/><duration>1</duration></note></measure></part>"
        "</score-partwise>");
    ASSERT_TRUE(in.ok) << in.error;
    Fixture::Rename(in.doc, 2, "B");
    const host::Done checked = mx::CheckExport(in.score, in.doc);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "part P2: its name changed, and the part list does not name the part");
}

TEST(ExportTexts, WhatCannotBeWrittenIsRefusedByStaff) {
    // Each change is a lambda without captures, so it converts to a plain function pointer and
    // acts only on the Fixture it is handed. The messages name both the staff and its part.
    const struct {
        const char* name;
        void (*change)(Fixture&);
        const char* message;
    } cases[] = {
        {"the staves of a part named apart",
         [](Fixture& f) {
             f.Rename(1, "Organ");
             f.Rename(2, "Celesta");
         },
         "staff 2 (part P1): the staves of the part were given different names, and a part has one"},
        {"a name removed",
         [](Fixture& f) {
             EDTStaff record{};
             host::ReadStaffRecord(f.doc, 4, &record);
             // The staff record stays and still holds the block's number, so the name is lost
             // through a reference that leads nowhere.
             f.doc.records.erase(host::MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(record.fullNameTextBlock)));
         },
         "staff 4 (part P3): the staff's full name was removed"},
        {"a name's raw text removed",
         [](Fixture& f) {
             EDTStaff record{};
             host::ReadStaffRecord(f.doc, 4, &record);
             const std::vector<uint8_t>& block =
                 f.doc.records.at(host::MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(record.fullNameTextBlock)));
             // The number of the raw text is copied out first, then the raw text alone is erased.
             // The text block remains, and the result still counts as a removed name.
             EDTTextBlock2004 b{};
             std::memcpy(&b, block.data(), sizeof b);
             f.doc.records.erase(host::MakeRecordId(FX_RAWTEXT_BLOCK_TAG, b.rawTextNumber));
         },
         "staff 4 (part P3): the staff's full name was removed"},
        {"a name's text block cut short",
         [](Fixture& f) {
             EDTStaff record{};
             host::ReadStaffRecord(f.doc, 4, &record);
             // The block is still there but too short to be read as a text block, and it is
             // reported just like a missing one.
             f.doc.records.at(host::MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(record.fullNameTextBlock))).resize(25);
         },
         "staff 4 (part P3): the staff's full name was removed"},
        {"a staff record removed", [](Fixture& f) { f.doc.records.erase(host::StaffRecordId(5)); },
         "staff 5 (part P4): the staff's record removed"},
        {"a transposition",
         [](Fixture& f) {
             EDTStaff record{};
             host::ReadStaffRecord(f.doc, 2, &record);
             // ReadStaffRecord fills a copy, so the changed record must be written back with
             // WriteStaffRecord to have an effect.
             record.transposition = 0x0041;
             host::WriteStaffRecord(f.doc, 2, record);
         },
         "staff 2 (part P1): the staff's transposition or other settings changed"},
        {"a byte the writer does not know",
         [](Fixture& f) {
             EDTStaff record{};
             host::ReadStaffRecord(f.doc, 3, &record);
             // The comparison covers bytes that no export uses as well: a change that cannot be
             // written must be refused, not silently dropped.
             record.unused32[81] = 7;
             host::WriteStaffRecord(f.doc, 3, record);
         },
         "staff 3 (part P2): the staff's transposition or other settings changed"},
        {"a line break in a name", [](Fixture& f) { f.Rename(3, "Vla\n1"); },
         "staff 3 (part P2): the staff's new name has a control character"},
        {"the formatting of a name", [](Fixture& f) { f.RawName(5)[2] ^= 0x20; },
         "staff 5 (part P4): the font of the staff's full name changed"},
        {"a staff added", [](Fixture& f) { f.doc.globalList.push_back(6); },
         "the score's staves were added, removed or put in another order (5 before, 6 after)"},
        {"a staff removed", [](Fixture& f) { f.doc.globalList.pop_back(); },
         "the score's staves were added, removed or put in another order (5 before, 4 after)"},
        {"two staves swapped", [](Fixture& f) { std::swap(f.doc.globalList[0], f.doc.globalList[2]); },
         "the score's staves were added, removed or put in another order (5 before, 5 after)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        const host::Done checked = mx::CheckExport(f.score, f.doc);
        ASSERT_FALSE(checked);
        // The error is compared only up to the length of the expected message, so it may go on
        // with further detail. In the swap case both counts are 5, so it is the order of the
        // staves that gives it away.
        EXPECT_EQ(checked.error().substr(0, std::string(c.message).size()), c.message) << checked.error();
    }
    // A staff record the score did not have.
    Fixture f, original;
    ASSERT_TRUE(f.ok) << f.error;
    // The reverse of the removed record: staff 4 is missing from the document to compare with, so
    // the one in the edited document counts as added.
    original.doc.records.erase(host::StaffRecordId(4));
    const host::Done checked = mx::CheckExport(f.score, f.doc, &original.doc);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "staff 4 (part P3): the staff's record added");
}

}  // namespace
