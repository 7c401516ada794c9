/*
 * Reads and writes measure number regions and turns a measure into its number text. The record has
 * two layouts, and the running host's version picks the buffer, field offsets, size and version
 * number at each access, so one set of accessors serves both. The end measure and start number are
 * stored one away from the values callers see, and the accessors convert them. GetDisplayedNumber
 * writes the digits; CreateDisplayedString adds prefix and suffix around them, and the collection
 * finds the region that holds a measure.
 */
#include "framework/text/measure_number_region.h"

#include <cstddef>
#include <string>

#include "framework/text/string.h"
#include "hostcall/version.h"

bool FCMeasureNumberRegion::Newer() { return RunningFinaleVersion >= FX_MEASURE_NUMBER_NEWER_LAYOUT; }

// Both tables are built once, but the choice between them is made on each call, in step with
// Record(). An offset must never be used with the buffer of the other layout.
const FCMeasureNumberRegion::Fields& FCMeasureNumberRegion::Layout() {
    using N = EDTMeasNumberRegion;
    using O = EDTMeasNumberRegionOlder;
    // The values follow the declaration order of Fields. All of them are ints, so a swapped pair
    // would still compile and read the wrong bytes.
    static const Fields newer{int(offsetof(N, startMeasure)), int(offsetof(N, endMeasure)),
                              int(offsetof(N, startChar)),    int(offsetof(N, base)),
                              int(offsetof(N, startNumber)),  int(offsetof(N, prefix)),
                              int(sizeof(N::prefix)),         int(offsetof(N, suffix)),
                              int(sizeof(N::suffix)),         int(offsetof(N, flags))};
    static const Fields older{int(offsetof(O, startMeasure)), int(offsetof(O, endMeasure)),
                              int(offsetof(O, startChar)),    int(offsetof(O, base)),
                              int(offsetof(O, startNumber)),  int(offsetof(O, prefix)),
                              int(sizeof(O::prefix)),         int(offsetof(O, suffix)),
                              int(sizeof(O::suffix)),         int(offsetof(O, flags))};
    return Newer() ? newer : older;
}

// Has to follow the same test as DataSizeLoad and Record, so that version, size and buffer
// describe one layout.
uint32_t FCMeasureNumberRegion::EnigmaVersion() {
    return Newer() ? FX_FRAMEWORK_VERSION : FX_MEASURE_NUMBER_OLDER_VERSION;
}

int32_t FCMeasureNumberRegion::DataSizeLoad() {
    // The layout in force can change between loads: the record is always read into the buffer
    // of the layout asked for, never a longer layout into the shorter buffer.
    SetDataPtr(Record());
    return Newer() ? int32_t(sizeof(EDTMeasNumberRegion)) : int32_t(sizeof(EDTMeasNumberRegionOlder));
}

void* FCMeasureNumberRegion::Allocate() { return Record(); }

const uint8_t* FCMeasureNumberRegion::Record() const {
    return Newer() ? reinterpret_cast<const uint8_t*>(&newer_) : reinterpret_cast<const uint8_t*>(&older_);
}

uint8_t* FCMeasureNumberRegion::Record() {
    return Newer() ? reinterpret_cast<uint8_t*>(&newer_) : reinterpret_cast<uint8_t*>(&older_);
}

// Copies only the buffer of the layout in force; DataSizeLoad gives its size and also points this
// object's data at it. The cast is unchecked, so `other` must be a measure number region.
void FCMeasureNumberRegion::CloneMemoryFrom(__FCBaseData* other) {
    auto* region = static_cast<FCMeasureNumberRegion*>(other);
    CloneEmbedded(region->Record(), Record(), DataSizeLoad());
}

short FCMeasureNumberRegion::GetStartMeasure() const { return LoadAt<int16_t>(Record() + Layout().startMeasure); }
void FCMeasureNumberRegion::SetStartMeasure(short measure) {
    StoreAt<int16_t>(Record() + Layout().startMeasure, measure);
}
// The record holds the first measure after the region: a stored 11 means that measure 10 is the
// last.
short FCMeasureNumberRegion::GetEndMeasure() const {
    return short(LoadAt<uint16_t>(Record() + Layout().endMeasure) - 1);
}
void FCMeasureNumberRegion::SetEndMeasure(short measure) {
    StoreAt<uint16_t>(Record() + Layout().endMeasure, uint16_t(measure + 1));
}
// The record counts from zero: SetStartNumber(1) stores 0. Number 0 is stored as 0xFFFF and comes
// back as 0 through the 16-bit wrap.
short FCMeasureNumberRegion::GetStartNumber() const {
    return short(LoadAt<uint16_t>(Record() + Layout().startNumber) + 1);
}
void FCMeasureNumberRegion::SetStartNumber(short number) {
    StoreAt<uint16_t>(Record() + Layout().startNumber, uint16_t(number - 1));
}
short FCMeasureNumberRegion::GetStartChar() const { return LoadAt<int16_t>(Record() + Layout().startChar); }
short FCMeasureNumberRegion::GetBase() const { return LoadAt<int16_t>(Record() + Layout().base); }
bool FCMeasureNumberRegion::GetDoubleUp() const {
    return (Record()[Layout().flags] & FX_MEASURE_NUMBER_DOUBLE_UP) != 0;
}
bool FCMeasureNumberRegion::GetCountFromOne() const {
    return (Record()[Layout().flags] & FX_MEASURE_NUMBER_COUNT_FROM_ONE) != 0;
}

