#include "platform/json/tree_storage.hpp"

#include <new>

namespace platform::json::detail {

constinit thread_local SlabCursor slab_cursor{};

namespace {

// Sized where the compiler knows sized deallocation (clang leaves it off by default).
void return_to_heap(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__cpp_sized_deallocation)
    ::operator delete(block, bytes);
#else
    ::operator delete(block);
#endif
}

Slab* new_slab() {
    void* memory = ::operator new(slab_bytes, std::align_val_t{slab_bytes});
    auto* slab = new (memory) Slab;
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(memory) + slab_head, slab_bytes - slab_head);
#endif
    return slab;
}

void free_slab(Slab* slab) noexcept {
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_UNPOISON_MEMORY_REGION(slab, slab_bytes);
#endif
    slab->~Slab();
    ::operator delete(static_cast<void*>(slab), std::align_val_t{slab_bytes});
}

// The cutting thread moves on: the slab's live blocks are counted where every thread sees them,
// and a slab with none left goes back at once.
void leave_slab(Slab* slab) noexcept {
    const auto live = static_cast<std::int64_t>(slab->cut);
    if (slab->shared.fetch_add(live, std::memory_order_acq_rel) + live == 0) free_slab(slab);
}

struct LeaveSlabAtThreadEnd {
    ~LeaveSlabAtThreadEnd() {
        SlabCursor& cursor = slab_cursor;
        if (cursor.slab) leave_slab(cursor.slab);
        cursor = SlabCursor{nullptr, nullptr, nullptr, true, true};
    }
};

void watch_thread_end() {
    thread_local LeaveSlabAtThreadEnd leaver;
    (void)leaver;
    slab_cursor.watched = true;
}

}  // namespace

// Reached when the thread's slab has no room for the block (or it has none), or for a block too
// large for slabs.
void* take_new_block(std::size_t bytes) {
    const std::size_t size = rounded_block(bytes);
    if (size > largest_slab_block) return ::operator new(bytes);
    SlabCursor& cursor = slab_cursor;
    if (cursor.ended) {
        // Thread-local storage is being torn down: a slab of its own, already left.
        Slab* slab = new_slab();
        slab->shared.store(1, std::memory_order_relaxed);
        char* block = reinterpret_cast<char*>(slab) + slab_head;
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
        return block;
    }
    Slab* slab = cursor.slab;
    if (slab && static_cast<std::int64_t>(slab->cut) + slab->shared.load(std::memory_order_acquire) == 0) {
        // Every block was freed (some on other threads): cut from the start again.
        slab->cut = 0;
        slab->shared.store(0, std::memory_order_relaxed);
    } else {
        if (slab) leave_slab(slab);
        cursor = SlabCursor{nullptr, nullptr, nullptr, cursor.watched, false};  // if the heap fails
        slab = new_slab();
        cursor.slab = slab;
        if (!cursor.watched) watch_thread_end();
    }
    char* block = reinterpret_cast<char*>(slab) + slab_head;
    cursor.next = block + size;
    cursor.end = reinterpret_cast<char*>(slab) + slab_bytes;
    ++slab->cut;
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
    return block;
}

// Reached for a block of a slab the thread does not cut from, or for a large block.
void give_block_back(void* block, std::size_t bytes) noexcept {
    const std::size_t size = rounded_block(bytes);
    if (size > largest_slab_block) {
        return_to_heap(block, bytes);
        return;
    }
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_POISON_MEMORY_REGION(block, size);
#endif
    Slab* slab = slab_of(block);
    if (slab->shared.fetch_sub(1, std::memory_order_acq_rel) == 1) free_slab(slab);
}

}  // namespace platform::json::detail
