// The export of a voice whose entries were added, removed or given other durations: the notes of
// that voice in that measure are written from the host's state. An entry that stays as it was
// keeps its <note> elements as the file has them; one that only got another duration keeps them
// with its <duration>, <type> and <dot>s rewritten; a new one is written whole (pitch or rest,
// duration, voice, type, dots, staff). What cannot be written so is refused: a voice whose notes
// the file interleaves with other elements, one whose span in time changed, tuplets, grace notes,
// articulations or other changes on an entry that is written anew, a duration no note value
// with up to two dots and the part's divisions can write.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "abi/detail_records.h"
#include "host/musicxml/export_plan.h"
#include "host/musicxml/import_staves.h"
#include "host/score_records.h"

namespace host {
namespace musicxml {

namespace {

constexpr int kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
int Mod7(int v) { return ((v % 7) + 7) % 7; }
int Floor7(int v) { return (v - Mod7(v)) / 7; }
int Semitones(int steps, int alteration) { return 12 * Floor7(steps) + kSemitones[Mod7(steps)] + alteration; }

uint16_t KeyWordOf(const Document& d, int measure) {
    EDTMeasure record{};
    return ReadMeasureRecord(d, measure, &record) ? uint16_t{record.keyWord} : uint16_t{0};
}

// A note value with up to two dots for a duration in host units.
bool ValueOf(int duration, std::string* type, int* dots) {
    static const std::pair<const char*, int> kValues[] = {
        {"long", 16384}, {"breve", 8192}, {"whole", 4096}, {"half", 2048}, {"quarter", 1024},
        {"eighth", 512}, {"16th", 256},   {"32nd", 128},   {"64th", 64},   {"128th", 32},
        {"256th", 16},   {"512th", 8},    {"1024th", 4}};
    for (int d = 0; d <= 2; ++d)
        for (const auto& [name, units] : kValues) {
            int total = units, add = units;
            for (int i = 0; i < d; ++i) total += (add /= 2);
            if (total == duration) {
                *type = name;
                *dots = d;
                return true;
            }
        }
    return false;
}

// Whether the entry has an articulation record; the key words order as unsigned numbers, so
// incident 0 comes first.
bool HasArticulations(const Document& d, uint32_t entry) {
    auto it = d.records.lower_bound(
        MakeRecordId(FX_ARTICULATION_TAG, int16_t(entry & 0xFFFF), int16_t(entry >> 16), int16_t(0)));
    return it != d.records.end() && it->first.tag == FX_ARTICULATION_TAG &&
           (uint32_t(it->first.Word(0)) | (uint32_t(it->first.Word(1)) << 16)) == entry;
}

class VoiceWriter {
public:
    VoiceWriter(const Score& score, const Document& d, const Document& o, const ElementReader& xml,
                std::vector<Edit>& edits, std::vector<std::string>& refusals)
        : score_(score), d_(d), o_(o), xml_(xml), edits_(edits), refusals_(refusals) {}

