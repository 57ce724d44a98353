// The fear-and-greed index behind its pane: the service's answer, the one load a pane makes,
// and the pane's state with its agent snapshot.
//
// Threads: `fetch_fear_greed_index` runs as a task on the runtime; the state is the pane's and
// is changed on the UI thread.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::data {

struct FngData {
    std::string value;                 // "45"
    std::string value_classification;  // "Neutral"
    std::string timestamp;             // Unix seconds as text
};

struct FngResponse {
    std::vector<FngData> data;
};

inline auto json_schema(platform::json::tag<FngData>) {
    namespace json = platform::json;
    return json::record<FngData>("FngData", json::required("value", &FngData::value),
                                 json::required("value_classification", &FngData::value_classification),
                                 json::required("timestamp", &FngData::timestamp));
}

inline auto json_schema(platform::json::tag<FngResponse>) {
    namespace json = platform::json;
    return json::record<FngResponse>("FngResponse", json::required("data", &FngResponse::data));
}

// The index address (path "/fng/", query "limit=1"): ORVANE_FNG_URL when set and not blank, else a
// setting with a built-in default.
std::string fear_greed_index_url();
void set_fear_greed_index_url(std::string url);

struct FearGreedFetchOptions {
    std::chrono::milliseconds timeout{30'000};
    std::string ca_file;  // PEM roots to trust instead of the system's (tests)
};

// One load of the index; the error is the text the pane shows.
platform::runtime::Awaitable<tl::expected<FngResponse, std::string>> fetch_fear_greed_index(std::string url,
                                                                                            FearGreedFetchOptions options);
// The same as a task on the process-wide runtime; a dropped handle cancels it.
platform::runtime::JoinHandle<tl::expected<FngResponse, std::string>> spawn_fetch_fear_greed_index(std::string url,
                                                                                                   FearGreedFetchOptions options);

// What the pane shows.
struct FearGreedState {
    std::optional<std::string> classification;
    std::optional<std::string> error;
    std::optional<float> value;
    std::optional<std::int64_t> updated_at_ms;  // the instant of the value
    float width = 300;
    float height = 200;
    bool loading = true;
};

// Takes the result of the load into the state.
void apply_fear_greed_result(FearGreedState& state, const tl::expected<FngResponse, std::string>& result);

// {"value", "classification", "updated_at" (RFC 3339 in the machine's zone), "loading"}.
platform::json::Value fear_greed_snapshot_json(const FearGreedState& state);

// RFC 3339 with the machine zone's offset at that instant: "2024-05-01T12:00:00+02:00".
std::string local_rfc3339(std::int64_t ms);

}  // namespace orvane::data
