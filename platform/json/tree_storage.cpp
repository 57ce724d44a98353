#include "platform/json/tree_storage.hpp"

#include <sys/mman.h>

#include <pthread.h>
#include <signal.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ORVANE_JSON_SCAN_MAPPINGS 1
#endif

namespace platform::json::detail {

constinit thread_local SlabCursor slab_cursor{};

namespace {

constexpr std::size_t mapping_bytes = 2 * 1024 * 1024;  // also the mappings' alignment
constexpr std::size_t slabs_per_mapping = mapping_bytes / slab_bytes;
static_assert(slabs_per_mapping == 64, "a mapping's slabs are one bit each of a 64-bit word");
constexpr std::uint64_t every_slab = ~std::uint64_t{1};  // slab 0's room is the mapping's head

// By default: 64 MiB kept at most, 512 KiB once the pool has been still for five seconds.
constexpr SlabReserve default_reserve{(64u << 20) / slab_bytes, (512u << 10) / slab_bytes, 5000};

// The head of a mapping, at its start. Every slab of the mapping but the first is in one of four
// states: used (cut from, or holding live blocks), kept (in the pool's reserve, resident), leaving
// (being given back to the system) or cold (free and not resident: never touched, or given back).
struct Mapping {
    std::uint64_t cold = every_slab;
    std::uint64_t leaving = 0;
    std::uint32_t used = 0;
    std::uint32_t kept = 0;
    // In the list of mappings with cold slabs.
    Mapping* prev_roomy = nullptr;
    Mapping* next_roomy = nullptr;
    bool roomy = false;
    // In the list of mappings with slabs leaving, while a release runs.
    Mapping* next_leaving = nullptr;
};

Mapping* mapping_of(Slab* slab) {
    return reinterpret_cast<Mapping*>(reinterpret_cast<std::uintptr_t>(slab) & ~(std::uintptr_t{mapping_bytes} - 1));
}
std::size_t index_of(Slab* slab) {
    return (reinterpret_cast<std::uintptr_t>(slab) & (mapping_bytes - 1)) / slab_bytes;
}
char* slab_at(Mapping* mapping, std::size_t index) { return reinterpret_cast<char*>(mapping) + index * slab_bytes; }

// A mapping of `mapping_bytes` at an address that is a multiple of it, or null.
void* map_aligned() {
    void* wide = ::mmap(nullptr, 2 * mapping_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(wide);
    const std::uintptr_t aligned = (start + mapping_bytes - 1) & ~(std::uintptr_t{mapping_bytes} - 1);
    if (aligned > start) ::munmap(wide, aligned - start);
    if (const std::uintptr_t after = start + 2 * mapping_bytes - (aligned + mapping_bytes); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + mapping_bytes), after);
    return reinterpret_cast<void*>(aligned);
}

void unmap(Mapping* mapping) noexcept {
#if defined(ORVANE_JSON_SCAN_MAPPINGS)
    __lsan_unregister_root_region(mapping, mapping_bytes);
#endif
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_UNPOISON_MEMORY_REGION(mapping, mapping_bytes);
#endif
    ::munmap(mapping, mapping_bytes);
}

// Gives back the runs of slabs whose bits are set, a call per run.
void give_back_slabs(Mapping* mapping, std::uint64_t slabs) noexcept {
    while (slabs) {
        const int first = std::countr_zero(slabs);
        const int run = std::countr_one(slabs >> first);
        ::madvise(slab_at(mapping, static_cast<std::size_t>(first)), static_cast<std::size_t>(run) * slab_bytes,
                  MADV_DONTNEED);
        slabs = run + first >= 64 ? 0 : slabs & ~(((std::uint64_t{1} << run) - 1) << first);
    }
}

// The slabs of every thread. Taking and freeing a slab takes its lock; the system calls that give
// memory back are made outside it.
class SlabPool {
public:
    // A slab, its head not yet made; throws `std::bad_alloc` when no memory can be mapped.
    Slab* take() {
        std::unique_lock lock(mutex_);
        ++activity_;
        ++used_;
        if (Slab* slab = kept_) {
            kept_ = slab->next_kept;
            --kept_count_;
            Mapping* mapping = mapping_of(slab);
            --mapping->kept;
            ++mapping->used;
            return slab;
        }
        if (Mapping* mapping = roomy_) {
            const int index = std::countr_zero(mapping->cold);
            mapping->cold &= mapping->cold - 1;
            if (!mapping->cold) leave_roomy(mapping);
            ++mapping->used;
            return reinterpret_cast<Slab*>(slab_at(mapping, static_cast<std::size_t>(index)));
        }
        lock.unlock();
        void* memory = map_aligned();
        lock.lock();
        if (!memory) {
            --used_;
            throw std::bad_alloc();
        }
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
        ASAN_UNPOISON_MEMORY_REGION(memory, mapping_bytes);
#endif
#if defined(ORVANE_JSON_SCAN_MAPPINGS)
        __lsan_register_root_region(memory, mapping_bytes);
#endif
        auto* mapping = new (memory) Mapping;
        mapping_count_ += 1;
        mapping->cold &= mapping->cold - 1;  // slab 1, taken here
        mapping->used = 1;
        join_roomy(mapping);
        return reinterpret_cast<Slab*>(slab_at(mapping, 1));
    }

