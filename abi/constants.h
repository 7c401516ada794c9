// Named numbers of the host boundary: versions, record tags, modes. Every part of the system
// (plug-in, substitute host, tests) uses these names instead of the literals.
#pragma once
#include <cstdint>

// ---- versions (unsigned; the most significant byte is the interface's major version) ----
// The framework's own interface version: the default record version and the last argument of
// every host call outside the record services.
constexpr uint32_t FX_FRAMEWORK_VERSION = 0x0F000200u;
// The layouts named after the year 2004 (text blocks and their kin).
constexpr uint32_t FX_VERSION_2004 = 0x09000000u;
// Record version of the general preferences.
constexpr uint32_t FX_GENERAL_PREFS_VERSION = 0x0D000000u;
// Thresholds the record layouts and host calls are chosen by (running version above each).
constexpr uint32_t FX_VERSION_BELOW_15 = 0x0EFFFFFFu;
constexpr uint32_t FX_VERSION_15 = 0x0F000000u;
constexpr uint32_t FX_VERSION_BELOW_16 = 0x0FFFFFFFu;
constexpr uint32_t FX_VERSION_BELOW_17 = 0x10FFFFFFu;
// Hosts from this version on show measures' full names.
constexpr uint32_t FX_VERSION_16 = 0x10000000u;

// ---- record tags ----
constexpr uint32_t FX_TAG_MISC_DOC_PREFS = 0x70664D53u;  // 'pfMS'
constexpr uint32_t FX_TAG_GENERAL_PREFS = 0x70666770u;   // 'pfgp'
// The older 12-byte record that holds the fixed-rests word of the miscellaneous preferences.
constexpr uint32_t FX_TAG_OLDER_MISC_PREFS = 0x6F743431u;  // 'ot41'
// Older 12-byte records: 'ot' followed by two characters.
constexpr uint32_t FX_TAG_OLDER_BASE = 0x6F740000u;
constexpr uint32_t OlderTag(char first, char second) {
    return FX_TAG_OLDER_BASE | (uint32_t(uint8_t(first)) << 8) | uint32_t(uint8_t(second));
}
constexpr int32_t FX_OLDER_RECORD_SIZE = 12;  // six 16-bit words

// General preferences (record 1, 66 bytes): the 16-bit pitch offset in semitones; pitch names
// add a twelfth of it to every octave number.
constexpr int32_t FX_GENERAL_PREFS_SIZE = 66;
constexpr int FX_GENERAL_PREFS_PITCH_OFFSET = 40;

// Fixed-rests bit of the miscellaneous preferences' word at offset 16 (set: rests do not float).
constexpr uint16_t FX_MISCPREFS_FIXED_RESTS = 0x0020u;

// ---- modes ----
// Layer modes of cells and walks: every layer, the layers the host shows, or layer mode - 1.
constexpr int FX_LAYERS_ALL = -1;
constexpr int FX_LAYERS_SHOWN = 0;
// Frame load modes the system passes to FX_LoadTGF: frames read and edited in place, and
// frames that are the source or target of copied entries or are reloaded after a save.
constexpr int16_t FX_FRAME_LOAD_MODE = 1;
constexpr int16_t FX_FRAME_COPY_MODE = 0;
// Clipboard modes of FX_CopyCutMusic.
constexpr int16_t FX_CLIP_COPY = 1;
constexpr int16_t FX_CLIP_CUT = 2;
// The global instrument list.
constexpr uint16_t FX_GLOBAL_LIST = 0;

// ---- commands ----
constexpr int16_t FX_COMMAND_CONCEAL = 0;
constexpr int16_t FX_COMMAND_REVEAL = 1;
// Concealed rests sit this many diatonic steps away, under this note ID.
constexpr int16_t FX_CONCEALED_DISPLACEMENT = 1500;
constexpr int16_t FX_CONCEALED_NOTE_ID = 31;
