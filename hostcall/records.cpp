// Record services: version correction, preference maps, and the look-behind of three loads.
#include "hostcall/records.h"

#include <algorithm>
#include <cstring>

#include "abi/detail_records.h"
#include "abi/layout.h"
#include "hostcall/fx_services.h"
#include "hostcall/pref_maps.h"

namespace {

// Passes a plug-in's record calls on to the host with a version that suits the record's size. A
// load or save whose tag is mapped to older 12-byte records is split up instead, either field by
// field through a table of rows or as a run of whole records laid end to end. Both ways go through
// LoadOlder and SaveOlder, which call the public FX_LoadEData and FX_SaveEData again with the
// older tag. Record contents live only in scratch records on the stack and are not kept between
// calls.
constexpr uint32_t kTagLookBehind108 = 0x4F096649u;
constexpr uint32_t kTagSOSD = 0x534F5344u;
constexpr uint32_t kTagOlderSD = OlderTag('S', 'D');  // the older form of 'SOSD'
// Size reported to a caller that asks without a buffer when only the older form exists, and the
// most bytes cleared when there is a buffer.
constexpr int32_t kEmptySOSDSize = 66;
constexpr int32_t kOlderSize = FX_OLDER_RECORD_SIZE;

// A host load. With a buffer, the size reported back never exceeds the capacity handed in,
// so callers that trust the size never read beyond what the host could have written.
int16_t HostLoad(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    fx_abi::FX_LoadEData fn = FX_HOST(FX_LoadEData).Get();
    if (!fn) return 0;
    // Taken before the call because the host overwrites *size.
    const int32_t capacity = *size;
    const int16_t result = fn(tag, key, buffer, size, version);
    // With a capacity of 26, a reported 102 becomes 26 and a negative size becomes 0. Without a
    // buffer the call is a size query, so the host's answer passes through unclamped.
    if (buffer) *size = std::max(0, std::min(*size, capacity));
    return result;
}

int16_t HostSave(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    fx_abi::FX_SaveEData fn = FX_HOST(FX_SaveEData).Get();
    return fn ? fn(tag, key, buffer, size, version) : 0;
}

int16_t RecordNumber(const void* key) { return LoadAt<int16_t>(key); }

// The key of an older record: item (0 in the table stands for -2) and incident.
void OlderKey(uint8_t (&key)[8], int16_t item, int16_t incident) {
    // Clears bytes 4 to 7 as well, which the two stores below do not reach, so the host never sees
    // stack leftovers in the key.
    std::memset(key, 0, sizeof key);
    StoreAt<int16_t>(key, item == 0 ? int16_t(-2) : item);
    StoreAt<int16_t>(key + 2, incident);
}

// A 12-byte older record, cleared first: a missing older record reads as all zero.
struct Scratch {
    uint16_t words[6];
};
// The copies of kOlderSize bytes to and from a Scratch rely on this equality.
static_assert(sizeof(Scratch) == kOlderSize, "an older record is 12 bytes");

void LoadOlder(uint32_t olderTag, int16_t item, int16_t incident, Scratch& scratch) {
    uint8_t key[8];
    OlderKey(key, item, incident);
    std::memset(&scratch, 0, sizeof scratch);
    int32_t size = kOlderSize;  // fresh each time: the host rewrites it
    // Calls the public wrapper, not HostLoad, so the older tag gets the same treatment as a
    // plug-in's own call. An older tag that mapped back to itself would therefore recurse without
    // end. The result is dropped because the cleared scratch already stands for a missing record.
    FX_LoadEData(olderTag, key, &scratch, &size, FX_FRAMEWORK_VERSION);
}

void SaveOlder(uint32_t olderTag, int16_t item, int16_t incident, const Scratch& scratch) {
    uint8_t key[8];
    OlderKey(key, item, incident);
    FX_SaveEData(olderTag, key, &scratch, kOlderSize, FX_FRAMEWORK_VERSION);
}

uint32_t RowOlderTag(const PREFERENCE_LOCATION_MAPRECORD& row) { return OlderTag(row.olderTag[0], row.olderTag[1]); }

// Two rows belong to one older record when tag, item and incident agree. The item is compared as
// the table holds it, so 0 and -2 would form two groups although OlderKey turns both into -2.
bool SameOlder(const PREFERENCE_LOCATION_MAPRECORD& a, const PREFERENCE_LOCATION_MAPRECORD& b) {
    return a.olderTag[0] == b.olderTag[0] && a.olderTag[1] == b.olderTag[1] && a.olderItem == b.olderItem &&
           a.olderIncident == b.olderIncident;
}

// The largest field map has 49 rows; the handled marks are kept per call.
constexpr int kMaxRows = 64;

// Copies one field from the older words into the assembled record. A four-byte field uses words i
// and i + 1, so its wordIndex may be at most 4; a two-byte field may use index 5.
void ApplyRow(const PREFERENCE_LOCATION_MAPRECORD& row, const Scratch& s, uint8_t* record) {
    const int i = row.wordIndex;
    if (row.fieldSize == 4) {
        StoreAt<uint32_t>(record + row.fieldOffset, makePrefsFourbyte(s.words[i], s.words[i + 1], row.conversion));
        return;
    }
    uint16_t value = s.words[i];
    // Negating maps 0 to 1 and any other word to 0. The low-byte conversion drops the upper half,
    // so 0xFF85 arrives in the record as 0x0085.
    if (row.conversion == MAP_CONVERSION_NEGATE)
        value = value == 0 ? 1 : 0;
    else if (row.conversion == MAP_CONVERSION_LOW_BYTE)
        value = uint16_t(value & 0x00FF);
    StoreAt<uint16_t>(record + row.fieldOffset, value);
}

// Merges a field into the older record's words; true when a word changed.
bool MergeRow(const PREFERENCE_LOCATION_MAPRECORD& row, const uint8_t* record, Scratch& s) {
    const int i = row.wordIndex;
    if (row.fieldSize == 4) {
        const uint32_t value = LoadAt<uint32_t>(record + row.fieldOffset);
        // Compares the joined value, so the order of the two halves is left to the makePrefs
        // functions.
        if (value == makePrefsFourbyte(s.words[i], s.words[i + 1], row.conversion)) return false;
        makePrefsTwobytes(value, &s.words[i], &s.words[i + 1], row.conversion);
        return true;
    }
    uint16_t value = LoadAt<uint16_t>(record + row.fieldOffset);
    // Undoes ApplyRow's conversions. A field of 0x0085 is sign-extended to 0xFF85, so a word that
    // was loaded from 0xFF85 and not edited compares equal and causes no save. Under negation a
    // word of 5 loads as 0 and comes back as 1, which counts as a change.
    if (row.conversion == MAP_CONVERSION_NEGATE)
        value = value == 0 ? 1 : 0;
    else if (row.conversion == MAP_CONVERSION_LOW_BYTE)
        value = uint16_t(int16_t(int8_t(uint8_t(value))));  // the low byte with its sign
    if (s.words[i] == value) return false;
    s.words[i] = value;
    return true;
}

// Walks the rows grouped by older record, in table order, one older record at a time.
template <typename Visit>
void ForEachOlderRecord(const PREFERENCE_LOCATION_MAPRECORD* table, int rows, Visit visit) {
    bool handled[kMaxRows] = {};
    for (int first = 0; first < rows; ++first) {
        if (handled[first]) continue;
        int group[kMaxRows];
        int n = 0;
        // Starting at first is enough, because earlier rows have already been handled.
        for (int j = first; j < rows; ++j)
            if (!handled[j] && SameOlder(table[first], table[j])) {
                handled[j] = true;
                group[n++] = j;
            }
        visit(table[first], group, n);
    }
}

// Loads each older record once and spreads it over its fields. Bytes that no row covers keep what
// the caller's buffer held. A missing older record gives zero fields, except that negated ones
// become 1.
bool LoadFieldMapped(const PREFERENCE_LOCATION_MAPRECORD* table, int rows, uint8_t* record) {
    ForEachOlderRecord(table, rows, [&](const PREFERENCE_LOCATION_MAPRECORD& older, const int* group, int n) {
        Scratch scratch;
        LoadOlder(RowOlderTag(older), older.olderItem, older.olderIncident, scratch);
        for (int k = 0; k < n; ++k) ApplyRow(table[group[k]], scratch, record);
    });
    return true;
}

bool SaveFieldMapped(const PREFERENCE_LOCATION_MAPRECORD* table, int rows, const uint8_t* record) {
    ForEachOlderRecord(table, rows, [&](const PREFERENCE_LOCATION_MAPRECORD& older, const int* group, int n) {
        Scratch scratch;
        // The current record is read first so that words no row maps keep their values when the
        // whole 12 bytes are written back.
        LoadOlder(RowOlderTag(older), older.olderItem, older.olderIncident, scratch);
        bool changed = false;
        // MergeRow stands left of the || so that it runs for every row of the group. With the
        // operands swapped, the first change would short-circuit the remaining merges and lose
        // their fields.
        for (int k = 0; k < n; ++k) changed = MergeRow(table[group[k]], record, scratch) || changed;
        if (changed) SaveOlder(RowOlderTag(older), older.olderItem, older.olderIncident, scratch);
    });
    return true;
}

bool AnyNonzero(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    return std::any_of(p, p + n, [](uint8_t b) { return b != 0; });
}

// Bytes of a caller's buffer that may be touched: at most n, and never beyond its capacity.
size_t Bounded(int32_t capacity, int32_t n) { return size_t(std::max(0, std::min(capacity, n))); }

// One correction: a record of this tag and size gets the given version when the condition on the
// caller's version holds. AT_MOST includes the bound and ABOVE excludes it, while ALWAYS ignores
// it.
struct VersionRule {
    uint32_t tag;
    uint32_t size;
    enum { ALWAYS, AT_MOST, ABOVE } when;
    uint32_t bound;
    uint32_t version;
    const char* warning;
};

// Each pair of tag and size occurs once, which the lookup relies on because it stops at the first
// match. For example, the 48-byte row lowers 0x0A000000 to 0x08000000 but leaves 0x08000000 alone,
// and the 26-byte row of the same tag raises 0x08000000 to 0x09000000 with a warning.
constexpr VersionRule kVersionRules[] = {
    {0x534F4D53u, 26, VersionRule::AT_MOST, 0x09FFFFFFu, 0x0A000000u, nullptr},
    {0x534F4D53u, 24, VersionRule::ALWAYS, 0, 0x09000000u, nullptr},
    {0x534F5458u, 48, VersionRule::ABOVE, 0x08000000u, 0x08000000u, nullptr},
    {0x534F5458u, 26, VersionRule::AT_MOST, 0x08FFFFFFu, 0x09000000u,
     "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter"},
    {0x53444746u, 12, VersionRule::ABOVE, 0x08000000u, 0x08000000u, nullptr},
    {0x53444746u, 10, VersionRule::AT_MOST, 0x08FFFFFFu, 0x09000000u,
     "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter"},
    {0x6F74444Fu, 12, VersionRule::ABOVE, 0x08000000u, 0x08000000u, nullptr},
    {0x6F74444Fu, 34, VersionRule::AT_MOST, 0x08FFFFFFu, 0x09000000u,
     "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter"},
    {0x534F4953u, 66, VersionRule::ALWAYS, 0, 0x05000000u, nullptr},
    {0x534F4953u, 102, VersionRule::ALWAYS, 0, 0x08000000u, nullptr},
    {0x534F5353u, 28, VersionRule::AT_MOST, 0x09FFFFFFu, 0x0A000000u, nullptr},
    {0x4F025353u, 28, VersionRule::AT_MOST, 0x09FFFFFFu, 0x0A000000u, nullptr},
    {0x534F5353u, 24, VersionRule::AT_MOST, 0x05FFFFFFu, 0x06000000u, nullptr},
    {0x4F025353u, 24, VersionRule::AT_MOST, 0x05FFFFFFu, 0x06000000u, nullptr},
    {0x534F5353u, 22, VersionRule::ALWAYS, 0, 0x05000000u, nullptr},
    {0x4F025353u, 22, VersionRule::ALWAYS, 0, 0x05000000u, nullptr},
};

}  // namespace

