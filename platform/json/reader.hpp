// The strict pull reader over UTF-8 text, and the cursor that reads an already parsed value
// through the same interface (so every record reader works on both).
//
// Pull protocol: `peek` tells the kind of the next value; a container is entered with
// `begin_object`/`begin_array` and walked with `next_key`/`next_element`, which return false
// at its end; every value announced must then be consumed (read, `skip`ped or captured with
// `value`). Strings and keys are returned as views that stay valid until the next call.
//
// The text reader refuses what the JSON grammar refuses, invalid UTF-8 inside strings
// included, and nesting deeper than `max_depth` (127 levels are read; opening the 128th fails
// with "recursion limit exceeded"). Every error carries its line and column.
#pragma once

#include "platform/json/error.hpp"
#include "platform/json/value.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::json {

namespace detail {
enum class NumberFault : std::uint8_t;  // number_text.hpp

// A blank between tokens: space, line feed, carriage return or tab. Every blank sorts at or
// below the space, so compact text, which has none between its tokens, takes one test per token.
[[gnu::always_inline]] inline bool is_blank(char c) {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t');
}
}  // namespace detail

using Kind = Value::Kind;

inline constexpr int max_depth = 128;
// The deepest nesting of arrays and objects that text read back may hold.
inline constexpr std::size_t readable_depth = max_depth - 1;

// How captured objects treat a key given twice.
enum class Duplicates : std::uint8_t {
    merge,  // first position, last value (the dynamic-value rule)
    keep,   // every member, in text order (buffered content)
};

class Reader {
public:
    static constexpr bool has_position = true;

    explicit Reader(std::string_view text) : text_(text) {}

    Result<Kind> peek() {
        skip_whitespace();
        mark_ = pos_;
        if (pos_ < text_.size()) {
            const Kind kind = kind_of_[static_cast<unsigned char>(text_[pos_])];
            if (kind != invalid_kind) return kind;
        }
        return peek_error();
    }
    // Entering a container and reading a string are inline: a record takes one of them for
    // nearly every field.
    Result<void> begin_object() {
        skip_whitespace();
        mark_ = pos_;
        if (pos_ < text_.size() && text_[pos_] == '{') return enter();
        return expected_error("expected `{`");
    }
    Result<bool> next_key(std::string_view& key);
    // Steps for a reader that knows what its text most likely holds next (a record in the order
    // its writer writes it). Each takes exactly that, written compactly, and otherwise leaves the
    // reader where it stood, for the steps above to read or report: what they take reads as those
    // steps would read it. `key` and `word` are plain ASCII with no quote or backslash.
    //   next_key_is: the next key of the object being read is `key`, with no blank around it.
    //   string_is: the next value is the string `word`, with no blank before it.
    template <std::size_t N>
    bool next_key_is(const char (&key)[N]) {
        std::size_t p = pos_;
        const bool first = first_[depth_];
        if (!first) {
            if (p >= text_.size() || text_[p] != ',') return false;
            ++p;
        }
        if (text_.size() - p < N + 2) return false;
        const char* at = text_.data() + p;
        if (at[0] != '"' || std::memcmp(at + 1, key, N - 1) != 0 || at[N] != '"' || at[N + 1] != ':') return false;
        first_[depth_] = false;
        mark_ = p;
        pos_ = p + N + 2;
        return true;
    }
    template <std::size_t N>
    bool string_is(const char (&word)[N]) {
        const std::size_t p = pos_;
        if (text_.size() - p < N + 1) return false;
        const char* at = text_.data() + p;
        if (at[0] != '"' || std::memcmp(at + 1, word, N - 1) != 0 || at[N] != '"') return false;
        mark_ = p;
        pos_ = p + N + 1;
        return true;
    }
    Result<void> begin_array() {
        skip_whitespace();
        mark_ = pos_;
        if (pos_ < text_.size() && text_[pos_] == '[') return enter();
        return expected_error("expected `[`");
    }
    Result<bool> next_element();

