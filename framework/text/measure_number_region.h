// Measure number regions: a run of measures and how their numbers are written (digit
// characters, base, doubled-up or positional digits, counting from one, prefix and suffix).
#pragma once
#include "abi/expression_records.h"
#include "framework/core/collection_data.h"
#include "framework/core/key_schemes.h"

class FCString;

// Keyed by the region's number. The record layout follows the running host's version every
// time the record is touched; both layouts are kept in the object.
class FCMeasureNumberRegion : public __FCNoInciOther {
public:
    const char* ClassName() const override { return "FCMeasureNumberRegion"; }
    uint32_t Tag() override { return FX_MEASURE_NUMBER_REGION_TAG; }
    uint32_t EnigmaVersion() override;
    int32_t DataSizeLoad() override;
    void* Allocate() override;
    __FCBaseData* CreateObject() override { return new FCMeasureNumberRegion; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    short GetStartMeasure() const;
    void SetStartMeasure(short measure);
    short GetEndMeasure() const;  // the last measure of the region
    void SetEndMeasure(short measure);
    short GetStartNumber() const;  // the number of the region's first measure
    void SetStartNumber(short number);
    short GetStartChar() const;
    short GetBase() const;
    bool GetDoubleUp() const;
    bool GetCountFromOne() const;
    void GetPrefix(FCString* out) const;
    void GetSuffix(FCString* out) const;

    bool ContainsMeasure(short measure) const;
    // The number text of the measure, without prefix and suffix; false (out unchanged) when the
    // region does not hold the measure.
    bool GetDisplayedNumber(short measure, FCString* out) const;
    // Prefix, number and suffix; null when the region does not hold the measure. Caller owns it.
    FCString* CreateDisplayedString(short measure) const;

private:
    static bool Newer();
    const uint8_t* Record() const;
    uint8_t* Record();
    // Offsets of the fields in the layout in force.
    struct Fields {
        int startMeasure, endMeasure, startChar, base, startNumber, prefix, prefixSize, suffix, suffixSize, flags;
    };
    static const Fields& Layout();
    void GetText(int offset, int size, FCString* out) const;

    EDTMeasNumberRegion newer_{};
    EDTMeasNumberRegionOlder older_{};
};

class FCMeasureNumberRegions : public __FCCollectionData {
public:
    const char* ClassName() const override { return "FCMeasureNumberRegions"; }
    __FCBaseData* CreateElement() override { return new FCMeasureNumberRegion; }
    FCMeasureNumberRegion* GetItemAt(int index) const {
        return static_cast<FCMeasureNumberRegion*>(__FCCollection::GetItemAt(index));
    }
    // The index of the first region holding the measure, with its number text in `out`; -1
    // (and the measure in decimal) when no region holds it.
    int CalcMeasureNumber(int measure, FCString* out);
};
