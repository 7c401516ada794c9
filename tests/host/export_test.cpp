// The export of a document's changes into the score it was read from: each kind of change made
// through the host's records on a small score, and the whole file compared, so that every byte
// outside the change is seen to stay; and the changes the writer cannot express, refused by name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "abi/clef_records.h"
#include "abi/constants.h"
#include "abi/detail_records.h"
#include "abi/expression_records.h"
#include "abi/measure_records.h"
#include "abi/staff_records.h"
#include "abi/text_records.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "host/expression_records.h"
#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "host/score_records.h"
#include "host/text_records.h"
#include "platform/registry.h"
#include "support/imported_score.h"
#include "support/replaced.h"

namespace mx = host::musicxml;

namespace {

// Two parts: a flute, and a clarinet in B flat (written a tone above concert pitch, in D major
// for the score's C major). The flute's notes are each on a line of their own.
const char kScore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\">\n"
    "  <part-list>\n"
    "    <score-part id=\"P1\"><part-name>Flute</part-name></score-part>\n"
    "    <score-part id=\"P2\"><part-name>Clarinet</part-name></score-part>\n"
    "  </part-list>\n"
    "  <part id=\"P1\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes>\n"
    "        <divisions>1</divisions>\n"
    "        <key><fifths>0</fifths></key>\n"
    "        <time><beats>4</beats><beat-type>4</beat-type></time>\n"
    "      </attributes>\n"
    "      <direction><direction-type><words>dolce</words></direction-type></direction>\n"
    "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>\n"
    "      <note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
    "<type>quarter</type><accidental>sharp</accidental></note>\n"
    "      <note><rest><display-step>B</display-step><display-octave>4</display-octave></rest>"
    "<duration>2</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <direction><direction-type><rehearsal>A</rehearsal></direction-type></direction>\n"
    "      <note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration><type>whole</type>"
    "<notations><articulations><staccato/></articulations></notations></note>\n"
    "      <barline location=\"right\"><bar-style>light-light</bar-style></barline>\n"
    "    </measure>\n"
    "    <measure number=\"3\">\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "  <part id=\"P2\">\n"
    "    <measure number=\"1\">\n"
    "      <attributes><divisions>1</divisions><key><fifths>2</fifths></key>"
    "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>\n"
    "      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n"
    "      <note><chord/><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>\n"
    "    </measure>\n"
    "    <measure number=\"2\">\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "      <barline location=\"right\"><bar-style>light-light</bar-style></barline>\n"
    "    </measure>\n"
    "    <measure number=\"3\">\n"
    "      <note><rest/><duration>4</duration></note>\n"
    "    </measure>\n"
    "  </part>\n"
    "</score-partwise>\n";

// A score read into a document, with helpers that edit the document's frames and records in place
// instead of through the framework. That lets a test make states such as two notes swapped in
// time. The base class brings `ok`, `error`, `score` and `doc`; assert `ok` before calling a
// helper, because the helpers reach for entries and records that are there after a successful
// import.
struct Fixture : ImportedScore {
    // The default is the two-part score above. Tests of other layouts pass their own text, usually
    // kScore with a few pieces replaced, and then compare the export with that same text.
    explicit Fixture(const std::string& xml = kScore) : ImportedScore(xml) {}
    // Staff and measure count from 1, while `index` counts the entries of the voice from 0 in time
    // order. In kScore, Entry(1, 1, 1) is the flute's F sharp at position 1024. Fetch the
    // reference again after adding or removing entries of the same voice, since it points into
    // their container.
    EXENTRY& Entry(int staff, int measure, size_t index) {
        // The last part of the id is the layer counted from 0, so the 0 here is what the refusal
        // messages call layer 1. Indexing adds an empty frame for an id that is not there, and
        // at() then throws, which fails the test instead of editing nothing.
        return doc.frames[host::FrameId{int16_t(staff), int16_t(measure), 0}].entries.at(index);
    }
    // The measure's only entry shortened to `at`, and a new entry after it to the measure's end:
    // a copy of it as a rest or, given a displacement, as a note there.
    EXENTRY& Split(int staff, int measure, int16_t at) {
        // `first` refers into the container that grows below, so both of its uses, the copy and
        // the new duration, come before push_back may move the entries.
        EXENTRY& first = Entry(staff, measure, 0);
        EXENTRY second = first;
        // Taken from the old duration, so this has to run before `first` is shortened. A whole
        // rest of 4096 split at 1024 leaves 3072 here; in the other order the result would be 1024
        // - 1024 = 0.
        second.duration = int16_t(first.duration - at);
        first.duration = at;
        // The copy needs a number of its own. Articulation records and the score's note nodes are
        // looked up by entry number, so a shared number would tie the new entry to what belongs to
        // the old one.
        second.entryNumber = doc.nextEntryNumber++;
        second.position = at;
        auto& entries = doc.frames[host::FrameId{int16_t(staff), int16_t(measure), 0}].entries;
        entries.push_back(second);
        // The caller goes on to edit the new entry through this reference, for example to turn the
        // rest into a note. It holds until the voice gets or loses another entry.
        return entries.back();
    }
    // The measure's only entry shortened to `first`, and new copies of it of `durations` after it.
    void Rests(int staff, int measure, int16_t first, const std::vector<int16_t>& durations) {
        // The durations have to add up to the old one, or the export refuses the voice for no
        // longer filling its time. An example that fits is 4095 followed by {1}, which makes 4096.
        // The copies keep the flags and notes of the entry, so a chord is repeated as a chord.
        auto& entries = doc.frames[host::FrameId{int16_t(staff), int16_t(measure), 0}].entries;
        entries.at(0).duration = first;
        for (int16_t d : durations) {
            // Copied from the entry before it, so position and duration are at this point those of
            // the predecessor.
            EXENTRY e = entries.back();
            e.entryNumber = doc.nextEntryNumber++;
            // The predecessor's duration moves the copy to its end, so this must come before the
            // duration is replaced. After a first entry of 2048 at 0, a copy of 1024 starts at
            // 2048 and the next one at 2048 + 1024 = 3072.
            e.position += e.duration;
            e.duration = d;
            entries.push_back(e);
        }
    }
    // Like Split, but the new entry is a note. The displacement counts steps from middle C in this
    // score's concert key of C major: 5 is A4, 7 is C5, 42 is C10 and -29 is the B below C0. On
    // the clarinet's staff it is the concert pitch, which the file shows a tone higher.
    EXENTRY& SplitNote(int staff, int measure, int16_t at, int16_t displacement) {
        EXENTRY& e = Split(staff, measure, at);
        // Both flags change together. The copy comes from a rest, and leaving the floating-rest
        // flag on would give an entry that is a note and a rest at once.
        e.flags = (e.flags | FX_ENTRY_NOTE) & ~FX_ENTRY_FLOATING_REST;
        e.noteCount = 1;
        // The values are the displacement, the alteration in semitones, the note's id within the
        // entry and its flags. The id starts at 1, so notes a caller adds to make a chord go on
        // with 2, 3 and so on.
        e.notes[0] = EXNOTE{displacement, 0, 1, 0};
        return e;
    }
    // The articulation records of an entry: definition `definition`, showing `character` (a copy
    // of the score's staccato definition with another character), at incident `incident`.
    void Articulate(const EXENTRY& e, int16_t incident, int16_t definition, char character) {
        // A copy, because the definition the score's staccato uses must stay as it is. at() throws
        // if definition 1 is missing, so this helper needs a score that still has its staccato.
        std::vector<uint8_t> def = doc.records.at(host::MakeRecordId(FX_ARTICULATION_DEF_TAG, 1));
        // The first byte of the definition is the character the articulation shows, and the cases
        // vary nothing else: '>' is written as an accent, '-' as a tenuto, 'U' as a fermata, and
        // 'Z' is refused as unknown.
        def[0] = uint8_t(character);
        doc.records[host::MakeRecordId(FX_ARTICULATION_DEF_TAG, definition)] = def;
        // The record is zero apart from the definition number in its first two bytes, so it asks
        // for no offset or other display setting that the export would have to express.
        std::vector<uint8_t> record(sizeof(EDTArticulation), 0);
        std::memcpy(record.data(), &definition, 2);
        // An existing record at the same incident would be overwritten. A second articulation on a
        // note that has one therefore goes to a free incident, as the accent beside the staccato
        // does.
        doc.records[ArticulationId(e, incident)] = record;
    }
    static host::RecordId ArticulationId(const EXENTRY& e, int16_t incident) {
        // Entry numbers have 32 bits and the key words of a record id 16, so the number is split,
        // low word first. Entry 70000, which is 0x11170, gives the words 0x1170 and 1. The removal
        // of the staccato puts the two words together again the same way.
        const uint32_t n = e.entryNumber;
        return host::MakeRecordId(FX_ARTICULATION_TAG, int16_t(n & 0xFFFF), int16_t(n >> 16), incident);
    }
    // The raw text of staff 1's full name.
    std::vector<uint8_t>& FluteName() {
        // The block is found by its text and not by an id. The bytes go through a std::string
        // built from a range, so zero bytes do not end the search. After a rename to a name
        // without "Flute" a second call finds nothing and throws, so take the reference first or
        // rename once.
        for (auto& [id, data] : doc.records)
            if (id.tag == FX_RAWTEXT_BLOCK_TAG &&
                std::string(data.begin(), data.end()).find("Flute") != std::string::npos)
                return data;
        // Throwing makes the test fail at once with a reason. There is no block to return a
        // reference to, and the gtest assertions that end a function cannot be used where a value
        // is returned.
        throw std::logic_error("no name");
    }
    void RenameFlute(const std::string& name) {
        // Just the five letters of the name are replaced. The bytes around them, among them the
        // font setting in front, stay, so the export sees a new name and not a new font. The new
        // name may have another length, and the record grows or shrinks with it.
        std::vector<uint8_t>& raw = FluteName();
        std::string text(raw.begin(), raw.end());
        text.replace(text.find("Flute"), 5, name);
        // `name` is taken as single bytes, one to a character in the host's encoding. That is how
        // 0xFB comes to stand for the u with circumflex, and why a UTF-8 literal would not do
        // here.
        raw.assign(text.begin(), text.end());
    }
    // The expression (measure, index) and the raw text of its definition.
    EDTExpression& Expression(int measure, int index) {
        // The index counts the expressions of a measure from 0. In kScore, (1, 0) is the "dolce"
        // of measure 1 and (2, 0) the rehearsal mark of measure 2. at() throws when there is none.
        std::vector<uint8_t>& r =
            doc.records.at(host::MakeRecordId(FX_EXPRESSION_TAG, int16_t(measure), int16_t(index)));
        // The reference lies over the bytes of the record itself, so an assignment through it
        // changes the document with nothing to write back. It ends with the record: erasing or
        // resizing the record leaves it dangling.
        return *reinterpret_cast<EDTExpression*>(r.data());
    }
    void Reword(const std::string& from, const std::string& to) {
        for (auto& [id, data] : doc.records) {
            std::string text(data.begin(), data.end());
            if (id.tag != FX_RAWTEXT_EXPRESSION_TAG || text.find(from) == std::string::npos) continue;
            text.replace(text.find(from), from.size(), to);
            data.assign(text.begin(), text.end());
        }
    }
    // Returns a copy. A change to it reaches the document when it is passed to
    // host::WriteMeasureRecord.
    EDTMeasure Record(int measure) {
        EDTMeasure r{};
        // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return, which
        // does not compile in one that returns a value. If the read fails, the test is marked
        // failed and the caller gets whatever the read left in the zeroed record.
        EXPECT_TRUE(host::ReadMeasureRecord(doc, measure, &r));
        return r;
    }
};

// The text of kScore as it should look after a change. The pairs are given in the order their
// places come in the file, and the same pair may stand twice, once for each part. An empty list
// stands for the untouched score.
std::string Changed(const std::vector<std::pair<std::string, std::string>>& replacements) {
    return Replaced(kScore, replacements);
}

// One change and what it does to the text. `change` works on a fixture of its own, so cases cannot
// influence each other and can be reordered or removed freely.
struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    std::vector<std::pair<std::string, std::string>> expected;
};

