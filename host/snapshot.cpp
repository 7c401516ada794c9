/*
 * Turns a document and the host's layer view into indented JSON text and reads such text back.
 * Writing builds one JSON tree out of small per-record writers and dumps it. Reading parses the
 * text with depth and duplicate-key checks, then walks the tree with a Reader that stops at the
 * first bad item and names its path in the error. The reader builds a separate document and moves
 * it over the caller's only after the last check, so a failed read changes neither host nor
 * document. Writers and readers must agree on key names, since unknown keys are refused.
 */
#include "host/snapshot.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "host/score_records.h"

namespace host {

using nlohmann::json;

namespace {

// Written at the top of a snapshot and compared on reading before anything else is interpreted. A
// change to the layout that older readers cannot take needs a new kFormatVersion, because the
// reader accepts exactly this one.
constexpr const char* kFormat = "fx-host-snapshot";
constexpr int kFormatVersion = 1;
constexpr size_t kMaxShownLayers = 256;
constexpr size_t kMaxList = 32767;            // slots, measures, entries and tuplets count in 16 bits
constexpr size_t kMaxRecordBytes = 1u << 20;  // far above any record the host keeps

// ---- writing --------------------------------------------------------------------------

std::string HexWord(uint32_t value, int digits) {
    // `digits` is the least number of digits, padded with zeros: 0x1F with 4 digits becomes
    // "0x001F". With up to 8 digits the longest text is 10 characters and a zero byte, which fits
    // the 16.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Bytes go out in memory order, high half first, so the bytes 0A FF become "0aff". A number held
// in memory low byte first therefore reads reversed here, unlike the output of HexWord. Size 0
// gives an empty string.
std::string HexBytes(const void* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Decides whether leftover bytes are worth writing. Zero bytes of input count as all zero, so an
// entry with no spare notes gets no "spareNotes" key.
bool AllZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

// Record fields are packed and often misaligned: they are handed on by value, never bound to
// references.
template <typename T>
T Value(T v) {
    return v;
}

// The keys are spelled out where the fields are shortened (startMeas becomes "startMeasure").
// ReadRegion requires exactly these eight, so a key added or renamed here must change there too.
json WriteRegion(const EREGION& r) {
    return json{{"startInstList", Value(r.startInstList)}, {"startSlot", Value(r.startSlot)},
                {"startMeasure", Value(r.startMeas)},      {"startPosition", Value(r.startPos)},
                {"endInstList", Value(r.endInstList)},     {"endSlot", Value(r.endSlot)},
                {"endMeasure", Value(r.endMeas)},          {"endPosition", Value(r.endPos)}};
}

// The note count is not written as a field of its own: the reader takes it from the length of
// "notes". An entry in the raw form has no "notes" and carries its count inside the bytes.
json WriteEntry(const EXENTRY& e) {
    // An entry whose note count cannot be shown note by note is kept as its raw bytes.
    if (e.noteCount < 0 || e.noteCount > FX_MAX_NOTES) return json{{"raw", HexBytes(&e, sizeof e)}};
    json notes = json::array();
    for (int i = 0; i < e.noteCount; ++i) {
        const EXNOTE& n = e.notes[i];
        notes.push_back(json{{"displacement", Value(n.displacement)},
                             {"raiseLower", Value(n.raiseLower)},
                             {"noteID", Value(n.noteID)},
                             {"flags", HexWord(n.noteFlags, 8)}});
    }
    json j{{"number", Value(e.entryNumber)},
           {"position", Value(e.position)},
           {"duration", Value(e.duration)},
           {"flags", HexWord(e.flags, 8)},
           {"furtherFlags", HexWord(e.furtherFlags, 4)},
           {"clefIndex", Value(e.clefIndex)},
           {"notes", notes}};
    // Bytes outside the named fields are written only when some are nonzero. ReadEntry starts from
    // a zeroed entry, so a missing key restores the zeros and the entry comes back byte for byte
    // in these parts.
    if (!AllZero(e.unused6, sizeof e.unused6)) j["unused6"] = HexBytes(e.unused6, sizeof e.unused6);
    if (!AllZero(e.unused140, sizeof e.unused140)) j["unused140"] = HexBytes(e.unused140, sizeof e.unused140);
    // Covers the note slots after the used ones. With noteCount equal to FX_MAX_NOTES this is 0
    // bytes, so the address just past the last note is formed but not read.
    const size_t spare = sizeof(EXNOTE) * size_t(FX_MAX_NOTES - e.noteCount);
    if (!AllZero(&e.notes[e.noteCount], spare)) j["spareNotes"] = HexBytes(&e.notes[e.noteCount], spare);
    return j;
}

// The definition is kept as the bytes of the struct rather than field by field, so a snapshot
// depends on its size and layout: ReadTuplet refuses a definition of another length.
json WriteTuplet(const FRAMETUPLET& t) {
    json j{{"entryIndex", Value(t.entryIndex)},
           {"tupletNumber", Value(t.tupletNumber)},
           {"definition", HexBytes(&t.definition, sizeof t.definition)}};
    if (!AllZero(t.unused2, sizeof t.unused2)) j["unused2"] = HexBytes(t.unused2, sizeof t.unused2);
    if (!AllZero(t.unused6, sizeof t.unused6)) j["unused6"] = HexBytes(t.unused6, sizeof t.unused6);
    return j;
}

// ---- reading --------------------------------------------------------------------------

// Reads one JSON value after another, remembering where it is for the error message.
class Reader {
public:
    // The string is borrowed and must outlive the reader. A null pointer is allowed and means that
    // failures are reported by the return value alone.
    explicit Reader(std::string* error) : error_(error) {}

    // Returns false in every case, so a check can report and leave in one statement. The message
    // is the path and the reason, such as "view.maxLayers: expected an integer". A later failure
    // would overwrite it, so callers stop at the first.
    bool Fail(const std::string& where, const std::string& what) {
        if (error_) *error_ = where + ": " + what;
        return false;
    }

    // An object with exactly the required keys plus any of the optional ones.
    bool Object(const json& j, const std::string& where, std::initializer_list<const char*> required,
                std::initializer_list<const char*> optional = {}) {
        // Must succeed before the caller uses [] on the object: on a const json, [] with a missing
        // key is undefined behaviour, not an error that could be caught.
        if (!j.is_object()) return Fail(where, "expected an object");
        std::set<std::string> known;
        for (const char* k : required) {
            known.insert(k);
            if (!j.contains(k)) return Fail(where, std::string("missing \"") + k + "\"");
        }
        for (const char* k : optional) known.insert(k);
        // Keys outside both lists are refused, so a misspelled optional key is reported instead of
        // being silently ignored.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!known.count(it.key())) return Fail(where, "unknown key \"" + it.key() + "\"");
        return true;
    }

    // The limit is inclusive: an array of exactly maxSize items passes. Testing it here, before
    // the items are visited, also keeps the later sizes and casts within their ranges.
    bool Array(const json& j, const std::string& where, size_t maxSize) {
        if (!j.is_array()) return Fail(where, "expected an array");
        if (j.size() > maxSize) return Fail(where, "more than " + std::to_string(maxSize) + " items");
        return true;
    }

    // The bounds default to the full range of T, so the final cast loses nothing: 40000 for a
    // 16-bit signed field is refused with "expected an integer in -32768..32767". `out` is written
    // only on success.
    template <typename T>
    bool Int(const json& j, const std::string& where, T& out, int64_t lo = std::numeric_limits<T>::min(),
             int64_t hi = std::numeric_limits<T>::max()) {
        int64_t value = 0;
        // Unsigned values are tested first because is_number_integer is true for them as well. One
        // above the int64 maximum has to be refused before the cast, which would otherwise make it
        // negative and let it be compared as such.
        if (j.is_number_unsigned()) {
            const uint64_t u = j.get<uint64_t>();
            if (u > uint64_t(std::numeric_limits<int64_t>::max())) return OutOfRange(where, lo, hi);
            value = int64_t(u);
        } else if (j.is_number_integer()) {
            value = j.get<int64_t>();
        } else {
            // Numbers written with a fraction or exponent are floating point to the parser, so 4.0
            // ends here even though its value is whole.
            return Fail(where, "expected an integer");
        }
        if (value < lo || value > hi) return OutOfRange(where, lo, hi);
        out = T(value);
        return true;
    }

    // The same for a packed record field: read into an aligned local, then stored by `set`.
    template <typename T, typename Set>
    bool IntTo(const json& j, const std::string& where, Set set) {
        T value{};
        if (!Int(j, where, value)) return false;
        set(value);
        return true;
    }
    // The hex counterpart of IntTo, with the same detour through an aligned local. The digit limit
    // follows from T: a 16-bit field takes up to 4 digits, a 32-bit field up to 8.
    template <typename T, typename Set>
    bool HexTo(const json& j, const std::string& where, Set set) {
        T value{};
        if (!Hex(j, where, value)) return false;
        set(value);
        return true;
    }

    // "0x" followed by 1 to `digits` hex digits.
    template <typename T>
    bool Hex(const json& j, const std::string& where, T& out, int digits = 2 * int(sizeof(T))) {
        const std::string expected = "expected a hex number \"0x\" with up to " + std::to_string(digits) + " digits";
        if (!j.is_string()) return Fail(where, expected);
        const std::string& s = j.get_ref<const std::string&>();
        // At least 3 characters are needed, so "0x" alone is refused. The upper limit is what
        // keeps the value within T, as there is no range check after the loop.
        if (s.size() < 3 || s.size() > size_t(2 + digits) || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
            return Fail(where, expected + ", got \"" + s + "\"");
        uint64_t value = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            const int d = Digit(s[i]);
            if (d < 0) return Fail(where, expected + ", got \"" + s + "\"");
            // Each digit shifts the earlier ones up by four bits: for "0x1F" the value goes from 1
            // to 1 * 16 + 15 = 31.
            value = value * 16 + uint64_t(d);
        }
        out = T(value);
        return true;
    }

    // Exactly `size` bytes as 2 * size hex digits.
    bool Bytes(const json& j, const std::string& where, void* out, size_t size) {
        std::vector<uint8_t> bytes;
        // The limit passed is in effect no limit, so a wrong length is reported by the check below
        // with both the expected and the given size. Decoding into a temporary leaves `out`
        // untouched unless digits and length are both right.
        if (!Bytes(j, where, bytes, std::numeric_limits<size_t>::max() / 2)) return false;
        if (bytes.size() != size)
            return Fail(where, "expected " + std::to_string(size) + " bytes, got " + std::to_string(bytes.size()));
        std::memcpy(out, bytes.data(), size);
        return true;
    }

    // Any number of bytes up to `maxSize`.
    bool Bytes(const json& j, const std::string& where, std::vector<uint8_t>& out, size_t maxSize) {
        if (!j.is_string()) return Fail(where, "expected a string of hex digits");
        const std::string& s = j.get_ref<const std::string&>();
        // The length must be even before the loop runs, since it takes the digits in pairs and
        // reads s[2 * i + 1].
        if (s.size() % 2) return Fail(where, "odd number of hex digits");
        if (s.size() / 2 > maxSize) return Fail(where, "more than " + std::to_string(maxSize) + " bytes");
        out.resize(s.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            const int hi = Digit(s[2 * i]), lo = Digit(s[2 * i + 1]);
            // The position counts characters from 0, not bytes: a bad second digit in byte 3 is
            // reported as character 2 * 3 + 1 = 7. By then `out` is already resized and partly
            // filled, so its content counts only after a true return.
            if (hi < 0 || lo < 0)
                return Fail(where, "not a hex digit at character " + std::to_string(2 * i + (hi < 0 ? 0 : 1)));
            out[i] = uint8_t(hi * 16 + lo);
        }
        return true;
    }

private:
    // Takes both letter cases, as it must: HexBytes writes small letters and HexWord capitals.
    // Anything else gives -1, which callers test before using the digit.
    static int Digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool OutOfRange(const std::string& where, int64_t lo, int64_t hi) {
        return Fail(where, "expected an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
    }

    std::string* error_;
};

// Indexes in messages start at 0, while measures are numbered from 1: "document.measures[2]" is
// measure 3.
std::string At(const std::string& where, size_t index) { return where + "[" + std::to_string(index) + "]"; }

// The && chain stops at the first bad field and can leave `out` partly filled. That does no harm
// to the caller's document, because ReadInto passes the region of the copy it is building. Each
// value is checked against the width of its field only.
bool ReadRegion(Reader& r, const json& j, const std::string& w, EREGION& out) {
    if (!r.Object(j, w,
                  {"startInstList", "startSlot", "startMeasure", "startPosition", "endInstList", "endSlot",
                   "endMeasure", "endPosition"}))
        return false;
    return r.IntTo<decltype(out.startInstList)>(j["startInstList"], w + ".startInstList",
                                                [&](auto v) { out.startInstList = v; }) &&
           r.IntTo<decltype(out.startSlot)>(j["startSlot"], w + ".startSlot", [&](auto v) { out.startSlot = v; }) &&
           r.IntTo<decltype(out.startMeas)>(j["startMeasure"], w + ".startMeasure",
                                            [&](auto v) { out.startMeas = v; }) &&
           r.IntTo<decltype(out.startPos)>(j["startPosition"], w + ".startPosition",
                                           [&](auto v) { out.startPos = v; }) &&
           r.IntTo<decltype(out.endInstList)>(j["endInstList"], w + ".endInstList",
                                              [&](auto v) { out.endInstList = v; }) &&
           r.IntTo<decltype(out.endSlot)>(j["endSlot"], w + ".endSlot", [&](auto v) { out.endSlot = v; }) &&
           r.IntTo<decltype(out.endMeas)>(j["endMeasure"], w + ".endMeasure", [&](auto v) { out.endMeas = v; }) &&
           r.IntTo<decltype(out.endPos)>(j["endPosition"], w + ".endPosition", [&](auto v) { out.endPos = v; });
}

// Staff numbers run from 1 to 32767 and may appear once per list; their order is kept. Staves are
// appended, so the caller has to pass an empty list.
bool ReadStaffList(Reader& r, const json& j, const std::string& w, std::vector<int16_t>& out) {
    if (!r.Array(j, w, kMaxList)) return false;
    std::set<int16_t> seen;
    for (size_t i = 0; i < j.size(); ++i) {
        int16_t staff = 0;
        if (!r.Int(j[i], At(w, i), staff, 1)) return false;
        if (!seen.insert(staff).second) return r.Fail(At(w, i), "staff " + std::to_string(staff) + " listed twice");
        out.push_back(staff);
    }
    return true;
}

bool ReadEntry(Reader& r, const json& j, const std::string& w, EXENTRY& e) {
    // Clearing comes first because the optional keys are simply left out when their bytes were
    // zero.
    e = EXENTRY{};
    // The raw form is recognised by its key and must then stand alone: "raw" beside any other key
    // is refused. Its bytes replace the whole struct, the note count included, and so must be
    // exactly sizeof e long.
    if (j.is_object() && j.contains("raw")) {
        if (!r.Object(j, w, {"raw"})) return false;
        return r.Bytes(j["raw"], w + ".raw", &e, sizeof e);
    }
    if (!r.Object(j, w, {"number", "position", "duration", "flags", "furtherFlags", "clefIndex", "notes"},
                  {"unused6", "unused140", "spareNotes"}))
        return false;
    if (!r.IntTo<decltype(e.entryNumber)>(j["number"], w + ".number", [&](auto v) { e.entryNumber = v; }) ||
        !r.IntTo<decltype(e.position)>(j["position"], w + ".position", [&](auto v) { e.position = v; }) ||
        !r.IntTo<decltype(e.duration)>(j["duration"], w + ".duration", [&](auto v) { e.duration = v; }) ||
        !r.HexTo<decltype(e.flags)>(j["flags"], w + ".flags", [&](auto v) { e.flags = v; }) ||
        !r.HexTo<decltype(e.furtherFlags)>(j["furtherFlags"], w + ".furtherFlags",
                                           [&](auto v) { e.furtherFlags = v; }) ||
        !r.IntTo<decltype(e.clefIndex)>(j["clefIndex"], w + ".clefIndex", [&](auto v) { e.clefIndex = v; }))
        return false;
    const json& notes = j["notes"];
    // This limit keeps the loop below inside e.notes and makes the cast of the count harmless.
    if (!r.Array(notes, w + ".notes", FX_MAX_NOTES)) return false;
    e.noteCount = int16_t(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        const std::string nw = At(w + ".notes", i);
        EXNOTE& n = e.notes[i];
        if (!r.Object(notes[i], nw, {"displacement", "raiseLower", "noteID", "flags"}) ||
            !r.IntTo<decltype(n.displacement)>(notes[i]["displacement"], nw + ".displacement",
                                               [&](auto v) { n.displacement = v; }) ||
            !r.IntTo<decltype(n.raiseLower)>(notes[i]["raiseLower"], nw + ".raiseLower",
                                             [&](auto v) { n.raiseLower = v; }) ||
            !r.IntTo<decltype(n.noteID)>(notes[i]["noteID"], nw + ".noteID", [&](auto v) { n.noteID = v; }) ||
            !r.HexTo<decltype(n.noteFlags)>(notes[i]["flags"], nw + ".flags", [&](auto v) { n.noteFlags = v; }))
            return false;
    }
    if (j.contains("unused6") && !r.Bytes(j["unused6"], w + ".unused6", e.unused6, sizeof e.unused6)) return false;
    if (j.contains("unused140") && !r.Bytes(j["unused140"], w + ".unused140", e.unused140, sizeof e.unused140))
        return false;
    // The place and length of the spare bytes depend on noteCount, so this has to come after the
    // count is set. Adding or removing a note in a snapshot by hand means resizing "spareNotes" by
    // sizeof(EXNOTE) bytes, or the length check fails.
    if (j.contains("spareNotes") && !r.Bytes(j["spareNotes"], w + ".spareNotes", &e.notes[e.noteCount],
                                             sizeof(EXNOTE) * size_t(FX_MAX_NOTES - e.noteCount)))
        return false;
    return true;
}

// Clears the tuplet first, so that "unused2" and "unused6" stay zero when absent. Each `contains`
// test guards the [] behind it, and the required keys are read only after Object has confirmed
// them.
bool ReadTuplet(Reader& r, const json& j, const std::string& w, FRAMETUPLET& t) {
    t = FRAMETUPLET{};
    return r.Object(j, w, {"entryIndex", "tupletNumber", "definition"}, {"unused2", "unused6"}) &&
           r.IntTo<decltype(t.entryIndex)>(j["entryIndex"], w + ".entryIndex", [&](auto v) { t.entryIndex = v; }) &&
           r.IntTo<decltype(t.tupletNumber)>(j["tupletNumber"], w + ".tupletNumber",
                                             [&](auto v) { t.tupletNumber = v; }) &&
           r.Bytes(j["definition"], w + ".definition", &t.definition, sizeof t.definition) &&
           (!j.contains("unused2") || r.Bytes(j["unused2"], w + ".unused2", t.unused2, sizeof t.unused2)) &&
           (!j.contains("unused6") || r.Bytes(j["unused6"], w + ".unused6", t.unused6, sizeof t.unused6));
}

// ---- measures ---------------------------------------------------------------------------
// A measure is written with its length and time signature, and with "keyWord", the key word of
// its measure record, when it has one (the record itself is among the records). On reading,
// "keyWord" of a measure whose record is not among the records makes a blank record with that
// key word (snapshots written before measure records were kept carry only the key word); when
// the record is there, the two must agree.

json WriteMeasure(const Document& d, size_t index) {
    json j{{"duration", d.measures[index].duration}};
    EDTMeasure record{};
    // The index starts at 0 and measure numbers at 1, so index 0 looks up the record of measure 1.
    // Without a readable record the measure is written with its duration alone.
    if (ReadMeasureRecord(d, int(index + 1), &record)) {
        j["beats"] = int16_t(record.timeSigBeats);
        j["beatDuration"] = int16_t(record.timeSigBeatDuration);
        j["keyWord"] = Value(record.keyWord);
    }
    return j;
}

// What a measure of a snapshot gives of its record: the key word (-1 when not given) and the
// time signature (4/4 for a part not given; `time` false when neither part is).
struct GivenRecord {
    // Wider than the 16-bit key word, so that -1 cannot be mistaken for a given one: those lie in
    // 0..65535, and 0 counts as given.
    int32_t keyWord = -1;
    bool time = false;
    // Starting values for a half-given signature: "beats" of 3 without "beatDuration" gives 3
    // beats of 1024.
    TimeSignature signature{4, 1024};
};

// Only collects what the measure says about its record. Nothing can be compared yet, because the
// records come later in the reading; ApplyMeasureKeyWords does that at the end.
bool ReadMeasure(Reader& r, const json& j, const std::string& w, Measure& m, GivenRecord& given) {
    given = GivenRecord{};
    uint16_t key = 0;
    if (!r.Object(j, w, {"duration"}, {"keyWord", "beats", "beatDuration"}) ||
        !r.Int(j["duration"], w + ".duration", m.duration) ||
        (j.contains("beats") && !r.Int(j["beats"], w + ".beats", given.signature.beats)) ||
        (j.contains("beatDuration") && !r.Int(j["beatDuration"], w + ".beatDuration", given.signature.beatDuration)) ||
        (j.contains("keyWord") && !r.Int(j["keyWord"], w + ".keyWord", key)))
        return false;
    // The key is read as 16 bits for its range check and widened only when present, since `key`
    // would be 0 in both cases.
    if (j.contains("keyWord")) given.keyWord = key;
    given.time = j.contains("beats") || j.contains("beatDuration");
    return true;
}

// After the records are read: the key words and time signatures of the measures against their
// records. A record whose time-signature bytes are zero (written before they were kept there)
// takes the measure's.
bool ApplyMeasureKeyWords(Reader& r, const std::vector<GivenRecord>& given, Document& d) {
    for (size_t i = 0; i < given.size(); ++i) {
        const int measure = int(i + 1);
        const GivenRecord& g = given[i];
        EDTMeasure record{};
        // Taken before anything is added, so it tells whether the snapshot itself supplied the
        // record. Only then is there a key word to compare.
        const bool held = d.records.count(MeasureRecordId(measure)) > 0;
        if (g.keyWord >= 0) {
            if (!held) {
                SetMeasureKeyWord(d, measure, uint16_t(g.keyWord));
            } else if (!ReadMeasureRecord(d, measure, &record) || record.keyWord != g.keyWord) {
                return r.Fail(At("document.measures", i) + ".keyWord",
                              "differs from the key word of the measure's record");
            }
        }
        // A measure without time fields asks nothing of its record, whose time signature then
        // stays as read.
        if (!g.time) continue;
        const TimeSignature inRecord = MeasureTimeSignature(d, measure);
        // The record is looked up again instead of using `held`, because the key word step may
        // have just made one. A signature equal to the default counts as not filled in and takes
        // the measure's; any other must match in both parts.
        if (!d.records.count(MeasureRecordId(measure)) || inRecord == TimeSignature{}) {
            SetMeasureTimeSignature(d, measure, g.signature.beats, g.signature.beatDuration);
        } else if (inRecord != g.signature) {
            return r.Fail(At("document.measures", i) + ".beats",
                          "differs from the time signature of the measure's record");
        }
    }
    return true;
}

}  // namespace

// Builds the lists first and joins them at the end. Only maxLayers and the shown layers are taken
// from the host. The document's number is not written; on reading, the target document keeps its
// own.
std::string WriteSnapshot(const Host& h, const Document& d) {
    json shown = json::array();
    for (bool s : h.shownLayers) shown.push_back(s);

    json lists = json::array();
    for (const auto& [list, staves] : d.instLists) lists.push_back(json{{"list", list}, {"staves", staves}});

    json measures = json::array();
    for (size_t i = 0; i < d.measures.size(); ++i) measures.push_back(WriteMeasure(d, i));

    json frames = json::array();
    for (const auto& [id, frame] : d.frames) {
        json entries = json::array(), tuplets = json::array();
        for (const EXENTRY& e : frame.entries) entries.push_back(WriteEntry(e));
        for (const FRAMETUPLET& t : frame.tuplets) tuplets.push_back(WriteTuplet(t));
        frames.push_back(json{{"staff", id.staff},
                              {"measure", id.measure},
                              {"layer", id.layer},
                              {"entries", entries},
                              {"tuplets", tuplets}});
    }

    json records = json::array();
    // Records are stored without interpretation: tag as a hex word, key and data as plain bytes.
    // Measure records are among them, so their key word and time signature appear a second time
    // under "measures", and the reader compares the two.
    for (const auto& [id, data] : d.records)
        records.push_back(json{{"tag", HexWord(id.tag, 8)},
                               {"key", HexBytes(id.key.data(), id.key.size())},
                               {"data", HexBytes(data.data(), data.size())}});

    const json snapshot{{"format", kFormat},
                        {"version", kFormatVersion},
                        {"view", json{{"maxLayers", h.maxLayers}, {"shownLayers", shown}}},
                        {"document", json{{"path", d.path},
                                          {"staves", d.globalList},
                                          {"instrumentLists", lists},
                                          {"measures", measures},
                                          {"nextEntryNumber", d.nextEntryNumber},
                                          {"selection", WriteRegion(d.selection)},
                                          {"frames", frames},
                                          {"records", records}}}};
    // json keeps object keys sorted, so "document" comes before "format" in the text whatever the
    // order above. The strings have to be valid UTF-8, because dump throws on others.
    return snapshot.dump(2) + "\n";
}

namespace {

// The parser's own tree builder, with the depth and the keys of each open object checked as
// they come: the tree never gets deeper than the limit, so nothing recursive meets a deep one.
class CheckedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<json>;
    // With exceptions off, a parse error comes back as a false result, which ParseJson turns into
    // its own message.
    explicit CheckedBuilder(json& root) : Base(root, /*allow_exceptions=*/false) {}

    bool start_object(std::size_t n) {
        if (!Deeper()) return false;
        // Arrays count towards the depth too but use no key set, so an object may open several
        // levels below the last one with a set. The resize fills the gap; the list never shrinks.
        if (keys_.size() < size_t(depth_)) keys_.resize(size_t(depth_));
        // An earlier object at the same depth leaves its keys behind. In [{"a":1},{"a":2}] both
        // objects use the set at index 1, and without this the second "a" would be refused as a
        // duplicate.
        keys_[size_t(depth_ - 1)].clear();
        return Base::start_object(n);
    }
    // The depth goes back down so that further keys of the enclosing object are checked against
    // its own set again.
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t n) { return Deeper() && Base::start_array(n); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    bool key(std::string& k) {
        // A key arrives only directly inside an open object, so depth_ is at least 1 and this is
        // that object's set. The test comes before the tree is touched; returning false ends the
        // parse.
        if (!keys_[size_t(depth_ - 1)].insert(k).second) {
            why = "the key \"" + k + "\" given twice in one object";
            return false;
        }
        return Base::key(k);
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception&) {
        // Replaces the parser's own message, which is left unused, with a short one giving the
        // byte position.
        why = "not valid JSON at byte " + std::to_string(position);
        return false;
    }

    // The reason the parse was stopped, empty while nothing is wrong. ParseJson reads it after the
    // parse.
    std::string why;

private:
    bool Deeper() {
        // The outermost object or array is level 1, and level kMaxJsonDepth itself is still
        // allowed. The count stays raised on refusal, which does not matter as the parse ends
        // there.
        if (++depth_ <= kMaxJsonDepth) return true;
        why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    int depth_ = 0;
    std::vector<std::set<std::string>> keys_;  // of each open object, by depth
};

}  // namespace

// Gives the whole tree or an error, never a partly built tree. Text left over after the first JSON
// value is an error as well, since sax_parse is strict unless told otherwise.
Result<json> ParseJson(const std::string& text) {
    json root;
    CheckedBuilder builder(root);
    if (!json::sax_parse(text, &builder) || !builder.why.empty())
        return Fail(builder.why.empty() ? "not valid JSON" : builder.why);
    return root;
}

// Only parse errors get the "snapshot: " prefix here; errors found in the tree already begin with
// the path of the item.
Done ReadSnapshot(const std::string& text, Host& h, Document& d) {
    Result<json> root = ParseJson(text);
    if (!root) return Fail("snapshot: " + root.error());
    return ReadSnapshot(*root, h, d);
}

namespace {
// Declared ahead because the overload below calls it before its body appears.
bool ReadInto(const json& root, Host& h, Document& d, std::string* error);
}  // namespace

// For callers that already hold a parsed tree; the text overload ends here too. On an error `h`
// and `d` are as they were before the call.
Done ReadSnapshot(const json& root, Host& h, Document& d) {
    std::string error;
    if (!ReadInto(root, h, d, &error)) return Fail(error);
    return {};
}

namespace {

// The reader's checks report through Reader::Fail (false, with the item named in `error`).
bool ReadInto(const json& root, Host& h, Document& d, std::string* error) {
    Reader r(error);
    if (!r.Object(root, "snapshot", {"format", "version", "view", "document"})) return false;
    // Format and version are settled before the rest is read, so a foreign or newer file is
    // reported as such and not by some key it lacks. A format that is not a string simply compares
    // unequal.
    if (root.at("format") != kFormat) return r.Fail("format", std::string("expected \"") + kFormat + "\"");
    int version = 0;
    if (!r.Int(root["version"], "version", version)) return false;
    if (version != kFormatVersion) return r.Fail("version", "unsupported version " + std::to_string(version));

    // View state.
    const json& view = root["view"];
    // Held in a local until the end, like the shown layers, but already needed below: frames are
    // checked against this value and not against the host's current one.
    int maxLayers = 0;
    if (!r.Object(view, "view", {"maxLayers", "shownLayers"}) ||
        !r.Int(view["maxLayers"], "view.maxLayers", maxLayers, std::numeric_limits<int16_t>::min(),
               std::numeric_limits<int16_t>::max()) ||
        !r.Array(view["shownLayers"], "view.shownLayers", kMaxShownLayers))
        return false;
    std::vector<bool> shownLayers;
    for (size_t i = 0; i < view["shownLayers"].size(); ++i) {
        const json& s = view["shownLayers"][i];
        if (!s.is_boolean()) return r.Fail(At("view.shownLayers", i), "expected true or false");
        shownLayers.push_back(s.get<bool>());
    }

    // The document, built apart and moved in only when all of it is sound.
    const json& doc = root["document"];
    if (!r.Object(
            doc, "document",
            {"path", "staves", "instrumentLists", "measures", "nextEntryNumber", "selection", "frames", "records"}))
        return false;
    // Starting from a copy carries over whatever the snapshot does not hold. The containers it
    // does hold must be emptied, or old frames and records would mix with the new ones and be
    // reported as duplicates.
    Document result = d;
    result.frames.clear();
    result.records.clear();
    result.instLists.clear();
    result.globalList.clear();
    result.measures.clear();

    if (!doc["path"].is_string()) return r.Fail("document.path", "expected a string");
    result.path = doc["path"].get<std::string>();
    // Staves and measures are read before the frames, which are checked against them.
    if (!ReadStaffList(r, doc["staves"], "document.staves", result.globalList)) return false;

    const json& lists = doc["instrumentLists"];
    // List numbers are 16-bit and start at 1, so 65535 is also the number of different lists there
    // can be.
    if (!r.Array(lists, "document.instrumentLists", 65535)) return false;
    for (size_t i = 0; i < lists.size(); ++i) {
        const std::string w = At("document.instrumentLists", i);
        uint16_t list = 0;
        if (!r.Object(lists[i], w, {"list", "staves"}) || !r.Int(lists[i]["list"], w + ".list", list, 1)) return false;
        if (result.instLists.count(list)) return r.Fail(w + ".list", "list " + std::to_string(list) + " given twice");
        // The [] creates the list, so one without staves is kept as an empty list. The duplicate
        // test has to come first, because staves would otherwise be appended to the earlier list.
        if (!ReadStaffList(r, lists[i]["staves"], w + ".staves", result.instLists[list])) return false;
    }

    const json& measures = doc["measures"];
    if (!r.Array(measures, "document.measures", kMaxList)) return false;
    // One item per measure at the same index, kept until the records have been read.
    std::vector<GivenRecord> givenRecords(measures.size());
    for (size_t i = 0; i < measures.size(); ++i) {
        Measure m;
        if (!ReadMeasure(r, measures[i], At("document.measures", i), m, givenRecords[i])) return false;
        result.measures.push_back(m);
    }

    if (!r.Int(doc["nextEntryNumber"], "document.nextEntryNumber", result.nextEntryNumber) ||
        !ReadRegion(r, doc["selection"], "document.selection", result.selection))
        return false;

    const json& frames = doc["frames"];
    // No limit on the count is needed here: each frame must have its own staff, measure and layer
    // within the document, and repeats are refused below.
    if (!r.Array(frames, "document.frames", std::numeric_limits<size_t>::max())) return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string w = At("document.frames", i);
        const json& f = frames[i];
        FrameId id;
        if (!r.Object(f, w, {"staff", "measure", "layer", "entries", "tuplets"}) ||
            !r.Int(f["staff"], w + ".staff", id.staff) || !r.Int(f["measure"], w + ".measure", id.measure) ||
            !r.Int(f["layer"], w + ".layer", id.layer))
            return false;
        if (!result.HasStaff(id.staff))
            return r.Fail(w + ".staff", "staff " + std::to_string(id.staff) + " is not in the staves");
        if (id.measure < 1 || id.measure > result.MeasureCount())
            return r.Fail(w + ".measure", "measure " + std::to_string(id.measure) + " is outside 1.." +
                                              std::to_string(result.MeasureCount()));
        // With maxLayers 4 the layers 0 to 3 are accepted. With 0 or a negative value no layer
        // passes, so a snapshot with such a view can hold no frames.
        if (id.layer < 0 || id.layer >= maxLayers)
            return r.Fail(w + ".layer",
                          "layer " + std::to_string(id.layer) + " is outside 0.." + std::to_string(maxLayers - 1));
        if (result.frames.count(id)) return r.Fail(w, "a second frame for the same staff, measure and layer");
        // Created only after the position is checked and known to be new. A frame with no entries
        // and no tuplets is still kept.
        Frame& frame = result.frames[id];
        const json& entries = f["entries"];
        const json& tuplets = f["tuplets"];
        if (!r.Array(entries, w + ".entries", kMaxList) || !r.Array(tuplets, w + ".tuplets", kMaxList)) return false;
        // Sized up front so that each entry is read straight into its place.
        frame.entries.resize(entries.size());
        for (size_t k = 0; k < entries.size(); ++k)
            if (!ReadEntry(r, entries[k], At(w + ".entries", k), frame.entries[k])) return false;
        frame.tuplets.resize(tuplets.size());
        for (size_t k = 0; k < tuplets.size(); ++k)
            if (!ReadTuplet(r, tuplets[k], At(w + ".tuplets", k), frame.tuplets[k])) return false;
    }

    const json& records = doc["records"];
    if (!r.Array(records, "document.records", std::numeric_limits<size_t>::max())) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string w = At("document.records", i);
        const json& rec = records[i];
        RecordId id;
        std::vector<uint8_t> data;
        if (!r.Object(rec, w, {"tag", "key", "data"}) || !r.Hex(rec["tag"], w + ".tag", id.tag) ||
            !r.Bytes(rec["key"], w + ".key", id.key.data(), id.key.size()) ||
            !r.Bytes(rec["data"], w + ".data", data, kMaxRecordBytes))
            return false;
        // emplace leaves an existing record alone and reports it, so a repeated tag and key is an
        // error instead of one record replacing the other.
        if (!result.records.emplace(id, std::move(data)).second)
            return r.Fail(w, "a second record with the same tag and key");
    }

    // Has to run after all records are in: earlier, a measure whose record is still to come would
    // get a blank one, and the real record would then be refused as a duplicate.
    if (!ApplyMeasureKeyWords(r, givenRecords, result)) return false;

    result.number = d.number;
    // From here nothing can be refused any more. Document and view are replaced together, so a
    // caller does not see the new document with the old layers.
    d = std::move(result);
    h.maxLayers = maxLayers;
    h.shownLayers = std::move(shownLayers);
    return true;
}

}  // namespace
}  // namespace host
