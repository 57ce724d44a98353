// The storage of the arrays and objects of value trees.
//
// A stream frame's tree allocates and frees the same few container sizes frame after frame, so
// freed blocks of up to 1 KiB are kept for reuse by the thread that frees them, in one list per
// size (at most 32 KiB per size and thread; the rest goes back to the heap, and a thread's lists
// go back when it ends). A block may be freed on another thread than the one that took it: it
// then joins that thread's lists. Larger blocks come from the heap directly.
//
// Taking and giving a kept block is inline (a few instructions on the thread's own lists);
// everything else is in tree_storage.cpp.
//
// Under AddressSanitizer a kept block is poisoned until it is taken again, so that a use of a
// freed container is reported as it would be if the block had gone back to the heap.
#pragma once

#include <array>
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
inline constexpr std::size_t block_sizes = 64;  // blocks of 16 to 1024 bytes

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that reaching it costs no initialisation check.
struct BlockLists {
    FreeBlock* first[block_sizes + 1];
    std::uint16_t count[block_sizes + 1];
    bool watched;  // the thread's end is watched
};

extern constinit thread_local BlockLists block_lists;

// How many blocks of each size a thread keeps.
inline constexpr auto kept_blocks = [] {
    constexpr std::size_t kept_bytes = 32 * 1024;
    std::array<std::uint16_t, block_sizes + 1> kept{};
    for (std::size_t c = 1; c <= block_sizes; ++c) kept[c] = static_cast<std::uint16_t>(kept_bytes / (c * block_granule));
    return kept;
}();

void* take_new_block(std::size_t bytes);
void give_block_back(void* block, std::size_t bytes) noexcept;

// Puts `block` of size class `c` on the thread's list for its size.
inline void keep_block(void* block, std::size_t c) noexcept {
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = block_lists.first[c];
    block_lists.first[c] = free_block;
    ++block_lists.count[c];
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_POISON_MEMORY_REGION(block, c * block_granule);
#endif
}

// Takes the first kept block of size class `c` off its list; null when there is none.
inline void* take_kept_block(std::size_t c) noexcept {
    FreeBlock* block = block_lists.first[c];
    if (!block) return nullptr;
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_UNPOISON_MEMORY_REGION(block, c * block_granule);
#endif
    block_lists.first[c] = block->next;
    --block_lists.count[c];
    return block;
}

inline void* take_block(std::size_t bytes) {
    const std::size_t c = (bytes + block_granule - 1) / block_granule;
    if (c - 1 < block_sizes) {
        if (void* block = take_kept_block(c)) return block;
    }
    return take_new_block(bytes);
}

inline void give_block(void* block, std::size_t bytes) noexcept {
    const std::size_t c = (bytes + block_granule - 1) / block_granule;
    if (c - 1 < block_sizes) {
        // A first block of its size (the thread's end may still need watching) or a full list
        // takes the long way.
        const unsigned count = block_lists.count[c];
        if (count - 1 < kept_blocks[c] - 1u) {
            keep_block(block, c);
            return;
        }
    }
    give_block_back(block, bytes);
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
