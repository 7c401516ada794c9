// The export of what a measure's record holds: its time signature, concert key and barlines,
// written into the measure of every part. A time or key element the score has is rewritten; one
// it lacks is added where the change comes into force, and again where the earlier value comes
// back (the following measures inherit what the file says).
#include <cstdlib>
#include <cstring>

#include "host/musicxml/export_plan.h"
#include "host/score_records.h"

namespace host {
namespace musicxml {

namespace {

struct Time {
    // The default is 4/4: beat durations count 4096 to a whole note, as TimeText divides them, so
    // 1024 is a quarter.
    int beats = 4, beatDuration = 1024;
    bool operator==(const Time& o) const { return beats == o.beats && beatDuration == o.beatDuration; }
    bool operator!=(const Time& o) const { return !(*this == o); }
};

// One measure as one document has it. When record is false, r stays all zero and must not be
// compared, while time is filled in either way.
struct MeasureState {
    bool record = false;
    EDTMeasure r{};
    Time time;
};

MeasureState StateOf(const Document& d, int measure) {
    MeasureState s;
    s.record = ReadMeasureRecord(d, measure, &s.r);
    const TimeSignature t = MeasureTimeSignature(d, measure);
    s.time = Time{t.beats, t.beatDuration};
    return s;
}

// A time signature as beats over a beat type: a beat that is not a power-of-two part of a whole
// note is counted in the largest such part it holds (2 beats of a dotted quarter: 6/8).
bool TimeText(const Time& t, std::string* beats, std::string* type) {
    // A zero duration has to be stopped here: it divides evenly by every unit, so the loop would
    // stop at 4096 and give a time of 0 beats over 1.
    if (t.beats <= 0 || t.beatDuration <= 0) return false;
    // Halves from a whole note down to the largest power of two that divides the beat. For 3 beats
    // of 768, 768 leaves a remainder by 4096, 2048, 1024 and 512 but not by 256, so each beat
    // counts as 3 and the text is 9 over 16. A beat longer than a whole note stops at once: 8192
    // counts as 2 over 1.
    int unit = 4096;
    while (unit > 1 && t.beatDuration % unit != 0) unit /= 2;
    if (t.beatDuration % unit != 0) return false;
    *beats = std::to_string(long(t.beats) * (t.beatDuration / unit));
    *type = std::to_string(4096 / unit);
    return true;
}

// The elements of <attributes> that come before <time>, and before <key>.
bool BeforeTime(const std::string& n) { return n == "footnote" || n == "level" || n == "divisions" || n == "key"; }
// The same list without key, because MusicXML puts key ahead of time: a new key must not land
// behind another key, while a new time has to follow the key.
bool BeforeKey(const std::string& n) { return n == "footnote" || n == "level" || n == "divisions"; }

// The code is the index into the table, so the order of the names is part of the format. Null for
// any other code, which WriteBarlines turns into a refusal.
const char* BarStyle(int code) {
    static const char* const kStyles[] = {"regular", "none", "light-light", "light-heavy", "heavy", "dashed", "tick"};
    return code >= 0 && code < 7 ? kStyles[code] : nullptr;
}

struct Fifths {
    int fifths = 0;
    bool minor = false;
};
// A standard key word; false for any other.
bool KeyOf(uint16_t word, Fifths* key) {
    // The low byte is a signed count of fifths and bit 0x0100 marks minor: 0x01FD gives -3 and
    // minor, and 0x00FF gives -1 and major. Bits above those mean some other kind of key. The key
    // is filled in even when the fifths turn out to be out of range, so use it only on true.
    if (word >= 0x0200) return false;
    key->fifths = int8_t(word & 0xFF);
    key->minor = (word & 0x0100) != 0;
    return key->fifths >= -7 && key->fifths <= 7;
}

// Plans the edits for one pair of documents, where o_ is the state before and d_ the state after.
// It keeps references only, so what is passed in must outlive it, and Run is meant to be called
// once, since it appends to before_ and after_.
class MeasurePlanner {
public:
    MeasurePlanner(const Score& score, const Document& d, const Document& o, const ElementReader& xml,
                   std::vector<Edit>& edits, std::vector<std::string>& refusals)
        : score_(score), d_(d), o_(o), xml_(xml), edits_(edits), refusals_(refusals) {}

