/*
 * Compares two MusicXML scores note by note and returns the later one as text with its differing
 * notes coloured. Both texts are parsed into trees, and the parts are matched by id before any
 * note is touched. Then the selected measures of each part are split by voice and the notes paired
 * by index. Marks go straight into the later score's tree, which is written out once at the end
 * with a map from note ids to colours. A simpler entry point only parses one score and writes it
 * back.
 */
#include "tools/fxhost/changes.h"

#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace fxhost {

namespace {

using host::Fail;
using host::Result;

// Comments, the declaration and the document type are left out: the renderer needs none of them,
// and the declaration written back names UTF-8, which the text now is.
constexpr unsigned kParse = pugi::parse_default;

Result<bool> Parse(pugi::xml_document& doc, const std::string& xml, const std::string& name) {
    // load_buffer works on a copy of the bytes, so `xml` need not outlive `doc`. The encoding is
    // given outright, so none is detected from the text.
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), kParse, pugi::encoding_utf8);
    if (!parsed)
        return Fail(name + ": not well-formed XML at byte " + std::to_string(parsed.offset) + " (" +
                    parsed.description() + ")");
    // A well-formed file with another root, such as score-timewise, is refused here, because the
    // pairing walks parts first and measures inside them.
    if (!doc.child("score-partwise")) return Fail(name + ": no <score-partwise> element: not a MusicXML score");
    return true;
}

std::string Saved(const pugi::xml_document& doc) {
    std::ostringstream s;
    // Parsing dropped the declaration, so save writes one of its own. Raw format adds no
    // indentation or line breaks.
    doc.save(s, "", pugi::format_raw, pugi::encoding_utf8);
    return s.str();
}

std::string Trimmed(const char* text) {
    std::string s = text;
    const size_t first = s.find_first_not_of(" \t\r\n");
    // Without this return a blank text would reach substr with npos as its start, which throws.
    if (first == std::string::npos) return "";
    // For "\n 12 " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A missing attribute reads as an empty string, so a note without print-object counts as shown.
bool Hidden(pugi::xml_node note) { return Trimmed(note.attribute("print-object").value()) == "no"; }

// A <note> element as text: two notes are in the same state when their texts are equal.
std::string StateOf(pugi::xml_node note) {
    // The text covers attributes and all children, so even a different attribute order makes two
    // notes differ. Whitespace between elements does not, since parsing drops it.
    std::ostringstream s;
    note.print(s, "", pugi::format_raw);
    return s.str();
}

// The notes of one measure of a part, by voice (a note without <voice> is in voice 1), each
// voice's in file order.
std::map<std::string, std::vector<pugi::xml_node>> Voices(pugi::xml_node measure) {
    std::map<std::string, std::vector<pugi::xml_node>> voices;
    // Rests, chord notes and grace notes are <note> elements too, so each takes a place of its own
    // in the pairing order.
    for (pugi::xml_node note : measure.children("note")) {
        std::string voice = Trimmed(note.child_value("voice"));
        voices[voice.empty() ? "1" : voice].push_back(note);
    }
    return voices;
}

// Measures are found by position, not by their number attribute: measure 3 of a range is index 2
// here.
std::vector<pugi::xml_node> Measures(pugi::xml_node part) {
    std::vector<pugi::xml_node> measures;
    for (pugi::xml_node m : part.children("measure")) measures.push_back(m);
    return measures;
}

// Gives coloured notes ids that no element of the score has.
class Ids : private pugi::xml_tree_walker {
public:
    // The whole tree is walked once, so build this before marking and while the document is
    // complete.
    explicit Ids(pugi::xml_document& doc) { doc.traverse(*this); }
    std::string Next() {
        std::string id;
        // Ids already in the score are skipped, as when it is itself an earlier result of
        // MarkChanges. The counter only grows, so ids handed out need not be added to the set.
        do id = "fxhost-change-" + std::to_string(++next_);
        while (taken_.count(id));
        return id;
    }

private:
    bool for_each(pugi::xml_node& node) override {
        if (pugi::xml_attribute id = node.attribute("id")) taken_.insert(id.value());
        // Returning false would end the traversal and leave later ids unknown.
        return true;
    }
    std::set<std::string> taken_;
    int next_ = 0;
};

}  // namespace

Result<std::string> ForDrawing(const std::string& xml, const std::string& name) {
    pugi::xml_document doc;
    if (Result<bool> parsed = Parse(doc, xml, name); !parsed) return parsed.TakeError();
    return Saved(doc);
}

