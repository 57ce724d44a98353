#include "platform/json/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// A thread keeps the blocks of the trees it frees for the trees it builds next; a tree may be
// handed to another thread, freed there, and outlive the thread that built it, whose kept
// blocks go back when it ends.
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
    // The builder's kept blocks are back with the heap: whatever takes that memory now must not
    // show through the trees handed on.
    std::vector<std::unique_ptr<char[]>> noise;
    for (int i = 0; i < 4000; ++i) {
        noise.emplace_back(new char[80]);
        std::fill_n(noise.back().get(), 80, '\x5a');
    }
    for (std::size_t k = 0; k < handed.size(); ++k) ASSERT_TRUE(holds_frame(handed[k], static_cast<int>(k * 4))) << k;
    handed.clear();  // freed on this thread, into its own lists
    for (int i = 0; i < 500; ++i) {
        auto v = json::parse(frame(i));
        ASSERT_TRUE(v.has_value());
        ASSERT_TRUE(holds_frame(*v, i));
    }
}

// A freed container's block, kept for the thread's next tree, cannot be read unnoticed under
// AddressSanitizer: it stays poisoned until a container takes it again.
TEST(JsonTreeStorage, AKeptBlockIsPoisonedUntilTakenAgain) {
#if !defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    GTEST_SKIP() << "built without AddressSanitizer";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const void* kept = nullptr;
    {
        json::Array freed;
        freed.reserve(5);
        kept = freed.data();
    }
    EXPECT_DEATH((void)*static_cast<const volatile char*>(kept), "use-after-poison");
    json::Array again;
    again.reserve(5);
    ASSERT_EQ(static_cast<const void*>(again.data()), kept);  // the kept block, not a fresh one
    again.emplace_back(1.5);
    EXPECT_EQ(again[0].as_number()->f, 1.5);
#endif
}

}  // namespace
