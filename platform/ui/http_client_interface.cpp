#include "platform/ui/http_client_interface.hpp"

namespace platform::ui {

Task<HttpResult> HttpClientInterface::send_multipart_form(std::string, std::vector<HttpHeader>) {
    co_return tl::unexpected(HttpError{"multipart forms are not supported"});
}

Task<HttpResult> NullHttpClient::send(HttpRequest) { co_return tl::unexpected(HttpError{"no HTTP client"}); }

}  // namespace platform::ui
