/*
 * Reads a MusicXML score, plain or inside a zip archive, into the host's Document, and notes in a
 * Score the byte places of its notes and rests in the source text. Load reads the bytes and
 * unpacks an archive; Import converts the text to UTF-8, parses it, refuses repeated attributes,
 * expands references and runs an Importer. The Importer walks part by part and measure by measure
 * with a time cursor, filing entries by staff, measure and layer. Four collectors are fed along
 * the way and finish after the measure lengths are set and the frames sorted. Places are offsets
 * into the parsed UTF-8 buffer, which has to stay unchanged until the Importer is done.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_set>

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>
#include <pugixml.hpp>

#include "host/musicxml/import_expressions.h"
#include "host/musicxml/import_measures.h"
#include "host/musicxml/import_notations.h"
#include "host/musicxml/import_staves.h"
#include "host/musicxml/musicxml.h"
#include "host/musicxml/text.h"

namespace host {
namespace musicxml {

// The floating flag is tested first, so it wins over a note record. Concealment needs both the
// displacement and the ID of the concealed record; one of them alone leaves the rest placed.
RestState StateOf(const EXENTRY& rest) {
    if (rest.flags & FX_ENTRY_FLOATING_REST) return RestState::Floating;
    if (rest.noteCount >= 1 && rest.notes[0].displacement == kConcealedDisplacement &&
        rest.notes[0].noteID == kConcealedNoteId)
        return RestState::Concealed;
    // A rest without the floating flag and without a note record is placed by the host's
    // cleaning as a floating one; it has nothing to place it.
    if (rest.noteCount <= 0) return RestState::Floating;
    return RestState::Placed;
}

// Counts diatonic steps from the C of octave 4: C4 gives 0, B4 gives 6, and A3 gives (3 - 4) * 7 +
// 5 = -2. When it returns false the output is left untouched.
bool StepToDisplacement(const std::string& step, int octave, int16_t* displacement) {
    static const char kSteps[] = "CDEFGAB";
    if (step.size() != 1) return false;
    const char* at = std::strchr(kSteps, step[0]);
    // strchr also finds the string's own terminator, so a step made of one NUL character needs the
    // second test to be refused.
    if (!at || !*at) return false;
    *displacement = int16_t((octave - 4) * 7 + int(at - kSteps));
    return true;
}

// Keeps text taken from a file printable on one line of a message: a line feed comes out as \x0a.
// A backslash already in the text is not doubled, so the result is for reading and cannot be
// turned back exactly.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence is kept when it is well formed and not a C1 control (U+0080-U+009F).
        const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (ok && length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ok = false;
        if (!ok) {
            // Just the first byte of a broken sequence is escaped and the scan goes on at the next
            // one, so E2 followed by "A" gives \xe2 and then a readable A.
            escape(c);
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// Returns the whole content, or an error that names the path. Exactly `limit` bytes are still
// accepted. Inside the loop, `done` set to npos stands for a failed read.
Result<std::string> ReadFileLimited(const std::string& path, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(path + ": cannot read the file (" + std::strerror(errno) + ")");
    struct stat st {};
    // st starts zeroed, so after a failed fstat it does not look like a folder and the message
    // falls to errno. The message is built before close, which could change errno.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Error error = Fail(S_ISDIR(st.st_mode) ? path + ": is a folder, not a file"
                                               : path + ": cannot read the file (" + std::strerror(errno) + ")");
        close(fd);
        return error;
    }
    const std::string tooLarge = path + ": larger than the limit of " + std::to_string(limit >> 20) + " MiB";
    // Refuses a large regular file before any buffer is made for it. Pipes and devices give no
    // useful size here, so the loop has to find out for them.
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) {
        close(fd);
        return Fail(tooLarge);
    }
    // A regular file is read into one buffer of its size; anything else (a pipe, a device) in
    // steps, up to the limit.
    std::string out;
    try {
        out.resize(S_ISREG(st.st_mode) ? size_t(st.st_size) : size_t(65536));
    } catch (...) {
        close(fd);
        throw;
    }
    size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            if (done > limit) break;
            // A regular file fills its buffer exactly, so a one-byte probe looks for the end
            // without doubling the buffer. When the probe finds a byte, the file is longer than
            // stat said and later rounds take the growing path below, as for a file that reports
            // size 0 but has content.
            if (S_ISREG(st.st_mode) && done == size_t(st.st_size)) {
                // The file may have grown since; one byte more tells.
                char probe;
                const ssize_t n = read(fd, &probe, 1);
                if (n == 0) break;
                if (n < 0) {
                    done = std::string::npos;
                    break;
                }
                out.push_back(probe);
                ++done;
                continue;
            }
            try {
                // One byte above the limit is enough to prove the input too large, so the growth
                // stops there: with a limit of 100000 the buffer goes from 65536 to 100001 bytes.
                out.resize(std::min(out.size() * 2, limit + 1));
            } catch (...) {
                close(fd);
                throw;
            }
        }
        const ssize_t n = read(fd, &out[done], out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            done = std::string::npos;
            break;
        }
        // The input may end before the buffer is full, as with a file that shrank after fstat; the
        // resize after the loop cuts off the unused tail.
        if (n == 0) break;
        done += size_t(n);
        if (done > limit) break;
    }
    // close may overwrite errno, so the value of the failed read is saved first.
    const int readErrno = errno;
    close(fd);
    // npos is also greater than the limit, so the read failure has to be tested before the size.
    if (done == std::string::npos) return Fail(path + ": cannot read the file (" + std::strerror(readErrno) + ")");
    if (done > limit) return Fail(tooLarge);
    out.resize(done);
    return out;
}

namespace {

constexpr int64_t kMaxPosition = 0x7FFFFFF;       // start of an entry, host units
constexpr int64_t kMaxMeasureLength = 0x7FFFFFF;  // host units
constexpr size_t kMaxFrameEntries = 0x7FFF;       // what the host hands out in one frame
constexpr size_t kMaxStaves = 32767;

// Accepts one decimal whole number with white space around it and nothing else: " 12 " is read,
// while "12a", "1.5", an empty text and a value beyond 64 bits are refused. *value is written on
// success only.
bool ParseInt(const char* text, long long* value) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (!*text) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an old ERANGE
    // would otherwise refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE) return false;
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (!end || *end) return false;
    *value = v;
    return true;
}

// Durations and alterations may be written with a fraction.
bool ParseNumber(const char* text, double* value) {
    if (!text) return false;
    char* end = nullptr;
    // strtod also reads "nan", "inf" and numbers far out of range, so the callers have to bound
    // the value before they convert it to an integer.
    const double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (end == text || !end || *end) return false;
    *value = v;
    return true;
}

// A null pointer and a text of nothing but white space both give an empty string, which callers
// use as the sign of a missing value.
std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// One record for each measure of the score, shared by the parts: one part saying implicit is
// enough to set it, and content keeps the largest value of the parts. Run turns the two into the
// measure's duration.
struct MeasureInfo {
    bool implicit = false;
    int64_t content = 0;  // furthest point reached by any part, host units
};

// Places in the UTF-8 text the parser read, from its nodes.
class Scanner {
public:
    // Keeps the pointer without copying, so the text has to be the very buffer that was parsed and
    // has to outlive the scanner. Searches that find nothing return n_, the end of the text.
    Scanner(const char* text, size_t size) : t_(text), n_(size) {}

    static Result<size_t> Offset(pugi::xml_node node) {
        const ptrdiff_t at = node.offset_debug();
        // The parser gives a negative offset when a node's name or value no longer lies in the
        // buffer it parsed.
        if (at < 0) return Fail("the parser gave no position for an element");
        return size_t(at);
    }
    // The '<' of an element.
    static Result<size_t> Open(pugi::xml_node element) {
        Result<size_t> at = Offset(element);
        if (!at) return at;
        // The parser places an element at its name, and XML allows nothing between the '<' and the
        // name.
        return *at - 1;
    }

    // The '>' that ends the start tag opened at `open`.
    size_t TagClose(size_t open) const {
        // Quoted values are jumped over whole, because a '>' may stand inside them: in <a b="x>y">
        // the result is the last character, not the one after x. An unfinished tag gives n_.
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
    // A close of n_ means that no '>' was found, and such a tag does not count as empty.
    bool EmptyTag(size_t close) const { return close > 0 && close < n_ && t_[close - 1] == '/'; }

    // The attribute `name` of the start tag [open, close], with the white space before it.
    bool Attribute(size_t open, size_t close, const char* name, Span* span) const {
        size_t i = open + 1;
        while (i < close && !Space(t_[i]) && t_[i] != '/' && t_[i] != '>') ++i;
        const size_t nameLength = std::strlen(name);
        while (i < close) {
            // The span starts at the white space before the name, so cutting it out leaves no
            // double space. In <note print-object="no"> opened at 0 it is [5, 23): one space, 12
            // letters of name, the '=' and 4 characters of quoted value.
            const size_t before = i;
            while (i < close && Space(t_[i])) ++i;
            if (i >= close || t_[i] == '/' || t_[i] == '>') return false;
            const size_t at = i;
            while (i < close && !Space(t_[i]) && t_[i] != '=') ++i;
            // Length and bytes both have to agree, so a longer name that begins with the wanted
            // one is no match.
            const bool match = i - at == nameLength && std::memcmp(t_ + at, name, nameLength) == 0;
            while (i < close && t_[i] != '"' && t_[i] != '\'') ++i;
            if (i >= close) return false;
            const char* q = static_cast<const char*>(std::memchr(t_ + i + 1, t_[i], close - i - 1));
            if (!q) return false;
            // The value is passed over whether or not the name matched, so text inside another
            // attribute's value is not mistaken for an attribute.
            i = size_t(q - t_) + 1;
            if (match) {
                *span = Span{before, i};
                return true;
            }
        }
        return false;
    }

    // Just after the node; the walk goes down the last children and back without recursion.
    Result<size_t> End(pugi::xml_node node) const {
        // For <rest><display-step>B</display-step></rest> the walk stops at display-step, whose
        // text is held in the element itself. Leaf gives the place after </display-step>, and the
        // one opened ancestor then moves it past </rest>.
        std::vector<pugi::xml_node> open;
        while (node.type() == pugi::node_element && node.last_child()) {
            open.push_back(node);
            node = node.last_child();
        }
        Result<size_t> leaf = Leaf(node);
        if (!leaf) return leaf;
        size_t at = *leaf;
        while (!open.empty()) {
            open.pop_back();
            // An ancestor with a child has an end tag of its own. The parse options keep comments
            // and processing instructions as nodes, so after the last child just white space can
            // come before that tag.
            at = CloseTagEnd(at);
        }
        return at;
    }

    // Steps back over white space but not past `floor`, which lets the caller protect the end of
    // an enclosing start tag.
    size_t SpaceBefore(size_t at, size_t floor) const {
        while (at > floor && Space(t_[at - 1])) --at;
        return at;
    }

private:
    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // memchr jumps to each place where the first character fits and memcmp checks the rest there.
    // A text that is not found gives n_.
    size_t Find(size_t from, const char* what) const {
        const size_t length = std::strlen(what);
        for (size_t i = from; i + length <= n_; ++i) {
            const char* p = static_cast<const char*>(std::memchr(t_ + i, what[0], n_ - i));
            if (!p) return n_;
            i = size_t(p - t_);
            if (i + length <= n_ && std::memcmp(p, what, length) == 0) return i;
        }
        return n_;
    }
    // After white space, the end tag "</name ... >" that starts there.
    size_t CloseTagEnd(size_t at) const {
        const size_t close = Find(at, "</");
        const char* gt = close < n_ ? static_cast<const char*>(std::memchr(t_ + close, '>', n_ - close)) : nullptr;
        return gt ? size_t(gt - t_) + 1 : n_;
    }
    Result<size_t> Leaf(pugi::xml_node node) const {
        Result<size_t> offset = Offset(node);
        if (!offset) return offset;
        const size_t at = *offset;
        switch (node.type()) {
        case pugi::node_element: {
            const size_t close = TagClose(at - 1);
            // A leaf element with two tags holds at most its embedded text, where a raw '<' cannot
            // stand, so the next "</" belongs to its own end tag.
            return EmptyTag(close) ? close + 1 : CloseTagEnd(close + 1);
        }
        case pugi::node_pcdata: {
            const char* lt = static_cast<const char*>(std::memchr(t_ + at, '<', n_ - at));
            return lt ? size_t(lt - t_) : n_;
        }
        // The parser's offset is where the content starts, so the end is the terminator plus its
        // length. Find gives n_ when there is none, and the min keeps the sum inside the text;
        // comments and processing instructions work the same way.
        case pugi::node_cdata: return std::min(n_, Find(at, "]]>") + 3);
        case pugi::node_comment: return std::min(n_, Find(at, "-->") + 3);
        case pugi::node_pi: return std::min(n_, Find(at, "?>") + 2);
        default: return at;
        }
    }

    const char* t_;
    size_t n_;
};

class Importer {
public:
    // score.bom and score.encoding have to be set before this, since the offset map is built from
    // them. The score, document, tree and text are held by reference or pointer and have to
    // outlive the importer.
    Importer(Score& score, Document& document, pugi::xml_document& xml, const char* text, size_t size)
        : s_(score), d_(document), xml_(xml), scan_(text, size), map_(text, size, score.bom, score.encoding) {}

    // Checks the parts and their measures first and clears the document after that, then reads the
    // parts in file order. Measure lengths, sorted frames and the collectors' results need every
    // part, so they come last.
    Done Run() {
        pugi::xml_node root = xml_.child("score-partwise");
        if (!root) {
            if (xml_.child("score-timewise"))
                return Fail("", "score-timewise files are not supported (only score-partwise)");
            return Fail("", "no <score-partwise> element: not a MusicXML score");
        }
        // emplace keeps the first name when a part id is listed twice. The names serve the staff
        // records and the messages.
        for (pugi::xml_node sp : root.child("part-list").children("score-part"))
            partNames_.emplace(sp.attribute("id").value(), Trimmed(sp.child_value("part-name")));

        std::vector<pugi::xml_node> parts;
        std::set<std::string> ids;
        for (pugi::xml_node p : root.children("part")) {
            part_ = p;
            // A missing id reads as an empty string, so two parts without ids are refused here as
            // well.
            if (!ids.insert(p.attribute("id").value()).second) return Fail("", "a second part with the same id");
            parts.push_back(p);
        }
        part_ = pugi::xml_node();
        if (parts.empty()) return Fail("", "the score has no parts");

        // Parts of different lengths are read when the shorter ones are the longest one's first
        // measures by their numbers; their missing measures at the end are then empty.
        std::vector<std::vector<pugi::xml_node>> measures(parts.size());
        size_t longest = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            for (pugi::xml_node m : parts[i].children("measure")) measures[i].push_back(m);
            // The strict comparison keeps the earliest of several equally long parts as the one
            // the others are measured against.
            if (measures[i].size() > measures[longest].size()) longest = i;
        }
        const size_t measureCount = measures[longest].size();
        if (measureCount == 0) return Fail("", "the score has no measures");
        // The measure's number is stored in a 16-bit field of FrameId.
        if (measureCount > 32767) return Fail("", "more than 32767 measures");
        const std::string longestId = parts[longest].attribute("id").value();
        for (size_t i = 0; i < parts.size(); ++i) {
            const size_t n = measures[i].size();
            if (n == measureCount) continue;
            part_ = parts[i];
            // The shorter part has to agree with the start of the longest one, number by number. A
            // part with no measures at all passes and is read as empty throughout.
            for (size_t k = 0; k < n; ++k)
                if (std::strcmp(measures[i][k].attribute("number").value(),
                                measures[longest][k].attribute("number").value()) != 0)
                    return Fail("", "has " + std::to_string(n) + " measures, part " + longestId + " has " +
                                        std::to_string(measureCount) + ", and their measure " + std::to_string(k + 1) +
                                        " is numbered \"" + measures[i][k].attribute("number").value() +
                                        "\" here and \"" + measures[longest][k].attribute("number").value() +
                                        "\" there: cannot tell which measures are missing");
            Warn("", "has " + std::to_string(n) + " measures, part " + longestId + " has " +
                         std::to_string(measureCount) + "; " +
                         (n + 1 == measureCount
                              ? "its measure " + std::to_string(measureCount) + " is"
                              : "its measures " + std::to_string(n + 1) + "-" + std::to_string(measureCount) + " are") +
                         " read as empty");
        }
        part_ = pugi::xml_node();
        // Needed before the first ReadPart call, which indexes this list by measure. It has the
        // longest part's length, so shorter parts stay inside it.
        measures_.assign(measureCount, MeasureInfo{});
        for (pugi::xml_node m : measures[longest]) s_.measureNumbers.push_back(m.attribute("number").value());

        d_.globalList.clear();
        d_.frames.clear();
        attributes_.Start(root, measureCount);
        // The first error ends the import and leaves the document with the parts read so far, so a
        // caller should not use it after a failure.
        for (size_t i = 0; i < parts.size(); ++i)
            if (Done read = ReadPart(parts[i], measures[i]); !read) return read;

        d_.measures.assign(measureCount, Measure{});
        for (size_t i = 0; i < measureCount; ++i) {
            const MeasureInfo& mi = measures_[i];
            // The time signature in force, whichever part stated it; -1 when none is.
            const MeasureAttributes::Time* time = attributes_.TimeAt(int(i + 1));
            const int64_t timeLength = time ? time->length : -1;
            int64_t length = timeLength;
            // The signature's length holds for a measure whose content equals it or is empty. With
            // a signature of 4096 and content of 3072 the measure becomes 3072 long. When neither
            // gives a length, the next line falls back to 4096, four quarters of 1024.
            if (mi.implicit || length < 0 || (mi.content > 0 && mi.content != length)) length = mi.content;
            if (length <= 0) length = timeLength > 0 ? timeLength : 4096;
            d_.measures[i].duration = int32_t(length);
        }
        // Voices interleave through <backup>; every frame is kept in time order.
        for (auto& f : d_.frames)
            std::stable_sort(f.second.entries.begin(), f.second.entries.end(),
                             [](const EXENTRY& a, const EXENTRY& b) { return a.position < b.position; });
        // The sort above has to wait until reading is over, since chord notes find their entry by
        // its index. Being stable, it leaves entries at one position in file order, so a grace
        // note, which takes no time, stays before the note that follows it.
        attributes_.Finish(d_);
        staves_.Finish(root, d_);
        // ReadPart has cleared part_ by now, so an error of these last steps is reported with the
        // file's name alone.
        if (Done marked = marks_.Finish(root, s_.measureNumbers, d_); !marked) return Fail("", marked.error());
        if (Done noted = notations_.Finish(d_); !noted) return Fail("", noted.error());
        // layers_ starts at 4 and only grows, so the score reports at least four layers.
        s_.layers = layers_;
        d_.selection = d_.WholeDocument();
        return {};
    }

private:
    // Builds the start of a message, such as: song.xml: part P1 ("Flute"), measure 5 (number
    // "4"):. The first measure number is the place counted from 1; the written one is added when
    // it differs, as after a pickup measure numbered 0.
    std::string Where(const std::string& where) const {
        std::string text = s_.path + ":";
        if (part_) {
            const std::string id = part_.attribute("id").value();
            text += " part " + id;
            auto it = partNames_.find(id);
            if (it != partNames_.end() && !it->second.empty()) text += " (\"" + it->second + "\")";
            if (measureIndex_ > 0) {
                text += ", measure " + std::to_string(measureIndex_);
                const std::string number = measure_.attribute("number").value();
                if (!number.empty() && number != std::to_string(measureIndex_)) text += " (number \"" + number + "\")";
            }
            text += ":";
        }
        if (!where.empty()) text += " " + where + ":";
        return text;
    }
    // The error of the current place, for the caller to return.
    [[nodiscard]] Error Fail(const std::string& where, const std::string& what) const {
        // Ids, names and values from the file end up in the message, so the whole text goes
        // through Printable.
        return Error{Printable(Where(where) + " " + what)};
    }
    void Warn(const std::string& where, const std::string& what) {
        s_.warnings.push_back(Printable(Where(where) + " " + what));
    }
    void TakeNotationWarnings() {
        // Has to be called while part_ and measure_ still stand at the notes concerned, because
        // Warn takes the place from them.
        for (const std::string& w : notations_.TakeWarnings()) Warn("", w);
    }

    // Converts a count of 1/unit_ quarters to host units of 1024 to the quarter; unit_ must not be
    // 0. With unit_ at 3 the totals 1, 2 and 3 give 341, 683 and 1024, so three equal notes get
    // 341, 342 and 341 units and still fill the quarter.
    int64_t HostUnits(int64_t count) const {
        // Rounded to the nearest unit; positions are converted as totals, so durations of
        // entries that follow each other add up exactly.
        const int64_t num = count * 1024;
        // A negative total is rounded as its positive counterpart and negated, because integer
        // division cuts toward zero.
        return num >= 0 ? (num + unit_ / 2) / unit_ : -((-num + unit_ / 2) / unit_);
    }

    // A duration before any <divisions> is read with the format's default of one division.
    void NeedDivisions(const char* what) {
        // After this call divisions_ and unit_ are both positive, which HostUnits and Duration
        // rely on. The warning is not repeated in the part, since divisions_ stays set from
        // measure to measure.
        if (divisions_ > 0) return;
        Warn("", std::string(what) + " before any <divisions>: read as 1 division to the quarter");
        divisions_ = 1;
        if (unit_ <= 0) {
            unit_ = 1;
            perDivision_ = 1;
        }
    }

    // Returns the duration in the measure's cursor units, not in host units. A missing, unreadable
    // or negative <duration> is an error, while 0 is accepted.
    Result<int64_t> Duration(pugi::xml_node node, const char* what) {
        pugi::xml_node dur = node.child("duration");
        double v = 0;
        if (!dur || !ParseNumber(dur.child_value(), &v) || v < 0)
            return Fail("", std::string(what) + " without a valid <duration>");
        NeedDivisions(what);
        // Bounded (and not NaN) before it is made an integer, so no count can overflow.
        if (!(v <= 65536.0 * divisions_))
            return Fail("", std::string(what) + " with a <duration> too long for the host \"" +
                                Trimmed(dur.child_value()) + "\"");
        // Tests the value and not its spelling: "48.0" is read as 48, and "48.5" is refused.
        if (v != double(int64_t(v)))
            return Fail("", std::string(what) + " with a fractional <duration> \"" + Trimmed(dur.child_value()) + "\"");
        return int64_t(v) * perDivision_;
    }

    // The time signatures of an <attributes> element met `position` host units into the measure.
    Done ReadTime(pugi::xml_node attributes, int64_t position) {
        std::vector<std::string> warnings;
        Result<bool> read = attributes_.Times(attributes, measureIndex_, position, &warnings);
        for (const std::string& w : warnings) Warn("", w);
        // Comes after the loop so that warnings collected before a failure are still reported.
        if (!read) return Fail("", read.error());
        return {};
    }

    // Makes two passes over the part: the first finds how many staves it needs, the second reads
    // the measures. Cursor, unit and chord state start afresh in each measure, while the divisions
    // and the voices' layers carry over.
    Done ReadPart(pugi::xml_node part, const std::vector<pugi::xml_node>& measures) {
        part_ = part;
        measureIndex_ = 0;
        divisions_ = 0;
        missingStaves_.clear();
        int staves = 1;
        // The largest <staves> of the whole part counts, even when it stands in a late measure,
        // because staff numbers are handed out before the first note is read and the next part
        // follows directly on them.
        for (pugi::xml_node m : measures)
            for (pugi::xml_node a : m.children("attributes")) {
                long long n = 0;
                if (a.child("staves")) {
                    measure_ = m;
                    if (!ParseInt(a.child_value("staves"), &n) || n < 1 || n > 64)
                        return Fail("", "bad <staves> \"" + Trimmed(a.child_value("staves")) + "\"");
                    staves = std::max(staves, int(n));
                }
            }
        if (s_.staves.size() + size_t(staves) > kMaxStaves) return Fail("", "more than 32767 staves in the score");
        const std::string id = part.attribute("id").value();
        // Staff numbers run through the whole score from 1. After a part with two staves the next
        // part starts at 3, and a note on its second staff goes to 3 + 2 - 1 = 4.
        firstStaff_ = int(s_.staves.size()) + 1;
        for (int i = 0; i < staves; ++i) {
            const int16_t staff = int16_t(s_.staves.size() + 1);
            d_.globalList.push_back(staff);
            auto name = partNames_.find(id);
            s_.staves.push_back(StaffInfo{id, name == partNames_.end() ? std::string() : name->second, i + 1});
        }
        // The collectors have to know the part's staves before they are given any of its measures.
        attributes_.Part(part, int16_t(firstStaff_), staves);
        const auto partName = partNames_.find(id);
        staves_.Part(part, int16_t(firstStaff_), staves,
                     partName == partNames_.end() ? std::string() : partName->second);
        // Lives as long as the part, so a voice keeps the layer it was first given on a staff
        // through the later measures.
        std::vector<std::map<std::string, int>> voices{size_t(staves)};  // staff in part -> voice -> layer
        notations_.Part();

        for (pugi::xml_node m : measures) {
            measure_ = m;
            ++measureIndex_;
            MeasureInfo& mi = measures_[size_t(measureIndex_ - 1)];
            if (std::strcmp(m.attribute("implicit").value(), "yes") == 0) mi.implicit = true;
            int64_t cursor = 0, furthest = 0;  // in units of 1/unit_ quarter
            // Starting again from the divisions drops a common multiple built up in the previous
            // measure. It is 0 until the part has given its divisions.
            unit_ = divisions_;
            perDivision_ = 1;
            // Declared inside the loop, so a <chord/> note cannot join an entry of the measure
            // before.
            Last last;

            for (pugi::xml_node c : m.children()) {
                if (c.type() != pugi::node_element) continue;
                const char* name = c.name();
                if (std::strcmp(name, "attributes") == 0) {
                    if (pugi::xml_node dv = c.child("divisions")) {
                        long long v = 0;
                        if (!ParseInt(dv.child_value(), &v) || v <= 0 || v > 1000000)
                            return Fail("", "bad <divisions> \"" + Trimmed(dv.child_value()) + "\"");
                        // While nothing has been counted in the measure, the unit can simply be
                        // replaced, as there is no cursor to convert.
                        if (cursor == 0 && furthest == 0) {
                            unit_ = v;
                            perDivision_ = 1;
                        } else if (v != divisions_) {
                            // Divisions change inside the measure: count the cursor in units
                            // that the old and the new divisions both divide, so it stays exact.
                            const int64_t common = std::lcm(unit_, int64_t(v));
                            if (common > 1000000000)
                                return Fail(
                                    "", "<divisions> change to " + std::to_string(v) + " cannot be followed exactly");
                            // Going from 4 to 6 divisions makes common 12: a cursor of 8, two
                            // quarters, becomes 24, and perDivision_ becomes 12 / 6 = 2. furthest
                            // has to be scaled along with it, since the two are compared.
                            cursor *= common / unit_;
                            furthest *= common / unit_;
                            unit_ = common;
                            perDivision_ = common / v;
                        }
                        divisions_ = int(v);
                    }
                    // The fifths are only checked here, so that a bad value stops the import with
                    // its place; the collectors are given the whole element below.
                    if (pugi::xml_node k = c.child("key")) {
                        long long f = 0;
                        if (k.child("fifths")) {
                            // The key word keeps the fifths as a signed byte.
                            if (!ParseInt(k.child_value("fifths"), &f) || f < -128 || f > 127)
                                return Fail(
                                    "", "bad key <fifths> \"" + Trimmed(k.child_value("fifths")) + "\" (-128 to 127)");
                        }
                    }
                    // HostUnits divides by unit_, which is still 0 when no <divisions> or duration
                    // has been met. The cursor is then 0 too, so testing it avoids the division.
                    if (Done read = ReadTime(c, cursor == 0 ? 0 : HostUnits(cursor)); !read) return read;
                    attributes_.Attributes(c, measureIndex_, cursor == 0 ? 0 : HostUnits(cursor));
                    staves_.Attributes(c, measureIndex_, cursor == 0 ? 0 : HostUnits(cursor));
                    for (const std::string& w : staves_.TakeWarnings()) Warn("", w);
                } else if (std::strcmp(name, "backup") == 0) {
                    Result<int64_t> back = Duration(c, "<backup>");
                    if (!back) return back.TakeError();
                    // furthest is left alone: going back to write another voice does not shorten
                    // the measure.
                    cursor -= *back;
                    if (cursor < 0) {
                        // Other readers stop at the measure's start, whether the writer rounded
                        // or miscounted.
                        const int64_t over = -cursor, divisions = (over + perDivision_ - 1) / perDivision_;
                        // The overshoot is rounded up to divisions of the file: 5 cursor units at
                        // 2 to the division are reported as "about 3 divisions".
                        Warn("", "<backup> goes back " + std::string(over % perDivision_ ? "about " : "") +
                                     std::to_string(divisions) + (divisions == 1 ? " division" : " divisions") +
                                     " before the start of the measure; read as going back to its start");
                        cursor = 0;
                    }
                } else if (std::strcmp(name, "forward") == 0) {
                    Result<int64_t> forward = Duration(c, "<forward>");
                    if (!forward) return forward.TakeError();
                    cursor += *forward;
                    if (cursor > 65536 * unit_) return Fail("", "<forward> goes past what the host can hold");
                    // Time skipped by <forward> counts as content of the measure even when no note
                    // follows it.
                    furthest = std::max(furthest, cursor);
                } else if (std::strcmp(name, "barline") == 0) {
                    attributes_.Barline(c, measureIndex_);
                } else if (std::strcmp(name, "direction") == 0) {
                    marks_.Direction(c, measureIndex_, firstStaff_, staves,
                                     cursor == 0 ? 0 : int32_t(HostUnits(cursor)));
                } else if (std::strcmp(name, "note") == 0) {
                    if (Done read = ReadNote(c, staves, voices, cursor, furthest, last); !read) return read;
                }
            }
            // Closes the measure for the notations first, then takes the warnings this may have
            // caused while the messages still name this measure.
            notations_.EndMeasure();
            TakeNotationWarnings();
            // Parts share this record, so the largest extent wins. Without divisions nothing has
            // moved the cursor, and HostUnits would divide by zero.
            if (divisions_ > 0) mi.content = std::max<int64_t>(mi.content, HostUnits(furthest));
            if (mi.content > kMaxMeasureLength) return Fail("", "the measure is longer than the host can hold");
        }
        // Clears the place, so that later messages do not name a part that is already finished.
        part_ = pugi::xml_node();
        measureIndex_ = 0;
        return {};
    }

    // The entry that a <chord/> note joins.
    struct Last {
        // The entry is kept as frame and index instead of a pointer, because its vector may move
        // when more entries are added.
        bool have = false;
        FrameId frame{};
        size_t index = 0;
        bool grace = false;
    };

    // A missing element reads as an empty text and is refused like a bad number, so callers that
    // allow it to be absent test for it first.
    Result<int16_t> Octave(pugi::xml_node parent, const char* name) {
        long long octave = 0;
        if (!ParseInt(parent.child_value(name), &octave) || octave < 0 || octave > 9)
            return Fail("", std::string("a <") + name + "> of \"" + Trimmed(parent.child_value(name)) + "\" (0 to 9)");
        return int16_t(octave);
    }

    // Handles one <note> element: pitch, then either joining a chord or finding a layer, then
    // length, tuplet and the new entry. The cursor moves at the very end and not for chord or
    // grace notes, so the file's order alone sets the times.
    Done ReadNote(pugi::xml_node note, int staves, std::vector<std::map<std::string, int>>& voices, int64_t& cursor,
                  int64_t& furthest, Last& last) {
        const bool grace = bool(note.child("grace"));
        const bool chord = bool(note.child("chord"));
        pugi::xml_node rest = note.child("rest");

        long long staff = 1;
        if (note.child("staff") && (!ParseInt(note.child_value("staff"), &staff) || staff < 1 || staff > staves)) {
            // Other readers put it on the part's last staff. One warning for each staff named
            // in a part: a part whose <staves> is wrong would otherwise warn at every note.
            const std::string named = Trimmed(note.child_value("staff"));
            if (missingStaves_.insert(named).second)
                Warn("", "a note names staff \"" + named + "\", the part has " + std::to_string(staves) +
                             "; read on staff " + std::to_string(staves) + " (and so are its later notes on it)");
            staff = staves;
        }
        // Notes without a <voice> share the layer of voice "1" on their staff.
        std::string voice = Trimmed(note.child_value("voice"));
        if (voice.empty()) voice = "1";

        int16_t displacement = 0, alter = 0;
        if (!rest) {
            pugi::xml_node pitch = note.child("pitch");
            pugi::xml_node unpitched = note.child("unpitched");
            std::string step;
            int octave = 4;
            if (pitch) {
                step = Trimmed(pitch.child_value("step"));
                Result<int16_t> read = Octave(pitch, "octave");
                if (!read) return read.TakeError();
                octave = *read;
                if (pitch.child("alter")) {
                    double a = 0;
                    // ParseNumber lets "nan" through, and a NaN passes both range comparisons, so
                    // it needs the isfinite test.
                    if (!ParseNumber(pitch.child_value("alter"), &a) || !std::isfinite(a) || a < -12 || a > 12)
                        return Fail(
                            "", "an <alter> of \"" + Trimmed(pitch.child_value("alter")) + "\" (-12 to 12 semitones)");
                    // The host takes whole semitones here. Halves round away from zero: 0.5
                    // becomes 1 and -1.5 becomes -2.
                    alter = int16_t(std::lround(a));
                }
            } else if (unpitched) {
                step = Trimmed(unpitched.child_value("display-step"));
                if (unpitched.child("display-octave")) {
                    Result<int16_t> read = Octave(unpitched, "display-octave");
                    if (!read) return read.TakeError();
                    octave = *read;
                }
                // An unpitched note without a step goes on B; with no octave given either, that is
                // B4, displacement 6.
                if (step.empty()) step = "B";
            } else {
                return Fail("", "a note with neither <pitch>, <unpitched> nor <rest>");
            }
            if (!StepToDisplacement(step, octave, &displacement))
                return Fail("", "a note with the step \"" + step + "\"");
        }

        // Adds a note record to the last entry and returns before any duration is read, so the
        // chord note's own <duration> does not move the cursor. Its <staff> and <voice> do not
        // choose the place either; it goes where the first note went.
        if (chord && !rest) {
            if (!last.have || last.grace != grace) return Fail("", "a <chord/> note without a note before it");
            EXENTRY& e = d_.frames[last.frame].entries[last.index];
            if (!(e.flags & FX_ENTRY_NOTE)) return Fail("", "a <chord/> note after a rest");
            if (e.noteCount >= FX_MAX_NOTES) return Fail("", "a chord of more than 12 notes");
            // Note IDs count from 1 within the entry: the first note gets 1 when the entry is
            // made, and the third note of the chord gets 3.
            e.notes[e.noteCount] = MakeNoteRecord(displacement, alter, int16_t(e.noteCount + 1));
            ++e.noteCount;
            notations_.ChordNote(note, e.entryNumber);
            // The list for an entry keeps one offset for each of its <note> elements in file
            // order, in step with the note records.
            s_.noteNodes[uint32_t{e.entryNumber}].push_back(size_t(note.offset_debug()));
            return {};
        }

        auto& staffVoices = voices[size_t(staff - 1)];
        auto found = staffVoices.find(voice);
        int layer = 0;
        if (found != staffVoices.end()) {
            layer = found->second;
        } else {
            // Layers are handed out in the order the voices first appear on a staff, whatever
            // their names. If staff 1 starts with voice "1" and staff 2 with voice "5", both
            // voices get layer 0.
            if (int(staffVoices.size()) >= kMaxLayers)
                return Fail("", "staff " + std::to_string(staff) + " has more than " + std::to_string(kMaxLayers) +
                                    " voices (voice \"" + voice + "\")");
            layer = int(staffVoices.size());
            staffVoices[voice] = layer;
            layers_ = std::max(layers_, layer + 1);
        }

        // A grace note has no duration to read, so the unit has to be made sure of here, before
        // HostUnits divides by it.
        if (grace) NeedDivisions("a grace note");
        int64_t duration = 0;
        if (!grace) {
            Result<int64_t> read = Duration(note, rest ? "a rest" : "a note");
            if (!read) return read.TakeError();
            duration = *read;
        }
        const int64_t start = HostUnits(cursor);
        // The length is the difference of two rounded totals, so the entry ends exactly where the
        // next one in the voice starts.
        const int64_t length = grace ? 0 : HostUnits(cursor + duration) - start;
        if (start > kMaxPosition) return Fail("", "a note or rest starts later in its measure than the host can hold");
        // The entry holds its duration in 16 bits. At 1024 to the quarter, 32 quarters make 32768
        // units and are one too many.
        if (length > 32767) return Fail("", "a note or rest too long for the host (more than 32767 units)");
        // At 10000 divisions a first note of duration 1 is about 0.1 unit and rounds to nothing. A
        // note whose <duration> is itself 0 is let through with no length.
        if (!grace && duration > 0 && length == 0)
            return Fail("", "a note or rest shorter than the host's smallest unit");

        // Inside a tuplet the entry holds its written duration: the value of its <type> and
        // <dot>s when that sounds what its duration says within a division (durations of
        // triplets are rounded to whole divisions: 85, 85, 86 at 256 to the quarter), else
        // what it sounds times the actual/normal ratio of its time modification.
        int64_t written = length;
        int32_t actual = 0, normal = 0;
        Result<bool> modified = ScoreNotations::TimeModification(note, &actual, &normal);
        if (!modified) return Fail("", modified.error());
        if (*modified && !grace) {
            // num / den is the written length in host units, kept as a fraction for the comparison
            // below. For 85 divisions at 256 to the quarter in 3:2 that is 261120 / 512 = 510.
            const int64_t num = duration * 1024 * actual, den = unit_ * normal;
            written = (num + den / 2) / den;
            int dots = 0;
            for (pugi::xml_node d = note.child("dot"); d; d = d.next_sibling("dot")) ++dots;
            const int64_t typed = ScoreNotations::ValueUnits(Trimmed(note.child_value("type")), dots);
            // The type's value is taken when it lies less than one file division from the stated
            // duration. With 512 units for the type, the 85 divisions above differ by 512 * 512 -
            // 261120 = 1024, under the bound of 3072, so 512 replaces 510.
            if (typed > 0 && std::abs(typed * den - num) < perDivision_ * 1024 * actual) written = typed;
        }
        // The collector is told the number this entry will get further down, so nothing between
        // here and there may take a number from nextEntryNumber.
        Result<bool> inTuplet = notations_.Note(note, int(staff), voice, d_.nextEntryNumber, grace, written);
        TakeNotationWarnings();
        if (!inTuplet) return Fail("", inTuplet.error());
        // A time modification alone does not change the entry: outside a tuplet it keeps the
        // length that sounds.
        const int64_t held = *inTuplet ? written : length;
        if (held > 32767)
            return Fail("", "a note or rest in a tuplet written too long for the host (more than 32767 units)");
        if (held == 0 && length > 0)
            return Fail("", "a note or rest in a tuplet shorter than the host's smallest unit");

        // Starts with no flags and no notes. The three kinds of rest set below are the ones
        // StateOf tells apart, so the two have to change together.
        EXENTRY e{};
        e.position = int32_t(start);
        e.duration = int16_t(held);
        RestSource source;
        if (rest) {
            Result<RestSource> at = RestAt(note, rest);
            if (!at) return at.TakeError();
            source = std::move(*at);
            // Hiding comes before placing, so a hidden rest with a display-step is stored as
            // concealed. The places of its elements in the file are still kept in source.
            if (source.hidden) {
                e.noteCount = 1;
                e.notes[0] = MakeNoteRecord(kConcealedDisplacement, 0, kConcealedNoteId);
                source.state = RestState::Concealed;
            } else if (!Trimmed(rest.child_value("display-step")).empty()) {
                const std::string step = Trimmed(rest.child_value("display-step"));
                int16_t place = 0;
                // Once a display-step is given the octave is required: a missing one reads as
                // empty and ends the import.
                Result<int16_t> octave = Octave(rest, "display-octave");
                if (!octave) return octave.TakeError();
                if (!StepToDisplacement(step, *octave, &place))
                    return Fail("", "a rest with display-step \"" + step + "\"");
                e.noteCount = 1;
                e.notes[0] = MakeNoteRecord(place, 0, 1);
                source.state = RestState::Placed;
            } else {
                e.flags = FX_ENTRY_FLOATING_REST;
                source.state = RestState::Floating;
            }
        } else {
            e.flags = FX_ENTRY_NOTE;
            e.noteCount = 1;
            e.notes[0] = MakeNoteRecord(displacement, alter, 1);
        }
        e.entryNumber = d_.nextEntryNumber++;

        const FrameId frame{int16_t(firstStaff_ + staff - 1), int16_t(measureIndex_), int16_t(layer)};
        // The frame comes into being with its first entry, so a layer with nothing in a measure
        // has no frame there.
        std::vector<EXENTRY>& entries = d_.frames[frame].entries;
        if (entries.size() >= kMaxFrameEntries)
            return Fail("", "voice \"" + voice + "\" on staff " + std::to_string(staff) + " has more than " +
                                std::to_string(kMaxFrameEntries) + " entries in the measure, more than the host holds");
        entries.push_back(e);
        // Entry numbers only grow during the import, so the end of the map is the right hint and
        // the insertion needs no search.
        if (rest) s_.rests.emplace_hint(s_.rests.end(), uint32_t{e.entryNumber}, std::move(source));
        s_.noteNodes.emplace_hint(s_.noteNodes.end(), uint32_t{e.entryNumber},
                                  std::vector<size_t>{size_t(note.offset_debug())});
        // A rest clears this, so a <chord/> note right after a rest is an error and does not join
        // an older note.
        last.have = !rest;
        if (!rest) {
            last.frame = frame;
            last.index = entries.size() - 1;
            last.grace = grace;
        }
        if (!grace) {
            // Moves by the exact duration from the file, not by the rounded or written length, so
            // rounding does not build up and tuplets keep their sounding time.
            cursor += duration;
            furthest = std::max(furthest, cursor);
        }
        return {};
    }

    // Where the rest's <note> element keeps what an export may change, as places in the file.
    Result<RestSource> RestAt(pugi::xml_node note, pugi::xml_node rest) {
        // The scanning works on offsets in the UTF-8 text, but what is stored goes through ToFile,
        // which gives bytes of the file in its own encoding and with its byte order mark. The two
        // kinds must not be mixed.
        RestSource r;
        Result<size_t> noteOpenAt = Scanner::Open(note);
        if (!noteOpenAt) return noteOpenAt.TakeError();
        const size_t noteOpen = *noteOpenAt;
        const size_t noteClose = scan_.TagClose(noteOpen);
        Span printObject;
        if (scan_.Attribute(noteOpen, noteClose, "print-object", &printObject)) {
            r.printObject = Span{map_.ToFile(printObject.begin), map_.ToFile(printObject.end)};
            // Just the value "no" hides the rest. Any other value still has its span recorded.
            r.hidden = std::strcmp(note.attribute("print-object").value(), "no") == 0;
        }
        r.noteTagClose = map_.ToFile(noteClose);
        Result<size_t> restOpen = Scanner::Open(rest);
        if (!restOpen) return restOpen.TakeError();
        const size_t restClose = scan_.TagClose(*restOpen);
        r.restEmpty = scan_.EmptyTag(restClose);
        // For an empty tag the place is that of the slash: in <rest/> starting at 0 the '>' is at
        // 6 and 5 is stored. Otherwise it is that of the '>' itself.
        r.restTagClose = map_.ToFile(r.restEmpty ? restClose - 1 : restClose);
        for (pugi::xml_node c = rest.first_child(); c; c = c.next_sibling()) {
            const bool place = c.type() == pugi::node_element && (std::strcmp(c.name(), "display-step") == 0 ||
                                                                  std::strcmp(c.name(), "display-octave") == 0);
            if (!place) {
                // Any other child, a comment included, shows that the rest holds more than its
                // place on the staff.
                r.onlyPlace = false;
                continue;
            }
            Result<size_t> open = Scanner::Open(c);
            if (!open) return open.TakeError();
            // The white space before the element belongs to its span, so that cutting it leaves no
            // blank line. The floor is the first byte after the rest's start tag, and a span stops
            // at the '>' of the element before it, so spans do not overlap.
            const size_t begin = scan_.SpaceBefore(*open, restClose + 1);
            Result<size_t> end = scan_.End(c);
            if (!end) return end.TakeError();
            r.place.push_back(Span{map_.ToFile(begin), map_.ToFile(*end)});
        }
        Result<size_t> restEnd = scan_.End(rest);
        if (!restEnd) return restEnd.TakeError();
        r.restEnd = map_.ToFile(*restEnd);
        return r;
    }

    // The ID is stored twice, in noteID and in the upper half of noteFlags, so the two have to be
    // set together. The cast to 16 bits without sign keeps a negative ID from spreading ones over
    // the upper bits; an ID of 3 gives 0x30000 before the mask.
    static EXNOTE MakeNoteRecord(int16_t displacement, int16_t raiseLower, int16_t noteID) {
        EXNOTE n{};
        n.displacement = displacement;
        n.raiseLower = raiseLower;
        n.noteID = noteID;
        n.noteFlags = FX_NOTE_CREATED | ((uint32_t(uint16_t(noteID)) << 16) & FX_NOTE_ID_COPY);
        return n;
    }

    Score& s_;
    Document& d_;
    pugi::xml_document& xml_;
    Scanner scan_;
    OffsetMap map_;
    // Part id to trimmed name, from the part list. A part that is not listed there has an empty
    // name.
    std::map<std::string, std::string> partNames_;
    std::vector<MeasureInfo> measures_;
    MeasureAttributes attributes_;  // keys, times, barlines and clefs
    StaffAttributes staves_;        // staff names, transpositions and note pitches
    ScoreMarks marks_;              // measure numbers, words and rehearsal marks
    ScoreNotations notations_;      // articulations and tuplets
    // Empty outside a part; Where then names the file alone.
    pugi::xml_node part_;
    pugi::xml_node measure_;
    // Counts from 1 by position, not by the written number, and is 0 outside the measures of a
    // part.
    int measureIndex_ = 0;
    int firstStaff_ = 1;  // staff number of the part's first staff
    int layers_ = 4;
    // 0 until the part gives its divisions; it then lasts through the later measures.
    int divisions_ = 0;
    int64_t unit_ = 0;                     // the measure's cursor units per quarter
    int64_t perDivision_ = 1;              // cursor units per division of the file
    std::set<std::string> missingStaves_;  // staves that notes of the part name but it lacks
};

// Line ends are kept as they are (no parse_eol), so positions are those of the file. White
// space between elements is not kept (nothing is written from the tree), and an element's only
// text is kept in the element itself: both spare nodes, which are most of the tree's memory.
// References are replaced afterwards (ExpandTexts), so that the DOCTYPE's entities are known.
constexpr unsigned kParseOptions =
    (pugi::parse_full | pugi::parse_embed_pcdata) & ~unsigned(pugi::parse_eol | pugi::parse_escapes);

// An element that gives one attribute twice is not well-formed XML, which the parser does not
// check. The tree is walked without recursion.
Done CheckAttributes(pugi::xml_document& xml, Score& score, const char* text, size_t size) {
    std::unordered_set<std::string> names;
    pugi::xml_node node = xml.first_child();
    while (node) {
        // An element with fewer than two attributes cannot repeat one, so the set is used just
        // where it is needed.
        if (node.type() == pugi::node_element && node.first_attribute() && node.first_attribute().next_attribute()) {
            names.clear();
            for (pugi::xml_attribute a : node.attributes())
                if (!names.insert(a.name()).second) {
                    Result<size_t> open = Scanner::Open(node);
                    if (!open) return open.TakeError();
                    OffsetMap map(text, size, score.bom, score.encoding);
                    return Fail(Printable(score.path + ": not well-formed XML at byte " +
                                          std::to_string(map.ToFile(*open)) + ": the element <" + node.name() +
                                          "> gives the attribute \"" + a.name() + "\" twice"));
                }
        }
        // Children come first, then the next sibling, else the nearest ancestor that has one.
        // Climbing past the document's root gives an empty node, which ends the loop.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return {};
}

// Replaces the references in every text and attribute value of the tree: the predefined
// entities, character references and the entities the DOCTYPE declares. A character reference
// to a character XML forbids is not well-formed XML.
Done ExpandTexts(pugi::xml_document& xml, Score& score, const char* text, size_t size) {
    // Takes an offset in the UTF-8 text and reports the byte of the file. The map is built here
    // because only a failure needs it.
    auto fail = [&](size_t at, const std::string& what) {
        OffsetMap map(text, size, score.bom, score.encoding);
        return Fail(
            Printable(score.path + ": not well-formed XML at byte " + std::to_string(map.ToFile(at)) + ": " + what));
    };
    std::string reference;
    // Looks at the raw text, before the tree is changed, so the place it reports is that of the
    // reference itself.
    const size_t forbidden = ForbiddenCharacterReference(text, size, &reference);
    if (forbidden != std::string::npos)
        return fail(forbidden, "the character reference " + reference + " names no character XML allows");
    // Without an ampersand there is nothing to replace, and the walk over the tree is saved.
    if (!std::memchr(text, '&', size)) return {};
    Entities entities;
    for (pugi::xml_node n = xml.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype) entities = InternalEntities(n.value());
    // One budget is handed to every call, so it covers the expansions of the whole file together
    // and not each value for itself.
    size_t budget = kEntityBudget;
    std::string expanded, error;
    // Whether `value` had references (then `expanded` holds it without them); an error names
    // the node's place.
    auto expand = [&](pugi::xml_node node, const char* value, bool* changed) -> Done {
        *changed = std::strchr(value, '&') != nullptr;
        if (!*changed) return {};
        expanded.clear();
        if (ExpandReferences(value, entities, &budget, &expanded, &error)) return {};
        const ptrdiff_t at = node.offset_debug();
        return fail(at < 0 ? 0 : size_t(at), error);
    };
    bool changed = false;
    pugi::xml_node node = xml.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            for (pugi::xml_attribute a : node.attributes()) {
                if (Done done = expand(node, a.value(), &changed); !done) return done;
                // The tree makes its own copy, so the shared buffer can be used again for the next
                // value.
                if (changed) a.set_value(expanded.c_str());
            }
            // An element's only text is kept in the element itself.
            if (Done done = expand(node, node.value(), &changed); !done) return done;
            // The parser's set_value refuses elements, so embedded text has to be replaced through
            // text().
            if (changed) node.text().set(expanded.c_str());
        } else if (node.type() == pugi::node_pcdata) {
            // CDATA does not get here, because an ampersand in it is plain text.
            if (Done done = expand(node, node.value(), &changed); !done) return done;
            if (changed) node.set_value(expanded.c_str());
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return {};
}

std::string ZipError(zip_t* archive) { return zip_strerror(archive); }

// Reads one entry whole. The size stated in the archive is checked against the limit before memory
// is taken, and the data then has to match that size exactly.
Result<std::string> ReadArchiveEntry(zip_t* archive, const std::string& name, size_t limit) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.c_str(), 0, &st) != 0) return Fail(ZipError(archive));
    if (!(st.valid & ZIP_STAT_SIZE)) return Fail("its size is not given");
    if (st.size > limit)
        return Fail("it expands to " + std::to_string(st.size) + " bytes, more than the limit of " +
                    std::to_string(limit >> 20) + " MiB");
    zip_file_t* f = zip_fopen(archive, name.c_str(), 0);
    if (!f) return Fail(ZipError(archive));
    std::string bytes;
    try {
        bytes.assign(size_t(st.size), '\0');
    } catch (...) {
        zip_fclose(f);
        throw;
    }
    const zip_int64_t got = st.size ? zip_fread(f, &bytes[0], st.size) : 0;
    // The checksum is checked where the entry's data ends, which one read more reaches.
    char after;
    // Reading past the last byte should give 0. A positive count means more data than stated, and
    // a negative one an error such as a wrong checksum.
    const zip_int64_t more = got == zip_int64_t(st.size) ? zip_fread(f, &after, 1) : 0;
    std::string why;
    if (got != zip_int64_t(st.size)) why = got < 0 ? zip_file_strerror(f) : "it is shorter than its directory says";
    if (more != 0) why = more < 0 ? zip_file_strerror(f) : "it is longer than its directory says";
    // The reason was copied into `why` before this, since the library's text belongs to the open
    // entry.
    zip_fclose(f);
    if (!why.empty()) return Fail(why);
    return bytes;
}

// The score inside an .mxl, and the name of its entry.
struct ArchivedScore {
    std::string xml, entryName;
};

// The score inside an .mxl: the first rootfile named by META-INF/container.xml, else the
// first .musicxml/.xml file outside META-INF.
Result<ArchivedScore> ReadArchive(const std::string& path, const std::string& archiveBytes) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells the library not to free the buffer, and it does not copy it either, so
    // archiveBytes has to stay in place until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &ze);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr;
    if (!archive) {
        Error error = Fail(path + ": not a readable .mxl archive (" + zip_error_strerror(&ze) + ")");
        // An archive that opens takes over the source, but after a failed open it still belongs to
        // the caller.
        if (source) zip_source_free(source);
        zip_error_fini(&ze);
        return error;
    }
    zip_error_fini(&ze);
    struct Closer {
        zip_t* a;
        // Closes the archive without writing anything, on every way out of the function from here
        // on.
        ~Closer() { zip_discard(a); }
    } closer{archive};
    std::string name;
    // A container that is missing, unreadable or names nothing is not an error: the name stays
    // empty and the search below takes over.
    if (zip_name_locate(archive, "META-INF/container.xml", 0) >= 0) {
        if (Result<std::string> container = ReadArchiveEntry(archive, "META-INF/container.xml", size_t(1) << 20)) {
            pugi::xml_document c;
            if (c.load_buffer(container->data(), container->size()))
                name = c.child("container").child("rootfiles").child("rootfile").attribute("full-path").value();
        }
    }
    if (name.empty()) {
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n && name.empty(); ++i) {
            const char* entry = zip_get_name(archive, zip_uint64_t(i), 0);
            if (!entry) continue;
            const std::string e = entry;
            // rfind with position 0 can match at the very start alone, so this tests for the
            // prefix.
            if (e.rfind("META-INF/", 0) == 0) continue;
            const size_t dot = e.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : e.substr(dot);
            if (ext == ".musicxml" || ext == ".xml") name = e;
        }
    }
    if (name.empty())
        return Fail(Printable(path + ": the .mxl archive holds no score (no rootfile, no .musicxml or .xml file)"));
    Result<std::string> xml = ReadArchiveEntry(archive, name, kMaxScoreBytes);
    if (!xml)
        return Fail(Printable(path + ": cannot read the score \"" + name + "\" in the .mxl archive: " + xml.error()));
    return ArchivedScore{std::move(*xml), name};
}

}  // namespace

// Starts the score afresh, except for the archive fields, which Load sets before the call. The
// score takes over the text, and for UTF-8 input the parser and scanner read it right there, so it
// must not change during the import.
Done Import(std::string xmlText, const std::string& name, Score& score, Document& document) {
    score.path = name;
    score.text = std::move(xmlText);
    score.rests.clear();
    score.noteNodes.clear();
    score.staves.clear();
    score.measureNumbers.clear();
    score.warnings.clear();
    score.layers = 4;
    score.encoding = DetectEncoding(score.text, &score.bom);
    if (score.text.size() > kMaxScoreBytes)
        return Fail(Printable(name + ": larger than the limit of " + std::to_string(kMaxScoreBytes >> 20) + " MiB"));
    // The parser reads UTF-8; the places it gives are mapped back to the file's bytes.
    std::string converted;
    if (score.encoding != Encoding::Utf8) converted = ToUtf8(score.text, score.bom, score.encoding);
    // The byte order mark is left out of what is parsed, so the parser's offsets start after it;
    // OffsetMap gets its length to turn them into places in the file.
    const char* text = score.encoding == Encoding::Utf8 ? score.text.data() + score.bom : converted.data();
    const size_t size = score.encoding == Encoding::Utf8 ? score.text.size() - score.bom : converted.size();
    pugi::xml_document xml;
    // load_buffer parses a copy of its own, so `text` stays as it was and the scanner can read it
    // next to the tree.
    const pugi::xml_parse_result parsed = xml.load_buffer(text, size, kParseOptions, pugi::encoding_utf8);
    // Running out of memory says nothing about the file, so it is thrown instead of being reported
    // as bad XML.
    if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!parsed) {
        OffsetMap map(text, size, score.bom, score.encoding);
        return Fail(Printable(name + ": not well-formed XML at byte " +
                              std::to_string(map.ToFile(size_t(parsed.offset))) + ": " + parsed.description()));
    }
    if (Done checked = CheckAttributes(xml, score, text, size); !checked) return checked;
    // From here on the tree holds expanded texts while `text` still has the references, so the
    // source places have to be taken from `text`.
    if (Done expanded = ExpandTexts(xml, score, text, size); !expanded) return expanded;
    if (Done read = Importer(score, document, xml, text, size).Run(); !read) return read;
    // The tree and the converted text are dropped once the Importer is gone, as it reads both. The
    // swap gives the string's memory back, which clear would not do.
    xml.reset();
    std::string().swap(converted);
#ifdef __GLIBC__
    // The tree's pages lie between blocks that stay; hand them back to the system now, so the
    // export does not add to them.
    malloc_trim(0);
#endif
    return {};
}

Done Load(const std::string& path, Score& score, Document& document) {
    Result<std::string> bytes = ReadFileLimited(path, kMaxScoreBytes);
    if (!bytes) return Fail(Printable(bytes.error()));
    // The first four bytes decide, not the file's name, so an archive with any extension is
    // unpacked.
    score.compressed = bytes->size() >= 4 && bytes->compare(0, 4, "PK\x03\x04") == 0;
    score.archiveEntry.clear();
    score.archive.clear();
    if (score.compressed) {
        Result<ArchivedScore> archived = ReadArchive(path, *bytes);
        if (!archived) return archived.TakeError();
        score.archiveEntry = std::move(archived->entryName);
        // The archive's bytes are kept in the score, and the XML takes their place in `bytes`.
        // Both are swaps, so no large copy is made. ReadArchive has closed the archive by now and
        // no longer needs the buffer.
        score.archive.swap(*bytes);
        bytes->swap(archived->xml);
    }
    return Import(std::move(*bytes), path, score, document);
}

}  // namespace musicxml
}  // namespace host
