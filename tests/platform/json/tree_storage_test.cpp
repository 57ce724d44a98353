#include "platform/json/json.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace json = platform::json;
namespace detail = platform::json::detail;

namespace {

constexpr std::size_t mapping_bytes = 2 << 20;
constexpr std::size_t mapping_slabs = mapping_bytes / detail::slab_bytes - 1;

// `count` small objects in arrays of 20, each array and each object a block of its own: about
// 180 objects to a slab, and no block taken from the heap but the outer array's.
std::string rows(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += i % 20 ? "," : i ? "],[" : "[";
        text += R"({"id":)" + std::to_string(i) + R"(,"px":)" + std::to_string(i) + ".25}";
    }
    return text + "]]";
}

json::Value& row(json::Value& tree, int i) { return (*(*tree.as_array())[i / 20].as_array())[i % 20]; }

bool holds_row(const json::Value& row, int i) {
    const json::Value* id = row.find("id");
    const json::Value* px = row.find("px");
    return id && px && id->as_number()->u == static_cast<std::uint64_t>(i) && px->as_number()->f == i + 0.25;
}

long page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Waits until the pool keeps `slabs` (its own thread gives back the rest), for a few seconds at most.
bool comes_to_kept(std::size_t slabs) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (detail::slab_figures().kept != slabs) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sets the reserve's limits for a test, the pool emptied of kept slabs first.
class ReserveFor {
public:
    explicit ReserveFor(detail::SlabReserve reserve) : before_(detail::set_slab_reserve(reserve)) {
        detail::give_back_kept_slabs(0);
    }
    ~ReserveFor() { detail::set_slab_reserve(before_); }
    ReserveFor(const ReserveFor&) = delete;
    ReserveFor& operator=(const ReserveFor&) = delete;

private:
    detail::SlabReserve before_;
};
constexpr detail::SlabReserve keep_everything{1u << 30, 1u << 30, 3'600'000};

std::string frame(int i) {
    return R"({"channel":"orderbook","seq":)" + std::to_string(i) + R"(,"bids":[[1.5,2],[3.25,4]],"asks":[[)" +
           std::to_string(i) + ".5,6]]}";
}

bool holds_frame(const json::Value& v, int i) {
    const json::Value* asks = v.find("asks");
    return v.find("seq") && v.find("seq")->as_number()->u == static_cast<std::uint64_t>(i) && asks &&
           asks->as_array()->size() == 1 && (*asks->as_array())[0].as_array()->at(0).as_number()->f == i + 0.5;
}

// A thread reuses the memory of the trees it frees for the trees it builds next; a tree may be
// handed to another thread, freed there, and outlive the thread that built it.
TEST(JsonTreeStorage, TreesOutliveAndLeaveTheThreadThatBuiltThem) {
    std::vector<json::Value> handed;
    std::thread builder([&] {
        for (int i = 0; i < 2000; ++i) {
            auto v = json::parse(frame(i));
            ASSERT_TRUE(v.has_value());
            if (i % 4 == 0) handed.push_back(std::move(*v));  // the others are freed here and kept
        }
    });
    builder.join();
    // Slabs the builder left with no live block are back with the heap: whatever takes that
    // memory now must not show through the trees handed on.
    std::vector<std::unique_ptr<char[]>> noise;
    for (int i = 0; i < 4000; ++i) {
        noise.emplace_back(new char[80]);
        std::fill_n(noise.back().get(), 80, '\x5a');
    }
    for (std::size_t k = 0; k < handed.size(); ++k) ASSERT_TRUE(holds_frame(handed[k], static_cast<int>(k * 4))) << k;
    handed.clear();  // freed on this thread, their slabs with them
    for (int i = 0; i < 500; ++i) {
        auto v = json::parse(frame(i));
        ASSERT_TRUE(v.has_value());
        ASSERT_TRUE(holds_frame(*v, i));
    }
}

