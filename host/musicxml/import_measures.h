// What a score says about its measures and clefs, gathered while the importer reads the parts
// and then written into the document: each measure's record (the concert key word and the
// barline codes), its time signature, the clef definitions and the clef in force for each entry.
// The rules are described in docs/measures-and-keys.md. Only a time signature longer than a
// measure of the host can be refuses a score: what it does not understand it leaves at the
// host's defaults or at what is in force.
#pragma once
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "host/document.h"
#include "host/result.h"

namespace host {
namespace musicxml {

class MeasureAttributes {
public:
    // Before the parts: the score's root and its number of measures.
    void Start(pugi::xml_node scorePartwise, size_t measureCount);
    // Before the measures of each part: its first staff (slot) and number of staves.
    void Part(pugi::xml_node part, int firstStaff, int staves);
    // An <attributes> element of measure `measure` (1-based) of the current part, met at
    // `position` host units into the measure.
    void Attributes(pugi::xml_node attributes, int measure, int64_t position);
    // The time signature of the same: a measure's signature is the one a part states for it
    // (the first part that states one, when they disagree; a warning for each other), and stays
    // in force until the next one any part states. A signature that is not made of numbers
    // leaves the one in force, with a warning; one longer than a measure of the host can be is
    // an error.
    Result<bool> Times(pugi::xml_node attributes, int measure, int64_t position, std::vector<std::string>* warnings);
    void Barline(pugi::xml_node barline, int measure);
    // After the document's measures and frames are made.
    void Finish(Document& document) const;

    // Fifths change of a transposition (written to sounding), from its diatonic and chromatic
    // steps; without diatonic steps the simplest spelling of the chromatic ones.
    static int TranspositionFifths(bool haveDiatonic, int diatonic, int chromatic);
    // Host barline code of a <barline>'s bar-style (and repeat, when it has no bar-style).
    static int BarlineCode(pugi::xml_node barline);

    struct Key {
        int fifths = 0;
        bool minor = false;
    };
    struct Transpose {
        bool active = false;  // the part transposes (a <transpose> other than all zero)
        int fifths = 0;       // what the transposition adds to the written key's fifths
    };
    struct Time {
        int beats = 4;
        int beatDuration = 1024;
        int64_t length = 4096;  // host units
        std::string text;       // as written, "3+2/8"
        bool operator==(const Time& o) const {
            return beats == o.beats && beatDuration == o.beatDuration && length == o.length;
        }
    };
    // The time signature in force in a measure (1-based); null before the first one.
    const Time* TimeAt(int measure) const;
    // A <time> as beats, beat duration and length: 1 when read, 0 when it is not made of
    // numbers (terms 1 to 64 over beat types 1 to 128), -1 when it is longer than a measure of
    // the host can be.
    static int ReadTime(pugi::xml_node time, Time* out);
    struct Clef {
        char sign = 'G';
        int line = 2;
        int octaveChange = 0;
        bool operator<(const Clef& o) const {
            return std::tie(sign, line, octaveChange) < std::tie(o.sign, o.line, o.octaveChange);
        }
    };

private:
    // A value that comes into force at the start of a measure; changes met inside a measure
    // come into force at the next one.
    template <typename T>
    struct FromMeasure {
        std::map<int, T> changes;  // measure -> value from then on
        void Set(int measure, int64_t position, const T& value) {
            changes[position > 0 ? measure + 1 : measure] = value;
        }
        const T* At(int measure) const {
            auto it = changes.upper_bound(measure);
            return it == changes.begin() ? nullptr : &std::prev(it)->second;
        }
    };
    struct PartInfo {
        std::string id;
        int firstStaff = 1;
        int staves = 1;
        FromMeasure<Key> keys;
        FromMeasure<Transpose> transposes;
        std::map<int, int> rightBarlines, leftBarlines;  // measure -> code
    };
    struct ClefChange {
        int staff, measure;
        int64_t position;
        Clef clef;
    };

    uint16_t ConcertKeyWord(int measure, const std::vector<const PartInfo*>& order) const;
    std::vector<const PartInfo*> PartListOrder() const;

    std::vector<std::string> partListIds_;
    size_t measureCount_ = 0;
    std::vector<PartInfo> parts_;  // file order
    std::vector<ClefChange> clefChanges_;
    struct StatedTime {
        Time time;
        size_t part;  // index in parts_
    };
    std::map<int, StatedTime> times_;  // measure -> the signature from then on
};

}  // namespace musicxml
}  // namespace host
