#include "host/document.h"
#include "abi/constants.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace host {

RecordId MakeRecordId(uint32_t tag, const void* key8) {
    RecordId id;
    id.tag = tag;
    std::memcpy(id.key.data(), key8, 8);
    return id;
}

RecordId MakeRecordId(uint32_t tag, int16_t w0, int16_t w1, int16_t w2, int16_t w3) {
    RecordId id;
    id.tag = tag;
    id.SetWord(0, uint16_t(w0));
    id.SetWord(1, uint16_t(w1));
    id.SetWord(2, uint16_t(w2));
    id.SetWord(3, uint16_t(w3));
    return id;
}

Document::Document() { AddDefaultPreferenceRecords(*this); }

const std::vector<int16_t>* Document::List(uint16_t instList) const {
    if (instList == 0) return &globalList;
    auto it = instLists.find(instList);
    return it == instLists.end() ? nullptr : &it->second;
}

int16_t Document::SlotToStaff(int slot, uint16_t instList) const {
    const auto* list = List(instList);
    if (!list || slot < 1 || slot > int(list->size())) return 0;
    return (*list)[slot - 1];
}

int16_t Document::StaffToSlot(int staff, uint16_t instList) const {
    const auto* list = List(instList);
    if (!list || staff <= 0 || staff > 0x7FFF) return 0;
    std::vector<int16_t>& slots = slotOfStaff_[instList];
    auto holds = [&](int slot) {
        return slot >= 1 && size_t(slot) <= list->size() && (*list)[size_t(slot - 1)] == staff;
    };
    if (size_t(staff) < slots.size() && holds(slots[size_t(staff)])) return slots[size_t(staff)];
    // A miss: the list may have changed since the index was made. Make it again (the first slot
    // of each staff number, as a search from the top finds it) and answer from it.
    int16_t highest = 0;
    for (int16_t s : *list) highest = std::max(highest, s);
    slots.assign(size_t(highest) + 1, 0);
    for (size_t i = list->size(); i-- > 0;)
        if ((*list)[i] > 0) slots[size_t((*list)[i])] = int16_t(i + 1);
    return size_t(staff) < slots.size() ? slots[size_t(staff)] : int16_t(0);
}

const Part* Document::FindPart(int16_t id) const {
    for (const Part& p : parts)
        if (p.id == id) return &p;
    return nullptr;
}

EREGION Document::WholeDocument() const {
    EREGION r{};
    r.startSlot = globalList.empty() ? 0 : 1;
    r.startMeas = measures.empty() ? 0 : 1;
    r.startPos = 0;
    r.endSlot = int16_t(globalList.size());
    r.endMeas = int16_t(measures.size());
    r.endPos = FX_REGION_END_OF_MEASURE;
    return r;
}

Frame* Document::FrameAt(const FrameId& id, int maxLayers) {
    if (!HasStaff(id.staff) || id.measure < 1 || id.measure > MeasureCount() || id.layer < 0 || id.layer >= maxLayers)
        return nullptr;
    return &frames[id];
}

int16_t FreeRecordNumber(const Document& d, uint32_t tag) {
    // Numbers run 1..0x7FFF in key word 0; the store orders a tag's records by that word, so the
    // highest number in use is the record just before number 0x8000: one past it is free.
    const auto& records = d.records;
    const auto top = records.lower_bound(MakeRecordId(tag, int16_t(0x8000)));
    if (top == records.begin() || std::prev(top)->first.tag != tag) return 1;
    const uint16_t highest = std::prev(top)->first.Word(0);
    if (highest < 0x7FFF) return int16_t(highest + 1);
    // The top number is taken: the first gap from 1, walking the tag's records in order (only
    // a store that has used up the top number ever walks).
    uint16_t expected = 1;
    for (auto it = records.lower_bound(MakeRecordId(tag, 1)); it != top; ++it) {
        const uint16_t n = it->first.Word(0);
        if (n > expected) return int16_t(expected);
        if (n == expected) ++expected;
    }
    return 0;
}

void AddDefaultPreferenceRecords(Document& document) {
    // The older records that the miscellaneous document preferences are assembled from
    // (item -2, except the one at item 10). All words zero: every option off, which for the
    // fixed-rests bit means rests float.
    struct Older {
        char a, b;
        int16_t item, incident;
    };
    static const Older kOlder[] = {
        {'3', '6', -2, 0}, {'0', '3', -2, 0}, {'0', '9', -2, 0}, {'4', '1', -2, 0}, {'2', '0', -2, 0},
        {'2', '7', -2, 0}, {'0', '1', -2, 0}, {'1', '3', -2, 0}, {'1', '5', -2, 0}, {'4', '4', -2, 0},
        {'1', '2', -2, 0}, {'4', '1', -2, 2}, {'2', '3', -2, 0}, {'1', '9', -2, 0}, {'3', '1', -2, 0},
        {'0', '5', -2, 0}, {'9', '3', -2, 0}, {'7', '6', -2, 0}, {'1', '7', -2, 0}, {'1', '6', -2, 0},
        {'6', '2', -2, 0}, {'4', '1', -2, 1}, {'F', 'I', 10, 0},
    };
    for (const Older& o : kOlder) {
        const uint32_t tag = OlderTag(o.a, o.b);
        document.records[MakeRecordId(tag, o.item, o.incident)] = std::vector<uint8_t>(12, 0);
    }
}

}  // namespace host
