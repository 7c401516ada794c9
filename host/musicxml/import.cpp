#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <tuple>

#include <zip.h>

#include "host/musicxml/import_measures.h"
#include "host/musicxml/import_staves.h"
#include "host/musicxml/musicxml.h"

namespace host {
namespace musicxml {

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

bool StepToDisplacement(const std::string& step, int octave, int16_t* displacement) {
    static const char kSteps[] = "CDEFGAB";
    if (step.size() != 1) return false;
    const char* at = std::strchr(kSteps, step[0]);
    if (!at || !*at) return false;
    *displacement = int16_t((octave - 4) * 7 + int(at - kSteps));
    return true;
}

bool EntryKey::operator<(const EntryKey& o) const {
    return std::tie(staff, measure, layer, entryNumber) < std::tie(o.staff, o.measure, o.layer, o.entryNumber);
}

namespace {

constexpr int kMaxVoices = 4;

// Thrown inside the importer only; Import turns it into its false result.
struct ImportError {
    std::string text;
};

bool ParseInt(const char* text, long long* value) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (!*text) return false;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (!end || *end) return false;
    *value = v;
    return true;
}

// Durations may be written with a fraction ("1.5" divisions are rare but legal).
bool ParseNumber(const char* text, double* value) {
    if (!text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (end == text || !end || *end) return false;
    *value = v;
    return true;
}

std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Host units of a time signature: the sum of its beats/beat-type pairs, where beats may be a
// sum themselves ("3+2"). -1 when it is not made of such numbers.
int64_t TimeLength(pugi::xml_node time) {
    int64_t length = 0;
    bool any = false;
    for (pugi::xml_node beats = time.child("beats"); beats; beats = beats.next_sibling("beats")) {
        long long type = 0;
        if (!ParseInt(beats.next_sibling("beat-type").child_value(), &type) || type <= 0 || type > 128) return -1;
        std::stringstream terms(beats.child_value());
        std::string term;
        long long count = 0;
        while (std::getline(terms, term, '+')) {
            long long n = 0;
            if (!ParseInt(term.c_str(), &n) || n <= 0 || n > 64) return -1;
            count += n;
        }
        if (count <= 0 || count > 64) return -1;
        length += 4096 * count / type;
        any = true;
    }
    return any ? length : -1;
}

struct MeasureInfo {
    bool implicit = false;
    int64_t content = 0;       // furthest point reached by any part, host units
    int64_t timeLength = -1;   // from the time signature in force (first part), -1 when none
};

class Importer {
public:
    Importer(Score& score, Document& document) : s_(score), d_(document) {}

    void Run() {
        pugi::xml_node root = s_.xml.child("score-partwise");
        if (!root) {
            if (s_.xml.child("score-timewise"))
                Fail("", "score-timewise files are not supported (only score-partwise)");
            Fail("", "no <score-partwise> element: not a MusicXML score");
        }
        for (pugi::xml_node sp : root.child("part-list").children("score-part"))
            partNames_[sp.attribute("id").value()] = Trimmed(sp.child_value("part-name"));

        std::vector<pugi::xml_node> parts;
        for (pugi::xml_node p : root.children("part")) parts.push_back(p);
        if (parts.empty()) Fail("", "the score has no parts");

        size_t measureCount = 0;
        for (pugi::xml_node p : parts) {
            size_t n = 0;
            for (pugi::xml_node m : p.children("measure")) {
                (void)m;
                ++n;
            }
            if (p == parts.front()) {
                measureCount = n;
            } else if (n != measureCount) {
                part_ = p;
                Fail("", "has " + std::to_string(n) + " measures, the first part has " +
                             std::to_string(measureCount));
            }
        }
        if (measureCount == 0) Fail("", "the score has no measures");
        if (measureCount > 32767) Fail("", "too many measures");
        measures_.assign(measureCount, MeasureInfo{});
        for (pugi::xml_node m : parts.front().children("measure")) s_.measureNumbers.push_back(m.attribute("number").value());

        d_.globalList.clear();
        d_.frames.clear();
        attributes_.Start(root, measureCount);
        for (size_t i = 0; i < parts.size(); ++i) ReadPart(parts[i], i == 0);

        d_.measures.assign(measureCount, Measure{});
        for (size_t i = 0; i < measureCount; ++i) {
            const MeasureInfo& mi = measures_[i];
            int64_t length = mi.timeLength;
            if (mi.implicit || length < 0 || (mi.content > 0 && mi.content != length)) length = mi.content;
            if (length <= 0) length = mi.timeLength > 0 ? mi.timeLength : 4096;
            d_.measures[i].duration = int32_t(length);
        }
        // Voices interleave through <backup>; every frame is kept in time order.
        for (auto& f : d_.frames)
            std::stable_sort(f.second.entries.begin(), f.second.entries.end(),
                             [](const EXENTRY& a, const EXENTRY& b) { return a.position < b.position; });
        attributes_.Finish(d_);
        staves_.Finish(root, d_);
        d_.selection = d_.WholeDocument();
    }

private:
    [[noreturn]] void Fail(const std::string& where, const std::string& what) {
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
        throw ImportError{text + " " + what};
    }

    int64_t HostUnits(int64_t divisionsCount) const {
        // Rounded to the nearest unit; positions are converted as totals, so durations of
        // entries that follow each other add up exactly.
        const int64_t num = divisionsCount * 1024;
        return num >= 0 ? (num + unit_ / 2) / unit_ : -((-num + unit_ / 2) / unit_);
    }

    int64_t Duration(pugi::xml_node node, const char* what) {
        pugi::xml_node dur = node.child("duration");
        double v = 0;
        if (!dur || !ParseNumber(dur.child_value(), &v) || v < 0)
            Fail("", std::string(what) + " without a valid <duration>");
        if (divisions_ <= 0) Fail("", std::string(what) + " before any <divisions>");
        // Bounded (and not NaN) before it is made an integer, so no count can overflow.
        if (!(v <= 65536.0 * divisions_))
            Fail("", std::string(what) + " with a <duration> too long for the host \"" + Trimmed(dur.child_value()) + "\"");
        if (v != double(int64_t(v))) {
            // Fractional divisions: scale the measure's count up so that it stays exact.
            Fail("", std::string(what) + " with a fractional <duration> \"" + Trimmed(dur.child_value()) + "\"");
        }
        return int64_t(v) * perDivision_;
    }

    void ReadPart(pugi::xml_node part, bool first) {
        part_ = part;
        measureIndex_ = 0;
        divisions_ = 0;
        int staves = 1;
        for (pugi::xml_node m : part.children("measure"))
            for (pugi::xml_node a : m.children("attributes")) {
                long long n = 0;
                if (a.child("staves")) {
                    measure_ = m;
                    if (!ParseInt(a.child_value("staves"), &n) || n < 1 || n > 64)
                        Fail("", "bad <staves> \"" + Trimmed(a.child_value("staves")) + "\"");
                    staves = std::max(staves, int(n));
                }
            }
        const std::string id = part.attribute("id").value();
        const int16_t firstStaff = int16_t(d_.globalList.size() + 1);
        for (int i = 0; i < staves; ++i) {
            d_.globalList.push_back(int16_t(firstStaff + i));
            s_.staves.push_back(StaffInfo{id, partNames_[id], i + 1});
        }
        attributes_.Part(part, firstStaff, staves);
        staves_.Part(part, firstStaff, staves, partNames_[id]);
        std::vector<std::map<std::string, int>> voices{size_t(staves)};  // staff in part -> voice -> layer
        int64_t timeLength = -1;

        for (pugi::xml_node m : part.children("measure")) {
            measure_ = m;
            ++measureIndex_;
            MeasureInfo& mi = measures_[size_t(measureIndex_ - 1)];
            if (std::strcmp(m.attribute("implicit").value(), "yes") == 0) mi.implicit = true;
            int64_t cursor = 0, furthest = 0;  // in units of 1/unit_ quarter
            unit_ = divisions_;
            perDivision_ = 1;
            bool haveLast = false;
            FrameId lastFrame{};
            size_t lastIndex = 0;
            bool lastGrace = false;

            for (pugi::xml_node c : m.children()) {
                if (c.type() != pugi::node_element) continue;
                const std::string name = c.name();
                if (name == "attributes") {
                    if (pugi::xml_node dv = c.child("divisions")) {
                        long long v = 0;
                        if (!ParseInt(dv.child_value(), &v) || v <= 0 || v > 1000000)
                            Fail("", "bad <divisions> \"" + Trimmed(dv.child_value()) + "\"");
                        if (cursor == 0 && furthest == 0) {
                            unit_ = v;
                            perDivision_ = 1;
                        } else if (v != divisions_) {
                            // Divisions change inside the measure: count the cursor in units
                            // that the old and the new divisions both divide, so it stays exact.
                            const int64_t common = std::lcm(unit_, int64_t(v));
                            if (common > 1000000000)
                                Fail("", "<divisions> change to " + std::to_string(v) + " cannot be followed exactly");
                            cursor *= common / unit_;
                            furthest *= common / unit_;
                            unit_ = common;
                            perDivision_ = common / v;
                        }
                        divisions_ = int(v);
                    }
                    if (pugi::xml_node k = c.child("key")) {
                        long long f = 0;
                        if (k.child("fifths")) {
                            if (!ParseInt(k.child_value("fifths"), &f) || f < -127 || f > 127)
                                Fail("", "bad key <fifths> \"" + Trimmed(k.child_value("fifths")) + "\"");
                        }
                    }
                    if (pugi::xml_node t = c.child("time")) {
                        if (t.child("senza-misura")) {
                            timeLength = -1;
                        } else {
                            timeLength = TimeLength(t);
                            if (timeLength <= 0) Fail("", "time signature not understood");
                        }
                    }
                    attributes_.Attributes(c, measureIndex_, cursor == 0 ? 0 : HostUnits(cursor));
                    staves_.Attributes(c, measureIndex_, cursor == 0 ? 0 : HostUnits(cursor));
                } else if (name == "backup") {
                    cursor -= Duration(c, "<backup>");
                    if (cursor < 0) Fail("", "<backup> goes back before the start of the measure");
                } else if (name == "forward") {
                    cursor += Duration(c, "<forward>");
                    if (cursor > 65536 * unit_) Fail("", "<forward> goes past what the host can hold");
                    furthest = std::max(furthest, cursor);
                } else if (name == "barline") {
                    attributes_.Barline(c, measureIndex_);
                } else if (name == "note") {
                    ReadNote(c, staves, voices, cursor, furthest, haveLast, lastFrame, lastIndex, lastGrace);
                }
            }
            if (first) mi.timeLength = timeLength;
            if (divisions_ > 0) mi.content = std::max<int64_t>(mi.content, HostUnits(furthest));
        }
        part_ = pugi::xml_node();
        measureIndex_ = 0;
    }

    void ReadNote(pugi::xml_node note, int staves, std::vector<std::map<std::string, int>>& voices, int64_t& cursor,
                  int64_t& furthest, bool& haveLast, FrameId& lastFrame, size_t& lastIndex, bool& lastGrace) {
        const bool grace = bool(note.child("grace"));
        const bool chord = bool(note.child("chord"));
        pugi::xml_node rest = note.child("rest");

        long long staff = 1;
        if (note.child("staff") && (!ParseInt(note.child_value("staff"), &staff) || staff < 1 || staff > staves))
            Fail("", "a note names staff \"" + Trimmed(note.child_value("staff")) + "\", the part has " +
                         std::to_string(staves));
        std::string voice = Trimmed(note.child_value("voice"));
        if (voice.empty()) voice = "1";

        int16_t displacement = 0, alter = 0;
        if (!rest) {
            pugi::xml_node pitch = note.child("pitch");
            pugi::xml_node unpitched = note.child("unpitched");
            std::string step;
            long long octave = 4;
            if (pitch) {
                step = Trimmed(pitch.child_value("step"));
                if (!ParseInt(pitch.child_value("octave"), &octave)) Fail("", "a pitch without a valid <octave>");
                double a = 0;
                if (pitch.child("alter") && ParseNumber(pitch.child_value("alter"), &a)) alter = int16_t(a);
            } else if (unpitched) {
                step = Trimmed(unpitched.child_value("display-step"));
                if (!ParseInt(unpitched.child_value("display-octave"), &octave)) octave = 4;
                if (step.empty()) step = "B";
            } else {
                Fail("", "a note with neither <pitch>, <unpitched> nor <rest>");
            }
            if (!StepToDisplacement(step, int(octave), &displacement)) Fail("", "a note with the step \"" + step + "\"");
        }

        if (chord && !rest) {
            if (!haveLast || lastGrace != grace) Fail("", "a <chord/> note without a note before it");
            EXENTRY& e = d_.frames[lastFrame].entries[lastIndex];
            if (!(e.flags & FX_ENTRY_NOTE)) Fail("", "a <chord/> note after a rest");
            if (e.noteCount >= FX_MAX_NOTES) Fail("", "a chord of more than 12 notes");
            e.notes[e.noteCount] = MakeNoteRecord(displacement, alter, int16_t(e.noteCount + 1));
            ++e.noteCount;
            s_.entries[EntryKey{lastFrame.staff, lastFrame.measure, lastFrame.layer, e.entryNumber}].notes.push_back(note);
            return;
        }

        auto& staffVoices = voices[size_t(staff - 1)];
        auto found = staffVoices.find(voice);
        int layer = 0;
        if (found != staffVoices.end()) {
            layer = found->second;
        } else {
            if (int(staffVoices.size()) >= kMaxVoices)
                Fail("", "staff " + std::to_string(staff) + " has more than four voices (voice \"" + voice + "\")");
            layer = int(staffVoices.size());
            staffVoices[voice] = layer;
        }

        int64_t duration = grace ? 0 : Duration(note, rest ? "a rest" : "a note");
        if (grace) {
            if (divisions_ <= 0) Fail("", "a grace note before any <divisions>");
        }
        const int64_t start = HostUnits(cursor);
        const int64_t length = grace ? 0 : HostUnits(cursor + duration) - start;
        if (length > 32767 || start > 0x7FFFFFF) Fail("", "a note or rest too long for the host (more than 32767 units)");
        if (!grace && duration > 0 && length == 0)
            Fail("", "a note or rest shorter than the host's smallest unit");

        EXENTRY e{};
        e.position = int32_t(start);
        e.duration = int16_t(length);
        EntrySource source;
        source.notes.push_back(note);
        source.grace = grace;
        if (rest) {
            source.rest = true;
            const std::string printObject = note.attribute("print-object").value();
            const std::string step = Trimmed(rest.child_value("display-step"));
            if (printObject == "no") {
                e.noteCount = 1;
                e.notes[0] = MakeNoteRecord(kConcealedDisplacement, 0, kConcealedNoteId);
                source.state = RestState::Concealed;
            } else if (!step.empty()) {
                long long octave = 0;
                int16_t place = 0;
                if (!ParseInt(rest.child_value("display-octave"), &octave) || !StepToDisplacement(step, int(octave), &place))
                    Fail("", "a rest with display-step \"" + step + "\" and display-octave \"" +
                                 Trimmed(rest.child_value("display-octave")) + "\"");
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

        const FrameId frame{int16_t(firstStaffOfPart() + staff - 1), int16_t(measureIndex_), int16_t(layer)};
        std::vector<EXENTRY>& entries = d_.frames[frame].entries;
        entries.push_back(e);
        s_.entries[EntryKey{frame.staff, frame.measure, frame.layer, e.entryNumber}] = std::move(source);
        if (!rest) {
            haveLast = true;
            lastFrame = frame;
            lastIndex = entries.size() - 1;
            lastGrace = grace;
        } else {
            haveLast = false;
        }
        if (!grace) {
            cursor += duration;
            furthest = std::max(furthest, cursor);
        }
    }

    int firstStaffOfPart() const {
        const std::string id = part_.attribute("id").value();
        for (size_t i = 0; i < s_.staves.size(); ++i)
            if (s_.staves[i].partId == id) return int(i + 1);
        return 1;
    }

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
    std::map<std::string, std::string> partNames_;
    std::vector<MeasureInfo> measures_;
    MeasureAttributes attributes_;  // keys, times, barlines and clefs
    StaffAttributes staves_;        // staff names, transpositions and note pitches
    pugi::xml_node part_;
    pugi::xml_node measure_;
    int measureIndex_ = 0;
    int divisions_ = 0;
    int64_t unit_ = 0;         // the measure's cursor units per quarter
    int64_t perDivision_ = 1;  // cursor units per division of the file
};

// Line ends are kept as they are (no parse_eol), so a file with CR LF is written back with them.
constexpr unsigned kParseOptions = (pugi::parse_full | pugi::parse_ws_pcdata) & ~unsigned(pugi::parse_eol);

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return false;
    *bytes = out.str();
    return true;
}

bool ReadArchiveEntry(zip_t* archive, const std::string& name, std::string* bytes) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > (512u << 20))
        return false;
    zip_file_t* f = zip_fopen(archive, name.c_str(), 0);
    if (!f) return false;
    bytes->assign(size_t(st.size), '\0');
    const zip_int64_t got = st.size ? zip_fread(f, &(*bytes)[0], st.size) : 0;
    zip_fclose(f);
    return got == zip_int64_t(st.size);
}

// The score inside an .mxl: the first rootfile named by META-INF/container.xml, else the
// first .musicxml/.xml file outside META-INF.
bool ReadArchive(const std::string& path, std::string* xml, std::string* entryName, std::string* error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        *error = path + ": not a readable .mxl archive";
        return false;
    }
    std::string container, name;
    if (ReadArchiveEntry(archive, "META-INF/container.xml", &container)) {
        pugi::xml_document c;
        if (c.load_buffer(container.data(), container.size()))
            name = c.child("container").child("rootfiles").child("rootfile").attribute("full-path").value();
    }
    if (name.empty()) {
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < n && name.empty(); ++i) {
            const char* entry = zip_get_name(archive, zip_uint64_t(i), 0);
            if (!entry) continue;
            const std::string e = entry;
            if (e.rfind("META-INF/", 0) == 0) continue;
            const size_t dot = e.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : e.substr(dot);
            if (ext == ".musicxml" || ext == ".xml") name = e;
        }
    }
    const bool ok = !name.empty() && ReadArchiveEntry(archive, name, xml);
    zip_discard(archive);
    if (!ok) {
        *error = path + ": the .mxl archive holds no readable score" + (name.empty() ? "" : " (\"" + name + "\")");
        return false;
    }
    *entryName = name;
    return true;
}

}  // namespace

