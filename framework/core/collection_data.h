// Collections that fill themselves with clones of host records of one kind, found under one
// key scheme, and (for records with incidents) write such a set back.
//
// Every loading operation works with one prototype element from CreateElement(): it takes the
// collection's custom tag, records are loaded into it one after another, a clone of it is added
// for each record loaded, and it is destroyed at the end. Clones keep the key they were loaded
// under.
#pragma once
#include <cstdint>

#include "framework/core/collection.h"
#include "framework/core/key_schemes.h"

class __FCCollectionData : public __FCCollection {
public:
    const char* ClassName() const override { return "__FCCollectionData"; }
    // A new, empty element of the collection's record class, owned by the caller.
    virtual __FCBaseData* CreateElement() = 0;
    // Replaces the items with every record of the kind, from LoadFirst() on through LoadNext().
    virtual void LoadAll();

    uint32_t GetCustomTag() const { return customTag_; }
    void SetCustomTag(uint32_t tag) { customTag_ = tag; }

protected:
    // CreateElement() with the collection's custom tag set; null when there is no element.
    __FCBaseData* _CreatePrototype();
    // Adds a clone of the prototype (the collection owns it).
    void _AddCloneOf(__FCBaseData* prototype);
    // Loads the prototype with LoadFirst(), then LoadNext() until it fails, adding a clone for
    // each record loaded. The prototype stays the caller's.
    void _LoadEvery(__FCBaseData* prototype);

private:
    uint32_t customTag_ = 0;
};

// Records keyed by item number and incident (expressions, staff list elements). Elements must
// derive from __FCInciOther; any other element class makes the operations load nothing and
// report failure.
class __FCCollectionInciOther : public __FCCollectionData {
public:
    const char* ClassName() const override { return "__FCCollectionInciOther"; }
    // Deletes every record of the item from the document, highest incident first; the
    // collection's items are not touched. False at the first load or delete that fails.
    virtual bool DeleteDataForItem(unsigned short item);
    // Replaces the items with the records of incidents 0, 1, ... of the item, up to the first gap.
    virtual void LoadAllForItem(unsigned short item);
    // Replaces the item's records in the document by the collection's items, in index order
    // (the host numbers the incidents). False when the delete or any save fails.
    virtual bool SaveAllForItem(unsigned short item);
};

class __FCCollectionDetail : public __FCCollectionData {
public:
    const char* ClassName() const override { return "__FCCollectionDetail"; }
};

// Detail records keyed by item and second item number. Elements must derive from __FCNoInciDetail.
class __FCCollectionNoInciDetail : public __FCCollectionDetail {
public:
    const char* ClassName() const override { return "__FCCollectionNoInciDetail"; }
    // Replaces the items with the records (item, start), (item, start + 1), ... up to the first gap.
    virtual void LoadAllForItem(unsigned short item, unsigned short start);
};
