/*
 * Gathers counts, a key and a pitch range from a selected region, then turns them into the text of
 * an alert. RunSelectionReport calls SummarizeSelection to fill a SelectionSummary and passes that
 * to MakeSelectionReport, which works from the summary alone and never touches the region. Entry
 * counts and the range come from a SelectionCounter driven by a browser; measures, staves and the
 * first measure's key are read before that walk.
 */
#include "selection_report.h"

#include <cstring>

#include "framework/core/iterator_handler.h"
#include "framework/entries/browser_region.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "framework/score/key_signature.h"
#include "framework/score/measure.h"
#include "framework/services/ui.h"
#include "framework/text/string.h"

const char* const kSelectionReportTitle = "Selection Report";

namespace {

// Semitones of the natural letters above C, by letter index A = 0 ... G = 6.
constexpr int kNaturalSemitones[7] = {9, 11, 0, 2, 4, 5, 7};
// Diatonic steps above C, by the same index.
constexpr int kStepsAboveC[7] = {5, 6, 0, 1, 2, 3, 4};

// A note's sounding height: semitones first, then the letter (B#3 lies below C4).
struct Height {
    // The member order matters: Follow fills this by position, semitones first and steps second.
    int semitones = 0;
    int steps = 0;
    bool operator<(const Height& other) const {
        return semitones != other.semitones ? semitones < other.semitones : steps < other.steps;
    }
};

// Counts the entries it is handed and follows the lowest and highest note. Saves nothing.
class SelectionCounter : public FCIteratorHandler {
public:
    explicit SelectionCounter(SelectionSummary* summary) : summary_(summary) { SetSaveFlag(false); }

    bool Iterate(__FCBase* object) override {
        auto* entry = static_cast<FCNoteEntry*>(object);
        if (!entry || !entry->GetRecord()) return true;
        // Rests leave before the note count is read, so they add nothing to notes or chords.
        if (entry->IsRest()) {
            ++summary_->rests;
            return true;
        }
        const int count = entry->GetCount();
        // A three-note chord adds 3 to notes and 1 to chords.
        summary_->notes += count;
        if (count >= 2) ++summary_->chords;
        FCKeySignature* key = KeyOf(entry->GetMeasure());
        for (int i = 0; i < count; ++i)
            if (FCNote* note = entry->GetItemAt(i)) Follow(note, key);
        return true;
    }

private:
    // The key of a measure as the host holds it; C major when its record does not load.
    FCKeySignature* KeyOf(int measure) {
        // The key is reloaded only when the measure changes, so successive entries of one measure
        // share a single load. The cached number is set before loading, so a measure that fails to
        // load is not tried again until another one has come between.
        if (measure != keyMeasure_) {
            keyMeasure_ = measure;
            key_.SetKeyWord(0);
            FCMeasure record;
            if (record.Load(uint16_t(measure)))
                if (FCKeySignature* own = record.GetKeySignature()) key_.SetKeyWord(own->GetKeyWord());
        }
        return &key_;
    }

    void Follow(FCNote* note, FCKeySignature* key) {
        const char letter = note->CalcPitchChar();
        // The letter indexes both tables below, so anything outside A to G has to stop here. Such
        // a note is still in the note count but leaves the pitch range alone.
        if (letter < 'A' || letter > 'G') return;
        const int index = letter - 'A';
        const int octave = note->GetOctave(key);
        // B#3 gives 36 + 11 + 1 = 48 semitones and 21 + 6 = 27 steps; C4 gives 48 and 28. The
        // semitones tie and the steps put B#3 lower. Cb4 has 47 semitones and 28 steps, so it lies
        // above B3 with 47 and 27.
        const Height height{12 * octave + kNaturalSemitones[index] + note->CalcPitchRaiseLower(),
                            7 * octave + kStepsAboveC[index]};
        // The first usable note sets both ends of the range, because the default heights of 0 are
        // not real pitches. The flag is read once, before either end is updated, and set only at
        // the end.
        const bool first = !summary_->hasPitches;
        // The strict comparison, here and for the highest note, makes a later note of equal height
        // leave the stored name unchanged.
        if (first || height < lowest_) {
            lowest_ = height;
            Name(note, key, summary_->lowest);
        }
        if (first || highest_ < height) {
            highest_ = height;
            Name(note, key, summary_->highest);
        }
        summary_->hasPitches = true;
    }

