// Text expression definitions (rehearsal marks among them) and the categories they belong to.
#pragma once
#include "abi/expression_records.h"
#include "framework/core/key_schemes.h"

class FCString;

// A category of expressions, keyed by its number; its record holds the ID and the settings a
// definition takes over when assigned to it.
class FCCategoryDef : public __FCNoInciOther {
public:
    FCCategoryDef();
    const char* ClassName() const override { return "FCCategoryDef"; }
    uint32_t Tag() override { return FX_CATEGORY_DEF_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCCategoryDef; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    short GetID() const { return record_.id; }
    void SetID(short id) { record_.id = id; }
    EDTCategoryDef& Record() { return record_; }
    const EDTCategoryDef& Record() const { return record_; }

private:
    EDTCategoryDef record_{};
};

class FCTextExpressionDef : public __FCNoInciOther {
public:
    FCTextExpressionDef();
    ~FCTextExpressionDef() override;
    const char* ClassName() const override { return "FCTextExpressionDef"; }
    uint32_t Tag() override { return FX_TEXT_EXPRESSION_DEF_TAG; }
    uint32_t EnigmaVersion() override { return FX_TEXT_EXPRESSION_DEF_VERSION; }
    // The stored record's size, asked of the host; 0 when it has none.
    int32_t DataSizeLoad() override;
    void* Allocate() override;
    void Deallocate() override;
    bool IsDynamicSize() override { return true; }
    __FCBaseData* CreateObject() override { return new FCTextExpressionDef; }

    // The expression's text, tags included; empty when its text does not load. Caller owns it.
    FCString* CreateTextString();
    // Creates a raw text and a text block for `text` and points the definition at the block.
    // The definition itself is not saved.
    bool SaveNewTextBlock(FCString* text);
    // The rehearsal mark of sequence number `number` in the definition's style (1 to 6); false
    // and `out` unchanged for any other style.
    bool MakeRehearsalMark(int number, FCString* out);
    bool AssignToCategory(FCCategoryDef* category);
    void SetCategoryFontUse(bool) {}
    void SetCategoryPosUse(bool) {}
    void SetDescription(FCString* description);
    void GetDescription(FCString* out) const;

    unsigned short GetTextBlockNumber() const;
    short GetRehearsalMarkStyle() const;
    void SetRehearsalMarkStyle(short style);
    short GetCategoryID() const;

private:
    void _AllocateMemory(long size);
    uint8_t* Bytes() const { return static_cast<uint8_t*>(GetDataPtr()); }
    // The record's first bytes may be read and written only when the record is this long.
    bool Holds(int32_t end) const { return Bytes() && GetDataSize() >= end; }
};
