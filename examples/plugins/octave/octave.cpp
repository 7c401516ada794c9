/*
 * Shifts the notes of a region by whole octaves and wraps the shift in one host edit for the two
 * commands. RunOctaveUp and RunOctaveDown pass +1 or -1 to RunOctaves, which hands an OctaveEdit
 * to the undo block; its Run calls TransposeOctaves, where a browser feeds entries to an
 * OctaveMover. The mover writes its counts through a pointer into the caller's OctaveResult, and
 * RunOctaves reads them after the block has executed to decide whether to show an alert.
 */
#include "octave.h"

#include "framework/core/iterator_handler.h"
#include "framework/entries/browser_region.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "framework/score/key_signature.h"
#include "framework/score/measure.h"
#include "framework/services/documents.h"
#include "framework/services/ui.h"
#include "framework/text/string.h"

const char* const kOctaveTitle = "Octave";

namespace {

constexpr int kStepsPerOctave = 7;
constexpr int kLowestOctave = 0;
constexpr int kHighestOctave = 9;

// Moves the notes of each entry it is handed; the browser saves the cell afterwards.
class OctaveMover : public FCIteratorHandler {
public:
    OctaveMover(int octaves, OctaveResult* result) : octaves_(octaves), result_(result) {}

    bool Iterate(__FCBase* object) override {
        auto* entry = static_cast<FCNoteEntry*>(object);
        // Returning true here skips the entry without adding to either count.
        if (!entry || !entry->GetRecord() || entry->IsRest()) return true;
        FCKeySignature* key = KeyOf(entry->GetMeasure());
        const int count = entry->GetCount();
        for (int i = 0; i < count; ++i) {
            FCNote* note = entry->GetItemAt(i);
            // The octave is taken in the key of the entry's own measure. C9 moved by +1 gives 10,
            // above the highest octave, so its entry stays.
            const int octave = note ? note->GetOctave(key) + octaves_ : kLowestOctave;
            if (octave < kLowestOctave || octave > kHighestOctave) {
                // Counts notes, not entries: a three-note chord with one note out of range adds 3.
                result_->kept += count;
                return true;
            }
        }
        // Writing starts only after every note has passed the range check, so no chord is left
        // half moved.
        for (int i = 0; i < count; ++i) {
            FCNote* note = entry->GetItemAt(i);
            // Seven diatonic steps keep the letter: displacement 14 becomes 21 going up and 7
            // going down.
            note->SetDisplacement(int16_t(note->GetDisplacement() + kStepsPerOctave * octaves_));
            ++result_->moved;
        }
        return true;
    }

private:
    // The key of a measure as the host holds it; C major when its record does not load.
    FCKeySignature* KeyOf(int measure) {
        if (measure != keyMeasure_) {
            keyMeasure_ = measure;
            key_.SetKeyWord(0);
            // The record lives only inside this block, so its key word is copied into the member
            // whose address is returned. That key is overwritten when another measure is asked
            // for.
            FCMeasure record;
            if (record.Load(uint16_t(measure)))
                if (FCKeySignature* own = record.GetKeySignature()) key_.SetKeyWord(own->GetKeyWord());
        }
        return &key_;
    }

    int octaves_;
    OctaveResult* result_;
    FCKeySignature key_;
    int keyMeasure_ = 0;
};

// The walk as the body of one host edit: undoing it in the host undoes the whole command.
class OctaveEdit : public __FCUndoBlockHandler {
public:
    OctaveEdit(FCMusicRegion* region, int octaves) : region_(region), octaves_(octaves) {}
    bool Run() override {
        result = TransposeOctaves(region_, octaves_);
        // Reports success even when no note moved; the counts travel in result.
        return true;
    }
    OctaveResult result;

private:
    FCMusicRegion* region_;
    int octaves_;
};

int32_t RunOctaves(uint32_t window, const EREGION& selection, int octaves, const char* name) {
    FCMusicRegion region(&selection);
    if (region.IsEmpty()) return 0;
    OctaveEdit edit(&region, octaves);
    FCString undoName(name);
    FCUndoBlock block;
    // Without an executed edit the counts mean nothing, so no alert is shown and the command
    // returns 0.
    if (!block.Execute(&edit, &undoName)) return 0;
    if (edit.result.kept > 0) {
        FCString text;
        text.AppendInteger(edit.result.kept);
        text.Append(edit.result.kept == 1 ? " note was" : " notes were");
        text.Append(" left where they were: an octave further would leave octaves 0 to 9.");
        FCUI ui(window);
        ui.AlertInfo(text.GetCString(), kOctaveTitle);
    }
    return 1;
}

}  // namespace

OctaveResult TransposeOctaves(FCMusicRegion* region, int octaves) {
    OctaveResult result;
    if (!region || region->IsEmpty()) return result;
    FCBrowserNoteEntries browser(false, 0);
    // The mover keeps the address of result, which therefore has to outlive the walk.
    OctaveMover mover(octaves, &result);
    browser.ForEachInRegion(&mover, region);
    return result;
}

int32_t RunOctaveUp(uint32_t window, const EREGION& selection) { return RunOctaves(window, selection, 1, "Octave Up"); }

int32_t RunOctaveDown(uint32_t window, const EREGION& selection) {
    return RunOctaves(window, selection, -1, "Octave Down");
}
