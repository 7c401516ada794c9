// The bridge's handling of a score's bytes: the encoding it is written in, its text as UTF-8
// for the parser, and the way back from a place in that text to the place in the file.
#pragma once
#include <cstddef>
#include <map>
#include <string>

#include "host/musicxml/musicxml.h"

namespace host {
namespace musicxml {

// The encoding of a file as an XML reader finds it: a byte order mark, the first character's
// pattern for UTF-16/32 without one, else the declaration's encoding name (ISO-8859-1 and
// Windows-1252 are read as such; every other 8-bit encoding as UTF-8, byte for byte).
// `bom` receives the length of the byte order mark.
Encoding DetectEncoding(const std::string& bytes, size_t* bom);

// The file's text after its byte order mark as UTF-8 (not for Encoding::Utf8, which needs
// none). Ill-formed units become U+FFFD.
std::string ToUtf8(const std::string& bytes, size_t bom, Encoding encoding);

// ASCII text as the encoding writes it.
std::string Encoded(const std::string& ascii, Encoding encoding);

// The first character reference of the UTF-8 text (outside comments, CDATA sections and
// processing instructions) that names no character XML allows (&#0;, a surrogate such as
// &#xD800;, U+FFFE, anything past U+10FFFF or not a number): its offset, with the reference as
// written in `reference`; npos when there is none.
size_t ForbiddenCharacterReference(const char* text, size_t size, std::string* reference);

// The general entities that the internal subset of a DOCTYPE declares (the value of the
// parser's doctype node): name -> replacement text, as written. The first declaration of a
// name counts; parameter and external entities are not read.
using Entities = std::map<std::string, std::string>;
// What the entities may add to the texts of one score, in bytes.
constexpr size_t kEntityBudget = size_t(64) << 20;
Entities InternalEntities(const std::string& doctype);

// `text` with its references replaced: the five predefined entities, character references and
// the internal entities (their replacement text expanded in turn). A reference to no known
// entity, or one that is not well formed, stays as written. `budget` is what the entities may
// add in bytes, reduced by what they add; an error names an entity that refers to itself or
// the budget passed.
bool ExpandReferences(const char* text, const Entities& entities, size_t* budget, std::string* out, std::string* error);

// Converts offsets in the UTF-8 text into offsets in the file. Asked in increasing order it
// walks the text once; asked for an earlier offset it starts again from the beginning.
class OffsetMap {
public:
    OffsetMap(const char* utf8, size_t size, size_t bom, Encoding encoding)
        : text_(utf8), size_(size), bom_(bom), encoding_(encoding) {}
    size_t ToFile(size_t offset);

private:
    const char* text_;
    size_t size_;
    size_t bom_;
    Encoding encoding_;
    size_t at_ = 0, file_ = 0;
};

}  // namespace musicxml
}  // namespace host
