// The export of articulations and tuplet styles: marks removed from the note that carries them,
// marks added to an entry's first note wherever its <notations> stands, a tuplet's style written
// into its start tag; the whole file is compared, so that every byte outside the change stays.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abi/detail_records.h"
#include "abi/frame_records.h"
#include "host/musicxml/musicxml.h"
#include "support/imported_score.h"
#include "support/replaced.h"

namespace mx = host::musicxml;

namespace {

// Measure 1: a chord whose first note has an inverted fermata and whose second an accent; a
// note with a staccato, a tenuto and an upright fermata; one with a slur only; one with empty
// notations. Measure 2: a note with empty articulations; one written over several lines, with
// a lyric after its type; a rest.
const char kScore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\">\n"
    "  <part-list><score-part id=\"P1\"><part-name>Violin</part-name></score-part></part-list>\n"
    "  <part id=\"P1\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes><divisions>1</divisions></attributes>\n"
    "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
    "<notations><fermata type=\"inverted\"/></notations></note>\n"
    "      <note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
    "<notations><articulations><accent/></articulations></notations></note>\n"
    "      <note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
    "<notations><articulations> <staccato/> <tenuto/></articulations><fermata/></notations></note>\n"
    "      <note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
    "<notations><slur type=\"start\"/></notations></note>\n"
    "      <note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
    "<notations/></note>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
    "<notations><articulations/><slur type=\"stop\"/></notations></note>\n"
    "      <note>\n"
    "        <pitch><step>B</step><octave>4</octave></pitch>\n"
    "        <duration>1</duration>\n"
    "        <type>quarter</type>\n"
    "        <lyric><text>la</text></lyric>\n"
    "      </note>\n"
    "      <note><rest/><duration>2</duration></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "</score-partwise>\n";

// Each test builds a fresh one of these, edits `doc` through the helpers below and then has
// `score` exported with the edited `doc`. The helpers change `doc` alone, so a case that needs a
// different starting document must fill `original` itself and set `useOriginal`.
struct Fixture : ImportedScore {
    explicit Fixture(const std::string& xml = kScore) : ImportedScore(xml) {}
    host::Document original;  // given to the export in place of the score read again, when set
    // A separate flag is kept because a default-constructed Document is a value too and could not
    // be told from one that was set. Forgetting it makes the tests pass a null pointer and
    // silently leaves `original` out.
    bool useOriginal = false;

