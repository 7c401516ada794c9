// What a score says about its staves and pitches, gathered while the importer reads the parts
// and then written into the document: each staff's record with its transposition (and a record
// in effect from every later <transpose> on), its full name as a text block, the general
// preferences, and every note's pitch in the host's form. The encoding is described in
// docs/pitch-and-text.md.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "abi/frame_records.h"
#include "host/document.h"

namespace host {
namespace musicxml {

class StaffAttributes {
public:
    // Before the measures of each part: its first staff, number of staves and <part-name>.
    void Part(pugi::xml_node part, int firstStaff, int staves, const std::string& name);
    // An <attributes> element of measure `measure` (1-based), met `position` host units into it.
    void Attributes(pugi::xml_node attributes, int measure, int64_t position);
    // After the measure records are written (they hold the concert keys). The notes were stored
    // as written, counted from C with the score's own alteration; they become concert pitch
    // relative to the key of their measure.
    void Finish(pugi::xml_node scorePartwise, Document& document) const;

    struct Transpose {
        bool haveDiatonic = false;
        int diatonic = 0, chromatic = 0, octaveChange = 0;
    };
    // A written pitch (steps from C4, alteration) made concert pitch by a transposition.
    static void ToConcert(const Transpose& t, int* stepsFromC4, int* alteration);
    // Steps from C4 and alteration of concert pitch made relative to a key word: displacement
    // from the key's tonic and raise/lower beyond the key signature.
    static EXNOTE ToKey(EXNOTE note, uint16_t keyWord);
    // '^font(Name,4096)^size(n)^nfx(0)' for the score's <defaults> word font (Times New Roman 12
    // when it names none); the name is the first of the family list, without tag characters.
    static std::string FontTag(pugi::xml_node scorePartwise, std::string* fontName);
    // A step count of a <transpose> (its child `child`): a whole number within
    // ±kLargestTransposition, else 0 with a warning in `warning` (when given); 0 when absent.
    static constexpr int kLargestTransposition = 100;
    static int TransposeValue(pugi::xml_node transpose, const char* child, std::string* warning);
    // Faults read past since the last call, for the importer to report at the current place.
    std::vector<std::string> TakeWarnings();

private:
    using Place = std::pair<int, int64_t>;  // measure, position
    struct PartInfo {
        int firstStaff = 1, staves = 1;
        std::string name;
        std::map<Place, Transpose> transposes;  // in force from the place on
    };
    const Transpose* TransposeAt(const PartInfo& part, int measure, int64_t position) const;

    std::vector<PartInfo> parts_;
    std::vector<std::string> warnings_;
};

}  // namespace musicxml
}  // namespace host
