// The storage of the arrays and objects of value trees.
//
// Blocks of up to 1 KiB are cut in turn from slabs of 32 KiB, each thread cutting from a slab of
// its own, so that building a tree, even one of many megabytes, costs a few instructions per
// container and one lock per slab. A slab counts the blocks it holds; it goes back to the pool of
// slabs when the last of them is freed, so a whole tree is torn down with one lock per slab. When
// every block of the slab a thread is cutting from has been freed (a stream frame's tree, freed
// before the next frame is read), the thread cuts from its start again, and frame after frame
// reuses the same memory, warm in the cache. Larger blocks come from the heap directly.
//
// The pool: slabs are cut from mappings of 2 MiB of its own, aligned to their size (the first
// slab's room holds the mapping's head, of which one page is touched), so that a slab costs its
// size and no more, and never lies in the heap, where a slab still in use would keep the free heap
// below it from going back to the system. A freed slab is kept as it is, resident, for the next
// tree: up to 64 MiB of them (the tree of a document of about 8 MB), so that a large document
// read again finds its memory ready instead of faulting it in page by page. Kept slabs past that
// bound go back to the system at once, and all but 512 KiB of them once no slab has been taken or
// freed for five seconds: a large document's memory is not held after it is closed, and small
// trees come and go without a system call. A thread of the pool's own gives them back, started
// the first time there is anything to give back and asleep otherwise. A give-back takes the last
// freed slabs first (it walks only what it gives back, and keeps the longest kept), and gives a
// mapping back whole when it finds none of its slabs used or kept; until then a mapping's freed
// slabs go back one run at a time.
//
// Memory: a live block keeps its slab, so a value kept long after the tree it came from was
// freed holds at most one slab (32 KiB) per container it owns; a freed block's room is not cut
// again until its whole slab is free, but for the block cut last, which given straight back is
// cut again next.
//
// A block may be freed on any thread: the thread cutting from the slab counts without atomics,
// any other thread (or the same thread once it has moved on to a newer slab) counts atomically.
// When a thread ends, its slab is left to its blocks.
//
// Under AddressSanitizer a block is poisoned from its release until it is cut again, so that a
// use of a freed container is reported as it would be if the block had gone back to the heap, and
// the mappings are scanned for the pointers they hold when leaks are looked for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_JSON_POISON_KEPT_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_JSON_POISON_KEPT_BLOCKS 1
#endif
#endif
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
#include <sanitizer/asan_interface.h>
#endif

namespace platform::json::detail {

inline constexpr std::size_t block_granule = 16;
inline constexpr std::size_t largest_slab_block = 1024;
inline constexpr std::size_t slab_bytes = 32 * 1024;  // also the slabs' alignment

// The head of a slab, at its start; its blocks follow.
struct alignas(64) Slab {
    // Blocks cut minus blocks freed by the cutting thread while it still cuts from this slab.
    std::uint32_t cut = 0;
    // While the slab is cut from: minus the blocks freed elsewhere. Once the cutting thread has
    // moved on, the blocks still live; the slab is freed by whoever brings it to zero.
    std::atomic<std::int64_t> shared{0};
    // While the slab is kept in the pool, free: the next slab kept.
    Slab* next_kept = nullptr;
};
inline constexpr std::size_t slab_head = sizeof(Slab);

// Plain data, so that reaching it costs no initialisation check.
struct SlabCursor {
    Slab* slab;   // the slab this thread cuts from, or null
    char* next;   // its first uncut byte
    char* end;    // its end
    bool watched; // the thread's end is watched
    bool ended;   // the thread has ended: each block then takes a slab of its own
};

extern constinit thread_local SlabCursor slab_cursor;

void* take_new_block(std::size_t bytes);
void give_block_back(void* block, std::size_t bytes) noexcept;
void give_blocks_back(Slab* slab, std::uint32_t blocks) noexcept;

// What the pool of slabs holds, for tests and benchmarks.
struct SlabFigures {
    std::size_t mapped_bytes = 0;  // mapped for slabs, heads included
    std::size_t used = 0;          // slabs cut from, or holding live blocks
    std::size_t kept = 0;          // free slabs kept for the next trees
};
SlabFigures slab_figures();

// How many free slabs the pool keeps: at most `most`, and `floor` once no slab has been taken or
// freed for `hold_ms` milliseconds. Returns the limits it replaces (tests shorten them).
struct SlabReserve {
    std::size_t most;
    std::size_t floor;
    std::uint32_t hold_ms;
};
SlabReserve set_slab_reserve(SlabReserve reserve);

// Gives every kept slab but `keep` back to the system now (what the pool's thread does), and
// returns once it is done.
void give_back_kept_slabs(std::size_t keep);

inline std::size_t rounded_block(std::size_t bytes) {
    return bytes == 0 ? block_granule : (bytes + block_granule - 1) & ~(block_granule - 1);
}

inline Slab* slab_of(void* block) {
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{slab_bytes} - 1));
}

