// MusicXML (score-partwise, plain .musicxml/.xml or compressed .mxl) into a substitute-host
// document and back.
//
// Import: every part's staves become host staves in the global list, top to bottom, staff
// number = slot. Measures are numbered by their order in the file (the `number` text is kept
// only for messages). A measure lasts as long as its time signature says, unless it is a pickup
// (implicit="yes") or its music reaches another length; then it lasts as long as its longest
// part. Each staff's voices become layers in the order they first appear on that staff; the
// document has as many layers as its fullest staff needs (at least four, at most kMaxLayers).
// Positions and durations are converted from <divisions> to 1024 units per quarter.
//   - notes and chords: entries with the note flag, one note record per pitch; displacement =
//     diatonic steps above middle C ((octave - 4) * 7 + step, C = 0 ... B = 6), raise/lower =
//     <alter> rounded to whole semitones;
//   - grace notes: note entries of duration 0 at the current position (they take no time);
//   - rests: print-object="no" -> concealed (flag clear, note 0 at displacement 1500, ID 31);
//     display-step/display-octave -> placed (flag clear, note 0 at the displacement above);
//     otherwise floating (flag set, no note records);
//   - measures: a measure record for each measure (concert key word, barline codes), its time
//     signature beside it, clef definitions and each entry's clef (import_measures.h).
// Every number is range-checked before it is converted; what the host cannot hold is refused.
// A few faults that readers of MusicXML routinely tolerate are read with a warning.
//
// Export copies the file as read and edits it where the document differs from the document as
// the score was read (given, or got by reading the text again): every change it can carry is
// written at the byte positions of the elements concerned, every other byte is copied
// unchanged, and a change it cannot carry is refused with a message naming the measure, staff
// and what changed (never dropped). What is carried:
//   - rests whose state changed, and those marked selected (a command went over them), which
//     are written in the form of their state whether or not it changed: concealed ->
//     print-object="no" and no display-step/display-octave; floating -> neither; placed ->
//     display-step/display-octave from the displacement;
//   - pitches: <step>, <alter> and <octave> of the written pitch (the staff's transposition
//     as the score had it), and the <accidental> shown: one the note had names the new
//     alteration; a note without one gets one when its alteration changed or the note record's
//     accidental flag was set; notes added to or removed from a chord (told apart by note ID);
//   - the time signature of a measure (<time> of the measure's first <attributes>, in every
//     part), its concert key (<key>, in every part, each part's transposition kept), and its
//     left and right barlines (export_measures.cpp);
//   - staff names (<part-name>), articulations added or removed, tuplets' style, and words and
//     rehearsal marks with another text, removed or added (export_texts.cpp,
//     export_notations.cpp, export_expressions.cpp);
//   - entries added, removed or with another duration: the notes of that voice in that measure
//     written from the host's state (export_voices.cpp).
// Refused, among others: ties, tuplets added or removed, and display settings (docs/user-guide.md
// lists them).
// Document options (preference records) are not part of a score and are not compared.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/result.h"

namespace host {
namespace musicxml {

enum class RestState { Floating, Placed, Concealed };

constexpr int16_t kConcealedDisplacement = 1500;
constexpr int16_t kConcealedNoteId = 31;
// The most layers a document gets: the plug-in walks no more than 20 frames in a cell.
constexpr int kMaxLayers = 20;
// The largest score read: a plain file, the score inside an .mxl, and the .mxl itself. Peak
// memory of a command stays below six times the score's size, so this keeps a 32-bit process
// well inside its address space.
constexpr size_t kMaxScoreBytes = size_t(64) << 20;

// How the host's records show a rest (the entry must be a rest: no note flag).
RestState StateOf(const EXENTRY& rest);
// Diatonic steps above middle C of a step letter and octave; false for a letter outside A-G.
bool StepToDisplacement(const std::string& step, int octave, int16_t* displacement);

enum class Encoding { Utf8, Latin1, Windows1252, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// Bytes of the file: [begin, end).
struct Span {
    size_t begin = 0, end = 0;
};

// Where the parts of one rest's <note> element lie in the file, and its state there.
struct RestSource {
    size_t noteTagClose = 0;                // the '>' that ends the <note> start tag
    Span printObject;                       // the print-object attribute with the white space before it
    bool hidden = false;                    // print-object is "no"
    size_t restTagClose = 0;                // the '>' that ends the <rest> start tag ("/>" of an empty one: the '/')
    bool restEmpty = false;                 // written <rest .../>
    size_t restEnd = 0;                     // just after the <rest> element
    std::vector<Span> place;                // display-step and display-octave, each with the white space before it
    bool onlyPlace = true;                  // <rest> holds nothing but them and white space
    RestState state = RestState::Floating;  // as the text has it (updated by each export)
    bool selected = false;                  // written in the form of its state by the next export
};

struct StaffInfo {
    std::string partId;
    std::string partName;
    int staffInPart = 1;
};

class Score {
public:
    Score() = default;
    Score(const Score&) = delete;
    Score& operator=(const Score&) = delete;

