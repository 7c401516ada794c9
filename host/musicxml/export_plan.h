// The export's parts: the edits that carry a document's changes into the score's text, and the
// small reader of the text's elements they are found with.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/musicxml/musicxml.h"
#include "host/result.h"

namespace host {
namespace musicxml {

// Replaces the bytes [begin, end) by `text` (ASCII, encoded as the file is when written).
struct Edit {
    size_t begin, end;
    std::string text;
};

// An element of the text: from its '<' to just after its end; content from just after the start
// tag's '>' to the '<' of the end tag (both `end` for an empty element).
struct Element {
    std::string name;
    size_t open = 0, tagClose = 0, contentEnd = 0, end = 0;
    bool empty = false;
    bool found = false;
};

// Reads elements of a well-formed text (the score the importer read) by their places.
class ElementReader {
public:
    ElementReader(const char* text, size_t size) : t_(text), n_(size) {}
    // The element whose name starts at `nameAt` (the parser's offset of an element).
    Element At(size_t nameAt) const;
    // The child elements, in order.
    std::vector<Element> Children(const Element& parent) const;
    // The first child of that name (found = false when there is none).
    Element Child(const Element& parent, const std::string& name) const;
    // The first element of the document.
    Element Root() const;
    // The text of an element that holds only text, trimmed (entities are not expanded).
    std::string Text(const Element& e) const;
    // The white space just before `at` (an element's indentation).
    std::string SpaceBefore(size_t at) const;
    // The value of the start tag's attribute `name`, or "" (quotes removed).
    std::string Attribute(const Element& e, const std::string& name) const;
    const char* text() const { return t_; }

private:
    size_t TagClose(size_t open) const;
    size_t Skip(size_t at) const;  // past a comment, CDATA section, processing instruction or DOCTYPE at `at`
    const char* t_;
    size_t n_;
};

// The changes of `document` against `original` as edits of the UTF-8 text `xml` (offsets in it),
// or an error naming each change that cannot be written. `refusals` collects the refused changes
// (each naming its measure and staff) and the edits of the rest are still made.
// The voices (cells) whose entries were added, removed, moved or given another position or
// duration: their notes are written from the host's state (export_voices.cpp).
std::set<FrameId> RewrittenVoices(const Document& document, const Document& original);
void PlanVoiceChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                      const std::set<FrameId>& voices, std::vector<Edit>& edits, std::vector<std::string>& refusals);
// The entries' other changes (the entries of rewritten voices are left to their writer).
void PlanChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                 const std::set<FrameId>& voices, std::vector<Edit>& edits, std::vector<std::string>& refusals);
// The same for the measures' time and key signatures and barlines.
void PlanMeasureChanges(const Score& score, const Document& document, const Document& original,
                        const ElementReader& xml, std::vector<Edit>& edits, std::vector<std::string>& refusals);

// The staves' full names (the <part-name> of their parts) and the staff records' other fields.
void PlanStaffChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                      std::vector<Edit>& edits, std::vector<std::string>& refusals);
// The articulations of the entries.
void PlanArticulationChanges(const Score& score, const Document& document, const Document& original,
                             const ElementReader& xml, std::vector<Edit>& edits, std::vector<std::string>& refusals);

// The style of tuplets (placement, number, bracket); tuplets added or removed are refused.
void PlanTupletChanges(const Score& score, const Document& document, const Document& original, const ElementReader& xml,
                       std::vector<Edit>& edits, std::vector<std::string>& refusals);
// The expressions (words and rehearsal marks) of the measures.
void PlanExpressionChanges(const Score& score, const Document& document, const Document& original,
                           const ElementReader& xml, std::vector<Edit>& edits, std::vector<std::string>& refusals);

// The leading ^tag(...) formatting of a host text, and the text after it with "^^" made "^".
void SplitFormatting(const std::string& raw, std::string* tags, std::string* text);
// UTF-8 text as ASCII XML text: markup characters escaped, everything beyond ASCII as a
// character reference (so that it is written right in any encoding of the file).
std::string XmlText(const std::string& utf8);

// "measure 3, staff 2 (part P1 "Piano")" for a staff number of the document.
std::string Place(const Score& score, const Document& document, int measure, int staff);
// "measure 3" with its number text when it differs.
std::string MeasurePlace(const Score& score, int measure);
// The pitch a <pitch> writes, as steps from C4 and an alteration in semitones; false when its
// step, octave or alter is not plain text the writer reads (a character reference, say).
bool WrittenPitch(const ElementReader& xml, const Element& pitch, int* steps, int* alteration);

}  // namespace musicxml
}  // namespace host
