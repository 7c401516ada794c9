#include "host/musicxml/import_staves.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "host/cp1252.h"
#include "host/musicxml/import_measures.h"
#include "host/score_records.h"
#include "host/text_records.h"

namespace host {
namespace musicxml {

namespace {

// Semitones above C of the letters C, D, E, F, G, A, B (counted from C).
constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

int Mod7(int v) { return ((v % 7) + 7) % 7; }
int Floor7(int v) { return v >= 0 ? v / 7 : -((-v + 6) / 7); }

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The key's tonic as a letter index counted from C (C = 0 ... B = 6) and the alteration the key
// signature gives a letter (so counted), for a standard key word; C major for any other.
struct Key {
    int fifths = 0;
    bool minor = false;
    explicit Key(uint16_t word) {
        if (word < 0x0200) {
            fifths = int8_t(word & 0xFF);
            minor = (word & 0x0100) != 0;
        }
    }
    int TonicFromC() const {
        const int major = Mod7(4 * fifths);  // each fifth is four letters up
        return minor ? Mod7(major + 5) : major;
    }
    // +1 when the signature sharps the letter, -1 when it flats it (at most seven of either).
    int Alteration(int letterFromC) const {
        // Sharps fall on F C G D A E B, flats on B E A D G C F.
        static const int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
        const int count = std::abs(fifths) > 7 ? 7 : std::abs(fifths);
        for (int i = 0; i < count; ++i) {
            const int letter = fifths > 0 ? kSharpOrder[i] : kSharpOrder[6 - i];
            if (letter == letterFromC) return fifths > 0 ? 1 : -1;
        }
        return 0;
    }
};

// The word that takes concert pitch back to the written place: the interval undoes the diatonic
// steps and octaves, the alteration is the fifths from the concert key to the written one.
uint16_t TranspositionWordOf(const StaffAttributes::Transpose& t) {
    const int interval = -(t.diatonic + 7 * t.octaveChange);
    const int alteration = -MeasureAttributes::TranspositionFifths(t.haveDiatonic, t.diatonic, t.chromatic);
    return TranspositionWord(interval, alteration);
}

}  // namespace

int StaffAttributes::TransposeValue(pugi::xml_node transpose, const char* child, std::string* warning) {
    pugi::xml_node node = transpose.child(child);
    if (!node) return 0;
    const std::string text = Trim(node.child_value());
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end && !*end && !errno && v >= -kLargestTransposition && v <= kLargestTransposition)
        return int(v);
    if (warning)
        *warning = "a <transpose> <" + std::string(child) + "> of \"" + text + "\" (-" +
                   std::to_string(kLargestTransposition) + " to " + std::to_string(kLargestTransposition) +
                   ") is read as 0";
    return 0;
}

std::vector<std::string> StaffAttributes::TakeWarnings() {
    std::vector<std::string> out;
    out.swap(warnings_);
    return out;
}

void StaffAttributes::Part(pugi::xml_node, int firstStaff, int staves, const std::string& name) {
    PartInfo info;
    info.firstStaff = firstStaff;
    info.staves = staves;
    info.name = name;
    parts_.push_back(info);
}

void StaffAttributes::Attributes(pugi::xml_node attributes, int measure, int64_t position) {
    if (parts_.empty()) return;
    pugi::xml_node t = attributes.child("transpose");
    if (!t) return;
    Transpose value;
    value.haveDiatonic = bool(t.child("diatonic"));
    for (const auto& [child, field] :
         {std::make_pair("diatonic", &value.diatonic), std::make_pair("chromatic", &value.chromatic),
          std::make_pair("octave-change", &value.octaveChange)}) {
        std::string warning;
        *field = TransposeValue(t, child, &warning);
        if (!warning.empty()) warnings_.push_back(warning);
    }
    if (!value.haveDiatonic) {
        // Steps of the simplest spelling of the chromatic steps (each fifth is four letters
        // up), in the octave nearest to them.
        const int step = Mod7(4 * MeasureAttributes::TranspositionFifths(false, 0, value.chromatic));
        const double octaves = double(value.chromatic - kSemitones[step]) / 12.0;
        value.diatonic = step + 7 * int(std::lround(octaves));
    }
    parts_.back().transposes[Place(measure, position)] = value;
}

const StaffAttributes::Transpose* StaffAttributes::TransposeAt(const PartInfo& part, int measure,
                                                               int64_t position) const {
    auto it = part.transposes.upper_bound(Place(measure, position));
    return it == part.transposes.begin() ? nullptr : &std::prev(it)->second;
}

void StaffAttributes::ToConcert(const Transpose& t, int* stepsFromC4, int* alteration) {
    const int letter = Mod7(*stepsFromC4);
    const int semis = 12 * Floor7(*stepsFromC4) + kSemitones[letter] + *alteration;
    const int concert = *stepsFromC4 + t.diatonic + 7 * t.octaveChange;
    const int concertSemis = semis + t.chromatic + 12 * t.octaveChange;
    *stepsFromC4 = concert;
    *alteration = concertSemis - (12 * Floor7(concert) + kSemitones[Mod7(concert)]);
}

EXNOTE StaffAttributes::ToKey(EXNOTE note, uint16_t keyWord) {
    const Key key(keyWord);
    note.displacement = int16_t(note.displacement - key.TonicFromC());
    note.raiseLower = int16_t(note.raiseLower - key.Alteration(Mod7(note.displacement + key.TonicFromC())));
    return note;
}

std::string StaffAttributes::FontTag(pugi::xml_node scorePartwise, std::string* fontName) {
    pugi::xml_node font = scorePartwise.child("defaults").child("word-font");
    std::string family = font.attribute("font-family").value();
    family = Trim(family.substr(0, family.find(',')));
    std::string name;
    for (char c : family)
        if (c != '^' && c != '(' && c != ')') name += c;
    name = Utf8ToCp1252(name);
    if (name.empty()) name = "Times New Roman";
    int size = 12;
    const double points = font.attribute("font-size").as_double(0);
    if (points >= 1 && points <= 999) size = int(std::lround(points));
    *fontName = name;
    return "^font(" + name + ",4096)^size(" + std::to_string(size) + ")^nfx(0)";
}

void StaffAttributes::Finish(pugi::xml_node scorePartwise, Document& d) const {
    WriteGeneralPrefs(d, 0);
    std::string fontName;
    const std::string tag = FontTag(scorePartwise, &fontName);
    FontNumber(d, fontName);

    for (const PartInfo& part : parts_) {
        // The part's name, "^" written as the host's escape "^^".
        std::string name;
        for (char c : Utf8ToCp1252(part.name)) name += c == '^' ? std::string("^^") : std::string(1, c);
        for (int i = 0; i < part.staves; ++i) {
            const int staff = part.firstStaff + i;
            EDTStaff record{};
            record.fullNameTextBlock = uint16_t(AddTextBlock(d, AddRawText(d, FX_RAWTEXT_BLOCK_TAG, tag + name)));
            const Transpose* first = TransposeAt(part, 1, 0);
            record.transposition = first ? TranspositionWordOf(*first) : 0;
            WriteStaffRecord(d, staff, record);
            for (const auto& change : part.transposes) {
                if (change.first <= Place(1, 0)) continue;
                EDTStaff later = record;
                later.transposition = TranspositionWordOf(change.second);
                WriteStaffChange(d, staff, change.first.first, int32_t(change.first.second), later);
            }
        }
    }

    // The part of each staff number.
    std::vector<const PartInfo*> partOfStaff;
    for (const PartInfo& p : parts_) {
        if (partOfStaff.size() < size_t(p.firstStaff + p.staves)) partOfStaff.resize(size_t(p.firstStaff + p.staves));
        for (int i = 0; i < p.staves; ++i) partOfStaff[size_t(p.firstStaff + i)] = &p;
    }
    for (auto& cell : d.frames) {
        const int staff = cell.first.staff;
        const PartInfo* part = staff > 0 && size_t(staff) < partOfStaff.size() ? partOfStaff[size_t(staff)] : nullptr;
        EDTMeasure measure{};
        ReadMeasureRecord(d, cell.first.measure, &measure);
        for (EXENTRY& e : cell.second.entries) {
            if (!(e.flags & FX_ENTRY_NOTE)) continue;
            const Transpose* t = part ? TransposeAt(*part, cell.first.measure, e.position) : nullptr;
            const int count = e.noteCount < 0 ? 0 : (e.noteCount > FX_MAX_NOTES ? FX_MAX_NOTES : e.noteCount);
            for (int n = 0; n < count; ++n) {
                EXNOTE note = e.notes[n];
                int steps = note.displacement, alteration = note.raiseLower;
                if (t) ToConcert(*t, &steps, &alteration);
                note.displacement = int16_t(steps);
                note.raiseLower = int16_t(alteration);
                e.notes[n] = ToKey(note, measure.keyWord);
            }
        }
    }
}

}  // namespace musicxml
}  // namespace host