// Trees freed on another thread while their builder goes on building: the builder's memory is
// reused only once nothing of it lives, so the trees it still holds stay whole.
TEST(JsonTreeStorage, TreesFreedElsewhereWhileTheBuilderBuilds) {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<json::Value> queue;
    bool done = false;
    std::thread freer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return done || !queue.empty(); });
            if (queue.empty()) return;
            json::Value taken = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            taken = json::Value();  // freed here, beside the builder
            lock.lock();
        }
    });
    std::vector<std::pair<int, json::Value>> held;
    for (int i = 0; i < 20000; ++i) {
        auto v = json::parse(frame(i));
        ASSERT_TRUE(v.has_value());
        if (i % 50 == 0) {
            held.emplace_back(i, std::move(*v));
        } else if (i % 2 == 0) {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(*v));
            changed.notify_one();
        }
    }
    {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_one();
    }
    freer.join();
    for (const auto& [i, v] : held) ASSERT_TRUE(holds_frame(v, i)) << i;
}

// A freed container's block cannot be read unnoticed under AddressSanitizer: it stays poisoned
// until a container takes it again, which happens once every block cut before it is free too.
TEST(JsonTreeStorage, AFreedBlockIsPoisonedUntilTakenAgain) {
#if !defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    GTEST_SKIP() << "built without AddressSanitizer";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Earlier tests in this process may leave this thread's slab empty but part cut, its last
    // blocks freed on other threads: a block taken and freed here brings it back to its start.
    {
        json::Array first;
        first.reserve(1);
    }
    const void* freed_block = nullptr;
    const void* kept_block = nullptr;
    {
        json::Array kept;
        kept.reserve(2);
        kept_block = kept.data();
        json::Array later;
        {
            json::Array freed;
            freed.reserve(5);
            freed_block = freed.data();
            later.reserve(1);  // cut after `freed`, which is then not the block cut last
        }
        EXPECT_DEATH((void)*static_cast<const volatile char*>(freed_block), "use-after-poison");
        json::Array next;
        next.reserve(5);
        EXPECT_NE(static_cast<const void*>(next.data()), freed_block);  // its slab still holds `kept`
        // The block cut last, given straight back, is poisoned too, and cut again next.
        const void* last_block = nullptr;
        {
            json::Array last;
            last.reserve(3);
            last_block = last.data();
        }
        EXPECT_DEATH((void)*static_cast<const volatile char*>(last_block), "use-after-poison");
        json::Array taken;
        taken.reserve(3);
        EXPECT_EQ(static_cast<const void*>(taken.data()), last_block);
    }
    // Nothing of the slab lives any more: it is cut from its start again.
    json::Array again;
    again.reserve(5);
    ASSERT_EQ(static_cast<const void*>(again.data()), kept_block);
    again.emplace_back(1.5);
    EXPECT_EQ(again[0].as_number()->f, 1.5);
#endif
}

// A list of two-element lists takes its storage once whatever the elements hold: one of texts
// takes no more slabs than one of numbers, though the reader first takes each for a pair of
// numbers, its block cut, until it reads otherwise.
TEST(JsonTreeStorage, AListOfPairsTakesItsStorageOnceWhateverThePairsHold) {
    const auto slabs_for = [](const char* pair) {
        std::string text = "[";
        for (int i = 0; i < 20000; ++i) (text += i ? "," : "") += pair;
        text += "]";
        std::size_t taken = 0;
        std::thread([&] {  // a thread of its own, which starts with no slab
            const std::size_t before = detail::slab_figures().used;
            const json::Value tree = *json::parse(text);
            taken = detail::slab_figures().used - before;
        }).join();
        return taken;
    };
    const std::size_t numbers = slabs_for("[1.5,2]");
    EXPECT_GT(numbers, 20u);
    for (const char* pair : {R"(["ab","cd"])", R"([ "ab",1])", R"([1,"ab"])", R"([true,null])"}) {
        EXPECT_LE(slabs_for(pair), numbers + 1) << pair;
    }
}

