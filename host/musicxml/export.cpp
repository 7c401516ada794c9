/*
 * Writes a changed document back into the text its score was read from, by patching byte ranges of
 * that text and leaving the rest as it was. MakePlan compares the document with the one first read
 * and collects edits and refusals; rest edits are file offsets from the start, while the other
 * planners work on UTF-8 text and have their offsets mapped to the file. Apply then copies the
 * text with the sorted edits put in. Output stops on any refusal and otherwise gives bare XML or a
 * zip archive, and Save hands those bytes to WriteFileSafely, which puts them in place by renaming
 * a temporary file.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "host/musicxml/export_plan.h"
#include "host/musicxml/musicxml.h"
#include "host/musicxml/text.h"

namespace host {
namespace musicxml {

namespace {

// The display place of a displacement; false when no display-octave 0..9 can write it.
bool DisplayPlace(int displacement, char* step, int* octave) {
    static const char kSteps[] = "CDEFGAB";
    // Displacement 0 is C4, and four octaves of seven steps lie below it: 0 gives d = 28, so step
    // C and octave 4, while -1 gives d = 27, so step B and octave 3.
    const int d = displacement + 28;  // steps above C0
    // The remainder of a negative number is negative in C++, so 7 is added before the second
    // remainder. For d = -1 this gives step 6 and octave -1, which the range check then turns
    // down.
    const int s = ((d % 7) + 7) % 7;
    *octave = (d - s) / 7;
    *step = kSteps[s];
    // The outputs are set even when the answer is false, so a caller has to look at the answer
    // first. The displacements that pass are -28 (C0) to 41 (B9).
    return *octave >= 0 && *octave <= 9;
}

// One rest to be written: where it is in the file, and the record that gives its state.
struct Pending {
    // Both pointers lead into the score and the document, so a Pending is good for as long as
    // those two stay unchanged.
    const RestSource* source;
    const EXENTRY* entry;
    FrameId frame;
};

// The rests the next export writes: those whose state differs from the file's, placed rests
// moved to another place, and those a command went over, in the order of the file.
std::vector<Pending> RestsToWrite(const Score& score, const Document& document, const Document& original,
                                  const std::set<FrameId>& voices) {
    // Rests of the document as read, by entry number. They are needed to notice a placed rest that
    // is still placed but at another displacement, which its state alone does not show.
    std::map<uint32_t, const EXENTRY*> before;
    for (const auto& f : original.frames)
        for (const EXENTRY& e : f.second.entries)
            if (!(e.flags & FX_ENTRY_NOTE)) before.emplace(uint32_t{e.entryNumber}, &e);
    std::vector<Pending> out;
    for (const auto& f : document.frames)
        for (const EXENTRY& e : f.second.entries) {
            if ((e.flags & FX_ENTRY_NOTE) || voices.count(f.first)) continue;  // a rewritten voice: its own writer
            auto found = score.rests.find(uint32_t{e.entryNumber});
            if (found == score.rests.end()) continue;
            const RestSource& source = found->second;
            const RestState state = StateOf(e);
            // A rest a command went over is written even if its state came out the same; AddEdits
            // then decides what text, if any, has to change.
            bool write = source.selected || state != source.state;
            if (!write && state == RestState::Placed) {
                auto was = before.find(uint32_t{e.entryNumber});
                // Without a note record in the old entry there is no old place to compare with, so
                // noteCount is checked before notes[0] is read.
                write = was != before.end() && was->second->noteCount >= 1 &&
                        was->second->notes[0].displacement != e.notes[0].displacement;
            }
            if (write) out.push_back(Pending{&source, &e, f.first});
        }
    // The document holds its rests by frame, which is not the order of the file, so the end of
    // each <note> tag serves as the sort key.
    std::sort(out.begin(), out.end(),
              [](const Pending& a, const Pending& b) { return a.source->noteTagClose < b.source->noteTagClose; });
    return out;
}

// Makes two independent changes to one rest: the print-object attribute follows whether it is
// concealed, and the display-step and display-octave elements follow whether it is placed. Each is
// compared with what the file has, so a rest that already agrees on both gets no edit unless it is
// placed, in which case its place is written anew.
void AddEdits(const RestSource& r, const EXENTRY& e, std::vector<Edit>& edits) {
    const RestState state = StateOf(e);
    std::string place;
    if (state == RestState::Placed) {
        char step = 'C';
        int octave = 0;
        // Leaves before any edit is made. MakePlan runs the same test beforehand and refuses such
        // a rest by name, so the change does not go missing silently.
        if (!DisplayPlace(e.notes[0].displacement, &step, &octave)) return;
        place = std::string("<display-step>") + step + "</display-step><display-octave>" + std::to_string(octave) +
                "</display-octave>";
    }
    // print-object="no" exactly when concealed.
    if (state == RestState::Concealed && !r.hidden) {
        // An attribute already in the tag, such as print-object="yes", is replaced, because a
        // second one of the same name would make the XML malformed. Otherwise the new one goes in
        // just before the tag closes.
        if (r.printObject.end > r.printObject.begin)
            edits.push_back(Edit{r.printObject.begin, r.printObject.end, " print-object=\"no\""});
        else
            edits.push_back(Edit{r.noteTagClose, r.noteTagClose, " print-object=\"no\""});
    } else if (state != RestState::Concealed && r.hidden) {
        // The replacement brings its own leading space when it is written, so taking the attribute
        // out needs no other text in its stead.
        edits.push_back(Edit{r.printObject.begin, r.printObject.end, ""});
    }
    // The display place exactly when placed.
    if (state != RestState::Placed) {
        if (r.place.empty()) return;
        if (r.onlyPlace) {
            edits.push_back(Edit{r.restTagClose, r.restEnd, "/>"});  // <rest ...></rest> becomes <rest .../>
        } else {
            // The <rest> holds something besides its place, so its tags stay and just the place
            // elements are cut out.
            for (const Span& s : r.place) edits.push_back(Edit{s.begin, s.end, ""});
        }
        return;
    }
    // An empty <rest/> has no inside to insert into: everything from the tag's close is replaced,
    // so <rest/> becomes <rest>, the place and </rest>.
    if (r.restEmpty) {
        edits.push_back(Edit{r.restTagClose, r.restEnd, ">" + place + "</rest>"});
    } else if (r.onlyPlace) {
        edits.push_back(Edit{r.restTagClose + 1, r.restEnd, place + "</rest>"});
    } else {
        for (const Span& s : r.place) edits.push_back(Edit{s.begin, s.end, ""});
        edits.push_back(Edit{r.restTagClose + 1, r.restTagClose + 1, place});
    }
}

// Lowers the case of the end of s but not of the suffix, so the suffix must be given in lower
// case: "Song.MXL" matches ".mxl".
bool HasSuffix(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    std::string tail = s.substr(s.size() - suffix.size());
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == suffix;
}

// The folder part of a path in a form that can be followed by "/" and a name: "a/b" gives "a",
// "/b" gives "/", and a bare "b" gives ".".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string SystemError(int code) { return std::strerror(code); }

// A temporary file beside the target, removed unless it was renamed into place.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        // Runs on every early return of WriteFileSafely, so a write that fails halfway leaves no
        // temporary file behind.
        if (fd_ >= 0) close(fd_);
        if (!name_.empty()) unlink(name_.c_str());
    }
    bool Open(const std::string& target) {
        const size_t slash = target.rfind('/');
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        // The file has to be in the target's own folder: rename cannot move a file from one file
        // system to another.
        std::string pattern = Folder(target) + "/." + base + ".XXXXXX";
        // mkstemp writes the chosen name over the six X characters, so it needs a writable buffer
        // that ends in a null character.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd_ = mkstemp(buf.data());
        if (fd_ < 0) return false;
        name_ = buf.data();
        return true;
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    bool Close() {
        const int rc = close(fd_);
        // Forgotten even if close reported an error, so that the destructor does not close the
        // same number again, which might by then belong to another file.
        fd_ = -1;
        return rc == 0;
    }
    // With no name the destructor removes nothing. To be called once the rename has succeeded.
    void Keep() { name_.clear(); }

private:
    int fd_ = -1;
    std::string name_;
};

// write may take fewer bytes than it was given, so the loop goes on from where it stopped, and a
// call broken off by a signal is repeated. On false errno tells the reason.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write of nothing sets no error, and the callers put errno into their message, so
            // one is set here.
            if (w == 0) errno = EIO;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

const char kContainer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container>\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"score.musicxml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

// Adds an entry, or replaces the one of that name. libzip reads the data as late as zip_close, so
// it is given a copy of its own, which it frees itself once the source has been made.
bool AddToArchive(zip_t* archive, const std::string& name, const std::string& bytes, bool store) {
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // asked for.
    void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!copy) return false;
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* src = zip_source_buffer(archive, copy, bytes.size(), 1);
    if (!src) {
        std::free(copy);
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // After a failed add the source still belongs to this function; freeing it frees the
        // copied bytes too. After a successful add it belongs to the archive.
        zip_source_free(src);
        return false;
    }
    if (store && zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) return false;
    return true;
}

// The archive built in memory: the original one with the score replaced, or a new one.
Result<std::string> Archive(const Score& score, const std::string& xml) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* source = score.compressed
                               ? zip_source_buffer_create(score.archive.data(), score.archive.size(), 0, &ze)
                               : zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!source) {
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return Fail(why);
    }
    // zip_close gives up the archive's hold on the source. The extra reference keeps the source
    // alive after that, so the finished archive can be read from it.
    zip_source_keep(source);
    struct Release {
        zip_source_t* s;
        ~Release() { zip_source_free(s); }
    } release{source};
    zip_t* archive = zip_open_from_source(source, score.compressed ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &ze);
    if (!archive) {
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return Fail(why);
    }
    zip_error_fini(&ze);
    // The entries of a new archive go in with mimetype first and uncompressed, and && stops at the
    // first failure. In an existing archive the score's entry alone is replaced and the others
    // stay.
    const bool added = score.compressed
                           ? AddToArchive(archive, score.archiveEntry, xml, false)
                           : AddToArchive(archive, "mimetype", "application/vnd.recordare.musicxml", true) &&
                                 AddToArchive(archive, "META-INF/container.xml", kContainer, false) &&
                                 AddToArchive(archive, "score.musicxml", xml, false);
    if (!added || zip_close(archive) != 0) {
        // The text of the error belongs to the archive, so it is copied before zip_discard frees
        // it. A failed zip_close leaves the archive open, so it has to be discarded here as well.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        return Fail(why);
    }
    // The source now holds the new archive.
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is used just when libzip marks it as known, since the buffer below is made from it.
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0)
        return Fail(zip_error_strerror(zip_source_error(source)));
    std::string bytes(size_t(st.size), '\0');
    const zip_int64_t got = st.size ? zip_source_read(source, &bytes[0], st.size) : 0;
    zip_source_close(source);
    if (got != zip_int64_t(st.size)) return Fail("the archive could not be read back");
    return bytes;
}

}  // namespace

namespace {

// Every edit of the file that the changes need, in file order, and the changes refused.
struct Plan {
    std::vector<Edit> edits;
    std::vector<std::string> refusals;
};

Plan MakePlan(const Score& score, const Document& document, const Document* original) {
    Plan plan;
    // The document as the score was read, when the caller has not kept it.
    std::unique_ptr<Document> reread;
    // Entries are paired by their numbers, so the comparison needs the document exactly as the
    // score gave it. If the text cannot be read again, that one refusal is the whole plan.
    if (!original) {
        reread = std::make_unique<Document>();
        Score again;
        if (Done read = Import(score.text, score.path, again, *reread); !read) {
            plan.refusals.push_back("the score could not be read again to compare with (" + read.error() + ")");
            return plan;
        }
        original = reread.get();
    }
    const std::set<FrameId> voices = RewrittenVoices(document, *original);
    for (const Pending& p : RestsToWrite(score, document, *original, voices)) {
        char step;
        int octave;
        // Tested here so that a place outside octaves 0 to 9 is refused by measure, staff and
        // layer. The step and octave found are not used; AddEdits works them out again.
        if (StateOf(*p.entry) == RestState::Placed && !DisplayPlace(p.entry->notes[0].displacement, &step, &octave)) {
            plan.refusals.push_back("the rest in measure " + std::to_string(p.frame.measure) + ", staff " +
                                    std::to_string(p.frame.staff) + ", layer " + std::to_string(p.frame.layer + 1) +
                                    " is placed at displacement " + std::to_string(p.entry->notes[0].displacement) +
                                    ", which MusicXML cannot write (display-octave 0 to 9 holds -28 to 41)");
            continue;
        }
        AddEdits(*p.source, *p.entry, plan.edits);
    }
    // The other changes are found in the text the parser read (UTF-8), then placed in the file.
    std::string converted;
    // The reader and the offset map point into this string or straight into the score's text, so
    // both must stay unchanged until the edits have been mapped.
    if (score.encoding != Encoding::Utf8) converted = ToUtf8(score.text, score.bom, score.encoding);
    const char* text = score.encoding == Encoding::Utf8 ? score.text.data() + score.bom : converted.data();
    const size_t size = score.encoding == Encoding::Utf8 ? score.text.size() - score.bom : converted.size();
    const ElementReader xml(text, size);
    std::vector<Edit> edits;
    PlanChanges(score, document, *original, xml, voices, edits, plan.refusals);
    PlanVoiceChanges(score, document, *original, xml, voices, edits, plan.refusals);
    PlanMeasureChanges(score, document, *original, xml, edits, plan.refusals);
    PlanStaffChanges(score, document, *original, xml, edits, plan.refusals);
    PlanArticulationChanges(score, document, *original, xml, edits, plan.refusals);
    PlanTupletChanges(score, document, *original, xml, edits, plan.refusals);
    PlanExpressionChanges(score, document, *original, xml, edits, plan.refusals);
    // Gives the map the starts of the edits in rising order. The sort is stable so that insertions
    // at the same place stay in the order they were planned.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    OffsetMap map(text, size, score.bom, score.encoding);
    for (Edit& e : edits) {
        e.begin = map.ToFile(e.begin);
        e.end = map.ToFile(e.end);
        plan.edits.push_back(std::move(e));
    }
    // Joins the rest edits with the mapped ones. Once they are sorted by start, an overlap
    // anywhere shows up between two neighbours, so comparing each edit with the one before is
    // enough. After an edit of bytes 10 to 20, one that starts at 20 is accepted and one that
    // starts at 15 is refused.
    std::stable_sort(plan.edits.begin(), plan.edits.end(),
                     [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    // Two changes that edit the same bytes cannot both be written; neither is dropped unsaid.
    for (size_t i = 1; i < plan.edits.size(); ++i)
        if (plan.edits[i].begin < plan.edits[i - 1].end)
            plan.refusals.push_back("two changes edit the same part of the file, at byte " +
                                    std::to_string(plan.edits[i].begin) + "; they cannot both be written");
    return plan;
}

// The refusals as one message: each names its measure and staff and what changed.
std::string Refused(const std::vector<std::string>& refusals) {
    // Keeps the message readable: of 25 refusals the first 20 are written out, followed by "; and
    // 5 more".
    constexpr size_t kShown = 20;
    std::string text;
    for (size_t i = 0; i < refusals.size() && i < kShown; ++i) text += (i ? "; " : "") + refusals[i];
    if (refusals.size() > kShown) text += "; and " + std::to_string(refusals.size() - kShown) + " more";
    if (refusals.size() > 1) text = "changes the score cannot be written with: " + text;
    return text;
}

// Needs the edits in file order, as MakePlan leaves them. Replacing bytes 2 to 4 of "abcdef" with
// "X" copies "ab", adds "X", goes on at 4 and ends with "ef".
std::string Apply(const Score& score, const std::vector<Edit>& edits) {
    // Nothing to patch: the file as read, byte for byte.
    if (edits.empty()) return score.text;
    std::string out;
    out.reserve(score.text.size() + edits.size() * 40);
    size_t at = 0;
    for (const Edit& e : edits) {
        if (e.begin < at) continue;  // overlapping edits are refused by MakePlan
        out.append(score.text, at, e.begin - at);
        // Planned texts are UTF-8 and have to be turned into the file's own encoding before they
        // stand among its bytes.
        out += Encoded(e.text, score.encoding);
        at = e.end;
    }
    out.append(score.text, at, std::string::npos);
    return out;
}

}  // namespace

// Makes the same plan as Output and throws the edits away, so it tells beforehand whether a save
// would be refused.
Done CheckExport(const Score& score, const Document& document, const Document* original) {
    const Plan plan = MakePlan(score, document, original);
    if (!plan.refusals.empty()) return Fail(Refused(plan.refusals));
    return {};
}

// Gives the patched text and does not report refusals; a caller who needs to know of them asks
// CheckExport with the same arguments.
std::string Export(Score& score, const Document& document, const Document* original) {
    return Apply(score, MakePlan(score, document, original).edits);
}

Result<std::string> Output(Score& score, const Document& document, const std::string& path, const Document* original) {
    const Plan plan = MakePlan(score, document, original);
    if (!plan.refusals.empty()) return Fail(Refused(plan.refusals));
    std::string xml = Apply(score, plan.edits);
    // The target's name decides the form: a score read from an archive still comes out as bare XML
    // unless the path ends in .mxl.
    if (path == "-" || !HasSuffix(path, ".mxl")) return xml;
    Result<std::string> archive = Archive(score, xml);
    if (!archive) return Fail(path + ": cannot make the .mxl archive (" + archive.error() + ")");
    return archive;
}

Done Save(Score& score, const Document& document, const std::string& path, const Document* original) {
    // All bytes are ready before the target is touched, so a refused change or a failed archive
    // leaves the old file as it was.
    Result<std::string> bytes = Output(score, document, path, original);
    if (!bytes) return bytes.TakeError();
    return WriteFileSafely(path, *bytes);
}

// First settles what would be replaced and whether it may be, then writes and flushes a temporary
// file beside it, and renames that over the target as the last step. A failure before the rename
// leaves the target's content alone. Standard output has no such step, so part of the text may
// already be out when an error is reported.
Done WriteFileSafely(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        if (!WriteAll(STDOUT_FILENO, bytes)) {
            return Fail("standard output: writing failed (" + SystemError(errno) + ")");
        }
        return {};
    }
    // What is replaced: the file itself, or the regular file a symbolic link leads to.
    std::string target = path;
    struct stat st {};
    // lstat looks at the link itself where stat would follow it, so a link can be told from a
    // file.
    bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return Fail(path + ": cannot write the file (" + SystemError(errno) + ")");
    }
    // Renaming onto the link would put a file in its place. The path it leads to becomes the
    // target instead, and stat fills st again with that file's mode, owner and link count for the
    // checks below.
    if (exists && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0) {
            return Fail(path + ": a symbolic link that leads to no file (" + SystemError(errno) + ")");
        }
        target = resolved;
    }
    mode_t mode = 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            return Fail(path + ": is a folder");
        }
        if (!S_ISREG(st.st_mode)) {
            return Fail(path + ": not a regular file (a device, pipe or socket); only regular files are written");
        }
        // Without write permission for anyone the file is read-only, also for a user whom the
        // system would let write it.
        if (access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
            return Fail(path + ": the file is read-only");
        }
        // A rename gives this name a new file, while the other names would go on showing the old
        // content.
        if (st.st_nlink > 1) {
            return Fail(path + ": the file has " + std::to_string(st.st_nlink) +
                        " hard links; replacing it would split them, so it is not written");
        }
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets mode 0644, as if it had been created in the ordinary way.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // The temporary file is named "." + the target's name + ".XXXXXX" in the target's folder; a
    // name too long for that is cut (at a character's start) so that the temporary name stays
    // within the system's limit of a file name.
    std::string tempTarget = target;
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Where NAME_MAX is 255 this leaves 247 bytes: 1 + 247 + 7 = 255.
    constexpr size_t kRoom = NAME_MAX - 8;  // "." before, ".XXXXXX" after
    if (target.size() - nameStart > kRoom) {
        // The first byte to drop. While it is a UTF-8 continuation byte (binary 10xxxxxx) the cut
        // moves back, so a character that would be split is left out whole. The target keeps its
        // full name; just the temporary one is shortened.
        size_t cut = nameStart + kRoom;
        while (cut > nameStart + 1 && (uint8_t(target[cut]) & 0xC0) == 0x80) --cut;
        tempTarget = Folder(target) + "/" + target.substr(nameStart, cut - nameStart);
    }
    TempFile temp;
    if (!temp.Open(tempTarget)) {
        return Fail(path + ": cannot write in the folder \"" + Folder(target) + "\" (" + SystemError(errno) + ")");
    }
    // mkstemp makes a file that its owner alone can read and write, so the old file's mode, or the
    // one worked out for a new file, is set explicitly.
    if (fchmod(temp.fd(), mode) != 0) {
        return Fail(path + ": cannot set the file's mode (" + SystemError(errno) + ")");
    }
    // The temporary file belongs to whoever runs the program. If the old file has another owner or
    // group, these are carried over, and where the system forbids that nothing is replaced.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
        return Fail(path +
                    ": the file belongs to another user; replacing it would change its owner, so it is not written");
    }
    // The data is flushed before the rename, so that after a crash the name does not lead to a
    // file whose content had not reached the disk. Close can report a late write error, so it
    // counts too.
    if (!WriteAll(temp.fd(), bytes) || fsync(temp.fd()) != 0 || !temp.Close()) {
        return Fail(path + ": writing failed (" + SystemError(errno) + ")");
    }
    // Within one folder the rename is a single step: another program that opens the path finds
    // either the old file or the complete new one.
    if (std::rename(temp.name().c_str(), target.c_str()) != 0) {
        return Fail(path + ": cannot write the file (" + SystemError(errno) + ")");
    }
    temp.Keep();
    return {};
}

}  // namespace musicxml
}  // namespace host
