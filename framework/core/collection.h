// The framework's owning array of objects: grows in steps of ten slots, never shrinks, and
// destroys the objects it holds (each through its own class's destructor).
#pragma once
#include "framework/core/iterator_base.h"

class __FCCollection : public __FCIteratorBase {
public:
    __FCCollection() = default;
    __FCCollection(const __FCCollection&) = delete;
    __FCCollection& operator=(const __FCCollection&) = delete;

    const char* ClassName() const override { return "__FCCollection"; }
    int ForEach(FCIteratorHandler* handler) override;
    __FCBase* FindFirst(FCIteratorHandler* handler) override;
    ~__FCCollection() override;
    virtual int ForEachIndex(FCIteratorHandler* handler);

    int Add(__FCBase* item) {  // takes ownership (also when it throws); returns the new count
        if (capacity_ < count_ + 1) {
            if (capacity_ == 0)
                _UseFirstSlots();  // the first step never allocates, so it cannot throw
            else
                _GrowHolding(item);
        }
        items_[count_++] = item;
        return count_;
    }
    int InsertItemAt(__FCBase* item, int index);  // index >= count appends
    bool DeleteItemAt(int index);                 // the removed object passes to the caller
    __FCBase* GetItemAt(int index) const {        // null outside 0 .. count - 1
        return (index < 0 || index >= count_) ? nullptr : items_[index];
    }
    int GetIndexOf(__FCBase* item) const;  // -1 when absent
    bool ElementExists(__FCBase* item) const;
    __FCBase* FindUserData(void* data) const;
    int ToEndFrom(int start, FCIteratorHandler* handler);
    void Sort(FCIteratorHandler* handler);

    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }

    // Destroys every item (slots set to null) and empties the collection.
    void ClearAll();

protected:
    // Makes room for n more items (inline: the common case has room already).
    void _RequireElement(int n) {
        if (n > 0 && capacity_ < count_ + n) _Grow(n);
    }
    void _Grow(int n);
    // The first size step: the ten slots inside the object.
    void _UseFirstSlots() {
        for (__FCBase*& slot : firstSlots_) slot = nullptr;
        items_ = firstSlots_;
        capacity_ = 10;
    }
    // Grows by one slot for an item the collection is taking over: when the growth fails the
    // item is destroyed before the exception goes on, so that `Add(new ...)` cannot leak.
    void _GrowHolding(__FCBase* item);
    void _FreeElements();  // destroys the items; the count is left for the caller to reset
    void SetCount(int count) { count_ = count; }

private:
    int count_ = 0;
    int capacity_ = 0;
    __FCBase** items_ = nullptr;
    // The first size step (10 slots) lives inside the object: most collections (the notes of an
    // entry) never grow beyond it, and they are made and destroyed for every cell a command walks.
    __FCBase* firstSlots_[10];
};