    // Counts entries, not `<note>` elements: the chord of measure 1 is one entry, so index 0
    // covers both its notes, 1 is the D, 2 the F and 3 the G. In measure 2 the A, the B and the
    // rest are 0, 1 and 2. A frame or index that does not exist throws from `at`.
    uint32_t Entry(int measure, size_t index) {
        return doc.frames.at(host::FrameId{1, int16_t(measure), 0}).entries.at(index).entryNumber;
    }
    // The entry number does not fit one word of the id, so it goes in as its low half, then its
    // high half: 0x00030005 gives the words 5 and 3, followed by the incident. Articulations and
    // Remove put the two halves together again in the same order.
    static host::RecordId ArticulationId(uint32_t entry, int16_t incident) {
        return host::MakeRecordId(FX_ARTICULATION_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16), incident);
    }
    // A new articulation record at `incident` of a new definition `definition` showing `character`
    // (a copy of the score's first definition with another character).
    void Articulate(uint32_t entry, int16_t incident, int16_t definition, char character) {
        // Taken as a copy so that definition 1 stays as imported; only byte 0, the character,
        // differs in the new one. The score must have produced a definition 1, or `at` throws.
        std::vector<uint8_t> def = doc.records.at(host::MakeRecordId(FX_ARTICULATION_DEF_TAG, 1));
        def[0] = uint8_t(character);
        doc.records[host::MakeRecordId(FX_ARTICULATION_DEF_TAG, definition)] = def;
        // All bytes but the first two stay zero; those two hold the definition number in the
        // machine's own byte order, as Remove reads it back. A record already at this incident is
        // overwritten, so cases adding to an entry with marks pick a free incident such as 7.
        std::vector<uint8_t> record(sizeof(EDTArticulation), 0);
        std::memcpy(record.data(), &definition, 2);
        doc.records[ArticulationId(entry, incident)] = record;
    }
    // The entry's articulation records, in incident order.
    std::vector<std::vector<uint8_t>*> Articulations(uint32_t entry) {
        // The pointers lead into `doc.records` itself, so a case can flip a byte or shorten a
        // record through them and the export sees it. They must not be kept across the removal of
        // the record they point to.
        std::vector<std::vector<uint8_t>*> out;
        for (auto& [id, data] : doc.records)
            if (id.tag == FX_ARTICULATION_TAG && (uint32_t(id.Word(0)) | (uint32_t(id.Word(1)) << 16)) == entry)
                out.push_back(&data);
        return out;
    }
    // Removes the entry's articulation record showing `character`.
    void Remove(uint32_t entry, char character) {
        for (auto it = doc.records.begin(); it != doc.records.end(); ++it) {
            // Word 0 is the low half of the entry number and word 1 the high half; the incident is
            // not compared, since a mark is looked for by its symbol wherever it stands on the
            // entry.
            if (it->first.tag != FX_ARTICULATION_TAG ||
                (uint32_t(it->first.Word(0)) | (uint32_t(it->first.Word(1)) << 16)) != entry)
                continue;
            // The number is copied out bytewise because the record is a plain byte vector. The
            // definition it names must exist, or the lookup below throws.
            int16_t def = 0;
            std::memcpy(&def, it->second.data(), 2);
            if (doc.records.at(host::MakeRecordId(FX_ARTICULATION_DEF_TAG, def))[0] == uint8_t(character)) {
                doc.records.erase(it);
                // The loop must end here, as erasing has made `it` invalid. It also means that one
                // call removes one mark, even if the entry shows the same character twice.
                return;
            }
        }
        // Without this failure, a mark the import did not produce would leave the document as it
        // was, and a case expecting an unchanged score would pass without having tested anything.
        ADD_FAILURE() << "no articulation " << character;
    }
};

