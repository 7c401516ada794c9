// The export of articulations: the articulation records of each entry before and after, by the
// mark their definitions show, written into the entry's <note> elements: a mark removed is taken
// out of the note that carries it, a mark added goes into the entry's first note.
#include <cstring>
#include <map>

#include "abi/detail_records.h"
#include "host/musicxml/export_plan.h"

namespace host {
namespace musicxml {

namespace {

struct Mark {
    char character;
    const char* element;  // inside <articulations>, or "fermata" directly in <notations>
    const char* type;     // the fermata's type attribute, or null
};
// The marks the importer reads, by the character their definition shows.
const Mark kMarks[] = {{'>', "accent", nullptr},   {'^', "strong-accent", nullptr},   {'.', "staccato", nullptr},
                       {'-', "tenuto", nullptr},   {';', "detached-legato", nullptr}, {'\'', "staccatissimo", nullptr},
                       {'!', "spiccato", nullptr}, {',', "breath-mark", nullptr},     {'/', "caesura", nullptr},
                       {'U', "fermata", nullptr},  {'u', "fermata", "inverted"}};

// Returns a pointer into kMarks, so two records show the same mark exactly when their pointers are
// equal; the pairing in PlanArticulationChanges relies on that. Null for a character not in the
// table.
const Mark* MarkOf(char c) {
    for (const Mark& m : kMarks)
        if (m.character == c) return &m;
    return nullptr;
}

// One record, with its bytes kept raw so that two of them can be compared whole.
struct Articulation {
    int16_t incident;
    std::vector<uint8_t> data;
};

// The articulation records of every entry, by entry number, in incident order.
std::map<uint32_t, std::vector<Articulation>> ArticulationsOf(const Document& d) {
    std::map<uint32_t, std::vector<Articulation>> out;
    // The map is sorted by tag first, so the records wanted form one run that starts at the lowest
    // id with this tag and ends at the first other tag.
    for (auto it = d.records.lower_bound(RecordId{FX_ARTICULATION_TAG, {}});
         it != d.records.end() && it->first.tag == FX_ARTICULATION_TAG; ++it) {
        // The entry number is split over two words, low half first: words 2 and 1 give 65538. The
        // third word is the incident.
        const uint32_t entry = uint32_t(it->first.Word(0)) | (uint32_t(it->first.Word(1)) << 16);
        out[entry].push_back(Articulation{int16_t(it->first.Word(2)), it->second});
    }
    return out;
}

// The character a record's definition shows; 0 when the definition is missing.
char CharacterOf(const Document& d, const std::vector<uint8_t>& record) {
    // A record too short for the struct gives 0, as a missing definition does. No mark has that
    // character, so MarkOf returns null and the change is refused.
    if (record.size() < sizeof(EDTArticulation)) return 0;
    EDTArticulation a{};
    std::memcpy(&a, record.data(), sizeof a);
    auto def = d.records.find(MakeRecordId(FX_ARTICULATION_DEF_TAG, a.definition));
    if (def == d.records.end() || def->second.empty()) return 0;
    return char(def->second[0]);  // mainChar
}

// The elements of a <note> that come before <notations>.
bool BeforeNotations(const std::string& n) {
    // A child not listed here, such as lyric, is never taken as the place to insert behind.
    static const char* const kNames[] = {
        "grace",      "cue",      "chord",         "pitch", "unpitched", "rest", "duration",   "tie",
        "instrument", "footnote", "level",         "voice", "type",      "dot",  "accidental", "time-modification",
        "stem",       "notehead", "notehead-text", "staff", "beam"};
    for (const char* name : kNames)
        if (n == name) return true;
    return false;
}

std::string ElementOf(const Mark& m) {
    return std::string("<") + m.element + (m.type ? std::string(" type=\"") + m.type + "\"" : "") + "/>";
}

}  // namespace

// Compares the two documents entry by entry, cancels the marks that both sides have, then plans a
// deletion for each mark left over from before and an insertion for those left over from after.
// What cannot be expressed becomes a refusal for that entry, and the loop goes on with the next
// one.
void PlanArticulationChanges(const Score& score, const Document& document, const Document& original,
                             const ElementReader& xml, std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    const auto before = ArticulationsOf(original), after = ArticulationsOf(document);
    // The union of both sides, so that an entry which lost its last articulation or gained its
    // first is visited too.
    std::map<uint32_t, bool> entries;
    for (const auto& b : before) entries[b.first] = true;
    for (const auto& a : after) entries[a.first] = true;
    // Where each entry is, for the messages.
    std::map<uint32_t, std::pair<FrameId, int32_t>> places;
    // The edited document comes first and emplace does not overwrite, so the original supplies a
    // place only for entries that are no longer in the edited one.
    for (const auto& f : document.frames)
        for (const EXENTRY& e : f.second.entries) places[uint32_t{e.entryNumber}] = {f.first, int32_t{e.position}};
    for (const auto& f : original.frames)
        for (const EXENTRY& e : f.second.entries)
            places.emplace(uint32_t{e.entryNumber}, std::make_pair(f.first, int32_t{e.position}));

    // Stands in for the missing side, so that was and now can be plain references with no copy
    // made.
    static const std::vector<Articulation> kNone;
    for (const auto& [entry, unused] : entries) {
        (void)unused;
        auto b = before.find(entry), a = after.find(entry);
        const std::vector<Articulation>& was = b == before.end() ? kNone : b->second;
        const std::vector<Articulation>& now = a == after.end() ? kNone : a->second;
        if (was.size() == now.size()) {
            bool same = true;
            for (size_t i = 0; i < was.size() && same; ++i)
                same = was[i].incident == now[i].incident && was[i].data == now[i].data;
            if (same) continue;
        }
        auto place = places.find(entry);
        const std::string where = place == places.end()
                                      ? "entry " + std::to_string(entry)
                                      : Place(score, document, place->second.first.measure, place->second.first.staff) +
                                            ", layer " + std::to_string(place->second.first.layer + 1) + ", position " +
                                            std::to_string(place->second.second);
        // The marks removed and added; a mark that only moved to another incident stays.
        using Item = std::pair<const Mark*, const Articulation*>;
        // The pointers lead into the vectors of before and after, which stay unchanged for the
        // whole run.
        std::vector<Item> removedItems, addedItems;
        bool understood = true;
        for (const Articulation& x : was) {
            // Each record is looked up in its own document, since the same definition number may
            // show another character in the other one.
            const Mark* m = MarkOf(CharacterOf(original, x.data));
            understood = understood && m;
            removedItems.emplace_back(m, &x);
        }
        for (const Articulation& x : now) {
            const Mark* m = MarkOf(CharacterOf(document, x.data));
            understood = understood && m;
            addedItems.emplace_back(m, &x);
        }
        // One unknown symbol on either side gives up the whole entry, even if that record itself
        // did not change. The steps below follow the mark pointers, so a null must not get past
        // here.
        if (!understood) {
            refusals.push_back(where + ": an articulation changed whose symbol the writer does not know");
            continue;
        }
        // Pairs each earlier record with the first later one of the same mark and drops both. From
        // accent and staccato to staccato and tenuto, the accent finds no partner, the staccatos
        // cancel, and what remains is accent removed and tenuto added. The index does not advance
        // after a match because the next item has moved into its slot.
        for (size_t i = 0; i < removedItems.size();) {
            size_t k = 0;
            while (k < addedItems.size() && addedItems[k].first != removedItems[i].first) ++k;
            if (k == addedItems.size()) {
                ++i;
                continue;
            }
            // The same mark before and after: only its record's other bytes may differ.
            std::vector<uint8_t> x = removedItems[i].second->data, y = addedItems[k].second->data;
            // The first two bytes are blanked on both sides, so a difference there alone goes
            // unreported. Any other difference is refused as a placement change, while the mark
            // itself stays in the score.
            if (x.size() >= 2 && y.size() >= 2) x[0] = x[1] = y[0] = y[1] = 0;
            if (x != y) refusals.push_back(where + ": the placement of an articulation changed");
            addedItems.erase(addedItems.begin() + long(k));
            removedItems.erase(removedItems.begin() + long(i));
        }
        std::vector<const Mark*> removed, added;
        for (const Item& item : removedItems) removed.push_back(item.first);
        for (const Item& item : addedItems) added.push_back(item.first);
        auto nodes = score.noteNodes.find(entry);
        // The score has no note for this entry. That matters only if marks are left after the
        // pairing, so an entry whose marks all cancelled adds no message here.
        if (nodes == score.noteNodes.end() || nodes->second.empty()) {
            if (!removed.empty() || !added.empty())
                refusals.push_back(where + ": articulations changed on an entry the score does not have");
            continue;
        }
        for (const Mark* m : removed) {
            bool done = false;
            // A chord has several notes and the mark may sit on any of them, so they are searched
            // in order, and only the first match is taken out.
            for (size_t n = 0; n < nodes->second.size() && !done; ++n) {
                const Element notations = xml.Child(xml.At(nodes->second[n]), "notations");
                std::vector<Element> candidates;
                for (const Element& c : xml.Children(notations)) {
                    if (c.name == "articulations" && std::strcmp(m->element, "fermata") != 0)
                        for (const Element& k : xml.Children(c))
                            if (k.name == m->element) candidates.push_back(k);
                    // Only the type inverted tells the two fermatas apart: one with no type, or
                    // with upright, matches the mark whose type is null.
                    if (c.name == "fermata" && std::strcmp(m->element, "fermata") == 0 &&
                        (xml.Attribute(c, "type") == "inverted") == (m->type != nullptr))
                        candidates.push_back(c);
                }
                if (!candidates.empty()) {
                    const Element& k = candidates.front();
                    // The whitespace in front goes too, so no blank line is left behind. The
                    // surrounding articulations element stays, even if this was its only child.
                    edits.push_back(Edit{k.open - xml.SpaceBefore(k.open).size(), k.end, ""});
                    done = true;
                }
            }
            if (!done) refusals.push_back(where + ": the " + m->element + " removed is not in the score's notes");
        }
        if (added.empty()) continue;
        const Element note = xml.At(nodes->second.front());
        const Element notations = xml.Child(note, "notations");
        std::string marks, fermatas;
        // The conditional picks the string to append to: fermatas stand directly in notations,
        // while the other marks need an articulations element around them.
        for (const Mark* m : added) (std::strcmp(m->element, "fermata") == 0 ? fermatas : marks) += ElementOf(*m);
        if (notations.found && !notations.empty) {
            const Element articulations = xml.Child(notations, "articulations");
            if (!marks.empty() && articulations.found && !articulations.empty) {
                // Appended behind the marks already there, directly in front of the end tag.
                edits.push_back(Edit{articulations.contentEnd, articulations.contentEnd, marks});
            } else if (!marks.empty() && articulations.found) {
                edits.push_back(
                    Edit{articulations.open, articulations.end, "<articulations>" + marks + "</articulations>"});
            } else if (!marks.empty()) {
                // With no articulations element to join, a new one is added to the fermatas
                // string, so the single insertion below carries both kinds.
                fermatas += "<articulations>" + marks + "</articulations>";
            }
            if (!fermatas.empty()) edits.push_back(Edit{notations.tagClose + 1, notations.tagClose + 1, fermatas});
            continue;
        }
        const std::string inside = fermatas + (marks.empty() ? "" : "<articulations>" + marks + "</articulations>");
        if (notations.found) {
            edits.push_back(Edit{notations.open, notations.end, "<notations>" + inside + "</notations>"});
            continue;
        }
        // Ends up as the last child that MusicXML orders before notations: in a note with pitch,
        // duration, voice, type, stem and lyric that is the stem. The new element follows it and
        // takes its indentation.
        Element anchor;
        for (const Element& c : xml.Children(note))
            if (BeforeNotations(c.name)) anchor = c;
        if (!anchor.found) {
            refusals.push_back(where + ": articulations added, and the note has no place for them");
            continue;
        }
        edits.push_back(
            Edit{anchor.end, anchor.end, xml.SpaceBefore(anchor.open) + "<notations>" + inside + "</notations>"});
    }
}

}  // namespace musicxml
}  // namespace host