// The whole text is compared and not just the changed element, so a writer that reformatted or
// moved something nearby would fail as well. A change to a record of the measure, such as its time
// signature, key or barline, belongs to both staves, so those cases expect an edit in both parts.
TEST(Export, EachKindOfChangeIsWrittenAndNothingElse) {
    // Positions and durations are in host units of 1024 to a quarter, so a 4/4 measure has 4096.
    // The divisions of kScore are 1 to a quarter, which makes 1024 units one unit of duration in
    // the file. A case that retimes a voice has to keep its total, or it belongs with the
    // refusals.
    const Case cases[] = {
        {"an octave up (the octave)",
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement += 7; },
         {{"<step>C</step><octave>4</octave>", "<step>C</step><octave>5</octave>"}}},
        {"a step up (the step)",
         [](Fixture& f) { f.Entry(1, 2, 0).notes[0].displacement += 1; },
         {{"<step>G</step>", "<step>A</step>"}}},
        {"to the lowest octave and the highest",
         [](Fixture& f) {
             // The two ends of the octaves MusicXML has, 0 to 9. Four octaves below middle C is 4
             // * -7 = -28, and 39 is 5 * 7 + 4, five octaves up and then four steps from C to G.
             // One step lower than -28 is refused in the test further down.
             f.Entry(1, 1, 0).notes[0].displacement = -28;  // C0
             f.Entry(1, 2, 0).notes[0].displacement = 39;   // G9
         },
         {{"<step>C</step><octave>4</octave>", "<step>C</step><octave>0</octave>"},
          {"<step>G</step><octave>4</octave>", "<step>G</step><octave>9</octave>"}}},
        {"a step down across the octave",
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement -= 1; },
         {{"<step>C</step><octave>4</octave>", "<step>B</step><octave>3</octave>"}}},
        {"sharpened: an alter and an accidental added",
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].raiseLower = 1; },
         {{"<step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>",
           "<step>C</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
           "<accidental>sharp</accidental>"}}},
        {"made natural: the alter removed, the accidental shown says so",
         [](Fixture& f) { f.Entry(1, 1, 1).notes[0].raiseLower = 0; },
         {{"<step>F</step><alter>1</alter>", "<step>F</step>"}, {"<accidental>sharp", "<accidental>natural"}}},
        {"flattened: the alter and the accidental shown",
         [](Fixture& f) { f.Entry(1, 1, 1).notes[0].raiseLower = -1; },
         {{"<alter>1</alter>", "<alter>-1</alter>"}, {"<accidental>sharp", "<accidental>flat"}}},
        {"double sharp and double flat",
         [](Fixture& f) {
             // Two semitones are the largest alterations written with a new accidental here; an
             // alteration of 3 on a natural note is among the refusals. The first note has no
             // alter element and gets one, while the second has its own replaced.
             f.Entry(1, 1, 0).notes[0].raiseLower = 2;
             f.Entry(1, 1, 1).notes[0].raiseLower = -2;
         },
         {{"<step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>",
           "<step>C</step><alter>2</alter><octave>4</octave></pitch><duration>1</duration><type>quarter</type>"
           "<accidental>double-sharp</accidental>"},
          {"<alter>1</alter>", "<alter>-2</alter>"},
          {"<accidental>sharp", "<accidental>flat-flat"}}},
        {"the accidental flag set: the accidental shown",
         [](Fixture& f) { f.Entry(1, 2, 0).notes[0].noteFlags |= FX_NOTE_ACCIDENTAL; },
         {{"<type>whole</type>", "<type>whole</type><accidental>natural</accidental>"}}},
        {"a transposing part keeps its transposition",
         [](Fixture& f) { f.Entry(2, 1, 0).notes[0].displacement += 1; },  // concert C5 to D5: written E5
         {{"<step>D</step><octave>5</octave>", "<step>E</step><octave>5</octave>"}}},
        {"a transposing part: a semitone step written as one",
         [](Fixture& f) { f.Entry(2, 1, 0).notes[0].displacement += 2; },  // concert C5 to E5: written F#5
         {{"<step>D</step><octave>5</octave></pitch><duration>4</duration>",
           "<step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration>"
           "<accidental>sharp</accidental>"}}},
        {"a placed rest placed elsewhere",
         [](Fixture& f) { f.Entry(1, 1, 2).notes[0].displacement = 8; },  // D5
         {{"<display-step>B</display-step><display-octave>4</display-octave>",
           "<display-step>D</display-step><display-octave>5</display-octave>"}}},
        {"a rest concealed",
         [](Fixture& f) {
             // A rest stops being a floating one and instead gets a single note with a reserved
             // displacement and id, which the export recognises as "do not print". Both halves
             // matter: the count of 1 makes the note exist, and the cleared flag makes the host
             // use its place.
             EXENTRY& e = f.Entry(1, 3, 0);
             e.flags &= ~FX_ENTRY_FLOATING_REST;
             e.noteCount = 1;
             e.notes[0] = EXNOTE{mx::kConcealedDisplacement, 0, mx::kConcealedNoteId, FX_NOTE_CREATED};
         },
         {{"<measure number=\"3\">\n      <note>", "<measure number=\"3\">\n      <note print-object=\"no\">"}}},
        {"a time signature in the middle: added there, and the old one where it comes back",
         [](Fixture& f) { host::SetMeasureTimeSignature(f.doc, 2, 3, 1024); },
         {{"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><time><beats>3</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"},
          {"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><time><beats>4</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"},
          {"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><time><beats>3</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"},
          {"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><time><beats>4</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"}}},
        {"a time signature with a dotted beat (6/8), in the measure record's bytes",
         [](Fixture& f) {
             // One measure record serves both staves. The flute's time element is edited in place,
             // while the clarinet's part has none and gets a new one after its key, which is where
             // MusicXML's fixed order of attributes wants it.
             EDTMeasure r = f.Record(1);
             // The host counts beats and their length, not eighths: 2 beats of 1536 are 3072
             // units, or 6 eighths of 512. The writer has to turn this into 6 and 8, since
             // MusicXML has no number for a dotted quarter in a plain beat type.
             r.timeSigBeats = 2;
             r.timeSigBeatDuration = 1536;  // two dotted quarters: 6/8
             host::WriteMeasureRecord(f.doc, 1, r);
             r = f.Record(2);
             // A time signature in MusicXML holds until the next one, so with measure 1 at 6/8 the
             // file has to say 4/4 again here, in both parts, although nothing in this measure
             // changed for the host.
             r.timeSigBeats = 4;  // measure 2 keeps 4/4: the record says so too
             r.timeSigBeatDuration = 1024;
             host::WriteMeasureRecord(f.doc, 2, r);
         },
         {{"<beats>4</beats><beat-type>4</beat-type>", "<beats>6</beats><beat-type>8</beat-type>"},
          {"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><time><beats>4</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"},
          {"<key><fifths>2</fifths></key>",
           "<key><fifths>2</fifths></key><time><beats>6</beats>"
           "<beat-type>8</beat-type></time>"},
          {"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><time><beats>4</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"}}},
        {"a key signature: concert D major, the clarinet's written E major",
         [](Fixture& f) {
             // Measure 3 is the last one, so no key has to be restored after it. The flute gets
             // the concert key of two sharps. The clarinet is written a whole tone higher, which
             // adds two fifths, so its part gets 2 + 2 = 4.
             EDTMeasure r = f.Record(3);
             r.keyWord = 2;
             host::WriteMeasureRecord(f.doc, 3, r);
         },
         {{"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><key><fifths>2</fifths>"
           "<mode>major</mode></key></attributes>\n"},
          {"<measure number=\"3\">\n",
           "<measure number=\"3\">\n      <attributes><key><fifths>4</fifths>"
           "<mode>major</mode></key></attributes>\n"}}},
        {"barlines: one added, one changed",
         [](Fixture& f) {
             // Measure 1 has no barline element, so one is added at the end of the measure in both
             // parts. In measure 2 the style inside the existing element is replaced and the
             // element itself stays.
             EDTMeasure r = f.Record(1);
             // The barline style is a field of several bits, so the old value is cleared before
             // the new one is set; or-ing onto it would mix the two styles. The cast brings the
             // int that the operators produce back to the 16 bits of the field.
             r.meFlags = uint16_t((r.meFlags & ~FX_MEASURE_ME_BARLINE) | (4 << FX_MEASURE_BARLINE_SHIFT));
             host::WriteMeasureRecord(f.doc, 1, r);
             r = f.Record(2);
             // The style values differ by one here and in measure 1: 3 is written as light-heavy
             // and 4 as heavy.
             r.meFlags = uint16_t((r.meFlags & ~FX_MEASURE_ME_BARLINE) | (3 << FX_MEASURE_BARLINE_SHIFT));
             host::WriteMeasureRecord(f.doc, 2, r);
         },
         {{"<duration>2</duration></note>\n",
           "<duration>2</duration></note>\n      <barline location=\"right\"><bar-style>heavy</bar-style></barline>\n"},
          {"light-light", "light-heavy"},
          {"<octave>5</octave></pitch><duration>4</duration></note>\n    </measure>",
           "<octave>5</octave></pitch><duration>4</duration></note>\n      <barline "
           "location=\"right\"><bar-style>heavy</bar-style>"
           "</barline>\n    </measure>"},
          {"light-light", "light-heavy"}}},
        {"a staccato removed",
         [](Fixture& f) {
             // Articulation records carry the number of their entry in their first two key words,
             // so the entry's number is enough to find them.
             const uint32_t n = f.Entry(1, 2, 0).entryNumber;
             // Erasing invalidates the iterator to the erased record, so the loop goes on from the
             // one erase returns and steps forward itself in the other case. A for-loop increment
             // would skip a record or use a dead iterator. The expected text keeps an empty
             // articulations element, because the writer removes the mark and not what held it.
             for (auto it = f.doc.records.begin(); it != f.doc.records.end();)
                 it = it->first.tag == FX_ARTICULATION_TAG &&
                              (uint32_t(it->first.Word(0)) | (uint32_t(it->first.Word(1)) << 16)) == n
                          ? f.doc.records.erase(it)
                          : std::next(it);
         },
         {{"<articulations><staccato/></articulations>", "<articulations></articulations>"}}},
        {"an accent added beside it",
         [](Fixture& f) { f.Articulate(f.Entry(1, 2, 0), 2, 2, '>'); },
         {{"<staccato/>", "<staccato/><accent/>"}}},
        {"a tenuto added to a note without notations",
         [](Fixture& f) { f.Articulate(f.Entry(1, 1, 0), 1, 2, '-'); },
         {{"<type>quarter</type></note>",
           "<type>quarter</type><notations><articulations><tenuto/></articulations></notations></note>"}}},
        {"a fermata on a rest",
         [](Fixture& f) { f.Articulate(f.Entry(1, 3, 0), 1, 2, 'U'); },
         {{"<note><rest/><duration>4</duration>",
           "<note><rest/><duration>4</duration><notations><fermata/>"
           "</notations>"}}},
        {"a whole rest split in halves",
         [](Fixture& f) {
             // Shortened before it is copied, so the second half gets the duration of 2048 as well
             // and needs just a number and a position. In the expected text the first half keeps
             // its form without a type, while the new rest is written with one.
             EXENTRY& whole = f.Entry(1, 3, 0);
             whole.duration = 2048;
             EXENTRY second = whole;
             second.entryNumber = f.doc.nextEntryNumber++;
             second.position = 2048;
             // The copy is added last because the entries of a voice have to stand in time order,
             // and because push_back may leave `whole` pointing at nothing.
             f.doc.frames[host::FrameId{1, 3, 0}].entries.push_back(second);
         },
         {{"<measure number=\"3\">\n      <note><rest/><duration>4</duration></note>",
           "<measure number=\"3\">\n      <note><rest/><duration>2</duration></note>\n"
           "      <note><rest/><duration>2</duration><type>half</type></note>"}}},
        {"notes added to a chord on a transposing staff, after its last",
         [](Fixture& f) {
             // Three notes are added after the two the entry has. The expected text lists them as
             // B5, G sharp 5 and E6, in the order of the array and not sorted by pitch, and
             // without a type, since the notes of this chord have none to copy.
             EXENTRY& e = f.Entry(2, 1, 0);
             // The ids go on after 1 and 2 of the existing notes, which marks these as new. The
             // flags are copied from the first note, so the new notes do not differ in a tie or
             // another display flag. As for the pitch, 12 is 7 + 5, concert A5, and one step up
             // makes the written B5.
             e.notes[2] = EXNOTE{12, 0, 3, e.notes[0].noteFlags};  // concert A5: written B5
             e.notes[3] = EXNOTE{10, 1, 4, e.notes[0].noteFlags};  // concert F#5: written G#5
             e.notes[4] = EXNOTE{15, 0, 5, e.notes[0].noteFlags};  // concert D6: written E6
             // Set once the notes are filled in. The entry has as many notes as this says; without
             // it the three new ones would not count as part of the chord.
             e.noteCount = 5;
         },
         {{"<alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>",
           "<alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>\n"
           "      <note><chord/><pitch><step>B</step><octave>5</octave></pitch><duration>4</duration></note>"
           "\n      <note><chord/><pitch><step>G</step><alter>1</alter><octave>5</octave></pitch>"
           "<duration>4</duration></note>\n      <note><chord/><pitch><step>E</step><octave>6</octave></pitch>"
           "<duration>4</duration></note>"}}},
        {"a note added to a note: its duration and value, not its notations",
         [](Fixture& f) {
             // The entry is a single note with a staccato. The notes added to it take over its
             // duration and type, but not its notations, because the articulation belongs to the
             // entry and must not be repeated for each note of the chord.
             EXENTRY& e = f.Entry(1, 2, 0);
             e.notes[1] = EXNOTE{-23, 0, 2, e.notes[0].noteFlags};  // A0
             e.notes[2] = EXNOTE{35, 0, 3, e.notes[0].noteFlags};   // C9
             e.noteCount = 3;
         },
         {{"</notations></note>\n",
           "</notations></note>\n      <note><chord/><pitch><step>A</step><octave>0</octave></pitch>"
           "<duration>4</duration><type>whole</type></note>\n      <note><chord/><pitch><step>C</step>"
           "<octave>9</octave></pitch><duration>4</duration><type>whole</type></note>\n"}}},
        {"every note of a chord replaced by new ones: the first new one starts the chord",
         [](Fixture& f) {
             // Both notes get ids the entry did not have, 3 and 4, so neither can be taken for one
             // of the old ones. With the whole chord replaced there is no old first note left, and
             // the first new note has to be written without the chord element or it would join
             // whatever stood before it.
             EXENTRY& e = f.Entry(2, 1, 0);
             e.notes[0] = EXNOTE{12, 0, 3, e.notes[0].noteFlags};  // concert A5: written B5
             e.notes[1] = EXNOTE{10, 1, 4, e.notes[1].noteFlags};  // concert F#5: written G#5
         },
         {{"\n      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n      "
           "<note><chord/><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>",
           "\n      <note><pitch><step>B</step><octave>5</octave></pitch><duration>4</duration></note>\n      "
           "<note><chord/><pitch><step>G</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration>"
           "</note>"}}},
        {"a chord's first note removed: the next one starts it",
         [](Fixture& f) {
             EXENTRY& e = f.Entry(2, 1, 0);
             // The whole note is copied with its id, so what remains is still recognisable as the
             // old second note. The export removes the first note's element and takes the chord
             // mark off the next one.
             e.notes[0] = e.notes[1];
             e.noteCount = 1;
         },
         {{"\n      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n      "
           "<note><chord/>",
           "\n      <note>"}}},
        {"a chord's last note removed",
         [](Fixture& f) { f.Entry(2, 1, 0).noteCount = 1; },
         {{"</note>\n      <note><chord/><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch>"
           "<duration>4</duration></note>",
           "</note>"}}},
        {"a note given a dotted value, the rest after it removed",
         [](Fixture& f) {
             // 3072 is a half of 2048 with a dot of 1024. The note at 1024 now reaches 1024 + 3072
             // = 4096, the end of the measure, so the rest that filled the second half has to go
             // or the two would overlap.
             f.Entry(1, 1, 1).duration = 3072;
             f.doc.frames[host::FrameId{1, 1, 0}].entries.pop_back();
         },
         {{"<duration>1</duration><type>quarter</type><accidental>",
           "<duration>3</duration><type>half</type><dot/><accidental>"},
          {"</note>\n      <note><rest><display-step>B</display-step><display-octave>4</display-octave></rest>"
           "<duration>2</duration></note>",
           "</note>"}}},
        {"a chord added in a voice on a transposing staff",
         [](Fixture& f) {
             // The rest keeps 1024 and the chord gets 4096 - 1024 = 3072, written as a dotted
             // half. This staff has no note in measure 2, and the transposition is taken from the
             // clarinet's written notes in measure 1.
             EXENTRY& e = f.SplitNote(2, 2, 1024, 5);  // concert A4, D5, F5: written B4, E5, G5
             e.notes[1] = EXNOTE{8, 0, 2, 0};
             e.notes[2] = EXNOTE{10, 0, 3, 0};
             // Deliberately lower than the notes before it and last in the array, so the order of
             // the array is kept in the file. A step above B4 is C, which starts a new octave, and
             // a whole tone above it is C sharp, so both the octave and the alter have to change.
             e.notes[3] = EXNOTE{6, 0, 4, 0};  // concert B4: written C#5, in the octave above
             e.noteCount = 4;
         },
         {{"<note><rest/><duration>4</duration></note>\n      <barline",
           "<note><rest/><duration>1</duration></note>\n      <note><pitch><step>B</step><octave>4</octave></pitch>"
           "<duration>3</duration><type>half</type><dot/></note><note><chord/><pitch><step>E</step><octave>5</octave>"
           "</pitch><duration>3</duration><type>half</type><dot/></note><note><chord/><pitch><step>G</step>"
           "<octave>5</octave></pitch><duration>3</duration><type>half</type><dot/></note><note><chord/"
           "><pitch><step>C</step>"
           "<alter>1</alter><octave>5</octave></pitch><duration>3</duration><type>half</type><dot/></note>\n      "
           "<barline"}}},
        {"a placed rest and a chord added in a voice",
         [](Fixture& f) {
             // Three entries come out of one whole rest: 1024 for the floating rest, 1024 for the
             // placed one and 2048 for the chord, together 4096.
             auto& entries = f.doc.frames[host::FrameId{1, 3, 0}].entries;
             // Set before `placed` is copied, which therefore has the right duration of 1024
             // already.
             entries[0].duration = 1024;
             EXENTRY placed = entries[0];
             placed.entryNumber = f.doc.nextEntryNumber++;
             placed.position = 1024;
             // A rest with the floating flag sits wherever the host puts it. With the flag cleared
             // and one note given, that note's displacement is the place of the rest: -23 is -4 *
             // 7 + 5, so A0.
             placed.flags &= ~FX_ENTRY_FLOATING_REST;
             placed.noteCount = 1;
             placed.notes[0] = EXNOTE{-23, 0, 1, 0};  // A0
             // Copied from the placed rest, so the floating flag is off already and setting the
             // note flag is enough to make a chord of it.
             EXENTRY chord = placed;
             chord.entryNumber = f.doc.nextEntryNumber++;
             chord.position = 2048;
             chord.duration = 2048;
             chord.flags |= FX_ENTRY_NOTE;
             chord.noteCount = 3;
             chord.notes[0] = EXNOTE{-23, 0, 1, 0};  // A0, the lowest octave MusicXML writes
             chord.notes[1] = EXNOTE{4, 1, 2, 0};    // G#4
             chord.notes[2] = EXNOTE{35, 0, 3, 0};   // C9, in the highest
             // Added in time order, the rest at 1024 and then the chord at 2048; the export
             // refuses a voice whose entries do not follow each other.
             entries.push_back(placed);
             entries.push_back(chord);
         },
         {{"<measure number=\"3\">\n      <note><rest/><duration>4</duration></note>",
           "<measure number=\"3\">\n      <note><rest/><duration>1</duration></note>\n"
           "      <note><rest><display-step>A</display-step><display-octave>0</display-octave></rest>"
           "<duration>1</duration><type>quarter</type></note>\n"
           "      <note><pitch><step>A</step><octave>0</octave></pitch><duration>2</duration><type>half</type></note>"
           "<note><chord/><pitch><step>G</step><alter>1</alter><octave>4</octave></pitch><duration>2</duration>"
           "<type>half</type></note><note><chord/><pitch><step>C</step><octave>9</octave></pitch><duration>2</duration>"
           "<type>half</type></note>"}}},
        {"a concealed rest added in a voice",
         [](Fixture& f) {
             // Measure 3 of the flute has the same text as measure 3 of the clarinet. The first
             // expected pair replaces the start of part P2 with itself, which changes nothing but
             // moves the search past the flute's measure.
             EXENTRY& e = f.Split(2, 3, 2048);
             e.flags &= ~FX_ENTRY_FLOATING_REST;
             e.noteCount = 1;
             // The same reserved displacement and id that conceal an existing rest. Here the
             // element is new, so it is written with the attribute from the start.
             e.notes[0] = EXNOTE{mx::kConcealedDisplacement, 0, mx::kConcealedNoteId, FX_NOTE_CREATED};
         },
         {{"<part id=\"P2\">", "<part id=\"P2\">"},
          {"<measure number=\"3\">\n      <note><rest/><duration>4</duration></note>",
           "<measure number=\"3\">\n      <note><rest/><duration>2</duration></note>\n"
           "      <note print-object=\"no\"><rest/><duration>2</duration><type>half</type></note>"}}},
        {"a document option removed: nothing of the score changes",
         [](Fixture& f) { f.doc.records.erase(host::MakeRecordId(FX_TAG_GENERAL_PREFS, int16_t(1))); },
         {}},
        {"a staff renamed",
         [](Fixture& f) { f.RenameFlute("Piccolo"); },
         {{"<part-name>Flute</part-name>", "<part-name>Piccolo</part-name>"}}},
        {"a staff renamed beyond ASCII and with markup characters",
         [](Fixture& f) { f.RenameFlute("Fl\xFBte & <alto>"); },  // Windows-1252 u with circumflex
         {{"<part-name>Flute</part-name>", "<part-name>Fl&#251;te &amp; &lt;alto&gt;</part-name>"}}},
    };
    // The check and the export are both looked at even if the check fails, so a failing case shows
    // the refusal and the resulting text together. The fixture is read anew for each case; a score
    // that cannot be read ends the whole test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        EXPECT_TRUE(checked) << checked.error();
        EXPECT_EQ(mx::Export(f.score, f.doc), Changed(c.expected));
    }
}

