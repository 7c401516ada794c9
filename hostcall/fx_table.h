// The host services that follow the plain binding pattern, described once. Each row gives:
//   wrapper result, name, wrapper parameters, host result, host parameter types,
//   the arguments handed on (16-bit values widened as the host expects: signed ones with their
//   sign, unsigned ones with zeros), and the wrapper's result when the host lacks the function.
// The wrappers, their declarations and the tests of every fallback are generated from it.
// Host results given as 16-bit come back widened by sign (host result type int16_t); the two
// 8-bit truth values come back widened without sign.
#pragma once
#include <cstdint>

#include "hostcall/frame_records.h"
#include "hostcall/region_records.h"

// Spells the last parameter that the rows share. The rows' argument lists name it as plain
// version, so renaming the parameter here breaks them. The parameter, type and argument groups
// stand in parentheses, which hides their commas and keeps a row at seven macro arguments. The
// casts in a row decide the widening: a measure of -1 given to FX_ScrollTo reaches the host as
// 0xFFFFFFFF, while an instList of 0xFFFF given to FX_SlotToInst arrives as 0x0000FFFF.
// FX_ScrollTo takes measure before staff, but FX_GetMeasureDuration takes staff before measure,
// and swapped int16_t arguments compile without complaint.
#define FX_V uint32_t version

// Services the system calls. Rows whose host function the system requires fall back to 0.
#define FX_CALLED_SERVICES(X)                                                                          \
    X(int16_t, FX_GetMaxLayers, (FX_V), int16_t, (uint32_t), (version), 4)                             \
    X(int16_t, FX_AlertMessage, (int32_t a, uint16_t b, int32_t c, const char* text, FX_V), int16_t,  \
      (int32_t, uint32_t, int32_t, const char*, uint32_t), (a, uint32_t(b), c, text, version), 0)     \
    X(int16_t, FX_SlotToInst, (int16_t slot, uint16_t instList, FX_V), int16_t,                        \
      (int32_t, uint32_t, uint32_t), (int32_t(slot), uint32_t(instList), version), 0)                 \
    X(int16_t, FX_InstToSlot, (int16_t staff, uint16_t instList, FX_V), int16_t,                       \
      (int32_t, uint32_t, uint32_t), (int32_t(staff), uint32_t(instList), version), 0)                \
    X(int16_t, FX_GetShowLayer, (int16_t layer, FX_V), int16_t, (int32_t, uint32_t),                   \
      (int32_t(layer), version), 0)                                                                    \
    X(int16_t, FX_GetCurERegions, (uint32_t * outValue, EREGION * selection, EREGION * whole, FX_V),   \
      int16_t, (uint32_t*, EREGION*, EREGION*, uint32_t), (outValue, selection, whole, version), 0)   \
    X(uint32_t, FX_SetCurERegion, (EREGION * region, FX_V), uint32_t, (EREGION*, uint32_t),            \
      (region, version), 0)                                                                            \
    X(int16_t, FX_RedrawMusic, (EREGION * region, FX_V), int16_t, (EREGION*, uint32_t),                \
      (region, version), 0)                                                                            \
    X(int16_t, FX_ScrollTo, (int16_t measure, int16_t staff, FX_V), int16_t,                           \
      (int32_t, int32_t, uint32_t), (int32_t(measure), int32_t(staff), version), 0)                    \
    X(int32_t, FX_GetMeasureDuration, (int16_t staff, int16_t measure, FX_V), int32_t,                 \
      (int32_t, int32_t, uint32_t), (int32_t(staff), int32_t(measure), version), 0)                    \
    X(int32_t, FX_GetTGFDuration, (const EXTGF2005a* frame, FX_V), int32_t,                           \
      (const EXTGF2005a*, uint32_t), (frame, version), 0)                                              \
    X(int16_t, FX_FontNameToNum, (const char* name, FX_V), int16_t, (const char*, uint32_t),           \
      (name, version), 0)                                                                              \
    X(int16_t, FX_FontNumToName, (int16_t font, char* name256, FX_V), int16_t,                         \
      (int32_t, char*, uint32_t), (int32_t(font), name256, version), 0)                                \
    X(int16_t, FX_GetCurrentEnigmaDocument, (FX_V), int16_t, (uint32_t), (version), 0)                 \
    X(int16_t, FX_SetCurrentEnigmaDocument, (int16_t document, FX_V), int16_t, (int32_t, uint32_t),    \
      (int32_t(document), version), 0)                                                                 \
    X(int16_t, FX_GetNextEnigmaDocument, (int16_t document, FX_V), int16_t, (int32_t, uint32_t),       \
      (int32_t(document), version), 0)                                                                 \
    X(int16_t, FX_GetDocumentPath, (int16_t document, char* path, FX_V), int16_t,                      \
      (int32_t, char*, uint32_t), (int32_t(document), path, version), 0)                               \
    X(int16_t, FX_ExecuteMenuItem, (int32_t item, FX_V), int16_t, (int32_t, uint32_t),                 \
      (item, version), 0)                                                                              \
    X(int16_t, FX_GetCurrentWindowInfo, (void* windowInfo, FX_V), int16_t, (void*, uint32_t),          \
      (windowInfo, version), 0)                                                                        \
    X(int16_t, FX_GetCurrentPartID, (FX_V), int16_t, (uint32_t), (version), -1)                        \
    X(void, FX_SetCurrentPartID, (int16_t part, FX_V), int16_t, (int32_t, uint32_t),                   \
      (int32_t(part), version), void())                                                                \
    X(int16_t, FX_GetNextPartID, (int16_t part, FX_V), int16_t, (int32_t, uint32_t),                   \
      (int32_t(part), version), -1)                                                                    \
    X(const char*, FX_GetPartName, (int16_t part, FX_V), const char*, (int32_t, uint32_t),             \
      (int32_t(part), version), " ")                                                                   \
    X(uint32_t, FX_CopyCutMusic, (EREGIONCOPY * request, int16_t mode, FX_V), uint32_t,                \
      (EREGIONCOPY*, int32_t, uint32_t), (request, int32_t(mode), version), 0)                         \
    X(uint32_t, FX_InsertMergeMusic, (uint32_t token, EREGIONCOPY * request, uint8_t merge, FX_V),     \
      uint8_t, (uint32_t, EREGIONCOPY*, uint32_t, uint32_t), (token, request, uint32_t(merge), version), 0) \
    X(uint32_t, FX_DisposeFinClipFileToken, (uint32_t token, FX_V), uint8_t, (uint32_t, uint32_t),     \
      (token, version), 0)

