#include "host/host.h"
#include "host/services.h"

namespace host {

const std::vector<Service>& Services() {
#define FX_SERVICE(name) {#name, reinterpret_cast<void*>(&host_##name)}
    static const std::vector<Service> services = {
        FX_SERVICE(FX_GetMaxLayers),
        FX_SERVICE(FX_AlertMessage),
        FX_SERVICE(FX_SlotToInst),
        FX_SERVICE(FX_InstToSlot),
        FX_SERVICE(FX_GetShowLayer),
        FX_SERVICE(FX_GetCurrentEnigmaDocument),
        FX_SERVICE(FX_SetCurrentEnigmaDocument),
        FX_SERVICE(FX_GetNextEnigmaDocument),
        FX_SERVICE(FX_GetCurERegions),
        FX_SERVICE(FX_SetCurERegion),
        FX_SERVICE(FX_StartFinaleEdit),
        FX_SERVICE(FX_EndFinaleEdit),
        FX_SERVICE(FX_CancelFinaleEdit),
        FX_SERVICE(FX_GetMeasureDuration),
        FX_SERVICE(FX_CopyCutMusic),
        FX_SERVICE(FX_InsertMergeMusic),
        FX_SERVICE(FX_DisposeFinClipFileToken),
        FX_SERVICE(FX_LoadEData),
        FX_SERVICE(FX_SaveEData),
        FX_SERVICE(FX_CreateEData),
        FX_SERVICE(FX_DeleteEData),
        FX_SERVICE(FX_NextEData),
        FX_SERVICE(FX_PreviousEData),
        FX_SERVICE(FX_LoadTGF),
        FX_SERVICE(FX_SaveTGF),
        FX_SERVICE(FX_FreeTGF),
        FX_SERVICE(FX_InsertEXENTRY),
        FX_SERVICE(FX_DeleteEXENTRY),
        FX_SERVICE(FX_GetTGFDuration),
    };
#undef FX_SERVICE
    return services;
}

}  // namespace host
