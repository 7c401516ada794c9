// The marks a score puts on its notes and rests, gathered while the importer reads the parts and
// then written into the document as the entries' detail records:
//  - articulations: one articulation definition per kind of mark met, numbered from 1 in the
//    order the kinds are first met, and one articulation record on the entry per kind that any
//    of its notes carries, in the order first met on it. The kinds and their definitions (font
//    "Times New Roman", size 24, automatic placement on with code 0, the flipped symbol the
//    same character):
//      accent '>', strong-accent '^', staccato '.', tenuto '-', detached-legato ';',
//      staccatissimo '\'', spiccato '!', breath-mark ',', caesura '/', upright fermata 'U'
//      (<fermata> without type, or type "upright"), inverted fermata 'u' (type "inverted");
//  - tuplets: a tuplet record on the entry where each <tuplet type="start"> begins, at tuplet
//    numbers 0, 1, ... in the order the tuplets start there (the outer one first when several
//    start on one note); the entry gets the tuplet flag. The record's first 8 bytes hold the
//    actual count, actual unit, normal count and normal unit (host/tuplets.h). The counts are
//    those of <tuplet-actual>/<tuplet-normal> when given, otherwise the <time-modification> of
//    a note directly inside the tuplet (the start note when there is none) with the ratios of
//    the enclosing tuplets divided out, so that a triplet inside a triplet is 3:2. The units
//    are <tuplet-type> (with <tuplet-dot>s), else the <normal-type> (with <normal-dot>s) of the
//    start note's <time-modification>, else that note's <type> (with <dot>s), else its written
//    duration; the normal unit is the actual one unless <tuplet-normal> gives its own type.
//    Styles, in the codes the framework reads (FCTuplet):
//      placement (placement):      absent 0, "above" 1, "below" 2;
//      number style (show-number): "none" 0, "actual" or absent 1, "both" 2; with show-type
//                                  "actual" or "both" the number is shown with its note
//                                  value: 3 instead of 1, 4 instead of 2;
//      shape (bracket):            "yes" 1 (a bracket), or 2 with line-shape "curved" (a
//                                  slur); "no" or absent 0 (none).
//    Tuplets are told apart by their `number` (default 1) within a voice of a staff; they end
//    at their <tuplet type="stop">, at the latest at the end of the measure. Only the first
//    note of a chord starts or stops tuplets, and grace notes do neither.
// An entry inside a tuplet holds its written duration: the value of its <type> and <dot>s when
// that agrees with its duration within a division, else what it sounds times the actual/normal
// ratio of its <time-modification> (the importer works it out).
// The document gets the tuplet preferences record (number 1), which no score gives: number
// style 1, a bracket (shape 1), placement 0, avoiding the staff.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "host/document.h"
#include "host/result.h"

namespace host {
namespace musicxml {

class ScoreNotations {
public:
    // A part starts: no tuplet is open.
    void Part();
    // A note or rest that makes a new entry (to be numbered `entryNumber`, written `written`
    // host units) in voice `voice` of the part's staff `staff`. The result tells whether the
    // entry lies inside a tuplet, so that it holds its written duration; an error is a tuplet
    // that cannot be read.
    Result<bool> Note(pugi::xml_node note, int staff, const std::string& voice, uint32_t entryNumber, bool grace,
                      int64_t written);
    // The note's <time-modification> as actual and normal counts: false without one, an error
    // for counts that are not whole numbers from 1 to 32767.
    static Result<bool> TimeModification(pugi::xml_node note, int32_t* actual, int32_t* normal);
    // A further note of a chord, on the entry numbered `entryNumber`: its articulations count.
    void ChordNote(pugi::xml_node note, uint32_t entryNumber);
    // The measure ends: tuplets still open end with it (a warning each, in `warnings`).
    void EndMeasure();
    // After the frames are complete and in time order: definitions, articulation and tuplet
    // records, the entries' flags and the frames' tuplet records. An error when a frame would
    // hold more than 32767 tuplet records.
    Done Finish(Document& d) const;

    // Faults read past since the last call, for the importer to report at the current place.
    std::vector<std::string> TakeWarnings();

    // Host units of a note value (<type> text) with `dots` dots; 0 for an unknown value.
    static int32_t ValueUnits(const std::string& type, int dots);

private:
    enum Kind : int {
        kAccent,
        kStrongAccent,
        kStaccato,
        kTenuto,
        kDetachedLegato,
        kStaccatissimo,
        kSpiccato,
        kBreathMark,
        kCaesura,
        kFermata,
        kInvertedFermata,
        kKinds
    };
    struct Tuplet {
        uint32_t entry = 0;                              // where it starts
        int parent = -1;                                 // index of the enclosing tuplet, -1 for none
        int order = 0;                                   // among the tuplets starting at its entry
        int32_t explicitActual = 0, explicitNormal = 0;  // from <tuplet-actual>/<tuplet-normal>, 0 when absent
        int32_t actualUnit = 0, normalUnit = 0;
        int32_t modActual = 0, modNormal = 0;  // <time-modification> of a note directly inside
        bool direct = false;                   // whether modActual/modNormal came from a direct note
        uint16_t style = 0;                    // the style flags word
    };
    struct Open {
        std::string number;
        int tuplet;  // index in tuplets_
    };

    void Articulations(pugi::xml_node note, uint32_t entryNumber);
    static Result<Tuplet> StartOf(pugi::xml_node tuplet, pugi::xml_node note, int64_t written);

    std::vector<Tuplet> tuplets_;
    struct OpenTuplets {
        std::vector<Open> list;         // innermost last
        std::set<std::string> numbers;  // theirs
    };
    std::map<std::pair<int, std::string>, OpenTuplets> open_;    // by (staff, voice)
    std::vector<std::pair<uint32_t, std::vector<Kind>>> marks_;  // entry -> kinds, in order met
    std::vector<std::string> warnings_;
};

}  // namespace musicxml
}  // namespace host
