/*
 * Walks host records by loading them one after another into the same object and passing it to a
 * handler, which decides how far the walk goes. The full walks start at LoadFirst and call the
 * handler's pre- and post-processing around the loop; the walks by item number start at a given
 * record. A handler that wants to keep a record's contents must copy them, because the next load
 * replaces them.
 */
#include "framework/core/browsers.h"

int __FCBrowserBaseData::ForEach(FCIteratorHandler* handler) {
    if (!handler->PreProcess()) return 0;
    __FCBaseData* object = CreateAnObject();
    int count = 0;
    if (object && object->LoadFirst() && handler->PreProcessIfExist()) {
        for (;;) {
            // The record on which Iterate returns false is not counted: a stop at the third of
            // five records gives 2.
            if (!handler->Iterate(object)) break;
            ++count;
            if (!object->LoadNext()) break;
        }
        handler->PostProcessIfExist();
    }
    // Runs even when no record was found, but not when PreProcess refused.
    handler->PostProcess();
    delete object;
    return count;
}

__FCBaseData* __FCBrowserBaseData::FindFirst(FCIteratorHandler* handler) {
    if (!handler->PreProcess()) return nullptr;
    __FCBaseData* object = CreateAnObject();
    if (object && object->LoadFirst() && handler->PreProcessIfExist()) {
        for (;;) {
            if (handler->Match(object)) {
                // The found object passes to the caller; the walk ends without PostProcess.
                handler->PostProcessIfExist();
                return object;
            }
            if (!object->LoadNext()) break;
        }
    }
    handler->PostProcess();
    delete object;
    return nullptr;
}

__FCBaseData* __FCBrowserNoInciOther::LoadAnElement(unsigned short item) {
    __FCBaseData* object = CreateAnObject();
    auto* record = dynamic_cast<__FCNoInciOther*>(object);
    // The cast gives null for a null object and for another record class; both fall through to the
    // delete, which accepts null.
    if (record && record->Load(item)) return object;
    delete object;
    return nullptr;
}

int __FCBrowserNoInciOther::ToEndFrom(unsigned short item, FCIteratorHandler* handler) {
    __FCBaseData* object = LoadAnElement(item);
    if (!object) return 0;
    int count = 0;
    for (;;) {
        if (!handler->Iterate(object)) break;
        ++count;
        if (!object->LoadNext()) break;
    }
    delete object;
    return count;
}

int __FCBrowserNoInciOther::GetCount() {
    __FCBaseData* object = LoadAnElement(1);
    if (!object) return 0;
    int count = 1;
    while (object->LoadNext()) ++count;
    delete object;
    return count;
}
