// Reuse of freed blocks of one size. The command path makes and destroys the same small objects
// (note entries, notes, item arrays) cell after cell; handing freed blocks back out keeps the
// allocator off that path. Single-threaded, like everything inside a host call. At most
// kKeep blocks are kept, so what the pool holds stays small whatever the score's size.
// Under AddressSanitizer the pool passes every block through, so that misuse is still caught.
#pragma once
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define FX_POOL_PASS_THROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FX_POOL_PASS_THROUGH 1
#endif
#endif

class BlockPool {
public:
    explicit constexpr BlockPool(size_t size) : size_(size < sizeof(Node) ? sizeof(Node) : size) {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    size_t BlockSize() const { return size_; }

    void* Take() {
#ifndef FX_POOL_PASS_THROUGH
        if (free_) {
            Node* node = free_;
            free_ = node->next;
            --kept_;
            return node;
        }
#endif
        return ::operator new(size_);
    }

    void Give(void* block) {
        if (!block) return;
#ifndef FX_POOL_PASS_THROUGH
        if (kept_ < kKeep) {
            if (!listed_) {  // a pool that keeps blocks can be asked to release them
                nextPool_ = Pools();
                Pools() = this;
                listed_ = true;
            }
            Node* node = static_cast<Node*>(block);
            node->next = free_;
            free_ = node;
            ++kept_;
            return;
        }
#endif
        ::operator delete(block);
    }

    // Hands every block kept by every pool back to the allocator, so that the next command
    // starts as on a fresh load (its allocations are then all real ones).
    static void ReleaseAll() {
        for (BlockPool* pool = Pools(); pool; pool = pool->nextPool_) {
            while (Node* node = pool->free_) {
                pool->free_ = node->next;
                ::operator delete(node);
            }
            pool->kept_ = 0;
        }
    }

private:
    struct Node {
        Node* next;
    };
    static BlockPool*& Pools() {
        static BlockPool* first = nullptr;
        return first;
    }
    static constexpr int kKeep = 1024;
    size_t size_;
    Node* free_ = nullptr;
    int kept_ = 0;
    bool listed_ = false;
    BlockPool* nextPool_ = nullptr;
};

// Class-specific allocation through a pool: blocks of exactly the class's size come from the
// pool, others (a derived class) from the global allocator.
#define FX_POOLED_CLASS(Class)                                                                                         \
    static BlockPool& Pool() {                                                                                         \
        static BlockPool pool(sizeof(Class));                                                                          \
        return pool;                                                                                                   \
    }                                                                                                                  \
    static void* operator new(size_t n) { return n == sizeof(Class) ? Pool().Take() : ::operator new(n); }             \
    static void operator delete(void* p, size_t n) {                                                                   \
        if (n == sizeof(Class))                                                                                        \
            Pool().Give(p);                                                                                            \
        else                                                                                                           \
            ::operator delete(p);                                                                                      \
    }
