// Entry frames and the records inside them, in the host's packed little-endian layout.
// Frame memory belongs to the host: FX_LoadTGF hands it out, FX_FreeTGF takes it back.
// The entry array may move when the host inserts or deletes entries.
#pragma once
#include "abi/layout.h"

#pragma pack(push, 1)

// Note record: one note of an entry (for a rest: its vertical place).
struct EXNOTE {
    int16_t displacement;  // staff position in diatonic steps
    int16_t raiseLower;    // chromatic alteration in steps
    int16_t noteID;        // unique within its entry after cleaning
    uint32_t noteFlags;
};

constexpr int FX_MAX_NOTES = 12;

struct EXENTRY {
    uint32_t entryNumber;  // key of the entry's detail records
    int16_t duration;      // 0 marks a null entry
    uint8_t unused6[2];
    uint32_t flags;         // entry flags below
    uint16_t furtherFlags;  // only FX_FURTHER_COPY_CLEAR is touched
    int16_t noteCount;      // 0 to 12 in a sound record
    EXNOTE notes[FX_MAX_NOTES];
    int32_t position;  // from the measure's start, in duration units
    uint8_t unused140[4];
    int16_t clefIndex;
};

// Tuplet definition (detail record of the entry where a tuplet starts).
struct EDTTuplet2005 {
    uint8_t uninterpreted[8];
    uint16_t optionFlags;
    int16_t pairA[2];
    int16_t pairB[2];
    uint16_t styleFlags;
    int16_t words[5];
};

struct FRAMETUPLET {
    int16_t entryIndex;  // index in the frame's entry array of the entry the tuplet stands at
    uint8_t unused2[2];
    int16_t tupletNumber;  // which of that entry's tuplets, from 0
    uint8_t unused6[4];
    EDTTuplet2005 definition;
};

struct EXTGF2005a {
    uint16_t instList;  // instrument list in which the slot counts
    int16_t slot;
    uint8_t unused4[2];
    int16_t measure;
    int16_t layer;  // 0-based
    uint8_t unused10[4];
    uint32_t entries;  // 32-bit pointer to entryCount EXENTRY records, in time order
    int16_t entryCount;
    uint32_t tuplets;  // 32-bit pointer to tupletCount FRAMETUPLET records
    int16_t tupletCount;
};

#pragma pack(pop)

// Entry flags (EXENTRY::flags).
constexpr uint32_t FX_ENTRY_NOTE = 0x40000000u;  // set: notes; clear: a rest
constexpr uint32_t FX_ENTRY_FLOATING_REST = 0x01000000u;
constexpr uint32_t FX_ENTRY_NOTE_DETAIL = 0x00400000u;
constexpr uint32_t FX_ENTRY_ARTICULATION = 0x00200000u;
constexpr uint32_t FX_ENTRY_TUPLET = 0x00080000u;
constexpr uint32_t FX_ENTRY_SPECIAL_ALTS = 0x00001000u;
constexpr uint32_t FX_ENTRY_BEAM_START = 0x00000800u;
constexpr uint32_t FX_ENTRY_STEM_UP = 0x00000001u;
// Flag bits kept when an entry is copied into another frame.
constexpr uint32_t FX_ENTRY_COPY_MASK = 0xFF85AB3Fu;
constexpr uint16_t FX_FURTHER_COPY_CLEAR = 0x0020u;

// Note flags (EXNOTE::noteFlags).
constexpr uint32_t FX_NOTE_CREATED = 0x80000000u;  // on every note record the system creates
constexpr uint32_t FX_NOTE_TIE = 0x40000000u;
constexpr uint32_t FX_NOTE_ACCIDENTAL = 0x01000000u;
constexpr uint32_t FX_NOTE_ID_COPY = 0x001F0000u;  // low 5 bits of the note ID

FX_SIZE(EXNOTE, 10);
FX_LAYOUT(EXNOTE, displacement, 0);
FX_LAYOUT(EXNOTE, raiseLower, 2);
FX_LAYOUT(EXNOTE, noteID, 4);
FX_LAYOUT(EXNOTE, noteFlags, 6);

FX_SIZE(EXENTRY, 146);
FX_LAYOUT(EXENTRY, entryNumber, 0);
FX_LAYOUT(EXENTRY, duration, 4);
FX_LAYOUT(EXENTRY, flags, 8);
FX_LAYOUT(EXENTRY, furtherFlags, 12);
FX_LAYOUT(EXENTRY, noteCount, 14);
FX_LAYOUT(EXENTRY, notes, 16);
FX_LAYOUT(EXENTRY, position, 136);
FX_LAYOUT(EXENTRY, clefIndex, 144);

FX_SIZE(EDTTuplet2005, 30);
FX_LAYOUT(EDTTuplet2005, optionFlags, 8);
FX_LAYOUT(EDTTuplet2005, pairA, 10);
FX_LAYOUT(EDTTuplet2005, pairB, 14);
FX_LAYOUT(EDTTuplet2005, styleFlags, 18);
FX_LAYOUT(EDTTuplet2005, words, 20);

FX_SIZE(FRAMETUPLET, 40);
FX_LAYOUT(FRAMETUPLET, entryIndex, 0);
FX_LAYOUT(FRAMETUPLET, tupletNumber, 4);
FX_LAYOUT(FRAMETUPLET, definition, 10);

FX_SIZE(EXTGF2005a, 26);
FX_LAYOUT(EXTGF2005a, instList, 0);
FX_LAYOUT(EXTGF2005a, slot, 2);
FX_LAYOUT(EXTGF2005a, measure, 6);
FX_LAYOUT(EXTGF2005a, layer, 8);
FX_LAYOUT(EXTGF2005a, entries, 14);
FX_LAYOUT(EXTGF2005a, entryCount, 18);
FX_LAYOUT(EXTGF2005a, tuplets, 20);
FX_LAYOUT(EXTGF2005a, tupletCount, 24);

// The frame's arrays as pointers (the record holds them as 32-bit values).
inline EXENTRY* FrameEntries(const EXTGF2005a* frame) {
    return reinterpret_cast<EXENTRY*>(static_cast<uintptr_t>(frame->entries));
}
inline FRAMETUPLET* FrameTuplets(const EXTGF2005a* frame) {
    return reinterpret_cast<FRAMETUPLET*>(static_cast<uintptr_t>(frame->tuplets));
}
inline uint32_t FramePointer(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
