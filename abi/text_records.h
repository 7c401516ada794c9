// The host's formatted texts: raw text records (the characters and text tags, zero-terminated,
// of varying length) and text block records, which point to a raw text by number.
#pragma once
#include "abi/layout.h"

constexpr uint32_t FX_RAWTEXT_BLOCK_TAG = 0x7478626Cu;       // 'txbl': raw texts of text blocks
constexpr uint32_t FX_RAWTEXT_EXPRESSION_TAG = 0x74787870u;  // 'txxp': raw texts of expressions
constexpr uint32_t FX_TEXTBLOCK_TAG = 0x534F5458u;           // 'SOTX'

#pragma pack(push, 1)
struct EDTTextBlock2004 {
    int16_t rawTextNumber;  // the raw text record that holds the block's text
    uint8_t unused2[6];
    uint16_t word8;  // 100 in a new block
    uint8_t unused10[4];
    uint16_t flags;  // a new block has FX_TEXTBLOCK_NEW_FLAGS
    uint8_t unused16[8];
    uint16_t rawTextKind;  // low half of the raw text's tag in blocks of expression texts
};
#pragma pack(pop)

constexpr uint16_t FX_TEXTBLOCK_NEW_WORD8 = 100;
constexpr uint16_t FX_TEXTBLOCK_NEW_FLAGS = 0x1A08u;

FX_SIZE(EDTTextBlock2004, 26);
FX_LAYOUT(EDTTextBlock2004, rawTextNumber, 0);
FX_LAYOUT(EDTTextBlock2004, word8, 8);
FX_LAYOUT(EDTTextBlock2004, flags, 14);
FX_LAYOUT(EDTTextBlock2004, rawTextKind, 24);
