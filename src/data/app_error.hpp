// The error of the data layer: what failed, in the words the trader reads.
//
// Owns all its texts, so it moves freely between the runtime's threads and the UI thread.
#pragma once

#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::data {

class AppError {
public:
    enum class Kind : std::uint8_t {
        Network,
        Auth,
        TokenExpired,
        Api,
        Deserialization,
        NotFound,
        InvalidRequest,
        Storage,
        UpdateCheck,
        UpdateDownload,
        ChecksumMismatch,
        Io,
    };

    static AppError network(std::string client_error) { return {Kind::Network, std::move(client_error)}; }
    static AppError auth(std::string text) { return {Kind::Auth, std::move(text)}; }
    static AppError token_expired() { return {Kind::TokenExpired, {}}; }
    static AppError api(std::uint16_t status, std::string message) {
        AppError e{Kind::Api, std::move(message)};
        e.status = status;
        return e;
    }
    static AppError deserialization(std::string text) { return {Kind::Deserialization, std::move(text)}; }
    static AppError not_found(std::string text) { return {Kind::NotFound, std::move(text)}; }
    static AppError invalid_request(std::string text) { return {Kind::InvalidRequest, std::move(text)}; }
    static AppError storage(std::string text) { return {Kind::Storage, std::move(text)}; }
    // A save that left `file` in place: it does not read and could not be kept aside.
    static AppError not_kept_aside(UnreadableFile file) {
        AppError e{Kind::Storage, not_kept_aside_text(file)};
        e.unkept = std::move(file);
        return e;
    }
    static AppError update_check(std::string text) { return {Kind::UpdateCheck, std::move(text)}; }
    static AppError update_download(std::string text) { return {Kind::UpdateDownload, std::move(text)}; }
    static AppError checksum_mismatch(std::string expected, std::string actual) {
        AppError e{Kind::ChecksumMismatch, {}};
        e.expected = std::move(expected);
        e.actual = std::move(actual);
        return e;
    }
    static AppError io(std::string text) { return {Kind::Io, std::move(text)}; }

    Kind kind = Kind::Io;
    // The payload text: the client's error, the API message or the variant's text.
    std::string message;
    std::uint16_t status = 0;   // Api; Auth when an answer's status made it (the account summary)
    std::string expected;       // ChecksumMismatch only
    std::string actual;         // ChecksumMismatch only
    std::optional<UnreadableFile> unkept;  // Storage: the file a refused save left in place, and why

    bool is(Kind k) const { return kind == k; }
    // The display text: "Network error: {}", "API error ({}): {}", ...
    std::string to_string() const;

    bool operator==(const AppError&) const = default;

private:
    AppError(Kind k, std::string text) : kind(k), message(std::move(text)) {}
};

}  // namespace orvane::data

template <>
struct fmt::formatter<orvane::data::AppError> : fmt::formatter<std::string> {
    format_context::iterator format(const orvane::data::AppError& e, format_context& ctx) const;
};
