// The export of expressions: the words and rehearsal marks of the measures. The importer makes
// one expression per visible <words> and <rehearsal> of each <direction>, in file order (part by
// part), numbered in each measure from 0; the same walk of the text finds the element of each
// expression (checked against its text). An expression whose text changed gets the new text, a
// removed one loses its element, and a new one becomes a <direction> before the note it starts
// with.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "abi/expression_records.h"
#include "abi/text_records.h"
#include "host/cp1252.h"
#include "host/musicxml/export_plan.h"

namespace host {
namespace musicxml {

namespace {

// Compares the expressions of the original and the edited document and turns the differences into
// edits of the score's text, or into refusals where the text cannot follow. Run collects the
// changed (measure, index) keys through ShownBy, then Walk lists the matching elements by measure,
// and Write handles one key at a time, passing new expressions to Add. Walk has to come before
// Write, which looks elements up in sources_ by index. The text itself is not touched here: edits
// hold offsets into it as it was read.
struct Source {
    Element element;    // <words> or <rehearsal>
    Element type;       // its <direction-type>
    Element direction;  // and its <direction>
    size_t inType = 0;  // visible marks of its direction-type and of its direction
    size_t inDirection = 0;
};

// The record may be filled while found is false, when a later link from definition to text is
// missing.
struct Shown {
    bool found = false;
    bool rehearsal = false;
    std::string text;  // the host's text, without its formatting
    EDTExpression record{};
};

// Whitespace here is the four XML characters; a no-break space stays and is left to Blank.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// XML text with its entities expanded.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An '&' without a later ';' is copied as plain text.
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (semi == std::string::npos) {
            out += text[i];
            continue;
        }
        const std::string name = text.substr(i + 1, semi - i - 1);
        // Zero marks a name that was not understood. The '&' is then copied alone and the loop
        // goes on with the characters after it, so an unknown entity comes out unchanged.
        uint32_t code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() > 1 && name[0] == '#')
            code = uint32_t(std::strtoul(name.c_str() + (name[1] == 'x' ? 2 : 1), nullptr, name[1] == 'x' ? 16 : 10));
        if (code == 0) {
            out += text[i];
            continue;
        }
        // Writes the code point as UTF-8 in one to four bytes. For example, &#x2019; becomes E2 80
        // 99.
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        // Resumes after the ';', so expanded text is not expanded again: "&amp;lt;" gives "&lt;",
        // not "<".
        i = semi;
    }
    return out;
}

// The host's form of a score's text ("^" escaped as "^^").
std::string HostText(const std::string& utf8) {
    std::string out;
    // Write compares this form with the text ShownBy took from the records, so both sides need the
    // same code page and the same doubling of "^".
    for (char c : Utf8ToCp1252(utf8)) out += c == '^' ? std::string("^^") : std::string(1, c);
    return out;
}

// Checks the Cp1252 form, where a no-break space is the single byte A0. Empty text counts as blank
// too.
bool Blank(const std::string& utf8) {
    for (char c : Utf8ToCp1252(utf8))
        if (c != ' ' && c != '\xA0') return false;
    return true;
}

// Copies the start of a record's bytes into a struct. A missing or too short record gives false
// and leaves out unchanged; bytes beyond the struct are ignored.
template <typename Record>
bool Read(const Document& d, const RecordId& id, Record* out) {
    auto it = d.records.find(id);
    if (it == d.records.end() || it->second.size() < sizeof(Record)) return false;
    std::memcpy(out, it->second.data(), sizeof(Record));
    return true;
}

// What the expression (measure, index) shows.
Shown ShownBy(const Document& d, int measure, int index) {
    Shown s;
    if (!Read(d, MakeRecordId(FX_EXPRESSION_TAG, int16_t(measure), int16_t(index)), &s.record)) return s;
    // The text is reached in steps: the expression names a definition, that a text block, and that
    // the raw text. A broken link returns with found still false.
    EDTTextExpressionDef def{};
    EDTTextBlock2004 block{};
    if (!Read(d, MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, int16_t(s.record.definition)), &def) ||
        !Read(d, MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(def.textBlock), 0), &block))
        return s;
    auto raw = d.records.find(MakeRecordId(FX_RAWTEXT_EXPRESSION_TAG, block.rawTextNumber));
    if (raw == d.records.end()) return s;
    // The text ends at the first zero byte, or at the end of the record if it has none.
    std::string text(raw->second.begin(), std::find(raw->second.begin(), raw->second.end(), uint8_t{0}));
    std::string tags;
    SplitFormatting(text, &tags, &s.text);
    s.rehearsal = def.rehearsalStyle != 0;
    s.found = true;
    return s;
}

class ExpressionPlanner {
public:
    ExpressionPlanner(const Score& score, const Document& d, const Document& o, const ElementReader& xml,
                      std::vector<Edit>& edits, std::vector<std::string>& refusals)
        : score_(score), d_(d), o_(o), xml_(xml), edits_(edits), refusals_(refusals) {}