void FCMeasureNumberRegion::GetText(int offset, int size, FCString* out) const {
    if (!out) return;
    // Read within the field: a text without its zero byte ends at the field's end.
    const char* text = reinterpret_cast<const char*>(Record() + offset);
    int length = 0;
    while (length < size && text[length] != 0) ++length;
    // The copy supplies the closing zero byte that SetCString measures by, which a completely
    // filled field lacks.
    out->SetCString(std::string(text, std::size_t(length)).c_str());
}

void FCMeasureNumberRegion::GetPrefix(FCString* out) const { GetText(Layout().prefix, Layout().prefixSize, out); }
void FCMeasureNumberRegion::GetSuffix(FCString* out) const { GetText(Layout().suffix, Layout().suffixSize, out); }

// Both ends belong to the region. A zeroed record reads as measures 0 to -1 and therefore holds
// none.
bool FCMeasureNumberRegion::ContainsMeasure(short measure) const {
    return GetStartMeasure() <= measure && measure <= GetEndMeasure();
}

bool FCMeasureNumberRegion::GetDisplayedNumber(short measure, FCString* out) const {
    if (!out || !ContainsMeasure(measure)) return false;
    out->SetCString("");
    // In a region from measure 5 with start number 1, measure 7 gives 7 - 5 + 1 = 3. Without
    // counting from one this becomes 2, so that the start character itself stands for the first
    // number: with 'A' and base 26, measure 7 shows as C.
    int value = measure - GetStartMeasure() + GetStartNumber();
    if (!GetCountFromOne()) value -= 1;
    const int start = GetStartChar();
    const int base = GetBase();
    // Repeats one character instead of adding places: with 'A' and base 26, value 27 gives 27 % 26
    // = 1, a B, written 27 / 26 + 1 = 2 times, so BB. Base 0 has to leave before these divisions.
    if (GetDoubleUp()) {
        if (base == 0) return true;  // no digits to write
        const short digit = short(start + value % base);
        for (int i = 0; i < value / base + 1; ++i) out->Append(digit);
        return true;
    }
    // The loop below needs a base of at least 2: dividing by 1 would never bring the value down to
    // 0.
    if (base < 2) {  // one digit character, or none: a single place cannot count on
        out->Append(short(start + value));
        return true;
    }
    std::u16string digits;
    // Places are found from the last to the first, hence the insertion at the front. Value 26 with
    // 'A' and base 26 gives A, then B in front: BA. The test comes at the end so that value 0
    // still writes one digit.
    do {
        digits.insert(digits.begin(), char16_t(uint16_t(start + value % base)));
        value /= base;
    } while (value > 0);
    for (char16_t c : digits) out->Append(short(c));
    return true;
}

FCString* FCMeasureNumberRegion::CreateDisplayedString(short measure) const {
    if (!ContainsMeasure(measure)) return nullptr;
    auto* result = new FCString;
    // GetPrefix replaces the content of its target, so it can fill the result directly only
    // because it comes first; number and suffix need strings of their own.
    GetPrefix(result);
    FCString number;
    GetDisplayedNumber(measure, &number);
    result->Append(&number);
    FCString suffix;
    GetSuffix(&suffix);
    result->Append(&suffix);
    return result;
}

// Where regions overlap, the lowest index wins. `out` may be null: the index is still returned and
// no text is written.
int FCMeasureNumberRegions::CalcMeasureNumber(int measure, FCString* out) {
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        FCMeasureNumberRegion* region = GetItemAt(i);
        if (region && region->ContainsMeasure(short(measure))) {
            region->GetDisplayedNumber(short(measure), out);
            return i;
        }
    }
    if (out) out->SetInteger(measure);
    return -1;
}
