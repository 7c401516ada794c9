// What a score says about measure numbers and the texts written over the music, gathered while
// the importer reads the parts and then written into the document:
//  - measure number regions, so that every measure whose number is a whole number shows it.
//    A run of measures counting up by one shares a region; a pickup numbered 0, a restart or a
//    jump starts a new one. A number with other characters ("12a", "X1") gets a region of its
//    own showing the digits, with the characters before and after them as the region's prefix
//    and suffix ("12" with suffix "a"); one without digits continues the count of the measure
//    before it (the first measure counts from 1);
//  - each <words> of a <direction> that writes something visible as a text expression: one definition per distinct text, an
//    expression at the direction's measure, staff and position (its <offset> is not applied);
//  - each <rehearsal> as a rehearsal-mark definition holding the score's own text, in the style
//    that writes such a text (letters, letter and number, a number).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "host/document.h"
#include "host/result.h"

namespace host {
namespace musicxml {

class ScoreMarks {
public:
    // A <direction> of measure `measure` (1-based) of the part whose first staff and number of
    // staves are given, met `position` host units into the measure.
    void Direction(pugi::xml_node direction, int measure, int firstStaff, int staves, int32_t position);
    // After the measures are known: the regions from the measures' number texts, then the
    // definitions and expressions gathered. An error when they are more than the host numbers:
    // 32767 texts with the staves' names, 32768 expressions in a measure.
    Done Finish(pugi::xml_node scorePartwise, const std::vector<std::string>& measureNumbers, Document& d) const;

    // The rehearsal-mark style (1 to 5) closest to a mark's text.
    static int16_t RehearsalStyle(const std::string& text);
    // A measure's number text split as a region shows it: text before the digits, the digits'
    // value, text after them. False when the text holds no digits (or too many to count).
    static bool SplitNumber(const std::string& text, std::string* prefix, int* number, std::string* suffix);

private:
    struct Mark {
        int measure = 0;
        int staff = 0;
        int32_t position = 0;
        std::string text;  // UTF-8, as the score gives it
        bool rehearsal = false;
    };
    std::vector<Mark> marks_;
};

}  // namespace musicxml
}  // namespace host