    void Run() {
        const int count = std::min(d_.MeasureCount(), o_.MeasureCount());
        // Measures are compared by number alone. After an insertion each later measure would be
        // held against the wrong neighbour, so a different count ends the planning before any edit
        // is made.
        if (d_.MeasureCount() != o_.MeasureCount()) {
            refusals_.push_back("the score: measures added or removed (" + std::to_string(o_.MeasureCount()) +
                                " before, " + std::to_string(d_.MeasureCount()) + " after)");
            return;
        }
        // These flags cover the whole score: one changed measure is enough to send every part
        // through the matching writer, which then decides measure by measure.
        bool times = false, keys = false, bars = false;
        for (int m = 1; m <= count; ++m) {
            const MeasureState a = StateOf(o_, m), b = StateOf(d_, m);
            const Time ta = a.time, tb = b.time;  // the record's bytes 4-7
            if (a.record && b.record) {
                // Everything the writers below can express is blanked in both copies, and the rest
                // is compared as raw bytes. A field left in is reported as a display option, so a
                // newly supported field has to be blanked on both sides and also given a test that
                // sets its flag.
                EDTMeasure rest = b.r, was = a.r;
                rest.keyWord = was.keyWord = 0;
                rest.timeSigBeats = was.timeSigBeats = 0;
                rest.timeSigBeatDuration = was.timeSigBeatDuration = 0;
                // The expression bit only says that an expression was saved (export_expressions.cpp).
                rest.meFlags = uint16_t(rest.meFlags & ~(FX_MEASURE_ME_BARLINE | FX_MEASURE_ME_EXPRESSION));
                was.meFlags = uint16_t(was.meFlags & ~(FX_MEASURE_ME_BARLINE | FX_MEASURE_ME_EXPRESSION));
                rest.newFlags = uint16_t(rest.newFlags & ~FX_MEASURE_NEW_BARLINE);
                was.newFlags = uint16_t(was.newFlags & ~FX_MEASURE_NEW_BARLINE);
                if (std::memcmp(&rest, &was, sizeof rest) != 0)
                    refusals_.push_back(MeasurePlace(score_, m) + ": the measure's display options changed");
                keys = keys || a.r.keyWord != b.r.keyWord;
                bars = bars || ((a.r.meFlags ^ b.r.meFlags) & FX_MEASURE_ME_BARLINE) ||
                       ((a.r.newFlags ^ b.r.newFlags) & FX_MEASURE_NEW_BARLINE);
            } else if (a.record != b.record) {
                // With a record on one side only there is nothing to compare field by field, so
                // neither the keys nor the bars flag is set from this measure. Its time is still
                // compared below, as StateOf fills that in without a record.
                refusals_.push_back(MeasurePlace(score_, m) + ": the measure's record " +
                                    (a.record ? "removed" : "added"));
            }
            times = times || ta != tb;
            // Pushed for every measure, refused ones too, so that index i stays measure i + 1 for
            // WriteTimes.
            before_.push_back(ta);
            after_.push_back(tb);
        }
        if (!times && !keys && !bars) return;
        for (const Element& part : Parts()) {
            std::vector<Element> measures;
            // The position in this list serves as the measure number, i + 1 for index i. The
            // number attribute in the file is not consulted.
            for (const Element& c : xml_.Children(part))
                if (c.name == "measure") measures.push_back(c);
            const std::string id = xml_.Attribute(part, "id");
            // The three writers are independent. Each reads the unchanged text through xml_ and
            // only appends edits, so none of them sees what another has planned.
            if (times) WriteTimes(id, measures);
            if (keys) WriteKeys(id, measures);
            if (bars) WriteBarlines(id, measures);
        }
    }

private:
    std::vector<Element> Parts() const {
        std::vector<Element> parts;
        for (const Element& c : xml_.Children(xml_.Root()))
            if (c.name == "part") parts.push_back(c);
        return parts;
    }
    std::string In(const std::string& part, int measure) const {
        return MeasurePlace(score_, measure) + ", part " + part;
    }

