/*
 * Keeps raw texts in heap buffers sized to their records, and text blocks in a fixed embedded
 * buffer. A raw text is filled from the host or by SetText, then saved under a given or a new
 * number. A block carries only the number of its raw text, so getting its characters means loading
 * that second record.
 */
#include "framework/text/raw_text.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "framework/text/string.h"
#include "hostcall/records.h"

static_assert(FCTextBlock::kRecordSize == sizeof(EDTTextBlock2004), "the embedded record is EDTTextBlock2004");

// The buffer has to be released here: once the base destructor runs, a virtual call no longer
// reaches this class's Deallocate.
FCRawText::~FCRawText() { ClearData(); }

int32_t FCRawText::DataSizeLoad() {
    int32_t size = 0;
    // The null buffer makes this a request for the size alone.
    if (FX_LoadEData(Tag(), GetKey(), nullptr, &size, EnigmaVersion()) == 0) return 0;
    return size > 0 ? size : 0;
}

// The extra zeroed byte ends a record that lacks its own zero byte, and gives a valid buffer even
// for size 0.
void* FCRawText::Allocate() { return new uint8_t[size_t(DataSizeLoad()) + 1](); }

void FCRawText::Deallocate() {
    delete[] static_cast<uint8_t*>(GetDataPtr());
    SetDataPtr(nullptr);
    SetDataSize(0);
}

bool FCRawText::LoadFirst() {
    SetRecordNumber(0);
    return LoadNext();
}

bool FCRawText::Load(short number) {
    SetRecordNumber(number);
    return LoadDataBlock();
}

bool FCRawText::SaveAs(short number) {
    SetRecordNumber(number);
    return Save();
}

bool FCRawText::SaveNew() {
    if (GetDataSize() <= 0) return false;
    SetRecordNumber(-1);
    return CreateUnderKey();
}

// `text` must not be null. The size counts the zero byte, so "abc" is held as 4 bytes. The buffer
// comes from new[] because Deallocate frees it with delete[].
void FCRawText::SetText(FCString* text) {
    ClearData();
    const char* bytes = text->GetCString();
    const size_t n = std::strlen(bytes);
    auto* data = new uint8_t[n + 1];
    std::memcpy(data, bytes, n + 1);
    SetDataPtr(data);
    SetDataSize(int32_t(n + 1));
}

FCString* FCRawText::CreateString() {
    auto* text = new FCString;
    const auto* data = static_cast<const char*>(GetDataPtr());
    if (!data || DataSizeSave() <= 0) return text;
    const int32_t held = GetDataSize();
    text->SetCString(std::string(data, strnlen(data, size_t(held))).c_str());
    return text;
}

FCTextBlock::FCTextBlock() {
    // Fields are reached by offset because the record is a plain byte array; all fields but these
    // two start at zero.
    StoreAt<uint16_t>(record_ + offsetof(EDTTextBlock2004, word8), FX_TEXTBLOCK_NEW_WORD8);
    StoreAt<uint16_t>(record_ + offsetof(EDTTextBlock2004, flags), FX_TEXTBLOCK_NEW_FLAGS);
    SetDataPtr(record_);
    SetDataSize(kRecordSize);
}

void FCTextBlock::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* block = dynamic_cast<FCTextBlock*>(other)) CloneEmbedded(block->record_, record_, kRecordSize);
}

short FCTextBlock::GetRawTextNumber() const {
    return LoadAt<int16_t>(record_ + offsetof(EDTTextBlock2004, rawTextNumber));
}
void FCTextBlock::SetRawTextNumber(short number) {
    StoreAt<int16_t>(record_ + offsetof(EDTTextBlock2004, rawTextNumber), number);
}
uint16_t FCTextBlock::GetRawTextKind() const {
    return LoadAt<uint16_t>(record_ + offsetof(EDTTextBlock2004, rawTextKind));
}
void FCTextBlock::SetRawTextKind(uint16_t kind) {
    StoreAt<uint16_t>(record_ + offsetof(EDTTextBlock2004, rawTextKind), kind);
}

FCString* FCTextBlock::CreateRawTextString() {
    FCRawText raw;
    raw.Load(GetRawTextNumber());
    return raw.CreateString();
}