    // A slab none of whose blocks lives any more, its head already unmade.
    void give(Slab* slab) noexcept {
        bool start = false;
        bool wake = false;
        bool release_here = false;
        {
            const std::lock_guard lock(mutex_);
            ++activity_;
            --used_;
            Mapping* mapping = mapping_of(slab);
            --mapping->used;
            ++mapping->kept;
            slab->next_kept = kept_;
            kept_ = slab;
            ++kept_count_;
            if (kept_count_ > reserve_.floor) {
                if (trimmer_ == Trimmer::none) {
                    trimmer_ = Trimmer::running;
                    start = true;
                } else if (trimmer_ == Trimmer::running) {
                    wake = kept_count_ == reserve_.floor + 1 || kept_count_ > reserve_.most;
                } else {
                    release_here = true;
                }
            }
        }
        if (start) release_here = !start_trimmer();
        if (wake) wake_.notify_one();
        if (release_here) give_back(reserve_floor());
    }

    void give_back(std::size_t keep) noexcept {
        std::unique_lock lock(mutex_);
        release(lock, keep);
    }

    SlabFigures figures() {
        const std::lock_guard lock(mutex_);
        return {mapping_count_ * mapping_bytes, used_, kept_count_};
    }

    SlabReserve set_reserve(SlabReserve reserve) {
        SlabReserve old;
        {
            const std::lock_guard lock(mutex_);
            old = reserve_;
            reserve_ = reserve;
        }
        wake_.notify_one();
        return old;
    }

private:
    enum class Trimmer : std::uint8_t { none, running, failed };

    std::size_t reserve_floor() {
        const std::lock_guard lock(mutex_);
        return reserve_.floor;
    }

    void join_roomy(Mapping* mapping) {
        mapping->roomy = true;
        mapping->prev_roomy = nullptr;
        mapping->next_roomy = roomy_;
        if (roomy_) roomy_->prev_roomy = mapping;
        roomy_ = mapping;
    }
    void leave_roomy(Mapping* mapping) {
        if (mapping->prev_roomy) mapping->prev_roomy->next_roomy = mapping->next_roomy;
        else roomy_ = mapping->next_roomy;
        if (mapping->next_roomy) mapping->next_roomy->prev_roomy = mapping->prev_roomy;
        mapping->roomy = false;
    }

