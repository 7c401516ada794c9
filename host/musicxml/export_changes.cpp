// The export's comparison of a document with the document as its score was read: the entries
// (pitches and the accidentals shown; rests are written by export.cpp), the frames' tuplets and
// every record, each change written as an edit of the text or refused by name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "abi/constants.h"
#include "abi/detail_records.h"
#include "abi/document_records.h"
#include "abi/expression_records.h"
#include "abi/measure_records.h"
#include "abi/staff_records.h"
#include "abi/text_records.h"
#include "host/expression_records.h"
#include "host/musicxml/export_plan.h"
#include "host/musicxml/import_staves.h"
#include "host/score_records.h"
#include "host/tuplets.h"

namespace host {
namespace musicxml {

namespace {

// Semitones of C, D, E, F, G, A and B above the C below them.
constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// The step within the octave, 0 to 6, also for pitches below C4: Mod7(-1) is 6 (a B), where -1 % 7
// would be -1.
int Mod7(int v) { return ((v % 7) + 7) % 7; }
// The octave relative to C4, rounded down: Floor7(-1) is -1, where -1 / 7 would give 0. So
// Semitones(-1, 0) is -12 + 11 = -1, the B just below C4.
int Floor7(int v) { return (v - Mod7(v)) / 7; }
// Semitones above C4 of a pitch as steps from C4 and alteration.
int Semitones(int steps, int alteration) { return 12 * Floor7(steps) + kSemitones[Mod7(steps)] + alteration; }

// The entry is a pointer into the document's frame, so it holds only while the document's frames
// are left alone.
struct Located {
    FrameId frame;
    const EXENTRY* entry;
};

// Indexes the entries by number, which is how the same entry is found again in the other document
// even if its position has changed. If a number came up twice, the first one met would stay.
std::map<uint32_t, Located> EntriesOf(const Document& d) {
    std::map<uint32_t, Located> out;
    for (const auto& f : d.frames)
        for (const EXENTRY& e : f.second.entries) out.emplace(uint32_t{e.entryNumber}, Located{f.first, &e});
    return out;
}

// A measure without a record gives key word 0 and is not treated as an error.
uint16_t KeyWordOf(const Document& d, int measure) {
    EDTMeasure record{};
    return ReadMeasureRecord(d, measure, &record) ? uint16_t{record.keyWord} : uint16_t{0};
}

// Null outside -2 to 2. The result goes into a std::string, which must not be made from null, so
// callers test it first.
const char* AccidentalName(int alteration) {
    switch (alteration) {
    case -2: return "flat-flat";
    case -1: return "flat";
    case 0: return "natural";
    case 1: return "sharp";
    case 2: return "double-sharp";
    default: return nullptr;
    }
}

// The elements of a <note> that come before <accidental>, in the order the format gives them.
bool BeforeAccidental(const std::string& name) {
    // Elements that follow <accidental>, such as <stem> or <beam>, are left out on purpose: Pitch
    // inserts the accidental after the last child named here, and one named wrongly would move it
    // out of the order the format demands.
    static const char* const kNames[] = {"grace", "cue",        "chord",    "pitch", "unpitched", "rest", "duration",
                                         "tie",   "instrument", "footnote", "level", "voice",     "type", "dot"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Lives for one PlanChanges call and holds references, so everything passed in must outlive it.
// Its edits are offsets into the text of the ElementReader, not into the file. What it cannot
// write it refuses with a place and a reason.
class Planner {
public:
    Planner(const Score& score, const Document& d, const Document& o, const ElementReader& xml,
            const std::set<FrameId>& voices, std::vector<Edit>& edits, std::vector<std::string>& refusals)
        : score_(score), d_(d), o_(o), xml_(xml), voices_(voices), edits_(edits), refusals_(refusals) {}

    // No step reads what another produced; their order decides just the order of the refusals in
    // the message.
    void Run() {
        Entries();
        Tuplets();
        Records();
    }

private:
    // Layers are 0-based in a FrameId and 1-based in messages.
    std::string At(const FrameId& f) const {
        return Place(score_, d_, f.measure, f.staff) + ", layer " + std::to_string(f.layer + 1);
    }
    // Does not stop the planning, so one message can list several problems. Edits already added
    // may stay, since a single refusal is enough to make Output fail.
    void Refuse(const std::string& where, const std::string& what) { refusals_.push_back(where + ": " + what); }

    // Compares the entries found in both documents. A number that is missing from one of them is
    // passed over here.
    void Entries() {
        const auto before = EntriesOf(o_);
        const auto after = EntriesOf(d_);
        for (const auto& [number, was] : before) {
            if (voices_.count(was.frame)) continue;  // written whole (export_voices.cpp)
            auto now = after.find(number);
            if (now != after.end()) Entry(was.frame, number, *was.entry, *now->second.entry);
        }
    }

    // Compares one entry as read (a) with the same entry now (b), from the coarsest difference to
    // the finest: note or rest, flags, clef, then the single notes.
    void Entry(const FrameId& frame, uint32_t number, const EXENTRY& a, const EXENTRY& b) {
        // Flags that mirror records (details, articulations, tuplets) are compared with them.
        constexpr uint32_t kMirrors =
            FX_ENTRY_NOTE_DETAIL | FX_ENTRY_ARTICULATION | FX_ENTRY_TUPLET | FX_ENTRY_SPECIAL_ALTS;
        const bool wasNote = (a.flags & FX_ENTRY_NOTE) != 0, isNote = (b.flags & FX_ENTRY_NOTE) != 0;
        if (wasNote != isNote) {
            Refuse(At(frame), std::string("a ") + (wasNote ? "note became a rest" : "rest became a note") +
                                  " at position " + std::to_string(b.position));
            // The note records of a rest tell its place and those of a note its pitches, so
            // nothing further can be compared once the kind has changed.
            return;
        }
        // The exclusive or leaves exactly the bits that differ, and the mask drops those that
        // another comparison covers.
        uint32_t differs = (a.flags ^ b.flags) & ~kMirrors;
        if (!wasNote) differs &= ~FX_ENTRY_FLOATING_REST;  // the rest's state (export.cpp)
        if (differs) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", unsigned(differs));
            Refuse(At(frame), "the flags " + std::string(text) +
                                  " (stem, beam or other display) of the entry at position " +
                                  std::to_string(b.position) + " changed");
        }
        if (a.furtherFlags != b.furtherFlags || a.clefIndex != b.clefIndex)
            Refuse(At(frame),
                   "the display or clef of the entry at position " + std::to_string(b.position) + " changed");
        if (!wasNote) return;  // a rest's note record is its place (export.cpp)
        auto nodes = score_.noteNodes.find(number);
        // Each note record needs its own <note> element for an edit to find its place. If the
        // counts disagree, unchanged notes are fine and changed ones are refused.
        if (nodes == score_.noteNodes.end() || nodes->second.size() != size_t(a.noteCount)) {
            if (std::memcmp(a.notes, b.notes, sizeof a.notes) != 0 || a.noteCount != b.noteCount)
                Refuse(At(frame), "the notes at position " + std::to_string(b.position) +
                                      " changed, and the score does not say where they are");
            return;
        }
        // The notes are told apart by their note IDs: a note of the entry keeps its ID, a new
        // one gets one of its own.
        std::vector<bool> kept(size_t(a.noteCount), false);
        // Positions in b.notes. With IDs 1, 2, 3 before and 1, 3, 4 now, kept becomes true, false,
        // true and added holds position 2, the note with ID 4.
        std::vector<int> added;
        for (int i = 0; i < b.noteCount; ++i) {
            int k = 0;
            while (k < a.noteCount && a.notes[k].noteID != b.notes[i].noteID) ++k;
            if (k == a.noteCount) {
                added.push_back(i);
                continue;
            }
            kept[size_t(k)] = true;
            const EXNOTE na = a.notes[k], nb = b.notes[i];
            const bool pitch = na.displacement != nb.displacement || na.raiseLower != nb.raiseLower;
            const bool shown = (na.noteFlags ^ nb.noteFlags) & FX_NOTE_ACCIDENTAL;
            // The note's pitch is still planned after this refusal, so that a problem with it is
            // reported as well.
            if ((na.noteFlags ^ nb.noteFlags) & ~FX_NOTE_ACCIDENTAL)
                Refuse(At(frame),
                       "a tie or another note flag of the note at position " + std::to_string(b.position) + " changed");
            // A note that keeps its ID is patched inside its own element, which leaves its other
            // content, such as lyrics or notations, as it stands.
            if (pitch || shown) Pitch(frame, xml_.At(nodes->second[size_t(k)]), na, nb, b.position);
        }
        // Equal counts alone are not enough: one note removed and another added also leaves the
        // count the same, but then added is not empty.
        if (added.empty() && b.noteCount == a.noteCount) return;
        Chord(frame, a, b, nodes->second, kept, added);
    }

    // Notes removed from a chord lose their <note> elements (the first note left loses its
    // <chord/>); notes added get one each after the chord's last, with its duration, voice,
    // type, dots and staff.
    void Chord(const FrameId& frame, const EXENTRY& a, const EXENTRY& b, const std::vector<size_t>& nodes,
               const std::vector<bool>& kept, const std::vector<int>& added) {
        const std::string where = "the chord at position " + std::to_string(b.position);
        if (b.noteCount < 1) {
            Refuse(At(frame), "every note of " + where + " was removed");
            return;
        }
        // In step with a.notes and kept: element k belongs to old note k.
        std::vector<Element> notes;
        for (size_t n : nodes) notes.push_back(xml_.At(n));
        bool firstGone = false;
        for (size_t k = 0; k < kept.size(); ++k) {
            if (kept[k]) continue;
            const Element& gone = notes[k];
            // The white space before the element goes with it, so no blank line is left where the
            // note was.
            edits_.push_back(Edit{gone.open - xml_.SpaceBefore(gone.open).size(), gone.end, ""});
            if (k == 0) firstGone = true;
        }
        if (firstGone) {
            // The first note left starts the chord: it loses its <chord/>.
            for (size_t k = 1; k < kept.size(); ++k) {
                // The search starts at 1 because note 0 is gone, and it stops at the first note
                // kept. If none is kept, the first added note starts the chord instead.
                if (!kept[k]) continue;
                const Element chord = xml_.Child(notes[k], "chord");
                if (chord.found)
                    edits_.push_back(Edit{chord.open - xml_.SpaceBefore(chord.open).size(), chord.end, ""});
                break;
            }
        }
        if (added.empty()) return;
        // The staff's transposition, from the chord's first note as the file writes it.
        int diatonic = 0, chromatic = 0;
        // Works even when the first note is being removed, because the edits are applied later and
        // its element can still be read. The old record is read under the old document's key word.
        if (!Transposition(notes[0], a.notes[0], KeyWordOf(o_, frame.measure), &diatonic, &chromatic)) {
            Refuse(At(frame), "notes added to " + where + ", whose first note the writer does not understand");
            return;
        }
        // Copied as the file writes them, in the file's order, so an added note has the same
        // length and belongs to the same voice and staff as the chord. Ties, stems and lyrics of
        // the first note are not copied.
        std::string tail;
        for (const Element& c : xml_.Children(notes[0]))
            if (c.name == "duration" || c.name == "voice" || c.name == "type" || c.name == "dot" || c.name == "staff")
                tail += std::string(xml_.text() + c.open, c.end - c.open);
        std::string text;
        const std::string indent = xml_.SpaceBefore(notes[0].open);
        // With every old note gone, the first new one starts the chord.
        bool starts = std::find(kept.begin(), kept.end(), true) == kept.end();
        for (int i : added) {
            // Turns the record, which depends on the key, into steps from C4 and an alteration in
            // semitones.
            const EXNOTE c = StaffAttributes::FromKey(b.notes[i], KeyWordOf(d_, frame.measure));
            // For a staff that writes C5 (step 7) for a sounding B flat 4 (step 6, alteration -1),
            // diatonic is -1 and chromatic is 10 - 12 = -2. An added sounding E5 (step 9, 16
            // semitones) is then written at step 10, an F, with alteration 16 + 2 - 17 = 1: F
            // sharp 5.
            const int steps = c.displacement - diatonic;
            const int alteration = Semitones(c.displacement, c.raiseLower) - chromatic - Semitones(steps, 0);
            const int octave = Floor7(steps) + 4;
            // Tested before any text is handed over, so one note out of range keeps all the added
            // ones from being written.
            if (octave < 0 || octave > 9) {
                Refuse(At(frame), "a note added to " + where + " in an octave MusicXML cannot write (0 to 9)");
                return;
            }
            // The natural case has no <alter>, and every note but the first of a new chord carries
            // <chord/>, which ties it to the note before.
            text += indent + (starts ? "<note>" : "<note><chord/>") + "<pitch><step>" + "CDEFGAB"[Mod7(steps)] +
                    "</step>" + (alteration ? "<alter>" + std::to_string(alteration) + "</alter>" : "") + "<octave>" +
                    std::to_string(octave) + "</octave></pitch>" + tail + "</note>";
            starts = false;
        }
        const Element& last = notes.back();
        // Also right when the last old note is removed: its removal ends at this very offset, and
        // an insertion where another edit ends does not count as an overlap.
        edits_.push_back(Edit{last.end, last.end, text});
    }

    // What the written note adds to the concert pitch its record held under the key word.
    bool Transposition(const Element& note, const EXNOTE& was, uint16_t keyWord, int* diatonic, int* chromatic) const {
        int writtenSteps = 0, writtenAlter = 0;
        // False when the note has no <pitch> or one that cannot be read; the outputs are then left
        // as they were.
        if (!WrittenPitch(xml_, xml_.Child(note, "pitch"), &writtenSteps, &writtenAlter)) return false;
        const EXNOTE c0 = StaffAttributes::FromKey(was, keyWord);
        *diatonic = c0.displacement - writtenSteps;
        *chromatic = Semitones(c0.displacement, c0.raiseLower) - Semitones(writtenSteps, writtenAlter);
        return true;
    }

    // Writes the note's new pitch as the score writes it: the difference between the written
    // pitch and the concert pitch the note record held (the staff's transposition) is kept.
    void Pitch(const FrameId& frame, const Element& note, const EXNOTE& was, const EXNOTE& now, int32_t position) {
        const std::string where = "the note at position " + std::to_string(position);
        const Element pitch = xml_.Child(note, "pitch");
        // An unpitched note has no <step> or <octave> to patch, so its change is refused.
        if (!pitch.found) {
            Refuse(At(frame), "the pitch of " + where + " changed, and it has no <pitch> (an unpitched note)");
            return;
        }
        int writtenSteps = 0, writtenAlter = 0;
        if (!WrittenPitch(xml_, pitch, &writtenSteps, &writtenAlter)) {
            Refuse(At(frame), "the pitch of " + where + " changed, and its <pitch> is not understood");
            return;
        }
        const Element step = xml_.Child(pitch, "step"), alter = xml_.Child(pitch, "alter"),
                      octave = xml_.Child(pitch, "octave");
        static const char kSteps[] = "CDEFGAB";
        // Each record is read under the key word of its own document, because the same record can
        // mean another pitch in another key.
        const EXNOTE c0 = StaffAttributes::FromKey(was, KeyWordOf(o_, frame.measure));
        const EXNOTE c1 = StaffAttributes::FromKey(now, KeyWordOf(d_, frame.measure));
        // Where a written G4 (step 4) sounds as F4 (step 3), diatonic is -1 and chromatic is 5 - 7
        // = -2. If the record is raised to F sharp 4, steps stays 4 and the alteration becomes 6 +
        // 2 - 7 = 1, so G sharp 4 is written.
        const int diatonic = c0.displacement - writtenSteps;
        const int chromatic = Semitones(c0.displacement, c0.raiseLower) - Semitones(writtenSteps, writtenAlter);
        const int steps = c1.displacement - diatonic;
        const int alteration = Semitones(c1.displacement, c1.raiseLower) - chromatic - Semitones(steps, 0);
        const int newOctave = Floor7(steps) + 4;
        if (newOctave < 0 || newOctave > 9) {
            Refuse(At(frame), where + " was moved to octave " + std::to_string(newOctave) +
                                  ", which MusicXML cannot write (octaves 0 to 9)");
            return;
        }
        const Element accidental = xml_.Child(note, "accidental");
        const bool alterChanged = alteration != writtenAlter;
        // With no <accidental> in the file, one is added when the alteration changed or when the
        // record asks for it to be shown.
        const bool addAccidental = !accidental.found && (alterChanged || (now.noteFlags & FX_NOTE_ACCIDENTAL));
        // Asked only when an accidental is going to be written, and before any edit of this note
        // is added. An alteration of 3, for instance, has no name and is refused here.
        if ((addAccidental || (accidental.found && alterChanged)) && !AccidentalName(alteration)) {
            Refuse(At(frame), where + " got an alteration of " + std::to_string(alteration) +
                                  " semitones, which no accidental the writer knows shows");
            return;
        }
        if (steps != writtenSteps) {
            Replace(step, std::string(1, kSteps[Mod7(steps)]));
            // The octave is touched only when the note crosses a C: B4 to C5 goes from step 6 to 7
            // and from octave 4 to 5, while G4 to A4 changes just the letter.
            if (newOctave != Floor7(writtenSteps) + 4) Replace(octave, std::to_string(newOctave));
        }
        if (alterChanged) {
            // An alteration of 0 is written by leaving <alter> out, so the element is removed
            // along with the space before it.
            if (alter.found && alteration == 0) {
                const std::string space = xml_.SpaceBefore(alter.open);
                edits_.push_back(Edit{alter.open - space.size(), alter.end, ""});
            } else if (alter.found) {
                Replace(alter, std::to_string(alteration));
            } else {
                // The format wants <alter> between <step> and <octave>, so it goes in right after
                // <step>.
                edits_.push_back(Edit{step.end, step.end, "<alter>" + std::to_string(alteration) + "</alter>"});
            }
        }
        if (accidental.found && alterChanged) {
            Replace(accidental, AccidentalName(alteration));
        } else if (addAccidental) {
            // After the last element that comes before it, with that element's indentation.
            Element anchor;
            // The loop runs on to the last match, because the accidental must come after all of
            // these, also after the last of several dots.
            for (const Element& c : xml_.Children(note))
                if (BeforeAccidental(c.name)) anchor = c;
            if (!anchor.found) {
                Refuse(At(frame), where + " needs an accidental, and the note has no place for one");
                return;
            }
            edits_.push_back(
                Edit{anchor.end, anchor.end,
                     xml_.SpaceBefore(anchor.open) + "<accidental>" + AccidentalName(alteration) + "</accidental>"});
        }
    }

    // The whole content of an element that holds only text.
    void Replace(const Element& e, const std::string& text) {
        // An empty element such as <alter/> has no content range to replace, so the whole of it is
        // written anew with an opening and a closing tag.
        if (e.empty) {
            edits_.push_back(Edit{e.open, e.end, "<" + e.name + ">" + text + "</" + e.name + ">"});
            return;
        }
        edits_.push_back(Edit{e.tagClose + 1, e.contentEnd, text});
    }

    void Tuplets() {
        // Frames of both documents, so that a frame which exists in just one of them is compared
        // too.
        std::set<FrameId> cells;
        for (const auto& f : o_.frames) cells.insert(f.first);
        for (const auto& f : d_.frames) cells.insert(f.first);
        // Stands in for a frame that a document lacks, so a missing frame and one without tuplets
        // count as equal.
        const std::vector<FRAMETUPLET> none;
        for (const FrameId& id : cells) {
            auto a = o_.frames.find(id);
            auto b = d_.frames.find(id);
            const std::vector<FRAMETUPLET>& ta = a == o_.frames.end() ? none : a->second.tuplets;
            const std::vector<FRAMETUPLET>& tb = b == d_.frames.end() ? none : b->second.tuplets;
            // The frame's records mirror the tuplet records, whose style export_notations.cpp
            // writes; the rest of them must stay.
            bool same = ta.size() == tb.size();
            for (size_t i = 0; same && i < ta.size(); ++i) {
                // Copies, so that clearing the style for the comparison changes neither document.
                // The records are compared pairwise by position, so the same tuplets in another
                // order count as a change.
                FRAMETUPLET x = ta[i], y = tb[i];
                x.definition.styleFlags = y.definition.styleFlags = 0;
                same = std::memcmp(&x, &y, sizeof x) == 0;
            }
            if (!same) Refuse(At(id), "its tuplets changed");
        }
    }

    // Looks in the current document first and in the one as read second, since a removed entry
    // exists only there. The search goes through all frames, which is acceptable because it runs
    // just to word a refusal.
    std::string EntryPlace(uint32_t number) const {
        for (const auto& f : d_.frames)
            for (const EXENTRY& e : f.second.entries)
                if (e.entryNumber == number) return At(f.first) + ", position " + std::to_string(e.position);
        for (const auto& f : o_.frames)
            for (const EXENTRY& e : f.second.entries)
                if (e.entryNumber == number) return At(f.first) + ", position " + std::to_string(e.position);
        return "entry " + std::to_string(number);
    }

    // What a record is, and where.
    std::string Describe(const RecordId& id) const {
        const int w0 = int16_t(id.Word(0)), w1 = int16_t(id.Word(1));
        // An entry number is spread over two key words, low half first: words 2 and 1 give 65536 +
        // 2 = 65538.
        const uint32_t entry = uint32_t(id.Word(0)) | (uint32_t(id.Word(1)) << 16);
        switch (id.tag) {
        case FX_MEASURE_TAG: return MeasurePlace(score_, w0) + ": the measure's record (display options)";
        case FX_ARTICULATION_TAG: return EntryPlace(entry) + ": an articulation";
        case FX_TUPLET_TAG: return EntryPlace(entry) + ": a tuplet";
        case FX_EXPRESSION_TAG: return MeasurePlace(score_, w0) + ": an expression (words or a rehearsal mark)";
        case FX_TEXT_EXPRESSION_DEF_TAG:
        case FX_RAWTEXT_EXPRESSION_TAG: return "the text of expression definition " + std::to_string(w0);
        case FX_TEXTBLOCK_TAG:
        case FX_RAWTEXT_BLOCK_TAG: return "text block " + std::to_string(w0) + " (a staff name)";
        case FX_STAFF_TAG:
            return "staff " + std::to_string(std::max(0, int(d_.StaffToSlot(w0, 0)))) +
                   ": the staff's record (its name, transposition or clef)";
        case FX_STAFFSPEC_TAG: return Place(score_, d_, w1, w0) + ": the staff's settings from there on";
        case FX_CLEFDEF_TAG: return "clef definition " + std::to_string(w0);
        case FX_MEASURE_NUMBER_REGION_TAG: return "measure number region " + std::to_string(w0);
        default: break;
        }
        // A tag is four characters packed into 32 bits, the highest byte first. Bytes that cannot
        // be printed become question marks so that the message stays plain text.
        char tag[5] = {char(id.tag >> 24), char(id.tag >> 16), char(id.tag >> 8), char(id.tag), 0};
        for (char& c : tag)
            if (c && (c < 0x20 || c > 0x7E)) c = '?';
        return std::string("a record '") + tag + "' (key words " + std::to_string(id.Word(0)) + ", " +
               std::to_string(id.Word(1)) + ", " + std::to_string(id.Word(2)) + ")";
    }

    void Records() {
        // Document options are not part of a score: the preference records a new document has
        // and the tags of the others.
        static const std::set<uint32_t> kOptionTags = {FX_TAG_MISC_DOC_PREFS, FX_TAG_GENERAL_PREFS,
                                                       FX_TAG_OLDER_MISC_PREFS, FX_TUPLET_PREFS_TAG};
        // Supplies the records that every new document starts with. A record with the same
        // identity counts as a document option, whatever its content, and is not compared.
        const Document blank;
        auto option = [&](const RecordId& id) { return kOptionTags.count(id.tag) || blank.records.count(id); };
        // Compared by their own writers: measure records (export_measures.cpp), staff records
        // and the texts of their names (export_texts.cpp), articulations (export_notations.cpp),
        // expressions with their definitions' texts (export_expressions.cpp). Text blocks and
        // definitions that nothing shows are not part of the score; articulation definitions
        // added for new articulations are written with them.
        static const std::set<uint32_t> kWritten = {
            FX_MEASURE_TAG,      FX_STAFF_TAG,      FX_TEXTBLOCK_TAG,           FX_RAWTEXT_BLOCK_TAG,
            FX_ARTICULATION_TAG, FX_EXPRESSION_TAG, FX_TEXT_EXPRESSION_DEF_TAG, FX_RAWTEXT_EXPRESSION_TAG,
            FX_TUPLET_TAG};
        // Walks the two sorted maps side by side. With keys 1, 2, 4 before and 2, 3, 4 now, 1 is
        // reported as removed, 3 as added, and 2 and 4 are compared by content.
        auto a = o_.records.begin(), b = d_.records.begin();
        while (a != o_.records.end() || b != d_.records.end()) {
            // The loop condition leaves at least one side unfinished, so takeA and takeB cannot
            // both be true; when neither is, both sides stand at the same key.
            const bool takeA = b == d_.records.end() || (a != o_.records.end() && a->first < b->first);
            const bool takeB = a == o_.records.end() || (b != d_.records.end() && b->first < a->first);
            if (takeA) {
                if (!option(a->first) && !kWritten.count(a->first.tag)) Refuse(Describe(a->first), "removed");
                ++a;
            } else if (takeB) {
                // The exception for articulation definitions covers added ones alone: a definition
                // that was removed or changed is still refused.
                if (!option(b->first) && !kWritten.count(b->first.tag) && b->first.tag != FX_ARTICULATION_DEF_TAG)
                    Refuse(Describe(b->first), "added");
                ++b;
            } else {
                if (a->second != b->second && !option(a->first) && !kWritten.count(a->first.tag))
                    Refuse(Describe(a->first), "changed");
                // Both sides move on together, or the record just compared would next be reported
                // as added or removed.
                ++a;
                ++b;
            }
        }
    }

    const Score& score_;
    // The document now; o_ is the one as the score was read.
    const Document& d_;
    const Document& o_;
    const ElementReader& xml_;
    const std::set<FrameId>& voices_;
    std::vector<Edit>& edits_;
    std::vector<std::string>& refusals_;
};

}  // namespace

// The measure counts from 1 and is looked up at measure - 1. The printed number is added only when
// it differs, as in: measure 5 (number "4a"). A measure outside the list gets its plain count.
std::string MeasurePlace(const Score& score, int measure) {
    std::string text = "measure " + std::to_string(measure);
    if (measure >= 1 && size_t(measure) <= score.measureNumbers.size()) {
        const std::string& number = score.measureNumbers[size_t(measure - 1)];
        if (!number.empty() && number != std::to_string(measure)) text += " (number \"" + number + "\")";
    }
    return text;
}

// Reads a <pitch> as steps from C4 and an alteration in semitones: D in octave 5 gives (5 - 4) * 7
// + 1 = 8. Callers must not use the outputs after false, since the alteration may already have
// been set.
bool WrittenPitch(const ElementReader& xml, const Element& pitch, int* steps, int* alteration) {
    static const char kSteps[] = "CDEFGAB";
    const std::string step = xml.Text(xml.Child(pitch, "step")), octave = xml.Text(xml.Child(pitch, "octave"));
    // strchr also finds the null character that ends the list, so the pointer's target is tested
    // as well as the pointer.
    const char* letter = step.size() == 1 ? std::strchr(kSteps, step[0]) : nullptr;
    if (!pitch.found || !letter || !*letter) return false;
    // Digits only (the score's reader saw that there is one): this reader does not resolve
    // references, and atoi would read "&#52;" as 0.
    if (octave.find_first_not_of("0123456789") != std::string::npos) return false;
    *alteration = 0;
    // <alter> is optional; without it the alteration stays 0.
    const Element alter = xml.Child(pitch, "alter");
    if (alter.found) {
        const std::string text = xml.Text(alter);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Text left over after the number means it was not read whole, so the pitch is reported as
        // not understood.
        if (*end) return false;  // a number the score's reader checked, unless it is a reference
        *alteration = int(std::lround(value));
    }
    *steps = (std::atoi(octave.c_str()) - 4) * 7 + int(letter - kSteps);
    return true;
}

std::string Place(const Score& score, const Document& document, int measure, int staff) {
    // A staff without a slot is named by its own number, so a message can still point to it.
    const int slot = document.StaffToSlot(staff, 0);
    std::string text = MeasurePlace(score, measure) + ", staff " + std::to_string(slot > 0 ? slot : staff);
    // Slots count from 1, so slot 1 is the first of score.staves. Part details are added only when
    // the score has an entry for that slot.
    if (slot >= 1 && size_t(slot) <= score.staves.size()) {
        const StaffInfo& info = score.staves[size_t(slot - 1)];
        text += " (part " + info.partId;
        if (!info.partName.empty()) text += " \"" + info.partName + "\"";
        text += ")";
    }
    return text;
}

void PlanChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                 const std::set<FrameId>& voices, std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    // Adds to edits and refusals without clearing them, so the planners that MakePlan calls one
    // after another can share the same lists.
    Planner(score, document, original, xml, voices, edits, refusals).Run();
}

}  // namespace musicxml
}  // namespace host
