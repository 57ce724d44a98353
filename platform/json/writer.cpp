/*
 * Appends JSON text to a string, either compact or indented by two spaces per level. The writer
 * keeps a count of entries for each open container and a flag set between a key and its value;
 * from these it decides where commas and line breaks go before anything is written. Begin and end
 * calls must therefore balance, and inside an object each value must follow its key. The number
 * and text helpers keep no state between calls.
 */
#include "platform/json/writer.hpp"

#include "platform/rope/utf8.hpp"

#include <charconv>
#include <cmath>

namespace platform::json {

namespace utf8 = platform::rope::utf8;

namespace {

template <typename F>
void write_floating(std::string& out, F v) {
    // JSON has no notation for infinity or NaN, so these read back as null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
    bool has_fraction_or_exponent = false;
    for (const char c : digits) {
        if (c == '.' || c == 'e') has_fraction_or_exponent = true;
    }
    // Drops the plus sign: `1e+20` becomes `1e20`. Negative exponents keep their sign and pass
    // through below.
    if (const auto e = digits.find("e+"); e != std::string_view::npos) {
        out.append(digits.substr(0, e + 1));
        out.append(digits.substr(e + 2));
        return;
    }
    out.append(digits);
    // Without this 5.0 would be written as `5` and be read back as an integer.
    if (!has_fraction_or_exponent) out += ".0";
}

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

void write_double(std::string& out, double v) { write_floating(out, v); }
void write_float(std::string& out, float v) { write_floating(out, v); }

// Text that is not valid UTF-8 (a file name as the disk holds it) is written as `utf8::sanitize`
// makes it valid, U+FFFD for each ill-formed part: what is written always reads back.
void write_string(std::string& out, std::string_view s) {
    out.push_back('"');
    // Start of the bytes not yet copied. Bytes that need no change only lengthen this run, which
    // is appended in one piece at the next replacement or at the end.
    std::size_t run = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if (c >= 0x80) [[unlikely]] {
            if (const std::size_t length = utf8::valid_sequence_length(s, k); length > 0) {
                // A valid sequence stays in the run unescaped; the loop's own increment steps over
                // its last byte.
                k += length - 1;
                continue;
            }
            out.append(s.data() + run, k - run);
            // One replacement covers the bad byte and the continuation bytes after it: FF 80 41
            // becomes U+FFFD and then `A`.
            out += "\xEF\xBF\xBD";
            while (k + 1 < s.size() && utf8::is_continuation(static_cast<unsigned char>(s[k + 1]))) ++k;
            run = k + 1;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, k - run);
        run = k + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out.push_back(hex_digits[c >> 4]);
                out.push_back(hex_digits[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void Writer::newline_indent(std::size_t depth) {
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
}

// A value after a key needs no separator, since `key` has already placed it and counted the
// member. At the top level nothing is written either.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (counts_.empty()) return;
    // The old count is tested and then raised: in `[1,2]` the first element sees 0 and gets no
    // comma, the second sees 1.
    if (counts_.back()++ > 0) out_.push_back(',');
    if (style_ == Style::pretty) newline_indent(counts_.size());
}

// Needs an open object, as the count is read without a check for an empty stack.
void Writer::key(std::string_view k) {
    if (counts_.back()++ > 0) out_.push_back(',');
    if (style_ == Style::pretty) newline_indent(counts_.size());
    write_string(out_, k);
    out_ += style_ == Style::pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_object() {
    // Must come before the push: the comma and indentation belong to the enclosing container.
    before_value();
    out_.push_back('{');
    counts_.push_back(0);
}

void Writer::end_object() {
    const bool had_members = counts_.back() > 0;
    // Popping first puts the closing brace at the parent's depth. An empty object stays `{}` with
    // no line break.
    counts_.pop_back();
    if (had_members && style_ == Style::pretty) newline_indent(counts_.size());
    out_.push_back('}');
}

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    counts_.push_back(0);
}

void Writer::end_array() {
    const bool had_elements = counts_.back() > 0;
    counts_.pop_back();
    if (had_elements && style_ == Style::pretty) newline_indent(counts_.size());
    out_.push_back(']');
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::number(double v) {
    before_value();
    write_double(out_, v);
}

void Writer::f32(float v) {
    before_value();
    write_float(out_, v);
}

void Writer::integer(std::int64_t v) {
    before_value();
    // The longest 64-bit integers, signed or unsigned, take 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out_.append(buffer, result.ptr);
}

void Writer::unsigned_integer(std::uint64_t v) {
    before_value();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out_.append(buffer, result.ptr);
}

// Integers keep their own path because a double would round large ones: 18446744073709551615 would
// come out as 18446744073709551616.
void Writer::number(const Number& n) {
    switch (n.kind) {
        case Number::Kind::unsigned_integer: unsigned_integer(n.u); return;
        case Number::Kind::negative_integer: integer(n.i); return;
        case Number::Kind::floating: number(n.f); return;
    }
}

void Writer::string(std::string_view s) {
    before_value();
    write_string(out_, s);
}

// Does not call `before_value` itself: each branch gets there through the method it calls, and a
// second call would count the element twice. Duplicate members are all written, in stored order.
void Writer::value(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::null: null(); return;
        case Value::Kind::boolean: boolean(*v.as_bool()); return;
        case Value::Kind::number: number(*v.as_number()); return;
        case Value::Kind::string: string(*v.as_string()); return;
        case Value::Kind::array:
            begin_array();
            for (const Value& element : *v.as_array()) value(element);
            end_array();
            return;
        case Value::Kind::object:
            begin_object();
            for (const Member& m : *v.as_object()) {
                key(m.key);
                value(m.value);
            }
            end_object();
            return;
    }
}

std::string to_text(const Value& value, Style style) {
    std::string out;
    Writer writer(out, style);
    writer.value(value);
    return out;
}

}  // namespace platform::json
