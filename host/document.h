// The substitute host's score document: records by (tag, key), entry frames per
// (staff, measure, layer), staves and instrument lists, measures, the selection.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "abi/frame_records.h"
#include "abi/region_records.h"
#include "abi/win.h"

namespace host {

// A record's name: tag plus the 8 key bytes. Records of one tag are ordered by the key's
// four 16-bit words taken as unsigned numbers, word 0 first: the "next record" order.
struct RecordId {
    uint32_t tag = 0;
    std::array<uint8_t, 8> key{};

    uint16_t Word(int i) const { return uint16_t(key[2 * i] | (key[2 * i + 1] << 8)); }
    void SetWord(int i, uint16_t v) {
        key[2 * i] = uint8_t(v & 0xFF);
        key[2 * i + 1] = uint8_t(v >> 8);
    }
    bool operator<(const RecordId& o) const {
        if (tag != o.tag) return tag < o.tag;
        for (int i = 0; i < 4; ++i)
            if (Word(i) != o.Word(i)) return Word(i) < o.Word(i);
        return false;
    }
    bool operator==(const RecordId& o) const { return tag == o.tag && key == o.key; }
};

RecordId MakeRecordId(uint32_t tag, const void* key8);
RecordId MakeRecordId(uint32_t tag, int16_t w0, int16_t w1 = 0, int16_t w2 = 0, int16_t w3 = 0);

struct FrameId {
    int16_t staff = 0;
    int16_t measure = 0;
    int16_t layer = 0;  // 0-based
    bool operator<(const FrameId& o) const {
        return std::tie(staff, measure, layer) < std::tie(o.staff, o.measure, o.layer);
    }
    bool operator==(const FrameId& o) const { return staff == o.staff && measure == o.measure && layer == o.layer; }
};

struct Frame {
    std::vector<EXENTRY> entries;  // time order
    std::vector<FRAMETUPLET> tuplets;
};

// The frames of a document in (staff, measure, layer) order, with a hash index beside the
// ordered map so that the frame of a cell is found in constant time however large the score.
// Map nodes never move, so the index holds node addresses; every operation that removes nodes
// (clear, erase, assignment) drops the index, and it is filled again as cells are looked up.
class FrameTable {
public:
    using Map = std::map<FrameId, Frame>;

    FrameTable() = default;
    FrameTable(const Map& frames) : map_(frames) {}  // NOLINT: converts like the map it wraps
    FrameTable(const FrameTable& other) : map_(other.map_) {}
    FrameTable& operator=(const FrameTable& other) {
        if (this != &other) Assign(other.map_);
        return *this;
    }
    FrameTable& operator=(const Map& frames) {
        Assign(frames);
        return *this;
    }
    operator const Map&() const { return map_; }  // NOLINT: read as the ordered map it is
    const Map& Ordered() const { return map_; }

    // The frame of a cell, created empty when it has none yet.
    Frame& operator[](const FrameId& id) {
        auto known = index_.find(id);
        if (known != index_.end()) return *known->second;
        Frame& frame = map_[id];
        index_.emplace(id, &frame);
        return frame;
    }
    Frame& at(const FrameId& id) { return map_.at(id); }
    const Frame& at(const FrameId& id) const { return map_.at(id); }
    Map::iterator find(const FrameId& id) { return map_.find(id); }
    Map::const_iterator find(const FrameId& id) const { return map_.find(id); }
    size_t count(const FrameId& id) const { return map_.count(id); }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    void clear() {
        index_.clear();
        map_.clear();
    }
    size_t erase(const FrameId& id) {
        index_.erase(id);
        return map_.erase(id);
    }
    Map::iterator begin() { return map_.begin(); }
    Map::iterator end() { return map_.end(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

private:
    struct Hash {
        // All three parts mixed into 32 bits (a plain 64-bit hash keeps only the low half on a
        // 32-bit build, which would put every staff of a measure in one bucket).
        size_t operator()(const FrameId& id) const {
            const uint32_t cell = (uint32_t(uint16_t(id.staff)) << 16) | uint16_t(id.measure);
            return size_t((cell * 0x9E3779B1u) ^ (uint32_t(uint16_t(id.layer)) * 0x85EBCA77u));
        }
    };
    void Assign(const Map& frames) {
        index_.clear();
        map_ = frames;
    }
    Map map_;
    std::unordered_map<FrameId, Frame*, Hash> index_;
};

// What the host keeps of a measure beside its measure record (host/score_records.h holds the
// record, with the measure's key and time signature): its length, which follows the record's
// time signature when that changes (a pickup is shorter than its signature).
struct Measure {
    int32_t duration = 4096;  // host units, 1024 to a quarter
};

// A part of a document; part 0 is the score itself and every document has it.
struct Part {
    int16_t id = 0;
    std::string name;
};

// The document's window as the host shows it: what FX_GetCurrentWindowInfo reports and where
// FX_ScrollTo last moved it.
struct Window {
    uint32_t handle = 0;  // given by the host when the document opens
    bool pageView = true;
    int16_t zoom = 100;  // percent
    int16_t page = 1;
    int16_t measure = 1;  // the measure and staff scrolled to
    int16_t staff = 1;
};

struct Document {
    Document();

    int16_t number = 1;
    std::string path;
    std::vector<Part> parts = {Part{0, "Score"}};  // in part ID order
    int16_t currentPart = 0;
    Window window;
    std::vector<int16_t> globalList;                     // slot - 1 -> staff number
    std::map<uint16_t, std::vector<int16_t>> instLists;  // further lists (parts), same shape
    std::vector<Measure> measures;                       // measure - 1 -> measure
    FrameTable frames;
    std::map<RecordId, std::vector<uint8_t>> records;
    uint32_t nextEntryNumber = 1;
    EREGION selection{};
    // Tuplet record changes (host/tuplets.h): a clock that every change advances, and the
    // time of the last change of each entry's tuplet records.
    uint64_t tupletClock = 0;
    std::map<uint32_t, uint64_t> tupletChanged;

    int MeasureCount() const { return int(measures.size()); }
    const std::vector<int16_t>* List(uint16_t instList) const;
    int16_t SlotToStaff(int slot, uint16_t instList) const;   // 0 when none
    int16_t StaffToSlot(int staff, uint16_t instList) const;  // 0 when none
    bool HasStaff(int staff) const { return StaffToSlot(staff, 0) > 0; }
    EREGION WholeDocument() const;
    const Part* FindPart(int16_t id) const;
    // The frame of a cell, created empty when the cell exists and has none yet; null when the
    // staff, measure or layer does not exist.
    Frame* FrameAt(const FrameId& id, int maxLayers);

private:
    // Slot of each staff number, per instrument list, built from the list on a miss and checked
    // against the list on every hit, so that it stays right whoever edits the lists.
    mutable std::map<uint16_t, std::vector<int16_t>> slotOfStaff_;
};

// Stores a packed record's bytes under `id`, replacing what was there.
template <typename Record>
void StoreRecord(Document& d, const RecordId& id, const Record& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    d.records[id].assign(bytes, bytes + sizeof record);
}

// A number from 1 to 0x7FFF that no record of the tag uses in key word 0: one past the highest
// in use (found in the store's order, in logarithmic time), or the smallest free one when the
// highest is 0x7FFF; 0 when every number is taken.
int16_t FreeRecordNumber(const Document& d, uint32_t tag);

// The document records of the miscellaneous preferences' older 12-byte records, as a new
// document has them: every option at its default, rests allowed to float.
void AddDefaultPreferenceRecords(Document& document);

}  // namespace host
