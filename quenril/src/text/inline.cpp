/*
 * Guards a string, its revision and a selection with one mutex. Since a change swaps the string
 * pointer, a snapshot taken earlier stays valid and unchanged.
 */
#include "quenril/src/text/inline.hpp"

#include <algorithm>
#include <atomic>

namespace quenril {

namespace {

// Starts at 1, so no state has the 0 of a default Snapshot. Relaxed order is enough because only
// uniqueness matters.
std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// One shared string keeps `text_` non-null without an allocation per empty state.
const std::shared_ptr<const std::string>& empty_text() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}

}  // namespace

InlineState::InlineState() : text_(empty_text()), revision_(next_revision()) {}

InlineState::InlineState(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text))), revision_(next_revision()) {}

std::string InlineState::text() const {
    std::lock_guard lock(mutex_);
    return *text_;
}

InlineState::Snapshot InlineState::snapshot() const {
    std::lock_guard lock(mutex_);
    return {text_, revision_};
}

std::uint64_t InlineState::revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
}

void InlineState::set_text(std::string text) {
    std::lock_guard lock(mutex_);
    if (*text_ == text) return;
    text_ = std::make_shared<const std::string>(std::move(text));
    revision_ = next_revision();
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
    // The selection may outlast a longer text. With 5 bytes, {3, 9} gives bytes 3 to 5 and {7, 9}
    // gives nothing.
    size_t start = std::min(selection_->start, text_->size());
    size_t end = std::clamp(selection_->end, start, text_->size());
    return text_->substr(start, end - start);
}

}  // namespace quenril
