// MusicXML (score-partwise, plain .musicxml/.xml or compressed .mxl) into a substitute-host
// document and back.
//
// Import: every part's staves become host staves in the global list, top to bottom, staff
// number = slot. Measures are numbered by their order in the file (the `number` text is kept
// only for messages). A measure lasts as long as its time signature says, unless it is a pickup
// (implicit="yes") or its music reaches another length; then it lasts as long as its longest
// part. Each staff's voices become layers in the order they first appear on that staff (at most
// four). Positions and durations are converted from <divisions> to 1024 units per quarter.
//   - notes and chords: entries with the note flag, one note record per pitch; displacement =
//     diatonic steps above middle C ((octave - 4) * 7 + step, C = 0 ... B = 6), raise/lower =
//     <alter>;
//   - grace notes: note entries of duration 0 at the current position (they take no time);
//   - rests: print-object="no" -> concealed (flag clear, note 0 at displacement 1500, ID 31);
//     display-step/display-octave -> placed (flag clear, note 0 at the displacement above);
//     otherwise floating (flag set, no note records);
//   - measures: a measure record for each measure (concert key word, barline codes), its time
//     signature beside it, clef definitions and each entry's clef (import_measures.h).
//
// Export writes the original XML with only the rests whose state the commands changed patched:
// concealed -> print-object="no" and no display-step/display-octave; floating -> neither;
// placed -> display-step/display-octave from the displacement. Everything else is written as
// it was read (declaration, doctype, comments, processing instructions, whitespace).
#pragma once
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "host/document.h"

namespace host {
namespace musicxml {

enum class RestState { Floating, Placed, Concealed };

constexpr int16_t kConcealedDisplacement = 1500;
constexpr int16_t kConcealedNoteId = 31;

// How the host's records show a rest (the entry must be a rest: no note flag).
RestState StateOf(const EXENTRY& rest);
// Diatonic steps above middle C of a step letter and octave; false for a letter outside A-G.
bool StepToDisplacement(const std::string& step, int octave, int16_t* displacement);

struct EntryKey {
    int16_t staff = 0;
    int16_t measure = 0;
    int16_t layer = 0;
    uint32_t entryNumber = 0;
    bool operator<(const EntryKey& o) const;
};

// The XML behind one entry: its <note> elements (a chord has several).
struct EntrySource {
    std::vector<pugi::xml_node> notes;
    bool rest = false;
    bool grace = false;
    RestState state = RestState::Floating;  // as the file has it (updated by each export)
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
    std::string archiveEntry;  // name of the score inside the archive
    std::string text;          // the XML as read
    pugi::xml_document xml;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    bool bom = false;
    bool patched = false;  // an export has changed the XML since it was read

    std::map<EntryKey, EntrySource> entries;
    std::vector<StaffInfo> staves;            // slot - 1
    std::vector<std::string> measureNumbers;  // measure - 1 -> the number text
};

// Reads a file (.mxl by its content: a zip archive; anything else as XML) into `score` and
// fills `document` (staves, measures, frames; its preference records are left as they are).
// On failure returns false with `error` naming the file, part, measure and what is wrong;
// `document` may then hold a part of the score and should be discarded.
bool Load(const std::string& path, Score& score, Document& document, std::string* error);
// The same from XML text; `name` stands for the file in messages.
bool Import(const std::string& xmlText, const std::string& name, Score& score, Document& document,
            std::string* error);

// Patches the rests whose state differs from the file's into the XML and returns its text.
std::string Export(Score& score, const Document& document);
// Writes the patched score to `path`: an .mxl path gets a zip archive (the original one with
// the score replaced, when the score came from one), any other path the XML. The file is
// written under a temporary name in the target folder and renamed, so a failed write never
// leaves a partial file.
bool Save(Score& score, const Document& document, const std::string& path, std::string* error);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace musicxml
}  // namespace host
