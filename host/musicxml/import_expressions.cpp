/*
 * Collects the words and rehearsal marks of a score and writes them, with the measure numbers, as
 * host records. Direction only appends to marks_, so every direction has to be read before Finish
 * runs, which turns the collected marks into records in one pass. Finish writes the measure number
 * regions first, then makes one definition per distinct text and points each expression at its
 * definition. Texts stay UTF-8 while collected and become Windows-1252 only on the way into a
 * record.
 */
#include "host/musicxml/import_expressions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include "host/cp1252.h"
#include "host/expression_records.h"
#include "host/musicxml/import_staves.h"
#include "host/text_records.h"

namespace host {
namespace musicxml {

namespace {

// The largest number a region's 16-bit start number holds.
constexpr int kLargestNumber = 32767;

// A text that writes nothing visible: spaces and no-break spaces only.
bool Blank(const std::string& utf8) {
    // The test runs on the converted text, where a no-break space is the single byte A0. An empty
    // text counts as blank too.
    for (char c : Utf8ToCp1252(utf8))
        if (c != ' ' && c != '\xA0') return false;
    return true;
}

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The text in the host's form: Windows-1252, '^' doubled so it is not read as a tag.
std::string HostText(const std::string& utf8) {
    std::string out;
    for (char c : Utf8ToCp1252(utf8)) out += c == '^' ? std::string("^^") : std::string(1, c);
    return out;
}

}  // namespace

// The staff element counts within the part, so with firstStaff 3 a value of 2 lands on staff 4. A
// missing, malformed or out-of-range value falls back to the part's first staff.
void ScoreMarks::Direction(pugi::xml_node direction, int measure, int firstStaff, int staves, int32_t position) {
    long staffInPart = 1;
    if (pugi::xml_node s = direction.child("staff")) {
        char* end = nullptr;
        const std::string text = Trim(s.child_value());
        const long v = std::strtol(text.c_str(), &end, 10);
        // Requiring the conversion to end at the terminator rejects a text such as "2a", which
        // strtol alone would read as 2.
        if (!text.empty() && end && *end == 0 && v >= 1 && v <= staves) staffInPart = v;
    }
    const int staff = firstStaff + int(staffInPart) - 1;
    for (pugi::xml_node type : direction.children("direction-type")) {
        for (pugi::xml_node words : type.children("words")) {
            const std::string text = Trim(words.child_value());
            if (!Blank(text)) marks_.push_back(Mark{measure, staff, position, text, false});
        }
        for (pugi::xml_node rehearsal : type.children("rehearsal")) {
            const std::string text = Trim(rehearsal.child_value());
            if (!Blank(text)) marks_.push_back(Mark{measure, staff, position, text, true});
        }
    }
}

// Splits around the first run of digits: "A3-4" gives "A", 3 and "-4". On false the outputs are
// left untouched, and Finish relies on that for empty affixes.
bool ScoreMarks::SplitNumber(const std::string& text, std::string* prefix, int* number, std::string* suffix) {
    const size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos) return false;
    size_t last = first;
    long value = 0;
    while (last < text.size() && std::isdigit(static_cast<unsigned char>(text[last]))) {
        value = value * 10 + (text[last] - '0');
        // Checked after each digit, so a long digit string is refused before value can overflow.
        if (value > kLargestNumber) return false;
        ++last;
    }
    *prefix = text.substr(0, first);
    *number = int(value);
    *suffix = text.substr(last);
    return true;
}

// Expects Windows-1252, one byte per character. "A", "AA" and "Intro" give 1, "A12" gives 2, "b"
// gives 3, "b2" gives 4 and "12" gives 5.
int16_t ScoreMarks::RehearsalStyle(const std::string& text) {
    if (text.empty()) return 5;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const bool sameLetter = std::all_of(text.begin(), text.end(), [&](char x) { return x == text[0]; });
    const bool digitsAfter = text.size() > 1 && std::all_of(text.begin() + 1, text.end(), [](char x) {
                                 return std::isdigit(static_cast<unsigned char>(x)) != 0;
                             });
    if (std::isupper(c)) return sameLetter || !digitsAfter ? 1 : 2;
    if (std::islower(c)) return sameLetter || !digitsAfter ? 3 : 4;
    return 5;  // digits, or anything else: the number style is the one that writes any text least wrongly
}

Done ScoreMarks::Finish(pugi::xml_node scorePartwise, const std::vector<std::string>& measureNumbers,
                        Document& d) const {
    // Measure number regions: runs that count up by one share a region.
    struct Run {
        int first = 0, last = 0, number = 0;
        std::string prefix, suffix;
        bool open = false;  // a later measure counting on may join it
    };
    std::vector<Run> runs;
    int shown = 0;  // the number the measure before showed
    const int count = std::min<int>(int(measureNumbers.size()), d.MeasureCount());
    for (int m = 1; m <= count; ++m) {
        std::string prefix, suffix;
        int number = 0;
        const std::string text = Trim(measureNumbers[size_t(m - 1)]);
        const bool digits = SplitNumber(text, &prefix, &number, &suffix);
        const bool plain = digits && prefix.empty() && suffix.empty();
        // A label without a usable number counts on from the measure before, so "1", "2", "X", "4"
        // form one run from 1 to 4.
        if (!digits) number = std::min(shown + 1, kLargestNumber);
        // Labels "1", "2", "2a", "3" give three runs: measures 1 to 2, measure 3 alone with suffix
        // "a", and measure 4 starting at 3. The last cannot join the run before it, or it would
        // take on the suffix.
        if ((plain || !digits) && !runs.empty() && runs.back().open && number == shown + 1) {
            runs.back().last = m;
        } else {
            runs.push_back(Run{m, m, number, prefix, suffix, plain || !digits});
        }
        shown = number;
    }
    for (const Run& r : runs)
        AddMeasureNumberRegion(d, int16_t(r.first), int16_t(r.last), int16_t(r.number), HostText(r.prefix),
                               HostText(r.suffix));

    // Definitions, one per distinct text of each kind, then the expressions. Each definition
    // takes a text block, of which the host numbers 32767, and the staves' names hold some.
    std::map<std::pair<bool, std::string>, int16_t> definitions;
    // Zero means not created yet. Gathering the keys first lets the limit be checked before any
    // definition is added; the measure and staff test matches the one in the loop below.
    for (const Mark& mark : marks_)
        if (mark.measure >= 1 && mark.measure <= d.MeasureCount() && d.HasStaff(mark.staff))
            definitions.emplace(std::make_pair(mark.rehearsal, mark.text), 0);
    // Counts the text blocks already stored as the distance between the first possible id and the
    // start of the next tag.
    const auto blocks = std::distance(d.records.lower_bound(MakeRecordId(FX_TEXTBLOCK_TAG, 1)),
                                      d.records.lower_bound(MakeRecordId(FX_TEXTBLOCK_TAG + 1, int16_t(0))));
    if (definitions.size() + size_t(blocks) > size_t(kLargestNumber))
        return Fail("the score has " + std::to_string(definitions.size()) +
                    " distinct words and rehearsal marks; with its " + std::to_string(blocks) +
                    " staff names that is more texts than the host numbers (32767)");
    std::string fontName;
    const std::string font = StaffAttributes::FontTag(scorePartwise, &fontName);
    if (!marks_.empty()) FontNumber(d, fontName);
    std::map<int, int> nextIndex;  // measure -> the next expression index to try
    for (const Mark& mark : marks_) {
        if (mark.measure < 1 || mark.measure > d.MeasureCount() || !d.HasStaff(mark.staff)) continue;
        // The reference points into the map, so the number assigned below serves later marks with
        // the same text. The kind is part of the key because words and rehearsal marks differ in
        // style.
        int16_t& definition = definitions[{mark.rehearsal, mark.text}];
        if (!definition) {
            const int16_t style = mark.rehearsal ? RehearsalStyle(Utf8ToCp1252(mark.text)) : 0;
            // Only the mark's text has its '^' doubled; the font tag in front must stay readable
            // as a tag.
            definition = AddTextExpressionDef(d, font + HostText(mark.text), style);
        }
        // The measure's next free index, each index looked at once.
        int& index = nextIndex[mark.measure];
        // Skips indices that expressions already in the document occupy. The reference keeps the
        // position for the measure's next mark.
        while (index <= kLargestNumber &&
               d.records.count(MakeRecordId(FX_EXPRESSION_TAG, int16_t(mark.measure), int16_t(index))))
            ++index;
        if (index > kLargestNumber)
            return Fail("measure " + std::to_string(mark.measure) +
                        " has more words and rehearsal marks than the host holds in a measure (32768)");
        EDTExpression expression{};
        expression.definition = uint16_t(definition);
        expression.staff = int16_t(mark.staff);
        expression.positionLow = int16_t(mark.position & 0xFFFF);
        // The low half is signed, so the high half makes up for it: 40000 gives low -25536 and
        // high 1, as 65536 - 25536 = 40000. Subtracting low first makes the division exact, for
        // negative positions too.
        expression.positionHigh = int16_t((mark.position - expression.positionLow) / 65536);
        StoreRecord(d, MakeRecordId(FX_EXPRESSION_TAG, int16_t(mark.measure), int16_t(index++)), expression);
    }
    return {};
}

}  // namespace musicxml
}  // namespace host
