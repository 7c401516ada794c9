// Record services. (Version correction and preference mapping come next.)
#include "hostcall/records.h"

namespace {
using LoadFn = int16_t(WINAPI*)(uint32_t, void*, void*, int32_t*, uint32_t);
using SaveFn = int16_t(WINAPI*)(uint32_t, void*, const void*, int32_t, uint32_t);
using DeleteFn = int16_t(WINAPI*)(uint32_t, void*, uint32_t);
using StepFn = int16_t(WINAPI*)(uint32_t, void*, void*, int32_t, uint32_t);

HostFunction<LoadFn> hostLoad("FX_LoadEData");
HostFunction<SaveFn> hostSave("FX_SaveEData");
HostFunction<SaveFn> hostCreate("FX_CreateEData");
HostFunction<DeleteFn> hostDelete("FX_DeleteEData");
HostFunction<StepFn> hostNext("FX_NextEData");
HostFunction<StepFn> hostPrevious("FX_PreviousEData");
}  // namespace

int16_t WINAPI FX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    LoadFn fn = hostLoad.Get();
    return fn ? fn(tag, key, buffer, size, version) : 0;
}
int16_t WINAPI FX_SaveEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    SaveFn fn = hostSave.Get();
    return fn ? fn(tag, key, buffer, size, version) : 0;
}
int16_t WINAPI FX_CreateEData(uint32_t tag, void* key, const void* buffer, int32_t size, uint32_t version) {
    SaveFn fn = hostCreate.Get();
    return fn ? fn(tag, key, buffer, size, version) : 0;
}
int16_t WINAPI FX_DeleteEData(uint32_t tag, void* key, uint32_t version) {
    DeleteFn fn = hostDelete.Get();
    return fn ? fn(tag, key, version) : 0;
}
int16_t WINAPI FX_NextEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    StepFn fn = hostNext.Get();
    return fn ? fn(tag, key, buffer, size, version) : 0;
}
int16_t WINAPI FX_PreviousEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    StepFn fn = hostPrevious.Get();
    return fn ? fn(tag, key, buffer, size, version) : 0;
}
