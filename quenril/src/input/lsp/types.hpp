// The language-service records the input exchanges with its providers, as plain structs of the
// members it reads, and the answer type every provider operation returns: a task of a result,
// its error a message that the input drops without showing (an error counts as no answer).
// Positions are (line, character), the character counting Unicode scalar values.
#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

#include "platform/ui/task.hpp"
#include "quenril/src/input/rope_ext.hpp"

namespace quenril::input::lsp {

template <typename T>
using Answer = platform::ui::Task<tl::expected<T, std::string>>;

struct Range {
    Position start;
    Position end;
    friend bool operator==(const Range&, const Range&) = default;
};

// Text with a kind ("markdown", "plaintext"); the input shows every value as Markdown.
struct MarkupContent {
    std::string kind;
    std::string value;
};

// The byte offsets of a range in `text`.
inline quenril::Range byte_range(const Rope& text, const Range& range) {
    return {RopeExt::position_to_offset(text, range.start), RopeExt::position_to_offset(text, range.end)};
}

}  // namespace quenril::input::lsp
