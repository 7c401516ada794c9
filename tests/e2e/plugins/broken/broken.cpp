// A plug-in with one deliberate fault per command, for the validator's tests (fxhost validate
// must report each). Its table is made without the compile-time checks, which would refuse the
// row without a function.
#include <cstring>
#include <stdexcept>

#include "abi/measure_records.h"
#include "framework/plugin/command_table.h"
#include "hostcall/fx_services.h"

namespace {

int32_t Throws(uint32_t, const EREGION&) { throw std::runtime_error("the broken plug-in throws on purpose"); }

int32_t Crashes(uint32_t, const EREGION&) {
    volatile int* nowhere = nullptr;
    return *nowhere;
}

// Loads the first cell's frame and never gives it back.
int32_t LeaksAFrame(uint32_t, const EREGION& selection) {
    fx_abi::FX_LoadTGF load = FX_HOST(FX_LoadTGF).Get();
    return load && load(selection.startInstList, selection.startSlot, selection.startMeas, 0, 0,
                        FX_FRAMEWORK_VERSION) != nullptr;
}

// Asks for the measure record in a layout of a host version far above the running one.
int32_t WrongRecordVersion(uint32_t, const EREGION& selection) {
    fx_abi::FX_LoadEData load = FX_HOST(FX_LoadEData).Get();
    int16_t key[4] = {int16_t(selection.startMeas), 0, 0, 0};
    EDTMeasure measure{};
    int32_t size = sizeof measure;
    return load && load(FX_MEASURE_TAG, key, &measure, &size, 0x7F000000u);
}

int32_t LeavesAnEditOpen(uint32_t, const EREGION&) {
    FX_StartFinaleEdit("Broken edit", FX_FRAMEWORK_VERSION);
    return 1;
}

// Changes the first measure's record, then reports that it failed.
int32_t ChangesAndFails(uint32_t, const EREGION& selection) {
    int16_t key[4] = {int16_t(selection.startMeas), 0, 0, 0};
    EDTMeasure measure{};
    int32_t size = sizeof measure;
    if (!FX_LoadEData(FX_MEASURE_TAG, key, &measure, &size, FX_FRAMEWORK_VERSION)) return 0;
    measure.keyWord = uint16_t(measure.keyWord + 1);
    FX_SaveEData(FX_MEASURE_TAG, key, &measure, sizeof measure, FX_FRAMEWORK_VERSION);
    return 0;
}

int32_t Hangs(uint32_t, const EREGION&) {
    volatile bool forever = true;
    while (forever) {
    }
    return 1;
}

const FCPluginCommand kRows[] = {
    {"Broken Throws", "Throws an exception.", "Throws", &Throws},
    {"Broken No Function", "Has no function.", "No Function", nullptr},
    {"Broken Crash", "Reads through a null pointer.", "Crash", &Crashes},
    {"Broken Leaked Frame", "Loads a frame and keeps it.", "Leaked Frame", &LeaksAFrame},
    {"Broken Record Version", "Asks for a record version the host does not have.", "Record Version",
     &WrongRecordVersion},
    {"Broken Open Edit", "Starts an edit and leaves it open.", "Open Edit", &LeavesAnEditOpen},
    {"Broken Changes And Fails", "Changes a record, then reports failure.", "Changes And Fails", &ChangesAndFails},
    {"Broken Hang", "Never returns.", "Hang", &Hangs},
};
const FCPluginCommands kCommands{kRows, int(sizeof kRows / sizeof kRows[0])};

}  // namespace

FX_PLUGIN_ENTRY_POINTS(kCommands)
