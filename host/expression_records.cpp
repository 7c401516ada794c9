/*
 * Builds measure number regions, text expression definitions and placed expressions as packed
 * records in the document's store. Each function fills a zeroed record, picks a free number or
 * index and stores the record under it. A definition is a chain of raw text, text block and
 * definition, made in that order because each names the one before.
 */
#include "host/expression_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/text_records.h"

namespace host {

namespace {

// Copies the text into a field, cut so that the zero byte behind it fits.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

}  // namespace

int16_t AddMeasureNumberRegion(Document& d, int16_t first, int16_t last, int16_t firstNumber, const std::string& prefix,
                               const std::string& suffix) {
    EDTMeasNumberRegion region{};
    region.startMeasure = first;
    // The end is stored exclusive: measures 1 to 8 give 1 and 9.
    region.endMeasure = uint16_t(last + 1);
    region.startChar = '0';
    region.base = 10;
    // Stored one lower than shown, together with the count-from-one flag: a first number of 1 is
    // stored as 0.
    region.startNumber = uint16_t(firstNumber - 1);
    region.flags = FX_MEASURE_NUMBER_COUNT_FROM_ONE;
    CopyText(region.prefix, prefix);
    CopyText(region.suffix, suffix);
    const int16_t number = FreeRecordNumber(d, FX_MEASURE_NUMBER_REGION_TAG);
    if (number) StoreRecord(d, MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, number), region);
    return number;
}

int16_t AddTextExpressionDef(Document& d, const std::string& text, int16_t rehearsalStyle) {
    // A 0 from one step skips the steps after it, so the single test of number below covers a
    // failure anywhere in the chain.
    const int16_t raw = AddRawText(d, FX_RAWTEXT_EXPRESSION_TAG, text);
    const int16_t block = raw ? AddTextBlock(d, raw) : int16_t(0);
    const int16_t number = block ? FreeRecordNumber(d, FX_TEXT_EXPRESSION_DEF_TAG) : int16_t(0);
    if (!number) {
        // Numbers used up: nothing of the definition stays behind.
        if (raw) d.records.erase(MakeRecordId(FX_RAWTEXT_EXPRESSION_TAG, raw));
        if (block) d.records.erase(MakeRecordId(FX_TEXTBLOCK_TAG, block, 0));
        return 0;
    }
    // The block already exists; only its raw text kind is overwritten in place, and the size check
    // keeps the copy inside the stored bytes.
    auto& stored = d.records[MakeRecordId(FX_TEXTBLOCK_TAG, block, 0)];
    if (stored.size() >= sizeof(EDTTextBlock2004)) {
        const uint16_t kind = FX_TEXT_EXPRESSION_RAWTEXT_KIND;
        std::memcpy(stored.data() + offsetof(EDTTextBlock2004, rawTextKind), &kind, sizeof kind);
    }
    EDTTextExpressionDef def{};
    def.textBlock = uint16_t(block);
    def.rehearsalStyle = rehearsalStyle;
    StoreRecord(d, MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, number), def);
    return number;
}

int16_t AddExpression(Document& d, int16_t measure, int16_t definition, int16_t staff, int32_t position) {
    // The measure's expressions are ordered by index in the store: one past the last is next.
    // Only a measure whose index 0x7FFF is taken looks for a gap.
    const auto& records = d.records;
    // Key words compare as unsigned, so 0x8000 sorts just behind the last valid index, 0x7FFF.
    const auto end = records.lower_bound(MakeRecordId(FX_EXPRESSION_TAG, measure, int16_t(0x8000)));
    const auto begin = records.lower_bound(MakeRecordId(FX_EXPRESSION_TAG, measure));
    int32_t index = begin == end ? 0 : int32_t(std::prev(end)->first.Word(1)) + 1;
    if (index > 0x7FFF) {
        // Indexes 0, 1, 3 and 0x7FFF give 2: the walk stops at the first record above the expected
        // index. With no gap it ends at 0x8000, which is refused.
        index = 0;
        for (auto it = begin; it != end && it->first.Word(1) <= index; ++it)
            if (it->first.Word(1) == index) ++index;
        if (index > 0x7FFF) return -1;
    }
    EDTExpression expression{};
    expression.definition = uint16_t(definition);
    expression.staff = staff;
    // The low half is signed, so the high half makes up for it: 40000 splits into -25536 and 1,
    // and 65536 - 25536 is 40000 again.
    expression.positionLow = int16_t(position & 0xFFFF);
    expression.positionHigh = int16_t((position - expression.positionLow) / 65536);
    StoreRecord(d, MakeRecordId(FX_EXPRESSION_TAG, measure, int16_t(index)), expression);
    return int16_t(index);
}

}  // namespace host
