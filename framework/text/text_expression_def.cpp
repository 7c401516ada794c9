/*
 * Keeps a text expression definition as one heap record: a fixed part of 34 bytes, then a
 * zero-terminated description, so its length varies. The getters and setters go through Holds,
 * which turns a missing or too short record into a zero result or a write that is dropped. The
 * displayed text lies outside the record and is reached by way of a text block and then a raw
 * text. A category, by contrast, keeps its record inside the object, and assigning one copies its
 * settings into the definition, so later changes to the category do not reach it.
 */
#include "framework/text/text_expression_def.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "framework/text/measure_number_region.h"
#include "framework/text/raw_text.h"
#include "framework/text/string.h"
#include "hostcall/records.h"

namespace {

// The description starts here, inside the struct's last two bytes, so a new record already has
// room for an empty one.
constexpr int32_t kFixedSize = int32_t(offsetof(EDTTextExpressionDef, description));  // 34
constexpr int32_t kNewSize = int32_t(sizeof(EDTTextExpressionDef));                   // 36

// Does no bounds check; callers test Holds for the field's end first.
template <typename T>
T Field(const uint8_t* record, std::size_t offset) {
    return LoadAt<T>(record + offset);
}

}  // namespace

FCCategoryDef::FCCategoryDef() {
    SetDataPtr(&record_);
    SetDataSize(int32_t(sizeof record_));
}

// Copies the contents, not the data pointer, so each category keeps pointing at its own record. An
// object of another type is ignored.
void FCCategoryDef::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* category = dynamic_cast<FCCategoryDef*>(other))
        CloneEmbedded(&category->record_, &record_, int32_t(sizeof record_));
}

// Starts with a zeroed record, so the setters work before anything is loaded.
FCTextExpressionDef::FCTextExpressionDef() { _AllocateMemory(kNewSize); }

// Released here because, once the base destructor runs, virtual calls no longer reach this class's
// Deallocate.
FCTextExpressionDef::~FCTextExpressionDef() { ClearData(); }

int32_t FCTextExpressionDef::DataSizeLoad() {
    int32_t size = 0;
    // The null buffer asks for the size alone.
    if (FX_LoadEData(Tag(), GetKey(), nullptr, &size, EnigmaVersion()) == 0) return 0;
    return size > 0 ? size : 0;
}

void* FCTextExpressionDef::Allocate() {
    _AllocateMemory(DataSizeLoad());
    return GetDataPtr();
}

void FCTextExpressionDef::Deallocate() {
    delete[] Bytes();
    SetDataPtr(nullptr);
    SetDataSize(0);
}

// Overwrites the data pointer without freeing it, so an earlier buffer must be released first.
void FCTextExpressionDef::_AllocateMemory(long size) {
    if (size <= 0) {
        SetDataPtr(nullptr);
        return;
    }
    SetDataPtr(new uint8_t[size_t(size)]());
    SetDataSize(int32_t(size));
}

unsigned short FCTextExpressionDef::GetTextBlockNumber() const {
    return Holds(2) ? Field<uint16_t>(Bytes(), offsetof(EDTTextExpressionDef, textBlock)) : 0;
}

short FCTextExpressionDef::GetRehearsalMarkStyle() const {
    return Holds(4) ? Field<int16_t>(Bytes(), offsetof(EDTTextExpressionDef, rehearsalStyle)) : 0;
}

void FCTextExpressionDef::SetRehearsalMarkStyle(short style) {
    if (Holds(4)) StoreAt<int16_t>(Bytes() + offsetof(EDTTextExpressionDef, rehearsalStyle), style);
}

short FCTextExpressionDef::GetCategoryID() const {
    if (!Holds(28)) return 0;
    return short(Field<uint16_t>(Bytes(), offsetof(EDTTextExpressionDef, categoryID)) & FX_CATEGORY_ID_MASK);
}

// Each record gives the number of the next, and the custom tag is set before the raw text is
// loaded.
FCString* FCTextExpressionDef::CreateTextString() {
    FCTextBlock block;
    block.Load(GetTextBlockNumber());
    FCRawText raw;
    raw.SetCustomTag(FX_RAWTEXT_EXPRESSION_TAG);
    raw.Load(block.GetRawTextNumber());
    return raw.CreateString();
}

