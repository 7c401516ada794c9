// The export of words and rehearsal marks: texts changed, expressions removed (with as much of
// their direction as holds nothing else) and added before the note they start with; the whole
// file is compared, so that every byte outside the change is seen to stay.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abi/expression_records.h"
#include "abi/text_records.h"
#include "host/expression_records.h"
#include "host/musicxml/musicxml.h"
#include "support/imported_score.h"
#include "support/replaced.h"

namespace mx = host::musicxml;

namespace {

// A piano (two staves, two voices on the upper one) and a horn. Measure 1 holds, in the order
// the importer numbers them: 0 the words with references (after a blank one), 1 "poco", 2 the
// rehearsal mark "A" (words come first in a direction-type), 3 "rit." in a direction-type of its
// own, 4 the horn's "cantabile". Measure 2 holds "fine" alone in its direction.
const char kScore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\">\n"
    "  <part-list>\n"
    "    <score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n"
    "    <score-part id=\"P2\"><part-name>Horn</part-name></score-part>\n"
    "  </part-list>\n"
    "  <part id=\"P1\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes><divisions>1</divisions><staves>2</staves></attributes>\n"
    "      <direction>\n"
    "        <direction-type><words>&#160; </words><words> dolce &amp; &#233;t&#xE9; &#x2013; &n65; "
    "&#x800;&#x10000;&#x1D11F;&#x7FF; &#x20AC;&#x2062;&#x400E9; "
    "</words></direction-type>\n"
    "      </direction>\n"
    "      <direction>\n"
    "        <direction-type><rehearsal>A</rehearsal><words>poco</words></direction-type>\n"
    "        <direction-type><words>rit.</words></direction-type>\n"
    "      </direction>\n"
    "      <note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice>"
    "<staff>1</staff></note>\n"
    "      <note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice>"
    "<staff>1</staff></note>\n"
    "      <backup><duration>4</duration></backup>\n"
    "      <note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration><voice>2</voice>"
    "<staff>1</staff></note>\n"
    "      <note><pitch><step>B</step><octave>4</octave></pitch><duration>3</duration><voice>2</voice>"
    "<staff>1</staff></note>\n"
    "      <backup><duration>4</duration></backup>\n"
    "      <note><pitch><step>C</step><octave>3</octave></pitch><duration>4</duration><voice>5</voice>"
    "<staff>2</staff></note>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <direction><direction-type><words>fine</words></direction-type></direction>\n"
    "      <note><rest/><duration>4</duration><voice>1</voice><staff>1</staff></note>\n"
    "      <backup><duration>4</duration></backup>\n"
    "      <note><rest/><duration>4</duration><voice>5</voice><staff>2</staff></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "  <part id=\"P2\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes><divisions>1</divisions></attributes>\n"
    "      <direction><direction-type><words>cantabile</words></direction-type></direction>\n"
    "      <note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <note><grace/><pitch><step>D</step><octave>5</octave></pitch><type>eighth</type></note>\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "</score-partwise>\n";

// Each case imports the score anew, edits doc through the helpers below as a user's changes would,
// and hands score and doc to the export, so the edits of one case do not reach the next. The
// helpers write straight into doc's records and leave score, which the export starts from, as it
// is.
struct Fixture : ImportedScore {
    explicit Fixture(const std::string& xml = kScore) : ImportedScore(xml) {}
    // Works only together with useOriginal: the refusal test passes its address when the flag is
    // set and a null pointer otherwise.
    host::Document original;  // given to the export in place of the score read again, when set
    bool useOriginal = false;
    static host::RecordId Id(int measure, int index) {
        return host::MakeRecordId(FX_EXPRESSION_TAG, int16_t(measure), int16_t(index));
    }
    // The reference points into the record's own bytes, so an assignment through it edits the
    // document. It holds until the record is erased or its bytes are assigned anew. A missing
    // record throws from at(), where operator[] would quietly make an empty one.
    EDTExpression& Expression(int measure, int index) {
        return *reinterpret_cast<EDTExpression*>(doc.records.at(Id(measure, index)).data());
    }
    EDTTextExpressionDef& Definition(int measure, int index) {
        return *reinterpret_cast<EDTTextExpressionDef*>(
            doc.records
                .at(host::MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, int16_t(Expression(measure, index).definition)))
                .data());
    }
    // The raw text holding `from` gets `to` in its place.
    void Reword(const std::string& from, const std::string& to) {
        // The binding is a reference, so the assign below changes the stored bytes, also to
        // another length. The search takes the first raw text, in the order of the records, that
        // holds the piece: "A" is enough for the rehearsal mark because no other text of the score
        // has a capital A. The texts are in the document's own bytes, one to a character, and not
        // in the file's UTF-8: an e with an acute accent is the byte E9, an en dash 96.
        for (auto& [id, data] : doc.records) {
            std::string text(data.begin(), data.end());
            if (id.tag != FX_RAWTEXT_EXPRESSION_TAG || text.find(from) == std::string::npos) continue;
            text.replace(text.find(from), from.size(), to);
            data.assign(text.begin(), text.end());
            return;
        }
        ADD_FAILURE() << "no text " << from;
    }
    // A new expression of a new definition with `text`.
    void Add(int measure, int staff, int32_t position, const std::string& text, int16_t rehearsalStyle = 0) {
        // The two calls fail with different values: definition numbers start at 1, so 0 means that
        // none was made, while an expression's index starts at 0 and -1 is the failure. A failed
        // ASSERT returns from Add alone, and the test goes on.
        const int16_t def = host::AddTextExpressionDef(doc, text, rehearsalStyle);
        ASSERT_NE(def, 0);
        ASSERT_GE(host::AddExpression(doc, int16_t(measure), def, int16_t(staff), position), 0);
    }
};

