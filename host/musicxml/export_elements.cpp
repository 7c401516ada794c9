// The export's reader of elements by their places in the text the importer read.
#include <cstring>

#include "host/musicxml/export_plan.h"

namespace host {
namespace musicxml {

namespace {

// Reads XML text in place and describes elements by byte offsets, so that edits can be laid over
// the exact bytes. At scans from an opening tag to its matching end tag and fills an Element;
// Children and Root call it at the '<' characters they reach, and Child, Text and Attribute work
// from the offsets it stored. TagClose and Skip keep quoted values, comments, CDATA and
// declarations from being mistaken for tags. The methods are const and build no index, so walking
// down level by level scans inner text again.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(const char* t, size_t n, size_t at, const char* what) {
    const size_t length = std::strlen(what);
    return at + length <= n && std::memcmp(t + at, what, length) == 0;
}

size_t Find(const char* t, size_t n, size_t from, const char* what) {
    const size_t length = std::strlen(what);
    // memchr jumps to the next possible first character; a miss returns n, which callers take as
    // the end of the text.
    for (size_t i = from; i + length <= n; ++i) {
        const char* p = static_cast<const char*>(std::memchr(t + i, what[0], n - i));
        if (!p) return n;
        i = size_t(p - t);
        if (i + length <= n && std::memcmp(p, what, length) == 0) return i;
    }
    return n;
}

}  // namespace

// Returns the offset of the tag's '>', or n_ if the tag or a quoted value never closes. Quoted
// values are jumped over because a '>' may stand inside them.
size_t ElementReader::TagClose(size_t open) const {
    size_t i = open + 1;
    while (i < n_) {
        const char c = t_[i];
        if (c == '"' || c == '\'') {
            const char* q = static_cast<const char*>(std::memchr(t_ + i + 1, c, n_ - i - 1));
            if (!q) return n_;
            i = size_t(q - t_) + 1;
        } else if (c == '>') {
            return i;
        } else {
            ++i;
        }
    }
    return n_;
}

size_t ElementReader::Skip(size_t at) const {
    // Find gives n_ when the terminator is missing, so adding its length would overrun; min brings
    // the result back to n_.
    if (StartsWith(t_, n_, at, "<!--")) return std::min(n_, Find(t_, n_, at + 4, "-->") + 3);
    if (StartsWith(t_, n_, at, "<![CDATA[")) return std::min(n_, Find(t_, n_, at + 9, "]]>") + 3);
    if (StartsWith(t_, n_, at, "<?")) return std::min(n_, Find(t_, n_, at + 2, "?>") + 2);
    // A DOCTYPE, with an internal subset in brackets when it has one.
    size_t i = at + 2;
    // A '>' ends the declaration only outside the brackets, since the declarations of an internal
    // subset have their own.
    int brackets = 0;
    while (i < n_ && (t_[i] != '>' || brackets > 0)) {
        if (t_[i] == '[') ++brackets;
        if (t_[i] == ']') --brackets;
        if (t_[i] == '"' || t_[i] == '\'') {
            const char* q = static_cast<const char*>(std::memchr(t_ + i + 1, t_[i], n_ - i - 1));
            if (!q) return n_;
            i = size_t(q - t_);
        }
        ++i;
    }
    return std::min(n_, i + 1);
}

// Takes the offset of the name, one past the '<'. For "<a>hi</a>", At(1) gives open 0, tagClose 2,
// contentEnd 5 and end 9.
Element ElementReader::At(size_t nameAt) const {
    Element e;
    if (nameAt == 0 || nameAt > n_ || t_[nameAt - 1] != '<') return e;
    e.open = nameAt - 1;
    size_t i = nameAt;
    while (i < n_ && !Space(t_[i]) && t_[i] != '/' && t_[i] != '>') ++i;
    e.name.assign(t_ + nameAt, i - nameAt);
    e.tagClose = TagClose(e.open);
    if (e.tagClose >= n_) return e;
    e.empty = t_[e.tagClose - 1] == '/';
    e.found = true;
    if (e.empty) {
        e.contentEnd = e.end = e.tagClose + 1;
        return e;
    }
    // Depth counts open descendants, so the first end tag met at depth 0 closes this element.
    // Names are not compared; self-closing tags leave depth alone.
    int depth = 0;
    size_t at = e.tagClose + 1;
    while (at < n_) {
        const char* lt = static_cast<const char*>(std::memchr(t_ + at, '<', n_ - at));
        if (!lt) break;
        const size_t q = size_t(lt - t_);
        if (StartsWith(t_, n_, q, "<!") || StartsWith(t_, n_, q, "<?")) {
            at = Skip(q);
        } else if (StartsWith(t_, n_, q, "</")) {
            const size_t gt = TagClose(q);
            if (depth == 0) {
                e.contentEnd = q;
                e.end = std::min(n_, gt + 1);
                return e;
            }
            --depth;
            at = gt + 1;
        } else {
            const size_t close = TagClose(q);
            if (close >= n_) break;
            if (t_[close - 1] != '/') ++depth;
            at = close + 1;
        }
    }
    // The text ran out before the end tag, so contentEnd and end must not be used.
    e.found = false;
    return e;
}

// Lists direct children only: each step resumes at the child's end, past its descendants. An
// unreadable child ends the list, keeping those before it.
std::vector<Element> ElementReader::Children(const Element& parent) const {
    std::vector<Element> out;
    if (!parent.found || parent.empty) return out;
    size_t at = parent.tagClose + 1;
    while (at < parent.contentEnd) {
        const char* lt = static_cast<const char*>(std::memchr(t_ + at, '<', parent.contentEnd - at));
        if (!lt) break;
        const size_t q = size_t(lt - t_);
        if (StartsWith(t_, n_, q, "<!") || StartsWith(t_, n_, q, "<?")) {
            at = Skip(q);
            continue;
        }
        Element child = At(q + 1);
        if (!child.found) break;
        out.push_back(child);
        at = child.end;
    }
    return out;
}

Element ElementReader::Child(const Element& parent, const std::string& name) const {
    for (const Element& c : Children(parent))
        if (c.name == name) return c;
    return Element{};
}

Element ElementReader::Root() const {
    size_t at = 0;
    while (at < n_) {
        const char* lt = static_cast<const char*>(std::memchr(t_ + at, '<', n_ - at));
        if (!lt) break;
        const size_t q = size_t(lt - t_);
        if (StartsWith(t_, n_, q, "<!") || StartsWith(t_, n_, q, "<?")) {
            at = Skip(q);
            continue;
        }
        return At(q + 1);
    }
    return Element{};
}

// Returns the raw source between the tags, trimmed; entities and inner markup stay as written, so
// callers must expand entities themselves.
std::string ElementReader::Text(const Element& e) const {
    if (!e.found || e.empty) return std::string();
    size_t a = e.tagClose + 1, b = e.contentEnd;
    while (a < b && Space(t_[a])) ++a;
    while (b > a && Space(t_[b - 1])) --b;
    return std::string(t_ + a, b - a);
}

// Callers subtract this length from an element's open to include its line break and indent in an
// edit.
std::string ElementReader::SpaceBefore(size_t at) const {
    size_t a = at;
    while (a > 0 && Space(t_[a - 1])) --a;
    return std::string(t_ + a, at - a);
}

// Gives the raw value between the quotes; a missing attribute and an empty value both give "". In
// <note id="n1"> the key is "id" and the value "n1".
std::string ElementReader::Attribute(const Element& e, const std::string& name) const {
    if (!e.found) return std::string();
    size_t i = e.open + 1 + e.name.size();
    while (i < e.tagClose) {
        while (i < e.tagClose && Space(t_[i])) ++i;
        const size_t at = i;
        while (i < e.tagClose && !Space(t_[i]) && t_[i] != '=' && t_[i] != '/') ++i;
        const std::string key(t_ + at, i - at);
        while (i < e.tagClose && t_[i] != '"' && t_[i] != '\'') ++i;
        if (i >= e.tagClose) break;
        const char* q = static_cast<const char*>(std::memchr(t_ + i + 1, t_[i], e.tagClose - i - 1));
        if (!q) break;
        const std::string value(t_ + i + 1, size_t(q - t_) - i - 1);
        i = size_t(q - t_) + 1;
        if (key == name) return value;
    }
    return std::string();
}

}  // namespace musicxml
}  // namespace host
