// The substitute host's score document: records by (tag, key), entry frames per
// (staff, measure, layer), staves and instrument lists, measures, the selection.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/host_api.h"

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
    bool operator==(const FrameId& o) const {
        return staff == o.staff && measure == o.measure && layer == o.layer;
    }
};

struct Frame {
    std::vector<EXENTRY> entries;  // time order
    std::vector<FRAMETUPLET> tuplets;
};

struct Measure {
    int32_t duration = 4096;  // host units, 1024 to a quarter
    uint16_t keyWord = 0;     // the key in force from this measure on
};

struct Document {
    Document();

    int16_t number = 1;
    std::string path;
    std::vector<int16_t> globalList;                       // slot - 1 -> staff number
    std::map<uint16_t, std::vector<int16_t>> instLists;  // further lists (parts), same shape
    std::vector<Measure> measures;                         // measure - 1 -> measure
    std::map<FrameId, Frame> frames;
    std::map<RecordId, std::vector<uint8_t>> records;
    uint32_t nextEntryNumber = 1;
    EREGION selection{};

    int MeasureCount() const { return int(measures.size()); }
    const std::vector<int16_t>* List(uint16_t instList) const;
    int16_t SlotToStaff(int slot, uint16_t instList) const;   // 0 when none
    int16_t StaffToSlot(int staff, uint16_t instList) const;  // 0 when none
    bool HasStaff(int staff) const { return StaffToSlot(staff, 0) > 0; }
    EREGION WholeDocument() const;
    // The frame of a cell, created empty when the cell exists and has none yet; null when the
    // staff, measure or layer does not exist.
    Frame* FrameAt(const FrameId& id, int maxLayers);
};

// The document records of the miscellaneous preferences' older 12-byte records, as a new
// document has them: every option at its default, rests allowed to float.
void AddDefaultPreferenceRecords(Document& document);

}  // namespace host
