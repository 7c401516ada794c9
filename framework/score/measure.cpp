/*
 * Reads and edits a measure's record, kept as raw bytes, by loading and storing 16-bit words at
 * field offsets. Setters change just the held bytes; display states, barlines, full names and note
 * positioning share three flag words, so each edit masks its own bits. Key and time signatures are
 * handed out as owned objects, refilled from the record at each request. The region code loads
 * measures by number, to fill a collection or to find whether a region reaches the last measure.
 */
#include "framework/score/measure.h"

#include <cstddef>

#include "abi/constants.h"
#include "framework/entries/region.h"
#include "framework/score/key_signature.h"
#include "hostcall/version.h"

// Field offsets come from EDTMeasure while the bytes live in an array of kRecordSize, so with
// differing sizes an access could run past the array.
static_assert(FCMeasure::kRecordSize == sizeof(EDTMeasure), "the embedded record is EDTMeasure");

namespace {

constexpr size_t kAux = offsetof(EDTMeasure, auxFlags);
constexpr size_t kMe = offsetof(EDTMeasure, meFlags);
constexpr size_t kNew = offsetof(EDTMeasure, newFlags);
constexpr uint32_t kFullNamesVersion = FX_VERSION_16;

// Note-positioning codes written for POSITIONING_MODE_0, _1 and _2.
constexpr unsigned short kPositioningCodes[3] = {4, 0, 6};

}  // namespace

// Frees the objects that the signature getters made, so pointers obtained from those getters end
// with the measure. Deleting null is harmless when a getter was not called.
FCMeasure::~FCMeasure() {
    delete keySignature_;
    delete timeSignature_;
}

void FCMeasure::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* measure = dynamic_cast<FCMeasure*>(other)) CloneEmbedded(measure->record_, record_, kRecordSize);
}

uint16_t FCMeasure::Word(size_t offset) const { return LoadAt<uint16_t>(record_ + offset); }

// Set16BitFlag reads and writes through memcpy, so a misaligned word is fine.
unsigned short* FCMeasure::WordAt(size_t offset) { return reinterpret_cast<unsigned short*>(record_ + offset); }

void FCMeasure::_SetNewFlag(unsigned short mask, bool set) { Set16BitFlag(WordAt(kNew), mask, set); }
void FCMeasure::_SetMeFlag(unsigned short mask, bool set) { Set16BitFlag(WordAt(kMe), mask, set); }
void FCMeasure::_SetAuxFlag(unsigned short mask, bool set) { Set16BitFlag(WordAt(kAux), mask, set); }

void FCMeasure::SetDisplay(DISPLAY_STATES state, unsigned short auxBit, unsigned short meBit) {
    // Each state writes both bits, so no bit of the previous state remains; a value outside the
    // enum changes nothing.
    switch (state) {
    case DISPLAY_DEFAULT:
        _SetAuxFlag(auxBit, false);
        _SetMeFlag(meBit, false);
        break;
    case DISPLAY_MAINFLAG:
        _SetAuxFlag(auxBit, false);
        _SetMeFlag(meBit, true);
        break;
    case DISPLAY_AUXFLAG:
        _SetAuxFlag(auxBit, true);
        _SetMeFlag(meBit, false);
        break;
    }
}

FCMeasure::DISPLAY_STATES FCMeasure::Display(unsigned short auxBit, unsigned short meBit) const {
    // The aux bit wins when a loaded record has both bits set.
    if (Word(kAux) & auxBit) return DISPLAY_AUXFLAG;
    if (Word(kMe) & meBit) return DISPLAY_MAINFLAG;
    return DISPLAY_DEFAULT;
}

void FCMeasure::SetKeySignatureDisplay(DISPLAY_STATES state) {
    SetDisplay(state, FX_MEASURE_AUX_KEY_DISPLAY, FX_MEASURE_ME_KEY_DISPLAY);
}
FCMeasure::DISPLAY_STATES FCMeasure::GetKeySignatureDisplay() const {
    return Display(FX_MEASURE_AUX_KEY_DISPLAY, FX_MEASURE_ME_KEY_DISPLAY);
}
void FCMeasure::SetTimeSignatureDisplay(DISPLAY_STATES state) {
    SetDisplay(state, FX_MEASURE_AUX_TIME_DISPLAY, FX_MEASURE_ME_TIME_DISPLAY);
}
FCMeasure::DISPLAY_STATES FCMeasure::GetTimeSignatureDisplay() const {
    return Display(FX_MEASURE_AUX_TIME_DISPLAY, FX_MEASURE_ME_TIME_DISPLAY);
}

bool FCMeasure::_GetBarlineMask(BARLINE_STYLES style, unsigned short* code) {
    if (style < BARLINE_STYLE_0 || style > BARLINE_STYLE_6) {
        *code = 0;
        return false;
    }
    *code = static_cast<unsigned short>(style);
    return true;
}

void FCMeasure::SetBarlineIn(size_t offset, BARLINE_STYLES style) {
    unsigned short code = 0;
    if (!_GetBarlineMask(style, &code)) return;
    // Clears the old code before inserting the new one and keeps the word's other flags. Left and
    // right barlines use the same mask and shift, each in its own word.
    const uint16_t word = uint16_t((Word(offset) & ~FX_MEASURE_ME_BARLINE) | (code << FX_MEASURE_BARLINE_SHIFT));
    StoreAt<uint16_t>(record_ + offset, word);
}

