/*
 * Reads and writes single fields at their offsets in the byte buffers embedded in two preference
 * objects, and copies whole buffers between objects of one class. The setters change only the
 * object's memory, so a save has to follow for the document to change.
 */
#include "framework/core/prefs.h"

#include <cstddef>

#include "hostcall/pref_maps.h"

static_assert(FCMiscDocPrefs::kRecordSize == sizeof(EDTMiscDocPrefs), "the embedded record is EDTMiscDocPrefs");

void FCMiscDocPrefs::CloneMemoryFrom(__FCBaseData* other) {
    // Null or an object of another class fails the cast and leaves this record as it was.
    if (auto* prefs = dynamic_cast<FCMiscDocPrefs*>(other)) CloneEmbedded(prefs->record_, record_, kRecordSize);
}

bool FCMiscDocPrefs::GetFixedRests() const {
    const uint16_t flags = LoadAt<uint16_t>(record_ + offsetof(EDTMiscDocPrefs, restFlags));
    return (flags & FX_MISCPREFS_FIXED_RESTS) != 0;
}

void FCMiscDocPrefs::SetFixedRests(bool fixed) {
    auto* word = reinterpret_cast<unsigned short*>(record_ + offsetof(EDTMiscDocPrefs, restFlags));
    Set16BitFlag(word, FX_MISCPREFS_FIXED_RESTS, fixed);
}

void FCGeneralPrefs::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* prefs = dynamic_cast<FCGeneralPrefs*>(other)) CloneEmbedded(prefs->record_, record_, kRecordSize);
}

int16_t FCGeneralPrefs::GetPitchOffset() const { return LoadAt<int16_t>(record_ + FX_GENERAL_PREFS_PITCH_OFFSET); }
void FCGeneralPrefs::SetPitchOffset(int16_t semitones) { StoreAt(record_ + FX_GENERAL_PREFS_PITCH_OFFSET, semitones); }