void HandleEnigmaVersion(uint32_t tag, int32_t size, uint32_t& version) {
    if (size == 0) return;
    for (const VersionRule& rule : kVersionRules) {
        // A negative size turns into a huge unsigned number here and matches no rule.
        if (rule.tag != tag || rule.size != uint32_t(size)) continue;
        const bool applies = rule.when == VersionRule::ALWAYS ||
                             (rule.when == VersionRule::AT_MOST && version <= rule.bound) ||
                             (rule.when == VersionRule::ABOVE && version > rule.bound);
        if (!applies) return;
        if (rule.warning) FX_AlertMessage(0, 0, 0, rule.warning, FX_FRAMEWORK_VERSION);
        version = rule.version;
        return;
    }
}

int16_t WINAPI FX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    if (!key || !size) return 0;
    uint32_t v = version;
    HandleEnigmaVersion(tag, *size, v);
    // Read before any host call, since the host may rewrite the key in place.
    const int16_t number = RecordNumber(key);
    const int32_t capacity = *size;

    if (buffer && (tag == FX_ARTICULATION_DEF_TAG || tag == kTagLookBehind108)) {
        // A host may fill the record and still report failure: the bytes decide.
        const size_t span =
            Bounded(capacity, tag == FX_ARTICULATION_DEF_TAG ? int32_t(sizeof(EDTArticulationDef)) : 108);
        // Without this, bytes left over from the caller would count as a filled record in the test
        // on the next line.
        std::memset(buffer, 0, span);
        if (!HostLoad(tag, key, buffer, size, v)) return AnyNonzero(buffer, span) ? 1 : 0;
    } else if (tag == kTagSOSD) {
        if (!HostLoad(tag, key, buffer, size, v)) {
            // Present in its older form only: counts as present and empty.
            uint8_t olderKey[8];
            // Works on a copy so that the caller's key keeps its incident while the older record
            // is looked up under incident 0.
            std::memcpy(olderKey, key, sizeof olderKey);
            StoreAt<int16_t>(olderKey + 2, 0);
            Scratch scratch;
            int32_t scratchSize = kOlderSize;
            // Only the result matters here; the contents of the scratch record are not used.
            if (!FX_LoadEData(kTagOlderSD, olderKey, &scratch, &scratchSize, FX_FRAMEWORK_VERSION)) return 0;
            if (buffer) {
                // A capacity of 40 clears 40 bytes and one of 102 clears 66.
                std::memset(buffer, 0, Bounded(capacity, kEmptySOSDSize));
                *size = capacity;
            } else {
                *size = kEmptySOSDSize;
            }
            return 1;
        }
    }

    const PREFERENCE_LOCATION_MAPRECORD* table = nullptr;
    int rows = 0;
    if (mapPrefStruct(tag, number, &table, &rows)) {
        const int32_t recordSize = MapRecordSize(table, rows);
        // A map without rows is answered like a size query: present, with the buffer left
        // untouched.
        if (!buffer || rows == 0) {
            *size = recordSize;
            return 1;
        }
        // A buffer smaller than the assembled record is refused before any host call.
        if (capacity < recordSize) return 0;
        *size = recordSize;
        return LoadFieldMapped(table, rows, static_cast<uint8_t*>(buffer)) ? 1 : 0;
    }

    uint32_t olderTag = 0;
    int count = 0;
    int16_t firstIncident = 0;
    mapPrefTag(tag, number, &olderTag, &count, &firstIncident);
    // A zero tag means no run of older records stands behind this preference, and the call falls
    // through to the host.
    if (olderTag != 0) {
        const int32_t runSize = kOlderSize * count;
        if (!buffer) {
            *size = runSize;
            return 1;
        }
        if (capacity < runSize) return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        for (int i = 0; i < count; ++i) {
            Scratch scratch;
            // With a first incident of 2 and a count of 3, incidents 2, 3 and 4 land at offsets 0,
            // 12 and 24 of a 36-byte run. A missing one leaves twelve zero bytes in its place.
            LoadOlder(olderTag, -2, int16_t(firstIncident + i), scratch);
            std::memcpy(out + kOlderSize * i, &scratch, kOlderSize);
        }
        *size = runSize;
        return 1;
    }

    return HostLoad(tag, key, buffer, size, v);
}

