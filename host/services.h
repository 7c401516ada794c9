// The host's implementations of the FX_ services, exported under the FX_ names (Services()).
// Argument lists are those of the wrappers' host side: every argument 32 bits wide.
#pragma once
#include "host/host_api.h"

extern "C" {
// View, staves, documents, regions, alerts, edits, measures.
int16_t WINAPI host_FX_GetMaxLayers(uint32_t version);
int16_t WINAPI host_FX_AlertMessage(int32_t, uint32_t, int32_t, const char* text, uint32_t version);
int16_t WINAPI host_FX_SlotToInst(int32_t slot, uint32_t instList, uint32_t version);
int16_t WINAPI host_FX_InstToSlot(int32_t staff, uint32_t instList, uint32_t version);
int16_t WINAPI host_FX_GetShowLayer(int32_t layer, uint32_t version);
int16_t WINAPI host_FX_GetCurrentEnigmaDocument(uint32_t version);
int16_t WINAPI host_FX_SetCurrentEnigmaDocument(int32_t document, uint32_t version);
int16_t WINAPI host_FX_GetNextEnigmaDocument(int32_t document, uint32_t version);
int16_t WINAPI host_FX_GetCurERegions(uint32_t* out, EREGION* selection, EREGION* whole, uint32_t version);
uint32_t WINAPI host_FX_SetCurERegion(EREGION* region, uint32_t version);
uint32_t WINAPI host_FX_StartFinaleEdit(const char* name, uint32_t version);
int16_t WINAPI host_FX_EndFinaleEdit(uint32_t version);
void WINAPI host_FX_CancelFinaleEdit(uint32_t version);
int32_t WINAPI host_FX_GetMeasureDuration(int32_t staff, int32_t measure, uint32_t version);

// The clipboard of music (services_clipboard.cpp).
uint32_t WINAPI host_FX_CopyCutMusic(EREGIONCOPY* request, int32_t mode, uint32_t version);
uint8_t WINAPI host_FX_InsertMergeMusic(uint32_t token, EREGIONCOPY* request, uint32_t merge, uint32_t version);
uint8_t WINAPI host_FX_DisposeFinClipFileToken(uint32_t token, uint32_t version);

// Records.
int16_t WINAPI host_FX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version);
int16_t WINAPI host_FX_SaveEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version);
int16_t WINAPI host_FX_CreateEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version);
int16_t WINAPI host_FX_DeleteEData(uint32_t tag, void* key, uint32_t version);
int16_t WINAPI host_FX_NextEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version);
int16_t WINAPI host_FX_PreviousEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version);

// Entry frames.
EXTGF2005a* WINAPI host_FX_LoadTGF(uint32_t instList, int32_t slot, int32_t measure, int32_t layer, int32_t mode,
                                   uint32_t version);
int16_t WINAPI host_FX_SaveTGF(EXTGF2005a* frame, uint32_t version);
void WINAPI host_FX_FreeTGF(EXTGF2005a* frame, uint32_t version);
int16_t WINAPI host_FX_InsertEXENTRY(EXTGF2005a* frame, int32_t index, int32_t count, uint32_t version);
int16_t WINAPI host_FX_DeleteEXENTRY(EXTGF2005a* frame, int32_t index, int32_t count, uint32_t version);
int32_t WINAPI host_FX_GetTGFDuration(const EXTGF2005a* frame, uint32_t version);
}