    // The measure's first <attributes>, and the place for a new one (before the first note,
    // backup, forward or direction) when it has none.
    Element Attributes(const Element& measure, size_t* insertAt, std::string* indent) const {
        *insertAt = measure.tagClose + 1;
        *indent = "";
        // The search ends at the first element that carries music, so an attributes element that
        // follows a note is not returned: it takes effect in mid-measure, not at its start. If the
        // measure has neither, the place stays directly behind its start tag.
        for (const Element& c : xml_.Children(measure)) {
            if (c.name == "attributes") return c;
            if (c.name == "note" || c.name == "backup" || c.name == "forward" || c.name == "direction" ||
                c.name == "barline" || c.name == "harmony" || c.name == "figured-bass") {
                *insertAt = c.open;
                *indent = xml_.SpaceBefore(c.open);
                if (!indent->empty()) {
                    // The new element goes before this one's indentation, and takes it.
                    *insertAt = c.open - indent->size();
                }
                return Element{};
            }
        }
        return Element{};
    }

    // Adds `element` (whose name is `name`) to the measure's first <attributes>, after the
    // children `before` accepts, or a new <attributes> holding it.
    void Add(const Element& measure, const std::string& element, bool (*before)(const std::string&)) {
        size_t insertAt = 0;
        std::string indent;
        const Element attributes = Attributes(measure, &insertAt, &indent);
        if (!attributes.found) {
            edits_.push_back(Edit{insertAt, insertAt, indent + "<attributes>" + element + "</attributes>"});
            return;
        }
        // A self-closed element has no inside to insert into, so it is replaced as a whole by an
        // open one.
        if (attributes.empty) {
            edits_.push_back(Edit{attributes.open, attributes.end, "<attributes>" + element + "</attributes>"});
            return;
        }
        // The last accepted child wins. With divisions, key and clef present, a new time goes
        // behind the key and takes over the whitespace in front of it. With no accepted child, the
        // element becomes the first one inside.
        Element anchor;
        for (const Element& c : xml_.Children(attributes))
            if (before(c.name)) anchor = c;
        if (anchor.found) {
            edits_.push_back(Edit{anchor.end, anchor.end, xml_.SpaceBefore(anchor.open) + element});
        } else {
            edits_.push_back(Edit{attributes.tagClose + 1, attributes.tagClose + 1, element});
        }
    }

    void SetText(const Element& e, const std::string& text) {
        edits_.push_back(Edit{e.tagClose + 1, e.contentEnd, text});
    }

    // An added time also rules the measures after it, so written follows what the output says and
    // a time is added wherever the wanted one differs. Say the file has 4/4 in measure 1 only and
    // measure 2 becomes 3/4: measure 2 gets 3/4, measure 3 wants 4/4 against a written 3/4 and
    // gets it back, and measure 4 agrees and is left alone.
    void WriteTimes(const std::string& part, const std::vector<Element>& measures) {
        // In force in the output, from the measure before: at the start, what the file implies.
        Time written = before_.empty() ? Time{} : before_[0];
        for (size_t i = 0; i < measures.size() && i < after_.size(); ++i) {
            const int m = int(i + 1);
            const Time want = after_[i];
            size_t unused = 0;
            std::string indent;
            const Element attributes = Attributes(measures[i], &unused, &indent);
            const Element time = attributes.found ? xml_.Child(attributes, "time") : Element{};
            const bool changed = want != before_[i];
            if (!time.found && want == written) continue;
            // An unchanged time keeps the file's own spelling, byte for byte, but it still counts
            // as the one in force from here on.
            if (time.found && !changed) {
                written = want;
                continue;
            }
            std::string beats, type;
            if (!TimeText(want, &beats, &type)) {
                refusals_.push_back(In(part, m) + ": a time signature of " + std::to_string(want.beats) + " beats of " +
                                    std::to_string(want.beatDuration) + " host units, which the writer cannot write");
                // Counted as written although it was refused, so that the following measures with
                // the same time do not each repeat the refusal.
                written = want;
                continue;
            }
            const std::string content = "<beats>" + beats + "</beats><beat-type>" + type + "</beat-type>";
            if (time.found) {
                // With exactly one beats and one beat-type only their texts change, which keeps
                // the attributes of the time element and the whitespace inside it.
                const std::vector<Element> children = xml_.Children(time);
                const Element b = xml_.Child(time, "beats"), t = xml_.Child(time, "beat-type");
                if (children.size() == 2 && b.found && t.found) {
                    SetText(b, beats);
                    SetText(t, type);
                } else {
                    // A composite or senza-misura time is written whole; an empty one loses its "/>".
                    edits_.push_back(Edit{time.empty ? time.tagClose - 1 : time.tagClose + 1,
                                          time.empty ? time.end : time.contentEnd,
                                          time.empty ? ">" + content + "</time>" : content});
                }
            } else {
                Add(measures[i], "<time>" + content + "</time>", BeforeTime);
            }
            written = want;
        }
    }

