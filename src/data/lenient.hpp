// Readers that take numbers and texts given loosely (as the agent writes them) and never fail:
// an unusable value gives none.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

namespace json = platform::json;

// A JSON number, or a text such as "$1,234.50", "1_000", " 12 ", "NaN".
std::optional<double> lenient_f64(const json::Value& value);
// An unsigned whole JSON number, or a text of digits with an optional "+".
std::optional<std::uint64_t> lenient_u64(const json::Value& value);
// A JSON text unchanged, or a number as the writer prints it ("42", "2.0").
std::optional<std::string> lenient_string(const json::Value& value);

// The same rules as field codecs (absent, null, flags, arrays and objects give none).
struct LenientF64 {
    template <typename Src>
    json::Result<void> read(Src& src, std::optional<double>& out) const {
        ORVANE_TRY_BIND(auto v, src.value(json::Duplicates::keep));
        out = lenient_f64(v);
        return {};
    }
    void write(json::Writer& w, const std::optional<double>& v) const { json::write_value(w, v); }
};

struct LenientU64 {
    template <typename Src>
    json::Result<void> read(Src& src, std::optional<std::uint64_t>& out) const {
        ORVANE_TRY_BIND(auto v, src.value(json::Duplicates::keep));
        out = lenient_u64(v);
        return {};
    }
    void write(json::Writer& w, const std::optional<std::uint64_t>& v) const { json::write_value(w, v); }
};

struct LenientString {
    template <typename Src>
    json::Result<void> read(Src& src, std::optional<std::string>& out) const {
        ORVANE_TRY_BIND(auto v, src.value(json::Duplicates::keep));
        out = lenient_string(v);
        return {};
    }
    void write(json::Writer& w, const std::optional<std::string>& v) const { json::write_value(w, v); }
};

}  // namespace orvane::data
