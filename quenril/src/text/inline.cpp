#include "quenril/src/text/inline.hpp"

#include <algorithm>

namespace quenril {

std::string InlineState::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void InlineState::set_text(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::optional<ByteRange> InlineState::selection() const {
    std::lock_guard lock(mutex_);
    return selection_;
}

void InlineState::set_selection(std::optional<ByteRange> selection) {
    std::lock_guard lock(mutex_);
    selection_ = selection;
}

std::string InlineState::selected_text() const {
    std::lock_guard lock(mutex_);
    if (!selection_) return {};
    size_t start = std::min(selection_->start, text_.size());
    size_t end = std::clamp(selection_->end, start, text_.size());
    return text_.substr(start, end - start);
}

}  // namespace quenril