Result<Changes> MarkChanges(const std::string& before, const std::string& beforeName, const std::string& after,
                            const std::string& afterName, const Range& measures) {
    // Both trees must live to the end of the function, because every node handle below points into
    // one of them.
    pugi::xml_document was, is;
    if (Result<bool> parsed = Parse(was, before, beforeName); !parsed) return parsed.TakeError();
    if (Result<bool> parsed = Parse(is, after, afterName); !parsed) return parsed.TakeError();
    const pugi::xml_node wasRoot = was.child("score-partwise"), isRoot = is.child("score-partwise");
    const std::string pairing = ": the change picture pairs the notes by part, measure, voice and order";

    std::map<std::string, pugi::xml_node> wasParts;
    for (pugi::xml_node p : wasRoot.children("part")) wasParts.emplace(p.attribute("id").value(), p);
    size_t isCount = 0;
    for (pugi::xml_node p : isRoot.children("part")) {
        ++isCount;
        if (!wasParts.count(p.attribute("id").value()))
            return Fail(afterName + " has the part \"" + std::string(p.attribute("id").value()) + "\", " + beforeName +
                        " has none" + pairing);
    }
    // The loop above catches a part found only in `after`; the count catches one found only in
    // `before`. With P1, P2, P3 before and P1, P2 after, the loop passes and 2 against 3 fails
    // here.
    if (isCount != wasParts.size())
        return Fail(beforeName + " has " + std::to_string(wasParts.size()) + " parts, " + afterName + " has " +
                    std::to_string(isCount) + pairing);

    Changes c;
    Ids ids(is);
    auto mark = [&](pugi::xml_node note, const char* colour) {
        const std::string id = ids.Next();
        // Old values are removed first, since a second attribute of the same name would make the
        // XML malformed.
        note.remove_attribute("color");
        note.remove_attribute("id");
        note.append_attribute("color") = colour;
        note.append_attribute("id") = id.c_str();
        c.colours[id] = colour;
    };
    for (pugi::xml_node part : isRoot.children("part")) {
        const std::string id = part.attribute("id").value();
        const std::vector<pugi::xml_node> isMeasures = Measures(part), wasMeasures = Measures(wasParts[id]);
        // The whole part must match in length, even where the selected measures would pair up,
        // because an extra measure anywhere can shift the positions.
        if (isMeasures.size() != wasMeasures.size())
            return Fail("part \"" + id + "\": " + beforeName + " has " + std::to_string(wasMeasures.size()) +
                        " measures, " + afterName + " has " + std::to_string(isMeasures.size()) + pairing);
        // A range of 3 to 10 on a part of 8 measures stops at 8. The first measure must be at
        // least 1, as the index below is m - 1.
        const int last = std::min(measures.last, int(isMeasures.size()));
        for (int m = measures.first; m <= last; ++m) {
            pugi::xml_node measure = isMeasures[size_t(m - 1)];
            auto wasVoices = Voices(wasMeasures[size_t(m - 1)]);
            const auto isVoices = Voices(measure);
            // Voices that vanished entirely are not visited by the next loop, so their notes are
            // counted here.
            for (const auto& [voice, wasNotes] : wasVoices)
                if (!isVoices.count(voice)) c.removed += int(wasNotes.size());
            for (const auto& [voice, notes] : isVoices) {
                // A voice new in the result gets an empty list here, so all its notes count as
                // having no partner.
                const std::vector<pugi::xml_node>& wasNotes = wasVoices[voice];
                // Pairing is by index alone: if C D E becomes D E, D is compared with C and E with
                // D, both are marked changed, and one note counts as removed.
                for (size_t i = 0; i < notes.size(); ++i) {
                    pugi::xml_node note = notes[i];
                    if (i >= wasNotes.size()) {
                        if (!Hidden(note)) {
                            mark(note, kChangedColour);
                            ++c.added;
                        }
                        continue;
                    }
                    const pugi::xml_node old = wasNotes[i];
                    if (StateOf(old) == StateOf(note)) continue;
                    const bool wasHidden = Hidden(old), isHidden = Hidden(note);
                    if (!wasHidden && isHidden) {
                        // Drawn as it was before, where it was.
                        pugi::xml_node restored = measure.insert_copy_before(old, note);
                        // The copy goes in first because `note` marks the place for it. The handle
                        // left in `notes` is not used again.
                        measure.remove_child(note);
                        restored.remove_attribute("print-object");
                        mark(restored, kConcealedColour);
                        ++c.concealed;
                    } else if (wasHidden && !isHidden) {
                        mark(note, kRevealedColour);
                        ++c.revealed;
                    } else if (!isHidden) {
                        // Notes hidden both before and after reach no branch, so they are neither
                        // marked nor counted even when they differ.
                        mark(note, kChangedColour);
                        ++c.changed;
                    }
                }
                if (wasNotes.size() > notes.size()) c.removed += int(wasNotes.size() - notes.size());
            }
        }
    }
    c.xml = Saved(is);
    return c;
}

}  // namespace fxhost
