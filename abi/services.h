// The host's service functions, described once. The plug-in's wrappers, the substitute host's
// declarations and its table of exported names are all made from this table, so one service
// cannot be typed two ways.
//
// One row per service:
//   X(name, wrapper, result, parameters, host result, host parameters, arguments, fallback,
//     hosted, note)
// - name: the exported name (the wrapper bears it too).
// - wrapper: PLAIN, a wrapper made from the row (bind, call, or give the fallback when the
//   host lacks the function); OWN, a wrapper with logic of its own (hostcall/), whose binding
//   still comes from the row.
// - result, parameters: the wrapper's signature, as the framework calls it.
// - host result, host parameters: the host side. Every argument travels 32 bits wide (16-bit
//   values widened: signed ones with their sign, unsigned ones with zeros); results given as
//   16-bit come back widened by sign, the two 8-bit truth values without sign.
// - arguments: what a PLAIN wrapper hands on, widened as above.
// - fallback: a PLAIN wrapper's result when the host lacks the function.
// - hosted: HOSTED when the substitute host implements the service, ABSENT otherwise.
// - note: who owns what crosses, and for how long.
#pragma once
#include <cstdint>

#include "abi/document_records.h"
#include "abi/frame_records.h"
#include "abi/region_records.h"
#include "abi/win.h"

// Expands a single list of host services into whatever code the macro passed as X makes of a row,
// so host function types, the descriptive array and bindings made elsewhere all follow from the
// same text. Two lists hold the rows, FX_SERVICES joins them, and the FX_IF_ selectors let a row
// macro keep or drop code by the row's markers. FX_V is the closing parameter of each wrapper
// signature; the argument lists refer to it by the name version, so the two must be renamed
// together. It is looked up when a list is expanded, not where the list is written, and must
// therefore stay defined after this header.
#define FX_V uint32_t version

