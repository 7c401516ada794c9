#include "host/musicxml/import_measures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "host/musicxml/import_staves.h"
#include "host/score_records.h"

namespace host {
namespace musicxml {

namespace {

std::string Text(pugi::xml_node node) {
    std::string s = node.child_value();
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool Integer(const std::string& text, long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end) return false;
    *value = v;
    return true;
}

// Whether an element with an optional `number` attribute (a staff of the part) concerns
// staff `staff`; without the attribute it concerns every staff when `allWithout`, else staff 1.
bool ForStaff(pugi::xml_node node, int staff, bool allWithout) {
    pugi::xml_attribute number = node.attribute("number");
    if (!number) return allWithout || staff == 1;
    long n = 0;
    return Integer(number.value(), &n) && n == staff;
}

int ModFloor(int a, int b) { return ((a % b) + b) % b; }

}  // namespace

int MeasureAttributes::TranspositionFifths(bool haveDiatonic, int diatonic, int chromatic) {
    if (!haveDiatonic) {
        // The spelling with the fewest accidentals: a fifths change from -5 to 6.
        const int f = ModFloor(7 * chromatic, 12);
        return f > 6 ? f - 12 : f;
    }
    static const int kFifthsOfStep[7] = {0, 2, 4, -1, 1, 3, 5};     // unison, second, ... seventh
    static const int kSemitonesOfStep[7] = {0, 2, 4, 5, 7, 9, 11};  // their natural sizes
    const int step = ModFloor(diatonic, 7);
    const int octaves = (diatonic - step) / 7;
    const int alteration = chromatic - 12 * octaves - kSemitonesOfStep[step];
    return kFifthsOfStep[step] + 7 * alteration;
}

int MeasureAttributes::BarlineCode(pugi::xml_node barline) {
    const std::string style = Text(barline.child("bar-style"));
    static const struct {
        const char* style;
        int code;
    } kCodes[] = {
        {"regular", 0},     {"none", 1},   {"light-light", 2}, {"light-heavy", 3}, {"heavy", 4}, {"heavy-heavy", 4},
        {"heavy-light", 4}, {"dashed", 5}, {"dotted", 5},      {"tick", 6},        {"short", 6},
    };
    for (const auto& c : kCodes)
        if (style == c.style) return c.code;
    if (style.empty()) {
        // A repeat sign without a bar-style is drawn with its usual barline.
        const std::string direction = barline.child("repeat").attribute("direction").value();
        if (direction == "backward") return 3;
        if (direction == "forward") return 4;
    }
    return 0;
}

void MeasureAttributes::Start(pugi::xml_node scorePartwise, size_t measureCount) {
    measureCount_ = measureCount;
    partListIds_.clear();
    parts_.clear();
    clefChanges_.clear();
    times_.clear();
    for (pugi::xml_node sp : scorePartwise.child("part-list").children("score-part"))
        partListIds_.push_back(sp.attribute("id").value());
}

void MeasureAttributes::Part(pugi::xml_node part, int firstStaff, int staves) {
    PartInfo info;
    info.id = part.attribute("id").value();
    info.firstStaff = firstStaff;
    info.staves = staves;
    parts_.push_back(std::move(info));
}

void MeasureAttributes::Attributes(pugi::xml_node attributes, int measure, int64_t position) {
    if (parts_.empty()) return;
    PartInfo& part = parts_.back();
    for (pugi::xml_node k : attributes.children("key")) {
        long fifths = 0;
        // Keys spelt by their steps (no <fifths>) leave the key in force as it is.
        if (!ForStaff(k, 1, true) || !Integer(Text(k.child("fifths")), &fifths)) continue;
        const std::string mode = Text(k.child("mode"));
        Key key;
        key.fifths = int(std::max(-127L, std::min(127L, fifths)));
        // Other modes take the word of their third: minor for those with a minor third.
        key.minor = mode == "minor" || mode == "aeolian" || mode == "dorian" || mode == "phrygian" || mode == "locrian";
        part.keys.Set(measure, position, key);
    }
    for (pugi::xml_node t : attributes.children("transpose")) {
        // Bounded as the staff's transposition is, so that no count overflows.
        if (!ForStaff(t, 1, true) || !t.child("chromatic")) continue;
        const int chromatic = StaffAttributes::TransposeValue(t, "chromatic", nullptr);
        const int diatonic = StaffAttributes::TransposeValue(t, "diatonic", nullptr);
        const int octaves = StaffAttributes::TransposeValue(t, "octave-change", nullptr);
        const bool haveDiatonic = bool(t.child("diatonic"));
        Transpose transpose;
        transpose.active = chromatic != 0 || diatonic != 0 || octaves != 0 || t.child("double");
        transpose.fifths = TranspositionFifths(haveDiatonic, diatonic, chromatic);
        part.transposes.Set(measure, position, transpose);
    }
    for (pugi::xml_node c : attributes.children("clef")) {
        long staff = 1, line = 0, octaves = 0;
        if (c.attribute("number") && !Integer(c.attribute("number").value(), &staff)) continue;
        if (staff < 1 || staff > part.staves) continue;
        const std::string sign = Text(c.child("sign"));
        Clef clef;
        if (sign == "G" || sign == "F" || sign == "C")
            clef.sign = sign[0];
        else if (sign == "percussion")
            clef.sign = 'P';
        else if (sign == "TAB")
            clef.sign = 'T';
        else
            clef.sign = 'N';  // none, jianpu or anything unknown
        const int usualLine = clef.sign == 'G' ? 2 : clef.sign == 'F' ? 4 : 3;
        clef.line = Integer(Text(c.child("line")), &line) && line >= 1 && line <= 5 ? int(line) : usualLine;
        clef.octaveChange =
            Integer(Text(c.child("clef-octave-change")), &octaves) ? int(std::max(-3L, std::min(3L, octaves))) : 0;
        clefChanges_.push_back(ClefChange{part.firstStaff + int(staff) - 1, measure, position, clef});
    }
}

int MeasureAttributes::ReadTime(pugi::xml_node t, Time* out) {
    // Composite signatures are counted in their smallest beat: 3+2/8 is 5 eighths, 3/8+2/4 is
    // 7 eighths.
    std::vector<std::pair<long, long>> pairs;  // beats, beat type
    std::string text;
    int64_t length = 0;
    for (pugi::xml_node beats = t.child("beats"); beats; beats = beats.next_sibling("beats")) {
        long type = 0, count = 0;
        if (!Integer(Text(beats.next_sibling("beat-type")), &type) || type <= 0 || type > 128) return 0;
        std::stringstream terms(Text(beats));
        std::string term;
        while (std::getline(terms, term, '+')) {
            long n = 0;
            const size_t a = term.find_first_not_of(" \t\r\n"), b = term.find_last_not_of(" \t\r\n");
            if (a == std::string::npos || !Integer(term.substr(a, b - a + 1), &n) || n <= 0 || n > 64) return 0;
            count += n;
        }
        if (count <= 0 || count > 64) return 0;
        pairs.emplace_back(count, type);
        length += 4096 * count / type;
        if (length > 0x7FFFFFF) return -1;
        text += (text.empty() ? "" : "+") + Text(beats) + "/" + Text(beats.next_sibling("beat-type"));
    }
    if (pairs.empty()) return 0;
    long smallest = 0;
    for (const auto& p : pairs) smallest = std::max(smallest, p.second);
    long beats = 0;
    for (const auto& p : pairs) beats += p.first * (smallest % p.second == 0 ? smallest / p.second : 1);
    out->beats = int(std::min(beats, 32767L));
    out->beatDuration = int(4096 / smallest);
    out->length = length;
    out->text = text;
    return 1;
}

Result<bool> MeasureAttributes::Times(pugi::xml_node attributes, int measure, int64_t position,
                                      std::vector<std::string>* warnings) {
    if (parts_.empty()) return false;
    for (pugi::xml_node t : attributes.children("time")) {
        if (!ForStaff(t, 1, true) || t.child("senza-misura")) continue;
        Time time;
        const int read = ReadTime(t, &time);
        if (read < 0) return Fail("a time signature longer than a measure of the host can be");
        if (read == 0) {
            // As written: each <beats> over the <beat-type> after it.
            std::string written;
            for (pugi::xml_node b = t.child("beats"); b; b = b.next_sibling("beats"))
                written += (written.empty() ? "" : "+") + Text(b) + "/" + Text(b.next_sibling("beat-type"));
            warnings->push_back("a time signature not understood (\"" + written +
                                "\"); the time signature in force is kept");
            continue;
        }
        // A change met after music of the measure has gone by counts from the next measure.
        const int from = position > 0 ? measure + 1 : measure;
        const size_t part = parts_.size() - 1;
        auto [it, added] = times_.emplace(from, StatedTime{time, part});
        if (!added && it->second.part == part) {
            it->second.time = time;
        } else if (!added && !(it->second.time == time)) {
            warnings->push_back("its time signature " + time.text + " differs from " + it->second.time.text +
                                " of part " + parts_[it->second.part].id + "; measure " + std::to_string(from) +
                                " is read as " + it->second.time.text);
        }
        return true;
    }
    return false;
}

const MeasureAttributes::Time* MeasureAttributes::TimeAt(int measure) const {
    auto it = times_.upper_bound(measure);
    return it == times_.begin() ? nullptr : &std::prev(it)->second.time;
}

void MeasureAttributes::Barline(pugi::xml_node barline, int measure) {
    if (parts_.empty()) return;
    const std::string location = barline.attribute("location").value();
    if (location == "middle") return;
    auto& codes = location == "left" ? parts_.back().leftBarlines : parts_.back().rightBarlines;
    codes[measure] = BarlineCode(barline);
}

std::vector<const MeasureAttributes::PartInfo*> MeasureAttributes::PartListOrder() const {
    // Ids are unique among the parts (the importer refuses a second part with the same id).
    std::unordered_map<std::string, size_t> byId;
    for (size_t i = 0; i < parts_.size(); ++i) byId.emplace(parts_[i].id, i);
    std::vector<const PartInfo*> order;
    std::vector<bool> placed(parts_.size(), false);
    for (const std::string& id : partListIds_) {
        auto found = byId.find(id);
        if (found == byId.end() || placed[found->second]) continue;
        placed[found->second] = true;
        order.push_back(&parts_[found->second]);
    }
    for (size_t i = 0; i < parts_.size(); ++i)
        if (!placed[i]) order.push_back(&parts_[i]);
    return order;
}

uint16_t MeasureAttributes::ConcertKeyWord(int measure, const std::vector<const PartInfo*>& order) const {
    // The key of the first part that states one and does not transpose; when every part that
    // states one transposes, the first one's written key moved by its transposition. A part
    // that states no key (yet) has no say.
    const PartInfo* part = nullptr;
    const PartInfo* transposing = nullptr;
    for (const PartInfo* p : order) {
        if (!p->keys.At(measure)) continue;
        const Transpose* t = p->transposes.At(measure);
        if (!t || !t->active) {
            part = p;
            break;
        }
        if (!transposing) transposing = p;
    }
    int shift = 0;
    if (!part && transposing) {
        part = transposing;
        shift = part->transposes.At(measure)->fifths;
    }
    const Key* key = part ? part->keys.At(measure) : nullptr;
    const Key written = key ? *key : Key{};
    const int fifths = std::max(-127, std::min(127, written.fifths + shift));
    return uint16_t(uint8_t(int8_t(fifths)) | (written.minor ? 0x0100 : 0));
}

void MeasureAttributes::Finish(Document& d) const {
    ResetMeasureRecords(d);
    if (parts_.empty()) return;
    const std::vector<const PartInfo*> order = PartListOrder();
    for (int m = 1; m <= d.MeasureCount(); ++m) {
        EDTMeasure record{};
        record.keyWord = ConcertKeyWord(m, order);
        int right = 0, left = 0;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {  // the first part that gives one wins
            auto r = (*it)->rightBarlines.find(m);
            if (r != (*it)->rightBarlines.end()) right = r->second;
            auto l = (*it)->leftBarlines.find(m);
            if (l != (*it)->leftBarlines.end()) left = l->second;
        }
        record.meFlags = uint16_t(right << FX_MEASURE_BARLINE_SHIFT);
        record.newFlags = uint16_t(left << FX_MEASURE_BARLINE_SHIFT);
        WriteMeasureRecord(d, m, record);
        const Time* time = TimeAt(m);
        const Time t = time ? *time : Time{};
        SetMeasureTimeSignature(d, m, int16_t(t.beats), int16_t(t.beatDuration));
    }

    // Clef definitions: the treble clef is number 0 (a staff without a <clef> has it), the
    // others are numbered as they first appear.
    ClearClefDefs(d);
    std::map<Clef, int16_t> numbers;
    auto number = [&](const Clef& clef) {
        auto it = numbers.find(clef);
        if (it != numbers.end()) return it->second;
        EDTClefDef def{};
        const int pitch = clef.sign == 'F' ? -4 : clef.sign == 'C' ? 0 : 4;  // steps above middle C
        const int line = clef.sign == 'G' || clef.sign == 'F' || clef.sign == 'C' ? clef.line : 2;
        // Steps from the staff's middle line of a note at displacement 0 (middle C).
        def.displacementOffset = int16_t(2 * (line - 3) - pitch - 7 * clef.octaveChange);
        def.sign = clef.sign;
        def.line = int8_t(clef.line);
        def.octaveChange = int8_t(clef.octaveChange);
        return numbers[clef] = AddClefDef(d, def);
    };
    number(Clef{});
    // The changes of each staff in the order they come into force, with their numbers.
    struct Numbered {
        int measure;
        int64_t position;
        int16_t number;
    };
    std::map<int, std::vector<Numbered>> byStaff;
    for (const ClefChange& c : clefChanges_)  // file order
        byStaff[c.staff].push_back(Numbered{c.measure, c.position, number(c.clef)});
    for (auto& [staff, changes] : byStaff)
        std::stable_sort(changes.begin(), changes.end(), [](const Numbered& a, const Numbered& b) {
            return std::tie(a.measure, a.position) < std::tie(b.measure, b.position);
        });

    // Each entry gets the clef in force where it stands: the last change on its staff at or
    // before its measure and position.
    for (auto& [id, frame] : d.frames) {
        auto staff = byStaff.find(id.staff);
        for (EXENTRY& e : frame.entries) {
            e.clefIndex = 0;
            if (staff == byStaff.end()) continue;
            const std::vector<Numbered>& changes = staff->second;
            const auto after =
                std::upper_bound(changes.begin(), changes.end(), std::make_pair(int(id.measure), int64_t(e.position)),
                                 [](const std::pair<int, int64_t>& at, const Numbered& c) {
                                     return at < std::make_pair(c.measure, c.position);
                                 });
            if (after != changes.begin()) e.clefIndex = std::prev(after)->number;
        }
    }
}

}  // namespace musicxml
}  // namespace host