    static void Name(FCNote* note, FCKeySignature* key, char (&out)[16]) {
        FCString name;
        note->GetString(&name, key, false);
        // strncpy writes no terminator when the name fills the 15 characters allowed, so the last
        // byte is set by hand.
        std::strncpy(out, name.GetCString(), sizeof out - 1);
        out[sizeof out - 1] = '\0';
    }

    SelectionSummary* summary_;
    FCKeySignature key_;
    int keyMeasure_ = 0;
    // Heights used only for comparing; they mean something once summary_->hasPitches is true. The
    // matching names are kept in the summary and change together with them.
    Height lowest_, highest_;
};

// Counts the staves of the region, one per slot.
class StaffCounter : public FCIteratorHandler {
public:
    // Does nothing but let the walk go on; the number of staves is what ForEachStaff returns.
    bool Iterate(__FCBase*) override { return true; }
};

void AppendLine(FCString* text, const char* label, int value) {
    text->Append(label);
    text->AppendInteger(value);
    text->Append("\n");
}

}  // namespace

// The summary is reset first, so an empty or null region leaves the defaults, with empty still
// true, and no counts from an earlier use.
void SummarizeSelection(FCMusicRegion* region, SelectionSummary* summary) {
    *summary = SelectionSummary();
    if (!region || region->IsEmpty()) return;
    summary->empty = false;
    FCMeasures measures;
    measures.LoadRegion(region);
    summary->measures = measures.GetCount();
    StaffCounter staves;
    summary->staves = region->ForEachStaff(&staves);
    summary->keyMeasure = region->GetStartMeasure();
    FCMeasure first;
    // When the load fails, keyLoaded stays false. The key word alone could not show this, since
    // its default of 0 also stands for C major. The pitch walk falls back to C major in that case,
    // so a range can still be named beside an unknown key.
    if (first.Load(uint16_t(summary->keyMeasure))) {
        if (FCKeySignature* key = first.GetKeySignature()) {
            summary->keyLoaded = true;
            summary->keyWord = key->GetKeyWord();
        }
    }
    FCBrowserNoteEntries browser(false, 0);
    SelectionCounter counter(summary);
    browser.ForEachInRegion(&counter, region);
}

void MakeSelectionReport(const SelectionSummary& s, FCString* text) {
    // Clears what the caller's string held, since everything after this appends.
    text->SetCString("");
    if (s.empty) {
        text->Append("The selection is empty.");
        return;
    }
    AppendLine(text, "Measures: ", s.measures);
    AppendLine(text, "Staves: ", s.staves);
    AppendLine(text, "Notes: ", s.notes);
    AppendLine(text, "Rests: ", s.rests);
    AppendLine(text, "Chords: ", s.chords);
    text->Append("Key of measure ");
    text->AppendInteger(s.keyMeasure);
    text->Append(": ");
    FCString name;
    if (s.keyLoaded) {
        FCKeySignature key;
        key.SetKeyWord(s.keyWord);
        key.MakeString(&name);
    }
    // Three outcomes: a key that was not loaded, a loaded key with a name, and a loaded key for
    // which MakeString left the name empty.
    text->Append(!s.keyLoaded       ? "unknown (the measure does not load)"
                 : name.GetLength() ? name.GetCString()
                                    : "non-standard");
    // The key line was built without AppendLine, so its line break is added here.
    text->Append("\nPitch range: ");
    if (s.hasPitches) {
        text->Append(s.lowest);
        text->Append(" to ");
        text->Append(s.highest);
    } else {
        text->Append("none (no notes)");
    }
}

// An empty selection is not refused: the alert then says that it is empty, and the command still
// returns 1.
int32_t RunSelectionReport(uint32_t window, const EREGION& selection) {
    FCMusicRegion region(&selection);
    SelectionSummary summary;
    SummarizeSelection(&region, &summary);
    FCString text;
    MakeSelectionReport(summary, &text);
    FCUI ui(window);
    ui.AlertInfo(text.GetCString(), kSelectionReportTitle);
    return 1;
}