// A plug-in's edit through the framework: every note of every cell an octave up, each cell
// saved. Only the octaves change in the file.
TEST(Export, AnOctaveUpThroughTheFrameworkChangesOnlyTheOctaves) {
    // The registry and the host are shared by the tests of the process, so both are reset before
    // the score is read. `d` refers to the host's current document and is therefore taken after
    // the reset and the install.
    platform::ResetRegistry();
    host::ResetHost();
    host::Install("FINALE.EXE");
    host::Document& d = host::TheHost().Current();
    mx::Score score;
    ASSERT_TRUE(mx::Import(kScore, "test.musicxml", score, d));
    // The cells below ask for all layers. The host has to know how many the score has and that
    // they are shown before the first cell is loaded.
    host::TheHost().maxLayers = score.layers;
    host::TheHost().shownLayers.assign(size_t(score.layers), true);
    // A full copy, taken after the import and before the first edit. The export compares with it
    // to find what changed, so a copy taken later would hide the edits made before it.
    const host::Document original = d;
    for (int measure = 1; measure <= 3; ++measure)
        for (int staff = 1; staff <= 2; ++staff) {
            // Load reads the measure and staff out of the document into the cell, the loops change
            // the cell's own entries, and Save puts them back. Without the Save the document, and
            // with it the export, would stay as it was.
            FCNoteEntryCell cell(measure, staff, FX_LAYERS_ALL);
            ASSERT_TRUE(cell.Load());
            for (int i = 0; i < cell.GetCount(); ++i) {
                FCNoteEntry* entry = cell.GetItemAt(i);
                // Rests are left out on purpose. The placed rest of the flute's first measure has
                // a display octave of its own, and it has to read the same afterwards.
                if (!entry->IsNote()) continue;
                for (int n = 0; n < entry->GetNoteCount(); ++n)
                    entry->GetItemAt(n)->SetDisplacement(int16_t(entry->GetItemAt(n)->GetDisplacement() + 7));
            }
            // Asserted for each cell, since a cell that was not saved would show up later just as
            // a missing change in a long text.
            ASSERT_TRUE(cell.Save());
        }
    host::Done checked = mx::CheckExport(score, d, &original);
    EXPECT_TRUE(checked) << checked.error();
    // Five pairs for five notes: C4, F sharp 4 and G4 of the flute go to octave 5, and the written
    // D5 and F sharp 5 of the clarinet to octave 6. The display-octave of the rest cannot match,
    // because the pattern begins with the bracket of the octave tag itself.
    EXPECT_EQ(mx::Export(score, d, &original), Changed({{"<octave>4</octave>", "<octave>5</octave>"},
                                                        {"<octave>4</octave>", "<octave>5</octave>"},
                                                        {"<octave>4</octave>", "<octave>5</octave>"},
                                                        {"<octave>5</octave>", "<octave>6</octave>"},
                                                        {"<octave>5</octave>", "<octave>6</octave>"}}));
}

