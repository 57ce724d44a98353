#include "platform/json/reader.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/number_text.hpp"
#include "platform/rope/rope.hpp"
#include "platform/rope/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {

namespace {

namespace utf8 = platform::rope::utf8;

// Byte classes inside a string: 0 plain, 1 quote, 2 backslash, 3 control, 4 non-ASCII.
constexpr auto string_classes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 3;
    t['"'] = 1;
    t['\\'] = 2;
    for (int c = 0x80; c < 0x100; ++c) t[c] = 4;
    return t;
}();

// The bytes of the word a string scan must look at (quote, backslash, control, non-ASCII), as
// bytes with their top bit set; exact up to the first one (a borrow only runs above it).
std::uint64_t special_string_bytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t tops = 0x8080808080808080;
    const auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & tops; };
    return zero_bytes(word ^ (ones * '"')) | zero_bytes(word ^ (ones * '\\')) | ((word - ones * 0x20) & ~word & tops) |
           (word & tops);
}

// The place of the first byte from `p` a string scan must look at, found sixteen bytes at a time
// (eight where the vector unit is missing, and for the last bytes of the text); the last bytes,
// fewer than eight, are left for a look one at a time.
[[gnu::always_inline]] inline std::size_t skip_plain_ascii(const unsigned char* bytes, std::size_t size, std::size_t p) {
#if defined(__SSE2__)
    // As signed bytes, every control and every non-ASCII byte is below the space.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(' ');
    while (size - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                             _mm_cmplt_epi8(chunk, space));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask) return p + static_cast<std::size_t>(std::countr_zero(mask));
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (size - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + p, 8);
            const std::uint64_t other = special_string_bytes(word);
            if (other) return p + static_cast<std::size_t>(std::countr_zero(other) >> 3);
            p += 8;
        }
    }
    return p;
}

constexpr const char* control_text = "control character (\\u0000-\\u001F) found while parsing a string";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

Position position_of(std::string_view text, std::size_t offset, bool at_end) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const void* last_feed = before.empty() ? nullptr : memrchr(before.data(), '\n', before.size());
    const std::size_t line_start = last_feed ? static_cast<std::size_t>(static_cast<const char*>(last_feed) - before.data()) + 1 : 0;
    // Lines and columns as a text's summary counts them (columns in characters), many bytes a step:
    // an error's place in a text of megabytes on one line costs a fraction of reading it.
    const std::size_t line = 1 + rope::TextSummary::of(before.substr(0, line_start)).line_feeds;
    const std::size_t chars = rope::TextSummary::of(before.substr(line_start)).chars;
    return Position{line, at_end ? chars : chars + 1};
}

// Arrays and objects of a tree are built in place, reserved from the largest of the four sizes
// last read of the same kind at the same depth (frames of one stream repeat their shapes, and a
// stream's channels take turns, each with its own shape), so most are allocated once and no value
// is moved from a staging list. One set per thread: a tree is read by one recursion.
struct TreeSizes {
    // A long list once read does not make every later one at its depth reserve as much.
    static constexpr std::size_t cap = 64;
    struct Recent {
        static constexpr std::size_t kept = 4;  // sizes kept: a run of more than these changes nothing more
        std::uint8_t last = 0;
        std::uint8_t before[kept - 1] = {};  // those read before `last`, the latest first
        static_assert(kept == 4, "hint() and read() name each size kept");
        std::size_t hint() const { return std::max({last, before[0], before[1], before[2]}); }
        void read(std::size_t size) {
            before[2] = before[1];
            before[1] = before[0];
            before[0] = last;
            last = static_cast<std::uint8_t>(std::min(size, cap));
        }
    };
    Recent arrays[max_depth + 1];
    Recent objects[max_depth + 1];
};

thread_local TreeSizes tree_sizes;

[[gnu::always_inline]] inline const char* skip_blanks(const char* p, const char* const end) {
    while (p < end && detail::is_blank(*p)) ++p;
    return p;
}