    void Run() {
        std::vector<std::pair<int, int>> keys;  // (measure, index) of every expression before or after
        // Both documents are searched because a removed expression exists only in the original and
        // a new one only in the edited document.
        for (const Document* doc : {&o_, &d_})
            for (auto it = doc->records.lower_bound(RecordId{FX_EXPRESSION_TAG, {}});
                 it != doc->records.end() && it->first.tag == FX_EXPRESSION_TAG; ++it)
                keys.emplace_back(int16_t(it->first.Word(0)), int16_t(it->first.Word(1)));
        std::sort(keys.begin(), keys.end());
        // A key present in both documents was added twice; without this its change would be
        // written twice.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<std::pair<int, int>> changed;
        for (const auto& k : keys) {
            const Shown a = ShownBy(o_, k.first, k.second), b = ShownBy(d_, k.first, k.second);
            // The texts are compared as well as the records, because an edit to the text can leave
            // the expression's own record the same.
            if (a.found != b.found || a.rehearsal != b.rehearsal || a.text != b.text ||
                std::memcmp(&a.record, &b.record, sizeof a.record) != 0)
                changed.push_back(k);
        }
        // With nothing changed, the XML is not walked at all.
        if (changed.empty()) return;
        Walk();
        for (const auto& [measure, index] : changed) Write(measure, index);
    }

private:
    // The elements of the expressions the importer made, by measure.
    void Walk() {
        int part = 0;
        for (const Element& p : xml_.Children(xml_.Root())) {
            if (p.name != "part") continue;
            ++part;
            // Measures are counted by their order in the part, from 1, and not by their number
            // attribute. Each part starts again, so sources_[3] holds the third measure of the
            // first part, then that of the second, and so on.
            int measure = 0;
            for (const Element& m : xml_.Children(p)) {
                if (m.name != "measure") continue;
                ++measure;
                for (const Element& dir : xml_.Children(m)) {
                    if (dir.name != "direction") continue;
                    std::vector<Source> found;
                    for (const Element& type : xml_.Children(dir)) {
                        if (type.name != "direction-type") continue;
                        std::vector<Source> inType;
                        // Blank elements are left out because they have no expression; counting
                        // one would shift the index of those after it. Within a direction-type,
                        // words are listed before rehearsal marks.
                        for (const char* kind : {"words", "rehearsal"})
                            for (const Element& e : xml_.Children(type))
                                if (e.name == kind && !Blank(Trim(Unescaped(xml_.Text(e)))))
                                    inType.push_back(Source{e, type, dir});
                        // The totals are known only after the loop, so they are filled in
                        // afterwards. Write uses them to choose how much to delete.
                        for (Source& s : inType) s.inType = inType.size();
                        found.insert(found.end(), inType.begin(), inType.end());
                    }
                    for (Source& s : found) s.inDirection = found.size();
                    auto& list = sources_[measure];
                    list.insert(list.end(), found.begin(), found.end());
                }
            }
        }
    }

    void Write(int measure, int index) {
        const Shown a = ShownBy(o_, measure, index), b = ShownBy(d_, measure, index);
        // A removed expression has no new record, so its place is reported from the old one.
        const Shown& any = b.found ? b : a;
        const std::string where =
            Place(score_, d_, measure, any.record.staff) + ", position " +
            std::to_string(int32_t(uint16_t(any.record.positionLow)) + 65536 * int32_t(any.record.positionHigh));
        if (a.found) {
            // The index is only a position in Walk's list, so the element's text must also equal
            // the original expression's. A mismatch means the numbering does not fit, and editing
            // would alter some other mark.
            auto list = sources_.find(measure);
            if (list == sources_.end() || size_t(index) >= list->second.size() ||
                HostText(Trim(Unescaped(xml_.Text(list->second[size_t(index)].element)))) != a.text) {
                refusals_.push_back(where + ": an expression changed that the writer cannot find in the score");
                return;
            }
            const Source& s = list->second[size_t(index)];
            if (!b.found) {
                // The element, or its direction-type, or its direction when nothing else is left.
                const Element& gone = s.inDirection == 1 ? s.direction : s.inType == 1 ? s.type : s.element;
                // The range starts at the whitespace before the element, so no empty line is left
                // behind.
                edits_.push_back(Edit{gone.open - xml_.SpaceBefore(gone.open).size(), gone.end, ""});
                return;
            }
            EDTExpression ra = a.record, rb = b.record;
            // A text change may come with a different definition number, so that field is cleared
            // in both copies. Every other field has to match, since the edit below replaces text
            // only.
            ra.definition = rb.definition = 0;
            if (std::memcmp(&ra, &rb, sizeof ra) != 0) {
                refusals_.push_back(where + ": an expression was moved or its display changed");
                return;
            }
            // The edit below keeps the tags, so it cannot turn one kind of element into the other.
            if (a.rehearsal != b.rehearsal) {
                refusals_.push_back(where + ": an expression changed between words and a rehearsal mark");
                return;
            }
            const std::string text = Text(b, where);
            if (text.empty()) return;
            // Replaces only what lies between the tags, so the element's attributes stay. Walk
            // lists no blank elements, so this one has an end tag.
            edits_.push_back(Edit{s.element.tagClose + 1, s.element.contentEnd, text});
            return;
        }
        Add(measure, b, where);
    }

