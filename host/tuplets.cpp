#include "host/tuplets.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "abi/detail_records.h"

namespace host {

namespace {

// An exact fraction of host units; tuplet ratios keep denominators small.
struct Fraction {
    int64_t num = 0, den = 1;
    void Reduce() {
        const int64_t g = std::gcd(num < 0 ? -num : num, den);
        if (g > 1) {
            num /= g;
            den /= g;
        }
    }
    Fraction Times(int64_t n, int64_t d) const {
        Fraction f{num * n, den * d};
        f.Reduce();
        return f;
    }
    Fraction Plus(const Fraction& o) const {
        Fraction f{num * o.den + o.num * den, den * o.den};
        f.Reduce();
        return f;
    }
    bool Positive() const { return num > 0; }
};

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
    for (int i = 0; i < entryCount; ++i) {
        const uint32_t number = entries[i].entryNumber;
        auto changed = number ? d.tupletChanged.find(number) : d.tupletChanged.end();
        if (changed != d.tupletChanged.end() && changed->second > loadedAt) {
            AppendFromRecords(d, number, int16_t(i), out);
            continue;
        }
        for (int k = 0; k < tupletCount; ++k)
            if (tuplets[k].entryIndex == i) out.push_back(tuplets[k]);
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
    struct Open {
        Fraction left;           // written units still to come, in the tuplet's own units
        int64_t normal, actual;  // what it sounds: normal / actual of what is written
    };
    std::vector<Open> open;  // outermost first
    Fraction total;
    for (int i = 0; i < entryCount; ++i) {
        std::vector<const FRAMETUPLET*> starting;
        for (int k = 0; k < tupletCount; ++k)
            if (tuplets[k].entryIndex == i) starting.push_back(&tuplets[k]);
        std::stable_sort(starting.begin(), starting.end(),
                         [](const FRAMETUPLET* a, const FRAMETUPLET* b) { return a->tupletNumber < b->tupletNumber; });
        for (const FRAMETUPLET* t : starting) {
            const EDTTupletRatio r = RatioOf(t->definition);
            // A ratio without positive numbers is no tuplet the host can time.
            if (r.actualCount <= 0 || r.actualUnit <= 0 || r.normalCount <= 0 || r.normalUnit <= 0) continue;
            open.push_back(Open{Fraction{int64_t(r.actualCount) * r.actualUnit, 1},
                                int64_t(r.normalCount) * r.normalUnit, int64_t(r.actualCount) * r.actualUnit});
        }
        Fraction d{entries[i].duration > 0 ? entries[i].duration : 0, 1};
        // From the innermost tuplet out: each takes what the entry counts at its level and
        // hands on what that sounds.
        for (size_t k = open.size(); k-- > 0;) {
            open[k].left = open[k].left.Plus(Fraction{-d.num, d.den});
            d = d.Times(open[k].normal, open[k].actual);
        }
        total = total.Plus(d);
        while (!open.empty() && !open.back().left.Positive()) open.pop_back();
    }
    const int64_t rounded = (2 * total.num + total.den) / (2 * total.den);
    return int32_t(std::max<int64_t>(0, std::min<int64_t>(rounded, 0x7FFFFFFF)));
}

}  // namespace host
