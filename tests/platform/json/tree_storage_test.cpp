#include "platform/json/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace json = platform::json;

namespace {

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
    const void* freed_block = nullptr;
    const void* kept_block = nullptr;
    {
        json::Array kept;
        kept.reserve(2);
        kept_block = kept.data();
        {
            json::Array freed;
            freed.reserve(5);
            freed_block = freed.data();
        }
        EXPECT_DEATH((void)*static_cast<const volatile char*>(freed_block), "use-after-poison");
        json::Array next;
        next.reserve(5);
        EXPECT_NE(static_cast<const void*>(next.data()), freed_block);  // its slab still holds `kept`
    }
    // Nothing of the slab lives any more: it is cut from its start again.
    json::Array again;
    again.reserve(5);
    ASSERT_EQ(static_cast<const void*>(again.data()), kept_block);
    again.emplace_back(1.5);
    EXPECT_EQ(again[0].as_number()->f, 1.5);
#endif
}

}  // namespace
