#include "host/tuplets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "abi/detail_records.h"

namespace host {

namespace {

EDTTupletRatio RatioOf(const EDTTuplet2005& definition) {
    EDTTupletRatio ratio;
    std::memcpy(&ratio, definition.uninterpreted, sizeof ratio);
    return ratio;
}

// The frame tuplet records of one entry from its detail records, tuplet numbers from 0 up to
// the first that has none.
void AppendFromRecords(const Document& d, uint32_t entryNumber, int16_t entryIndex, std::vector<FRAMETUPLET>& out) {
    for (int n = 0; n <= 0x7FFF; ++n) {
        auto it = d.records.find(TupletRecordId(entryNumber, int16_t(n)));
        if (it == d.records.end()) return;
        FRAMETUPLET t{};
        t.entryIndex = entryIndex;
        t.tupletNumber = int16_t(n);
        std::memcpy(&t.definition, it->second.data(), std::min(it->second.size(), sizeof t.definition));
        out.push_back(t);
    }
}

}  // namespace

RecordId TupletRecordId(uint32_t entryNumber, int16_t tupletNumber) {
    return MakeRecordId(FX_TUPLET_TAG, int16_t(entryNumber & 0xFFFF), int16_t(entryNumber >> 16), tupletNumber);
}

void TupletRecordChanged(Document& d, uint32_t entryNumber) {
    d.tupletChanged[entryNumber] = ++d.tupletClock;
    if (entryNumber == 0) return;
    for (auto& [id, frame] : d.frames) {
        const auto at = std::find_if(frame.entries.begin(), frame.entries.end(),
                                     [&](const EXENTRY& e) { return e.entryNumber == entryNumber; });
        if (at == frame.entries.end()) continue;
        const int16_t index = int16_t(at - frame.entries.begin());
        std::vector<FRAMETUPLET> kept;
        for (const FRAMETUPLET& t : frame.tuplets)
            if (t.entryIndex != index) kept.push_back(t);
        AppendFromRecords(d, entryNumber, index, kept);
        std::stable_sort(kept.begin(), kept.end(), [](const FRAMETUPLET& a, const FRAMETUPLET& b) {
            return a.entryIndex != b.entryIndex ? a.entryIndex < b.entryIndex : a.tupletNumber < b.tupletNumber;
        });
        frame.tuplets = std::move(kept);
        return;
    }
}

void MirrorAllTuplets(Document& d) {
    for (auto& [id, frame] : d.frames) {
        frame.tuplets.clear();
        for (size_t i = 0; i < frame.entries.size(); ++i)
            if (frame.entries[i].entryNumber)
                AppendFromRecords(d, frame.entries[i].entryNumber, int16_t(i), frame.tuplets);
    }
}

std::vector<FRAMETUPLET> SavedFrameTuplets(const Document& d, const EXENTRY* entries, int entryCount,
                                           const FRAMETUPLET* tuplets, int tupletCount, uint64_t loadedAt) {
    std::vector<FRAMETUPLET> out;
    if (d.tupletChanged.empty()) {
        // No tuplet record ever changed through the services: the frame's records stand (the
        // path of every frame save in a document whose tuplets nobody edits; no allocation
        // when the frame has none).
        for (int k = 0; k < tupletCount; ++k)
            if (tuplets[k].entryIndex >= 0 && tuplets[k].entryIndex < entryCount) out.push_back(tuplets[k]);
        return out;
    }
    // The handed-back records by entry, in their order.
    std::vector<std::vector<int>> byEntry(size_t(std::max(entryCount, 0)));
    for (int k = 0; k < tupletCount; ++k)
        if (tuplets[k].entryIndex >= 0 && tuplets[k].entryIndex < entryCount)
            byEntry[size_t(tuplets[k].entryIndex)].push_back(k);
    for (int i = 0; i < entryCount; ++i) {
        const uint32_t number = entries[i].entryNumber;
        auto changed = number ? d.tupletChanged.find(number) : d.tupletChanged.end();
        if (changed != d.tupletChanged.end() && changed->second > loadedAt) {
            AppendFromRecords(d, number, int16_t(i), out);
            continue;
        }
        for (int k : byEntry[size_t(i)]) out.push_back(tuplets[k]);
    }
    return out;
}

void WriteBackTuplets(Document& d, const std::vector<EXENTRY>& entries, const std::vector<FRAMETUPLET>& tuplets,
                      uint64_t loadedAt) {
    for (const FRAMETUPLET& t : tuplets) {
        if (t.entryIndex < 0 || size_t(t.entryIndex) >= entries.size()) continue;
        const uint32_t number = entries[size_t(t.entryIndex)].entryNumber;
        auto changed = d.tupletChanged.find(number);
        if (number == 0 || (changed != d.tupletChanged.end() && changed->second > loadedAt)) continue;
        auto record = d.records.find(TupletRecordId(number, t.tupletNumber));
        if (record == d.records.end()) continue;
        const size_t n = std::min(record->second.size(), sizeof t.definition);
        std::memcpy(record->second.data(), &t.definition, n);
    }
}

int32_t SoundingDuration(const EXENTRY* entries, int entryCount, const FRAMETUPLET* tuplets, int tupletCount) {
    // Long doubles rather than exact fractions: any ratios a frame may hold, nested however
    // deep, stay in range, and the few units of rounding per sum are far below one unit.
    constexpr long double kFilled = 1e-6L;
    // Deeper nesting than this is not timed (it bounds the work per entry).
    constexpr size_t kDeepest = 64;
    struct Open {
        long double left;    // written units still to come, in the tuplet's own units
        long double factor;  // what one written unit sounds: normal / actual
    };
    std::vector<Open> open;  // outermost first
    // The tuplets by the entry they start at, then by tuplet number.
    std::vector<const FRAMETUPLET*> starts;
    for (int k = 0; k < tupletCount; ++k) starts.push_back(&tuplets[k]);
    std::stable_sort(starts.begin(), starts.end(), [](const FRAMETUPLET* a, const FRAMETUPLET* b) {
        return a->entryIndex != b->entryIndex ? a->entryIndex < b->entryIndex : a->tupletNumber < b->tupletNumber;
    });
    size_t next = 0;
    long double total = 0;
    for (int i = 0; i < entryCount; ++i) {
        while (next < starts.size() && starts[next]->entryIndex < i) ++next;
        for (; next < starts.size() && starts[next]->entryIndex == i; ++next) {
            const FRAMETUPLET* t = starts[next];
            const EDTTupletRatio r = RatioOf(t->definition);
            // A ratio without positive numbers is no tuplet the host can time.
            if (r.actualCount <= 0 || r.actualUnit <= 0 || r.normalCount <= 0 || r.normalUnit <= 0) continue;
            if (open.size() >= kDeepest) continue;
            const long double actual = (long double)r.actualCount * r.actualUnit;
            open.push_back(Open{actual, (long double)r.normalCount * r.normalUnit / actual});
        }
        long double d = entries[i].duration > 0 ? entries[i].duration : 0;
        // From the innermost tuplet out: each takes what the entry counts at its level and
        // hands on what that sounds.
        for (size_t k = open.size(); k-- > 0;) {
            open[k].left -= d;
            d *= open[k].factor;
        }
        total += d;
        while (!open.empty() && open.back().left <= kFilled) open.pop_back();
    }
    const long double rounded = std::floor(total + 0.5L);
    return rounded >= 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(rounded);
}

}  // namespace host