bool Import(const std::string& xmlText, const std::string& name, Score& score, Document& document, std::string* error) {
    std::string ignored;
    std::string& err = error ? *error : ignored;
    score.path = name;
    score.text = xmlText;
    score.entries.clear();
    score.staves.clear();
    score.measureNumbers.clear();
    score.patched = false;
    score.bom = xmlText.size() >= 3 && xmlText.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const pugi::xml_parse_result parsed = score.xml.load_buffer(xmlText.data(), xmlText.size(), kParseOptions);
    if (!parsed) {
        err = name + ": not well-formed XML at byte " + std::to_string(parsed.offset) + ": " + parsed.description();
        return false;
    }
    score.encoding = parsed.encoding;
    try {
        Importer(score, document).Run();
    } catch (const ImportError& e) {
        err = e.text;
        return false;
    }
    return true;
}

bool Load(const std::string& path, Score& score, Document& document, std::string* error) {
    std::string ignored;
    std::string& err = error ? *error : ignored;
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        err = path + ": cannot read the file";
        return false;
    }
    score.compressed = bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0;
    score.archiveEntry.clear();
    if (score.compressed) {
        std::string xml;
        if (!ReadArchive(path, &xml, &score.archiveEntry, &err)) return false;
        bytes.swap(xml);
    }
    return Import(bytes, path, score, document, &err);
}

}  // namespace musicxml
}  // namespace host