    void Write(const FrameId& id) {
        where_ = Place(score_, d_, id.measure, id.staff) + ", layer " + std::to_string(id.layer + 1);
        static const std::vector<EXENTRY> kNone;
        auto fa = o_.frames.find(id), fb = d_.frames.find(id);
        const std::vector<EXENTRY>& was = fa == o_.frames.end() ? kNone : fa->second.entries;
        const std::vector<EXENTRY>& now = fb == d_.frames.end() ? kNone : fb->second.entries;
        if (was.empty()) return Refuse("entries added to a voice the measure did not have");
        // The file's notes of the voice, one run of elements in the measure.
        std::vector<Element> notes;
        for (const EXENTRY& e : was) {
            auto nodes = score_.noteNodes.find(uint32_t{e.entryNumber});
            if (nodes == score_.noteNodes.end()) return Refuse("entries changed that the score does not show");
            for (size_t n : nodes->second) notes.push_back(xml_.At(n));
        }
        std::sort(notes.begin(), notes.end(), [](const Element& a, const Element& b) { return a.open < b.open; });
        const Element measure = MeasureOf(id, notes.front().open);
        if (!measure.found) return Refuse("entries changed in a measure the writer cannot find");
        size_t next = 0;
        bool inside = false;
        for (const Element& c : xml_.Children(measure)) {
            if (next < notes.size() && c.open == notes[next].open) {
                ++next;
                inside = next < notes.size();
            } else if (inside) {
                return Refuse(
                    "entries added, removed or given another duration in a voice whose notes the file "
                    "interleaves with other elements (" +
                    c.name + ")");
            }
        }
        // The same span of time, filled without gaps; no tuplets or grace notes.
        for (const std::vector<EXENTRY>* list : {&was, &now}) {
            int32_t at = list->empty() ? 0 : list->front().position;
            for (const EXENTRY& e : *list) {
                if ((e.flags & FX_ENTRY_TUPLET) || e.duration <= 0)
                    return Refuse(
                        "entries added, removed or given another duration in a voice with tuplets or "
                        "grace notes");
                if (e.position != at)
                    return Refuse("the entries of the voice no longer follow each other without gaps");
                at += e.duration;
            }
        }
        if (now.empty() || now.front().position != was.front().position ||
            now.back().position + now.back().duration != was.back().position + was.back().duration)
            return Refuse("the entries of the voice no longer fill the time they filled");
        divisions_ = Divisions(measure);
        if (divisions_ <= 0) return Refuse("the part's <divisions> are not known here");
        const Element& first = notes.front();
        voice_ = xml_.Text(xml_.Child(first, "voice"));
        staffText_ = xml_.Text(xml_.Child(first, "staff"));
        const std::string indent = xml_.SpaceBefore(first.open);
        std::string text;
        std::map<uint32_t, const EXENTRY*> before;
        for (const EXENTRY& e : was) before[uint32_t{e.entryNumber}] = &e;
        for (size_t i = 0; i < now.size(); ++i) {
            std::string note;
            if (!Entry(id, now[i], before, &note)) return;
            text += (i ? indent : "") + note;
        }
        edits_.push_back(Edit{first.open, notes.back().end, text});
    }

private:
    void Refuse(const std::string& what) { refusals_.push_back(where_ + ": " + what); }

    // The <measure> of the part that holds the element at `at`.
    Element MeasureOf(const FrameId& id, size_t at) const {
        for (const Element& p : xml_.Children(xml_.Root())) {
            if (p.name != "part" || at < p.open || at >= p.end) continue;
            int n = 0;
            for (const Element& m : xml_.Children(p))
                if (m.name == "measure" && ++n == id.measure) return m;
        }
        return Element{};
    }

    // The divisions in force in the measure: the part's last <divisions> up to its end.
    long Divisions(const Element& measure) const {
        long divisions = 0;
        for (const Element& p : xml_.Children(xml_.Root())) {
            if (p.name != "part" || measure.open < p.open || measure.open >= p.end) continue;
            for (const Element& m : xml_.Children(p)) {
                if (m.name != "measure") continue;
                for (const Element& a : xml_.Children(m)) {
                    const Element div = a.name == "attributes" ? xml_.Child(a, "divisions") : Element{};
                    if (div.found) divisions = std::atol(xml_.Text(div).c_str());
                }
                if (m.open == measure.open) break;
            }
        }
        return divisions;
    }

