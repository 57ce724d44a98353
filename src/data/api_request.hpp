// Sending a prepared request to the service and reading its answer as the record asked for.
//
//   auto request = client.post("/api/alerts");
//   attach_json_body(request, rule);                                   // compact, Content-Type set
//   auto created = co_await fetch_api_json<Alert>(client, std::move(request));   // on the runtime
//   auto created = fetch_api_json_blocking<Alert>(client, std::move(request));   // in a blocking job
//
// `fetch_api_json` is sending followed by `read_api_envelope` (client.hpp): a request that cannot
// be sent, or whose body cannot be read, is `AppError::Network` with the HTTP client's text; every
// answer is then read through the service's envelope, or as the bare record, by the rules of
// `interpret_api_answer` (api_response.hpp). Nothing is retried, logged or shown here.
//
// Threads: the coroutine runs on the runtime's workers (the transfer itself on its blocking
// pool); the blocking form blocks its caller's thread, so call it from a blocking job, never the
// UI thread. Both keep their own copy of the client for as long as they run.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "platform/net/http_transport.hpp"
#include "src/data/app_error.hpp"
#include "src/data/client.hpp"

#include <boost/asio/awaitable.hpp>
#include <tl/expected.hpp>

namespace orvane::data {

// Gives `request` a JSON body: `value` written compact, and "Content-Type: application/json"
// unless the request names a Content-Type already (which is then kept as it is).
template <typename T>
void attach_json_body(platform::net::HttpRequest& request, const T& value) {
    request.body = platform::json::to_text(value);
    if (!platform::net::find_header(request.headers, "Content-Type"))
        request.headers.push_back({"Content-Type", "application/json"});
}

template <typename T>
boost::asio::awaitable<tl::expected<T, AppError>> fetch_api_json(ApiClient client, platform::net::HttpRequest request) {
    auto response = co_await client.http().send(std::move(request));
    if (!response) co_return tl::unexpected(AppError::network(std::move(response.error().message)));
    co_return read_api_envelope<T>(*response);
}

template <typename T>
tl::expected<T, AppError> fetch_api_json_blocking(const ApiClient& client, platform::net::HttpRequest request) {
    ORVANE_TRY_BIND(auto response, client.send(std::move(request)));
    return read_api_envelope<T>(response);
}

}  // namespace orvane::data