// The characters stand for marks as the pairs show: '>' is the accent, '-' the tenuto, '.' the
// staccato, 'U' the upright and 'u' the inverted fermata. Removal has to find the note in the
// entry that shows the mark, as with the accent on the chord's second note, while an addition goes
// to the first. A removed mark leaves its container behind, so `<articulations></articulations>`
// is expected rather than nothing.
TEST(ExportArticulations, MarksRemovedAndAddedAreWrittenAndNothingElse) {
    const struct {
        const char* name;
        std::function<void(Fixture&)> change;
        // Pairs of text in kScore and the text it becomes. An empty list expects the score back
        // byte for byte.
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"an accent removed from the chord's second note",
         [](Fixture& f) { f.Remove(f.Entry(1, 0), '>'); },
         {{"<articulations><accent/></articulations>", "<articulations></articulations>"}}},
        {"the inverted fermata removed, not the upright one",
         [](Fixture& f) { f.Remove(f.Entry(1, 0), 'u'); },
         {{"<notations><fermata type=\"inverted\"/></notations>", "<notations></notations>"}}},
        {"the upright fermata removed, not the inverted one",
         [](Fixture& f) { f.Remove(f.Entry(1, 1), 'U'); },
         {{"</articulations><fermata/></notations>", "</articulations></notations>"}}},
        {"a tenuto removed with the space before it",
         [](Fixture& f) { f.Remove(f.Entry(1, 1), '-'); },
         {{"<staccato/> <tenuto/>", "<staccato/>"}}},
        {"a staccato removed, the tenuto kept",
         [](Fixture& f) { f.Remove(f.Entry(1, 1), '.'); },
         {{"<articulations> <staccato/> <tenuto/>", "<articulations> <tenuto/>"}}},
        {"an accent added after the marks there",
         [](Fixture& f) { f.Articulate(f.Entry(1, 1), 7, 20, '>'); },
         {{"<tenuto/></articulations>", "<tenuto/><accent/></articulations>"}}},
        {"an inverted fermata added beside an upright one",
         [](Fixture& f) { f.Articulate(f.Entry(1, 1), 7, 20, 'u'); },
         {{"<notations><articulations> <staccato/>",
           "<notations><fermata type=\"inverted\"/><articulations> <staccato/>"}}},
        {"a fermata and a staccatissimo before a slur",
         [](Fixture& f) {
             // The staccatissimo has the lower incident, yet the fermata is expected first:
             // fermatas are written directly into `<notations>`, ahead of the `<articulations>`
             // that gathers the other marks, and both go before what was already there.
             f.Articulate(f.Entry(1, 2), 1, 20, '\'');
             f.Articulate(f.Entry(1, 2), 2, 21, 'U');
         },
         {{"<notations><slur type=\"start\"/>",
           "<notations><fermata/><articulations><staccatissimo/></articulations><slur type=\"start\"/>"}}},
        {"a spiccato and a fermata into empty notations",
         [](Fixture& f) {
             // The self-closed `<notations/>` has no inside to insert into, so it must be opened
             // into a start and an end tag. Here too the fermata comes before the articulations
             // whatever the incidents.
             f.Articulate(f.Entry(1, 3), 1, 20, '!');
             f.Articulate(f.Entry(1, 3), 2, 21, 'U');
         },
         {{"<notations/>", "<notations><fermata/><articulations><spiccato/></articulations></notations>"}}},
        {"an upright fermata alone into empty notations",
         [](Fixture& f) { f.Articulate(f.Entry(1, 3), 1, 20, 'U'); },
         {{"<notations/>", "<notations><fermata/></notations>"}}},
        {"a detached legato into empty articulations",
         [](Fixture& f) { f.Articulate(f.Entry(2, 0), 1, 20, ';'); },
         {{"<articulations/>", "<articulations><detached-legato/></articulations>"}}},
        {"a breath mark and a caesura into a note without notations, after its type",
         [](Fixture& f) {
             // MusicXML fixes the order of a note's children, and `<notations>` must come before
             // `<lyric>`, so appending at the end of the note would be invalid. The new element
             // takes a line of its own with the eight spaces of its neighbours; the rest in the
             // next case is written on one line and gets no break.
             f.Articulate(f.Entry(2, 1), 1, 20, ',');
             f.Articulate(f.Entry(2, 1), 2, 21, '/');
         },
         {{"<type>quarter</type>\n",
           "<type>quarter</type>\n        <notations><articulations><breath-mark/><caesura/></articulations>"
           "</notations>\n"}}},
        {"a strong accent on a rest",
         [](Fixture& f) { f.Articulate(f.Entry(2, 2), 1, 20, '^'); },
         {{"<rest/><duration>2</duration>",
           "<rest/><duration>2</duration><notations><articulations><strong-accent/></articulations></notations>"}}},
        {"the marks of an entry at other incidents and definitions (past 255) change nothing",
         [](Fixture& f) {
             // The entry ends with the same two marks, but the tenuto now sits at incident 9 and
             // the staccato at 8, with new definitions. Known marks are thus matched by what they
             // show, not by id. The numbers need both bytes: 300 is 0x012C, so reading its low
             // byte alone would look up definition 44.
             const uint32_t e = f.Entry(1, 1);
             f.Remove(e, '.');
             f.Remove(e, '-');
             f.Articulate(e, 9, 300, '-');
             f.Articulate(e, 8, 301, '.');
         },
         {}},
        {"a mark not known, the same before and after, changes nothing",
         [](Fixture& f) {
             // The unknown mark is added before `original` is copied, so it is on both sides. An
             // unknown symbol alone is no reason to refuse; only a change to it is.
             f.Articulate(f.Entry(2, 1), 3, 20, 'Z');
             f.original = f.doc;
             f.useOriginal = true;
         },
         {}},
        {"the same, against a document as read whose definitions are past 255",
         [](Fixture& f) {
             const uint32_t e = f.Entry(1, 1);
             // The helpers edit `doc` only, so the document as imported is set aside, the
             // renumbered one is built in `doc` and moved to `original`, and the imported one is
             // put back. This is the previous renumbering case seen from the other side: the high
             // definition numbers are now in the starting document.
             const host::Document read = f.doc;
             f.Remove(e, '.');
             f.Remove(e, '-');
             f.Articulate(e, 9, 300, '-');
             f.Articulate(e, 8, 301, '.');
             f.original = f.doc;
             f.useOriginal = true;
             f.doc = read;
             // With 300 and 301 in both documents, the two differ only in the entry's articulation
             // records and not in which definitions exist.
             for (int16_t def : {300, 301}) {  // the definitions stay
                 const host::RecordId id = host::MakeRecordId(FX_ARTICULATION_DEF_TAG, def);
                 f.doc.records[id] = f.original.records.at(id);
             }
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new import for each case, so that no edit carries over into the next one.
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        const host::Document* original = f.useOriginal ? &f.original : nullptr;
        // The check and the export get the same three arguments, so the verdict is about the very
        // change that is then written. It is an EXPECT, so a refused case still shows how the text
        // came out.
        host::Done checked = mx::CheckExport(f.score, f.doc, original);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc, original), Replaced(kScore, c.expected));
    }
}

