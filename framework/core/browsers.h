// Browsers over the host's records of one kind: they load the records one after another into a
// single object of their own (from CreateAnObject) and hand it to the handler, keeping nothing.
#pragma once
#include "framework/core/iterator_base.h"
#include "framework/core/key_schemes.h"

class __FCBrowserBaseData : public __FCBrowserBase {
public:
    const char* ClassName() const override { return "__FCBrowserBaseData"; }
    // Number of records for which Iterate returned true.
    int ForEach(FCIteratorHandler* handler) override;
    // The first record object for which Match is true, owned by the caller; null when none.
    __FCBaseData* FindFirst(FCIteratorHandler* handler) override;
    // A new, empty data object of the record class walked, owned by the caller.
    virtual __FCBaseData* CreateAnObject() = 0;
};

// Records keyed by item number alone. CreateAnObject must give an __FCNoInciOther; any other
// class loads nothing.
class __FCBrowserNoInciOther : public __FCBrowserBaseData {
public:
    const char* ClassName() const override { return "__FCBrowserNoInciOther"; }
    // A new object loaded with the record of the item, owned by the caller; null when it does not load.
    __FCBaseData* LoadAnElement(unsigned short item);
    // Walks from the record of the item to the last record, without pre- or post-processing.
    int ToEndFrom(unsigned short item, FCIteratorHandler* handler);
    // The number of records from item number 1 on (0 when item 1 does not load).
    int GetCount();
};
