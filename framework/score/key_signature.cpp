/*
 * Splits a key word into mode and signed accidental count and derives the tonic letter, the
 * altered letters and a printed name from them. Time signatures are named from beats and beat
 * duration. Most key calculations go through the sharp and flat counts. Letters run from A = 0 to
 * G = 6, and numeric results are -1 for a key that is not standard.
 */
#include "framework/score/key_signature.h"

#include "framework/text/string.h"

namespace {

// Tonic letter by index (see CalcScaleRootIndex); the last entry repeats the first.
constexpr short kMajorRoots[8] = {2, 6, 3, 0, 4, 1, 5, 2};
// Each minor tonic lies two letters below the major one at the same index: index 0 gives A (0)
// where the major table gives C (2).
constexpr short kMinorRoots[8] = {0, 4, 1, 5, 2, 6, 3, 0};

// The place from 1 to 7 of a value in a cycle of seven, 0 read as 7.
int Place(int value) {
    const int p = ((value % 7) + 7) % 7;
    return p == 0 ? 7 : p;
}

}  // namespace

void FCKeySignature::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* key = dynamic_cast<FCKeySignature*>(other)) {
        keyWord_ = key->keyWord_;
        SetDataPtr(&keyWord_);
        SetDataSize(DataSizeLoad());
    }
}

int FCKeySignature::GetMode() const {
    if (keyWord_ & 0xC000) return -1;
    return keyWord_ >> 8;
}

short FCKeySignature::CalcSharps() const {
    if (!IsStandard()) return -1;
    // The cast makes the low byte signed: 0xFE reads as -2, two flats, so the sharp count is 0.
    const int8_t count = int8_t(keyWord_ & 0xFF);
    return count > 0 ? count : 0;
}

short FCKeySignature::CalcFlats() const {
    if (!IsStandard()) return -1;
    const int8_t count = int8_t(keyWord_ & 0xFF);
    return count < 0 ? short(-count) : 0;
}

short FCKeySignature::CalcScaleRootIndex() const {
    if (!IsStandard()) return -1;
    const short sharps = CalcSharps(), flats = CalcFlats();
    // Flats index the table from its far end: two flats give 7 - 2 = 5, major root 1, which is B.
    // Seven flats give index 7, the extra entry.
    const int index = flats > 0 ? 7 - flats % 7 : sharps % 7;
    return IsMinor() ? kMinorRoots[index] : kMajorRoots[index];
}

short FCKeySignature::CalcRootRelationIndex() const {
    if (!IsStandard()) return -1;
    const short sharps = CalcSharps(), flats = CalcFlats();
    if (sharps > 0) return short((4 * sharps) % 7);
    if (flats > 0) return short(7 - (4 * flats) % 7);
    return 0;
}

short FCKeySignature::CalcRootRelationAbsoluteIndex() const {
    if (!IsStandard()) return -1;
    int r = CalcRootRelationIndex();
    // The minor tonic is two steps below the major one: without accidentals 0 - 2 + 7 = 5, the
    // steps from C up to A.
    if (IsMinor()) r -= 2;
    if (r < 0) r += 7;
    return short(r);
}

bool FCKeySignature::IsSharpNote(int letter) const {
    const short sharps = CalcSharps();
    if (sharps <= 0 || letter < 0 || letter > 6) return false;
    return sharps >= Place(2 * letter + 5);  // F = 1, C = 2, ... B = 7
}

bool FCKeySignature::IsFlatNote(int letter) const {
    const short flats = CalcFlats();
    if (flats <= 0 || letter < 0 || letter > 6) return false;
    return flats >= Place(17 - 2 * letter);  // B = 1, E = 2, ... F = 7
}

bool FCKeySignature::IsIdentical(FCKeySignature* other) {
    if (!other) return false;
    const int mine = GetMode(), theirs = other->GetMode();
    if ((mine == 1) != (theirs == 1)) return false;
    if ((mine == 0) != (theirs == 0)) return false;
    if (CalcScaleRootIndex() != other->CalcScaleRootIndex() || CalcFlats() != other->CalcFlats()) return false;
    return CalcSharps() == other->CalcSharps();
}

void FCKeySignature::MakeString(FCString* text) const {
    text->SetCString("");
    if (!IsStandard()) return;
    const short root = CalcScaleRootIndex();
    text->Append(short((IsMinor() ? 'a' : 'A') + root));
    if (IsSharpNote(root)) text->Append(" sharp");
    if (IsFlatNote(root)) text->Append(" flat");
    text->Append(IsMinor() ? " minor" : " major");
}

void FCTimeSignature::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* time = dynamic_cast<FCTimeSignature*>(other)) {
        beats_ = time->beats_;
        beatDuration_ = time->beatDuration_;
        // The data block starts at beats_ and spans two shorts, so beatDuration_ must stay right
        // behind it.
        SetDataPtr(&beats_);
        SetDataSize(DataSizeLoad());
    }
}

void FCTimeSignature::MakeString(FCString* text) const {
    text->SetCString("");
    int beats = beats_, duration = beatDuration_;
    // Two beats of 1536 become six of 512, and 4096 / 512 = 8 gives 6/8. A zero duration stays
    // zero and is caught below.
    if (duration % 3 == 0) {  // also a duration of 0
        beats *= 3;
        duration /= 3;
    }
    if (beats == 0 || duration == 0) {
        text->SetCString("???");
        return;
    }
    text->AppendInteger(beats);
    text->Append("/");
    text->AppendInteger(4096 / duration);
}
