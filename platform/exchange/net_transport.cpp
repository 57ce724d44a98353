/*
 * Adapts the exchange layer's requests to the program's HTTP client: a send copies the request
 * into the client's own type, waits for the answer, and returns its status and body, or just the
 * error's message.
 */
#include "platform/exchange/net_transport.hpp"

namespace platform::exchange {

NetTransport::NetTransport(std::shared_ptr<const net::HttpTransport> client) : client_(std::move(client)) {}

tl::expected<HttpResponse, std::string> NetTransport::send(const HttpRequest& request) {
    net::HttpRequest outgoing;
    outgoing.method = request.method;
    outgoing.url = request.url;
    for (const auto& [name, value] : request.headers) outgoing.headers.push_back({name, value});
    outgoing.timeout = request.timeout;
    // Headers can hold the API key, and a followed redirect could carry them to another host.
    outgoing.follow_redirects = false;
    outgoing.carries_secret = true;
    auto answer = client_->send_blocking(std::move(outgoing));
    if (!answer) return tl::unexpected(answer.error().message);
    return HttpResponse{answer->status, std::move(answer->body)};
}

std::shared_ptr<HttpTransport> default_transport() {
    // Built once, on the first call, even when several threads arrive together.
    static const std::shared_ptr<HttpTransport> transport =
        std::make_shared<NetTransport>(std::make_shared<const net::HttpTransport>());
    return transport;
}

}  // namespace platform::exchange
