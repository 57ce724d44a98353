// The state shared between a piece of displayed inline text and the element that draws it:
// the text it laid out and the selected part of it.
//
// Documents are built on a background thread and then drawn on the UI thread, so every access
// takes the state's lock. The lock is held only for the access itself.
#pragma once

#include "quenril/src/highlighter/highlighter.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quenril {

class InlineState {
public:
    InlineState() = default;
    explicit InlineState(std::string text) : text_(std::move(text)) {}

    std::string text() const;
    void set_text(std::string text);
    std::optional<ByteRange> selection() const;
    void set_selection(std::optional<ByteRange> selection);
    // The selected bytes of the text (the range clamped to it); empty without a selection.
    std::string selected_text() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
    std::optional<ByteRange> selection_;
};

using InlineStateHandle = std::shared_ptr<InlineState>;

inline InlineStateHandle fresh_inline_state() { return std::make_shared<InlineState>(); }

}  // namespace quenril
