// Bases of everything that walks objects with an FCIteratorHandler.
#pragma once
#include "framework/core/iterator_handler.h"

class __FCIteratorBase : public __FCBase {
public:
    const char* ClassName() const override { return "__FCIteratorBase"; }
    // What is counted is up to the subclass: the region browsers return the cells that let the
    // walk go on, not the objects handed over.
    virtual int ForEach(FCIteratorHandler* handler) = 0;
    virtual __FCBase* FindFirst(FCIteratorHandler* handler) = 0;
};

class __FCBrowserBase : public __FCIteratorBase {
public:
    const char* ClassName() const override { return "__FCBrowserBase"; }
};
