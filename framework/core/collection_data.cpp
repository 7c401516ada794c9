/*
 * Fills collections with clones of host records and writes an item's set of records back. A single
 * prototype is reloaded for each record and cloned into the collection, so the items stay
 * independent of it and of each other. Loading for one item counts its numbers upward and ends at
 * the first load that fails. Saving first deletes the item's records in the document and then
 * creates new ones from the held items, so it depends on the delete having succeeded.
 */
#include "framework/core/collection_data.h"

namespace {

// Walks over incident (signed 16-bit) and second item numbers (unsigned 16-bit) end at the
// largest number instead of wrapping round to the first one.
constexpr int kLastIncident = 0x7FFF;
// The loop counters are int, wider than the key fields, so 0xFFFF + 1 becomes 65536 and ends the
// loop; an unsigned short would return to 0.
constexpr int kLastSecondItem = 0xFFFF;

}  // namespace

__FCBaseData* __FCCollectionData::_CreatePrototype() {
    __FCBaseData* prototype = CreateElement();
    // The tag is set before any load, and CloneFrom passes it on to every clone.
    if (prototype) prototype->SetCustomTag(customTag_);
    return prototype;
}

void __FCCollectionData::_AddCloneOf(__FCBaseData* prototype) { Add(prototype->CreateClone()); }

void __FCCollectionData::_LoadEvery(__FCBaseData* prototype) {
    if (!prototype->LoadFirst()) return;
    _AddCloneOf(prototype);
    while (prototype->LoadNext()) _AddCloneOf(prototype);
}

void __FCCollectionData::LoadAll() {
    ClearAll();
    __FCBaseData* prototype = _CreatePrototype();
    if (!prototype) return;
    _LoadEvery(prototype);
    delete prototype;
}

void __FCCollectionInciOther::LoadAllForItem(unsigned short item) {
    ClearAll();
    __FCBaseData* prototype = _CreatePrototype();
    auto* element = dynamic_cast<__FCInciOther*>(prototype);
    if (element) {
        for (int incident = 0; incident <= kLastIncident; ++incident) {
            // With incidents 0, 1 and 3 present, the load of 2 fails and two items are held.
            if (!element->Load(item, static_cast<short>(incident))) break;
            _AddCloneOf(element);
        }
    }
    delete prototype;
}

bool __FCCollectionInciOther::DeleteDataForItem(unsigned short item) {
    __FCBaseData* prototype = _CreatePrototype();
    auto* element = dynamic_cast<__FCInciOther*>(prototype);
    bool done = element != nullptr;
    if (done) {
        // Counts the records first; `found` ends as the number of the first incident that did not
        // load. An item without records leaves it at 0, so nothing is deleted and the result is
        // true.
        int found = 0;
        while (found <= kLastIncident && element->Load(item, static_cast<short>(found))) ++found;
        // Highest incident first, so that the host never renumbers what is still to be deleted.
        for (int incident = found - 1; incident >= 0; --incident) {
            // The counting loop left the key on another incident, and DeleteData works on the
            // current key, so each record is loaded again before its delete.
            if (!element->Load(item, static_cast<short>(incident)) || !element->DeleteData()) {
                done = false;
                break;
            }
        }
    }
    delete prototype;
    return done;
}

bool __FCCollectionInciOther::SaveAllForItem(unsigned short item) {
    // Without this, the new records would be added to the old ones. A save that fails later leaves
    // the document with only the items saved so far.
    if (!DeleteDataForItem(item)) return false;
    for (int i = 0; i < GetCount(); ++i) {
        __FCBase* held = GetItemAt(i);
        if (!held) continue;
        auto* element = dynamic_cast<__FCInciOther*>(held);
        if (!element) return false;
        // The collection's tag replaces the element's own, so that the items are saved under the
        // kind of record just deleted.
        element->SetCustomTag(GetCustomTag());
        if (!element->SaveNew(item)) return false;
    }
    return true;
}

void __FCCollectionNoInciDetail::LoadAllForItem(unsigned short item, unsigned short start) {
    ClearAll();
    __FCBaseData* prototype = _CreatePrototype();
    auto* element = dynamic_cast<__FCNoInciDetail*>(prototype);
    if (element) {
        // From start 5 with second items 5, 6 and 8 present, this adds 5 and 6 and stops at 7.
        for (int second = start; second <= kLastSecondItem; ++second) {
            if (!element->Load(item, static_cast<unsigned short>(second))) break;
            _AddCloneOf(element);
        }
    }
    delete prototype;
}