// ---- services the system calls ----
#define FX_CALLED_SERVICES(X)                                                                                          \
    X(FX_GetMaxLayers, PLAIN, int16_t, (FX_V), int16_t, (uint32_t), (version), 4, HOSTED, "")                          \
    X(FX_AlertMessage, PLAIN, int16_t, (int32_t a, uint16_t b, int32_t c, const char* text, FX_V), int16_t,            \
      (int32_t, uint32_t, int32_t, const char*, uint32_t), (a, uint32_t(b), c, text, version), 0, HOSTED,              \
      "the text is the caller's; the host reads it during the call")                                                   \
    X(FX_SlotToInst, PLAIN, int16_t, (int16_t slot, uint16_t instList, FX_V), int16_t, (int32_t, uint32_t, uint32_t),  \
      (int32_t(slot), uint32_t(instList), version), 0, HOSTED, "")                                                     \
    X(FX_InstToSlot, PLAIN, int16_t, (int16_t staff, uint16_t instList, FX_V), int16_t, (int32_t, uint32_t, uint32_t), \
      (int32_t(staff), uint32_t(instList), version), 0, HOSTED, "")                                                    \
    X(FX_GetShowLayer, PLAIN, int16_t, (int16_t layer, FX_V), int16_t, (int32_t, uint32_t), (int32_t(layer), version), \
      0, HOSTED, "")                                                                                                   \
    X(FX_GetCurERegions, PLAIN, int16_t, (uint32_t * outValue, EREGION * selection, EREGION * whole, FX_V), int16_t,   \
      (uint32_t*, EREGION*, EREGION*, uint32_t), (outValue, selection, whole, version), 0, HOSTED,                     \
      "the host fills the caller's records")                                                                           \
    X(FX_SetCurERegion, PLAIN, uint32_t, (EREGION * region, FX_V), uint32_t, (EREGION*, uint32_t), (region, version),  \
      0, HOSTED, "the host copies the region during the call")                                                         \
    X(FX_RedrawMusic, PLAIN, int16_t, (EREGION * region, FX_V), int16_t, (EREGION*, uint32_t), (region, version), 0,   \
      HOSTED, "the host reads the region during the call")                                                             \
    X(FX_ScrollTo, PLAIN, int16_t, (int16_t measure, int16_t staff, FX_V), int16_t, (int32_t, int32_t, uint32_t),      \
      (int32_t(measure), int32_t(staff), version), 0, HOSTED, "")                                                      \
    X(FX_GetMeasureDuration, PLAIN, int32_t, (int16_t staff, int16_t measure, FX_V), int32_t,                          \
      (int32_t, int32_t, uint32_t), (int32_t(staff), int32_t(measure), version), 0, HOSTED, "")                        \
    X(FX_GetTGFDuration, PLAIN, int32_t, (const EXTGF2005a* frame, FX_V), int32_t, (const EXTGF2005a*, uint32_t),      \
      (frame, version), 0, HOSTED, "the frame stays the host's")                                                       \
    X(FX_FontNameToNum, PLAIN, int16_t, (const char* name, FX_V), int16_t, (const char*, uint32_t), (name, version),   \
      0, HOSTED, "")                                                                                                   \
    X(FX_FontNumToName, PLAIN, int16_t, (int16_t font, char* name256, FX_V), int16_t, (int32_t, char*, uint32_t),      \
      (int32_t(font), name256, version), 0, HOSTED,                                                                    \
      "the caller's 256-byte buffer; the host writes a zero-terminated name into it")                                  \
    X(FX_GetCurrentEnigmaDocument, PLAIN, int16_t, (FX_V), int16_t, (uint32_t), (version), 0, HOSTED, "")              \
    X(FX_SetCurrentEnigmaDocument, PLAIN, int16_t, (int16_t document, FX_V), int16_t, (int32_t, uint32_t),             \
      (int32_t(document), version), 0, HOSTED, "")                                                                     \
    X(FX_GetNextEnigmaDocument, PLAIN, int16_t, (int16_t document, FX_V), int16_t, (int32_t, uint32_t),                \
      (int32_t(document), version), 0, HOSTED, "")                                                                     \
    X(FX_GetDocumentPath, PLAIN, int16_t, (int16_t document, char* path, FX_V), int16_t, (int32_t, char*, uint32_t),   \
      (int32_t(document), path, version), 0, HOSTED,                                                                   \
      "the caller's buffer of FX_DOCUMENT_PATH_SIZE bytes; the host writes a zero-terminated path into it")            \
    X(FX_ExecuteMenuItem, PLAIN, int16_t, (int32_t item, FX_V), int16_t, (int32_t, uint32_t), (item, version), 0,      \
      HOSTED, "")                                                                                                      \
    X(FX_GetCurrentWindowInfo, PLAIN, int16_t, (EXWINDOWINFO * windowInfo, FX_V), int16_t, (EXWINDOWINFO*, uint32_t),  \
      (windowInfo, version), 0, HOSTED, "the host fills the caller's record")                                          \
    X(FX_GetCurrentPartID, PLAIN, int16_t, (FX_V), int16_t, (uint32_t), (version), -1, HOSTED, "")                     \
    X(FX_SetCurrentPartID, PLAIN, void, (int16_t part, FX_V), int16_t, (int32_t, uint32_t), (int32_t(part), version),  \
      void(), HOSTED, "")                                                                                              \
    X(FX_GetNextPartID, PLAIN, int16_t, (int16_t part, FX_V), int16_t, (int32_t, uint32_t), (int32_t(part), version),  \
      -1, HOSTED, "")                                                                                                  \
    X(FX_GetPartName, PLAIN, const char*, (int16_t part, FX_V), const char*, (int32_t, uint32_t),                      \
      (int32_t(part), version), " ", HOSTED,                                                                           \
      "the name's text is the host's, valid until the next host call; copy it at once")                                \
    X(FX_CopyCutMusic, PLAIN, uint32_t, (EREGIONCOPY * request, int16_t mode, FX_V), uint32_t,                         \
      (EREGIONCOPY*, int32_t, uint32_t), (request, int32_t(mode), version), 0, HOSTED,                                 \
      "the clip behind the token is the host's until FX_DisposeFinClipFileToken")                                      \
    X(FX_InsertMergeMusic, PLAIN, uint32_t, (uint32_t token, EREGIONCOPY * request, uint8_t merge, FX_V), uint8_t,     \
      (uint32_t, EREGIONCOPY*, uint32_t, uint32_t), (token, request, uint32_t(merge), version), 0, HOSTED,             \
      "the clip stays the host's")                                                                                     \
    X(FX_DisposeFinClipFileToken, PLAIN, uint32_t, (uint32_t token, FX_V), uint8_t, (uint32_t, uint32_t),              \
      (token, version), 0, HOSTED, "the host frees the clip; the token is dead afterwards")                            \
    X(FX_StartFinaleEdit, OWN, uint32_t, (const char* undoName, FX_V), uint32_t, (const char*, uint32_t),              \
      (undoName, version), 0, HOSTED, "the name is the caller's; the host copies it")                                  \
    X(FX_EndFinaleEdit, OWN, int16_t, (FX_V), int16_t, (uint32_t), (version), 0, HOSTED, "")                           \
    X(FX_CancelFinaleEdit, OWN, void, (FX_V), void, (uint32_t), (version), void(), HOSTED, "")                         \
    X(FX_LoadEData, OWN, int16_t, (uint32_t tag, void* key, void* buffer, int32_t* size, FX_V), int16_t,               \
      (uint32_t, void*, void*, int32_t*, uint32_t), (tag, key, buffer, size, version), 0, HOSTED,                      \
      "buffer and key are the caller's; the host writes at most *size bytes and may rewrite the key")                  \
    X(FX_SaveEData, OWN, int16_t, (uint32_t tag, void* key, const void* buffer, int32_t size, FX_V), int16_t,          \
      (uint32_t, void*, const void*, int32_t, uint32_t), (tag, key, buffer, size, version), 0, HOSTED,                 \
      "the host copies the record")                                                                                    \
    X(FX_CreateEData, OWN, int16_t, (uint32_t tag, void* key, const void* buffer, int32_t size, FX_V), int16_t,        \
      (uint32_t, void*, const void*, int32_t, uint32_t), (tag, key, buffer, size, version), 0, HOSTED,                 \
      "the host copies the record and writes the key it chose")                                                        \
    X(FX_DeleteEData, OWN, int16_t, (uint32_t tag, void* key, FX_V), int16_t, (uint32_t, void*, uint32_t),             \
      (tag, key, version), 0, HOSTED, "")                                                                              \
    X(FX_NextEData, OWN, int16_t, (uint32_t tag, void* key, void* buffer, int32_t size, FX_V), int16_t,                \
      (uint32_t, void*, void*, int32_t, uint32_t), (tag, key, buffer, size, version), 0, HOSTED,                       \
      "the host rewrites the caller's key")                                                                            \
    X(FX_PreviousEData, OWN, int16_t, (uint32_t tag, void* key, void* buffer, int32_t size, FX_V), int16_t,            \
      (uint32_t, void*, void*, int32_t, uint32_t), (tag, key, buffer, size, version), 0, HOSTED,                       \
      "the host rewrites the caller's key")                                                                            \
    X(FX_LoadTGF, OWN, EXTGF2005a*,                                                                                    \
      (uint16_t instList, int16_t slot, int16_t measure, int16_t layer, int16_t mode, FX_V), EXTGF2005a*,              \
      (uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t),                                                        \
      (uint32_t(instList), int32_t(slot), int32_t(measure), int32_t(layer), int32_t(mode), version), nullptr, HOSTED,  \
      "the frame is host memory, the caller's to edit until it hands it back with FX_FreeTGF")                         \
    X(FX_SaveTGF, OWN, int16_t, (EXTGF2005a * frame, FX_V), int16_t, (EXTGF2005a*, uint32_t), (frame, version), 0,     \
      HOSTED, "the host copies the frame into the document; the frame stays loaded")                                   \
    X(FX_FreeTGF, OWN, void, (EXTGF2005a * frame, FX_V), void, (EXTGF2005a*, uint32_t), (frame, version), void(),      \
      HOSTED, "the host takes the frame back; it must not be used afterwards")                                         \
    X(FX_InsertEXENTRY, OWN, int16_t, (EXTGF2005a * frame, int16_t index, int16_t count, FX_V), int16_t,               \
      (EXTGF2005a*, int32_t, int32_t, uint32_t), (frame, int32_t(index), int32_t(count), version), 0, HOSTED,          \
      "the entry array may move: take pointers into it again")                                                         \
    X(FX_DeleteEXENTRY, OWN, int16_t, (EXTGF2005a * frame, int16_t index, int16_t count, FX_V), int16_t,               \
      (EXTGF2005a*, int32_t, int32_t, uint32_t), (frame, int32_t(index), int32_t(count), version), 0, HOSTED,          \
      "the entry array may move: take pointers into it again")

