// The export of the staves' full names: the text each staff's record leads to (its text block,
// then the block's raw text), compared before and after, and written as the <part-name> of the
// staff's part. The staff records' other fields are compared here too.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "abi/staff_records.h"
#include "abi/text_records.h"
#include "host/cp1252.h"
#include "host/musicxml/export_plan.h"
#include "host/text_records.h"

namespace host {
namespace musicxml {

namespace {

// The raw text of the staff's full name, or false when a record on the way is missing.
bool FullName(const Document& d, int staff, std::string* text) {
    // The name is reached in three lookups: the staff record gives a text block number, the block
    // gives a raw text number, and that record holds the characters. A missing link at any step
    // returns false, which callers treat as "no name".
    EDTStaff record{};
    if (!ReadStaffRecord(d, staff, &record)) return false;
    auto block = d.records.find(MakeRecordId(FX_TEXTBLOCK_TAG, int16_t(record.fullNameTextBlock), 0));
    // The size is checked first because the copy below reads a whole EDTTextBlock2004 from the
    // record's bytes.
    if (block == d.records.end() || block->second.size() < sizeof(EDTTextBlock2004)) return false;
    EDTTextBlock2004 b{};
    std::memcpy(&b, block->second.data(), sizeof b);
    auto raw = d.records.find(MakeRecordId(FX_RAWTEXT_BLOCK_TAG, b.rawTextNumber));
    if (raw == d.records.end()) return false;
    const std::vector<uint8_t>& bytes = raw->second;
    // The text ends at the first zero byte, or at the record's end when there is none, so padding
    // after the zero never counts as a change of name.
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    text->assign(bytes.begin(), zero);
    return true;
}

}  // namespace

// Tags are taken only from the front, each from its caret to the next closing parenthesis.
// "^size(12)Violin ^^1" gives the tags "^size(12)" and the text "Violin ^1".
void SplitFormatting(const std::string& raw, std::string* tags, std::string* text) {
    size_t i = 0;
    // A doubled caret is a literal character and so ends the tags, as does a lone caret at the
    // very end, which has no following character to test.
    while (i + 1 < raw.size() && raw[i] == '^' && raw[i + 1] != '^') {
        const size_t open = raw.find('(', i);
        const size_t close = open == std::string::npos ? open : raw.find(')', open);
        // A caret without a complete pair of parentheses after it stays in the text.
        if (close == std::string::npos) break;
        i = close + 1;
    }
    *tags = raw.substr(0, i);
    text->clear();
    for (size_t k = i; k < raw.size(); ++k) {
        // Stepping over the first caret of a pair leaves the second to be copied.
        if (raw[k] == '^' && k + 1 < raw.size() && raw[k + 1] == '^') ++k;
        *text += raw[k];
    }
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, char(c));
            ++i;
            continue;
        }
        // The lead byte gives the sequence's length and the code's top bits; each further byte
        // adds six. For C3 A9, 3 shifted by six is 192, plus 41 makes character reference 233.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        uint32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        // The second bound keeps a sequence cut off at the end of the string from being read past
        // it.
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += "&#" + std::to_string(code) + ";";
        i += length;
    }
    return out;
}

void PlanStaffChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                      std::vector<Edit>& edits, std::vector<std::string>& refusals) {
    // Names are gathered per part before any edit is made, because several staves can share one
    // part and must agree on its name.
    std::map<std::string, std::string> partNames;  // part id -> the new name (UTF-8)
    std::set<std::string> refused;
    // Each staff is a part's staff in the file: staves added, removed or put in another order
    // cannot be written.
    if (document.globalList != original.globalList)
        refusals.push_back("the score's staves were added, removed or put in another order (" +
                           std::to_string(original.globalList.size()) + " before, " +
                           std::to_string(document.globalList.size()) + " after)");
    for (size_t slot = 1; slot <= document.globalList.size() && slot <= score.staves.size(); ++slot) {
        const int staff = document.globalList[slot - 1];
        const StaffInfo& info = score.staves[slot - 1];
        const std::string where = "staff " + std::to_string(slot) + " (part " + info.partId + ")";
        EDTStaff a{}, b{};
        const bool hadRecord = ReadStaffRecord(original, staff, &a), hasRecord = ReadStaffRecord(document, staff, &b);
        // When both records are missing the staff gets past this test and is skipped below, where
        // neither document yields a name.
        if (hadRecord != hasRecord) {
            refusals.push_back(where + ": the staff's record " + (hasRecord ? "added" : "removed"));
            continue;
        }
        EDTStaff ra = a, rb = b;
        // The text block number is cleared in both copies so that a name moved to another block is
        // not reported as a changed setting; names are compared by their text instead.
        ra.fullNameTextBlock = rb.fullNameTextBlock = 0;
        if (std::memcmp(&ra, &rb, sizeof ra) != 0)
            refusals.push_back(where + ": the staff's transposition or other settings changed");
        std::string before, after;
        const bool named = FullName(original, staff, &before);
        if (!FullName(document, staff, &after)) {
            if (named) refusals.push_back(where + ": the staff's full name was removed");
            continue;
        }
        // An unchanged name never enters partNames, so a part with no renamed staff gets no edit.
        if (named && before == after) continue;
        std::string tagsBefore, tagsAfter, textBefore, textAfter;
        SplitFormatting(before, &tagsBefore, &textBefore);
        SplitFormatting(after, &tagsAfter, &textAfter);
        // The formatting is compared only if there was a name before; for a newly given name just
        // the text is carried on.
        if (named && tagsBefore != tagsAfter) {
            refusals.push_back(where + ": the font of the staff's full name changed");
            continue;
        }
        bool control = false;
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed,
        // and accented letters would count as control characters.
        for (char c : textAfter) control = control || (static_cast<unsigned char>(c) < 0x20 && c != '\t');
        if (control) {
            refusals.push_back(where + ": the staff's new name has a control character, which XML cannot hold");
            continue;
        }
        const std::string name = Cp1252ToUtf8(textAfter);
        auto known = partNames.find(info.partId);
        if (known != partNames.end() && known->second != name) {
            // The insertion succeeds only the first time, so a part with several conflicting
            // staves is reported once.
            if (refused.insert(info.partId).second)
                refusals.push_back(where + ": the staves of the part were given different names, and a part has one");
            continue;
        }
        partNames[info.partId] = name;
    }
    // The new names into the part list.
    const Element partList = xml.Child(xml.Root(), "part-list");
    for (const auto& [id, name] : partNames) {
        // The first staff's name is still in the map after a conflict, so a refused part has to be
        // passed over here.
        if (refused.count(id)) continue;
        Element scorePart;
        for (const Element& c : xml.Children(partList))
            if (c.name == "score-part" && xml.Attribute(c, "id") == id) scorePart = c;
        if (!scorePart.found) {
            refusals.push_back("part " + id + ": its name changed, and the part list does not name the part");
            continue;
        }
        const Element partName = xml.Child(scorePart, "part-name");
        const std::string element = "<part-name>" + XmlText(name) + "</part-name>";
        // Offsets refer to the unedited text. A filled name has only its content replaced, and an
        // empty name element is replaced whole. If there is no name element, an empty score-part
        // is opened up by replacing its closing slash and bracket, while any other gets an
        // insertion (begin equals end) right after its start tag.
        if (partName.found && !partName.empty)
            edits.push_back(Edit{partName.tagClose + 1, partName.contentEnd, XmlText(name)});
        else if (partName.found)
            edits.push_back(Edit{partName.open, partName.end, element});
        else if (scorePart.empty)
            edits.push_back(Edit{scorePart.tagClose - 1, scorePart.end, ">" + element + "</score-part>"});
        else
            edits.push_back(Edit{scorePart.tagClose + 1, scorePart.tagClose + 1, element});
    }
}

}  // namespace musicxml
}  // namespace host
