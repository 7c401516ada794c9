// View state, staves, regions, alerts and measures.
#include <string>

#include "host/contract.h"
#include "host/host.h"
#include "host/services.h"

using host::TheHost;
using host::contract::RequirePointer;
using host::contract::RequireRange;

extern "C" {

// Answers a plug-in's questions about layers, staff slots, regions and measure lengths, stores the
// selection region and records alert texts. Each function takes the same path: it opens a
// ServiceScope, checks the interface version, runs its argument checks if it has any, then asks
// the host through Enter or EnterWith whether to go on. A refusal returns 0. What follows works on
// the current document or on fields of the host itself, and tests the arguments again where a bad
// one could do harm, so the result does not depend on the earlier check stopping the call.
int16_t WINAPI host_FX_GetMaxLayers(uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetMaxLayers", version);
    if (!TheHost().Enter("FX_GetMaxLayers")) return 0;
    return int16_t(TheHost().maxLayers);
}

int16_t WINAPI host_FX_AlertMessage(int32_t a, uint32_t b, int32_t c, const char* text, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_AlertMessage", version);
    host::contract::Require("FX_AlertMessage", a == 0 && b == 0 && c == 0, "the first three arguments are 0",
                            [&] { return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c); });
    RequirePointer("FX_AlertMessage", text, "message text", [] { return ""; });
    if (!TheHost().Enter("FX_AlertMessage", text ? text : "")) return 0;
    // A null text is recorded as an empty string, because a std::string must not be built from a
    // null pointer. The call then still adds one alert and returns 1.
    TheHost().alerts.push_back(text ? text : "");
    return 1;
}

int16_t WINAPI host_FX_SlotToInst(int32_t slot, uint32_t instList, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_SlotToInst", version);
    if (!TheHost().Enter("FX_SlotToInst")) return 0;
    // Both arguments are cut to 16 bits before the lookup, so slot 65537 is looked up as slot 1.
    return TheHost().Current().SlotToStaff(int16_t(slot), uint16_t(instList));
}

int16_t WINAPI host_FX_InstToSlot(int32_t staff, uint32_t instList, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_InstToSlot", version);
    if (!TheHost().Enter("FX_InstToSlot")) return 0;
    return TheHost().Current().StaffToSlot(int16_t(staff), uint16_t(instList));
}

int16_t WINAPI host_FX_GetShowLayer(int32_t layer, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetShowLayer", version);
    const auto arguments = [&] { return "layer=" + std::to_string(layer); };
    // Layers count from 0, hence the upper bound of maxLayers - 1: with four layers, 0 to 3 are in
    // range.
    RequireRange("FX_GetShowLayer", layer, 0, TheHost().maxLayers - 1, "the layer", arguments);
    if (!TheHost().EnterWith("FX_GetShowLayer", arguments)) return 0;
    const auto& shown = TheHost().shownLayers;
    // The sign is tested before the cast, since -1 as a size_t would become a huge index. A layer
    // past the end of shownLayers counts as hidden and gives 0.
    return (layer >= 0 && size_t(layer) < shown.size() && shown[size_t(layer)]) ? 1 : 0;
}

int16_t WINAPI host_FX_GetCurERegions(uint32_t* out, EREGION* selection, EREGION* whole, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetCurERegions", version);
    const auto none = [] { return ""; };
    RequirePointer("FX_GetCurERegions", out, "value to fill", none);
    RequirePointer("FX_GetCurERegions", selection, "selection region to fill", none);
    RequirePointer("FX_GetCurERegions", whole, "whole-document region to fill", none);
    if (!TheHost().Enter("FX_GetCurERegions")) return 0;
    host::Document& d = TheHost().Current();
    // Each output is filled on its own, so a null pointer for one does not keep the others from
    // being filled, and the call still returns 1.
    if (out) *out = 0;
    if (selection) *selection = d.selection;
    if (whole) *whole = d.WholeDocument();
    return 1;
}

uint32_t WINAPI host_FX_SetCurERegion(EREGION* region, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_SetCurERegion", version);
    RequirePointer("FX_SetCurERegion", region, "region", [] { return ""; });
    if (!TheHost().Enter("FX_SetCurERegion") || !region) return 0;
    TheHost().Current().selection = *region;
    return 1;
}

int32_t WINAPI host_FX_GetMeasureDuration(int32_t staff, int32_t measure, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetMeasureDuration", version);
    RequireRange("FX_GetMeasureDuration", measure, 1, 0x7FFF, "the measure",
                 [&] { return "staff=" + std::to_string(staff) + " measure=" + std::to_string(measure); });
    if (!TheHost().Enter("FX_GetMeasureDuration")) return 0;
    host::Document& d = TheHost().Current();
    // Staff 0 is accepted without a lookup, while any other staff must exist. The staff only
    // decides whether there is an answer; the duration comes from the measure alone.
    if (measure < 1 || measure > d.MeasureCount() || (staff != 0 && !d.HasStaff(staff))) return 0;
    // Measures are numbered from 1 and the vector from 0, so measure 3 reads measures[2].
    return d.measures[size_t(measure - 1)].duration;
}
}