// Services that nothing in the system calls; bound by the same pattern. Argument lists are
// ours: a region, a record, an item or a buffer, as the service's job suggests.
#define FX_REGION_SERVICE(X, name) \
    X(int16_t, name, (EREGION * region, FX_V), int16_t, (EREGION*, uint32_t), (region, version), 0)
// The shape for a service with no argument besides the version. As in the other shapes, X is the
// caller's row macro, passed along by name, so one short line grows into the same seven-field row
// that FX_CALLED_SERVICES writes out by hand, and one row macro can expand both lists. The
// fallback of 0 is also a value the host itself may return, so the result alone does not tell a
// caller whether the function was there.
#define FX_VOID_SERVICE(X, name) X(int16_t, name, (FX_V), int16_t, (uint32_t), (version), 0)
// The shape for a service that takes one number. The item is already 32 bits wide, so the argument
// list hands it on without a cast: 70000 reaches the host whole, where an int16_t parameter such
// as the one of FX_GetNextPartID would cut it to 4464. A caller's own 16-bit value is widened by
// the language before the wrapper sees it, by the sign of its type: int16_t -1 stays -1 and
// uint16_t 65535 stays 65535.
#define FX_ITEM_SERVICE(X, name) \
    X(int16_t, name, (int32_t item, FX_V), int16_t, (int32_t, uint32_t), (item, version), 0)
// The shape for a service that takes a pointer to some structure. The parameter is void*, so a
// pointer to any non-const object converts silently and the compiler cannot notice a wrong record
// type. The row carries no size either, and hands the pointer on exactly as given, null included.
// Whoever starts to call one of these services must therefore settle the record's layout first,
// and should then give it a row of its own with the real pointer type, as FX_GetTGFDuration has.
#define FX_RECORD_SERVICE(X, name) \
    X(int16_t, name, (void* record, FX_V), int16_t, (void*, uint32_t), (record, version), 0)