// Only CheckExport is called here, and the message must name the place. Position 1024 is one
// quarter into the measure, where the second entry of both measures stands. An entry found in no
// frame has no place, so its number is given: 0x00030005 is 3 * 65536 + 5 = 196613.
TEST(ExportArticulations, WhatCannotBeWrittenIsRefusedByPlace) {
    const struct {
        const char* name;
        std::function<void(Fixture&)> change;
        const char* message;
    } cases[] = {
        {"a mark's placement", [](Fixture& f) { (*f.Articulations(f.Entry(1, 1)).at(0))[5] ^= 0x03; },
         "measure 1, staff 1 (part P1 \"Violin\"), layer 1, position 1024: the placement of an articulation changed"},
        {"a record too short to name its definition",
         [](Fixture& f) { f.Articulations(f.Entry(1, 1)).at(0)->resize(4); },
         "measure 1, staff 1 (part P1 \"Violin\"), layer 1, position 1024: an articulation changed whose symbol the "
         "writer does not know"},
        {"a definition missing",
         [](Fixture& f) {
             // Articulate creates the definition along with the record, so it is taken away
             // afterwards, leaving a record that names definition 20 with nothing behind it.
             f.Articulate(f.Entry(2, 1), 1, 20, '>');
             f.doc.records.erase(host::MakeRecordId(FX_ARTICULATION_DEF_TAG, 20));
         },
         "measure 2, staff 1 (part P1 \"Violin\"), layer 1, position 1024: an articulation changed whose symbol the "
         "writer does not know"},
        {"an entry the score does not have", [](Fixture& f) { f.Articulate(0x00030005, 1, 20, '>'); },
         "entry 196613: articulations changed on an entry the score does not have"},
        {"a mark removed whose symbol is not known",
         [](Fixture& f) {
             // The mark has to be in `original` before it is erased from `doc`; otherwise neither
             // side would have it and there would be no change to refuse.
             f.Articulate(f.Entry(2, 1), 1, 20, 'Z');
             f.original = f.doc;
             f.useOriginal = true;
             f.doc.records.erase(Fixture::ArticulationId(f.Entry(2, 1), 1));
         },
         "measure 2, staff 1 (part P1 \"Violin\"), layer 1, position 1024: an articulation changed whose symbol the "
         "writer does not know"},
        {"the same on an entry removed, named where it was",
         [](Fixture& f) {
             f.Articulate(f.Entry(2, 1), 1, 20, 'Z');
             f.original = f.doc;
             f.useOriginal = true;
             f.doc.records.erase(Fixture::ArticulationId(f.Entry(2, 1), 1));
             // The entry itself goes too, so its place can no longer be found in `doc`. The
             // expected message still says measure 2, position 1024, which only the starting
             // document can tell. The mark is erased first because Entry finds the note by its
             // index in this same list.
             auto& entries = f.doc.frames.at(host::FrameId{1, 2, 0}).entries;
             entries.erase(entries.begin() + 1);
         },
         "measure 2, staff 1 (part P1 \"Violin\"), layer 1, position 1024: an articulation changed whose symbol the "
         "writer does not know"},
        {"a mark not known that only moved to another incident",
         [](Fixture& f) {
             f.Articulate(f.Entry(2, 1), 1, 20, 'Z');
             f.original = f.doc;
             f.useOriginal = true;
             // For a known mark a new incident is no change, as the test above shows. With an
             // unknown symbol the same move, from incident 1 to 4, is refused. The data is copied
             // to the new id before the old one is erased.
             const host::RecordId from = Fixture::ArticulationId(f.Entry(2, 1), 1);
             f.doc.records[Fixture::ArticulationId(f.Entry(2, 1), 4)] = f.doc.records.at(from);
             f.doc.records.erase(from);
         },
         "measure 2, staff 1 (part P1 \"Violin\"), layer 1, position 1024: an articulation changed whose symbol the "
         "writer does not know"},
        {"a mark removed from an entry the score does not have",
         [](Fixture& f) {
             // The record is in `original` only, so this covers the removal, where the earlier
             // case with this entry number covers the addition.
             f.Articulate(0x00030005, 1, 20, '>');
             f.original = f.doc;
             f.useOriginal = true;
             f.doc.records.erase(Fixture::ArticulationId(0x00030005, 1));
         },
         "entry 196613: articulations changed on an entry the score does not have"},
        {"a mark removed that the file does not show",
         [](Fixture& f) {
             f.original = f.doc;
             f.useOriginal = true;
             // Swapping lets Articulate, which writes to `doc`, put the accent into the starting
             // document; the second swap puts it in `original`. The export then sees an accent
             // removed from a note whose text in kScore never had one, so there is no element to
             // take out.
             std::swap(f.doc, f.original);
             f.Articulate(f.Entry(2, 1), 1, 20, '>');
             std::swap(f.doc, f.original);
         },
         "measure 2, staff 1 (part P1 \"Violin\"), layer 1, position 1024: the accent removed is not in the score's "
         "notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc, f.useOriginal ? &f.original : nullptr);
        // An ASSERT, so that `error()` is read below only when there is an error. The message is
        // searched for as a part of the text, which may hold more around it.
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().find(c.message), std::string::npos) << checked.error();
    }
}

