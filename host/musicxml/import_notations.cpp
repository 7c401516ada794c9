/*
 * Collects articulations, fermatas and tuplets from the notes of a score as they are read, and
 * writes them as host records at the end. Reading a note adds its marks to marks_ and its tuplets
 * to tuplets_, both keyed by entry number, while open_ tracks the tuplets still running in each
 * staff and voice. Nothing reaches the document until Finish, which looks the entry numbers up in
 * the document's frames, so the frames must be filled by then. Tuplet ratios are also left to
 * Finish, because a nested one can only be worked out once the ratios around it are known.
 * Problems that can be read past become warnings, and counts that cannot be used are errors.
 */
#include "host/musicxml/import_notations.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "abi/detail_records.h"
#include "host/text_records.h"
#include "host/tuplets.h"

namespace host {
namespace musicxml {

namespace {

// Row k is used both ways: Articulations turns an element name into Kind k, and Finish takes that
// kind's character from the same row. The rows must therefore stay in the order of the enum.
struct KindInfo {
    const char* element;  // child of <articulations>; null for the fermatas
    uint8_t character;
};
// By ScoreNotations::Kind.
constexpr KindInfo kKindInfo[] = {
    {"accent", '>'},          {"strong-accent", '^'},  {"staccato", '.'}, {"tenuto", '-'},
    {"detached-legato", ';'}, {"staccatissimo", '\''}, {"spiccato", '!'}, {"breath-mark", ','},
    {"caesura", '/'},         {nullptr, 'U'},          {nullptr, 'u'},
};
constexpr const char* kSymbolFont = "Times New Roman";
constexpr uint8_t kSymbolSize = 24;

// Style flags word of the tuplet record.
constexpr int kPlacementShift = 4;
constexpr uint16_t kShapeBracket = 0x2000;
constexpr uint16_t kShapeSlur = 0x1000;
constexpr uint16_t kAvoidStaff = 0x0008;  // option flags

// The counts go into signed 16-bit fields of the ratio record, so this is the largest that fits.
constexpr int32_t kLargestCount = 32767;
constexpr int64_t kLargestProduct = int64_t(1) << 40;

std::string Trim(const char* text) {
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// A whole number from 1 to 32767, or 0.
int32_t Count(const char* text) {
    // Zero is free to mean "not usable" because valid counts start at 1. The whole trimmed text
    // must be digits strtol accepts, so "3.5" gives 0. errno is cleared first because strtol sets
    // it on overflow but does not reset it on success.
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (errno || !end || *end || v < 1 || v > kLargestCount) return 0;
    return int32_t(v);
}

int Dots(pugi::xml_node parent, const char* name) {
    int n = 0;
    for (pugi::xml_node d = parent.child(name); d; d = d.next_sibling(name)) ++n;
    return n;
}

// The number style sits in the low bits: 0 none, 1 actual count, 2 both counts, and 3 or 4 for the
// same two with a note value. Placement goes above it and the shape in the high bits. For example,
// show-number "both" with show-type "actual", placement "below" and a straight bracket gives 4,
// 0x20 and 0x2000, together 0x2024. Without bracket="yes" the line-shape is not looked at.
uint16_t StyleOf(pugi::xml_node tuplet) {
    const std::string placement = tuplet.attribute("placement").value();
    const int place = placement == "above" ? 1 : placement == "below" ? 2 : 0;
    const std::string number = tuplet.attribute("show-number").value();
    const std::string type = tuplet.attribute("show-type").value();
    const bool withValue = type == "actual" || type == "both";
    const int style = number == "none" ? 0 : number == "both" ? (withValue ? 4 : 2) : (withValue ? 3 : 1);
    uint16_t shape = 0;
    if (std::strcmp(tuplet.attribute("bracket").value(), "yes") == 0)
        shape = std::strcmp(tuplet.attribute("line-shape").value(), "curved") == 0 ? kShapeSlur : kShapeBracket;
    return uint16_t(style | (place << kPlacementShift) | shape);
}

}  // namespace

// Each dot adds half of what was added before it: a quarter with two dots is 1024 + 512 + 256 =
// 1792. Halving stops at 1 unit, so extra dots change nothing. An unknown or empty type gives 0,
// which StartOf takes as "not given".
int32_t ScoreNotations::ValueUnits(const std::string& type, int dots) {
    static const std::pair<const char*, int32_t> kValues[] = {
        {"1024th", 4},   {"512th", 8},    {"256th", 16},   {"128th", 32},     {"64th", 64},
        {"32nd", 128},   {"16th", 256},   {"eighth", 512}, {"quarter", 1024}, {"half", 2048},
        {"whole", 4096}, {"breve", 8192}, {"long", 16384},
    };
    int32_t base = 0;
    for (const auto& [name, units] : kValues)
        if (type == name) base = units;
    int32_t total = base, add = base;
    for (int i = 0; i < dots && add > 1; ++i) total += (add /= 2);
    return total;
}

// False means the note has no <time-modification>, and then the two outputs are left untouched;
// the caller must have set them beforehand.
Result<bool> ScoreNotations::TimeModification(pugi::xml_node note, int32_t* actual, int32_t* normal) {
    pugi::xml_node mod = note.child("time-modification");
    if (!mod) return false;
    *actual = Count(mod.child_value("actual-notes"));
    *normal = Count(mod.child_value("normal-notes"));
    if (*actual == 0 || *normal == 0)
        return Fail("a <time-modification> of \"" + Trim(mod.child_value("actual-notes")) + "\" in the time of \"" +
                    Trim(mod.child_value("normal-notes")) + "\" (whole numbers from 1 to 32767)");
    return true;
}

// Drops only the record of what is open; the tuplets already gathered stay for Finish.
void ScoreNotations::Part() { open_.clear(); }

// The swap empties the member, so a warning is handed out only once.
std::vector<std::string> ScoreNotations::TakeWarnings() {
    std::vector<std::string> out;
    out.swap(warnings_);
    return out;
}

// Only the open state is cleared: the tuplet itself stays in tuplets_ and is still written. A stop
// for it in a later measure is then reported as not started. Each voice gets one warning, naming
// its innermost open tuplet, even when several are open.
void ScoreNotations::EndMeasure() {
    for (auto& [voice, open] : open_)
        if (!open.list.empty()) {
            warnings_.push_back("a tuplet (number " + open.list.back().number + ") on staff " +
                                std::to_string(voice.first) + " runs past the end of the measure; it ends there");
            open.list.clear();
            open.numbers.clear();
        }
}

void ScoreNotations::Articulations(pugi::xml_node note, uint32_t entryNumber) {
    std::vector<Kind> kinds;
    for (pugi::xml_node notations : note.children("notations"))
        for (pugi::xml_node c : notations.children()) {
            // Text and comments between the elements are children too.
            if (c.type() != pugi::node_element) continue;
            if (std::strcmp(c.name(), "fermata") == 0) {
                kinds.push_back(std::strcmp(c.attribute("type").value(), "inverted") == 0 ? kInvertedFermata
                                                                                          : kFermata);
            } else if (std::strcmp(c.name(), "articulations") == 0) {
                for (pugi::xml_node a : c.children()) {
                    if (a.type() != pugi::node_element) continue;
                    for (int k = 0; k < kKinds; ++k)
                        if (kKindInfo[k].element && std::strcmp(a.name(), kKindInfo[k].element) == 0)
                            kinds.push_back(Kind(k));
                }
            }
        }
    // Leaving here keeps rows without kinds out of marks_, so Finish never flags an entry that has
    // no articulation record.
    if (kinds.empty()) return;
    // Only the last row is compared, so the notes of one entry have to be read one after the other
    // to share a row. A kind given by several of them is held once.
    if (marks_.empty() || marks_.back().first != entryNumber) marks_.emplace_back(entryNumber, std::vector<Kind>{});
    std::vector<Kind>& held = marks_.back().second;
    for (Kind k : kinds)
        if (std::find(held.begin(), held.end(), k) == held.end()) held.push_back(k);
}

// Takes only the marks. The tuplet and <time-modification> elements of such a note are not looked
// at, so they cannot start or stop a tuplet twice.
void ScoreNotations::ChordNote(pugi::xml_node note, uint32_t entryNumber) { Articulations(note, entryNumber); }

// A tuplet as its <tuplet type="start"> and its first note give it: counts when given, units
// and style; the place in the score is the caller's to fill in.
Result<ScoreNotations::Tuplet> ScoreNotations::StartOf(pugi::xml_node t, pugi::xml_node note, int64_t written) {
    Tuplet tuplet;
    tuplet.style = StyleOf(t);
    if (pugi::xml_node a = t.child("tuplet-actual")) {
        // A missing number leaves 0, and the ratio is later taken from the <time-modification>; a
        // number that is present but unusable is an error.
        if (a.child("tuplet-number")) {
            tuplet.explicitActual = Count(a.child_value("tuplet-number"));
            if (!tuplet.explicitActual)
                return Fail("a <tuplet-actual> number of \"" + Trim(a.child_value("tuplet-number")) +
                            "\" (1 to 32767)");
        }
        tuplet.actualUnit = ValueUnits(Trim(a.child_value("tuplet-type")), Dots(a, "tuplet-dot"));
    }
    if (pugi::xml_node n = t.child("tuplet-normal")) {
        if (n.child("tuplet-number")) {
            tuplet.explicitNormal = Count(n.child_value("tuplet-number"));
            if (!tuplet.explicitNormal)
                return Fail("a <tuplet-normal> number of \"" + Trim(n.child_value("tuplet-number")) +
                            "\" (1 to 32767)");
        }
        tuplet.normalUnit = ValueUnits(Trim(n.child_value("tuplet-type")), Dots(n, "tuplet-dot"));
    }
    // Counts given on one side only are no ratio.
    if (!tuplet.explicitActual || !tuplet.explicitNormal) tuplet.explicitActual = tuplet.explicitNormal = 0;
    // Note values are at most 32767 units (a long with every dot), as the written duration is.
    if (!tuplet.actualUnit) {
        // The unit falls back in steps: the <time-modification>'s normal-type, the note's own
        // type, then its written length. An eighth-note triplet with none of the optional elements
        // thus gets 512 from the note's type, and the normal side takes the same unit.
        pugi::xml_node mod = note.child("time-modification");
        tuplet.actualUnit = ValueUnits(Trim(mod.child_value("normal-type")), Dots(mod, "normal-dot"));
    }
    if (!tuplet.actualUnit) tuplet.actualUnit = ValueUnits(Trim(note.child_value("type")), Dots(note, "dot"));
    if (!tuplet.actualUnit) tuplet.actualUnit = int32_t(std::min<int64_t>(written, kLargestCount));
    if (!tuplet.normalUnit) tuplet.normalUnit = tuplet.actualUnit;
    return tuplet;
}

// The order inside matters: starts are applied first, then the ratio is taken, and stops come
// last. The note that starts a tuplet and the one that stops it therefore both count as inside it.
Result<bool> ScoreNotations::Note(pugi::xml_node note, int staff, const std::string& voice, uint32_t entryNumber,
                                  bool grace, int64_t written) {
    Articulations(note, entryNumber);
    OpenTuplets& voiceOpen = open_[{staff, voice}];
    std::vector<Open>& open = voiceOpen.list;
    int32_t modActual = 0, modNormal = 0;
    // A failed result is a bad ratio; a successful one holds whether the note has a ratio at all.
    Result<bool> hasMod = TimeModification(note, &modActual, &modNormal);
    if (!hasMod) return hasMod;

    // Held back until the note has been counted as inside the tuplets it ends.
    std::vector<std::string> stops;
    if (!grace)
        for (pugi::xml_node notations : note.children("notations"))
            for (pugi::xml_node t : notations.children("tuplet")) {
                std::string number = Trim(t.attribute("number").value());
                if (number.empty()) number = "1";
                const std::string type = t.attribute("type").value();
                if (type == "stop") {
                    stops.push_back(number);
                    continue;
                }
                if (type != "start") continue;
                // The older tuplet leaves the open list before the new one's parent is chosen, so
                // it cannot become that parent. Its number stays in the set, since the new tuplet
                // uses it.
                if (voiceOpen.numbers.count(number)) {
                    warnings_.push_back("a tuplet (number " + number +
                                        ") starts while one of that number is open; the open one ends here");
                    open.erase(
                        std::remove_if(open.begin(), open.end(), [&](const Open& o) { return o.number == number; }),
                        open.end());
                }
                Result<Tuplet> started = StartOf(t, note, written);
                if (!started) return started.TakeError();
                Tuplet tuplet = *started;
                tuplet.entry = entryNumber;
                // Tuplets starting on the same note nest in the order they are written, the first
                // being the outermost. A parent's index is always lower than its child's, which
                // Finish relies on.
                tuplet.parent = open.empty() ? -1 : open.back().tuplet;
                // Provisional: the first note with a ratio that lies directly in this tuplet, not
                // in one nested inside it, replaces these counts.
                tuplet.modActual = modActual;
                tuplet.modNormal = modNormal;
                tuplets_.push_back(tuplet);
                // Holds an index rather than a pointer, because tuplets_ may move its elements as
                // it grows.
                open.push_back(Open{number, int(tuplets_.size() - 1)});
                voiceOpen.numbers.insert(number);
            }
    const bool inside = !open.empty();
    // The first note directly inside a tuplet tells its ratio.
    if (inside && *hasMod) {
        Tuplet& innermost = tuplets_[size_t(open.back().tuplet)];
        if (!innermost.direct) {
            innermost.direct = true;
            innermost.modActual = modActual;
            innermost.modNormal = modNormal;
        }
    }
    for (const std::string& number : stops) {
        // Tuplets mostly stop innermost first: searched from the innermost.
        auto at = std::find_if(open.rbegin(), open.rend(), [&](const Open& o) { return o.number == number; });
        if (at == open.rend()) {
            warnings_.push_back("a tuplet (number " + number + ") stops that was not started; read past");
            continue;
        }
        // base() of a reverse iterator points one element past the one it refers to, so the
        // iterator is advanced first to erase the element found.
        open.erase(std::next(at).base());
        voiceOpen.numbers.erase(number);
    }
    // inside was taken before the stops, so the last note of a tuplet is checked as well.
    if (inside && !*hasMod)
        warnings_.push_back("a note inside a tuplet without a <time-modification>: it keeps the duration it sounds");
    return inside && *hasMod;
}

Done ScoreNotations::Finish(Document& d) const {
    // The document's default tuplet settings, which a score does not give: the number, a
    // bracket, placed automatically, avoiding the staff.
    EDTTuplet2005 prefs{};
    prefs.styleFlags = uint16_t(1 | kShapeBracket);
    prefs.optionFlags = kAvoidStaff;
    StoreRecord(d, MakeRecordId(FX_TUPLET_PREFS_TAG, 1), prefs);
    if (marks_.empty() && tuplets_.empty()) return {};
    // Pointers into the frames' entry vectors: no entry may be added or removed until the last
    // flag below is set.
    std::map<uint32_t, EXENTRY*> entries;
    std::map<uint32_t, FrameId> frameOf;  // of the entries where tuplets start
    for (auto& [id, frame] : d.frames)
        for (EXENTRY& e : frame.entries) entries[uint32_t{e.entryNumber}] = &e;
    for (const Tuplet& t : tuplets_) frameOf.emplace(t.entry, FrameId{});
    for (auto& [id, frame] : d.frames)
        for (EXENTRY& e : frame.entries) {
            auto found = frameOf.find(uint32_t{e.entryNumber});
            if (found != frameOf.end()) found->second = id;
        }
    std::map<FrameId, size_t> inFrame;  // tuplet records of each frame

    // Definitions of the kinds met, in the order met.
    int16_t definition[kKinds] = {};
    const int16_t font = marks_.empty() ? 0 : FontNumber(d, kSymbolFont);
    for (const auto& [entry, kinds] : marks_) {
        for (Kind k : kinds) {
            // Zero means that the kind has no definition yet; each kind is defined once and shared
            // by every entry that uses it.
            if (!definition[k]) {
                EDTArticulationDef def{};
                def.mainChar = def.flippedChar = kKindInfo[k].character;
                def.mainFont = def.flippedFont = uint8_t(font > 0 && font <= 0xFF ? font : 0);
                def.mainSize = def.flippedSize = kSymbolSize;
                def.placementFlags = FX_ARTIC_AUTO_PLACE;
                definition[k] = FreeRecordNumber(d, FX_ARTICULATION_DEF_TAG);
                StoreRecord(d, MakeRecordId(FX_ARTICULATION_DEF_TAG, definition[k]), def);
            }
        }
        auto found = entries.find(entry);
        if (found == entries.end()) continue;
        for (size_t i = 0; i < kinds.size(); ++i) {
            EDTArticulation a{};
            a.definition = definition[kinds[i]];
            // The 32-bit entry number is split over two 16-bit keys, low half first: entry 70000
            // becomes 4464 and 1. The last key counts the entry's marks from 0.
            StoreRecord(d, MakeRecordId(FX_ARTICULATION_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16), int16_t(i)),
                        a);
        }
        found->second->flags |= FX_ENTRY_ARTICULATION;
    }

