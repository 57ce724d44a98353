/*
 * Builds the one display text of an error from its kind and payload, and lets fmt print an error
 * through that same text.
 */
#include "src/data/app_error.hpp"

namespace orvane::data {

std::string AppError::to_string() const {
    // The switch has no default, so a compiler can warn when a new kind lacks its text.
    switch (kind) {
        case Kind::Network: return fmt::format("Network error: {}", message);
        case Kind::Auth: return fmt::format("Authentication failed: {}", message);
        case Kind::TokenExpired: return "Token expired";
        case Kind::Api: return fmt::format("API error ({}): {}", status, message);
        case Kind::Deserialization: return fmt::format("Deserialization error: {}", message);
        case Kind::NotFound: return fmt::format("Not found: {}", message);
        case Kind::InvalidRequest: return fmt::format("Invalid request: {}", message);
        case Kind::Storage: return fmt::format("Session storage error: {}", message);
        case Kind::UpdateCheck: return fmt::format("Update check failed: {}", message);
        case Kind::UpdateDownload: return fmt::format("Update download failed: {}", message);
        // Reads the two checksum fields, because the factory leaves the message empty for this
        // kind.
        case Kind::ChecksumMismatch: return fmt::format("Checksum verification failed: expected {}, got {}", expected, actual);
        case Kind::Io: return fmt::format("IO error: {}", message);
    }
    // Reached only when the kind holds a value outside the enumeration.
    return message;
}

}  // namespace orvane::data

fmt::format_context::iterator fmt::formatter<orvane::data::AppError>::format(const orvane::data::AppError& e,
                                                                             format_context& ctx) const {
    // The inherited string formatter applies width and alignment to the whole text, so "{:>40}"
    // pads the finished sentence.
    return fmt::formatter<std::string>::format(e.to_string(), ctx);
}