// Two triplets in measure 2: the first with every style attribute written (and one of its own
// that stays), the second a start tag with an end tag; then a nested pair starting on one note.
std::string TupletNote(const char* step, const std::string& notations) {
    // With three divisions to a quarter, a duration of 1 is a third of a quarter, which is an
    // eighth at 3:2. Three such notes fill one quarter, so in measure 2 the second triplet starts
    // at position 1024 and the closing rest at 2048, the positions the refusals name.
    return std::string("<note><pitch><step>") + step +
           "</step><octave>4</octave></pitch><duration>1</duration><type>eighth</type><time-modification>"
           "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>" +
           notations + "</note>\n";
}
// The mixed quotes, the CR LF, tab and newline between attributes, and the space before `>` are
// there on purpose: the start tag has to be edited as text, and tidying them would also break the
// `from` strings of the style test. The rest in measure 1 provides an entry that comes before both
// triplets.
const std::string kTuplets =
    "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
    "<measure number=\"1\"><attributes><divisions>3</divisions></attributes><note><rest/><duration>12</duration>"
    "</note></measure>\n<measure number=\"2\">\n" +
    TupletNote("C",
               "<notations><tuplet type=\"start\" number='1'\r\nbracket=\"yes\"\tshow-number=\"actual\" "
               "placement=\"above\"\n show-type=\"none\" line-shape=\"straight\"/></notations>") +
    TupletNote("D", "") + TupletNote("E", "<notations><tuplet type=\"stop\"/></notations>") +
    TupletNote("F", "<notations><tuplet number=\"1\" type=\"start\" ></tuplet></notations>") + TupletNote("G", "") +
    TupletNote("A", "<notations><tuplet type=\"stop\"/></notations>") +
    "<note><rest/><duration>6</duration></note></measure></part></score-partwise>\n";