    Result<std::string_view> string() {
        skip_whitespace();
        mark_ = pos_;
        if (pos_ < text_.size() && text_[pos_] == '"') return parse_string();
        return expected_error("expected string");
    }
    Result<Number> number() {
        skip_whitespace();
        mark_ = pos_;
        if (pos_ < text_.size() && kind_of_[static_cast<unsigned char>(text_[pos_])] == Kind::number) return parse_number();
        return number_error();
    }
    Result<bool> boolean();
    Result<void> null();
    Result<void> skip();
    Result<Value> value(Duplicates duplicates = Duplicates::merge);
    // The next value when it is an array of exactly two numbers, read whole in one call (a book
    // level's price and size): true, the reader past it. Anything else, a fault included,
    // leaves the reader where it stood and gives false, for the pull protocol to read or report.
    bool number_pair(double& first, double& second);
    // The next value when it is an array of such pairs (a book side), read whole into `out` in
    // one call: true, the reader past it. Anything else leaves the reader where it stood and
    // gives false (`out` then holds no meaning).
    bool number_pairs(std::vector<std::pair<double, double>>& out);
    // The account of the next value for "invalid type" texts; the value stays unread.
    Result<std::string> describe_next();

    // After the top-level value: only whitespace may follow ("trailing characters").
    Result<void> finish();

    bool is_buffered() const { return false; }

    // A place in the text to come back to (at the start of a value).
    struct State {
        std::size_t pos;
        std::size_t mark;
        int depth;
    };
    State state() const { return {pos_, mark_, depth_}; }
    void restore(const State& s) {
        pos_ = s.pos;
        mark_ = s.mark;
        depth_ = s.depth;
    }
    // Set while a tagged record is read straight from the text (see record.hpp).
    bool reading_directly() const { return reading_directly_; }
    void set_reading_directly(bool on) { reading_directly_ = on; }

    // An error positioned at the start of the value last announced.
    tl::unexpected<Error> error(std::string message) const;
    // An array holds more elements than the record reading it has fields.
    tl::unexpected<Error> extra_elements(std::size_t fields_read);

private:
    tl::unexpected<Error> error_at(std::size_t offset, std::string message) const;
    tl::unexpected<Error> eof_error(std::string message) const;
    tl::unexpected<Error> peek_error() const;
    tl::unexpected<Error> number_error();
    // The fault of a value that is not of the kind asked for: the peek's own, or `message`.
    [[gnu::noinline]] tl::unexpected<Error> expected_error(const char* message);
    void skip_whitespace() {
        while (pos_ < text_.size() && detail::is_blank(text_[pos_])) ++pos_;
    }

    static constexpr Kind invalid_kind = static_cast<Kind>(255);
    static constexpr auto kind_of_ = [] {
        std::array<Kind, 256> t{};
        t.fill(invalid_kind);
        t['{'] = Kind::object;
        t['['] = Kind::array;
        t['"'] = Kind::string;
        t['t'] = Kind::boolean;
        t['f'] = Kind::boolean;
        t['n'] = Kind::null;
        t['-'] = Kind::number;
        for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = Kind::number;
        return t;
    }();
    Result<void> enter() {
        if (depth_ + 1 >= max_depth) [[unlikely]]
            return error_at(pos_, "recursion limit exceeded");
        ++pos_;
        ++depth_;
        first_[depth_] = true;
        return {};
    }
    Result<std::string_view> parse_string();
    Result<Number> parse_number() {
        Number n;
        if (scan_number(n)) return n;
        return take_failure();
    }
    Result<void> expect_literal(std::string_view literal);
    const char* pair_at(const char* p, double& first, double& second);

    // The scanners and the tree builder report a fault by keeping it in `failure_` and giving
    // false, which keeps their hot paths free of error values.
    bool fail(tl::unexpected<Error> error) {
        failure_ = std::move(error.value());
        return false;
    }
    tl::unexpected<Error> take_failure() { return tl::unexpected(std::move(failure_)); }
    bool scan_string(std::string_view& out);  // inline in reader.cpp, its only user
    bool scan_string_at(std::size_t& pos, std::string_view& out);  // the same
    [[gnu::noinline]] bool scan_string_rest(std::string_view& out, std::size_t start, std::size_t p);
    bool scan_number(Number& out);
    bool build_number(Value& out);
    bool build_number_at(std::size_t& pos, Value& out);  // inline in reader.cpp, from a place of its caller's
    bool number_fault(detail::NumberFault fault, const char* stop);
    static bool starts_number(char c) { return kind_of_[static_cast<unsigned char>(c)] == Kind::number; }
    bool scan_literal(std::string_view literal);
    bool build(Value& out, Duplicates duplicates);
    bool build_array(Value& out, Duplicates duplicates);
    bool build_object(Value& out, Duplicates duplicates);
    class Seal;
    static void seal_leaf(Value& out, const Array& array);
    Result<void> skip_string();
    Result<void> after_element(char close);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t mark_ = 0;  // start of the value last announced
    int depth_ = 0;
    bool reading_directly_ = false;
    // Whether the container entered at each depth has yet to give its first member or element:
    // set on entering, so never read before it is written (and not cleared for each reader).
    bool first_[max_depth + 1];
    std::string scratch_;
    Error failure_;
};