int16_t WINAPI FX_SaveEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    if (!key) return 0;
    uint32_t v = version;
    HandleEnigmaVersion(tag, size, v);
    const int16_t number = RecordNumber(key);

    const PREFERENCE_LOCATION_MAPRECORD* table = nullptr;
    int rows = 0;
    if (mapPrefStruct(tag, number, &table, &rows)) {
        // Every mapped field is read from the buffer, so it must hold the whole record.
        if (!buffer || size < MapRecordSize(table, rows)) return 0;
        return SaveFieldMapped(table, rows, static_cast<const uint8_t*>(buffer)) ? 1 : 0;
    }

    uint32_t olderTag = 0;
    int count = 0;
    int16_t firstIncident = 0;
    mapPrefTag(tag, number, &olderTag, &count, &firstIncident);
    if (olderTag != 0) {
        // Checked before the loop, so a short buffer is refused before any record of the run is
        // written.
        if (!buffer || size < kOlderSize * count) return 0;
        const auto* in = static_cast<const uint8_t*>(buffer);
        for (int i = 0; i < count; ++i) {
            Scratch scratch;
            std::memcpy(&scratch, in + kOlderSize * i, kOlderSize);
            // Written without comparing to the stored record, unlike the field maps, because the
            // run replaces whole records.
            SaveOlder(olderTag, -2, int16_t(firstIncident + i), scratch);
        }
        return 1;
    }

    return HostSave(tag, key, buffer, size, v);
}