struct Tuplets : Fixture {
    Tuplets() : Fixture(kTuplets) {}
    // The tuplet records, in their order (the first triplet's, then the second's).
    std::vector<std::vector<uint8_t>*> Records() {
        // Tests index this list, 0 for the first triplet and 1 for the second. That holds only
        // until a case adds or removes a tuplet record, so it is called anew each time rather than
        // kept.
        std::vector<std::vector<uint8_t>*> out;
        for (auto& [id, data] : doc.records)
            if (id.tag == FX_TUPLET_TAG) out.push_back(&data);
        return out;
    }
    // The first triplet's record also on `entry`, its style there changed from the document as
    // read (given to the export).
    void OnEntry(uint32_t entry) {
        const std::vector<uint8_t> data = *Records().at(0);
        const host::RecordId id = host::MakeRecordId(FX_TUPLET_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16));
        // The record is put in before `original` is copied, so its presence is no change;
        // otherwise the export would report a tuplet added instead of a changed style.
        doc.records[id] = data;
        original = doc;
        useOriginal = true;
        EDTTuplet2005 r{};
        std::memcpy(&r, data.data(), sizeof r);
        // Flipping the two lowest bits always alters the number style. From 1, the value the style
        // test pairs with `show-number="actual"`, it gives 2, which is also a known style, so the
        // refusal comes from the entry and not from the value.
        r.styleFlags = uint16_t(r.styleFlags ^ 0x0003);
        std::memcpy(doc.records[id].data(), &r, sizeof r);
    }
    // Replaces the bits of 0x303F: 0x3000 for bracket or curve, 0x0030 for the placement, 0x000F
    // for the number style. The other flags and the ratio are kept. `style` itself is not masked,
    // so a bit outside, such as 0x0040, gets through, and the refusal test uses this to change
    // another setting.
    void Style(size_t tuplet, uint16_t style) {
        EDTTuplet2005 r{};
        std::memcpy(&r, Records().at(tuplet)->data(), sizeof r);
        r.styleFlags = uint16_t((r.styleFlags & ~0x303F) | style);
        std::memcpy(Records().at(tuplet)->data(), &r, sizeof r);
    }
};

TEST(ExportTuplets, StylesAreWrittenIntoTheStartTag) {
    // Must match the tag in kTuplets byte for byte, whitespace included. The expected tags show
    // the rule: `type` and `number` stay as written, the old style attributes go with the space
    // before them, and the new ones are added at the end. Style 0x2014, for example, is 0x2000 for
    // the bracket, 0x0010 for placement above and 4 for both numbers with `show-type="actual"`.
    const char* const first =
        "<tuplet type=\"start\" number='1'\r\nbracket=\"yes\"\tshow-number=\"actual\" placement=\"above\"\n "
        "show-type=\"none\" line-shape=\"straight\"/>";
    // Ends at the `>` of the start tag, so the `</tuplet>` after it has to survive. The space
    // before `>` is dropped when the attributes are added.
    const char* const second = "<tuplet number=\"1\" type=\"start\" >";
    const struct {
        size_t tuplet;
        uint16_t style;
        const char *from, *to;
    } cases[] = {
        {0, 0x0000, first, "<tuplet type=\"start\" number='1' bracket=\"no\" show-number=\"none\"/>"},
        {0, 0x2000 | 0x0010 | 4, first,
         "<tuplet type=\"start\" number='1' placement=\"above\" bracket=\"yes\" show-number=\"both\" "
         "show-type=\"actual\"/>"},
        {0, 0x1000 | 0x0020 | 3, first,
         "<tuplet type=\"start\" number='1' placement=\"below\" bracket=\"yes\" line-shape=\"curved\" "
         "show-number=\"actual\" show-type=\"actual\"/>"},
        {1, 0x0002, second, "<tuplet number=\"1\" type=\"start\" bracket=\"no\" show-number=\"both\">"},
        {1, 0x2000 | 0x0020 | 1, second,
         "<tuplet number=\"1\" type=\"start\" placement=\"below\" bracket=\"yes\" show-number=\"actual\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        Tuplets f;
        ASSERT_TRUE(f.ok) << f.error;
        // Style indexes this list with `at`, so a triplet lost or doubled by the import is
        // reported here rather than as an exception or an edit to the wrong one.
        ASSERT_EQ(f.Records().size(), 2u);
        f.Style(c.tuplet, c.style);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc), Replaced(kTuplets, {{c.from, c.to}}));
    }
}

