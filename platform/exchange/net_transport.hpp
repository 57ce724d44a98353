// The exchange layer's requests over the program's HTTP client (TLS with the system roots,
// connect and overall time-outs, no redirects). Every request is marked as carrying a secret,
// so the HTTP client refuses plain http to any host but this machine.
#pragma once

#include "platform/exchange/exchange.hpp"
#include "platform/net/http_transport.hpp"

#include <memory>

namespace platform::exchange {

class NetTransport final : public HttpTransport {
public:
    explicit NetTransport(std::shared_ptr<const net::HttpTransport> client);
    // Blocks the calling thread for the transfer: call it from a blocking job, not a worker.
    tl::expected<HttpResponse, std::string> send(const HttpRequest& request) override;

private:
    std::shared_ptr<const net::HttpTransport> client_;
};

// The process's transport, on one shared HTTP client.
std::shared_ptr<HttpTransport> default_transport();

}  // namespace platform::exchange
