#include "platform/json/tree_storage.hpp"

#include <limits>
#include <new>

namespace platform::json::detail {

constinit thread_local BlockLists block_lists{};

namespace {

std::size_t size_class(std::size_t bytes) { return bytes == 0 ? 1 : (bytes + block_granule - 1) / block_granule; }

// Sized where the compiler knows sized deallocation (clang leaves it off by default).
void return_to_heap(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__cpp_sized_deallocation)
    ::operator delete(block, bytes);
#else
    ::operator delete(block);
#endif
}

// At the thread's end its blocks go back to the heap, and so does every block given after
// (each count is set past any limit).
struct ReturnAtThreadEnd {
    ~ReturnAtThreadEnd() {
        for (std::size_t c = 1; c <= block_sizes; ++c) {
            while (void* block = take_kept_block(c)) return_to_heap(block, c * block_granule);
            block_lists.count[c] = std::numeric_limits<std::uint16_t>::max();
        }
    }
};

void watch_thread_end() {
    thread_local ReturnAtThreadEnd returner;
    (void)returner;
    block_lists.watched = true;
}

}  // namespace

// Reached when the thread keeps no block of the size (take_block looked), or for a larger one.
void* take_new_block(std::size_t bytes) {
    const std::size_t c = size_class(bytes);
    return ::operator new(c > block_sizes ? bytes : c * block_granule);
}

void give_block_back(void* block, std::size_t bytes) noexcept {
    const std::size_t c = size_class(bytes);
    if (c > block_sizes) {
        return_to_heap(block, bytes);
        return;
    }
    if (block_lists.count[c] < kept_blocks[c]) {
        if (!block_lists.watched) watch_thread_end();
        keep_block(block, c);
        return;
    }
    return_to_heap(block, c * block_granule);
}

}  // namespace platform::json::detail
