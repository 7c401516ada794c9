/*
 * Fills a host document through chained calls that write straight into its lists, records and
 * frames, so each step takes effect at once. Order matters: the measures must exist before a step
 * changes one of them, and setting them anew resets their records. The entry helpers each make a
 * complete record and pass it to one append step, which numbers it.
 */
#include "host/builder.h"
#include "abi/constants.h"

#include <algorithm>
#include <cstring>

#include "host/score_records.h"

namespace host {

Builder& Builder::Staves(std::initializer_list<int16_t> staffNumbers) {
    d_.globalList.assign(staffNumbers);
    return *this;
}

Builder& Builder::InstrumentList(uint16_t list, std::initializer_list<int16_t> staffNumbers) {
    d_.instLists[list].assign(staffNumbers);
    return *this;
}

Builder& Builder::Measures(int count, int32_t duration) {
    d_.measures.assign(size_t(count), Measure{duration});
    ResetMeasureRecords(d_);
    return *this;
}

Builder& Builder::MeasureDuration(int measure, int32_t duration) {
    // Measures count from 1, so measure 1 is index 0; at() throws for 0 or a number past the end.
    // The time signature in the measure's record stays as it was.
    d_.measures.at(size_t(measure - 1)).duration = duration;
    return *this;
}

Builder& Builder::KeyWord(int measure, uint16_t keyWord) {
    d_.measures.at(size_t(measure - 1));  // the measure must exist
    SetMeasureKeyWord(d_, measure, keyWord);
    return *this;
}

Builder& Builder::TimeSignature(int measure, int16_t beats, int16_t beatDuration) {
    // Three beats of 1024 make a measure 3072 long. A missing measure throws here, before its
    // record is touched.
    d_.measures.at(size_t(measure - 1)).duration = int32_t(beats) * beatDuration;
    SetMeasureTimeSignature(d_, measure, beats, beatDuration);
    return *this;
}

EXENTRY MakeRestEntry(int32_t position, int16_t duration) {
    EXENTRY e{};
    e.duration = duration;
    e.position = position;
    e.flags = FX_ENTRY_FLOATING_REST;
    return e;
}

EXNOTE MakeNote(int16_t displacement, int16_t noteID, int16_t raiseLower) {
    EXNOTE n{};
    n.displacement = displacement;
    n.raiseLower = raiseLower;
    n.noteID = noteID;
    // The note ID is also kept in the flags' upper half: ID 3 contributes 0x00030000, cut to the
    // mask.
    n.noteFlags = FX_NOTE_CREATED | ((uint32_t(noteID) << 16) & FX_NOTE_ID_COPY);
    return n;
}

Builder& Builder::Entry(const FrameId& frame, const EXENTRY& entry) {
    std::vector<EXENTRY>& entries = d_.frames[frame].entries;
    entries.push_back(entry);
    // Only an entry numbered 0 draws from the document's counter; a number already set is kept and
    // does not advance it.
    if (entries.back().entryNumber == 0) entries.back().entryNumber = d_.nextEntryNumber++;
    // Points into the vector, so a later append to this frame may reallocate and leave it
    // dangling.
    last_ = &entries.back();
    return *this;
}

Builder& Builder::Rest(const FrameId& frame, int32_t position, int16_t duration, uint32_t extraFlags) {
    EXENTRY e = MakeRestEntry(position, duration);
    // Replaces the floating flag instead of adding to it: passing 0 gives a rest that does not
    // float.
    e.flags = extraFlags;
    return Entry(frame, e);
}

Builder& Builder::PlacedRest(const FrameId& frame, int32_t position, int16_t duration, int16_t displacement) {
    EXENTRY e = MakeRestEntry(position, duration);
    e.flags = 0;
    e.noteCount = 1;
    e.notes[0] = MakeNote(displacement, 1);
    return Entry(frame, e);
}

Builder& Builder::Notes(const FrameId& frame, int32_t position, int16_t duration, std::vector<int16_t> displacements) {
    EXENTRY e{};
    e.duration = duration;
    e.position = position;
    e.flags = FX_ENTRY_NOTE;
    // Displacements beyond FX_MAX_NOTES are dropped; an empty list still gives an entry flagged as
    // a note, with no note records.
    e.noteCount = int16_t(std::min<size_t>(displacements.size(), FX_MAX_NOTES));
    for (int i = 0; i < e.noteCount; ++i) e.notes[i] = MakeNote(displacements[size_t(i)], int16_t(i + 1));
    return Entry(frame, e);
}

Builder& Builder::RestsFloat(bool allowed) {
    // Word 1 of the older record 'ot41' (item -2, incident 0) holds the fixed-rests bit 0x0020.
    std::vector<uint8_t>& record = d_.records[MakeRecordId(FX_TAG_OLDER_MISC_PREFS, -2, 0)];
    // Creates the record if absent and zero-fills a short one, so byte 2, the low byte of word 1,
    // exists.
    record.resize(12, 0);
    if (allowed)
        record[2] &= uint8_t(~0x20);
    else
        record[2] |= 0x20;
    return *this;
}

Builder& Builder::Selection(const EREGION& region) {
    d_.selection = region;
    return *this;
}

Builder& Builder::Select(int16_t startSlot, int16_t startMeasure, int16_t endSlot, int16_t endMeasure, int32_t startPos,
                         int32_t endPos) {
    return Selection(MakeRegion(startSlot, startMeasure, startPos, endSlot, endMeasure, endPos));
}

EREGION MakeRegion(int16_t startSlot, int16_t startMeas, int32_t startPos, int16_t endSlot, int16_t endMeas,
                   int32_t endPos, uint16_t instList) {
    EREGION r{};
    r.startInstList = instList;
    r.startSlot = startSlot;
    r.startMeas = startMeas;
    r.startPos = startPos;
    r.endInstList = instList;
    r.endSlot = endSlot;
    r.endMeas = endMeas;
    r.endPos = endPos;
    return r;
}

// The extent is worked out at the call, so staves and measures should be set first.
Builder& Builder::SelectAll() { return Selection(d_.WholeDocument()); }

}  // namespace host
