#include "platform/ui/text_layout.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

bool TextLayout::layout(TextSystem& text_system, std::string_view text, std::span<const TextRun> runs, Pixels font_size,
                        Pixels line_height, std::optional<Pixels> wrap_width) {
    const bool same = text_system_ == &text_system && revision_ == text_system.revision() && text_ == text &&
                      std::equal(runs_.begin(), runs_.end(), runs.begin(), runs.end()) && font_size_ == font_size &&
                      line_height_ == line_height && wrap_width_ == wrap_width;
    if (same) return false;
    text_system_ = &text_system;
    revision_ = text_system.revision();
    text_.assign(text);
    runs_.assign(runs.begin(), runs.end());
    font_size_ = font_size;
    line_height_ = line_height;
    wrap_width_ = wrap_width;
    rows_ = text_system.shape_text(text_, font_size, runs_, wrap_width);
    return true;
}

Size<Pixels> TextLayout::size() const {
    Pixels width{};
    for (const auto& row : rows_) width = std::max(width, row.line.width);
    return {width, line_height_ * static_cast<float>(rows_.size())};
}

std::size_t TextLayout::row_of(std::size_t index) const {
    // The last row starting at or before the index.
    auto after = std::upper_bound(rows_.begin(), rows_.end(), index,
                                  [](std::size_t i, const WrappedRow& row) { return i < row.start; });
    return after == rows_.begin() ? 0 : static_cast<std::size_t>(after - rows_.begin() - 1);
}

std::optional<std::size_t> TextLayout::index_for_position(Point<Pixels> point) const {
    if (rows_.empty() || point.y < px(0) || line_height_ <= px(0)) return std::nullopt;
    const auto row = static_cast<std::size_t>(point.y.value / line_height_.value);
    if (row >= rows_.size()) return std::nullopt;
    const auto index = rows_[row].line.index_for_x(point.x);
    if (!index) return std::nullopt;
    return rows_[row].start + *index;
}

std::size_t TextLayout::closest_index_for_position(Point<Pixels> point) const {
    if (rows_.empty()) return 0;
    const float at = line_height_ > px(0) ? std::floor(point.y.value / line_height_.value) : 0.0f;
    const auto row = static_cast<std::size_t>(std::clamp(at, 0.0f, static_cast<float>(rows_.size() - 1)));
    const WrappedRow& r = rows_[row];
    return std::min(r.start + r.line.closest_index_for_x(point.x), r.end);
}

Point<Pixels> TextLayout::position_for_index(std::size_t index) const {
    if (rows_.empty()) return {};
    const std::size_t row = row_of(index);
    const WrappedRow& r = rows_[row];
    const std::size_t in_row = std::min(index, r.end) - r.start;
    return {r.line.x_for_index(in_row), line_height_ * static_cast<float>(row)};
}

void TextLayout::paint(Window& window, Point<Pixels> origin) const {
    if (rows_.empty() || line_height_ <= px(0)) return;
    const Bounds<Pixels> mask = window.content_mask().bounds;
    const float top = (mask.origin.y - origin.y).value / line_height_.value;
    const float bottom = (mask.origin.y + mask.size.height - origin.y).value / line_height_.value;
    const auto rows = static_cast<float>(rows_.size());
    const auto first = static_cast<std::size_t>(std::clamp(std::floor(top), 0.0f, rows));
    const auto end = static_cast<std::size_t>(std::clamp(std::ceil(bottom), 0.0f, rows));
    for (std::size_t row = first; row < end; ++row)
        paint_line(window, {origin.x, origin.y + line_height_ * static_cast<float>(row)}, line_height_, rows_[row].line);
}

}  // namespace platform::ui