// The same on the command-line fixtures (chords, grace notes, tuplets, voices, transposing and
// keyed parts): every <octave> of a pitch one higher, and nothing else.
TEST(Export, AnOctaveUpOnTheFixturesChangesEveryOctaveAndNothingElse) {
    // The fixtures are found from the path the compiler puts into __FILE__: everything before the
    // last slash is the folder of the tests, and the rest of the path leads from there. The source
    // tree therefore has to be there when the test runs.
    const std::string file = __FILE__;
    const std::string folder = file.substr(0, file.rfind('/')) + "/../e2e/cli/fixtures/";
    for (const char* name : {"five_voices", "keys_times", "notations", "numbering", "pitches", "trio", "voices"}) {
        SCOPED_TRACE(name);
        // Reset inside the loop, so that each score starts on a host without the records, layers
        // or entry numbers of the one before.
        platform::ResetRegistry();
        host::ResetHost();
        host::Install("FINALE.EXE");
        host::Document& d = host::TheHost().Current();
        mx::Score score;
        ASSERT_TRUE(mx::Load(folder + name + ".musicxml", score, d));
        host::TheHost().maxLayers = score.layers;
        host::TheHost().shownLayers.assign(size_t(score.layers), true);
        // The state as loaded, for the export to compare with; it has to be taken before the first
        // cell of this score is saved.
        const host::Document original = d;
        for (int measure = 1; measure <= d.MeasureCount(); ++measure)
            for (int staff = 1; staff <= int(d.globalList.size()); ++staff) {
                FCNoteEntryCell cell(measure, staff, FX_LAYERS_ALL);
                // Unlike the small score above, a cell that does not load is passed over here and
                // not counted as a failure. A fixture whose notes were skipped that way would
                // still fail, since the expected text raises the octave of each pitch.
                if (!cell.Load()) continue;
                for (int i = 0; i < cell.GetCount(); ++i) {
                    FCNoteEntry* entry = cell.GetItemAt(i);
                    if (!entry->IsNote()) continue;
                    for (int n = 0; n < entry->GetNoteCount(); ++n)
                        entry->GetItemAt(n)->SetDisplacement(int16_t(entry->GetItemAt(n)->GetDisplacement() + 7));
                }
                ASSERT_TRUE(cell.Save());
            }
        // Asserted and not just expected, because the text comparison below says little once a
        // change was refused.
        host::Done checked = mx::CheckExport(score, d, &original);
        ASSERT_TRUE(checked) << checked.error();
        // Built from the text the importer kept, so the layout, comments and line ends of the
        // fixture are part of what is compared.
        std::string expected = score.text;
        // The search text is eight characters long, so at + 8 is the digit of the octave: 4
        // becomes 5. A 9 is left as it is, because adding one to that character would give a colon
        // and not 10. Display octaves of rests do not match, as the tag's opening bracket is part
        // of the search.
        for (size_t at = expected.find("<octave>"); at != std::string::npos; at = expected.find("<octave>", at + 1))
            if (expected[at + 8] >= '0' && expected[at + 8] < '9') ++expected[at + 8];
        EXPECT_EQ(mx::Export(score, d, &original), expected);
    }
}