// Corrects the version only; the preference maps are not consulted, so the host receives the tag
// as given.
int16_t WINAPI FX_CreateEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    if (!key) return 0;
    uint32_t v = version;
    HandleEnigmaVersion(tag, size, v);
    fx_abi::FX_CreateEData fn = FX_HOST(FX_CreateEData).Get();
    return fn ? fn(tag, key, buffer, size, v) : 0;
}

// There is no size to look up a version rule with, so the caller's version goes through unchanged.
int16_t WINAPI FX_DeleteEData(uint32_t tag, void* key, uint32_t version) {
    if (!key) return 0;
    fx_abi::FX_DeleteEData fn = FX_HOST(FX_DeleteEData).Get();
    return fn ? fn(tag, key, version) : 0;
}

// A mapped preference has no run of records under its own tag that the host could step
// through (a field map serves every record number from the same older records), so stepping
// one finds nothing and asks the host nothing.
int16_t WINAPI FX_NextEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    if (!key || IsMappedPrefTag(tag)) return 0;
    uint32_t v = version;
    HandleEnigmaVersion(tag, size, v);
    fx_abi::FX_NextEData fn = FX_HOST(FX_NextEData).Get();
    return fn ? fn(tag, key, buffer, size, v) : 0;
}

int16_t WINAPI FX_PreviousEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    if (!key || IsMappedPrefTag(tag)) return 0;
    uint32_t v = version;
    // Stepping takes the size by value, so it selects the version rule but nothing is reported
    // back through it.
    HandleEnigmaVersion(tag, size, v);
    fx_abi::FX_PreviousEData fn = FX_HOST(FX_PreviousEData).Get();
    return fn ? fn(tag, key, buffer, size, v) : 0;
}
