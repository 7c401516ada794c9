// The selection report: what a selection holds, counted and named through the framework.
#pragma once
#include <cstdint>

#include "abi/region_records.h"

class FCMusicRegion;
class FCString;

struct SelectionSummary {
    bool empty = true;  // the region names no measures
    int measures = 0;   // measures from the start measure to the end measure that exist
    int staves = 0;     // slots from the start slot to the end slot
    int notes = 0;      // note heads of the entries inside the selection, in the shown layers
    int rests = 0;      // rest entries
    int chords = 0;     // entries of two or more notes
    int keyMeasure = 0;
    bool keyLoaded = false;  // whether the first measure's record loaded
    uint16_t keyWord = 0;    // its key word, when it did
    bool hasPitches = false;
    // The lowest and the highest note by sounding pitch, spelled in the key of their measure
    // ("F#4", "Bb3"); notes of equal pitch keep the first one met.
    char lowest[16] = {};
    char highest[16] = {};
};

// Walks the region's cells (the layers the host shows, entries inside the selection only)
// without saving anything, and fills the summary.
void SummarizeSelection(FCMusicRegion* region, SelectionSummary* summary);

// The alert's text, one item a line.
void MakeSelectionReport(const SelectionSummary& summary, FCString* text);

// The command: reports the selection in an information alert; 1 when it was shown.
int32_t RunSelectionReport(uint32_t window, const EREGION& selection);

extern const char* const kSelectionReportTitle;