inline void* take_block(std::size_t bytes) {
    const std::size_t size = rounded_block(bytes);
    SlabCursor& cursor = slab_cursor;
    if (size <= largest_slab_block && static_cast<std::size_t>(cursor.end - cursor.next) >= size) {
        char* block = cursor.next;
        cursor.next = block + size;
        ++cursor.slab->cut;
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
        return block;
    }
    return take_new_block(bytes);
}

// `blocks` blocks of the slab this thread cuts from, given back: where they were its last live
// ones, it is cut from its start again (true).
inline bool count_given_back(Slab* slab, std::uint32_t blocks) noexcept {
    slab->cut -= blocks;
    if (static_cast<std::int64_t>(slab->cut) + slab->shared.load(std::memory_order_acquire) != 0) return false;
    slab->cut = 0;
    slab->shared.store(0, std::memory_order_relaxed);
    slab_cursor.next = reinterpret_cast<char*>(slab) + slab_head;
    return true;
}

inline void give_block(void* block, std::size_t bytes) noexcept {
    const std::size_t size = rounded_block(bytes);
    SlabCursor& cursor = slab_cursor;
    if (size <= largest_slab_block) {
        Slab* slab = slab_of(block);
        if (slab == cursor.slab) {
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
            ASAN_POISON_MEMORY_REGION(block, size);
#endif
            if (!count_given_back(slab, 1) && static_cast<char*>(block) + size == cursor.next) {
                // The block cut last, given straight back (a reader's guess taken back): it is
                // cut again next, rather than left unused until the whole slab is free.
                cursor.next = static_cast<char*>(block);
            }
            return;
        }
    }
    give_block_back(block, bytes);
}

// `blocks` blocks of the slab of `first`, given back at once (a sealed tree's teardown): as many
// calls of `give_block`, with one count and, for a slab another thread cuts from, one atomic step.
// Not where blocks are poisoned, which wants them one by one.
inline void give_blocks(void* first, std::uint32_t blocks) noexcept {
    Slab* slab = slab_of(first);
    // The live blocks outnumber those given back until the last of them, so the slab can be found
    // empty only once all are counted.
    if (slab == slab_cursor.slab) (void)count_given_back(slab, blocks);
    else give_blocks_back(slab, blocks);
}

template <typename T>
struct TreeAllocator {
    using value_type = T;

    TreeAllocator() noexcept = default;
    template <typename U>
    TreeAllocator(const TreeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(take_block(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { give_block(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const TreeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace platform::json::detail

namespace platform::json {

// For a record that holds value trees and is made on the heap one at a time (a node of a tree of
// records): its class's `operator new` and `operator delete` cut it from the same storage as the
// trees it holds, which makes reading many of them cost no heap call per record.
inline void* take_tree_block(std::size_t bytes) { return detail::take_block(bytes); }
inline void give_tree_block(void* block, std::size_t bytes) noexcept { detail::give_block(block, bytes); }

}  // namespace platform::json
