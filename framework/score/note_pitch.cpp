// The pitch operations of FCNote: a note record holds its displacement in diatonic steps from
// the tonic of the key in force and its raise/lower relative to what the key signature gives
// the letter; these turn that into letters, alterations, octaves and names, and back.
#include "framework/score/note_pitch.h"

#include <memory>

#include "framework/core/prefs.h"
#include "framework/entries/region.h"
#include "framework/score/clef_def.h"
#include "framework/score/key_signature.h"
#include "framework/score/measure.h"
#include "framework/score/staff.h"
#include "framework/text/string.h"

namespace {

int Mod7(int value) { return ((value % 7) + 7) % 7; }

// Steps above C of a letter index (A = 0 ... G = 6); -1 (a non-standard key's root) gives 4.
int StepsAboveC(int letter) { return letter >= 2 ? letter - 2 : letter + 5; }

// A twelfth of the general preferences' pitch offset, truncated; 0 when they do not load.
int OctaveOffset() {
    FCGeneralPrefs prefs;
    if (!prefs.Load(1)) return 0;
    return prefs.GetPitchOffset() / 12;
}

// The key of the entry's measure, held by a cell made for the measure and staff. A measure
// that does not load leaves the cell's key at C major.
class KeyInForce {
public:
    explicit KeyInForce(const FCNoteEntry* entry) : cell_(entry->GetMeasure(), entry->GetStaff()) {
        key_ = new FCKeySignature;
        cell_.SetKeySignature(key_);
        FCMeasure measure;
        if (measure.Load(uint16_t(entry->GetMeasure())))
            if (FCKeySignature* own = measure.GetKeySignature()) key_->SetKeyWord(own->GetKeyWord());
    }
    FCKeySignature* Get() { return key_; }

private:
    FCCell cell_;
    FCKeySignature* key_;
};

}  // namespace

char FCNote::CalcPitchChar() const {
    if (!entry_ || !entry_->IsNote()) return 0;
    KeyInForce key(entry_);
    return char('A' + Mod7(key.Get()->CalcScaleRootIndex() + GetDisplacement()));
}

int16_t FCNote::CalcPitchRaiseLower() const {
    if (!entry_ || !entry_->IsNote()) return 0;
    KeyInForce inForce(entry_);
    FCKeySignature* key = inForce.Get();
    if (!key->IsStandard()) return 0;
    const char letter = CalcPitchChar();
    if (letter == 0) return 0;
    const int L = letter - 'A';
    int k = 0;
    const int sharps = key->CalcSharps();
    if (sharps > 0) {
        for (int i = 0; i < sharps; ++i)
            if ((5 + 4 * i) % 7 == L) ++k;
    } else {
        const int flats = key->CalcFlats();
        for (int i = 0; i < flats; ++i)
            if ((1 + 3 * i) % 7 == L) --k;
    }
    return int16_t(GetRaiseLower() + k);
}

int16_t FCNote::CalcActualDisplacement() const {
    if (!entry_) return GetDisplacement();
    int clef = 0;
    if (EXENTRY* record = entry_->GetRecord()) {
        FCClefDef def;
        if (def.Load(short(record->clefIndex))) clef = def.GetDisplacementOffset();
    }
    int transposition = 0;
    FCCurrentStaffSpec staffSpec;
    if (staffSpec.Load(entry_)) transposition = staffSpec.GetTransposeInterval();
    KeyInForce key(entry_);
    return int16_t(GetDisplacement() + clef + transposition + key.Get()->CalcRootRelationAbsoluteIndex());
}

int16_t FCNote::GetOctave(FCKeySignature* key) const {
    const int offset = OctaveOffset();
    const int s = StepsAboveC(key->CalcScaleRootIndex());
    const int steps = GetDisplacement() + s;
    const int floor7 = steps >= 0 ? steps / 7 : -((-steps + 6) / 7);
    return int16_t(floor7 + 4 + offset);
}

void FCNote::GetString(FCString* text, FCKeySignature* key, bool doubleSharpAsX) const {
    text->SetCString("");
    const int L = Mod7(GetDisplacement() + key->CalcScaleRootIndex());
    text->Append(short('A' + L));
    int k = 0;
    if (key->IsFlatNote(L)) k = -1;
    if (key->IsSharpNote(L)) k = 1;
    const int n = k + GetRaiseLower();
    if (n == 2 && doubleSharpAsX) {
        text->Append("x");
    } else {
        for (int i = 0; i < n; ++i) text->Append("#");
        for (int i = 0; i < -n; ++i) text->Append("b");
    }
    text->AppendInteger(GetOctave(key));
}

bool FCNote::SetString(FCString* text, FCKeySignature* key) {
    const short c = text->GetItemAt(0);
    if (c < 'A' || c > 'G') return false;
    int alteration = 0, position = 1;
    const short first = text->GetItemAt(1);
    if (first == 'b' || first == '#') {
        while (text->GetItemAt(position) == first) ++position;
        alteration = first == 'b' ? -(position - 1) : position - 1;
    } else if (first == 'x') {
        alteration = 2;
        position = 2;
    }
    const int octave = text->GetInteger(position);
    if (octave > 15 || octave < -5) return false;
    const int L = c - 'A';
    if (key->IsFlatNote(L)) alteration += 1;
    if (key->IsSharpNote(L)) alteration -= 1;
    const int root = key->CalcScaleRootIndex();
    const int displacement = 7 * (octave - OctaveOffset() - 4) + StepsAboveC(L) - StepsAboveC(root);
    SetDisplacement(int16_t(displacement));
    SetRaiseLower(int16_t(alteration));
    return true;
}

FCNotePitches* FCNoteEntry::CreateNotePitches() const {
    auto* pitches = new FCNotePitches;
    if (!IsNote()) return pitches;
    for (int i = 0; i < GetCount(); ++i) pitches->Add(new FCNotePitch(*GetItemAt(i)->GetRecord()));
    return pitches;
}