// ---- services that nothing in the system calls; bound by the same pattern. Argument lists
// are ours: a region, a record, an item or a buffer, as the service's job suggests ----
#define FX_REGION_SERVICE(X, name)                                                                                     \
    X(name, PLAIN, int16_t, (EREGION * region, FX_V), int16_t, (EREGION*, uint32_t), (region, version), 0, ABSENT, "")
// Row for a service that takes nothing but the version. The fallback is 0, so a caller that gets 0
// cannot tell from the result alone whether the host answered 0 or lacks the function.
#define FX_VOID_SERVICE(X, name) X(name, PLAIN, int16_t, (FX_V), int16_t, (uint32_t), (version), 0, ABSENT, "")
// Row for a service with one plain number. The wrapper already takes it as int32_t, so it is
// handed on without the cast that the 16-bit arguments of the called services need: there an
// int16_t of -1 has to become 0xFFFFFFFF, while here a caller's 16-bit value is widened by the
// ordinary conversion to the parameter type.
#define FX_ITEM_SERVICE(X, name)                                                                                       \
    X(name, PLAIN, int16_t, (int32_t item, FX_V), int16_t, (int32_t, uint32_t), (item, version), 0, ABSENT, "")
// Row for a service that works on a record whose layout the row does not name. Because the pointer
// is void*, the compiler accepts the address of any non-const object, so matching the record to
// the service rests with the caller. No size crosses the boundary either, which means a record
// that is too short goes unnoticed here.
#define FX_RECORD_SERVICE(X, name)                                                                                     \
    X(name, PLAIN, int16_t, (void* record, FX_V), int16_t, (void*, uint32_t), (record, version), 0, ABSENT, "")