// A triplet's style is written into its <tuplet type="start">; a tuplet removed is refused.
TEST(Export, TupletStyleIsWrittenAndATupletRemovedRefused) {
    // Builds one note of a triplet. With three divisions to the quarter, an eighth in the time of
    // three for two lasts 1, so three of these make a quarter. `notations` goes last in the note,
    // which is where the tuplet's start and stop belong.
    auto note = [](const char* step, const char* notations) {
        return std::string("<note><pitch><step>") + step +
               "</step><octave>4</octave></pitch><duration>1</duration><type>eighth</type><time-modification>"
               "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>" +
               notations + "</note>\n";
    };
    // Three triplet notes of 1 and a rest of 9 make 12 divisions, or four quarters of 3. The
    // layout is compact and the score has no part name, which is why the messages below say just
    // part P1.
    const std::string xml =
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>3</divisions></attributes>\n" +
        note("C", "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>") + note("D", "") +
        note("E", "<notations><tuplet type=\"stop\"/></notations>") +
        "<note><rest/><duration>9</duration></note></measure></part></score-partwise>\n";
    ImportedScore in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    // The iterator is kept until the end of the test, where it serves to erase the record. Until
    // then the record is edited in place and must not be replaced or removed.
    auto tuplet = in.doc.records.end();
    for (auto it = in.doc.records.begin(); it != in.doc.records.end(); ++it)
        if (it->first.tag == FX_TUPLET_TAG) tuplet = it;
    ASSERT_NE(tuplet, in.doc.records.end());
    // The record is a vector of bytes, so it is copied into a struct, changed and copied back. The
    // other fields come back as they were read, and the style is the single difference the export
    // sees.
    EDTTuplet2005 record{};
    std::memcpy(&record, tuplet->second.data(), sizeof record);
    // The parts sit in separate bits: 2 for both numbers, 2 << 4 = 0x20 for below and 0x1000 for
    // the slur, together 0x1022. They come back in the file as show-number, placement and
    // line-shape, while the bracket attribute stays as it was.
    record.styleFlags = uint16_t(2 | (2 << 4) | 0x1000);  // both numbers, below, a slur
    std::memcpy(tuplet->second.data(), &record, sizeof record);
    // The frame's copy of the tuplet says the same, as a save through the frame leaves it.
    std::vector<FRAMETUPLET>& framed = in.doc.frames[host::FrameId{1, 1, 0}].tuplets;
    // Asserted before framed[0] is touched, since indexing an empty vector is undefined.
    ASSERT_EQ(framed.size(), 1u);
    // A tuplet lives in two places, its record and the frame. If the two disagreed, the change of
    // style would no longer be the plain one that the writer can express.
    framed[0].definition.styleFlags = record.styleFlags;
    host::Done checked = mx::CheckExport(in.score, in.doc);
    EXPECT_TRUE(checked) << checked.error();
    std::string expected = xml;
    const std::string start = "<tuplet type=\"start\" bracket=\"yes\"/>";
    // The start tag occurs once in the text, so the first match is the right one. The new
    // attributes stand around the bracket attribute and not behind it, which the exact comparison
    // holds the writer to.
    expected.replace(expected.find(start), start.size(),
                     "<tuplet type=\"start\" placement=\"below\" bracket=\"yes\" line-shape=\"curved\" "
                     "show-number=\"both\"/>");
    EXPECT_EQ(mx::Export(in.score, in.doc), expected);
    // Anything else of the frame's copy changed is refused.
    framed[0].tupletNumber = 1;
    checked = mx::CheckExport(in.score, in.doc);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("measure 1, staff 1 (part P1), layer 1: its tuplets changed"), std::string::npos)
        << checked.error();
    // Put back first, so that the frame's difference does not explain the next refusal as well.
    // After this the record is erased, and that is what the message has to name, with the tuplet's
    // position.
    framed[0].tupletNumber = 0;
    in.doc.records.erase(tuplet);
    checked = mx::CheckExport(in.score, in.doc);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("measure 1, staff 1 (part P1), layer 1, position 0: a tuplet removed"),
              std::string::npos)
        << checked.error();
}

// The base case for the other tests: importing and exporting must not alter a byte by themselves,
// or each comparison with a changed text would mean nothing.
TEST(Export, AnUnchangedDocumentGivesTheFileBack) {
    Fixture f;
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_TRUE(mx::CheckExport(f.score, f.doc));
    EXPECT_EQ(mx::Export(f.score, f.doc), kScore);
    // The document as it was read, given instead of read again, is the same.
    Fixture original;
    f.Entry(1, 2, 0).notes[0].displacement += 1;
    EXPECT_EQ(mx::Export(f.score, f.doc, &original.doc), Changed({{"<step>G</step>", "<step>A</step>"}}));
}