    // Gives every kept slab but `keep` back to the system, the last freed first (a release costs
    // what it gives back, however many are kept): whole mappings where none of their slabs is used
    // or kept any more, runs of slabs otherwise. One release runs at a time; the lock is let go for
    // the system calls.
    void release(std::unique_lock<std::mutex>& lock, std::size_t keep) noexcept {
        released_.wait(lock, [&] { return !releasing_; });
        if (kept_count_ <= keep) return;
        releasing_ = true;
        Mapping* leaving = nullptr;
        for (; kept_count_ > keep; --kept_count_) {
            Slab* slab = kept_;
            kept_ = slab->next_kept;
            Mapping* mapping = mapping_of(slab);
            if (!mapping->leaving) {
                mapping->next_leaving = leaving;
                leaving = mapping;
            }
            mapping->leaving |= std::uint64_t{1} << index_of(slab);
            --mapping->kept;
        }
        // A mapping none of whose slabs is used or kept goes whole: nothing can take from it once
        // it is out of the list of mappings with room.
        Mapping* whole = nullptr;
        for (Mapping** at = &leaving; *at;) {
            Mapping* mapping = *at;
            if (mapping->used == 0 && mapping->kept == 0) {
                *at = mapping->next_leaving;
                if (mapping->roomy) leave_roomy(mapping);
                mapping->next_leaving = whole;
                whole = mapping;
                --mapping_count_;
            } else {
                at = &mapping->next_leaving;
            }
        }
        lock.unlock();
        for (Mapping* mapping = whole; mapping;) {
            Mapping* next = mapping->next_leaving;
            unmap(mapping);
            mapping = next;
        }
        for (Mapping* mapping = leaving; mapping; mapping = mapping->next_leaving) give_back_slabs(mapping, mapping->leaving);
        lock.lock();
        for (Mapping* mapping = leaving; mapping;) {
            Mapping* next = mapping->next_leaving;
            if (!mapping->cold && !mapping->roomy) join_roomy(mapping);
            mapping->cold |= mapping->leaving;
            mapping->leaving = 0;
            mapping = next;
        }
        releasing_ = false;
        released_.notify_all();
    }

    // Starts the thread that gives kept slabs back, with every signal blocked; false if it
    // cannot be started (kept slabs past the floor are then given back at once).
    bool start_trimmer() noexcept {
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
        bool started = true;
        try {
            std::thread([this] { trim(); }).detach();
        } catch (...) {
            started = false;
        }
        if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (!started) {
            const std::lock_guard lock(mutex_);
            trimmer_ = Trimmer::failed;
        }
        return started;
    }

    // The pool's thread: past the bound, gives back at once what is over it; past the floor,
    // gives back what is over the floor once the pool has been still for the hold.
    [[noreturn]] void trim() noexcept {
        pthread_setname_np(pthread_self(), "json-slabs");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return kept_count_ > reserve_.floor; });
            if (kept_count_ > reserve_.most) {
                release(lock, reserve_.most);
                continue;
            }
            const std::uint64_t seen = activity_;
            const SlabReserve reserve = reserve_;
            const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(reserve.hold_ms), [&] {
                return kept_count_ > reserve_.most || reserve_.hold_ms != reserve.hold_ms || reserve_.floor != reserve.floor;
            });
            if (!woken && activity_ == seen) release(lock, reserve_.floor);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;      // the pool's thread waits on it
    std::condition_variable released_;  // a release waits on it for the one running
    Slab* kept_ = nullptr;              // the kept slabs, the last freed first
    std::size_t kept_count_ = 0;
    Mapping* roomy_ = nullptr;          // mappings with cold slabs
    std::size_t mapping_count_ = 0;
    std::size_t used_ = 0;
    std::uint64_t activity_ = 0;  // slabs taken and freed
    SlabReserve reserve_ = default_reserve;
    Trimmer trimmer_ = Trimmer::none;
    bool releasing_ = false;
};

// Never destroyed: blocks may be freed, and threads end, after static destruction has begun.
SlabPool& pool() {
    static SlabPool* const pool = new SlabPool;
    return *pool;
}

// Sized where the compiler knows sized deallocation (clang leaves it off by default).
void return_to_heap(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__cpp_sized_deallocation)
    ::operator delete(block, bytes);
#else
    ::operator delete(block);
#endif
}

Slab* new_slab() {
    Slab* memory = pool().take();
    auto* slab = new (memory) Slab;
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(memory) + slab_head, slab_bytes - slab_head);
#endif
    return slab;
}

// Its blocks are all poisoned already, and stay so while it is kept.
void free_slab(Slab* slab) noexcept {
    slab->~Slab();
    pool().give(slab);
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
        cursor = SlabCursor{nullptr, nullptr, nullptr, cursor.watched, false};  // if no slab can be had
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
    give_blocks_back(slab_of(block), 1);
}

// Reached for the blocks of a sealed tree in a slab the thread does not cut from.
void give_blocks_back(Slab* slab, std::uint32_t blocks) noexcept {
    if (slab->shared.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) free_slab(slab);
}

SlabFigures slab_figures() { return pool().figures(); }

SlabReserve set_slab_reserve(SlabReserve reserve) { return pool().set_reserve(reserve); }

void give_back_kept_slabs(std::size_t keep) { pool().give_back(keep); }

}  // namespace platform::json::detail