TEST(ExportTuplets, WhatCannotBeWrittenIsRefusedByPlace) {
    // The start of the second triplet, one quarter after the first. Most cases change that record,
    // so a message naming the first triplet's place at position 0 would not match.
    const char* const second = "measure 2, staff 1 (part P1), layer 1, position 1024: ";
    const struct {
        const char* name;
        std::function<void(Tuplets&)> change;
        std::string message;
    } cases[] = {
        {"a number style past those known", [](Tuplets& f) { f.Style(1, 5); },
         std::string(second) + "a tuplet's ratio or another of its settings changed"},
        {"a placement past those known", [](Tuplets& f) { f.Style(1, 0x0030 | 1); },
         std::string(second) + "a tuplet's ratio or another of its settings changed"},
        {"a bracket and a slur", [](Tuplets& f) { f.Style(1, 0x3000 | 1); },
         std::string(second) + "a tuplet's ratio or another of its settings changed"},
        {"a setting outside the style", [](Tuplets& f) { f.Style(1, 0x0040 | 1); },
         std::string(second) + "a tuplet's ratio or another of its settings changed"},
        {"the ratio", [](Tuplets& f) { (*f.Records().at(1))[0] ^= 0x04; },
         std::string(second) + "a tuplet's ratio or another of its settings changed"},
        {"a record of another size", [](Tuplets& f) { f.Records().at(1)->push_back(0); },
         std::string(second) + "a tuplet changed"},
        {"the second removed",
         [](Tuplets& f) {
             // Searched from the end, so the first tuplet record met is the second triplet's.
             // `erase` takes a forward iterator, and the `base()` of a reverse iterator points one
             // element further on; stepping once with `std::next` makes `base()` point at the very
             // record `it` shows.
             for (auto it = f.doc.records.rbegin(); it != f.doc.records.rend(); ++it)
                 if (it->first.tag == FX_TUPLET_TAG) {
                     f.doc.records.erase(std::next(it).base());
                     return;
                 }
         },
         std::string(second) + "a tuplet removed (the writer cannot add or remove tuplets)"},
        {"one added on an entry before the first's",
         [](Tuplets& f) {
             // Copied before the insertion below, which changes the container the pointer leads
             // into. The rest's entry has no tuplet of its own, so the record is new there, and
             // the message must name measure 1, position 0, not a place of either triplet.
             std::vector<uint8_t> data = *f.Records().at(0);
             const uint32_t rest = f.Entry(1, 0);
             f.doc.records[host::MakeRecordId(FX_TUPLET_TAG, int16_t(rest & 0xFFFF), int16_t(rest >> 16))] = data;
         },
         "measure 1, staff 1 (part P1), layer 1, position 0: a tuplet added (the writer cannot add or remove tuplets)"},
        {"one added on the second's note",
         [](Tuplets& f) {
             // After the loop `last` is the second triplet's record, as later ones overwrite
             // earlier ones. The score must hold at least one tuplet, or `last` would still be
             // `end()`.
             auto last = f.doc.records.end();
             for (auto it = f.doc.records.begin(); it != f.doc.records.end(); ++it)
                 if (it->first.tag == FX_TUPLET_TAG) last = it;
             host::RecordId id = last->first;
             const std::vector<uint8_t> data = last->second;
             // Both halves of the entry number are kept and only the incident is set to 1, so the
             // note has two tuplet records where the file starts one. The existing record is
             // untouched, which makes this an addition and not a change.
             id = host::MakeRecordId(FX_TUPLET_TAG, int16_t(id.Word(0)), int16_t(id.Word(1)), 1);
             f.doc.records[id] = data;
         },
         std::string(second) + "a tuplet added (the writer cannot add or remove tuplets)"},
        {"a style changed on an entry that starts no tuplet in the file", [](Tuplets& f) { f.OnEntry(f.Entry(2, 6)); },
         "measure 2, staff 1 (part P1), layer 1, position 2048: a tuplet's style changed, and its note does not "
         "start exactly one tuplet"},
        {"a style changed on an entry the score does not have", [](Tuplets& f) { f.OnEntry(0x00040007); },
         "entry 262151: a tuplet's style changed, and its note does not start exactly one tuplet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tuplets f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        // Most cases leave `original` unset and are compared with the score read again; those
        // using OnEntry need it, since their extra record is not in the score. There the entry
        // outside the score is 0x00040007, given as 4 * 65536 + 7 = 262151.
        host::Done checked = mx::CheckExport(f.score, f.doc, f.useOriginal ? &f.original : nullptr);
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().find(c.message), std::string::npos) << checked.error();
    }
}

}  // namespace
