#include "framework/core/collection.h"

#include <cstring>

#include "framework/core/block_pool.h"

namespace {
// Item arrays of the next size steps (a cell's entries) reuse their blocks.
BlockPool arrays20(20 * sizeof(__FCBase*));
BlockPool arrays30(30 * sizeof(__FCBase*));

BlockPool* PoolFor(int capacity) {
    switch (capacity) {
    case 20: return &arrays20;
    case 30: return &arrays30;
    default: return nullptr;
    }
}

__FCBase** NewSlots(int capacity) {
    BlockPool* pool = PoolFor(capacity);
    void* block = pool ? pool->Take() : ::operator new(sizeof(__FCBase*) * size_t(capacity));
    return static_cast<__FCBase**>(block);
}

void FreeSlots(__FCBase** slots, int capacity) {
    if (BlockPool* pool = PoolFor(capacity))
        pool->Give(slots);
    else
        ::operator delete(slots);
}
}  // namespace

__FCCollection::~__FCCollection() {
    _FreeElements();
    if (items_ != firstSlots_) FreeSlots(items_, capacity_);
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void __FCCollection::_Grow(int n) {
    const int capacity = ((count_ + n + 10) / 10) * 10;
    static_assert(sizeof firstSlots_ == 10 * sizeof(__FCBase*), "the first size step is 10 slots");
    if (capacity == 10) {  // the first step: from no array to the slots inside the object
        _UseFirstSlots();
        return;
    }
    __FCBase** items = NewSlots(capacity);
    if (count_ > 0) std::memcpy(items, items_, sizeof(__FCBase*) * size_t(count_));
    std::memset(items + count_, 0, sizeof(__FCBase*) * size_t(capacity - count_));
    if (items_ && items_ != firstSlots_) FreeSlots(items_, capacity_);
    items_ = items;
    capacity_ = capacity;
}

void __FCCollection::_GrowHolding(__FCBase* item) {
    try {
        _Grow(1);
    } catch (...) {
        delete item;
        throw;
    }
}

void __FCCollection::_FreeElements() {
    for (int i = 0; i < count_; ++i) {
        delete items_[i];
        items_[i] = nullptr;
    }
}

void __FCCollection::ClearAll() {
    _FreeElements();
    count_ = 0;
}

int __FCCollection::InsertItemAt(__FCBase* item, int index) {
    if (index >= count_) return Add(item);
    if (index < 0) index = 0;  // a negative index inserts at the front
    if (capacity_ < count_ + 1) _GrowHolding(item);
    for (int i = count_; i > index; --i) items_[i] = items_[i - 1];
    items_[index] = item;
    return ++count_;
}

bool __FCCollection::DeleteItemAt(int index) {
    if (index < 0 || index >= count_) return false;
    for (int i = index; i + 1 < count_; ++i) items_[i] = items_[i + 1];
    items_[--count_] = nullptr;
    return true;
}

int __FCCollection::GetIndexOf(__FCBase* item) const {
    for (int i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

bool __FCCollection::ElementExists(__FCBase* item) const { return GetIndexOf(item) >= 0; }

__FCBase* __FCCollection::FindUserData(void* data) const {
    for (int i = 0; i < count_; ++i)
        if (items_[i] && items_[i]->GetUserData() == data) return items_[i];
    return nullptr;
}

int __FCCollection::ToEndFrom(int start, FCIteratorHandler* handler) {
    int done = 0;
    for (int i = start < 0 ? 0 : start; i < count_; ++i) {
        __FCBase* item = items_[i];
        if (!item) continue;
        if (!handler->Iterate(item)) break;
        ++done;
    }
    return done;
}

int __FCCollection::ForEach(FCIteratorHandler* handler) { return ToEndFrom(0, handler); }

int __FCCollection::ForEachIndex(FCIteratorHandler* handler) {
    int done = 0;
    for (int i = 0; i < count_; ++i) {
        __FCBase* item = items_[i];
        if (!item) continue;
        if (!handler->IterateIndex(item, i)) break;
        ++done;
    }
    return done;
}

__FCBase* __FCCollection::FindFirst(FCIteratorHandler* handler) {
    for (int i = 0; i < count_; ++i) {
        __FCBase* item = items_[i];
        if (item && handler->Match(item)) return item;
    }
    return nullptr;
}

void __FCCollection::Sort(FCIteratorHandler* handler) {
    int n = count_;
    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n; ++j) {
            __FCBase* a = GetItemAt(i);
            __FCBase* b = GetItemAt(j);
            if (!a || !b) continue;
            const bool after = handler->Compare(a, b) > 0;
            n = count_;
            // A handler that shrank the collection may have left j outside it: a swap there
            // would drop a held item from the collection, so only live slots are exchanged.
            // The slots are exchanged as they are now, not a and b written back: a handler that
            // moved or removed items would otherwise get a removed object stored again and a
            // held one lost.
            if (after && j < count_) {
                __FCBase* held = items_[i];
                items_[i] = items_[j];
                items_[j] = held;
            }
        }
    }
}
