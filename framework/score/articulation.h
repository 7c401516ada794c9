// Articulations: the symbols attached to note entries (accents, staccato dots, fermatas),
// their collection per entry, and the definitions that say how each symbol is drawn.
#pragma once
#include "abi/detail_records.h"
#include "framework/core/entry_detail.h"
#include "framework/core/key_schemes.h"

class FCArticulationDef;
class FCFontInfo;

// One articulation of an entry, keyed by the entry number and an incident from 0.
class FCArticulation : public __FCEntryDetail {
public:
    FCArticulation();
    const char* ClassName() const override { return "FCArticulation"; }
    uint32_t Tag() override { return FX_ARTICULATION_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCArticulation; }
    void CloneMemoryFrom(__FCBaseData* other) override;
    // The articulation flag, where entry details in general use the note-detail flag.
    void _SetEntryFlag(FCNoteEntry* entry, bool set) override;

    // The definition it shows, loaded by its number (read unsigned); the caller owns it. When
    // no such definition exists its data size is 0.
    FCArticulationDef* CreateArticulationDef();

    short GetID() const { return record_.definition; }
    void SetID(short definition) { record_.definition = definition; }

private:
    EDTArticulation record_{};
};

class FCArticulations : public __FCCollectionEntryDetail {
public:
    const char* ClassName() const override { return "FCArticulations"; }
    __FCBaseData* CreateElement() override { return new FCArticulation; }
    FCArticulation* GetItemAt(int index) const {
        return static_cast<FCArticulation*>(__FCCollection::GetItemAt(index));
    }
    // Whether an articulation shows definition `id`.
    bool ContainsID(short id) const;
};

// An articulation definition, keyed by its number. Font names are 8-bit texts of at most 255
// characters in 256-byte arrays.
class FCArticulationDef : public __FCNoInciOther {
public:
    FCArticulationDef();
    const char* ClassName() const override { return "FCArticulationDef"; }
    uint32_t Tag() override { return FX_ARTICULATION_DEF_TAG; }
    int32_t DataSizeLoad() override { return int32_t(sizeof record_); }
    void* Allocate() override { return &record_; }
    __FCBaseData* CreateObject() override { return new FCArticulationDef; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    // The main font's name; empty when the main symbol has no font, or when the host cannot
    // name the font number.
    void GetMainSymbolFont(char (*name)[256]);
    bool IsMainSymbolFont(const char (*name)[256]);
    // Store the host's number of the named font. A name the host does not know, or a number
    // that the 8-bit field cannot hold, leaves the field as it was and gives false.
    bool SetMainSymbolFont(const char (*name)[256]);
    void SetMainSymbolSize(short size) { record_.mainSize = uint8_t(size & 0xFF); }
    // Font, effects (low byte) and size of `info`; the character stays.
    void SetMainSymbolFontInfo(FCFontInfo* info);
    // Name, size and effects of the main symbol; the caller owns it.
    FCFontInfo* CreateMainSymbolFontInfo();
    bool SetFlippedSymbolFont(const char (*name)[256]);
    void SetFlippedSymbolSize(short size) { record_.flippedSize = uint8_t(size & 0xFF); }
    void SetFlippedSymbolFontInfo(FCFontInfo* info);

    // Where automatic placement puts the symbol (0 when it is off).
    int GetAutoPosSide() const;
    // Field by field, cheap tests before the font names, which are asked of the host.
    bool IsIdenticalTo(FCArticulationDef* other);

    uint8_t GetMainSymbolChar() const { return record_.mainChar; }
    void SetMainSymbolChar(uint8_t character) { record_.mainChar = character; }
    EDTArticulationDef& Record() { return record_; }

private:
    EDTArticulationDef record_{};
};
