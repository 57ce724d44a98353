// Multi-pattern byte search: finds every non-overlapping occurrence of a set of patterns in one
// pass, scanning left to right and reporting each match as soon as it ends (the search then
// starts afresh after it). Text may arrive in pieces (a rope's chunks) through `Stream`.
//
// The automaton is a table with one row per trie state and one column per byte class (the
// distinct bytes of the patterns plus one for all others), so a step is one lookup. ASCII case
// folding, when asked for, folds only A-Z and a-z; every other byte matches itself.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

struct AhoCorasickMatch {
    std::size_t pattern = 0;  // index into the patterns the automaton was built from
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const AhoCorasickMatch&, const AhoCorasickMatch&) = default;
};

struct AhoCorasickOptions {
    bool ascii_case_insensitive = false;
};

class AhoCorasick {
public:
    // The most table cells an automaton may hold (states times byte classes): 64 MiB.
    static constexpr std::size_t max_table_cells = std::size_t{1} << 24;

    // Fails on an empty pattern and on patterns whose table would pass `max_table_cells`.
    static tl::expected<AhoCorasick, std::string> build(const std::vector<std::string>& patterns,
                                                        AhoCorasickOptions options = {});

    std::size_t pattern_count() const { return pattern_lengths_.size(); }

    // A search over text given in consecutive pieces; offsets count from the first piece.
    class Stream {
    public:
        explicit Stream(const AhoCorasick& automaton) : automaton_(&automaton) {}

        template <typename OnMatch>
        void feed(std::string_view piece, OnMatch&& on_match) {
            const AhoCorasick& a = *automaton_;
            const char* p = piece.data();
            const char* const end = p + piece.size();
            while (p < end) {
                // At the root only a byte that starts a pattern moves on: memchr finds the next
                // one far faster than stepping the table through the bytes between.
                if (state_ == 0 && a.start_byte_count_ <= kMaxStartBytes) {
                    const char* next = a.next_start(p, end);
                    offset_ += static_cast<std::size_t>(next - p);
                    p = next;
                    if (p == end) break;
                }
                state_ = a.table_[state_ * a.class_count_ + a.byte_class_[static_cast<unsigned char>(*p)]];
                ++p;
                ++offset_;
                const std::int32_t pattern = a.output_[state_];
                if (pattern >= 0) {
                    const auto index = static_cast<std::size_t>(pattern);
                    on_match(AhoCorasickMatch{index, offset_ - a.pattern_lengths_[index], offset_});
                    state_ = 0;
                }
            }
        }

    private:
        const AhoCorasick* automaton_;
        std::uint32_t state_ = 0;
        std::size_t offset_ = 0;
    };

    std::vector<AhoCorasickMatch> find_all(std::string_view text) const;

private:
    AhoCorasick() = default;

    // The first byte of a pattern at or after `p` (`end` when none), for up to two start bytes.
    const char* next_start(const char* p, const char* end) const {
        if (start_byte_count_ == 0) return end;
        const void* one = std::memchr(p, start_bytes_[0], static_cast<std::size_t>(end - p));
        const char* first = one ? static_cast<const char*>(one) : end;
        if (start_byte_count_ == 1) return first;
        const void* two = std::memchr(p, start_bytes_[1], static_cast<std::size_t>(first - p));
        return two ? static_cast<const char*>(two) : first;
    }

    static constexpr std::size_t kMaxStartBytes = 2;
    // The bytes that leave the root; more than kMaxStartBytes (or a pattern that matches at the
    // root) turns the skip off.
    std::array<unsigned char, kMaxStartBytes> start_bytes_{};
    std::size_t start_byte_count_ = kMaxStartBytes + 1;

    std::array<std::uint16_t, 256> byte_class_{};
    std::size_t class_count_ = 1;
    std::vector<std::uint32_t> table_;    // next state, by state * class_count_ + class
    std::vector<std::int32_t> output_;    // pattern that ends at a state, or -1
    std::vector<std::size_t> pattern_lengths_;
};

}  // namespace platform::text
