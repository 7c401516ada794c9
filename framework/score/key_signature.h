// Key signatures and time signatures: the host's 16-bit key word with the calculations that
// naming pitches needs, and a beat count with a beat duration. Neither is a host record of its
// own: measures and cells make them and fill them.
#pragma once
#include <cstdint>

#include "framework/core/base_data.h"

class FCString;

// Key word: bits 0-7 the accidental count as a signed byte (n > 0 sharps, n < 0 flats), bit 8
// minor, bits 9-15 clear for a standard key. Non-standard keys give -1, false or an empty text.
class FCKeySignature : public __FCBaseData {
public:
    FCKeySignature() = default;
    const char* ClassName() const override { return "FCKeySignature"; }
    uint32_t Tag() override { return 0; }
    int32_t DataSizeLoad() override { return sizeof keyWord_; }
    void* Allocate() override { return &keyWord_; }
    __FCBaseData* CreateObject() override { return new FCKeySignature; }
    void CloneMemoryFrom(__FCBaseData* other) override;
    bool LoadFirst() override { return false; }

    uint16_t GetKeyWord() const { return keyWord_; }
    void SetKeyWord(uint16_t keyWord) { keyWord_ = keyWord; }
    bool IsStandard() const { return keyWord_ < 0x0200; }
    bool IsMinor() const { return (keyWord_ & 0x0100) != 0; }
    // -1 when bit 14 or 15 is set, otherwise bits 8-15 (0 major, 1 minor, 2 ... 63 other).
    int GetMode() const;

    short CalcSharps() const;
    short CalcFlats() const;
    short CalcScaleRootIndex() const;             // letter index of the tonic, A = 0 ... G = 6
    short CalcRootRelationIndex() const;          // steps from C up to the major tonic
    short CalcRootRelationAbsoluteIndex() const;  // the same for the key's own mode
    bool IsSharpNote(int letter) const;
    bool IsFlatNote(int letter) const;
    // Two standard keys are identical exactly when their words are; a standard and a
    // non-standard key never are; any two non-standard keys are.
    using __FCBase::IsIdentical;
    bool IsIdentical(FCKeySignature* other);
    // 'B flat major', 'c minor'; empty for a non-standard key.
    void MakeString(FCString* text) const;

private:
    uint16_t keyWord_ = 0;
};

class FCTimeSignature : public __FCBaseData {
public:
    FCTimeSignature() = default;
    FCTimeSignature(short beats, short beatDuration) : beats_(beats), beatDuration_(beatDuration) {}
    const char* ClassName() const override { return "FCTimeSignature"; }
    uint32_t Tag() override { return 0; }
    int32_t DataSizeLoad() override { return 2 * sizeof(short); }
    void* Allocate() override { return &beats_; }
    __FCBaseData* CreateObject() override { return new FCTimeSignature; }
    void CloneMemoryFrom(__FCBaseData* other) override;
    bool LoadFirst() override { return false; }

    short GetBeats() const { return beats_; }
    void SetBeats(short beats) { beats_ = beats; }
    short GetBeatDuration() const { return beatDuration_; }  // host units, 1024 to a quarter
    void SetBeatDuration(short duration) { beatDuration_ = duration; }

    // '4/4', '6/8' (a dotted beat is written as three beats of a third of it); "???" when there
    // are no beats or no beat duration.
    void MakeString(FCString* text) const;

private:
    short beats_ = 0;
    short beatDuration_ = 0;
};
