// Builds test and demo documents in a few lines:
//   host::Builder(doc).Staves({3, 1}).Measures(2).Rest({3, 1, 0}, 0, 1024).Notes({3, 1, 0}, 1024, 1024, {0, 2});
#pragma once
#include <initializer_list>
#include <set>
#include <vector>

#include "host/document.h"

namespace host {

class Builder {
public:
    explicit Builder(Document& document) : d_(document) {}

    // The global list, top to bottom: staff numbers need not equal their slots.
    Builder& Staves(std::initializer_list<int16_t> staffNumbers);
    Builder& InstrumentList(uint16_t list, std::initializer_list<int16_t> staffNumbers);
    // Measures 1 to count, each with a blank measure record (the key word 0) and 4/4 time.
    Builder& Measures(int count, int32_t duration = 4096);
    Builder& MeasureDuration(int measure, int32_t duration);
    Builder& KeyWord(int measure, uint16_t keyWord);  // in the measure's record
    // In the measure's record; the measure becomes beats x beatDuration long.
    Builder& TimeSignature(int measure, int16_t beats, int16_t beatDuration);

    // Entries are appended to the frame of (staff, measure, layer) and numbered by the document.
    // Each returns the builder; Last() is the entry just added (valid until the next addition).
    Builder& Rest(const FrameId& frame, int32_t position, int16_t duration,
                  uint32_t extraFlags = FX_ENTRY_FLOATING_REST);
    // A rest that carries note records (for example one placed by its displacement).
    Builder& PlacedRest(const FrameId& frame, int32_t position, int16_t duration, int16_t displacement);
    // A note (one displacement) or a chord (several), note IDs 1, 2, ...
    Builder& Notes(const FrameId& frame, int32_t position, int16_t duration, std::vector<int16_t> displacements);
    Builder& Entry(const FrameId& frame, const EXENTRY& entry);
    EXENTRY& Last() { return *last_; }

    // Whether the document lets rests float (its fixed-rests option off).
    Builder& RestsFloat(bool allowed);
    Builder& Selection(const EREGION& region);
    // Selection over slots and measures, optionally cut inside its first and last measure.
    Builder& Select(int16_t startSlot, int16_t startMeasure, int16_t endSlot, int16_t endMeasure, int32_t startPos = 0,
                    int32_t endPos = FX_REGION_END_OF_MEASURE);
    Builder& SelectAll();

private:
    Document& d_;
    EXENTRY* last_ = nullptr;
};

// A region over slots and measures of one instrument list, cut at the given positions.
EREGION MakeRegion(int16_t startSlot, int16_t startMeas, int32_t startPos, int16_t endSlot, int16_t endMeas,
                   int32_t endPos = FX_REGION_END_OF_MEASURE, uint16_t instList = 0);

// A rest as the host keeps one that floats (no note records yet: cleaning adds the default one).
EXENTRY MakeRestEntry(int32_t position, int16_t duration);
EXNOTE MakeNote(int16_t displacement, int16_t noteID, int16_t raiseLower = 0);

}  // namespace host