    // The new text as XML text; "" (with a refusal) when it cannot be written.
    std::string Text(const Shown& s, const std::string& where) {
        // The cast matters where char is signed: Cp1252 letters from 0x80 up would be negative and
        // count as control characters.
        for (char c : s.text)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                refusals_.push_back(where + ": an expression's text has a control character, which XML cannot hold");
                return "";
            }
        // Walk skips blank elements, so writing one would leave an expression without a
        // counterpart in the text.
        if (Blank(Cp1252ToUtf8(s.text))) {
            refusals_.push_back(where + ": an expression's text is blank, which the score cannot show");
            return "";
        }
        return XmlText(Cp1252ToUtf8(s.text));
    }

    // A new expression: a <direction> before the first note of its staff that starts where the
    // expression does.
    void Add(int measure, const Shown& s, const std::string& where) {
        const std::string text = Text(s, where);
        if (text.empty()) return;
        // The low word is read as unsigned: low -25536 counts as 40000, and with high 1 the
        // position is 105536.
        const int32_t position = int32_t(uint16_t(s.record.positionLow)) + 65536 * int32_t(s.record.positionHigh);
        // Slots count from 1, hence the slot - 1 when the staff's info is read below.
        const int slot = d_.StaffToSlot(s.record.staff, 0);
        if (slot < 1 || size_t(slot) > score_.staves.size()) {
            refusals_.push_back(where + ": an expression added on a staff the score does not have");
            return;
        }
        size_t at = 0;
        bool found = false;
        // Layers are tried in ascending order and the first match wins. The original's frames are
        // used because the new direction must stand before a note already in the text.
        for (int layer = 0; layer < kMaxLayers && !found; ++layer) {
            auto frame = o_.frames.find(FrameId{s.record.staff, int16_t(measure), int16_t(layer)});
            if (frame == o_.frames.end()) continue;
            for (const EXENTRY& e : frame->second.entries) {
                // Entries without duration are passed over even at the right position, as are
                // those with no note element recorded for them.
                if (e.position != position || e.duration == 0) continue;
                auto nodes = score_.noteNodes.find(uint32_t{e.entryNumber});
                if (nodes == score_.noteNodes.end() || nodes->second.empty()) continue;
                at = nodes->second.front();
                found = true;
                break;
            }
        }
        if (!found) {
            refusals_.push_back(where + ": an expression added where no note or rest of its staff starts");
            return;
        }
        const StaffInfo& info = score_.staves[size_t(slot - 1)];
        // In a part with more than one staff the direction needs a <staff> to say which it belongs
        // to, such as <staff>2</staff>; a part with one staff goes without.
        bool several = false;
        for (const StaffInfo& other : score_.staves)
            several = several || (other.partId == info.partId && other.staffInPart > 1);
        const Element note = xml_.At(at);
        const std::string indent = xml_.SpaceBefore(note.open);
        const char* kind = s.rehearsal ? "rehearsal" : "words";
        // An insertion, as both offsets are equal. It goes in before the note's whitespace and
        // brings its own copy, so the direction and the note each get a line with the same indent.
        edits_.push_back(
            Edit{note.open - indent.size(), note.open - indent.size(),
                 indent + "<direction><direction-type><" + kind + ">" + text + "</" + kind + "></direction-type>" +
                     (several ? "<staff>" + std::to_string(info.staffInPart) + "</staff>" : "") + "</direction>"});
    }

    // The planner holds references only, so the caller's objects must outlive it.
    const Score& score_;
    const Document& d_;
    const Document& o_;
    const ElementReader& xml_;
    std::vector<Edit>& edits_;
    std::vector<std::string>& refusals_;
    // Keyed by measure; an element's position in the vector is its expression's index.
    std::map<int, std::vector<Source>> sources_;
};

}  // namespace

// Appends to edits and refusals without clearing them, so the caller may pass lists that already
// have entries. A refusal does not stop the run: the remaining changes are still planned.
void PlanExpressionChanges(const Score& score, const Document& document, const Document& original,
                           const ElementReader& xml, std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    ExpressionPlanner(score, document, original, xml, edits, refusals).Run();
}

}  // namespace musicxml
}  // namespace host
