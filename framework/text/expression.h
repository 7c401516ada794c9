// Expressions placed in measures, MIDI expressions of cells, staff lists, their collections
// and the region browsers that hand them to an iterator handler.
#pragma once
#include "abi/expression_records.h"
#include "framework/core/collection_data.h"
#include "framework/core/entry_detail.h"
#include "framework/core/key_schemes.h"
#include "framework/entries/browser_region.h"

class FCCell;
class FCTextExpressionDef;

// One staff number of a staff list, keyed by the list's number and the element's index. The
// custom tag, when set, names the kind of staff list read.
class FCStaffListElement : public __FCInciOther {
public:
    enum STAFFLIST_MODES : int {
        STAFFLIST_MODE_0 = 0,  // the staff list is not consulted
        STAFFLIST_MODE_1 = 1,
        STAFFLIST_MODE_2 = 2,
        STAFFLIST_MODE_3 = 3,
        STAFFLIST_MODE_4 = 4,
    };
    // The staff list record tag a mode reads (the default list for modes beyond 4); 0 for mode 0.
    static uint32_t TagForMode(int mode);

    FCStaffListElement();
    const char* ClassName() const override { return "FCStaffListElement"; }
    uint32_t Tag() override { return GetCustomTag() ? GetCustomTag() : FX_STAFFLIST_TAG_1; }
    int32_t DataSizeLoad() override { return 2; }
    void* Allocate() override { return &staff_; }
    __FCBaseData* CreateObject() override { return new FCStaffListElement; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    short GetStaff() const { return staff_; }
    void SetStaff(short staff) { staff_ = staff; }

private:
    int16_t staff_ = 0;
};

class FCStaffListElements : public __FCCollectionInciOther {
public:
    const char* ClassName() const override { return "FCStaffListElements"; }
    __FCBaseData* CreateElement() override { return new FCStaffListElement; }
};

// An expression of a measure, keyed by the measure and its index within the measure.
class FCExpression : public __FCInciOther {
public:
    FCExpression();
    const char* ClassName() const override { return "FCExpression"; }
    uint32_t Tag() override { return FX_EXPRESSION_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCExpression; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    // The text expression definition it names, loaded (caller owns it); null when the
    // expression names a definition of another kind.
    FCTextExpressionDef* CreateTextExpressionDef();
    bool AssignTextExpressionDef(FCTextExpressionDef* def);
    // Creates the expression in the cell's measure on the cell's staff; marks the measure.
    bool SaveNewToCell(FCCell* cell);
    bool IsVisibleOnStaff(short staff, FCStaffListElement::STAFFLIST_MODES mode);

    unsigned short GetDefinitionNumber() const { return record_.definition; }
    short GetStaff() const { return record_.staff; }
    void SetStaff(short staff) { record_.staff = staff; }
    unsigned short GetStaffListNumber() const { return record_.staffList; }
    void SetStaffListNumber(unsigned short list) { record_.staffList = list; }
    bool IsTextExpression() const { return (record_.flags & FX_EXPRESSION_NOT_TEXT) == 0; }
    long GetMeasurePos() const { return long(record_.positionHigh) * 65536 + record_.positionLow; }
    void SetMeasurePos(long position);
    short GetMeasure() const { return short(KeyWord(0)); }
    EDTExpression& Record() { return record_; }

private:
    EDTExpression record_{};
};

class FCExpressions : public __FCCollectionInciOther {
public:
    const char* ClassName() const override { return "FCExpressions"; }
    __FCBaseData* CreateElement() override { return new FCExpression; }
    FCExpression* GetItemAt(int index) const { return static_cast<FCExpression*>(__FCCollection::GetItemAt(index)); }
    // The expressions of the cell's measure that show on the cell's staff, in index order.
    virtual void LoadAllInCell(FCCell* cell, FCStaffListElement::STAFFLIST_MODES mode);
};

// A MIDI expression of a cell: a position in the measure and bytes the host keeps.
class FCMidiExpression : public __FCCellDetail {
public:
    FCMidiExpression();
    const char* ClassName() const override { return "FCMidiExpression"; }
    uint32_t Tag() override { return FX_MIDI_EXPRESSION_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCMidiExpression; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    long GetMeasurePos() const { return record_.position; }
    void SetMeasurePos(long position) { record_.position = int32_t(position); }

private:
    EDTMidiExpression record_{};
};

class FCBrowserExpressions : public __FCBrowserRegionBase {
public:
    __FCBase* FindFirst(FCIteratorHandler*) override { return nullptr; }
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) override;
};

class FCBrowserMidiExpressions : public __FCBrowserRegionBase {
public:
    __FCBase* FindFirst(FCIteratorHandler*) override { return nullptr; }
    bool RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) override;
};