// The shape for a service that takes a dialog pointer, an item and a value. All three go to the
// host unchanged, in the order of the wrapper's parameters. The host type list and the argument
// list must stay in step, entry by entry, with the version last. Item and value have the same
// type, so exchanging them in the argument list would still compile and would hand the host the
// value as the item. Setters and getters share this shape, which means that a getter's wrapper
// also requires a value argument.
#define FX_DIALOG_SERVICE(X, name)                                                             \
    X(int16_t, name, (void* dialog, int32_t item, int32_t value, FX_V), int16_t,               \
      (void*, int32_t, int32_t, uint32_t), (dialog, item, value, version), 0)
// The shape for a service that takes a character buffer with its size. Neither is examined on the
// way: a null buffer, a zero or a negative size goes to the host as it is, and the row adds no
// terminator. The size is the caller's statement of the buffer, so it must agree with the memory
// really owned. The pointer is not const, even for a service such as FX_OpenDocument, so a string
// literal does not convert to it and the caller needs a writable array.
#define FX_BUFFER_SERVICE(X, name)                                                              \
    X(int16_t, name, (char* buffer, int32_t size, FX_V), int16_t, (char*, int32_t, uint32_t), \
      (buffer, size, version), 0)

// Each line picks a shape and a name, and grows into a full row: FX_ITEM_SERVICE(X, FX_KillTimer)
// becomes X(int16_t, FX_KillTimer, (int32_t item, uint32_t version), int16_t, (int32_t, uint32_t),
// (item, version), 0). A name may stand in one of the two lists only, since a second row would
// generate a second definition. Lines are joined by the closing backslash before comments are
// removed, so a // comment inside the list would swallow the rows after it. The last row has no
// backslash; a row added below it needs one put there.
#define FX_UNCALLED_SERVICES(X)                        \
    FX_REGION_SERVICE(X, FX_RebeamRegion)              \
    FX_REGION_SERVICE(X, FX_RebarRegion)               \
    FX_RECORD_SERVICE(X, FX_Dialog)                    \
    FX_DIALOG_SERVICE(X, FX_EndDialog)                 \
    FX_DIALOG_SERVICE(X, FX_EnableDlgItem)             \
    FX_DIALOG_SERVICE(X, FX_ShowHideDlgItem)           \
    FX_DIALOG_SERVICE(X, FX_SetDlgFocus)               \
    FX_DIALOG_SERVICE(X, FX_GetDlgCntlVal)             \
    FX_DIALOG_SERVICE(X, FX_SetDlgCntlVal)             \
    FX_DIALOG_SERVICE(X, FX_GetDlgCntl)                \
    FX_REGION_SERVICE(X, FX_Playback)                  \
    FX_RECORD_SERVICE(X, FX_ListenToMidi)              \
    FX_REGION_SERVICE(X, FX_CopyMidi)                  \
    FX_REGION_SERVICE(X, FX_PasteMidi)                 \
    FX_RECORD_SERVICE(X, FX_NoteToMidi)                \
    FX_RECORD_SERVICE(X, FX_NoteMover)                 \
    FX_ITEM_SERVICE(X, FX_GetKeySig)                   \
    FX_RECORD_SERVICE(X, FX_SelectNote)                \
    FX_ITEM_SERVICE(X, FX_SetTimer)                    \
    FX_ITEM_SERVICE(X, FX_KillTimer)                   \
    FX_DIALOG_SERVICE(X, FX_GetDlgItemUser)            \
    FX_DIALOG_SERVICE(X, FX_SetDlgItemUser)            \
    FX_BUFFER_SERVICE(X, FX_MidiNoteToString)          \
    FX_BUFFER_SERVICE(X, FX_StringToMidiNote)          \
    FX_RECORD_SERVICE(X, FX_GetSyllable)               \
    FX_RECORD_SERVICE(X, FX_SyllableInfo)              \
    FX_BUFFER_SERVICE(X, FX_ParseCaretCommand)         \
    FX_REGION_SERVICE(X, FX_UpdateLayout)              \
    FX_RECORD_SERVICE(X, FX_GetEntryMetrics)           \
    FX_RECORD_SERVICE(X, FX_GetTGFEntryMetrics)        \
    FX_RECORD_SERVICE(X, FX_FontDialog)                \
    FX_RECORD_SERVICE(X, FX_SymbolDialog)              \
    FX_REGION_SERVICE(X, FX_SelectionDialog)           \
    FX_REGION_SERVICE(X, FX_MassEditProgress)          \
    FX_DIALOG_SERVICE(X, FX_GetDlgItemVal)             \
    FX_DIALOG_SERVICE(X, FX_SetDlgItemVal)             \
    FX_DIALOG_SERVICE(X, FX_GetDlgString)              \
    FX_DIALOG_SERVICE(X, FX_SetDlgString)              \
    FX_BUFFER_SERVICE(X, FX_GetFinalePath)             \
    FX_BUFFER_SERVICE(X, FX_GetGraphicPath)            \
    FX_RECORD_SERVICE(X, FX_CreateGraphic)             \
    FX_RECORD_SERVICE(X, FX_SelectExpressionDialog)    \
    FX_REGION_SERVICE(X, FX_MassMover)                 \
    FX_VOID_SERVICE(X, FX_RebuildMenuSystem)           \
    FX_ITEM_SERVICE(X, FX_EnableBusyDetection)         \
    FX_RECORD_SERVICE(X, FX_AnalyzeChord)              \
    FX_REGION_SERVICE(X, FX_InsertMeasures)            \
    FX_REGION_SERVICE(X, FX_DeleteMeasures)            \
    FX_VOID_SERVICE(X, FX_NewEnigmaDocument)           \
    FX_ITEM_SERVICE(X, FX_CloseEnigmaDocument)         \
    FX_ITEM_SERVICE(X, FX_IsEnigmaDocumentDirty)       \
    FX_ITEM_SERVICE(X, FX_SetEnigmaDocumentDirty)      \
    FX_RECORD_SERVICE(X, FX_GetPrintSettings)          \
    FX_RECORD_SERVICE(X, FX_PrintCurrentDocument)      \
    FX_RECORD_SERVICE(X, FX_PrintDocument)             \
    FX_RECORD_SERVICE(X, FX_PrintDocuments)            \
    FX_BUFFER_SERVICE(X, FX_OpenDocument)              \
    FX_VOID_SERVICE(X, FX_CloseCurrentDocumentWindow)  \
    FX_BUFFER_SERVICE(X, FX_SaveDocument)              \
    FX_REGION_SERVICE(X, FX_DeleteMidiExpressions)     \
    FX_REGION_SERVICE(X, FX_DeleteTempoRecords)        \
    FX_VOID_SERVICE(X, FX_GetWindowCount)              \
    FX_RECORD_SERVICE(X, FX_GetWindowInfoList)         \
    FX_VOID_SERVICE(X, FX_GetCurrentWindow)            \
    FX_ITEM_SERVICE(X, FX_SetCurrentWindow)            \
    FX_RECORD_SERVICE(X, FX_ProcessMidiData)           \
    FX_ITEM_SERVICE(X, FX_QueryK2Slot)                 \
    FX_ITEM_SERVICE(X, FX_QueryAriaSlot)               \
    FX_ITEM_SERVICE(X, FX_SetCurrentPartInView)        \
    FX_VOID_SERVICE(X, FX_CountParts)                  \
    FX_BUFFER_SERVICE(X, FX_SetDefaultMusicFont)       \
    FX_ITEM_SERVICE(X, FX_OpenHelpItem)                \
    FX_VOID_SERVICE(X, FX_GetTextEncoding)             \
    FX_RECORD_SERVICE(X, FX_GetSMPParts)               \
    FX_VOID_SERVICE(X, FX_GetPlaybackSystem)           \
    FX_REGION_SERVICE(X, FX_AutoRehearsalInsert)       \
    FX_RECORD_SERVICE(X, FX_GetPercMapRefData)         \
    FX_RECORD_SERVICE(X, FX_CreatePercMapRefData)      \
    FX_RECORD_SERVICE(X, FX_GetEntryMetrics2009a)      \
    FX_RECORD_SERVICE(X, FX_GetTGFEntryMetrics2009a)   \
    FX_RECORD_SERVICE(X, FX_GetMeasureMetrics)         \
    FX_RECORD_SERVICE(X, FX_FreeEntryMetrics)          \
    FX_RECORD_SERVICE(X, FX_FreeMeasureMetrics)
