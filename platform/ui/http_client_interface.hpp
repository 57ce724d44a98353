// The HTTP client the App is built with; the image loader fetches pictures through it.
//
// `send` returns a lazy task: nothing is sent until it is awaited, and dropping it before then
// sends nothing. A response with any status (404 included) is a success; only transport
// failures are errors. Implementations must be callable from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/task.hpp"

namespace platform::ui {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;  // in order; a name may repeat
    std::string body;
    bool follow_redirects = true;
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::vector<HttpHeader> headers;  // in order; a name may repeat
    std::string version = "HTTP/1.1";
    std::string body;
};

struct HttpError {
    std::string message;
};

using HttpResult = tl::expected<HttpResponse, HttpError>;

class HttpClientInterface {
public:
    virtual ~HttpClientInterface() = default;

    virtual std::string_view type_name() const = 0;
    virtual std::optional<std::string> user_agent() const { return std::nullopt; }
    virtual std::optional<std::string> proxy() const { return std::nullopt; }
    virtual Task<HttpResult> send(HttpRequest request) = 0;

    // A GET with that body and redirect choice, through `send`.
    Task<HttpResult> get(std::string url, std::string body, bool follow_redirects);
    // A POST with the header Content-Type "application/json", through `send`.
    Task<HttpResult> post_json(std::string url, std::string body);
    // Multipart forms are not supported: an error at once, nothing sent.
    virtual Task<HttpResult> send_multipart_form(std::string url, std::vector<HttpHeader> form);
};

// A client that answers every request with the error "no HTTP client" (tests, headless tools).
class NullHttpClient final : public HttpClientInterface {
public:
    std::string_view type_name() const override { return "NullHttpClient"; }
    Task<HttpResult> send(HttpRequest request) override;
};

}  // namespace platform::ui
