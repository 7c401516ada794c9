// Document preferences: the miscellaneous document preferences (assembled by the record layer
// from older host records) and the general preferences. Both are record number 1 of their tag.
#pragma once
#include "abi/constants.h"
#include "framework/core/key_schemes.h"

class FCMiscDocPrefs : public __FCPrefsBase {
public:
    static constexpr int32_t kRecordSize = 104;

    FCMiscDocPrefs() = default;
    const char* ClassName() const override { return "FCMiscDocPrefs"; }
    uint32_t Tag() override { return FX_TAG_MISC_DOC_PREFS; }
    int32_t DataSizeLoad() override { return kRecordSize; }
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new FCMiscDocPrefs; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    // Set when the document does not let rests float ("Allow rests to float" off).
    bool GetFixedRests() const;
    void SetFixedRests(bool fixed);

private:
    uint8_t record_[kRecordSize] = {};
};

class FCGeneralPrefs : public __FCPrefsBase {
public:
    static constexpr int32_t kRecordSize = 66;

    FCGeneralPrefs() = default;
    const char* ClassName() const override { return "FCGeneralPrefs"; }
    uint32_t Tag() override { return FX_TAG_GENERAL_PREFS; }
    uint32_t EnigmaVersion() override { return FX_GENERAL_PREFS_VERSION; }
    int32_t DataSizeLoad() override { return kRecordSize; }
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new FCGeneralPrefs; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    // The pitch offset in semitones (offset 40); pitch names add a twelfth of it (truncated)
    // to every octave number.
    int16_t GetPitchOffset() const;
    void SetPitchOffset(int16_t semitones);

private:
    uint8_t record_[kRecordSize] = {};
};
