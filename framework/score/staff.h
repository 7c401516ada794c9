// Staves: the host's staff record (keyed by the staff number) with its transposition and its
// full name, and the staff record in effect at one note entry.
#pragma once
#include "abi/staff_records.h"
#include "framework/core/key_schemes.h"

class FCNoteEntry;
class FCString;

class FCStaff : public __FCNoInciOther {
public:
    static constexpr int32_t kRecordSize = 114;

    FCStaff() = default;
    const char* ClassName() const override { return "FCStaff"; }
    uint32_t Tag() override { return FX_STAFF_TAG; }
    uint32_t EnigmaVersion() override { return FX_STAFF_VERSION; }
    int32_t DataSizeLoad() override { return kRecordSize; }
    void* Allocate() override { return record_; }
    __FCBaseData* CreateObject() override { return new FCStaff; }
    void CloneMemoryFrom(__FCBaseData* other) override;

    // Diatonic steps from concert pitch to the written place, and the alteration of the
    // transposition word (see abi/staff_records.h).
    int GetTransposeInterval() const;
    int GetTransposeAlteration() const;
    uint16_t GetTranspositionWord() const;
    void SetTranspositionWord(uint16_t word);
    uint16_t GetFullNameTextBlock() const;
    void SetFullNameTextBlock(uint16_t number);

    // The full name's raw text, with its tags; empty when the text block or its raw text does
    // not load. Never null, owned by the caller.
    FCString* CreateFullNameString();
    // The same without font, size and effects tags.
    FCString* CreateTrimmedFullNameString();

    const uint8_t* GetRecord() const { return record_; }

private:
    uint8_t record_[kRecordSize] = {};
};

// Read only: loaded for an entry's staff, measure and position; never by a staff number alone
// and never saved under a new key.
class FCCurrentStaffSpec : public FCStaff {
public:
    const char* ClassName() const override { return "FCCurrentStaffSpec"; }
    uint32_t Tag() override { return FX_STAFFSPEC_TAG; }
    bool Load(unsigned short) override { return false; }
    bool SaveAs(unsigned short) override { return false; }
    bool SaveNew() override { return false; }
    unsigned short GetItemNo() override { return 0; }

    bool Load(FCNoteEntry* entry);
};