    // Shifts the part's own key by the change in the concert key. A part written with 2 fifths
    // where the concert key is 0 goes to 2 + (-3) - 0 = -1 when the concert key becomes -3. As
    // with times, written follows what the output says, so that the old key is stated again where
    // a change ends. Both keys start as 0 fifths major, which is what a file without a key is
    // taken to mean.
    void WriteKeys(const std::string& part, const std::vector<Element>& measures) {
        // The file's key in force (written, as the part shows it), and the key the output says.
        Fifths file, written;
        for (size_t i = 0; i < measures.size() && int(i) < d_.MeasureCount(); ++i) {
            const int m = int(i + 1);
            size_t unused = 0;
            std::string indent;
            const Element attributes = Attributes(measures[i], &unused, &indent);
            const Element key = attributes.found ? xml_.Child(attributes, "key") : Element{};
            const Element fifths = key.found ? xml_.Child(key, "fifths") : Element{};
            const Element mode = key.found ? xml_.Child(key, "mode") : Element{};
            // Read from the unchanged text before anything is decided, so file keeps following the
            // original keys even where this measure's key is about to be rewritten. Any mode other
            // than minor counts as major.
            if (fifths.found) {
                file.fifths = std::atoi(xml_.Text(fifths).c_str());
                file.minor = xml_.Text(mode) == "minor";
            }
            Fifths was, now;
            // Fifths can only be shifted between two standard keys. A nonstandard key that did not
            // change is passed over without a message, and the file's key is taken as the one in
            // force.
            if (!KeyOf(KeyWordOf(o_, m), &was) || !KeyOf(KeyWordOf(d_, m), &now)) {
                if (KeyWordOf(o_, m) != KeyWordOf(d_, m))
                    refusals_.push_back(In(part, m) + ": the key changed to one that is not a standard key");
                written = file;
                continue;
            }
            // The part's transposition is what its written key adds to the concert key.
            Fifths want{file.fifths + now.fifths - was.fifths, now.minor};
            // The sum can leave the range although both concert keys are within it: a part at 2
            // fifths over a concert key of 0 would need 8 when the concert key becomes 6.
            if (want.fifths < -7 || want.fifths > 7) {
                refusals_.push_back(In(part, m) + ": the key needs " + std::to_string(want.fifths) +
                                    " fifths in this part, which MusicXML keys do not hold (-7 to 7)");
                // Remembering the key that could not be written makes the first measure back in
                // range differ from it, so that measure gets a key of its own if it has none.
                written = want;
                continue;
            }
            const bool same = want.fifths == written.fifths && want.minor == written.minor;
            // When this measure has fifths, file was just read from it, so comparing with file
            // tells whether the element itself needs a new text. A missing mode already means
            // major, so one is inserted only for minor, right behind the fifths where MusicXML
            // expects it.
            if (fifths.found) {
                if (want.fifths != file.fifths) SetText(fifths, std::to_string(want.fifths));
                if (want.minor != file.minor) {
                    if (mode.found)
                        SetText(mode, want.minor ? "minor" : "major");
                    else
                        edits_.push_back(Edit{fifths.end, fifths.end,
                                              std::string("<mode>") + (want.minor ? "minor" : "major") + "</mode>"});
                }
            } else if (!same) {
                Add(measures[i],
                    "<key><fifths>" + std::to_string(want.fifths) + "</fifths><mode>" +
                        (want.minor ? "minor" : "major") + "</mode></key>",
                    BeforeKey);
            }
            written = want;
        }
    }

    // A measure without a record gives 0, which KeyOf reads as 0 fifths major.
    static uint16_t KeyWordOf(const Document& d, int measure) {
        EDTMeasure r{};
        return ReadMeasureRecord(d, measure, &r) ? uint16_t{r.keyWord} : uint16_t{0};
    }

