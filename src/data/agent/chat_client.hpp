// The client of the OpenAI-compatible chat service: listing its models and asking for one
// reply. Every call reads the provider settings again and builds its own HTTP client; nothing
// is kept between calls.
//
// Both operations are coroutines for the process-wide runtime; the panel starts them there and
// takes their result back on the UI thread. Cancelling the task abandons the request.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/agent/provider_settings.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data::agent {

inline constexpr std::string_view kAgentUserAgent = "Orvane/0.1.4";
inline constexpr std::string_view kAgentTitle = "Orvane";
inline constexpr std::string_view kAgentReferer = "https://orvane.app";
inline constexpr std::string_view kDefaultAgentModel = "gpt-4o-mini";
inline constexpr std::string_view kPlaceholderModelLabel = "Select model";
inline constexpr std::size_t kAgentSnapshotLimit = 200000;
inline constexpr std::size_t kMarketDataItemsKept = 12;
inline constexpr std::string_view kTruncationMark = "\xE2\x80\xA6[truncated]";
// The most a chat or model-list answer may hold: a reply with a full 2 MiB file write escaped
// twice (in its block and in the JSON around it) fits; a longer one is refused as it arrives.
inline constexpr std::size_t kAgentAnswerLimit = 8 * 1024 * 1024;

// The caller shows `message`; `cause` says what lay under it, when anything did.
struct AgentError {
    std::string message;
    std::optional<std::string> cause;
};

struct AgentRequest {
    json::Value snapshot;  // the workspace snapshot
    std::string request;   // the trader's request as composed by the request cycle
    std::string model;
};

struct AgentChatOptions {
    std::chrono::milliseconds model_list_timeout{12'000};
    std::chrono::milliseconds chat_timeout{60'000};
    std::chrono::milliseconds connect_timeout{10'000};
    std::size_t answer_limit = kAgentAnswerLimit;
};

// Where one call goes and with which key.
struct AgentEndpoint {
    std::string url;
    std::optional<std::string> api_key;
};

// The base without trailing "/", then without trailing "/chat/completions", then "/models".
std::string normalize_agent_base(std::string_view base);
// The settings' values, else the environment's, else the default base; `path` is "/models" or
// "/chat/completions". Fails with "ORVANE_AI_BASE_URL is invalid" when no absolute URL results.
tl::expected<AgentEndpoint, AgentError> resolve_agent_endpoint(const LocalConfig& settings,
                                                               const AgentEnvironment::Values& environment,
                                                               std::string_view path);
// The given model unless blank or the placeholder, else ORVANE_AI_MODEL, else the default.
std::string resolve_agent_model(std::string_view model, const AgentEnvironment::Values& environment);

// A copy of the snapshot with every dashboard's market-data arrays cut to their last 12 items,
// and, when that is still above `limit` bytes of JSON, without any market data.
json::Value trim_agent_context(const json::Value& snapshot, std::size_t limit);
// The snapshot as sent: compact JSON of at most 200000 bytes, cut and marked when even the
// trimmed copy is longer.
std::string agent_context_text(const json::Value& snapshot);
// The model ids of a model-list body, without blanks, sorted by bytes, without repeats.
std::vector<std::string> model_ids_from_list(const json::Value& body);
// Whether a failed chat answer means the provider's credits or quota ran out.
bool is_exhausted_credit_answer(std::uint16_t status, std::string_view body);

// `settings` must outlive the client and every call it has started.
class AgentChatClient {
public:
    explicit AgentChatClient(const AgentProviderSettings& settings, AgentChatOptions options = {});

    platform::runtime::Awaitable<tl::expected<std::vector<std::string>, AgentError>> discover_agent_models() const;
    platform::runtime::Awaitable<tl::expected<std::string, AgentError>> request_agent_reply(AgentRequest request) const;

private:
    const AgentProviderSettings* settings_;
    AgentChatOptions options_;
};

// The client's two requests as tasks on the process-wide runtime. Each task holds its handle of
// the client: it may run on after whoever asked has gone. A dropped handle cancels it.
platform::runtime::JoinHandle<tl::expected<std::vector<std::string>, AgentError>> spawn_discover_agent_models(
    std::shared_ptr<AgentChatClient> chat);
platform::runtime::JoinHandle<tl::expected<std::string, AgentError>> spawn_agent_reply(std::shared_ptr<AgentChatClient> chat,
                                                                                       AgentRequest request);

}  // namespace orvane::data::agent