FCMeasure::BARLINE_STYLES FCMeasure::BarlineIn(size_t offset) const {
    const int code = (Word(offset) & FX_MEASURE_ME_BARLINE) >> FX_MEASURE_BARLINE_SHIFT;
    return code <= BARLINE_STYLE_6 ? BARLINE_STYLES(code) : BARLINE_STYLE_0;
}

void FCMeasure::SetBarline(BARLINE_STYLES style) { SetBarlineIn(kMe, style); }
void FCMeasure::SetLeftBarline(BARLINE_STYLES style) { SetBarlineIn(kNew, style); }
FCMeasure::BARLINE_STYLES FCMeasure::GetBarline() const { return BarlineIn(kMe); }
FCMeasure::BARLINE_STYLES FCMeasure::GetLeftBarline() const { return BarlineIn(kNew); }

void FCMeasure::SetShowFullNames(bool show) {
    if (RunningFinaleVersion >= kFullNamesVersion) _SetAuxFlag(FX_MEASURE_AUX_FULL_NAMES, show);
}

bool FCMeasure::GetShowFullNames() const {
    return RunningFinaleVersion >= kFullNamesVersion && (Word(kAux) & FX_MEASURE_AUX_FULL_NAMES) != 0;
}

void FCMeasure::SetPositioningNotesMode(POSITIONING_MODES mode) {
    if (mode < POSITIONING_MODE_0 || mode > POSITIONING_MODE_2) return;
    // The codes already sit in the bit positions of the mask, so they need no shift. The range
    // test above keeps the table index valid. POSITIONING_MODE_0 stores 4, which the getter maps
    // back.
    const uint16_t word = uint16_t((Word(kAux) & ~FX_MEASURE_AUX_POSITIONING) | kPositioningCodes[mode]);
    StoreAt<uint16_t>(record_ + kAux, word);
}

FCMeasure::POSITIONING_MODES FCMeasure::GetPositioningNotesMode() const {
    switch (Word(kAux) & FX_MEASURE_AUX_POSITIONING) {
    case 4: return POSITIONING_MODE_0;
    case 0: return POSITIONING_MODE_1;
    default: return POSITIONING_MODE_2;
    }
}

__FCBase* FCMeasure::CreateBeatChart(bool) { return nullptr; }

uint16_t FCMeasure::GetKeyWord() const { return Word(offsetof(EDTMeasure, keyWord)); }

FCKeySignature* FCMeasure::GetKeySignature() {
    if (GetDataSize() <= 0) return nullptr;
    // The object is made once and reused, so a later call overwrites the key word seen through a
    // pointer obtained earlier.
    if (!keySignature_) keySignature_ = new FCKeySignature;
    keySignature_->SetKeyWord(GetKeyWord());
    return keySignature_;
}

FCTimeSignature* FCMeasure::GetTimeSignature() {
    if (GetDataSize() <= 0) return nullptr;
    if (!timeSignature_) timeSignature_ = new FCTimeSignature;
    timeSignature_->SetBeats(short(Word(offsetof(EDTMeasure, timeSigBeats))));
    timeSignature_->SetBeatDuration(short(Word(offsetof(EDTMeasure, timeSigBeatDuration))));
    return timeSignature_;
}

bool FCMeasure::SetTimeSignature(short beats, short beatDuration) {
    // All tests come before the first store, so a refused call leaves no half-written signature.
    if (GetDataSize() <= 0 || beats <= 0 || beatDuration <= 0) return false;
    StoreAt<uint16_t>(record_ + offsetof(EDTMeasure, timeSigBeats), uint16_t(beats));
    StoreAt<uint16_t>(record_ + offsetof(EDTMeasure, timeSigBeatDuration), uint16_t(beatDuration));
    return true;
}

bool FCMeasure::SetTimeSignature(const FCTimeSignature* time) {
    return time && SetTimeSignature(time->GetBeats(), time->GetBeatDuration());
}

__FCBaseData* FCBrowserMeasures::CreateAnObject() { return new FCMeasure; }

__FCBaseData* FCMeasures::CreateElement() { return new FCMeasure; }

void FCMeasures::LoadRegion(FCMusicRegion* region) {
    ClearAll();
    // One prototype is loaded again for each number and the collection receives clones, so the
    // prototype can be deleted afterwards. Measures 3 to 5 with 4 not loading give two items.
    FCMeasure* prototype = static_cast<FCMeasure*>(CreateElement());
    for (int m = region->GetStartMeasure(); m <= region->GetEndMeasure(); ++m)
        if (prototype->Load(static_cast<unsigned short>(m))) _AddCloneOf(prototype);
    delete prototype;
}

bool FCMusicRegion::IsLastEndMeasure() const {
    // Two lookups decide: in a document of ten measures, 10 loads and 11 does not, so an end at 10
    // gives true; an end at 12 fails the first lookup and gives false.
    FCMeasure end, next;
    if (!end.Load(static_cast<unsigned short>(GetEndMeasure()))) return false;
    return !next.Load(static_cast<unsigned short>(GetEndMeasure() + 1));
}

bool FCMusicRegion::IsFullDocumentWidth() const {
    // IsLastEndMeasure loads records, so it stands last and is skipped when a cheaper test has
    // already failed.
    return !IsPartial() && !IsEmpty() && GetStartMeasure() == 1 && IsLastEndMeasure();
}