    // The text of one entry of the new voice.
    bool Entry(const FrameId& id, const EXENTRY& e, const std::map<uint32_t, const EXENTRY*>& before,
               std::string* out) {
        std::string type;
        int dots = 0;
        const long long units = (long long)e.duration * divisions_;
        if (units % 1024 != 0 || !ValueOf(e.duration, &type, &dots)) {
            Refuse("an entry of " + std::to_string(e.duration) +
                   " host units, which no note value (with up to two dots) and the part's divisions write");
            return false;
        }
        const std::string duration = std::to_string(units / 1024);
        auto kept = before.find(uint32_t{e.entryNumber});
        if (kept != before.end()) {
            const EXENTRY& was = *kept->second;
            EXENTRY a = was, b = e;
            a.duration = b.duration = 0;
            if (std::memcmp(&a, &b, sizeof a) != 0) {
                Refuse("an entry given another duration was changed otherwise too, at position " +
                       std::to_string(e.position));
                return false;
            }
            // Its notes as the file has them, with the duration and note value rewritten.
            const std::vector<size_t>& nodes = score_.noteNodes.at(uint32_t{e.entryNumber});
            const Element firstNote = xml_.At(nodes.front()), lastNote = xml_.At(nodes.back());
            std::string text(xml_.text() + firstNote.open, lastNote.end - firstNote.open);
            if (was.duration != e.duration) {
                std::vector<Edit> inner;
                for (size_t n : nodes) Retime(xml_.At(n), duration, type, dots, inner);
                // From the end back; edits that begin at one offset keep their order (a dot's
                // removal before the new dots inserted there).
                std::stable_sort(inner.begin(), inner.end(),
                                 [](const Edit& x, const Edit& y) { return x.begin > y.begin; });
                for (const Edit& ed : inner) text.replace(ed.begin - firstNote.open, ed.end - ed.begin, ed.text);
            }
            *out = text;
            return true;
        }
        if (HasArticulations(d_, e.entryNumber)) {
            Refuse("an entry added with articulations, at position " + std::to_string(e.position));
            return false;
        }
        std::string tail = "<duration>" + duration + "</duration>";
        if (!voice_.empty()) tail += "<voice>" + voice_ + "</voice>";
        tail += "<type>" + type + "</type>";
        for (int i = 0; i < dots; ++i) tail += "<dot/>";
        if (!staffText_.empty()) tail += "<staff>" + staffText_ + "</staff>";
        if (!(e.flags & FX_ENTRY_NOTE)) {
            const RestState state = StateOf(e);
            if (state == RestState::Concealed) {
                *out = "<note print-object=\"no\"><rest/>" + tail + "</note>";
            } else if (state == RestState::Placed) {
                const int steps = e.notes[0].displacement;
                const int octave = Floor7(steps) + 4;
                if (octave < 0 || octave > 9) {
                    Refuse("a rest added at a place MusicXML cannot write");
                    return false;
                }
                *out = std::string("<note><rest><display-step>") + "CDEFGAB"[Mod7(steps)] +
                       "</display-step><display-octave>" + std::to_string(octave) + "</display-octave></rest>" + tail +
                       "</note>";
            } else {
                *out = "<note><rest/>" + tail + "</note>";
            }
            return true;
        }
        int diatonic = 0, chromatic = 0;
        if (!Transposition(id, &diatonic, &chromatic)) {
            Refuse("a note added on a transposing staff without a written note to take its transposition from");
            return false;
        }
        std::string text;
        for (int i = 0; i < e.noteCount; ++i) {
            const EXNOTE c = StaffAttributes::FromKey(e.notes[i], KeyWordOf(d_, id.measure));
            const int steps = c.displacement - diatonic;
            const int alteration = Semitones(c.displacement, c.raiseLower) - chromatic - Semitones(steps, 0);
            const int octave = Floor7(steps) + 4;
            if (octave < 0 || octave > 9) {
                Refuse("a note added in an octave MusicXML cannot write");
                return false;
            }
            text += std::string(i ? "<note><chord/>" : "<note>") + "<pitch><step>" + "CDEFGAB"[Mod7(steps)] +
                    "</step>" + (alteration ? "<alter>" + std::to_string(alteration) + "</alter>" : "") + "<octave>" +
                    std::to_string(octave) + "</octave></pitch>" + tail + "</note>";
        }
        *out = text;
        return true;
    }

