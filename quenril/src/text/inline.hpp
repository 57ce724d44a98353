// The state shared between a piece of displayed inline text and the element that draws it:
// the text it laid out and the selected part of it.
//
// Documents are built on a background thread and then drawn on the UI thread, so every access
// takes the state's lock. The lock is held only for the access itself.
#pragma once

#include "quenril/src/highlighter/highlighter.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quenril {

class InlineState {
public:
    // The text and its revision, read together.
    struct Snapshot {
        std::shared_ptr<const std::string> text;
        std::uint64_t revision = 0;
    };

    InlineState();
    explicit InlineState(std::string text);

    std::string text() const;
    // The text without a copy of it: the string is never changed, a new text replaces it.
    Snapshot snapshot() const;
    // Unique in the process: a new text gets a new revision; setting an equal text keeps it.
    std::uint64_t revision() const;
    void set_text(std::string text);
    std::optional<ByteRange> selection() const;
    void set_selection(std::optional<ByteRange> selection);
    // The selected bytes of the text (the range clamped to it); empty without a selection.
    std::string selected_text() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> text_;
    std::uint64_t revision_;
    std::optional<ByteRange> selection_;
};

using InlineStateHandle = std::shared_ptr<InlineState>;

inline InlineStateHandle fresh_inline_state() { return std::make_shared<InlineState>(); }

}  // namespace quenril