    std::string path;          // the file read (used in messages)
    bool compressed = false;   // read from an .mxl archive
    std::string archive;       // the .mxl archive as read
    std::string archiveEntry;  // name of the score inside the archive
    std::string text;          // the XML as read
    Encoding encoding = Encoding::Utf8;
    size_t bom = 0;  // bytes of the byte order mark

    std::map<uint32_t, RestSource> rests;  // by entry number
    // The parser's offsets (in the UTF-8 text it read) of the <note> elements of each entry, one
    // per note record in their order (one for a rest), by entry number.
    std::map<uint32_t, std::vector<size_t>> noteNodes;
    std::vector<StaffInfo> staves;            // slot - 1
    std::vector<std::string> measureNumbers;  // measure - 1 -> the number text
    int layers = 4;                           // layers the document needs
    std::vector<std::string> warnings;        // faults read past, each naming its place
};

// Reads a file (.mxl by its content: a zip archive; anything else as XML) into `score` and
// fills `document` (staves, measures, frames; its preference records are left as they are).
// On failure the error names the file, part, measure and what is wrong; `document` may then
// hold a part of the score and should be discarded. Throws std::bad_alloc when memory runs
// out.
Done Load(const std::string& path, Score& score, Document& document);
// The same from XML text; `name` stands for the file in messages.
Done Import(std::string xmlText, const std::string& name, Score& score, Document& document);

// Whether every change of `document` against `original` (the document as the score was read;
// when null, the score's text is read again for it) can be written; otherwise an error naming
// each change that cannot be (its measure, staff and what changed).
Done CheckExport(const Score& score, const Document& document, const Document* original = nullptr);
// The score's text with every change written that can be (CheckExport tells about the rest).
std::string Export(Score& score, const Document& document, const Document* original = nullptr);
// The bytes of the result for `path`: an .mxl path gets a zip archive (the original one with
// the score replaced, when the score came from one), any other path the XML.
// Refused, with CheckExport's error, when a change cannot be written.
Result<std::string> Output(Score& score, const Document& document, const std::string& path,
                           const Document* original = nullptr);
// Writes the result to `path` (see WriteFileSafely), or to standard output for "-".
Done Save(Score& score, const Document& document, const std::string& path, const Document* original = nullptr);

// Writes `bytes` to `path` all or nothing, through a temporary file in the same folder and a
// rename, replacing only a regular file: a symbolic link is written through to its regular
// target, anything else that is not a regular file is refused, as are a read-only file and a
// file with other hard links; an existing file keeps its mode. "-" is standard output.
Done WriteFileSafely(const std::string& path, const std::string& bytes);

// Reads a whole file of at most `limit` bytes; otherwise an error naming the file (a folder, a
// file too large, the system's error).
Result<std::string> ReadFileLimited(const std::string& path, size_t limit);

// `text` with control characters and bytes that are not UTF-8 written as \xNN, so that nothing
// read from a file reaches a terminal raw.
std::string Printable(const std::string& text);

}  // namespace musicxml
}  // namespace host