// The offset past the blanks from `pos`. The tree builder and the pull steps read this inline
// before every token: out of line, the reader's own blank skip took about a twentieth of the
// stream tree's profile.
[[gnu::always_inline]] inline std::size_t past_blanks(std::string_view text, std::size_t pos) {
    const char* const data = text.data();
    return static_cast<std::size_t>(skip_blanks(data + pos, data + text.size()) - data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Strings

// Keys and short texts of plain ASCII end within a few words: that path is read inline where a
// string is met (every caller is in this file), and any other byte goes on out of line. The string
// opens at `pos`, which is moved past it (a loop may keep its place in a register of its own).
[[gnu::always_inline]] inline bool Reader::scan_string_at(std::size_t& pos, std::string_view& out) {
    const std::size_t size = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t start = pos + 1;
    const std::size_t p = skip_plain_ascii(bytes, size, start);
    if (p < size && bytes[p] == '"') {
        pos = p + 1;
        out = std::string_view(text_.data() + start, p - start);
        return true;
    }
    if (!scan_string_rest(out, start, p)) return false;
    pos = pos_;
    return true;
}

[[gnu::always_inline]] inline bool Reader::scan_string(std::string_view& out) { return scan_string_at(pos_, out); }

Result<std::string_view> Reader::parse_string() {
    std::string_view s;
    if (scan_string(s)) return s;
    return take_failure();
}

// ---------------------------------------------------------------------------------------------
// Errors

tl::unexpected<Error> Reader::error_at(std::size_t offset, std::string message) const {
    const bool at_end = offset >= text_.size();
    return tl::unexpected(Error{std::move(message), position_of(text_, offset, at_end)});
}

tl::unexpected<Error> Reader::eof_error(std::string message) const { return error_at(text_.size(), std::move(message)); }

tl::unexpected<Error> Reader::error(std::string message) const { return error_at(mark_, std::move(message)); }

tl::unexpected<Error> Reader::extra_elements(std::size_t) { return error_at(mark_, "trailing characters"); }

// ---------------------------------------------------------------------------------------------
// Structure

tl::unexpected<Error> Reader::peek_error() const {
    if (pos_ >= text_.size()) return eof_error("EOF while parsing a value");
    return error_at(pos_, "expected value");
}

tl::unexpected<Error> Reader::number_error() {
    ORVANE_TRY(peek());
    return error_at(pos_, "expected number");
}

tl::unexpected<Error> Reader::expected_error(const char* message) {
    ORVANE_TRY(peek());
    return error_at(pos_, message);
}

Result<bool> Reader::next_key(std::string_view& key) {
    pos_ = past_blanks(text_, pos_);
    if (pos_ >= text_.size()) return eof_error("EOF while parsing an object");
    char c = text_[pos_];
    if (first_[depth_]) {
        first_[depth_] = false;
    } else if (c == ',') {
        ++pos_;
        // Compact text has the next key right after the comma.
        if (pos_ >= text_.size() || text_[pos_] != '"') [[unlikely]] {
            pos_ = past_blanks(text_, pos_);
            if (pos_ >= text_.size()) return eof_error("EOF while parsing an object");
            if (text_[pos_] == '}') return error_at(pos_, "trailing comma");
            if (text_[pos_] != '"') return error_at(pos_, "key must be a string");
        }
        c = '"';
    } else if (c != '}') {
        return error_at(pos_, "expected `,` or `}`");
    }
    if (c == '}') {
        mark_ = pos_;
        ++pos_;
        --depth_;
        return false;
    }
    if (c != '"') return error_at(pos_, "key must be a string");
    const std::size_t key_start = pos_;
    if (!scan_string(key)) return take_failure();
    if (pos_ >= text_.size() || text_[pos_] != ':') [[unlikely]] {
        pos_ = past_blanks(text_, pos_);
        if (pos_ >= text_.size()) return eof_error("EOF while parsing an object");
        if (text_[pos_] != ':') return error_at(pos_, "expected `:`");
    }
    ++pos_;
    mark_ = key_start;
    return true;
}

Result<bool> Reader::next_element() {
    pos_ = past_blanks(text_, pos_);
    if (pos_ >= text_.size()) return eof_error("EOF while parsing a list");
    const char c = text_[pos_];
    if (first_[depth_]) {
        first_[depth_] = false;
        if (c != ']') {
            mark_ = pos_;
            return true;
        }
    } else if (c == ',') {
        ++pos_;
        pos_ = past_blanks(text_, pos_);
        if (pos_ >= text_.size()) return eof_error("EOF while parsing a value");
        if (text_[pos_] == ']') return error_at(pos_, "trailing comma");
        mark_ = pos_;
        return true;
    } else if (c != ']') {
        return error_at(pos_, "expected `,` or `]`");
    }
    mark_ = pos_;
    ++pos_;
    --depth_;
    return false;
}

Result<void> Reader::finish() {
    pos_ = past_blanks(text_, pos_);
    if (pos_ < text_.size()) return error_at(pos_, "trailing characters");
    return {};
}

// ---------------------------------------------------------------------------------------------
// Scalars

bool Reader::scan_string_rest(std::string_view& out, const std::size_t start, std::size_t p) {
    const std::size_t size = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    // No escapes so far: the string is a view into the text.
    for (;;) {
        p = skip_plain_ascii(bytes, size, p);
        if (p >= size) return fail(eof_error("EOF while parsing a string"));
        const std::uint8_t cls = string_classes[bytes[p]];
        if (cls == 0) {
            ++p;
            continue;
        }
        if (cls == 1) {
            pos_ = p + 1;
            out = text_.substr(start, p - start);
            return true;
        }
        if (cls == 3) return fail(error_at(p, control_text));
        if (cls == 4) {
            const auto sequence = utf8::check_sequence(text_, p);
            if (!sequence.well_formed()) {
                if (sequence.expected != 0 && p + sequence.valid == size) return fail(eof_error("EOF while parsing a string"));
                return fail(error_at(p, "invalid unicode code point"));
            }
            const std::size_t n = sequence.valid;
            p += n;
            continue;
        }
        break;  // a backslash: copy from here on
    }
    scratch_.assign(text_.data() + start, p - start);
    for (;;) {
        if (p >= size) return fail(eof_error("EOF while parsing a string"));
        const std::uint8_t cls = string_classes[bytes[p]];
        if (cls == 0) {
            scratch_.push_back(static_cast<char>(bytes[p++]));
            continue;
        }
        if (cls == 1) {
            pos_ = p + 1;
            out = std::string_view(scratch_);
            return true;
        }
        if (cls == 3) return fail(error_at(p, control_text));
        if (cls == 4) {
            const auto sequence = utf8::check_sequence(text_, p);
            if (!sequence.well_formed()) {
                if (sequence.expected != 0 && p + sequence.valid == size) return fail(eof_error("EOF while parsing a string"));
                return fail(error_at(p, "invalid unicode code point"));
            }
            const std::size_t n = sequence.valid;
            scratch_.append(text_.data() + p, n);
            p += n;
            continue;
        }
        // Escape.
        const std::size_t escape_at = p;
        if (++p >= size) return fail(eof_error("EOF while parsing a string"));
        const char e = text_[p++];
        switch (e) {
            case '"': scratch_.push_back('"'); continue;
            case '\\': scratch_.push_back('\\'); continue;
            case '/': scratch_.push_back('/'); continue;
            case 'b': scratch_.push_back('\b'); continue;
            case 'f': scratch_.push_back('\f'); continue;
            case 'n': scratch_.push_back('\n'); continue;
            case 'r': scratch_.push_back('\r'); continue;
            case 't': scratch_.push_back('\t'); continue;
            case 'u': break;
            default: return fail(error_at(escape_at, "invalid escape"));
        }
        auto read_hex = [&](std::uint32_t& value) -> bool {
            if (p + 4 > size) return fail(eof_error("EOF while parsing a string"));
            value = 0;
            for (int k = 0; k < 4; ++k) {
                const int h = hex_value(text_[p + static_cast<std::size_t>(k)]);
                if (h < 0) return fail(error_at(p + static_cast<std::size_t>(k), "invalid escape"));
                value = value * 16 + static_cast<std::uint32_t>(h);
            }
            p += 4;
            return true;
        };
        std::uint32_t cp = 0;
        if (!read_hex(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(error_at(escape_at, "invalid unicode code point"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (p + 2 > size) return fail(eof_error("EOF while parsing a string"));
            if (text_[p] != '\\' || text_[p + 1] != 'u') return fail(error_at(p, "lone leading surrogate in hex escape"));
            p += 2;
            std::uint32_t low = 0;
            if (!read_hex(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail(error_at(p - 6, "lone leading surrogate in hex escape"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(scratch_, cp);
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers

bool Reader::number_fault(detail::NumberFault fault, const char* stop) {
    const auto at = static_cast<std::size_t>(stop - text_.data());
    switch (fault) {
        case detail::NumberFault::none: break;
        case detail::NumberFault::eof: return fail(eof_error("EOF while parsing a value"));
        case detail::NumberFault::invalid: return fail(error_at(at, "invalid number"));
        case detail::NumberFault::range: return fail(error_at(at, "number out of range"));
    }
    return false;
}

bool Reader::scan_number(Number& out) {
    const char* const data = text_.data();
    const char* stop = nullptr;
    const detail::NumberFault fault = detail::read_number(data + pos_, data + text_.size(), out, stop);
    if (fault != detail::NumberFault::none) return number_fault(fault, stop);
    pos_ = static_cast<std::size_t>(stop - data);
    return true;
}

// A tree's number is read where its value lies, inside the loop of its container: most values of
// a market frame are numbers, and a call per number costs about as much as reading it.
// The number opens at `pos`, which is moved past it (a loop may keep its place in a register of
// its own); on a fault the reader stands where the number began.
[[gnu::always_inline]] inline bool Reader::build_number_at(std::size_t& pos, Value& out) {
    const char* const data = text_.data();
    const char* stop = nullptr;
    const detail::NumberFault fault = detail::read_number(data + pos, data + text_.size(), out.become_number(), stop);
    if (fault != detail::NumberFault::none) [[unlikely]] {
        pos_ = pos;
        return number_fault(fault, stop);
    }
    pos = static_cast<std::size_t>(stop - data);
    return true;
}

[[gnu::always_inline]] inline bool Reader::build_number(Value& out) { return build_number_at(pos_, out); }

namespace {

// The pair at `p` ("[a,b]" with blanks anywhere between, both numbers): its closing bracket, the
// numbers in `first` and `second`; or null. Shared by the record readers' book levels and the
// tree builder's.
[[gnu::always_inline]] inline const char* number_pair_at(const char* p, const char* const end, Number& first, Number& second) {
    // One number and the blanks after it, up to the character that must follow.
    const auto read = [&](Number & slot, char follower) __attribute__((always_inline)) {
        p = skip_blanks(p, end);
        if (p == end || (*p != '-' && !detail::is_digit(*p))) return false;
        const char* stop = nullptr;
        if (detail::read_number(p, end, slot, stop) != detail::NumberFault::none) return false;
        // Compact text has the follower right after the number.
        if (stop != end && *stop == follower) [[likely]] {
            p = stop;
            return true;
        }
        p = skip_blanks(stop, end);
        return p != end && *p == follower;
    };
    if (p == end || *p != '[') return nullptr;
    ++p;
    if (!read(first, ',')) return nullptr;
    ++p;
    if (!read(second, ']')) return nullptr;
    return p;
}

}  // namespace

const char* Reader::pair_at(const char* p, double& first, double& second) {
    Number a, b;
    const char* const close = number_pair_at(p, text_.data() + text_.size(), a, b);
    if (close) {
        first = a.as_double();
        second = b.as_double();
    }
    return close;
}

bool Reader::number_pair(double& first, double& second) {
    pos_ = past_blanks(text_, pos_);
    // The depth check stays with the pull protocol, which reports it.
    if (depth_ + 1 >= max_depth) return false;
    const char* const data = text_.data();
    const char* const close = pair_at(data + pos_, first, second);
    if (!close) return false;
    mark_ = static_cast<std::size_t>(close - data);
    pos_ = mark_ + 1;
    return true;
}

bool Reader::number_pairs(std::vector<std::pair<double, double>>& out) {
    const std::size_t start = pos_;
    pos_ = past_blanks(text_, pos_);
    if (depth_ + 2 >= max_depth) {
        pos_ = start;
        return false;
    }
    const char* const data = text_.data();
    const char* const end = data + text_.size();
    const char* p = data + pos_;
    out.clear();
    if (p == end || *p != '[') {
        pos_ = start;
        return false;
    }
    ++p;
    p = skip_blanks(p, end);
    if (p != end && *p == ']') {
        mark_ = static_cast<std::size_t>(p - data);
        pos_ = mark_ + 1;
        return true;
    }
    for (;;) {
        double first = 0, second = 0;
        const char* const close = pair_at(p, first, second);
        if (!close) break;
        out.emplace_back(first, second);
        p = skip_blanks(close + 1, end);
        if (p == end) break;
        if (*p == ']') {
            mark_ = static_cast<std::size_t>(p - data);
            pos_ = mark_ + 1;
            return true;
        }
        if (*p != ',') break;
        ++p;
        p = skip_blanks(p, end);
    }
    pos_ = start;
    return false;
}

Result<void> Reader::expect_literal(std::string_view literal) {
    if (scan_literal(literal)) return {};
    return take_failure();
}

Result<bool> Reader::boolean() {
    ORVANE_TRY_BIND(const Kind kind, peek());
    if (kind != Kind::boolean) return error_at(pos_, "expected boolean");
    if (text_[pos_] == 't') {
        ORVANE_TRY(expect_literal("true"));
        return true;
    }
    ORVANE_TRY(expect_literal("false"));
    return false;
}

Result<void> Reader::null() {
    ORVANE_TRY_BIND(const Kind kind, peek());
    if (kind != Kind::null) return error_at(pos_, "expected null");
    return expect_literal("null");
}

// ---------------------------------------------------------------------------------------------
// Whole values

Result<void> Reader::skip_string() {
    ORVANE_TRY(parse_string());
    return {};
}

Result<void> Reader::skip() {
    ORVANE_TRY_BIND(const Kind kind, peek());
    switch (kind) {
        case Kind::null: return expect_literal("null");
        case Kind::boolean: return expect_literal(text_[pos_] == 't' ? "true" : "false");
        case Kind::string: return skip_string();
        case Kind::number: {
            ORVANE_TRY(parse_number());
            return {};
        }
        case Kind::array: {
            ORVANE_TRY(enter());
            for (;;) {
                ORVANE_TRY_BIND(const bool more, next_element());
                if (!more) return {};
                ORVANE_TRY(skip());
            }
        }
        case Kind::object: {
            ORVANE_TRY(enter());
            std::string_view key;
            for (;;) {
                ORVANE_TRY_BIND(const bool more, next_key(key));
                if (!more) return {};
                ORVANE_TRY(skip());
            }
        }
    }
    return {};
}

bool Reader::scan_literal(std::string_view literal) {
    for (std::size_t k = 0; k < literal.size(); ++k) {
        if (pos_ + k >= text_.size()) return fail(eof_error("EOF while parsing a value"));
        if (text_[pos_ + k] != literal[k]) return fail(error_at(pos_ + k, "expected ident"));
    }
    pos_ += literal.size();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Seals (see `Value::sealed_`)

// Whether a container being read may be sealed, told as its content is read: the blocks of its
// content and the slabs they lie in, and whether anything in it rules a seal out. The container's
// own block is known only once it is read whole (it may move as the container grows).
class Reader::Seal {
public:
    // A key or a string value of `size` bytes: the sizes are merged into one bound, which stays
    // within the texts held in place only while every size does.
    void take_text(std::size_t size) { texts_ |= size; }
    // A value read into the container (scalars need nothing).
    void take(const Value& value) {
        switch (value.kind_) {
            case Kind::string: take_text(value.string_.size()); break;
            case Kind::array: take_container(value.sealed_, value.array_.data()); break;
            case Kind::object: take_container(value.sealed_, value.object_.members_.data()); break;
            default: break;
        }
    }
    // A list of numbers sealed by `seal_leaf`.
    void take_leaf(const Value& leaf) { take_container(leaf.sealed_, leaf.array_.data()); }
    // The container read whole into `out`, its content in `content`.
    template <typename Vector>
    void close(Value& out, const Vector& content) const {
        if (unsealed_ || texts_ > detail::text_in_place) return;
        std::uint32_t own = 0;
        if (content.capacity() != 0) {
            if (!detail::block_in_slab(content)) return;
            own = 1;
        }
        if (blocks_ != 0 && (slabs_any_ != slabs_all_ || slabs_any_ != slab_address(content.data()))) return;
        out.sealed_ = blocks_ + own + 1;
    }

private:
    static std::uintptr_t slab_address(const void* block) {
        return reinterpret_cast<std::uintptr_t>(detail::slab_of(const_cast<void*>(block)));
    }
    void take_container(std::uint32_t sealed, const void* block) {
        if (sealed == 0) {
            unsealed_ = true;
        } else if (sealed > 1) {
            const std::uintptr_t slab = slab_address(block);
            slabs_any_ |= slab;
            slabs_all_ &= slab;
            blocks_ += sealed - 1;
        }
    }

    std::size_t texts_ = 0;
    // The slabs of the content's blocks merged two ways: equal while they are one slab.
    std::uintptr_t slabs_any_ = 0;
    std::uintptr_t slabs_all_ = ~std::uintptr_t{0};
    std::uint32_t blocks_ = 0;
    bool unsealed_ = false;
};

void Reader::seal_leaf(Value& out, const Array& array) {
    if (detail::block_in_slab(array)) out.sealed_ = 2;
}

// The tree is built in place: each value is constructed where it lives in its container, and the
// containers are read by loops of their own rather than through the pull protocol (same texts
// and positions on every fault).
bool Reader::build(Value& out, Duplicates duplicates) {
    pos_ = past_blanks(text_, pos_);
    mark_ = pos_;
    if (pos_ >= text_.size()) return fail(eof_error("EOF while parsing a value"));
    switch (text_[pos_]) {
        case '{': {
            if (depth_ + 1 >= max_depth) return fail(error_at(pos_, "recursion limit exceeded"));
            ++pos_;
            ++depth_;
            return build_object(out, duplicates);
        }
        case '[': {
            if (depth_ + 1 >= max_depth) return fail(error_at(pos_, "recursion limit exceeded"));
            ++pos_;
            ++depth_;
            return build_array(out, duplicates);
        }
        case '"': {
            std::string_view s;
            if (!scan_string(s)) return false;
            out.become_string(s);
            return true;
        }
        case 't':
            if (!scan_literal("true")) return false;
            out.become_boolean(true);
            return true;
        case 'f':
            if (!scan_literal("false")) return false;
            out.become_boolean(false);
            return true;
        case 'n': return scan_literal("null");
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': return build_number(out);
        default: return fail(error_at(pos_, "expected value"));
    }
}

bool Reader::build_array(Value& out, Duplicates duplicates) {
    Array& array = out.become_array();
    const auto level = static_cast<std::size_t>(depth_);
    array.reserve(tree_sizes.arrays[level].hint());
    Seal seal;
    // A list of [number, number] pairs (a book side) is the commonest list of lists in market
    // data: where the last list read one level down was a pair, an element that opens a list is
    // first read as a pair, whole, its list made at its size, and the pairs that follow it in
    // compact text (`],[`) are read by the same loop, with no step of the general one between
    // them. Any other element, or a list that is no such pair (another length or kind, a fault,
    // the depth limit), leaves the reader where it stood (past the last pair read, at its comma),
    // for the general path to read or report.
    const auto read_pairs = [&]() __attribute__((always_inline)) {
        const char* const data = text_.data();
        const char* const end = data + text_.size();
        const char* at = data + pos_;    // the next pair's opening bracket
        const char* after = nullptr;     // past the last pair read
        std::size_t read = 0;
        for (;;) {
            // The numbers are read into their places, the pair given up again if it is none.
            Value& element = array.emplace_back(nullptr);
            Array& pair = element.become_array(2);
            const char* const close = number_pair_at(at, end, pair[0].become_number(), pair[1].become_number());
            if (!close) {
                array.pop_back();
                break;
            }
            seal_leaf(element, pair);
            seal.take_leaf(element);
            ++read;
            after = close + 1;
            if (end - after < 2 || after[0] != ',' || after[1] != '[') break;
            at = after + 1;
        }
        if (read == 0) return false;
        mark_ = static_cast<std::size_t>(after - 1 - data);
        pos_ = mark_ + 1;
        // As many as change the sizes kept (a pair past those in a row changes nothing).
        for (std::size_t k = 0; k < read && k < TreeSizes::Recent::kept; ++k) tree_sizes.arrays[level + 1].read(2);
        return true;
    };
    pos_ = past_blanks(text_, pos_);
    if (pos_ >= text_.size()) return fail(eof_error("EOF while parsing a list"));
    if (text_[pos_] != ']') {
        for (;;) {
            if (!(text_[pos_] == '[' && level + 1 < max_depth && tree_sizes.arrays[level + 1].last == 2 && read_pairs())) {
                mark_ = pos_;
                Value& element = array.emplace_back();
                if (starts_number(text_[pos_])) {
                    if (!build_number(element)) return false;
                } else {
                    if (!build(element, duplicates)) return false;
                    seal.take(element);
                }
            }
            pos_ = past_blanks(text_, pos_);
            if (pos_ >= text_.size()) return fail(eof_error("EOF while parsing a list"));
            const char c = text_[pos_];
            if (c == ']') break;
            if (c != ',') return fail(error_at(pos_, "expected `,` or `]`"));
            ++pos_;
            pos_ = past_blanks(text_, pos_);
            if (pos_ >= text_.size()) return fail(eof_error("EOF while parsing a value"));
            if (text_[pos_] == ']') return fail(error_at(pos_, "trailing comma"));
        }
    }
    mark_ = pos_;
    ++pos_;
    --depth_;
    tree_sizes.arrays[level].read(array.size());
    seal.close(out, array);
    return true;
}

bool Reader::build_object(Value& out, Duplicates duplicates) {
    Object& object = out.become_object();
    const auto level = static_cast<std::size_t>(depth_);
    object.reserve(tree_sizes.objects[level].hint());
    Seal seal;
    // Whether a key may repeat, told as the members are read: each key's print is compared with
    // those before it while it is at hand, and the object is merged only when two agree (or it
    // has more members than are printed here, which the merge checks itself). A bit per print,
    // picked by its mixed top bits, tells most keys apart from all those before at once; only a
    // key whose bit is taken is compared with each.
    constexpr std::size_t printed = 16;
    std::uint64_t prints[printed];
    std::uint64_t print_bits = 0;
    bool may_repeat = false;
    // The place in the text is kept in `pos` through the loop, and given to `pos_` only around the
    // steps that read it there: in `pos_` it was read back from memory after every call and every
    // number stored into the tree (which may alias it), each time on the path to the next token.
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = past_blanks(text_, pos_);
    const auto fault = [&](tl::unexpected<Error> error) {
        pos_ = pos;
        return fail(std::move(error));
    };
    if (pos >= size) return fault(eof_error("EOF while parsing an object"));
    if (data[pos] != '}') {
        if (data[pos] != '"') return fault(error_at(pos, "key must be a string"));
        for (;;) {
            const std::size_t key_start = pos;
            std::string_view key;
            if (!scan_string_at(pos, key)) return false;
            // Taken apart at once: read back whole from where the scan wrote it in two halves, the
            // view would wait for both stores to land before the key could be made.
            const char* const key_data = key.data();
            const std::size_t key_size = key.size();
            // Compact text has the colon right after the key.
            if (pos >= size || data[pos] != ':') [[unlikely]] {
                pos = past_blanks(text_, pos);
                if (pos >= size) return fault(eof_error("EOF while parsing an object"));
                if (data[pos] != ':') return fault(error_at(pos, "expected `:`"));
            }
            pos = past_blanks(text_, pos + 1);
            Value& value = object.emplace_back(std::string_view(key_data, key_size));
            seal.take_text(key_size);
            if (duplicates == Duplicates::merge && !may_repeat) {
                const std::size_t at = object.size() - 1;
                if (at < printed) {
                    // From the text where the key lies in it whole, eight bytes on: the copy just
                    // written would be read back before its stores have landed, which stalls.
                    const char* const raw = data + key_start + 1;
                    std::uint64_t head;
                    if (key_data == raw && size - (key_start + 1) >= sizeof head) std::memcpy(&head, raw, sizeof head);
                    else std::memcpy(&head, object[at].key.data(), sizeof head);
                    const std::uint64_t print = detail::key_print(head, key_size);
                    const std::uint64_t bit = std::uint64_t{1} << ((print * 0x9E3779B97F4A7C15u) >> 58);
                    if (print_bits & bit) {
                        for (std::size_t b = 0; b < at; ++b) may_repeat |= prints[b] == print;
                    }
                    print_bits |= bit;
                    prints[at] = print;
                } else {
                    may_repeat = true;
                }
            }
            // Numbers and texts, most members' values, are read here; containers and the rest
            // through `build`.
            if (pos < size && starts_number(data[pos])) {
                mark_ = pos;
                if (!build_number_at(pos, value)) return false;
            } else if (pos < size && data[pos] == '"') {
                mark_ = pos;
                std::string_view text;
                if (!scan_string_at(pos, text)) return false;
                value.become_string(text);
                seal.take_text(text.size());
            } else {
                pos_ = pos;
                mark_ = key_start;
                if (!build(value, duplicates)) return false;
                pos = pos_;
                seal.take(value);
            }
            pos = past_blanks(text_, pos);
            if (pos >= size) return fault(eof_error("EOF while parsing an object"));
            const char c = data[pos];
            if (c == '}') break;
            if (c != ',') return fault(error_at(pos, "expected `,` or `}`"));
            ++pos;
            // Compact text has the next key right after the comma.
            if (pos >= size || data[pos] != '"') [[unlikely]] {
                pos = past_blanks(text_, pos);
                if (pos >= size) return fault(eof_error("EOF while parsing an object"));
                if (data[pos] == '}') return fault(error_at(pos, "trailing comma"));
                if (data[pos] != '"') return fault(error_at(pos, "key must be a string"));
            }
        }
    }
    mark_ = pos;
    pos_ = pos + 1;
    --depth_;
    tree_sizes.objects[level].read(object.size());
    if (may_repeat) merge_duplicate_members(object);
    else seal.close(out, object.members_);
    return true;
}

// The tree is built in the result itself, which is returned whole: a tree built aside would be
// moved into the result, and from there into the caller's.
Result<Value> Reader::value(Duplicates duplicates) {
    Result<Value> out;
    if (!build(*out, duplicates)) out = take_failure();
    return out;
}

Result<std::string> Reader::describe_next() {
    ORVANE_TRY_BIND(const Kind kind, peek());
    const std::size_t saved = pos_;
    std::string account;
    switch (kind) {
        case Kind::array: return std::string("sequence");
        case Kind::object: return std::string("map");
        default: {
            ORVANE_TRY_BIND(const Value v, value());
            account = v.describe();
        }
    }
    pos_ = saved;
    return account;
}

Result<Value> parse(std::string_view text) {
    Reader reader(text);
    Result<Value> out = reader.value();
    if (out) {
        if (auto end = reader.finish(); !end) out = tl::unexpected(std::move(end.error()));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// ValueReader

tl::unexpected<Error> ValueReader::wrong_kind(std::string_view expected) const {
    return fail(text::invalid_type(current_->describe(), expected));
}

namespace {

// The value as a pair of numbers, each as a double.
bool pair_of(const Value& value, double& first, double& second) {
    const Array* pair = value.as_array();
    if (!pair || pair->size() != 2) return false;
    const Number* a = (*pair)[0].as_number();
    const Number* b = (*pair)[1].as_number();
    if (!a || !b) return false;
    first = a->as_double();
    second = b->as_double();
    return true;
}

}  // namespace

bool ValueReader::number_pair(double& first, double& second) const { return pair_of(*current_, first, second); }

bool ValueReader::number_pairs(std::vector<std::pair<double, double>>& out) const {
    const Array* list = current_->as_array();
    if (!list) return false;
    out.clear();
    out.reserve(list->size());
    for (const Value& element : *list) {
        double first = 0, second = 0;
        if (!pair_of(element, first, second)) return false;
        out.emplace_back(first, second);
    }
    return true;
}

Result<Value> ValueReader::value(Duplicates duplicates) {
    // Owned content is read once and then dropped, so its values may be taken.
    Value taken = owned_ ? std::move(*const_cast<Value*>(current_)) : *current_;
    if (duplicates == Duplicates::merge) return merge_duplicate_keys(std::move(taken));
    return taken;
}

tl::unexpected<Error> ValueReader::extra_elements(std::size_t fields_read) {
    const std::size_t length = top().container->as_array()->size();
    if (buffered_) return fail(text::invalid_length(length, text::elements_in_sequence(fields_read)));
    return fail(text::invalid_length(length, "fewer elements in array"));
}

}  // namespace platform::json