namespace host {
namespace musicxml {

namespace {

// The style word of a tuplet record, as the importer reads <tuplet>: number style in bits 0-3
// (0 none, 1 actual, 2 both, 3 actual with its value, 4 both with values), placement in bits 4-5
// (0 automatic, 1 above, 2 below), the shape a bracket (0x2000) or a slur (0x1000).
constexpr uint16_t kTupletNumberStyle = 0x000F, kTupletPlacement = 0x0030, kTupletBracket = 0x2000,
                   kTupletSlur = 0x1000;
// The bits TupletTag can express. PlanTupletChanges blanks these before comparing, so a change in
// any other bit of the word is refused.
constexpr uint16_t kTupletStyleBits = kTupletNumberStyle | kTupletPlacement | kTupletBracket | kTupletSlur;

// The start tag of `tuplet` with the style's attributes in place of those it had.
std::string TupletTag(const ElementReader& xml, const Element& tuplet, uint16_t style) {
    // The attributes that the style decides. They are dropped from the old tag and written anew at
    // its end; others, such as type and number, are kept.
    static const char* const kStyled[] = {"placement", "show-number", "show-type", "bracket", "line-shape"};
    const char* t = xml.text();
    std::string out = "<" + tuplet.name;
    // The attributes that stay, as written.
    size_t i = tuplet.open + 1 + tuplet.name.size();
    // The position where the attributes end: the slash of a self-closing tag, otherwise the
    // closing bracket.
    const size_t close = tuplet.empty ? tuplet.tagClose - 1 : tuplet.tagClose;
    // Each round takes one attribute from the whitespace before it to its closing quote, so a kept
    // one is copied with its spacing. The search is for the same quote character that opened the
    // value, so the other kind may occur inside it.
    while (i < close) {
        size_t at = i;
        while (at < close && (t[at] == ' ' || t[at] == '\t' || t[at] == '\r' || t[at] == '\n')) ++at;
        size_t nameEnd = at;
        while (nameEnd < close && t[nameEnd] != '=' && t[nameEnd] != ' ' && t[nameEnd] != '/') ++nameEnd;
        size_t q = nameEnd;
        while (q < close && t[q] != '"' && t[q] != '\'') ++q;
        if (q >= close) break;
        const char* endQuote = static_cast<const char*>(std::memchr(t + q + 1, t[q], close - q - 1));
        if (!endQuote) break;
        const size_t end = size_t(endQuote - t) + 1;
        const std::string name(t + at, nameEnd - at);
        bool styled = false;
        for (const char* s : kStyled) styled = styled || name == s;
        if (!styled) out.append(t + i, end - i);
        i = end;
    }
    const int number = style & kTupletNumberStyle, place = (style & kTupletPlacement) >> 4;
    // Automatic placement is written by leaving the attribute out. For a style of 0x2012 the
    // number is 2 and the placement 1, which gives placement above, bracket yes and show-number
    // both.
    if (place) out += std::string(" placement=\"") + (place == 1 ? "above" : "below") + "\"";
    // MusicXML has no slur of its own for a tuplet, so a slur is a bracket with a curved line.
    // With neither, bracket is set to no outright, because without the attribute the choice is
    // left to the reading program.
    if (style & (kTupletBracket | kTupletSlur))
        out += std::string(" bracket=\"yes\"") + (style & kTupletSlur ? " line-shape=\"curved\"" : "");
    else
        out += " bracket=\"no\"";
    // Indexed directly, so number must be 0 to 4; PlanTupletChanges refuses higher values before
    // it calls this. Styles 3 and 4 share their words with 1 and 2 and differ by the show-type
    // added below.
    static const char* const kNumbers[] = {"none", "actual", "both", "actual", "both"};
    out += std::string(" show-number=\"") + kNumbers[number] + "\"";
    if (number >= 3) out += " show-type=\"actual\"";
    return out + (tuplet.empty ? "/>" : ">");
}

}  // namespace

// Walks the tuplet records of both documents side by side in id order, as in a merge. Records with
// the same id are compared, and one found on a single side is refused. Only a change of style
// leads to an edit.
void PlanTupletChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                       std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    // Used for messages only, so it simply searches every frame when called. The edited document
    // is searched first, then the original for an entry that is gone.
    auto place = [&](uint32_t entry) {
        for (const Document* d : {&document, &original})
            for (const auto& f : d->frames)
                for (const EXENTRY& e : f.second.entries)
                    if (e.entryNumber == entry)
                        return Place(score, document, f.first.measure, f.first.staff) + ", layer " +
                               std::to_string(f.first.layer + 1) + ", position " + std::to_string(e.position);
        return "entry " + std::to_string(entry);
    };
    auto a = original.records.lower_bound(RecordId{FX_TUPLET_TAG, {}});
    auto b = document.records.lower_bound(RecordId{FX_TUPLET_TAG, {}});
    auto ends = [](const Document& d, std::map<RecordId, std::vector<uint8_t>>::const_iterator it) {
        return it == d.records.end() || it->first.tag != FX_TUPLET_TAG;
    };
    while (!ends(original, a) || !ends(document, b)) {
        // The smaller id has no partner on the other side, and a side that has run out counts as
        // larger than any id. With ids 1 and 3 before and 1, 2 and 3 after, the 2 is found as
        // added and the 3s still meet.
        const bool onlyA = ends(document, b) || (!ends(original, a) && a->first < b->first);
        const bool onlyB = ends(original, a) || (!ends(document, b) && b->first < a->first);
        // Taken from the side that still has a record: the other iterator may be at its end and
        // must not be read.
        const RecordId id = onlyB ? b->first : a->first;
        const uint32_t entry = uint32_t(id.Word(0)) | (uint32_t(id.Word(1)) << 16);
        if (onlyA || onlyB) {
            refusals.push_back(place(entry) + ": a tuplet " + (onlyA ? "removed" : "added") +
                               " (the writer cannot add or remove tuplets)");
            if (onlyA)
                ++a;
            else
                ++b;
            continue;
        }
        const std::vector<uint8_t>& was = a->second;
        const std::vector<uint8_t>& now = b->second;
        // Both sides advance before the checks, so that each continue below moves on to the next
        // pair. The references was and now stay valid, as they belong to the map and not to the
        // iterators.
        ++a;
        ++b;
        if (was == now) continue;
        EDTTuplet2005 x{}, y{};
        // The bytes are copied into the struct only when the size is exact, so a record of another
        // length is refused without saying what changed.
        if (was.size() != sizeof x || now.size() != sizeof y) {
            refusals.push_back(place(entry) + ": a tuplet changed");
            continue;
        }
        std::memcpy(&x, was.data(), sizeof x);
        std::memcpy(&y, now.data(), sizeof y);
        const uint16_t styleX = x.styleFlags, styleY = y.styleFlags;
        // With the style bits blanked in both copies, a comparison of the whole structs shows
        // whether anything else, such as the ratio, differs.
        x.styleFlags = uint16_t(styleX & ~kTupletStyleBits);
        y.styleFlags = uint16_t(styleY & ~kTupletStyleBits);
        // Values with no written form are refused here: a number style above 4, placement 3, or
        // bracket and slur together. TupletTag relies on this.
        const int number = styleY & kTupletNumberStyle, where = (styleY & kTupletPlacement) >> 4;
        if (std::memcmp(&x, &y, sizeof x) != 0 || number > 4 || where > 2 ||
            ((styleY & kTupletBracket) && (styleY & kTupletSlur))) {
            refusals.push_back(place(entry) + ": a tuplet's ratio or another of its settings changed");
            continue;
        }
        // Its <tuplet type="start"> in the entry's first note: the only one there.
        auto nodes = score.noteNodes.find(entry);
        std::vector<Element> starts;
        if (nodes != score.noteNodes.end() && !nodes->second.empty())
            for (const Element& c : xml.Children(xml.Child(xml.At(nodes->second.front()), "notations")))
                if (c.name == "tuplet" && xml.Attribute(c, "type") == "start") starts.push_back(c);
        // With no start there is nothing to restyle, and with two, as in nested tuplets, nothing
        // here tells which one the record means.
        if (starts.size() != 1) {
            refusals.push_back(place(entry) +
                               ": a tuplet's style changed, and its note does not start exactly one "
                               "tuplet");
            continue;
        }
        // Replaces the start tag alone, so the children and the end tag of a tuplet that has them
        // stay as they are.
        edits.push_back(Edit{starts[0].open, starts[0].tagClose + 1, TupletTag(xml, starts[0], styleY)});
    }
}

}  // namespace musicxml
}  // namespace host
