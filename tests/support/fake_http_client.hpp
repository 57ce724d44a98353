// An HTTP client for view tests: answers scripted by URL, every request recorded.
//
//   auto http = std::make_shared<FakeHttpClient>();
//   http->answer("https://api.example/ticker", 200, R"({"price":"43215.5"})");
//   TestAppContext cx(nullptr, nullptr, http);
//   ...
//   EXPECT_EQ(http->requests().size(), 1u);
//
// A request is recorded and answered when its task runs (the client's tasks are lazy), so a task
// dropped unawaited leaves no trace. A URL without an answer gets a 404 with an empty body, as a
// server that knows no such path would. Callable from any thread: one mutex guards both tables.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/http_client_interface.hpp"

namespace orvane::testing {

class FakeHttpClient final : public platform::ui::HttpClientInterface {
public:
    // Every later request for `url` gets `result` (a response, or a transport error).
    void answer(std::string url, platform::ui::HttpResult result) {
        std::lock_guard lock(mutex_);
        answers_.insert_or_assign(std::move(url), std::move(result));
    }
    void answer(std::string url, std::uint16_t status, std::string body) {
        platform::ui::HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        answer(std::move(url), platform::ui::HttpResult(std::move(response)));
    }

    // The requests sent so far, in order.
    std::vector<platform::ui::HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t request_count(std::string_view url) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& r : requests_) n += r.url == url;
        return n;
    }

    std::string_view type_name() const override { return "FakeHttpClient"; }
    platform::ui::Task<platform::ui::HttpResult> send(platform::ui::HttpRequest request) override {
        co_return record_and_answer(std::move(request));
    }

private:
    platform::ui::HttpResult record_and_answer(platform::ui::HttpRequest request) {
        std::lock_guard lock(mutex_);
        auto found = answers_.find(request.url);
        requests_.push_back(std::move(request));
        if (found != answers_.end()) return found->second;
        platform::ui::HttpResponse not_found;
        not_found.status = 404;
        return not_found;
    }

    mutable std::mutex mutex_;
    std::map<std::string, platform::ui::HttpResult, std::less<>> answers_;
    std::vector<platform::ui::HttpRequest> requests_;
};

}  // namespace orvane::testing
