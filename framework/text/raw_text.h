// Formatted texts: the raw text records that hold the characters (of varying length, on the
// heap) and the text block records that point to them.
#pragma once
#include "abi/text_records.h"
#include "framework/core/key_schemes.h"

class FCString;

// Keyed by a 16-bit record number. Its tag is the custom tag when set ('txxp' for expression
// texts), else 'txbl'. The record is 8-bit text with a zero byte behind it.
class FCRawText : public __FCBaseData {
public:
    FCRawText() = default;
    ~FCRawText() override;
    const char* ClassName() const override { return "FCRawText"; }
    uint32_t Tag() override { return GetCustomTag() ? GetCustomTag() : FX_RAWTEXT_BLOCK_TAG; }
    // The stored record's size, asked of the host; 0 when it has none.
    int32_t DataSizeLoad() override;
    void* Allocate() override;
    void Deallocate() override;
    bool IsDynamicSize() override { return true; }
    __FCBaseData* CreateObject() override { return nullptr; }
    bool LoadFirst() override;

    bool Load(short number);
    bool SaveAs(short number);
    // Creates the record under a number the host chooses; false without data.
    bool SaveNew();
    void SetText(FCString* text);
    // The text up to its zero byte, read within the record (a record without the zero byte
    // gives all its bytes); empty without data. Never null, owned by the caller.
    FCString* CreateString();

    short GetRecordNumber() const { return short(KeyWord(0)); }

private:
    void SetRecordNumber(short number) { SetKeyWord(0, uint16_t(number)); }
};

class FCTextBlock : public __FCNoInciOther {
public:
    static constexpr int32_t kRecordSize = 26;

    FCTextBlock();
    const char* ClassName() const override { return "FCTextBlock"; }
    uint32_t Tag() override { return FX_TEXTBLOCK_TAG; }
    int32_t DataSizeLoad() override { return kRecordSize; }
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new FCTextBlock; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    short GetRawTextNumber() const;
    void SetRawTextNumber(short number);
    uint16_t GetRawTextKind() const;
    void SetRawTextKind(uint16_t kind);
    const uint8_t* GetRecord() const { return record_; }

    // The text of the raw text ('txbl') the block names; empty when it does not load. Owned by
    // the caller.
    FCString* CreateRawTextString();

private:
    uint8_t record_[kRecordSize] = {};
};
