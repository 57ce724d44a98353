// The JSON writer: compact (no whitespace) or pretty (two spaces per level, ": " after keys,
// "{}" and "[]" for empty containers, no line break after the last bracket).
//
// Floating numbers are written in the shortest form that reads back to the same value, with
// a fraction even when whole (20.0); a value that is not finite is written as null. A float
// (32-bit) is written through its 64-bit value unless written with `f32`, so 0.72f is
// 0.7200000286102295 in a value tree and 0.72 through `f32`.
#pragma once

#include "platform/json/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

enum class Style : std::uint8_t { compact, pretty };

class Writer {
public:
    explicit Writer(std::string& out, Style style = Style::compact) : out_(out), style_(style) {}

    void null();
    void boolean(bool b);
    void number(double v);
    void f32(float v);
    void integer(std::int64_t v);
    void unsigned_integer(std::uint64_t v);
    void number(const Number& n);
    void string(std::string_view s);
    void value(const Value& v);

    void begin_object();
    void key(std::string_view k);
    void end_object();
    void begin_array();
    void end_array();

private:
    void before_value();
    void newline_indent(std::size_t depth);

    std::string& out_;
    Style style_;
    std::vector<std::uint32_t> counts_;  // members written per open container
    bool after_key_ = false;
};

// Appends the shortest round-trip form of `v` ("null" when not finite).
void write_double(std::string& out, double v);
void write_float(std::string& out, float v);
// Appends `s` quoted and escaped.
void write_string(std::string& out, std::string_view s);

std::string to_text(const Value& value, Style style = Style::compact);

}  // namespace platform::json