// Row for a service on one item of a dialog. Getters and setters share the shape, so
// FX_GetDlgCntlVal carries a value argument just as FX_SetDlgCntlVal does. The host type made from
// it has four arguments, dialog, item, value and version, each 32 bits wide in a 32-bit build: 16
// bytes in all. Changing this one line changes the type of each service built on it, so a service
// that needs another shape should get a row of its own.
#define FX_DIALOG_SERVICE(X, name)                                                                                     \
    X(name, PLAIN, int16_t, (void* dialog, int32_t item, int32_t value, FX_V), int16_t,                                \
      (void*, int32_t, int32_t, uint32_t), (dialog, item, value, version), 0, ABSENT, "")
// Row for a service that takes text or bytes with their size. The size is handed on as given, and
// nothing here compares it with the real length of the buffer. The pointer is not const, even for
// services that may only read it, so a string literal or a const char* has to be copied into a
// writable buffer first.
#define FX_BUFFER_SERVICE(X, name)                                                                                     \
    X(name, PLAIN, int16_t, (char* buffer, int32_t size, FX_V), int16_t, (char*, int32_t, uint32_t),                   \
      (buffer, size, version), 0, ABSENT, "the caller's buffer of the given size")

// The helpers receive X as their first argument and call it themselves, so X sees the same ten
// fields here as for a called service. Three rows are written out in full because their wrappers
// are OWN, a marker the helpers cannot give: FX_ReduceEntries, FX_StartMassEdit and
// FX_EndMassEdit. The helpers also fix ABSENT, so a service that the substitute host comes to
// implement needs a full row with HOSTED. The list is one logical line: each line but the last
// must end in a backslash, and a // comment inside it would swallow the rows that follow.
#define FX_UNCALLED_SERVICES(X)                                                                                        \
    FX_REGION_SERVICE(X, FX_RebeamRegion)                                                                              \
    FX_REGION_SERVICE(X, FX_RebarRegion)                                                                               \
    FX_RECORD_SERVICE(X, FX_Dialog)                                                                                    \
    FX_DIALOG_SERVICE(X, FX_EndDialog)                                                                                 \
    FX_DIALOG_SERVICE(X, FX_EnableDlgItem)                                                                             \
    FX_DIALOG_SERVICE(X, FX_ShowHideDlgItem)                                                                           \
    FX_DIALOG_SERVICE(X, FX_SetDlgFocus)                                                                               \
    FX_DIALOG_SERVICE(X, FX_GetDlgCntlVal)                                                                             \
    FX_DIALOG_SERVICE(X, FX_SetDlgCntlVal)                                                                             \
    FX_DIALOG_SERVICE(X, FX_GetDlgCntl)                                                                                \
    FX_REGION_SERVICE(X, FX_Playback)                                                                                  \
    FX_RECORD_SERVICE(X, FX_ListenToMidi)                                                                              \
    FX_REGION_SERVICE(X, FX_CopyMidi)                                                                                  \
    FX_REGION_SERVICE(X, FX_PasteMidi)                                                                                 \
    FX_RECORD_SERVICE(X, FX_NoteToMidi)                                                                                \
    FX_RECORD_SERVICE(X, FX_NoteMover)                                                                                 \
    FX_ITEM_SERVICE(X, FX_GetKeySig)                                                                                   \
    FX_RECORD_SERVICE(X, FX_SelectNote)                                                                                \
    FX_ITEM_SERVICE(X, FX_SetTimer)                                                                                    \
    FX_ITEM_SERVICE(X, FX_KillTimer)                                                                                   \
    FX_DIALOG_SERVICE(X, FX_GetDlgItemUser)                                                                            \
    FX_DIALOG_SERVICE(X, FX_SetDlgItemUser)                                                                            \
    FX_BUFFER_SERVICE(X, FX_MidiNoteToString)                                                                          \
    FX_BUFFER_SERVICE(X, FX_StringToMidiNote)                                                                          \
    FX_RECORD_SERVICE(X, FX_GetSyllable)                                                                               \
    FX_RECORD_SERVICE(X, FX_SyllableInfo)                                                                              \
    FX_BUFFER_SERVICE(X, FX_ParseCaretCommand)                                                                         \
    FX_REGION_SERVICE(X, FX_UpdateLayout)                                                                              \
    FX_RECORD_SERVICE(X, FX_GetEntryMetrics)                                                                           \
    FX_RECORD_SERVICE(X, FX_GetTGFEntryMetrics)                                                                        \
    FX_RECORD_SERVICE(X, FX_FontDialog)                                                                                \
    FX_RECORD_SERVICE(X, FX_SymbolDialog)                                                                              \
    FX_REGION_SERVICE(X, FX_SelectionDialog)                                                                           \
    X(FX_ReduceEntries, OWN, int16_t, (EXTGF2005a * frame, FX_V), int16_t, (EXTGF2005a*, uint32_t), (frame, version),  \
      0, ABSENT, "the frame stays the caller's to free")                                                               \
    X(FX_StartMassEdit, OWN, int16_t, (FX_V), int16_t, (uint32_t), (version), 0, ABSENT, "")                           \
    X(FX_EndMassEdit, OWN, int16_t, (FX_V), int16_t, (uint32_t), (version), 0, ABSENT, "")                             \
    FX_REGION_SERVICE(X, FX_MassEditProgress)                                                                          \
    FX_DIALOG_SERVICE(X, FX_GetDlgItemVal)                                                                             \
    FX_DIALOG_SERVICE(X, FX_SetDlgItemVal)                                                                             \
    FX_DIALOG_SERVICE(X, FX_GetDlgString)                                                                              \
    FX_DIALOG_SERVICE(X, FX_SetDlgString)                                                                              \
    FX_BUFFER_SERVICE(X, FX_GetFinalePath)                                                                             \
    FX_BUFFER_SERVICE(X, FX_GetGraphicPath)                                                                            \
    FX_RECORD_SERVICE(X, FX_CreateGraphic)                                                                             \
    FX_RECORD_SERVICE(X, FX_SelectExpressionDialog)                                                                    \
    FX_REGION_SERVICE(X, FX_MassMover)                                                                                 \
    FX_VOID_SERVICE(X, FX_RebuildMenuSystem)                                                                           \
    FX_ITEM_SERVICE(X, FX_EnableBusyDetection)                                                                         \
    FX_RECORD_SERVICE(X, FX_AnalyzeChord)                                                                              \
    FX_REGION_SERVICE(X, FX_InsertMeasures)                                                                            \
    FX_REGION_SERVICE(X, FX_DeleteMeasures)                                                                            \
    FX_VOID_SERVICE(X, FX_NewEnigmaDocument)                                                                           \
    FX_ITEM_SERVICE(X, FX_CloseEnigmaDocument)                                                                         \
    FX_ITEM_SERVICE(X, FX_IsEnigmaDocumentDirty)                                                                       \
    FX_ITEM_SERVICE(X, FX_SetEnigmaDocumentDirty)                                                                      \
    FX_RECORD_SERVICE(X, FX_GetPrintSettings)                                                                          \
    FX_RECORD_SERVICE(X, FX_PrintCurrentDocument)                                                                      \
    FX_RECORD_SERVICE(X, FX_PrintDocument)                                                                             \
    FX_RECORD_SERVICE(X, FX_PrintDocuments)                                                                            \
    FX_BUFFER_SERVICE(X, FX_OpenDocument)                                                                              \
    FX_VOID_SERVICE(X, FX_CloseCurrentDocumentWindow)                                                                  \
    FX_BUFFER_SERVICE(X, FX_SaveDocument)                                                                              \
    FX_REGION_SERVICE(X, FX_DeleteMidiExpressions)                                                                     \
    FX_REGION_SERVICE(X, FX_DeleteTempoRecords)                                                                        \
    FX_VOID_SERVICE(X, FX_GetWindowCount)                                                                              \
    FX_RECORD_SERVICE(X, FX_GetWindowInfoList)                                                                         \
    FX_VOID_SERVICE(X, FX_GetCurrentWindow)                                                                            \
    FX_ITEM_SERVICE(X, FX_SetCurrentWindow)                                                                            \
    FX_RECORD_SERVICE(X, FX_ProcessMidiData)                                                                           \
    FX_ITEM_SERVICE(X, FX_QueryK2Slot)                                                                                 \
    FX_ITEM_SERVICE(X, FX_QueryAriaSlot)                                                                               \
    FX_ITEM_SERVICE(X, FX_SetCurrentPartInView)                                                                        \
    FX_VOID_SERVICE(X, FX_CountParts)                                                                                  \
    FX_BUFFER_SERVICE(X, FX_SetDefaultMusicFont)                                                                       \
    FX_ITEM_SERVICE(X, FX_OpenHelpItem)                                                                                \
    FX_VOID_SERVICE(X, FX_GetTextEncoding)                                                                             \
    FX_RECORD_SERVICE(X, FX_GetSMPParts)                                                                               \
    FX_VOID_SERVICE(X, FX_GetPlaybackSystem)                                                                           \
    FX_REGION_SERVICE(X, FX_AutoRehearsalInsert)                                                                       \
    FX_RECORD_SERVICE(X, FX_GetPercMapRefData)                                                                         \
    FX_RECORD_SERVICE(X, FX_CreatePercMapRefData)                                                                      \
    FX_RECORD_SERVICE(X, FX_GetEntryMetrics2009a)                                                                      \
    FX_RECORD_SERVICE(X, FX_GetTGFEntryMetrics2009a)                                                                   \
    FX_RECORD_SERVICE(X, FX_GetMeasureMetrics)                                                                         \
    FX_RECORD_SERVICE(X, FX_FreeEntryMetrics)                                                                          \
    FX_RECORD_SERVICE(X, FX_FreeMeasureMetrics)