// Staves count through the parts: 1 and 2 are the piano's and 3 is the horn's, which has one staff
// and so gets no staff element. A removal erases the expression's record alone; its definition and
// raw text stay in the document, so the missing expression is what the writer has to notice.
TEST(ExportExpressions, TextsRemovalsAndAdditionsAreWrittenAndNothingElse) {
    // Positions count 1024 units to a quarter note, which is one division here. On the upper staff
    // the first voice starts notes at 0 and 2048 and the second at 0 and 1024, so words at 1024
    // can only go before the second voice's B.
    const struct {
        const char* name;
        // A character that the document's one-byte text cannot hold is a question mark there:
        // U+0800, U+10000, U+1D11F and U+07FF give the four in a row, and U+400E9 gives one too,
        // not the E9 of its low byte. The horn's case shows the way back: the byte E9 is written
        // as a numeric reference, and the doubled ^ of the document as a single one.
        std::function<void(Fixture&)> change;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"words with references, found by their text, get the new text",
         [](Fixture& f) { f.Reword("dolce & \xE9t\xE9 \x96 &n65; ???? \x80??", "dolce e espr."); },
         {{"<words> dolce &amp; &#233;t&#xE9; &#x2013; &n65; &#x800;&#x10000;&#x1D11F;&#x7FF; "
           "&#x20AC;&#x2062;&#x400E9; </words>",
           "<words>dolce e espr.</words>"}}},
        {"a rehearsal mark after the words of its direction-type",
         [](Fixture& f) { f.Reword("A", "B"); },
         {{"<rehearsal>A</rehearsal>", "<rehearsal>B</rehearsal>"}}},
        {"the horn's words: the second part's marks come after the first's",
         [](Fixture& f) { f.Reword("cantabile", "a & b <c> \xE9\t^^"); },
         {{"<words>cantabile</words>", "<words>a &amp; b &lt;c&gt; &#233;\t^</words>"}}},
        {"words that share their direction-type: only the element goes",
         [](Fixture& f) { f.doc.records.erase(Fixture::Id(1, 1)); },
         {{"<words>poco</words>", ""}}},
        {"the only words of a direction-type: the direction-type goes, with its indentation",
         [](Fixture& f) { f.doc.records.erase(Fixture::Id(1, 3)); },
         {{"\n        <direction-type><words>rit.</words></direction-type>", ""}}},
        {"the only words of a direction: the direction goes, with its indentation",
         [](Fixture& f) { f.doc.records.erase(Fixture::Id(2, 0)); },
         {{"\n      <direction><direction-type><words>fine</words></direction-type></direction>", ""}}},
        {"words added on the lower staff, which names its staff",
         [](Fixture& f) { f.Add(1, 2, 0, "marcato"); },
         {{"</backup>\n      <note><pitch><step>C</step><octave>3",
           "</backup>\n      <direction><direction-type><words>marcato</words></direction-type><staff>2</staff>"
           "</direction>\n      <note><pitch><step>C</step><octave>3"}}},
        {"words added where only the second voice starts a note",
         [](Fixture& f) { f.Add(1, 1, 1024, "legato"); },
         {{"</note>\n      <note><pitch><step>B</step>",
           "</note>\n      <direction><direction-type><words>legato</words></direction-type><staff>1</staff>"
           "</direction>\n      <note><pitch><step>B</step>"}}},
        {"words added at the start of the staff go before the first voice's note",
         [](Fixture& f) { f.Add(1, 1, 0, "f & p"); },
         {{"</direction>\n      <note><pitch><step>C</step><octave>5",
           "</direction>\n      <direction><direction-type><words>f &amp; p</words></direction-type><staff>1</staff>"
           "</direction>\n      <note><pitch><step>C</step><octave>5"}}},
        {"a rehearsal mark added to the horn goes past its grace note, without a staff",
         [](Fixture& f) { f.Add(2, 3, 0, "C", 1); },
         {{"<type>eighth</type></note>\n      <note><rest/>",
           "<type>eighth</type></note>\n      <direction><direction-type><rehearsal>C</rehearsal></direction-type>"
           "</direction>\n      <note><rest/>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc), Replaced(kScore, c.expected));
    }
}

// Where the staff belongs to the score, a message starts with the measure, the staff with its
// part, and the position in units. For a moved expression this is the new place, as position 70000
// and staff 2 show.
TEST(ExportExpressions, WhatCannotBeWrittenIsRefusedByPlace) {
    const struct {
        const char* name;
        std::function<void(Fixture&)> change;
        const char* message;
    } cases[] = {
        {"a control character",
         [](Fixture& f) {
             // The literal is cut in two because a hex escape takes every hex digit that follows
             // it: with "co" joined on, the c would be read as part of the number.
             f.Reword("poco",
                      "po\x1F"
                      "co");
         },
         "measure 1, staff 1 (part P1 \"Piano\"), position 0: an expression's text has a control character"},
        {"a blank text", [](Fixture& f) { f.Reword("poco", " \xA0 "); },
         "measure 1, staff 1 (part P1 \"Piano\"), position 0: an expression's text is blank"},
        {"words made a rehearsal mark", [](Fixture& f) { f.Definition(1, 1).rehearsalStyle = 1; },
         "measure 1, staff 1 (part P1 \"Piano\"), position 0: an expression changed between words and a rehearsal "
         "mark"},
        {"moved past the first 65536 units",
         [](Fixture& f) {
             // The position is split into two 16-bit words: 1 * 65536 + 4464 = 70000. Index 4 is
             // the horn's "cantabile", which the import put at position 0, so both words change.
             f.Expression(1, 4).positionLow = 4464;
             f.Expression(1, 4).positionHigh = 1;
         },
         "measure 1, staff 3 (part P2 \"Horn\"), position 70000: an expression was moved or its display changed"},
        {"moved to the lower staff", [](Fixture& f) { f.Expression(1, 1).staff = 2; },
         "measure 1, staff 2 (part P1 \"Piano\"), position 0: an expression was moved or its display changed"},
        {"added with a control character", [](Fixture& f) { f.Add(2, 1, 0, "\x01"); },
         "measure 2, staff 1 (part P1 \"Piano\"), position 0: an expression's text has a control character"},
        {"added on a staff the score does not have", [](Fixture& f) { f.Add(2, 7, 0, "solo"); },
         ": an expression added on a staff the score does not have"},
        {"added where only a grace note starts", [](Fixture& f) { f.Add(2, 3, 2048, "solo"); },
         "measure 2, staff 3 (part P2 \"Horn\"), position 2048: an expression added where no note or rest of its "
         "staff starts"},
        {"removed, of a measure the file has no direction in",
         [](Fixture& f) {
             // The copy is taken first and it alone gets the extra expression, so that, compared
             // with it, the document seems to have lost one. The file has a single direction in
             // this measure, and index 1 leads to nothing there.
             f.original = f.doc;
             const int16_t def = host::AddTextExpressionDef(f.original, "lost");
             host::AddExpression(f.original, 2, def, 1, 0);  // measure 2's index 1: "fine" is 0
             f.useOriginal = true;
         },
         "measure 2, staff 1 (part P1 \"Piano\"), position 0: an expression changed that the writer cannot find in "
         "the score"},
        {"changed, where the file has another text",
         [](Fixture& f) {
             // The order of these steps makes three different texts: the file keeps "poco", the
             // original has "meno" and the document "piu". The writer sees a change from "meno"
             // and looks for that in the file, in vain.
             f.Reword("poco", "meno");
             f.original = f.doc;
             f.useOriginal = true;
             f.Reword("meno", "piu");
         },
         "measure 1, staff 1 (part P1 \"Piano\"), position 0: an expression changed that the writer cannot find in "
         "the score"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc, f.useOriginal ? &f.original : nullptr);
        // The case has to end here if the export was allowed, since error() has a meaning only
        // after a refusal.
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().find(c.message), std::string::npos) << checked.error();
    }
}

// A measure longer than 65536 units (four rests of 16384): the expression's position has a high
// word.
TEST(ExportExpressions, AddedPastTheFirst65536UnitsOfAMeasure) {
    // With one division to the quarter, a duration of 16 is 16 * 1024 = 16384 units, and four such
    // rests end at 65536, where the last note starts. That position has a low word of 0 and a high
    // word of 1: if the high word were lost, the words would land before the first rest. The file
    // has no line breaks, so the new direction gets no indentation either.
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><divisions>1</divisions></attributes><note><rest/><duration>16</duration></note>"
        "<note><rest/><duration>16</duration></note><note><rest/><duration>16</duration></note>"
        "<note><rest/><duration>16</duration></note>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration></note>"
        "</measure></part></score-partwise>";
    Fixture f(xml);
    ASSERT_TRUE(f.ok) << f.error;
    f.Add(1, 1, 65536, "coda");
    host::Done checked = mx::CheckExport(f.score, f.doc);
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_EQ(mx::Export(f.score, f.doc),
              Replaced(xml, {{"</note><note><pitch>",
                              "</note><direction><direction-type><words>coda</words></direction-type></direction>"
                              "<note><pitch>"}}));
}

}  // namespace
