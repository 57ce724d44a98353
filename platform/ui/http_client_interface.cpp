/*
 * Builds GET and POST requests and hands them to the concrete client's send, and supplies the
 * coroutines that answer with an error without sending anything.
 */
#include "platform/ui/http_client_interface.hpp"

namespace platform::ui {

Task<HttpResult> HttpClientInterface::get(std::string url, std::string body, bool follow_redirects) {
    return send(HttpRequest{"GET", std::move(url), {}, std::move(body), follow_redirects});
}

// Redirects are always followed here, while get leaves that to its caller.
Task<HttpResult> HttpClientInterface::post_json(std::string url, std::string body) {
    return send(HttpRequest{"POST", std::move(url), {{"Content-Type", "application/json"}}, std::move(body), true});
}

Task<HttpResult> HttpClientInterface::send_multipart_form(std::string, std::vector<HttpHeader>) {
    co_return tl::unexpected(HttpError{"multipart forms are not supported"});
}

Task<HttpResult> NullHttpClient::send(HttpRequest) { co_return tl::unexpected(HttpError{"no HTTP client"}); }

}  // namespace platform::ui