    // Tuplet ratios from the outside in: a tuplet's parent comes before it.
    std::vector<std::pair<int64_t, int64_t>> around(tuplets_.size(), {1, 1});  // products of the enclosing ratios
    std::vector<std::pair<int32_t, int32_t>> ratio(tuplets_.size(), {0, 0});
    std::map<uint32_t, int16_t> numbers;  // next tuplet number of each entry
    for (size_t i = 0; i < tuplets_.size(); ++i) {
        const Tuplet& t = tuplets_[i];
        if (t.parent >= 0) {
            const auto& [pa, pn] = around[size_t(t.parent)];
            // A parent that was given no ratio still holds {0, 0}; its children then see only the
            // ratios around that parent.
            const auto& [a, n] = ratio[size_t(t.parent)];
            // Products beyond what any count can be divided by stop growing (deep nesting).
            const bool grows = a && n && pa < kLargestProduct && pn < kLargestProduct;
            around[i] = grows ? std::make_pair(pa * a, pn * n) : std::make_pair(pa, pn);
        }
        int64_t actual = t.explicitActual, normal = t.explicitNormal;
        if (!actual && t.modActual) {
            const auto& [pa, pn] = around[i];
            // A note's <time-modification> covers all the tuplets around it, so the enclosing
            // ratios are divided out. Inside a 3:2, a note marked 9:4 gives 9/3 and 4/2, another
            // 3:2. When the division is not whole, the fraction is reduced instead: 5:2 inside 3:2
            // gives 10:6, then 5:3.
            if (t.modActual % pa == 0 && t.modNormal % pn == 0) {
                actual = t.modActual / pa;
                normal = t.modNormal / pn;
            } else {
                actual = int64_t(t.modActual) * pn;
                normal = int64_t(t.modNormal) * pa;
                const int64_t g = std::gcd(actual, normal);
                actual /= g;
                normal /= g;
            }
        }
        // A tuplet without counts, or with counts the record cannot hold, is not recorded.
        if (actual <= 0 || normal <= 0 || actual > kLargestCount || normal > kLargestCount) continue;
        // Kept before the entry is looked up, so nested tuplets still divide by this ratio when
        // this tuplet has no entry to be stored on.
        ratio[i] = {int32_t(actual), int32_t(normal)};
        auto found = entries.find(t.entry);
        if (found == entries.end()) continue;
        // The host hands out a frame's tuplet records with a 16-bit count.
        const FrameId frame = frameOf[t.entry];
        if (++inFrame[frame] > size_t(kLargestCount))
            return Fail("staff " + std::to_string(frame.staff) + ", measure " + std::to_string(frame.measure) +
                        ", layer " + std::to_string(frame.layer + 1) + ": more than " + std::to_string(kLargestCount) +
                        " tuplets, more than the host holds in one measure of a layer");
        EDTTuplet2005 record{};
        // Three eighths in the time of two are {3, 512, 2, 512}.
        const EDTTupletRatio r{int16_t(actual), int16_t(t.actualUnit), int16_t(normal), int16_t(t.normalUnit)};
        std::memcpy(record.uninterpreted, &r, sizeof r);
        record.styleFlags = t.style;
        // Tuplets starting on the same entry are numbered from 0 in the order of tuplets_, so an
        // enclosing one comes before those nested in it.
        int16_t& next = numbers[t.entry];
        StoreRecord(d, TupletRecordId(t.entry, next++), record);
        found->second->flags |= FX_ENTRY_TUPLET;
    }
    MirrorAllTuplets(d);
    return {};
}

}  // namespace musicxml
}  // namespace host
