/*
 * Runs the fear and greed fetch against a simulated server and checks how each outcome changes a
 * FearGreedState. In the fixture tests load() makes the request and apply_fear_greed_result folds
 * its result into the state, which is then read directly and through its JSON snapshot. The last
 * test hands ready-made responses to the same function and needs no server. One state is reused
 * through a test, so each step starts from what the step before it left.
 */
#include "src/data/fear_greed.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace orvane::data;
using orvane::tools::InfoSim;
namespace json = platform::json;

class FearGreed : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        ASSERT_TRUE(sim_.start());
    }

    // Blocks the test thread until the fetch ends and cuts an error down to its message, the text
    // that ends up in state.error.
    tl::expected<FngResponse, std::string> load() {
        auto result = runtime_.block_on(fetch_fear_greed_index(sim_.base_url() + "/fng/?limit=1", FearGreedFetchOptions{}));
        if (!result) return tl::unexpected(result.error().message);
        return *result;
    }

    InfoSim sim_;
    platform::runtime::Runtime runtime_;
};

TEST_F(FearGreed, LoadsTheLatestValue) {
    sim_.set_fear_greed("45", "Neutral", "1714557600");  // 1 May 2024, 10:00 UTC
    FearGreedState state;
    apply_fear_greed_result(state, load());
    EXPECT_FALSE(state.loading);
    EXPECT_FALSE(state.error);
    EXPECT_EQ(state.value, 45.0f);
    EXPECT_EQ(state.classification, "Neutral");
    EXPECT_EQ(json::to_text(fear_greed_snapshot_json(state)),
              R"({"value":45.0,"classification":"Neutral","updated_at":"2024-05-01T10:00:00+00:00","loading":false})");
    EXPECT_EQ(sim_.requests("/fng/").at(0).query_param("limit"), "1");
}

TEST_F(FearGreed, FailuresBecomeTheShownError) {
    FearGreedState state;
    EXPECT_EQ(json::to_text(fear_greed_snapshot_json(state)),
              R"({"value":null,"classification":null,"updated_at":null,"loading":true})");

    // Here "value" is the bare number 45, not a string, and the whole body fails to parse. The
    // snapshot still leaves the loading state.
    sim_.set_response("/fng/", {.body = R"({"data":[{"value":45,"value_classification":"N","timestamp":"1"}]})"});
    apply_fear_greed_result(state, load());
    EXPECT_EQ(state.error, "Failed to parse JSON");
    EXPECT_EQ(json::to_text(fear_greed_snapshot_json(state)),
              R"({"value":null,"classification":null,"updated_at":null,"loading":false})");

    sim_.set_response("/fng/", {.body = R"({"data":[]})"});
    apply_fear_greed_result(state, load());
    EXPECT_EQ(state.error, "No data returned");

    sim_.set_response("/fng/", {.status = 500, .body = "down"});
    apply_fear_greed_result(state, load());
    ASSERT_TRUE(state.error);
    EXPECT_NE(state.error->find("500"), std::string::npos);
}

TEST(FearGreedState, ValueAndTimestampRules) {
    FearGreedState state;
    // Values are not clamped to a range: 150 passes through here, and -5 below.
    apply_fear_greed_result(state, FngResponse{{{"150", "Extreme Greed", "1714557600"}}});
    EXPECT_EQ(state.value, 150.0f);
    ASSERT_TRUE(state.updated_at_ms);
    // A value that is no number is absent; a timestamp that is no integer keeps the last one.
    apply_fear_greed_result(state, FngResponse{{{"n/a", "Fear", "soon"}}});
    EXPECT_FALSE(state.value);
    EXPECT_EQ(state.classification, "Fear");
    EXPECT_EQ(state.updated_at_ms, 1714557600000);
    apply_fear_greed_result(state, FngResponse{{{"-5", "Fear", "+1714557660"}}});
    EXPECT_EQ(state.value, -5.0f);
    EXPECT_EQ(state.updated_at_ms, 1714557660000);
    // Times 1000 this is about 1e20, beyond the 9.2e18 of a signed 64-bit integer. The time is
    // then cleared, while "soon" left the earlier one standing.
    apply_fear_greed_result(state, FngResponse{{{"1", "Fear", "99999999999999999"}}});
    EXPECT_FALSE(state.updated_at_ms);
    // An error keeps the value.
    apply_fear_greed_result(state, tl::unexpected(std::string("offline")));
    EXPECT_EQ(state.value, 1.0f);
    EXPECT_EQ(state.error, "offline");
}

}  // namespace