// Applies X to both lists, the called services first. Nothing is put between the rows, so X has to
// bring its own separator: a semicolon for declarations, a comma for initializers. A service
// belongs in only one of the lists. If it stood in both with the same host type, the repeated type
// alias would still compile, and the mistake would show only as a second entry in kServiceRows.
#define FX_SERVICES(X)                                                                                                 \
    FX_CALLED_SERVICES(X)                                                                                              \
    FX_UNCALLED_SERVICES(X)

// Selectors for the row's markers: FX_IF_<marker>(code) keeps the code for rows so marked.
#define FX_IF_PLAIN_PLAIN(...) __VA_ARGS__
// In a selector's name the first marker is the one asked for and the second is the one the row
// has. A row macro builds the name by pasting, as in FX_IF_PLAIN_##wrapper(true). For FX_LoadTGF,
// whose wrapper is OWN, that gives FX_IF_PLAIN_OWN(true), which lands here and leaves nothing.
#define FX_IF_PLAIN_OWN(...)
// The opposite mismatch: code meant for OWN rows disappears from a PLAIN row. For FX_GetMaxLayers
// the text FX_IF_OWN_PLAIN(false) vanishes, and only the true from the PLAIN selector remains.
#define FX_IF_OWN_PLAIN(...)
// The selectors take a variable number of arguments so that the code inside may contain commas
// outside parentheses, such as several declarators or initializers. With a single named parameter
// the preprocessor would count each such comma as the start of another argument and reject the
// call.
#define FX_IF_OWN_OWN(...) __VA_ARGS__
// The hosted marker is tested independently of the wrapper marker, so selectors of both kinds can
// be nested to pick, for example, only PLAIN rows that are also HOSTED.
#define FX_IF_HOSTED_HOSTED(...) __VA_ARGS__
// Drops code for hosted services from an ABSENT row, which covers each row of
// FX_UNCALLED_SERVICES. A misspelled marker does not end up here: it pastes into a name that no
// macro has, and in FX_SERVICE_ROW that stops the build instead of silently dropping the code.
#define FX_IF_HOSTED_ABSENT(...)
// Needed although it yields nothing. Without this empty case a HOSTED row would leave an unknown
// name beside its true, and the initializer in FX_SERVICE_ROW would not compile.
#define FX_IF_ABSENT_HOSTED(...)
// Completes the set: for each pair of markers, all four combinations must exist, because a row
// macro may ask for either marker on any row. A third marker value would need a selector against
// each of the existing ones, and one that keeps its own code.
#define FX_IF_ABSENT_ABSENT(...) __VA_ARGS__