// Each change is made alone, and the message has to name its place as a musician would look for
// it: measure, staff with part and name, layer and position, and the reason. Many cases sit one
// step past a change that is written in the test above, such as octave 10 next to octave 9.
TEST(Export, WhatCannotBeWrittenIsRefusedByPlace) {
    // `message` is a piece of the full text and is searched for, so a case may leave out the words
    // in front. Its wording is what a user reads; when it changes in the writer, it changes here
    // too.
    const struct {
        const char* name;
        std::function<void(Fixture&)> change;
        const char* message;
    } cases[] = {
        {"an entry removed",
         [](Fixture& f) {
             // The frame stays and its voice is empty, so nothing is left of the 4096 units the
             // whole note filled. A change of time is written when the total is kept, as with a
             // rest split in two.
             f.doc.frames[host::FrameId{1, 2, 0}].entries.clear();
         },
         "measure 2, staff 1 (part P1 \"Flute\"), layer 1: the entries of the voice no longer fill the time they "
         "filled"},
        {"a duration changed", [](Fixture& f) { f.Entry(1, 1, 0).duration = 512; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the entries of the voice no longer follow each other "
         "without gaps"},
        {"a voice added",
         [](Fixture& f) {
             // The last part of the id counts layers from 0, so 1 is the second layer, as the
             // message says. Indexing creates this frame, since the measure had one voice. The
             // export can change a voice that the file has, but does not start one.
             f.doc.frames[host::FrameId{1, 1, 1}].entries.push_back(f.Entry(1, 1, 0));
         },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 2: entries added to a voice the measure did not have"},
        {"a duration no note value writes",
         [](Fixture& f) {
             // The two durations, 3096 and 1000, still fill the measure of 4096, so the voice
             // passes the check of its time and the refusal comes from the values themselves. The
             // first of the two that cannot be written is the one named.
             f.Entry(1, 2, 0).duration = 4096 - 1000;
             EXENTRY e = f.Entry(1, 2, 0);
             // `e` is a copy of the shortened note and stands for the remaining 1000 units, so it
             // needs a new number and the position where the first now ends.
             e.entryNumber = f.doc.nextEntryNumber++;
             e.position = 4096 - 1000;
             e.duration = 1000;
             f.doc.frames[host::FrameId{1, 2, 0}].entries.push_back(e);
         },
         "measure 2, staff 1 (part P1 \"Flute\"), layer 1: an entry of 3096 host units, which no note value (with "
         "up to two dots) and the part's divisions write"},
        {"a rest of one host unit after one of 4095: the first is named", [](Fixture& f) { f.Rests(1, 3, 4095, {1}); },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: an entry of 4095 host units, which no note value (with "
         "up to two dots) and the part's divisions write"},
        {"a tie", [](Fixture& f) { f.Entry(2, 1, 0).notes[0].noteFlags |= FX_NOTE_TIE; },
         "measure 1, staff 2 (part P2 \"Clarinet\"), layer 1: a tie or another note flag of the note at position 0 "
         "changed"},
        {"a note made a rest", [](Fixture& f) { f.Entry(1, 2, 0).flags &= ~FX_ENTRY_NOTE; },
         "measure 2, staff 1 (part P1 \"Flute\"), layer 1: a note became a rest at position 0"},
        {"an articulation whose symbol is not known", [](Fixture& f) { f.Articulate(f.Entry(1, 2, 0), 2, 2, 'Z'); },
         "measure 2, staff 1 (part P1 \"Flute\"), layer 1, position 0: an articulation changed whose symbol the "
         "writer does not know"},
        {"the font of a staff name", [](Fixture& f) { f.FluteName()[1] ^= 0x20; },
         "staff 1 (part P1): the font of the staff's full name changed"},
        {"a staff name with a control character", [](Fixture& f) { f.RenameFlute("Fl\x01te"); },
         "staff 1 (part P1): the staff's new name has a control character"},
        {"an expression moved", [](Fixture& f) { f.Expression(2, 0).positionLow = 1024; },
         "measure 2, staff 1 (part P1 \"Flute\"), position 1024: an expression was moved or its display changed"},
        {"an expression added where nothing starts",
         [](Fixture& f) { host::AddExpression(f.doc, 1, int16_t(f.Expression(1, 0).definition), 1, 100); },
         "measure 1, staff 1 (part P1 \"Flute\"), position 100: an expression added where no note or rest of its "
         "staff starts"},
        {"a note moved to octave 10", [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement = 42; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the note at position 0 was moved to octave 10, which "
         "MusicXML cannot write (octaves 0 to 9)"},
        {"a note moved to octave -1", [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement = -29; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the note at position 0 was moved to octave -1, which "
         "MusicXML cannot write (octaves 0 to 9)"},
        {"a note added on a transposing staff whose notes the score does not show",
         [](Fixture& f) {
             // The score remembers for each entry number where its notes stand in the file.
             // Forgetting the clarinet's only chord leaves the part with no written note, so
             // nothing tells how concert pitch and written pitch relate, and the added note cannot
             // be spelled.
             f.score.noteNodes.erase(uint32_t{f.Entry(2, 1, 0).entryNumber});
             f.SplitNote(2, 2, 2048, 5);
         },
         "measure 2, staff 2 (part P2 \"Clarinet\"), layer 1: a note added on a transposing staff without a written "
         "note to take its transposition from"},
        {"a note moved out of what MusicXML can write",
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement = 100; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the note at position 0 was moved to octave 18, which "
         "MusicXML cannot write (octaves 0 to 9)"},
        {"every note of a chord removed", [](Fixture& f) { f.Entry(2, 1, 0).noteCount = 0; },
         "measure 1, staff 2 (part P2 \"Clarinet\"), layer 1: every note of the chord at position 0 was removed"},
        {"a note added to a chord in an octave MusicXML cannot write",
         [](Fixture& f) {
             EXENTRY& e = f.Entry(1, 2, 0);
             // 42 is 6 * 7, six octaves above middle C. The highest C that can be written is 35,
             // C9, which the test above adds to a chord.
             e.notes[1] = EXNOTE{42, 0, 2, 0};  // C10
             e.noteCount = 2;
         },
         "measure 2, staff 1 (part P1 \"Flute\"), layer 1: a note added to the chord at position 0 in an octave "
         "MusicXML cannot write (0 to 9)"},
        {"a pitch changed of notes the score does not show",
         [](Fixture& f) {
             // Erased before the change, while the entry number is still used to find it. The
             // pitch itself could be written; what is missing is the place in the file to write it
             // to, so the refusal names that and not the pitch.
             f.score.noteNodes.erase(uint32_t{f.Entry(1, 1, 1).entryNumber});
             f.Entry(1, 1, 1).notes[0].displacement -= 1;
         },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the notes at position 1024 changed, and the score does "
         "not say where they are"},
        {"an entry given another duration and another stem",
         [](Fixture& f) {
             // The split by itself is accepted. The first entry then has a new duration and a new
             // stem as well, and the writer takes a retimed entry just when nothing else about it
             // changed. The entry is fetched again, because the reference Split returns is to the
             // new one.
             f.Split(1, 3, 2048);
             f.Entry(1, 3, 0).flags ^= FX_ENTRY_STEM_UP;
         },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: an entry given another duration was changed otherwise "
         "too, at position 0"},
        {"an entry added with an articulation", [](Fixture& f) { f.Articulate(f.Split(1, 3, 2048), 0, 2, '-'); },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: an entry added with articulations, at position 2048"},
        {"a rest added at a place MusicXML cannot write",
         [](Fixture& f) {
             // The new entry is made a placed rest: no longer floating, with a note that gives its
             // place. That place is C10, so the display octave would be 10, which cannot be
             // written any more than the octave of a note.
             EXENTRY& e = f.Split(1, 3, 2048);
             e.flags &= ~FX_ENTRY_FLOATING_REST;
             e.noteCount = 1;
             e.notes[0] = EXNOTE{42, 0, 1, 0};  // C10
         },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: a rest added at a place MusicXML cannot write"},
        {"a note added in octave 10", [](Fixture& f) { f.SplitNote(1, 3, 2048, 42); },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: a note added in an octave MusicXML cannot write"},
        {"a note added in octave -1", [](Fixture& f) { f.SplitNote(1, 3, 2048, -29); },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: a note added in an octave MusicXML cannot write"},
        {"a record of a kind the writer does not know, its tag's odd bytes shown as '?'",
         [](Fixture& f) {
             // The tag's bytes are 57, 7E, 01 and 20. The first two and the last are the printable
             // W, tilde and space, and 01 is not printable, so the message shows 'W~? '. The three
             // key words are given as plain numbers to tell such records apart.
             f.doc.records[host::MakeRecordId(0x577E0120u, 5, 6, 7)] = {1, 2, 3};
         },
         "a record 'W~? ' (key words 5, 6, 7): added"},
        {"the measure number region removed",
         [](Fixture& f) { f.doc.records.erase(host::MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, int16_t(1))); },
         "measure number region 1: removed"},
        {"a clef definition changed",
         [](Fixture& f) { f.doc.records.at(host::MakeRecordId(FX_CLEFDEF_TAG, int16_t(0)))[2] ^= 1; },
         "clef definition 0: changed"},
        {"the clarinet's settings changed from measure 3",
         [](Fixture& f) {
             // The settings are written back as they were read, so not one of them differs. The
             // refusal is about the added record, a change of the staff from measure 3 on, and not
             // about its content.
             EDTStaff r{};
             // An ASSERT inside a lambda leaves the lambda and not the test. If the read failed,
             // the rest of this change would be skipped and the loop would go on with an unchanged
             // document.
             ASSERT_TRUE(host::ReadStaffRecord(f.doc, 2, &r));
             host::WriteStaffChange(f.doc, 2, 3, 0, r);
         },
         "measure 3, staff 2 (part P2 \"Clarinet\"): the staff's settings from there on: added"},
        {"settings of a staff from before the first measure",
         [](Fixture& f) {
             EDTStaff r{};
             ASSERT_TRUE(host::ReadStaffRecord(f.doc, 2, &r));
             // Measure 0 lies before the first measure of the score, so the message has to be made
             // without a measure to look up. It gives the number as it stands in the record.
             host::WriteStaffChange(f.doc, 2, 0, 0, r);
         },
         "measure 0, staff 2 (part P2 \"Clarinet\"): the staff's settings from there on: added"},
        {"settings of a staff the score does not have",
         [](Fixture& f) {
             EDTStaff r{};
             ASSERT_TRUE(host::ReadStaffRecord(f.doc, 2, &r));
             // Staff 9 belongs to no part, so the message names the staff alone, without the part
             // and its name in brackets.
             host::WriteStaffChange(f.doc, 9, 2, 0, r);
         },
         "measure 2, staff 9: the staff's settings from there on: added"},
        {"a stem flag", [](Fixture& f) { f.Entry(1, 1, 1).flags |= FX_ENTRY_STEM_UP; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the flags 0x00000001 (stem, beam or other display) of the "
         "entry at position 1024 changed"},
        {"an entry's clef", [](Fixture& f) { f.Entry(1, 2, 0).clefIndex = 3; },
         "measure 2, staff 1 (part P1 \"Flute\"), layer 1: the display or clef of the entry at position 0 changed"},
        {"a tuplet in the frame",
         [](Fixture& f) {
             // The frame says there is a tuplet, while no tuplet record was added for it.
             // Comparing the frame's own list is what finds this.
             f.doc.frames[host::FrameId{2, 1, 0}].tuplets.push_back(FRAMETUPLET{});
         },
         "measure 1, staff 2 (part P2 \"Clarinet\"), layer 1: its tuplets changed"},
        {"a voice's notes the score does not show",
         [](Fixture& f) {
             // The node is forgotten first and the voice changed after. Split leaves the first
             // entry its number, so it is the same entry that the score now cannot place.
             f.score.noteNodes.erase(uint32_t{f.Entry(1, 3, 0).entryNumber});
             f.Split(1, 3, 2048);
         },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: entries changed that the score does not show"},
        {"a voice that starts later",
         [](Fixture& f) {
             // The entry still ends at 1024 + 3072 = 4096, so the end of the voice alone would not
             // give the change away; its start at 1024 and not at 0 does.
             f.Entry(1, 3, 0).position = 1024;
             f.Entry(1, 3, 0).duration = 3072;
         },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: the entries of the voice no longer fill the time they "
         "filled"},
        {"a voice that ends sooner", [](Fixture& f) { f.Entry(1, 3, 0).duration = 2048; },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: the entries of the voice no longer fill the time they "
         "filled"},
        {"two notes swapped in time",
         [](Fixture& f) {
             // The two quarters cover the same 2048 units as before, but the entries now stand in
             // the array against their order in time. A check of the total would miss it, so the
             // message is the one about entries following each other.
             f.Entry(1, 1, 0).position = 1024;
             f.Entry(1, 1, 1).position = 0;
         },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the entries of the voice no longer follow each other "
         "without gaps"},
        {"a rest moved to another layer",
         [](Fixture& f) {
             // Copied before the first layer is cleared, since Entry needs the rest to be there.
             // The move shows up as two refusals, one for the emptied voice and one for the new
             // one, and this case checks how they are joined: one heading, then the reasons with
             // semicolons between them.
             f.doc.frames[host::FrameId{1, 3, 1}].entries.push_back(f.Entry(1, 3, 0));
             f.doc.frames[host::FrameId{1, 3, 0}].entries.clear();
         },
         "changes the score cannot be written with: measure 3, staff 1 (part P1 \"Flute\"), layer 1: the entries of "
         "the voice no longer fill the time they filled; measure 3, staff 1 (part P1 \"Flute\"), layer 2: entries "
         "added to a voice the measure did not have"},
        {"an alteration no accidental shows", [](Fixture& f) { f.Entry(1, 1, 0).notes[0].raiseLower = 3; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the note at position 0 got an alteration of 3 semitones, "
         "which no accidental the writer knows shows"},
        {"a measure's display options",
         [](Fixture& f) {
             // The bit is flipped and not set, so the record differs whatever the score's measure
             // had. Changes of the same record's time, key and barline are written, which makes
             // the display options the reason here.
             EDTMeasure r = f.Record(2);
             r.auxFlags ^= FX_MEASURE_AUX_FULL_NAMES;
             host::WriteMeasureRecord(f.doc, 2, r);
         },
         "measure 2: the measure's display options changed"},
    };
    // Three things are held for each case: the check fails with the right words, no output is
    // made, and the export still returns the score as it was read. ASSERT ends the whole test, so
    // the first change that is wrongly accepted hides the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        ASSERT_FALSE(checked);
        // Searched for and not compared whole, because the place and the reason can be part of a
        // longer message. The exact form is compared once, at the end of the test.
        EXPECT_NE(checked.error().find(c.message), std::string::npos) << checked.error();
        // Nothing is written for a refused change.
        EXPECT_FALSE(mx::Output(f.score, f.doc, "out.musicxml"));
        // A refused change leaves nothing half written: the text is the original one and does not
        // contain the part of the change that could have been expressed.
        EXPECT_EQ(mx::Export(f.score, f.doc), kScore);
    }
    // Several refusals are all named.
    Fixture f;
    // Two changes of different kinds in different parts. The exact comparison also fixes the
    // order, which is not that of the staves: the changed tie on staff 2 comes before the gap on
    // staff 1.
    ASSERT_TRUE(f.ok) << f.error;
    f.Entry(1, 1, 0).duration = 512;
    f.Entry(2, 1, 0).notes[0].noteFlags |= FX_NOTE_TIE;
    host::Done checked = mx::CheckExport(f.score, f.doc);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(),
              "changes the score cannot be written with: measure 1, staff 2 (part P2 \"Clarinet\"), layer 1: a tie or "
              "another note flag of the note at position 0 changed; measure 1, staff 1 (part P1 \"Flute\"), layer 1: "
              "the entries of the voice no longer follow each other without gaps");
}

// Changes on scores that differ from the fixture: what the file's layout, divisions,
// transpositions and notation allow is written, the rest refused.
TEST(Export, WhatTheFileAllowsIsWrittenOnScoresOfOtherForms) {
    using Replacements = std::vector<std::pair<std::string, std::string>>;
    // Gives the flute's measure 3 four divisions to the quarter, so its whole rest lasts 16. The
    // text matches at its first place, in the flute; the clarinet's measure 3 reads the same and
    // keeps its divisions of 1. The voice element is there so that entries added to the voice have
    // to repeat it.
    const Replacements kDivisions4 = {
        {"<measure number=\"3\">\n      <note><rest/><duration>4</duration>",
         "<measure number=\"3\">\n      <attributes><divisions>4</divisions></attributes>\n"
         "      <note><rest/><duration>16</duration><voice>1</voice>"}};
    // Takes away the only notes the clarinet has. What is left is a part that is written with or
    // without a transposition but never shows one on a note.
    const std::pair<std::string, std::string> kClarinetRests = {
        "<note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n      <note><chord/>"
        "<pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>",
        "<note><rest/><duration>4</duration></note>"};
    // Each case has two sets of replacements: `score` makes the file that is read out of kScore,
    // and `expected` is applied to that file and not to kScore. A case with a message needs no
    // expected text, since its file has to come back as it was.
    const struct {
        const char* name;
        Replacements score;
        std::function<void(Fixture&)> change;
        const char* message;  // null: written as `expected` says
        Replacements expected;
    } cases[] = {
        {"a pitch changed whose step the file writes as a character reference",
         {{"<step>C</step>", "<step>&#67;</step>"}},
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement += 1; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the pitch of the note at position 0 changed, and its "
         "<pitch> is not understood",
         {}},
        {"a note added to a chord whose first step the file writes as a character reference",
         {{"<step>D</step><octave>5</octave>", "<step>&#68;</step><octave>5</octave>"}},
         [](Fixture& f) {
             // The file spells the step D as the character reference 68, which a reader turns into
             // the letter, so the import works. Writing is another matter: the writer takes the
             // transposition from the first note as the file has it, and refuses if it cannot
             // follow that.
             EXENTRY& e = f.Entry(2, 1, 0);
             e.notes[2] = EXNOTE{12, 0, 3, 0};
             e.noteCount = 3;
         },
         "measure 1, staff 2 (part P2 \"Clarinet\"), layer 1: notes added to the chord at position 0, whose first "
         "note the writer does not understand",
         {}},
        {"an empty accidental given its name",
         {{"<accidental>sharp</accidental>", "<accidental/>"}},
         [](Fixture& f) { f.Entry(1, 1, 1).notes[0].raiseLower = -1; },
         nullptr,
         {{"<alter>1</alter>", "<alter>-1</alter>"}, {"<accidental/>", "<accidental>flat</accidental>"}}},
        {"a refusal in the first measure names its number",
         {{"<measure number=\"1\">", "<measure number=\"0\">"}},
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].noteFlags |= FX_NOTE_TIE; },
         "measure 1 (number \"0\"), staff 1 (part P1 \"Flute\"), layer 1: a tie",
         {}},
        {"a refusal in the last measure names its number, and a part without a name by its id",
         {{"<score-part id=\"P2\"><part-name>Clarinet</part-name>", "<score-part id=\"P2\">"},
          {"<measure number=\"3\">", "<measure number=\"3a\">"},
          {"<measure number=\"3\">", "<measure number=\"3a\">"}},
         [](Fixture& f) { f.Entry(2, 3, 0).flags |= FX_ENTRY_NOTE; },
         "measure 3 (number \"3a\"), staff 2 (part P2), layer 1: a rest became a note at position 0",
         {}},
        {"the first of three chord notes removed: only the next one loses its <chord/>",
         {{"<alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>",
           "<alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>\n"
           "      <note><chord/><pitch><step>A</step><octave>5</octave></pitch><duration>4</duration></note>"}},
         [](Fixture& f) {
             EXENTRY& e = f.Entry(2, 1, 0);
             // Makes sure that the third note added to the text arrived in the entry. Without it
             // the moves below would copy an unused note and the case would fail in a less obvious
             // way.
             ASSERT_EQ(int(e.noteCount), 3);
             // Moved up from the front, so each note is copied before its place is overwritten. In
             // the other order the third note would land in both places and the second would be
             // lost.
             e.notes[0] = e.notes[1];
             e.notes[1] = e.notes[2];
             e.noteCount = 2;
         },
         nullptr,
         {{"\n      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n      "
           "<note><chord/>",
           "\n      <note>"}}},
        {"a chord's first note removed: the next one's <chord/> goes with its line",
         {{"<note><chord/>", "<note>\n        <chord/>"}},
         [](Fixture& f) {
             // The chord element stands on a line of its own here. Taking out the element alone
             // would leave a blank line behind, so the expected text has its line break and indent
             // gone too.
             EXENTRY& e = f.Entry(2, 1, 0);
             e.notes[0] = e.notes[1];
             e.noteCount = 1;
         },
         nullptr,
         {{"\n      <note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n      "
           "<note>\n        <chord/>",
           "\n      <note>"}}},
        {"a note of three sharps moved an octave: its alteration, which no accidental shows, is kept",
         {{"<alter>1</alter><octave>4</octave>", "<alter>3</alter><octave>4</octave>"}},
         [](Fixture& f) { f.Entry(1, 1, 1).notes[0].displacement += 7; },
         nullptr,
         {{"<alter>3</alter><octave>4</octave>", "<alter>3</alter><octave>5</octave>"}}},
        {"an <alter> on its own line removed with its line",
         {{"<step>F</step><alter>1</alter>", "<step>F</step>\n          <alter>1</alter>"}},
         [](Fixture& f) { f.Entry(1, 1, 1).notes[0].raiseLower = 0; },
         nullptr,
         {{"<step>F</step>\n          <alter>1</alter>", "<step>F</step>"},
          {"<accidental>sharp", "<accidental>natural"}}},
        {"a note moved an octave whose octave the file writes as a character reference",
         {{"<step>C</step><octave>4</octave>", "<step>C</step><octave>&#52;</octave>"}},
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement += 7; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the pitch of the note at position 0 changed, and its "
         "<pitch> is not understood",
         {}},
        {"a note made natural whose alter the file writes as a character reference",
         {{"<alter>1</alter><octave>4</octave>", "<alter>&#49;</alter><octave>4</octave>"}},
         [](Fixture& f) { f.Entry(1, 1, 1).notes[0].raiseLower = 0; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the pitch of the note at position 1024 changed, and its "
         "<pitch> is not understood",
         {}},
        {"a note added on a transposing staff whose written octave is a character reference",
         {{"<step>D</step><octave>5</octave>", "<step>D</step><octave>&#53;</octave>"}},
         [](Fixture& f) { f.SplitNote(2, 2, 2048, 5); },
         "measure 2, staff 2 (part P2 \"Clarinet\"), layer 1: a note added on a transposing staff without a written "
         "note to take its transposition from",
         {}},
        {"an unpitched note given another place",
         {{"<pitch><step>C</step><octave>4</octave></pitch>",
           "<unpitched><display-step>C</display-step><display-octave>4</display-octave></unpitched>"}},
         [](Fixture& f) { f.Entry(1, 1, 0).notes[0].displacement += 1; },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: the pitch of the note at position 0 changed, and it has no "
         "<pitch> (an unpitched note)",
         {}},
        {"a dotted note on its own line made whole: the dot goes with its line",
         {{"<duration>4</duration><type>whole</type>", "<duration>3</duration><type>half</type>\n        <dot/>"},
          {"</note>\n      <barline", "</note>\n      <note><rest/><duration>1</duration></note>\n      <barline"}},
         [](Fixture& f) {
             // The measure was read as a dotted half of 3072 and a rest of 1024. At 4096 the note
             // fills the measure, so the rest is dropped and the dot, which stands on its own
             // line, goes together with that line.
             f.Entry(1, 2, 0).duration = 4096;
             f.doc.frames[host::FrameId{1, 2, 0}].entries.pop_back();
         },
         nullptr,
         {{"<duration>3</duration><type>half</type>\n        <dot/>", "<duration>4</duration><type>whole</type>"},
          {"</note>\n      <note><rest/><duration>1</duration></note>\n      <barline", "</note>\n      <barline"}}},
        {"a dotted note on its own line given two dots: the old dot's line goes before the new dots come",
         {{"<measure number=\"2\">\n",
           "<measure number=\"2\">\n      <attributes><divisions>2</divisions></attributes>\n"},
          {"<duration>4</duration><type>whole</type>", "<duration>3</duration><type>quarter</type>\n        <dot/>"},
          {"</note>\n      <barline", "</note>\n      <note><rest/><duration>5</duration></note>\n      <barline"}},
         [](Fixture& f) {
             // With two divisions to the quarter a unit is 512. The measure is read as a dotted
             // quarter of 3, or 1536, and a rest of 5, or 2560, which add up to 4096.
             auto& entries = f.doc.frames[host::FrameId{1, 2, 0}].entries;
             // 3584 is a half with two dots, 2048 + 1024 + 512, and is written as 7 units. The one
             // old dot is removed with its line, and the two new ones are written on the line of
             // the type.
             entries.at(0).duration = 3584;
             // Copied before pop_back, which destroys the entry it is read from.
             EXENTRY rest = entries.at(1);
             entries.pop_back();
             // With a new number the rest counts as another entry and not as the old one retimed.
             // That is why the expected text gives it a type, eighth, which the old rest did not
             // have.
             rest.entryNumber = f.doc.nextEntryNumber++;
             rest.position = 3584;
             rest.duration = 512;
             entries.push_back(rest);
         },
         nullptr,
         {{"<duration>3</duration><type>quarter</type>\n        <dot/>",
           "<duration>7</duration><type>half</type><dot/><dot/>"},
          {"<note><rest/><duration>5</duration></note>",
           "<note><rest/><duration>1</duration><type>eighth</type></note>"}}},
        {"a note added to a part of rests, before a transposing part: at concert pitch",
         {{"<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>",
           "<note><rest/><duration>1</duration></note>"},
          {"<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration>"
           "<type>quarter</type><accidental>sharp</accidental></note>",
           "<note><rest/><duration>1</duration></note>"},
          {"<note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration><type>whole</type>"
           "<notations><articulations><staccato/></articulations></notations></note>",
           "<note><rest/><duration>4</duration></note>"}},
         [](Fixture& f) { f.SplitNote(1, 3, 2048, 5); },
         nullptr,
         {{"<measure number=\"3\">\n      <note><rest/><duration>4</duration></note>",
           "<measure number=\"3\">\n      <note><rest/><duration>2</duration></note>\n"
           "      "
           "<note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><type>half</type></note>"}}},
        {"a chord written from its top note down, retimed, and a copy of it added after",
         {{"<note><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>\n      <note><chord/>"
           "<pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>",
           "<note><pitch><step>F</step><alter>1</alter><octave>5</octave></pitch><duration>4</duration></note>\n"
           "      <note><chord/><pitch><step>D</step><octave>5</octave></pitch><duration>4</duration></note>"}},
         [](Fixture& f) { f.Rests(2, 1, 2048, {2048}); },
         nullptr,
         {{"<octave>5</octave></pitch><duration>4</duration></note>\n      <note><chord/>",
           "<octave>5</octave></pitch><duration>2</duration></note>\n      <note><chord/>"},
          {"<octave>5</octave></pitch><duration>4</duration></note>",
           "<octave>5</octave></pitch><duration>2</duration></note>\n      <note><pitch><step>F</step><alter>1</alter>"
           "<octave>5</octave></pitch><duration>2</duration><type>half</type></note><note><chord/><pitch><step>D</step>"
           "<octave>5</octave></pitch><duration>2</duration><type>half</type></note>"}}},
        {"a voice whose notes have a direction between them",
         {{"</note>\n      <note><pitch><step>F</step>",
           "</note>\n      <direction><direction-type><words>cresc.</words></direction-type></direction>\n"
           "      <note><pitch><step>F</step>"}},
         [](Fixture& f) {
             // The change itself, a dotted half in place of a quarter and a rest, is the one that
             // is written for kScore. The words between the first two notes are what makes it
             // refused: a voice that is rewritten in time has to stand together in the file.
             f.Entry(1, 1, 1).duration = 3072;
             f.doc.frames[host::FrameId{1, 1, 0}].entries.pop_back();
         },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: entries added, removed or given another duration in a "
         "voice whose notes the file interleaves with other elements (direction)",
         {}},
        {"a voice with a grace note",
         {{"<note><pitch><step>C</step>",
           "<note><grace/><pitch><step>D</step><octave>4</octave></pitch><type>eighth</type></note>\n"
           "      <note><pitch><step>C</step>"}},
         [](Fixture& f) {
             // The grace note is an entry of its own before the C, so the F sharp is at index 2
             // here and not at 1. The new duration and the removed rest fit the measure; the grace
             // note in the voice is the reason for the refusal.
             f.Entry(1, 1, 2).duration = 3072;
             f.doc.frames[host::FrameId{1, 1, 0}].entries.pop_back();
         },
         "measure 1, staff 1 (part P1 \"Flute\"), layer 1: entries added, removed or given another duration in a "
         "voice with tuplets or grace notes",
         {}},
        {"a value with two dots in the measure's own divisions",
         kDivisions4,
         [](Fixture& f) { f.Split(1, 3, 3584); },
         nullptr,
         {{"<duration>16</duration><voice>1</voice></note>",
           "<duration>14</duration><voice>1</voice></note>\n      <note><rest/><duration>2</duration><voice>1</voice>"
           "<type>eighth</type></note>"}}},
        {"a voice before the measure whose divisions change",
         kDivisions4,
         [](Fixture& f) {
             // This is measure 1, where the divisions are still 1 and change to 4 two measures
             // later. The dotted half of 3072 is therefore written as 3; with the later divisions
             // it would wrongly be 12.
             f.Entry(1, 1, 1).duration = 3072;
             f.doc.frames[host::FrameId{1, 1, 0}].entries.pop_back();
         },
         nullptr,
         {{"<duration>1</duration><type>quarter</type><accidental>",
           "<duration>3</duration><type>half</type><dot/><accidental>"},
          {"</note>\n      <note><rest><display-step>B</display-step><display-octave>4</display-octave></rest>"
           "<duration>2</duration></note>",
           "</note>"}}},
        {"a voice in a part without divisions",
         {{"        <divisions>1</divisions>\n", ""}},
         [](Fixture& f) { f.Split(1, 3, 2048); },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: the part's <divisions> are not known here",
         {}},
        {"every short note value",
         {{"<measure number=\"3\">\n      <note><rest/><duration>4</duration>",
           "<measure number=\"3\">\n      <attributes><divisions>256</divisions></attributes>\n"
           "      <note><rest/><duration>1024</duration>"}},
         [](Fixture& f) {
             // With 256 divisions to the quarter a unit is 4, the length of a 1024th. The values
             // halve from 2048 down to 4, and the second 4 closes the sum: 2048 + 1024 + 512 + 256
             // + 128 + 64 + 32 + 16 + 8 + 4 + 4 = 4096.
             f.Rests(1, 3, 2048, {1024, 512, 256, 128, 64, 32, 16, 8, 4, 4});
         },
         nullptr,
         {{"<duration>1024</duration></note>",
           "<duration>512</duration></note>\n      <note><rest/><duration>256</duration><type>quarter</type></note>"
           "\n      <note><rest/><duration>128</duration><type>eighth</type></note>"
           "\n      <note><rest/><duration>64</duration><type>16th</type></note>"
           "\n      <note><rest/><duration>32</duration><type>32nd</type></note>"
           "\n      <note><rest/><duration>16</duration><type>64th</type></note>"
           "\n      <note><rest/><duration>8</duration><type>128th</type></note>"
           "\n      <note><rest/><duration>4</duration><type>256th</type></note>"
           "\n      <note><rest/><duration>2</duration><type>512th</type></note>"
           "\n      <note><rest/><duration>1</duration><type>1024th</type></note>"
           "\n      <note><rest/><duration>1</duration><type>1024th</type></note>"}}},
        {"the long note values, in a measure of 28 quarters",
         {{"<measure number=\"3\">\n      <note><rest/><duration>4</duration>",
           "<measure number=\"3\">\n      <attributes><time><beats>28</beats><beat-type>4</beat-type></time>"
           "</attributes>\n      <note><rest/><duration>28</duration>"},
          {"<measure number=\"3\">\n      <note><rest/><duration>4</duration>",
           "<measure number=\"3\">\n      <note><rest/><duration>28</duration>"}},
         [](Fixture& f) {
             // 4096 + 8192 + 16384 = 28672, which is 28 quarters of 1024. The clarinet's rest is
             // lengthened to 28 in the file too, since both staves share the measure, and it stays
             // as it is.
             f.Rests(1, 3, 4096, {8192, 16384});
         },
         nullptr,
         {{"<duration>28</duration></note>",
           "<duration>4</duration></note>\n      <note><rest/><duration>8</duration><type>breve</type></note>"
           "\n      <note><rest/><duration>16</duration><type>long</type></note>"}}},
        {"a duration the divisions write and no note value does",
         kDivisions4,
         [](Fixture& f) { f.Split(1, 3, 1280); },
         "measure 3, staff 1 (part P1 \"Flute\"), layer 1: an entry of 1280 host units, which no note value (with "
         "up to two dots) and the part's divisions write",
         {}},
        {"a note added on a transposing staff that has no note",
         {kClarinetRests},
         [](Fixture& f) { f.SplitNote(2, 3, 2048, 5); },
         "measure 3, staff 2 (part P2 \"Clarinet\"), layer 1: a note added on a transposing staff without a written "
         "note to take its transposition from",
         {}},
        {"a note added on a staff that has no note and no transposition: at concert pitch",
         {{"<key><fifths>2</fifths></key><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>",
           "<key><fifths>0</fifths></key>"},
          kClarinetRests},
         [](Fixture& f) { f.SplitNote(2, 3, 2048, 5); },
         nullptr,
         {{"<part id=\"P2\">", "<part id=\"P2\">"},
          {"<measure number=\"3\">\n      <note><rest/><duration>4</duration></note>",
           "<measure number=\"3\">\n      <note><rest/><duration>2</duration></note>\n"
           "      "
           "<note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><type>half</type></note>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text the fixture reads and the one the result is measured against. Comparing with
        // kScore would mix the case's own layout with the writer's changes.
        const std::string xml = Replaced(kScore, c.score);
        Fixture f(xml);
        ASSERT_TRUE(f.ok) << f.error;
        c.change(f);
        host::Done checked = mx::CheckExport(f.score, f.doc);
        // The message decides which way a case goes. A refusal has to contain it and give the file
        // back untouched; without one the change must pass the check and appear just as `expected`
        // says.
        if (c.message) {
            ASSERT_FALSE(checked);
            EXPECT_NE(checked.error().find(c.message), std::string::npos) << checked.error();
            EXPECT_EQ(mx::Export(f.score, f.doc), xml);
        } else {
            EXPECT_TRUE(checked) << checked.error();
            // The places of the expected pairs are searched for in the modified file, so they may
            // name text that kScore does not contain, such as a dot on its own line.
            EXPECT_EQ(mx::Export(f.score, f.doc), Replaced(xml, c.expected));
        }
    }
}

// A chord of eight dotted notes, each dot on a line of its own, given two dots: the edits of
// its notes are many, and each old dot's line still goes before the new dots come.
TEST(Export, AChordOfManyDottedNotesIsRetimedNoteByNote) {
    // Gives the eight notes from C4 to C5 with the same duration and value. It serves for the file
    // that is read and for the expected one, so the two can differ in nothing but those two pieces
    // of text.
    auto chord = [](const char* duration, const char* value) {
        std::string text;
        // `text` is still empty when the first note is put together, so that note alone goes
        // without the chord mark and the ones after it join it.
        for (const char* step : {"C", "D", "E", "F", "G", "A", "B"})
            text += std::string("      <note>") + (text.empty() ? "" : "<chord/>") + "<pitch><step>" + step +
                    "</step><octave>4</octave></pitch>" + duration + value + "</note>\n";
        return text + "      <note><chord/><pitch><step>C</step><octave>5</octave></pitch>" + duration + value +
               "</note>\n";
    };
    // Two divisions to the quarter, so a unit is 512 and a half with two dots, 3584, is a whole
    // number of them: 7. With one division it could not be written.
    auto score = [](const std::string& notes) {
        return "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure "
               "number=\"1\">\n      <attributes><divisions>2</divisions></attributes>\n" +
               notes + "</measure></part></score-partwise>\n";
    };
    // The chord lasts 3 and the rest 5, together 8 units of 512 or 4096. The dot stands on a line
    // of its own in each note, which is what the rewriting has to clean up eight times.
    const std::string xml = score(chord("<duration>3</duration>", "<type>quarter</type>\n        <dot/>") +
                                  "      <note><rest/><duration>5</duration></note>\n");
    ImportedScore in(xml);
    ASSERT_TRUE(in.ok) << in.error;
    auto& entries = in.doc.frames[host::FrameId{1, 1, 0}].entries;
    // The eight notes are one entry and the rest is the other. This is asserted because the lines
    // below index both.
    ASSERT_EQ(entries.size(), 2u);
    // One assignment retimes the whole chord for the host, but in the file the duration, type and
    // dots stand in each of the eight notes and have to be edited there.
    entries[0].duration = 3584;
    // Copied before the entry is removed. The copy then gets a new number, so it is written as a
    // new rest with its type, and starts at 3584, where the chord ends. 3584 + 512 = 4096 keeps
    // the measure full.
    EXENTRY rest = entries[1];
    entries.pop_back();
    rest.entryNumber = in.doc.nextEntryNumber++;
    rest.position = 3584;
    rest.duration = 512;
    entries.push_back(rest);
    host::Done checked = mx::CheckExport(in.score, in.doc);
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_EQ(mx::Export(in.score, in.doc),
              score(chord("<duration>7</duration>", "<type>half</type><dot/><dot/>") +
                    "      <note><rest/><duration>1</duration><type>eighth</type></note>\n"));
}

}  // namespace
