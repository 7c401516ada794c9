#include "host/expression_records.h"

#include <algorithm>
#include <cstring>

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
    region.endMeasure = uint16_t(last + 1);
    region.startChar = '0';
    region.base = 10;
    region.startNumber = uint16_t(firstNumber - 1);
    region.flags = FX_MEASURE_NUMBER_COUNT_FROM_ONE;
    CopyText(region.prefix, prefix);
    CopyText(region.suffix, suffix);
    const int16_t number = FreeRecordNumber(d, FX_MEASURE_NUMBER_REGION_TAG);
    StoreRecord(d, MakeRecordId(FX_MEASURE_NUMBER_REGION_TAG, number), region);
    return number;
}

int16_t AddTextExpressionDef(Document& d, const std::string& text, int16_t rehearsalStyle) {
    const int16_t raw = AddRawText(d, FX_RAWTEXT_EXPRESSION_TAG, text);
    const int16_t block = AddTextBlock(d, raw);
    auto& stored = d.records[MakeRecordId(FX_TEXTBLOCK_TAG, block, 0)];
    if (stored.size() >= sizeof(EDTTextBlock2004)) {
        const uint16_t kind = FX_TEXT_EXPRESSION_RAWTEXT_KIND;
        std::memcpy(stored.data() + offsetof(EDTTextBlock2004, rawTextKind), &kind, sizeof kind);
    }
    EDTTextExpressionDef def{};
    def.textBlock = uint16_t(block);
    def.rehearsalStyle = rehearsalStyle;
    const int16_t number = FreeRecordNumber(d, FX_TEXT_EXPRESSION_DEF_TAG);
    StoreRecord(d, MakeRecordId(FX_TEXT_EXPRESSION_DEF_TAG, number), def);
    return number;
}

int16_t AddExpression(Document& d, int16_t measure, int16_t definition, int16_t staff, int32_t position) {
    int16_t index = 0;
    while (index < 0x7FFF && d.records.count(MakeRecordId(FX_EXPRESSION_TAG, measure, index))) ++index;
    EDTExpression expression{};
    expression.definition = uint16_t(definition);
    expression.staff = staff;
    expression.positionLow = int16_t(position & 0xFFFF);
    expression.positionHigh = int16_t((position - expression.positionLow) / 65536);
    StoreRecord(d, MakeRecordId(FX_EXPRESSION_TAG, measure, index), expression);
    return index;
}

}  // namespace host
