#include "platform/text/aho_corasick.hpp"

#include <fmt/format.h>

#include <deque>

namespace platform::text {

namespace {

unsigned char fold(unsigned char byte, bool ascii_case_insensitive) {
    return ascii_case_insensitive && byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

constexpr std::uint32_t kNone = UINT32_MAX;

}  // namespace

tl::expected<AhoCorasick, std::string> AhoCorasick::build(const std::vector<std::string>& patterns, AhoCorasickOptions options) {
    AhoCorasick automaton;
    const bool fold_case = options.ascii_case_insensitive;

    // Byte classes: class 0 stands for every byte no pattern holds.
    std::array<bool, 256> used{};
    std::size_t total = 0;
    for (const auto& pattern : patterns) {
        if (pattern.empty()) return tl::unexpected(std::string("a search pattern is empty"));
        for (const char ch : pattern) used[fold(static_cast<unsigned char>(ch), fold_case)] = true;
        total += pattern.size();
    }
    std::uint16_t next_class = 1;
    std::array<std::uint16_t, 256> folded_class{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (used[byte]) folded_class[byte] = next_class++;
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        automaton.byte_class_[byte] = folded_class[fold(static_cast<unsigned char>(byte), fold_case)];
    }
    automaton.class_count_ = next_class;
    const std::size_t classes = automaton.class_count_;
    // A byte used by a pattern may leave class 0 empty; it costs one column and keeps lookups simple.
    if ((total + 1) * classes > max_table_cells) {
        return tl::unexpected(fmt::format("the search patterns are too long ({} bytes)", total));
    }

    // The trie, in the table itself; kNone marks a missing edge until failure links fill it.
    auto& table = automaton.table_;
    auto& output = automaton.output_;
    table.assign(classes, kNone);
    output.assign(1, -1);
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        std::uint32_t state = 0;
        for (const char ch : patterns[index]) {
            const std::size_t cell = state * classes + automaton.byte_class_[static_cast<unsigned char>(ch)];
            if (table[cell] == kNone) {
                table[cell] = static_cast<std::uint32_t>(output.size());
                table.resize(table.size() + classes, kNone);
                output.push_back(-1);
            }
            state = table[cell];
        }
        if (output[state] < 0) output[state] = static_cast<std::int32_t>(index);
        automaton.pattern_lengths_.push_back(patterns[index].size());
    }

    // Breadth first, every missing edge takes the edge of the state's failure link, which lies
    // nearer the root and is therefore complete already.
    std::vector<std::uint32_t> failure(output.size(), 0);
    std::deque<std::uint32_t> queue;
    for (std::size_t c = 0; c < classes; ++c) {
        if (table[c] == kNone) {
            table[c] = 0;
        } else {
            queue.push_back(table[c]);
        }
    }
    while (!queue.empty()) {
        const std::uint32_t state = queue.front();
        queue.pop_front();
        for (std::size_t c = 0; c < classes; ++c) {
            std::uint32_t& edge = table[state * classes + c];
            const std::uint32_t fallback = table[failure[state] * classes + c];
            if (edge == kNone) {
                edge = fallback;
                continue;
            }
            failure[edge] = fallback;
            // A pattern that ends at the failure state also ends here (a suffix of this path).
            if (output[edge] < 0) output[edge] = output[fallback];
            queue.push_back(edge);
        }
    }
    if (output[0] < 0) {
        automaton.start_byte_count_ = 0;
        for (std::size_t b = 0; b < 256 && automaton.start_byte_count_ <= kMaxStartBytes; ++b) {
            if (table[automaton.byte_class_[b]] == 0) continue;
            if (automaton.start_byte_count_ < kMaxStartBytes)
                automaton.start_bytes_[automaton.start_byte_count_] = static_cast<unsigned char>(b);
            ++automaton.start_byte_count_;
        }
    }
    return automaton;
}

std::vector<AhoCorasickMatch> AhoCorasick::find_all(std::string_view text) const {
    std::vector<AhoCorasickMatch> matches;
    Stream stream(*this);
    stream.feed(text, [&](const AhoCorasickMatch& match) { matches.push_back(match); });
    return matches;
}

}  // namespace platform::text
