// The application's HTTP client for the UI layer (pictures fetched by URL): the UI layer's
// `HttpClientInterface` over the network layer's client, every request run as a task on the
// process-wide runtime so that no transfer ever runs on the UI thread.
//
// Requests carry the User-Agent "Orvane/0.1.4" and, unless they set their own, Accept "*/*".
// The request's body and redirect choice are forwarded; every request has a connect time-out of
// 10 s and an overall time-out of 60 s. Any status is a response; only transport failures are
// errors ("HTTP request failed: …", "Failed to read response body: …").
//
// Threads: `send` may be called on any thread. The returned task is lazy: nothing is sent until
// it is first awaited; dropping it afterwards leaves the request running to its end with its
// result discarded. Once `set_foreground_executor` has been called (start-up does it when the
// application exists), awaiting tasks resume on the UI thread; before that they resume on the
// runtime thread that finished the request.
#pragma once

#include "platform/net/http_transport.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/http_client_interface.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

class AppHttpClient final : public platform::ui::HttpClientInterface, public std::enable_shared_from_this<AppHttpClient> {
public:
    explicit AppHttpClient(std::shared_ptr<const platform::net::HttpTransport> client);

    std::string_view type_name() const override { return "AppHttpClient"; }
    platform::ui::Task<platform::ui::HttpResult> send(platform::ui::HttpRequest request) override;

    void set_foreground_executor(platform::ui::ForegroundExecutor executor);

    // The work of one request on the runtime: the framework response or an error.
    static platform::runtime::Awaitable<platform::ui::HttpResult> perform_request(
        std::shared_ptr<const platform::net::HttpTransport> client, platform::ui::HttpRequest request);

private:
    std::optional<platform::ui::ForegroundExecutor> foreground() const;

    std::shared_ptr<const platform::net::HttpTransport> client_;
    mutable std::mutex mutex_;  // guards foreground_
    std::optional<platform::ui::ForegroundExecutor> foreground_;
};

// A new client with the program's settings. Start-up builds one and hands it to the application.
std::shared_ptr<AppHttpClient> create_http_client();

}  // namespace orvane