bool FCTextExpressionDef::SaveNewTextBlock(FCString* text) {
    if (!text || !Holds(2)) return false;
    // The raw text is saved first because the block stores its record number. If either save
    // fails, the definition keeps its old block number.
    FCRawText raw;
    raw.SetCustomTag(FX_RAWTEXT_EXPRESSION_TAG);
    raw.SetText(text);
    if (!raw.SaveNew()) return false;
    FCTextBlock block;
    block.SetRawTextNumber(raw.GetRecordNumber());
    block.SetRawTextKind(FX_TEXT_EXPRESSION_RAWTEXT_KIND);
    if (!block.SaveNew()) return false;
    StoreAt<uint16_t>(Bytes() + offsetof(EDTTextExpressionDef, textBlock), block.GetItemNo());
    return true;
}

bool FCTextExpressionDef::MakeRehearsalMark(int number, FCString* out) {
    const short style = GetRehearsalMarkStyle();
    if (!out || style < 1 || style > 6) return false;
    // Counting from zero makes 26 the last number of the first alphabet. Number 28 gives b = 27,
    // letter 1 and cycle 1: "BB" in style 1, "B1" in style 2. The letter styles expect numbers
    // from 1 up.
    const int b = number - 1;
    const int letter = b % 26;
    const int cycle = b / 26;
    out->SetCString("");
    switch (style) {
    case 1:
    case 3: {
        const short c = short((style == 1 ? 'A' : 'a') + letter);
        for (int i = 0; i <= cycle; ++i) out->Append(c);
        break;
    }
    case 2:
    case 4:
        out->Append(short((style == 2 ? 'A' : 'a') + letter));
        if (b > 25) out->AppendInteger(cycle);
        break;
    case 5: out->SetInteger(number); break;
    // Only style 6 gets here, as the check at the top refuses the rest.
    default: {
        FCMeasureNumberRegions regions;
        regions.LoadAll();
        regions.CalcMeasureNumber(number, out);
        break;
    }
    }
    return true;
}

bool FCTextExpressionDef::AssignToCategory(FCCategoryDef* category) {
    if (!category || category->GetID() <= 0 || !Holds(kFixedSize)) return false;
    uint8_t* record = Bytes();
    const std::size_t idAt = offsetof(EDTTextExpressionDef, categoryID);
    // The ID shares its 16 bits with other bits, which are kept; masking the new ID stops it from
    // spilling into them.
    const uint16_t kept = Field<uint16_t>(record, idAt) & uint16_t(~FX_CATEGORY_ID_MASK);
    StoreAt<uint16_t>(record + idAt, uint16_t(kept | (uint16_t(category->GetID()) & FX_CATEGORY_ID_MASK)));
    const EDTCategoryDef& c = category->Record();
    StoreAt<uint16_t>(record + offsetof(EDTTextExpressionDef, category24), c.forOffset24);
    StoreAt<uint16_t>(record + offsetof(EDTTextExpressionDef, category30), c.forOffset30);
    StoreAt<uint16_t>(record + offsetof(EDTTextExpressionDef, category32), c.forOffset32);
    StoreAt<uint16_t>(record + offsetof(EDTTextExpressionDef, category14), c.forOffset14);
    StoreAt<uint16_t>(record + offsetof(EDTTextExpressionDef, category12), c.forOffset12);
    StoreAt<uint16_t>(record + offsetof(EDTTextExpressionDef, category16), c.forOffset16);
    return true;
}

void FCTextExpressionDef::SetDescription(FCString* description) {
    if (!description) return;
    const char* text = description->GetCString();
    const int32_t length = int32_t(std::strlen(text));
    // "Hi" gives 38 bytes: text at 34 and 35, its zero at 36, and one spare zero byte.
    const int32_t size = length + kNewSize;
    auto* record = new uint8_t[size_t(size)]();
    // Must run before ClearData, as it reads the old record. Only the fixed part is taken, and a
    // shorter record leaves the rest zero.
    if (Bytes()) std::memcpy(record, Bytes(), size_t(std::min(GetDataSize(), kFixedSize)));
    std::memcpy(record + kFixedSize, text, size_t(length) + 1);
    ClearData();
    SetDataPtr(record);
    SetDataSize(size);
}

void FCTextExpressionDef::GetDescription(FCString* out) const {
    if (!out) return;
    if (!Holds(kFixedSize + 1)) {
        out->SetCString("");
        return;
    }
    // Read within the record: a description without its zero byte ends at the record's end.
    const char* text = reinterpret_cast<const char*>(Bytes() + kFixedSize);
    const std::size_t length = strnlen(text, size_t(GetDataSize() - kFixedSize));
    // The std::string copy supplies the ending zero that the record may lack.
    out->SetCString(std::string(text, length).c_str());
}