// A tree read on a thread that has ended, freed on another: every slab it took comes back to the
// pool, once, and the memory is cut again for new trees without showing through the old.
TEST(JsonTreeStorage, ATreeFreedAfterItsReadingThreadEndedGivesBackEverySlab) {
    const ReserveFor reserve(keep_everything);
    const std::size_t used = detail::slab_figures().used;
    json::Value tree;
    json::Value small;
    std::thread reader([&] {
        tree = *json::parse(rows(20000));        // about 110 slabs, the last one the thread's own
        small = *json::parse(R"({"a":[1,2]})");  // in the thread's slab, left to its blocks
    });
    reader.join();
    EXPECT_GT(detail::slab_figures().used, used + 100);
    std::vector<json::Value> others;
    std::thread([&] {
        for (int i = 0; i < 2; ++i) others.push_back(*json::parse(rows(20000)));
    }).join();
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(holds_row(row(tree, i), i)) << i;
    tree = json::Value();
    small = json::Value();
    others.clear();
    const detail::SlabFigures after = detail::slab_figures();
    EXPECT_EQ(after.used, used);
    EXPECT_GE(after.kept, 300u);
}

// A mapping holding a live block stays, with that block whole, while its free slabs go back; it
// goes back itself once its last slab is free.
TEST(JsonTreeStorage, AMappingGoesBackOnlyWhenAllItsSlabsAreFree) {
    const ReserveFor reserve(keep_everything);
    const detail::SlabFigures start = detail::slab_figures();
    json::Value first_row;
    json::Value last_row;
    std::thread([&] {
        json::Value tree = *json::parse(rows(60000));  // about 330 slabs: five mappings and more
        EXPECT_GE(detail::slab_figures().mapped_bytes, start.mapped_bytes + 4 * mapping_bytes);
        first_row = std::move(row(tree, 0));
        last_row = std::move(row(tree, 59999));
    }).join();
    detail::give_back_kept_slabs(0);
    const detail::SlabFigures held = detail::slab_figures();
    EXPECT_EQ(held.kept, 0u);
    EXPECT_LE(held.mapped_bytes, start.mapped_bytes + 2 * mapping_bytes);  // at most the two rows' own
    EXPECT_TRUE(holds_row(first_row, 0));
    EXPECT_TRUE(holds_row(last_row, 59999));
    first_row = json::Value();
    detail::give_back_kept_slabs(0);
    EXPECT_TRUE(holds_row(last_row, 59999));
    last_row = json::Value();
    detail::give_back_kept_slabs(0);
    EXPECT_EQ(detail::slab_figures().mapped_bytes, start.mapped_bytes);
    EXPECT_EQ(detail::slab_figures().used, start.used);
    // What went back is mapped and cut again as new.
    auto again = json::parse(rows(60000));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(holds_row(row(*again, 31234), 31234));
}

// Freed slabs are kept for the next tree up to the bound, which is then read again without
// faulting its memory in; past the bound at once, and past the floor once the pool has been still
// for the hold, the pool's thread gives them back.
TEST(JsonTreeStorage, TheReserveKeepsUpToItsBoundAndItsFloorOnceStill) {
    constexpr std::size_t most = 2 * mapping_slabs;
    const ReserveFor reserve({most, 4, 3'600'000});
    const std::string text = rows(120000);  // about 670 slabs
    const std::size_t mapped = detail::slab_figures().mapped_bytes;
    std::thread([&] {
        auto tree = json::parse(text);
        ASSERT_TRUE(tree.has_value());
    }).join();
    ASSERT_TRUE(comes_to_kept(most));
    EXPECT_LE(detail::slab_figures().mapped_bytes, mapped + 3 * mapping_bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(detail::slab_figures().kept, most) << "given back before the hold";

    const std::string smaller = rows(20000);  // about 110 slabs, all of them kept ones
    {
        const long faults = page_faults();
        auto tree = json::parse(smaller);
        ASSERT_TRUE(tree.has_value());
        EXPECT_LT(page_faults() - faults, 300) << "the tree's 900 pages were faulted in again";
        EXPECT_TRUE(holds_row(row(*tree, 19999), 19999));
    }

    detail::set_slab_reserve({most, 4, 20});
    ASSERT_TRUE(comes_to_kept(4));
    EXPECT_LE(detail::slab_figures().mapped_bytes, mapped + 2 * mapping_bytes);  // the floor's own
}

}  // namespace
