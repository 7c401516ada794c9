// Measures: the host's measure record (keyed by the measure number) with typed access to its
// display states, barlines, full names, note positioning and key; the browser over all measure
// records and the collection of the measures of a region.
#pragma once
#include "abi/measure_records.h"
#include "framework/core/browsers.h"
#include "framework/core/collection_data.h"

class FCKeySignature;
class FCMusicRegion;
class FCTimeSignature;

class FCMeasure : public __FCNoInciOther {
public:
    static constexpr int32_t kRecordSize = 26;

    enum DISPLAY_STATES : int { DISPLAY_DEFAULT = 0, DISPLAY_MAINFLAG = 1, DISPLAY_AUXFLAG = 2 };
    enum BARLINE_STYLES : int {
        BARLINE_STYLE_0 = 0,
        BARLINE_STYLE_1 = 1,
        BARLINE_STYLE_2 = 2,
        BARLINE_STYLE_3 = 3,
        BARLINE_STYLE_4 = 4,
        BARLINE_STYLE_5 = 5,
        BARLINE_STYLE_6 = 6,
    };
    enum POSITIONING_MODES : int { POSITIONING_MODE_0 = 0, POSITIONING_MODE_1 = 1, POSITIONING_MODE_2 = 2 };

    FCMeasure() = default;
    ~FCMeasure() override;
    const char* ClassName() const override { return "FCMeasure"; }
    uint32_t Tag() override { return FX_MEASURE_TAG; }
    int32_t DataSizeLoad() override { return kRecordSize; }
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new FCMeasure; }
    // Copies the record bytes; the key- and time-signature objects are not copied.
    void CloneMemoryFrom(__FCBaseData* other) override;

    // Set (true) or clear the mask bits of a flag word of the held record.
    void _SetNewFlag(unsigned short mask, bool set);
    void _SetMeFlag(unsigned short mask, bool set);
    void _SetAuxFlag(unsigned short mask, bool set);

    void SetKeySignatureDisplay(DISPLAY_STATES state);
    DISPLAY_STATES GetKeySignatureDisplay() const;
    void SetTimeSignatureDisplay(DISPLAY_STATES state);
    DISPLAY_STATES GetTimeSignatureDisplay() const;

    // Style 0-6: writes the same code and returns true; any other value: 0 and false.
    static bool _GetBarlineMask(BARLINE_STYLES style, unsigned short* code);
    void SetBarline(BARLINE_STYLES style);  // right barline
    void SetLeftBarline(BARLINE_STYLES style);
    BARLINE_STYLES GetBarline() const;  // codes 7-15 read as BARLINE_STYLE_0
    BARLINE_STYLES GetLeftBarline() const;

    // Hosts older than 0x10000000 have no full-names switch: it reads false and is not set.
    void SetShowFullNames(bool show);
    bool GetShowFullNames() const;

    void SetPositioningNotesMode(POSITIONING_MODES mode);
    POSITIONING_MODES GetPositioningNotesMode() const;  // unknown codes read as POSITIONING_MODE_2

    // There is no beat chart in this system: always null.
    __FCBase* CreateBeatChart(bool create);

    // The measure's key, refreshed from the record at every call and owned by the measure;
    // null when no record is held.
    FCKeySignature* GetKeySignature();

    uint16_t GetKeyWord() const;

    // The measure's time signature (beats and beat duration, bytes 4-7 of the record), refreshed
    // from the record at every call and owned by the measure; null when no record is held.
    // Changing the object changes nothing: hand it to SetTimeSignature, then Save.
    FCTimeSignature* GetTimeSignature();
    // Writes the time signature into the held record (Save stores it); false, and nothing
    // written, when no record is held or the beats or the beat duration is not positive.
    bool SetTimeSignature(short beats, short beatDuration);
    bool SetTimeSignature(const FCTimeSignature* time);
    const uint8_t* GetRecord() const { return record_; }

private:
    uint16_t Word(size_t offset) const;
    unsigned short* WordAt(size_t offset);
    void SetDisplay(DISPLAY_STATES state, unsigned short auxBit, unsigned short meBit);
    DISPLAY_STATES Display(unsigned short auxBit, unsigned short meBit) const;
    void SetBarlineIn(size_t offset, BARLINE_STYLES style);
    BARLINE_STYLES BarlineIn(size_t offset) const;

    FCKeySignature* keySignature_ = nullptr;
    FCTimeSignature* timeSignature_ = nullptr;
    uint8_t record_[kRecordSize] = {};
};

class FCBrowserMeasures : public __FCBrowserNoInciOther {
public:
    const char* ClassName() const override { return "FCBrowserMeasures"; }
    __FCBaseData* CreateAnObject() override;
};

class FCMeasures : public __FCCollectionData {
public:
    const char* ClassName() const override { return "FCMeasures"; }
    __FCBaseData* CreateElement() override;
    // Replaces the items with the measures from the region's start measure to its end measure
    // that load; measures that do not load are left out.
    void LoadRegion(FCMusicRegion* region);
    FCMeasure* GetItemAt(int index) const { return static_cast<FCMeasure*>(__FCCollection::GetItemAt(index)); }
};
