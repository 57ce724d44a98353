// The envelope of the service's JSON answers, and how one HTTP answer becomes either the
// record asked for or an AppError.
//
// `interpret_api_answer` holds the rules; the request operations (sending, reading the body)
// call it with the status and the body bytes.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/app_error.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

namespace json = platform::json;

template <typename T>
struct ApiResponse {
    bool success = false;
    std::optional<T> data;
    std::optional<std::string> error;
    std::optional<std::string> message;
};

template <typename T>
auto json_schema(json::tag<ApiResponse<T>>) {
    return json::record<ApiResponse<T>>("ApiResponse", json::required("success", &ApiResponse<T>::success),
                                        json::optional("data", &ApiResponse<T>::data).required_in_array(),
                                        json::optional("error", &ApiResponse<T>::error),
                                        json::optional("message", &ApiResponse<T>::message));
}

// The bytes as text, every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True when the body, after leading whitespace, begins with "<!doctype" or "<html" (exactly
// these lower-case bytes).
bool looks_like_html(std::string_view body);

// An enveloped answer: the envelope's data, its failure, or the bare record; else the reading
// error (below 400) or the service's page or text (from 400).
template <typename T>
tl::expected<T, AppError> interpret_api_answer(std::uint16_t status, std::string_view body_bytes) {
    const std::string body = lossy_utf8(body_bytes);
    if (auto envelope = json::from_bytes<ApiResponse<T>>(body)) {
        if (envelope->success) {
            if (envelope->data) return std::move(*envelope->data);
            return tl::unexpected(AppError::api(status, "Response success=true but data is null"));
        }
        if (envelope->error) return tl::unexpected(AppError::api(status, std::move(*envelope->error)));
        if (envelope->message) return tl::unexpected(AppError::api(status, std::move(*envelope->message)));
        return tl::unexpected(AppError::api(status, "Unknown API error"));
    }
    auto bare = json::from_bytes<T>(body);
    if (bare) return std::move(*bare);
    if (status < 400) return tl::unexpected(AppError::deserialization(bare.error().to_string() + ": " + body));
    if (looks_like_html(body)) return tl::unexpected(AppError::api(status, "HTTP " + std::to_string(status)));
    return tl::unexpected(AppError::api(status, body));
}

// A status-only call: 2xx succeeds and the body is not looked at; otherwise the body text.
tl::expected<void, AppError> interpret_status_only(std::uint16_t status, std::string_view body_bytes);

}  // namespace orvane::data
