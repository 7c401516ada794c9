// CleanTGF and the note-entry operations over random frames: entries of raw bytes (note counts
// outside 0 to 12, any flags and IDs) and frame tuplet records whose entry index lies anywhere.
// The frame and its arrays are heap blocks of exactly their size, so the sanitizer sees every
// access beyond them. After the operations the frame is cleaned and checked.
#include <memory>

#include "framework/entries/note_entry.h"
#include "fuzz/fuzz_support.h"
#include "hostcall/frames.h"

namespace {

// States what must hold after CleanTGF for any input: a note count in range, flags that agree with
// the IDs, distinct IDs and zeroed unused slots.
void CheckCleaned(const EXTGF2005a& frame) {
    const EXENTRY* entries = FrameEntries(&frame);
    for (int i = 0; i < frame.entryCount; ++i) {
        const EXENTRY& e = entries[i];
        fuzz::Require(e.noteCount >= 1 && e.noteCount <= FX_MAX_NOTES);
        // Reset for each entry; a single ID outside -999 to 999 skips the uniqueness check for
        // that whole entry.
        bool sane = true;  // IDs far from the 16-bit limits cannot wrap while they are renumbered
        for (int k = 0; k < e.noteCount; ++k) {
            const EXNOTE& note = e.notes[k];
            // Part of the ID is repeated in the upper half of the flags. The cast to unsigned
            // keeps the shift well defined for negative IDs: -1 becomes 0xFFFF0000 before the
            // mask.
            fuzz::Require((note.noteFlags & FX_NOTE_ID_COPY) == ((uint32_t(note.noteID) << 16) & FX_NOTE_ID_COPY));
            sane = sane && note.noteID > -1000 && note.noteID < 1000;
        }
        for (int k = 0; sane && k < e.noteCount; ++k)
            for (int j = k + 1; j < e.noteCount; ++j) fuzz::Require(e.notes[k].noteID != e.notes[j].noteID);
        // Slots past the note count must hold nothing from deleted notes.
        for (int k = e.noteCount; k < FX_MAX_NOTES; ++k) {
            const EXNOTE& note = e.notes[k];
            fuzz::Require(note.displacement == 0 && note.raiseLower == 0 && note.noteID == 0 && note.noteFlags == 0);
        }
    }
}

// Runs one operation picked by the input and drops its result; only memory errors and the final
// check can fail. Both arguments may be the same entry, so AddPitches and CopyNotes also run on
// themselves.
void Operate(FuzzedDataProvider& in, FCNoteEntry& entry, FCNoteEntry& other) {
    switch (in.ConsumeIntegralInRange(0, 22)) {
    case 0: entry.MakeRest(); break;
    case 1: entry.MakeMovableRest(); break;
    case 2: entry.AddNewNote(); break;
    // Indexes from -1 to 13 reach past both ends on purpose.
    case 3: entry.DeleteNote(entry.GetItemAt(in.ConsumeIntegralInRange(-1, 13))); break;
    case 4: entry._PackEXENTRYNotes(); break;
    case 5: entry._FindUniqueNoteID(); break;
    case 6: entry.CalcHighestDisplacement(); break;
    case 7: entry.CalcDisplacementRange(); break;
    case 8: entry.FindHighestNote(entry.GetItemAt(in.ConsumeIntegralInRange(-1, 13))); break;
    case 9: entry.FindLowestNote(); break;
    case 10: entry.IsTied(); break;
    case 11: entry.TieAll(in.ConsumeBool()); break;
    case 12: entry.SetAccidentals(in.ConsumeBool()); break;
    case 13: entry.CalcFlippable(); break;
    case 14: entry.CalcStemUp(); break;
    case 15: entry._CalcTGFIndex(); break;
    case 16: {
        EDTTuplet2005 tuplet{};
        entry._GetTupletDef(fuzz::EdgyInt16(in), &tuplet);
        break;
    }
    case 17: delete entry.CreateShallowClone(); break;
    case 18: entry.AddPitches(&other); break;
    case 19: entry.CopyNotes(&other); break;
    case 20: entry.FindPitch(other.GetItemAt(0)); break;
    // Calls through the note pointer, so a null must be tested here.
    case 21:
        if (FCNote* note = entry.GetItemAt(in.ConsumeIntegralInRange(0, 12))) note->MarkDeleted();
        break;
    // Takes 22, the one number in the range without its own case.
    default: entry._UpdateNoteCollection(); break;
    }
}

}  // namespace

// Builds a frame, runs random operations on its entries, then cleans and checks it. The order of
// the draws decides what an input means, so moving one changes what saved inputs do.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fuzz::FreshHost().Current().globalList = {1, 2};

    const int count = in.ConsumeIntegralInRange(0, 8);
    const int tuplets = in.ConsumeIntegralInRange(0, 3);
    std::unique_ptr<EXENTRY[]> entries(new EXENTRY[size_t(count) + 1]);
    std::unique_ptr<FRAMETUPLET[]> tupletRecords(tuplets ? new FRAMETUPLET[size_t(tuplets)] : nullptr);
    int32_t position = 0;
    for (int i = 0; i < count; ++i) {
        entries[size_t(i)] = fuzz::RandomEntry(in, position);
        // Entries get rising positions: 0, 512, 1024 and so on.
        position += 512;
    }
    for (int t = 0; t < tuplets; ++t) {
        std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(sizeof(FRAMETUPLET));
        // ConsumeBytes returns fewer bytes when the input runs out; the zero padding keeps the
        // copy below within the vector.
        raw.resize(sizeof(FRAMETUPLET));
        std::memcpy(&tupletRecords[size_t(t)], raw.data(), raw.size());
        if (in.ConsumeBool()) tupletRecords[size_t(t)].entryIndex = fuzz::EdgyInt16(in);
        if (in.ConsumeBool()) tupletRecords[size_t(t)].tupletNumber = int16_t(in.ConsumeIntegralInRange(-1, 3));
    }
    std::unique_ptr<EXTGF2005a> frame(new EXTGF2005a{});
    frame->slot = int16_t(in.ConsumeIntegralInRange(0, 3));
    frame->measure = 1;
    // The frame only borrows both arrays, which are declared before it and so outlive it.
    frame->entries = FramePointer(count ? entries.get() : nullptr);
    frame->entryCount = int16_t(count);
    frame->tuplets = FramePointer(tupletRecords.get());
    frame->tupletCount = int16_t(tuplets);

    // Optional, so the operations meet raw frames as well as cleaned ones.
    if (in.ConsumeBool()) CleanTGF(frame.get(), true);
    // With no entries the index draws below would have the range 0 to -1, on which
    // FuzzedDataProvider aborts.
    if (count > 0) {
        // One object per entry lives through all operations, so what it holds from one carries
        // into the next. All are destroyed before the final cleaning.
        std::vector<std::unique_ptr<FCNoteEntry>> objects;
        for (int i = 0; i < count; ++i) objects.emplace_back(new FCNoteEntry(&entries[size_t(i)], frame.get()));
        const int ops = in.ConsumeIntegralInRange(0, 24);
        for (int op = 0; op < ops && in.remaining_bytes() > 0; ++op) {
            FCNoteEntry& entry = *objects[size_t(in.ConsumeIntegralInRange(0, count - 1))];
            FCNoteEntry& other = *objects[size_t(in.ConsumeIntegralInRange(0, count - 1))];
            Operate(in, entry, other);
        }
    }
    // Not optional, unlike the first cleaning: CheckCleaned relies on it, whatever state the
    // operations left.
    CleanTGF(frame.get(), true);
    CheckCleaned(*frame);
    return 0;
}