    // Barlines belong to their own measure and are not inherited, so each is compared by itself
    // with no running state. Measures lacking a record on either side are skipped.
    void WriteBarlines(const std::string& part, const std::vector<Element>& measures) {
        for (size_t i = 0; i < measures.size() && int(i) < d_.MeasureCount(); ++i) {
            const int m = int(i + 1);
            EDTMeasure a{}, b{};
            if (!ReadMeasureRecord(o_, m, &a) || !ReadMeasureRecord(d_, m, &b)) continue;
            // The right barline is kept in meFlags and the left one in newFlags. Both fields are
            // brought down by the same shift to give the index for BarStyle.
            for (const bool right : {true, false}) {
                const uint16_t mask = right ? FX_MEASURE_ME_BARLINE : FX_MEASURE_NEW_BARLINE;
                const uint16_t wa = right ? a.meFlags : a.newFlags, wb = right ? b.meFlags : b.newFlags;
                if (((wa ^ wb) & mask) == 0) continue;
                const char* style = BarStyle((wb & mask) >> FX_MEASURE_BARLINE_SHIFT);
                if (!style) {
                    refusals_.push_back(In(part, m) + ": the " + (right ? "right" : "left") +
                                        " barline changed to a kind the writer does not know");
                    continue;
                }
                Element barline;
                // A barline without a location counts as the right one, which is the MusicXML
                // default. If several match, the last one is used.
                for (const Element& c : xml_.Children(measures[i])) {
                    if (c.name != "barline") continue;
                    const std::string location = xml_.Attribute(c, "location");
                    if ((right && (location.empty() || location == "right")) || (!right && location == "left"))
                        barline = c;
                }
                const Element barStyle = barline.found ? xml_.Child(barline, "bar-style") : Element{};
                if (barStyle.found) {
                    SetText(barStyle, style);
                } else if (barline.found && !barline.empty) {
                    // The style becomes the first child, ahead of a repeat or an ending, as the
                    // MusicXML order asks.
                    edits_.push_back(Edit{barline.tagClose + 1, barline.tagClose + 1,
                                          std::string("<bar-style>") + style + "</bar-style>"});
                } else if (barline.found) {
                    // Starts at the slash of the self-closing tag, so the barline's attributes
                    // stay and only its ending is replaced.
                    edits_.push_back(Edit{barline.tagClose - 1, barline.end,
                                          std::string("><bar-style>") + style + "</bar-style></barline>"});
                } else {
                    const std::string element = std::string("<barline location=\"") + (right ? "right" : "left") +
                                                "\"><bar-style>" + style + "</bar-style></barline>";
                    const std::vector<Element> children = xml_.Children(measures[i]);
                    if (right) {
                        // Goes before the whitespace that leads to the measure's end tag, with the
                        // last child's indentation, so the end tag keeps its own line.
                        const size_t at = measures[i].contentEnd - xml_.SpaceBefore(measures[i].contentEnd).size();
                        const std::string indent = children.empty() ? "" : xml_.SpaceBefore(children.back().open);
                        edits_.push_back(Edit{at, at, indent + element});
                    } else {
                        // Goes in front of the first child that is neither print nor attributes.
                        // If there is no such child, it goes directly behind the measure's start
                        // tag.
                        size_t at = measures[i].tagClose + 1;
                        std::string indent;
                        for (const Element& c : children)
                            if (c.name != "print" && c.name != "attributes") {
                                indent = xml_.SpaceBefore(c.open);
                                at = c.open - indent.size();
                                break;
                            }
                        edits_.push_back(Edit{at, at, indent + element});
                    }
                }
            }
        }
    }

    const Score& score_;
    const Document& d_;
    const Document& o_;
    const ElementReader& xml_;
    std::vector<Edit>& edits_;
    std::vector<std::string>& refusals_;
    // The time signatures before and after; index i is measure i + 1. Run fills both completely
    // before any writer reads them.
    std::vector<Time> before_, after_;
};

}  // namespace

// Only appends to edits and refusals and leaves the text as it is. A refusal for one measure does
// not withdraw the edits planned for others, so the caller has to look at both lists.
void PlanMeasureChanges(const Score& score, const Document& document, const Document& original,
                        const ElementReader& xml, std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    MeasurePlanner(score, document, original, xml, edits, refusals).Run();
}

}  // namespace musicxml
}  // namespace host
