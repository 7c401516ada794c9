#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "host/musicxml/musicxml.h"

namespace host {
namespace musicxml {

namespace {

bool WhitespaceText(pugi::xml_node n) {
    if (n.type() != pugi::node_pcdata) return false;
    for (const char* p = n.value(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

// Removes a child element together with the indentation in front of it.
void RemoveWithIndent(pugi::xml_node parent, pugi::xml_node child) {
    pugi::xml_node before = child.previous_sibling();
    if (before && WhitespaceText(before)) parent.remove_child(before);
    parent.remove_child(child);
}

void RemoveDisplayPlace(pugi::xml_node rest) {
    for (const char* name : {"display-step", "display-octave"})
        while (pugi::xml_node c = rest.child(name)) RemoveWithIndent(rest, c);
    // Only whitespace left: write the element empty.
    bool onlyWhitespace = true;
    for (pugi::xml_node c : rest.children())
        if (!WhitespaceText(c)) onlyWhitespace = false;
    if (onlyWhitespace)
        while (rest.first_child()) rest.remove_child(rest.first_child());
}

void ShowObject(pugi::xml_node note) {
    pugi::xml_attribute a = note.attribute("print-object");
    if (a && std::strcmp(a.value(), "no") == 0) note.remove_attribute(a);
}

void SetChildText(pugi::xml_node parent, const char* name, const std::string& text) {
    pugi::xml_node c = parent.child(name);
    if (!c) c = parent.append_child(name);
    while (c.first_child()) c.remove_child(c.first_child());
    c.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void Patch(pugi::xml_node note, RestState state, const EXENTRY& e) {
    pugi::xml_node rest = note.child("rest");
    if (!rest) return;
    switch (state) {
    case RestState::Concealed: {
        pugi::xml_attribute a = note.attribute("print-object");
        if (!a) a = note.append_attribute("print-object");
        a.set_value("no");
        RemoveDisplayPlace(rest);
        break;
    }
    case RestState::Floating:
        ShowObject(note);
        RemoveDisplayPlace(rest);
        break;
    case RestState::Placed: {
        ShowObject(note);
        static const char kSteps[] = "CDEFGAB";
        const int d = e.notes[0].displacement + 28;  // steps above C0
        const int step = ((d % 7) + 7) % 7;
        const int octave = (d - step) / 7;
        // display-step must come before display-octave.
        RemoveDisplayPlace(rest);
        SetChildText(rest, "display-step", std::string(1, kSteps[step]));
        SetChildText(rest, "display-octave", std::to_string(octave));
        break;
    }
    }
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool HasSuffix(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    std::string tail = s.substr(s.size() - suffix.size());
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == suffix;
}

// A temporary file beside `path`; its name is returned in `temp`. -1 on failure.
int OpenTemp(const std::string& path, std::string* temp) {
    const std::string folder = Folder(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd >= 0) *temp = buf.data();
    return fd;
}

bool Commit(const std::string& temp, const std::string& path, std::string* error) {
    // mkstemp makes the file private; give it the usual permissions for a document.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot write the file (" + std::strerror(errno) + ")";
        unlink(temp.c_str());
        return false;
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

bool AddToArchive(zip_t* archive, const std::string& name, const std::string& bytes, bool store) {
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
        zip_source_free(src);
        return false;
    }
    if (store) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    return true;
}

bool CopyFile(const std::string& from, int toFd) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    char buf[65536];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        size_t done = 0;
        while (done < n) {
            const ssize_t w = write(toFd, buf + done, n - done);
            if (w <= 0) {
                ok = false;
                break;
            }
            done += size_t(w);
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    return ok;
}

// Bytes per code unit of an encoding pugixml reports for a file; 0 for one it does not.
size_t UnitWidth(pugi::xml_encoding encoding) {
    switch (encoding) {
    case pugi::encoding_utf8:
    case pugi::encoding_latin1:
        return 1;
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
        return 2;
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
        return 4;
    default:
        return 0;
    }
}

// ASCII text as the encoding writes it.
std::string Encoded(const std::string& ascii, pugi::xml_encoding encoding) {
    const size_t width = UnitWidth(encoding);
    const bool big = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
    std::string out;
    for (char c : ascii) {
        std::string unit(width, '\0');
        if (width) unit[big ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

// The first (or last) place of `needle` that starts on a code unit boundary.
size_t FindUnit(const std::string& text, const std::string& needle, size_t width, bool last) {
    size_t at = last ? text.rfind(needle) : text.find(needle);
    while (at != std::string::npos && at % width)
        at = last ? (at ? text.rfind(needle, at - 1) : std::string::npos) : text.find(needle, at + 1);
    return at;
}

}  // namespace

std::string Export(Score& score, const Document& document) {
    std::map<uint32_t, const EXENTRY*> byNumber;
    for (const auto& f : document.frames)
        for (const EXENTRY& e : f.second.entries) byNumber[uint32_t{e.entryNumber}] = &e;
    for (auto& item : score.entries) {
        EntrySource& source = item.second;
        if (!source.rest || source.notes.empty()) continue;
        auto found = byNumber.find(item.first.entryNumber);
        if (found == byNumber.end()) continue;  // gone from the document: the XML stays
        const EXENTRY& e = *found->second;
        if (e.flags & FX_ENTRY_NOTE) continue;  // rests only
        const RestState now = StateOf(e);
        if (now == source.state) continue;
        Patch(source.notes.front(), now, e);
        source.state = now;
        score.patched = true;
    }
    // Nothing patched yet: the file as read, byte for byte.
    if (!score.patched) return score.text;
    // pugixml keeps no whitespace outside the root element, so the bytes around it (BOM,
    // declaration, doctype, line breaks, comments) are taken from the file as read and only
    // the root element is written anew, in the file's encoding. For UTF-8 pugixml gives the
    // root's offset; in other encodings its tags are looked up in the bytes.
    pugi::xml_node root = score.xml.document_element();
    const size_t width = UnitWidth(score.encoding);
    size_t openAt = std::string::npos;
    if (score.encoding == pugi::encoding_utf8) {
        const ptrdiff_t nameAt = root.offset_debug();
        if (nameAt > 0 && size_t(nameAt) < score.text.size() && score.text[size_t(nameAt) - 1] == '<')
            openAt = size_t(nameAt) - 1;
    } else if (width) {
        openAt = FindUnit(score.text, Encoded(std::string("<") + root.name(), score.encoding), width, false);
    }
    const size_t closeAt =
        width ? FindUnit(score.text, Encoded(std::string("</") + root.name(), score.encoding), width, true)
              : std::string::npos;
    const std::string gt = Encoded(">", score.encoding);
    size_t closeEnd = closeAt == std::string::npos ? closeAt : score.text.find(gt, closeAt);
    while (closeEnd != std::string::npos && closeEnd % width) closeEnd = score.text.find(gt, closeEnd + 1);
    if (openAt != std::string::npos && closeEnd != std::string::npos && closeAt > openAt) {
        StringWriter writer;
        root.print(writer, "", pugi::format_raw, score.encoding);
        return score.text.substr(0, openAt) + writer.out + score.text.substr(closeEnd + width);
    }
    StringWriter writer;
    unsigned flags = pugi::format_raw | pugi::format_no_declaration;
    if (score.bom) flags |= pugi::format_write_bom;
    score.xml.save(writer, "", flags, score.encoding);
    return writer.out;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    std::string ignored;
    std::string& err = error ? *error : ignored;
    std::string temp;
    const int fd = OpenTemp(path, &temp);
    if (fd < 0) {
        err = path + ": cannot write in the folder \"" + Folder(path) + "\" (" + std::strerror(errno) + ")";
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) {
            ok = false;
            break;
        }
        done += size_t(w);
    }
    if (close(fd) != 0) ok = false;
    if (!ok) {
        err = path + ": writing failed (" + std::strerror(errno) + ")";
        unlink(temp.c_str());
        return false;
    }
    return Commit(temp, path, &err);
}

bool Save(Score& score, const Document& document, const std::string& path, std::string* error) {
    std::string ignored;
    std::string& err = error ? *error : ignored;
    const std::string xml = Export(score, document);
    if (!HasSuffix(path, ".mxl")) return WriteFileAtomically(path, xml, &err);

    // An archive: start from a copy of the original one, or from an empty one.
    std::string temp;
    const int fd = OpenTemp(path, &temp);
    if (fd < 0) {
        err = path + ": cannot write in the folder \"" + Folder(path) + "\" (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = true;
    if (score.compressed) ok = CopyFile(score.path, fd);
    close(fd);
    int code = 0;
    zip_t* archive = ok ? zip_open(temp.c_str(), score.compressed ? 0 : ZIP_TRUNCATE, &code) : nullptr;
    if (archive) {
        if (score.compressed) {
            ok = AddToArchive(archive, score.archiveEntry, xml, false);
        } else {
            ok = AddToArchive(archive, "mimetype", "application/vnd.recordare.musicxml", true) &&
                 AddToArchive(archive, "META-INF/container.xml", kContainer, false) &&
                 AddToArchive(archive, "score.musicxml", xml, false);
        }
        if (ok) {
            ok = zip_close(archive) == 0;
        } else {
            zip_discard(archive);
        }
    } else {
        ok = false;
    }
    if (!ok) {
        err = path + ": writing the .mxl archive failed";
        unlink(temp.c_str());
        return false;
    }
    return Commit(temp, path, &err);
}

}  // namespace musicxml
}  // namespace host