    // Edits of a kept note (offsets in the file's text) that give it the new duration and value.
    void Retime(const Element& note, const std::string& duration, const std::string& type, int dots,
                std::vector<Edit>& inner) {
        Element last;
        for (const Element& c : xml_.Children(note)) {
            if (c.name == "duration") inner.push_back(Edit{c.tagClose + 1, c.contentEnd, duration});
            if (c.name == "type") {
                inner.push_back(Edit{c.tagClose + 1, c.contentEnd, type});
                last = c;
            }
            if (c.name == "dot") inner.push_back(Edit{c.open - xml_.SpaceBefore(c.open).size(), c.end, ""});
        }
        std::string dotText;
        for (int i = 0; i < dots; ++i) dotText += "<dot/>";
        if (last.found && !dotText.empty()) inner.push_back(Edit{last.end, last.end, dotText});
    }

    // What the staff's written notes add to concert pitch, from a note the file and the
    // document both have; none when the part has no <transpose>.
    bool Transposition(const FrameId& id, int* diatonic, int* chromatic) const {
        for (const auto& f : o_.frames) {
            if (f.first.staff != id.staff) continue;
            for (const EXENTRY& e : f.second.entries) {
                if (!(e.flags & FX_ENTRY_NOTE) || e.noteCount < 1) continue;
                auto nodes = score_.noteNodes.find(uint32_t{e.entryNumber});
                if (nodes == score_.noteNodes.end() || nodes->second.empty()) continue;
                int written = 0, writtenAlter = 0;
                if (!WrittenPitch(xml_, xml_.Child(xml_.At(nodes->second.front()), "pitch"), &written, &writtenAlter))
                    continue;
                const EXNOTE c = StaffAttributes::FromKey(e.notes[0], KeyWordOf(o_, f.first.measure));
                *diatonic = c.displacement - written;
                *chromatic = Semitones(c.displacement, c.raiseLower) - Semitones(written, writtenAlter);
                return true;
            }
        }
        *diatonic = *chromatic = 0;
        const int slot = d_.StaffToSlot(id.staff, 0);
        if (slot < 1 || size_t(slot) > score_.staves.size()) return false;
        const std::string& part = score_.staves[size_t(slot - 1)].partId;
        for (const Element& p : xml_.Children(xml_.Root()))
            if (p.name == "part" && xml_.Attribute(p, "id") == part)
                return std::string(xml_.text() + p.open, p.end - p.open).find("<transpose") == std::string::npos;
        return false;
    }

    const Score& score_;
    const Document& d_;
    const Document& o_;
    const ElementReader& xml_;
    std::vector<Edit>& edits_;
    std::vector<std::string>& refusals_;
    std::string where_, voice_, staffText_;
    long divisions_ = 0;
};

}  // namespace

std::set<FrameId> RewrittenVoices(const Document& document, const Document& original) {
    std::map<uint32_t, std::pair<FrameId, const EXENTRY*>> before, after;
    for (const auto& f : original.frames)
        for (const EXENTRY& e : f.second.entries) before[uint32_t{e.entryNumber}] = {f.first, &e};
    for (const auto& f : document.frames)
        for (const EXENTRY& e : f.second.entries) after[uint32_t{e.entryNumber}] = {f.first, &e};
    std::set<FrameId> out;
    for (const auto& [number, was] : before) {
        auto now = after.find(number);
        if (now == after.end()) {
            out.insert(was.first);
        } else if (!(now->second.first == was.first)) {
            out.insert(was.first);
            out.insert(now->second.first);
        } else if (now->second.second->position != was.second->position ||
                   now->second.second->duration != was.second->duration) {
            out.insert(was.first);
        }
    }
    for (const auto& [number, now] : after)
        if (!before.count(number)) out.insert(now.first);
    return out;
}

void PlanVoiceChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                      const std::set<FrameId>& voices, std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    VoiceWriter writer(score, document, original, xml, edits, refusals);
    for (const FrameId& id : voices) writer.Write(id);
}

}  // namespace musicxml
}  // namespace host