// Reads an already parsed value through the pull protocol. Errors carry no position.
// `buffered` marks content held while a tagged record's variant is unknown: there a variant
// may be named by its index, and surplus array elements are reported as "N elements in
// sequence".
class ValueReader {
public:
    static constexpr bool has_position = false;

    explicit ValueReader(const Value& value, bool buffered = false) : current_(&value), buffered_(buffered) {}
    // Reads content this reader may take apart: captured values are moved out, not copied
    // (each value is read at most once), so none of its containers stays sealed.
    explicit ValueReader(Value& owned, bool buffered) : current_(&owned), buffered_(buffered), owned_(true) {
        detail::unseal(owned);
    }

    // The steps are inline: a record read from a tree takes several per field.
    Result<Kind> peek() { return current_->kind(); }
    Result<void> begin_object() {
        if (!current_->is_object()) return wrong_kind("a map");
        push(current_);
        return {};
    }
    Result<bool> next_key(std::string_view& key) {
        Frame& frame = top();
        const Object& object = *frame.container->as_object();
        if (frame.next >= object.size()) {
            pop();
            return false;
        }
        const Member& member = object[frame.next++];
        key = member.key;
        current_ = &member.value;
        return true;
    }
    Result<void> begin_array() {
        if (!current_->is_array()) return wrong_kind("a sequence");
        push(current_);
        return {};
    }
    Result<bool> next_element() {
        Frame& frame = top();
        const Array& array = *frame.container->as_array();
        if (frame.next >= array.size()) {
            pop();
            return false;
        }
        current_ = &array[frame.next++];
        return true;
    }

    Result<std::string_view> string() {
        if (const auto* s = current_->as_string()) return std::string_view(*s);
        return wrong_kind("a string");
    }
    Result<Number> number() {
        if (const auto* n = current_->as_number()) return *n;
        return wrong_kind("a number");
    }
    Result<bool> boolean() {
        if (const auto* b = current_->as_bool()) return *b;
        return wrong_kind("a boolean");
    }
    Result<void> null() {
        if (current_->is_null()) return {};
        return wrong_kind("null");
    }
    Result<void> skip() { return {}; }
    Result<Value> value(Duplicates duplicates = Duplicates::merge);
    Result<std::string> describe_next() { return current_->describe(); }
    Result<void> finish() { return {}; }
    // As the text reader's: the value when it is an array of exactly two numbers, or an array of
    // such pairs, read whole in one call; anything else gives false and leaves the reader as it was.
    bool number_pair(double& first, double& second) const;
    bool number_pairs(std::vector<std::pair<double, double>>& out) const;

    tl::unexpected<Error> error(std::string message) const { return fail(std::move(message)); }
    tl::unexpected<Error> extra_elements(std::size_t fields_read);

    bool is_buffered() const { return buffered_; }
    const Value& current() const { return *current_; }

private:
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    [[gnu::noinline]] tl::unexpected<Error> wrong_kind(std::string_view expected) const;
    // The containers entered, innermost last: the first few in place (a record read from a tree
    // then takes no allocation of its own), deeper ones on the heap.
    static constexpr std::size_t frames_in_place = 8;
    void push(const Value* container) {
        if (depth_ < frames_in_place) frames_[depth_] = {container, 0};
        else deeper_.push_back({container, 0});
        ++depth_;
    }
    void pop() {
        if (depth_ > frames_in_place) deeper_.pop_back();
        --depth_;
    }
    Frame& top() { return depth_ <= frames_in_place ? frames_[depth_ - 1] : deeper_.back(); }
    const Frame& top() const { return depth_ <= frames_in_place ? frames_[depth_ - 1] : deeper_.back(); }

    const Value* current_;
    Frame frames_[frames_in_place];
    std::vector<Frame> deeper_;
    std::size_t depth_ = 0;
    bool buffered_;
    bool owned_ = false;
};

// Parses one whole document into a value tree (objects merge repeated keys).
Result<Value> parse(std::string_view text);

}  // namespace platform::json
