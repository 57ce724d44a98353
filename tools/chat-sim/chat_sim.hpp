// A local double of an OpenAI-compatible chat service, for tests and for running the agent
// without a provider.
//
// Serves, on 127.0.0.1, GET "/v1/models" and POST "/v1/chat/completions". Chat answers come from
// a queue of scripted answers; with the queue empty, every request gets a reply that carries a
// chart block and a paper trade block, or fifteen paragraphs of Markdown when its last message
// asks for a "long reply". Faults: any status and body (an exhausted-credit 402, a
// quota 429, a body that is not JSON), a delay before answering, answers held until released,
// and a required API key.
#pragma once

#include "platform/net/loopback_server.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::tools {

struct ChatSimAnswer {
    std::uint16_t status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

class ChatSim {
public:
    ChatSim();
    ~ChatSim();

    tl::expected<std::uint16_t, std::string> start(std::uint16_t port = 0);
    void stop();
    // "http://127.0.0.1:<port>/v1"
    std::string base_url() const;

    // A chat answer whose message content is `content`.
    static ChatSimAnswer reply(std::string_view content);
    // The answer of a provider whose credits ran out.
    static ChatSimAnswer exhausted_credits();

    void set_models_answer(ChatSimAnswer answer);
    void push_chat_answer(ChatSimAnswer answer);
    // Requests without "Authorization: Bearer <key>" get 401.
    void require_key(std::string key);
    // Chat answers wait, once taken from the queue, until they are released (or the double
    // stops), so a test can look at the terminal while its request is out.
    void hold_chat_answers();
    void release_chat_answers();

    // Every request received, in order.
    std::vector<platform::net::ServerRequest> requests() const;

private:
    platform::net::ServerResponse handle(const platform::net::ServerRequest& request);

    mutable std::mutex mutex_;
    ChatSimAnswer models_;
    std::deque<ChatSimAnswer> chat_answers_;
    std::optional<std::string> required_key_;
    std::condition_variable released_;
    bool holding_ = false;
    std::vector<platform::net::ServerRequest> requests_;
    std::unique_ptr<platform::net::LoopbackServer> server_;
};

}  // namespace orvane::tools