// The host side's function type of each service: fx_abi::FX_LoadTGF and the others.
namespace fx_abi {
// Uses only the host result and host parameters, which can differ from the wrapper's:
// FX_SetCurrentPartID returns void to the framework, but its host type returns int16_t. The
// parameter field brings its own parentheses, so FX_GetPartName becomes a pointer to a WINAPI
// function taking (int32_t, uint32_t) and returning const char*. In 32-bit Windows code the called
// function removes its arguments from the stack, so number and width must agree with the real
// export. FX_LoadTGF, for instance, has six arguments, 24 bytes; a type with five would leave the
// stack pointer wrong after the call.
#define FX_HOST_TYPE(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)                    \
    using name = hostRet(WINAPI*) hostParams;
// Makes one alias for each row, ABSENT ones included, since a real host may export a service that
// the substitute lacks. Each alias bears the name of the exported function, and the namespace
// keeps it apart from a wrapper of that name outside. Inside fx_abi the plain name therefore means
// the pointer type, and a global wrapper has to be written with a leading ::. The record types
// used in the rows must be declared before this point, which is what the includes at the top
// provide.
FX_SERVICES(FX_HOST_TYPE)
#undef FX_HOST_TYPE

// What the table says of each service, for tests and documentation.
struct ServiceRow {
    // Points to a string literal made from the row's name, so it lasts as long as the program and
    // must not be freed. The fields are filled by position: a change of their order has to be made
    // in FX_SERVICE_ROW as well.
    const char* name;
    // Stands next to another bool, so swapping the two here or in the row macro would compile
    // without complaint and exchange their meanings.
    bool plain;   // the wrapper is made from the row
    // Does not follow from plain; the table holds all four combinations. FX_GetMaxLayers is plain
    // and hosted, FX_LoadTGF only hosted, FX_RebeamRegion only plain, and FX_StartMassEdit
    // neither.
    bool hosted;  // the substitute host implements it
    // A row with nothing to say about ownership has an empty string here, not a null pointer, so
    // readers can print or measure the text without a check. A new row must keep to this by giving
    // at least "".
    const char* note;
};
// Turns a row into one braced initializer and ignores the signatures, arguments and fallback. From
// each pair of selectors exactly one value survives, so FX_GetMaxLayers gives {"FX_GetMaxLayers",
// true, true, ""} and FX_StartMassEdit gives {"FX_StartMassEdit", false, false, ""}. If both
// selectors of a pair kept their code, two values would stand side by side without a comma and the
// build would fail. The comma at the end separates the rows; the one after the last row is allowed
// in an initializer list.
#define FX_SERVICE_ROW(name, wrapper, ret, params, hostRet, hostParams, args, fallback, hosted, note)                  \
    {#name, FX_IF_PLAIN_##wrapper(true) FX_IF_OWN_##wrapper(false),                                                    \
     FX_IF_HOSTED_##hosted(true) FX_IF_ABSENT_##hosted(false), note},
// The length is counted from the rows, so a new service appears here without a number to update,
// and a range-based for loop reaches it. The entries stand in table order, called services first,
// not sorted by name, so a lookup by name has to go through them one after another. Being inline,
// the array is a single object shared by all source files that include this header; being
// constexpr, it can be read in a static_assert and needs no set-up at run time.
inline constexpr ServiceRow kServiceRows[] = {FX_SERVICES(FX_SERVICE_ROW)};
#undef FX_SERVICE_ROW
}  // namespace fx_abi
