// Tuplets: the tuplet record of the entry where a tuplet starts, the document's default tuplet
// settings, and the browser of the tuplets that start inside a region.
#pragma once
#include "abi/detail_records.h"
#include "abi/frame_records.h"
#include "framework/core/entry_detail.h"
#include "framework/core/key_schemes.h"
#include "framework/entries/browser_region.h"

// One tuplet, keyed by the entry number of its first entry and an incident from 0 (the
// tuplet number). The record's first 8 bytes are the host's and are carried unread.
class FCTuplet : public __FCEntryDetail {
public:
    enum PLACEMENTMODE : int {
        TUPLET_PLACEMENT_0 = 0,
        TUPLET_PLACEMENT_1 = 1,
        TUPLET_PLACEMENT_2 = 2,
        TUPLET_PLACEMENT_3 = 3,
        TUPLET_PLACEMENT_4 = 4,
    };
    enum NUMBERSTYLE : int {
        TUPLET_NUMBER_0 = 0,
        TUPLET_NUMBER_1 = 1,
        TUPLET_NUMBER_2 = 2,
        TUPLET_NUMBER_3 = 3,
        TUPLET_NUMBER_4 = 4,
    };
    enum SHAPESTYLE : int {
        TUPLET_SHAPE_0 = 0,
        TUPLET_SHAPE_1 = 1,
        TUPLET_SHAPE_2 = 2,
    };
    enum APPEARANCEMODE : int {
        TUPLET_APPEARANCE_0 = 0,
        TUPLET_APPEARANCE_1 = 1,
        TUPLET_APPEARANCE_2 = 2,
    };

    FCTuplet();
    const char* ClassName() const override { return "FCTuplet"; }
    uint32_t Tag() override { return FX_TUPLET_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCTuplet; }
    void CloneMemoryFrom(__FCBaseData* other) override;
    // The tuplet flag of the entry.
    void _SetEntryFlag(FCNoteEntry* entry, bool set) override;

    // Codes that no member names read as 0; setters given a value outside their enumeration
    // write 0 (the appearance setter clears both of its bits).
    PLACEMENTMODE GetPlacementMode() const;
    void SetPlacementMode(PLACEMENTMODE mode);
    NUMBERSTYLE GetNumberStyle() const;
    void SetNumberStyle(NUMBERSTYLE style);
    SHAPESTYLE GetShapeStyle() const;
    void SetShapeStyle(SHAPESTYLE style);
    APPEARANCEMODE GetAppearanceMode() const;
    void SetAppearanceMode(APPEARANCEMODE mode);

    EDTTuplet2005& Record() { return record_; }
    const EDTTuplet2005& Record() const { return record_; }

    // The staff and measure of the cell the tuplet starts in, as the tuplet browser hands it
    // (clones keep them); 0 for a tuplet loaded otherwise. During the handler's call the
    // starting entry is GetNoteEntry() as well.
    int GetStaff() const { return staff_; }
    int GetMeasure() const { return measure_; }
    void _SetCell(int staff, int measure) {
        staff_ = staff;
        measure_ = measure;
    }

private:
    EDTTuplet2005 record_{};
    int staff_ = 0;
    int measure_ = 0;
};

// The document's default tuplet settings: the tuplet record's fields from offset 8 on, at the
// same offsets of a record of its own (record number 1; its first 8 bytes are unused).
class FCTupletPrefs : public __FCPrefsBase {
public:
    FCTupletPrefs();
    const char* ClassName() const override { return "FCTupletPrefs"; }
    uint32_t Tag() override { return FX_TUPLET_PREFS_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCTupletPrefs; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    FCTuplet::PLACEMENTMODE GetPlacementMode() const;
    void SetPlacementMode(FCTuplet::PLACEMENTMODE mode);
    FCTuplet::NUMBERSTYLE GetNumberStyle() const;
    void SetNumberStyle(FCTuplet::NUMBERSTYLE style);
    FCTuplet::SHAPESTYLE GetShapeStyle() const;
    void SetShapeStyle(FCTuplet::SHAPESTYLE style);
    FCTuplet::APPEARANCEMODE GetAppearanceMode() const;
    void SetAppearanceMode(FCTuplet::APPEARANCEMODE mode);
    void SetAvoidStaff(bool on);
    void SetAlwaysFlat(bool on);
    void SetBracketFullDuration(bool on);
    void SetCenterUsingDuration(bool on);

    // The settings into the tuplet, and the tuplet's into the settings. Pair A (the words at
    // 10 and 12) goes along only with `withPairA`; the tuplet's first 8 bytes never do.
    void ChangeTuplet(FCTuplet* tuplet, bool withPairA) const;
    void CopyFromTuplet(const FCTuplet* tuplet, bool withPairA);

    EDTTuplet2005& Record() { return record_; }

private:
    EDTTuplet2005 record_{};
};

// Hands every tuplet that starts at an entry inside the region to the handler, cell by cell,
// in the layers the host shows. The handler gets one object, loaded anew for each tuplet, with
// its cell's staff and measure (GetStaff, GetMeasure); it saves a tuplet it changes itself.
class FCBrowserTuplets : public __FCBrowserRegionBase {
public:
    __FCBase* FindFirst(FCIteratorHandler*) override { return nullptr; }
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) override;
};
