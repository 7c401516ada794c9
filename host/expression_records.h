// The substitute host's measure number regions, text expression definitions and the
// expressions placed in measures, kept in the document's record store.
#pragma once
#include <cstdint>
#include <string>

#include "abi/expression_records.h"
#include "host/document.h"

namespace host {

// A measure number region (newer layout) numbering measures first..last in decimal, the first
// showing `firstNumber`, with the prefix and suffix (cut to fit their fields). Its number; 0
// when the region numbers are used up (nothing stored).
int16_t AddMeasureNumberRegion(Document& d, int16_t first, int16_t last, int16_t firstNumber,
                               const std::string& prefix = "", const std::string& suffix = "");

// A text expression definition whose text is a new expression raw text ('txxp') holding
// `text` and a text block naming it; rehearsal-mark style 0 for plain text. Its number; 0 when
// raw text, text block or definition numbers are used up (nothing stored).
int16_t AddTextExpressionDef(Document& d, const std::string& text, int16_t rehearsalStyle = 0);

// An expression of the definition on the staff at the position, as the next index of the
// measure; its index, -1 when the measure holds 0x8000 expressions already (nothing stored).
int16_t AddExpression(Document& d, int16_t measure, int16_t definition, int16_t staff, int32_t position);

}  // namespace host
