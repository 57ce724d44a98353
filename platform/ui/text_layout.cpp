#include "platform/ui/text_layout.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

namespace {
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
}  // namespace

bool TextLayout::layout(TextSystem& text_system, std::string_view text, std::span<const TextRun> runs, Pixels font_size,
                        Pixels line_height, std::optional<Pixels> width, std::optional<std::uint64_t> content_version,
                        LineFit fit) {
    // Without a width, both fits keep each line whole on one row.
    if (!width) fit = LineFit::Wrap;
    const bool same_content = (content_version && content_version == content_version_) ||
                              (text_ == text && std::equal(runs_.begin(), runs_.end(), runs.begin(), runs.end()));
    const bool same_text = text_system_ == &text_system && revision_ == text_system.revision() && font_size_ == font_size &&
                           line_height_ == line_height && same_content;
    content_version_ = content_version;
    if (!same_text) {
        text_system_ = &text_system;
        revision_ = text_system.revision();
        text_.assign(text);
        runs_.assign(runs.begin(), runs.end());
        font_size_ = font_size;
        line_height_ = line_height;
        wrapped_.assign(1, Wrapped{});
        current_ = 0;
    } else {
        for (std::size_t i = 0; i < wrapped_.size(); ++i) {
            if (wrapped_[i].width != width || wrapped_[i].fit != fit) continue;
            wrapped_[i].used = ++uses_;
            current_ = i;
            return false;
        }
        // A width not kept: a free slot, else the one used longest ago.
        if (wrapped_.size() < kWidthsKept) {
            wrapped_.emplace_back();
            current_ = wrapped_.size() - 1;
        } else {
            current_ =
                static_cast<std::size_t>(std::min_element(wrapped_.begin(), wrapped_.end(),
                                                          [](const Wrapped& a, const Wrapped& b) { return a.used < b.used; }) -
                                         wrapped_.begin());
        }
    }
    Wrapped& entry = wrapped_[current_];
    entry.width = width;
    entry.fit = fit;
    entry.used = ++uses_;
    // Rows that no width cut (each a whole line) are what either fit gives at any width they fit
    // in: the flex layout's max-content probe, or the measure before a slightly wider paint,
    // usually answers the final width.
    if (width) {
        for (const Wrapped& other : wrapped_) {
            if (&other == &entry || other.cut || other.used == 0) continue;
            if (other.width_of_rows <= *width) {
                entry.rows = other.rows;
                entry.width_of_rows = other.width_of_rows;
                entry.cut = false;
                return false;
            }
        }
    }
    const bool truncate = fit == LineFit::Truncate;
    std::vector<WrappedRow> rows = text_system.shape_text(text_, font_size, runs_, truncate ? std::nullopt : width);
    entry.width_of_rows = Pixels{};
    entry.cut = false;
    for (WrappedRow& row : rows) {
        if (truncate && cut_row(text_system, row, text_, runs_, font_size, *width, false, kEllipsis)) entry.cut = true;
        entry.width_of_rows = std::max(entry.width_of_rows, row.line.width);
        entry.cut = entry.cut || (row.end < text_.size() && text_[row.end] != '\n');
    }
    entry.rows = std::make_shared<const std::vector<WrappedRow>>(std::move(rows));
    return true;
}

std::size_t TextLayout::row_of(std::size_t index) const {
    // The last row starting at or before the index.
    auto after =
        std::upper_bound(rows().begin(), rows().end(), index, [](std::size_t i, const WrappedRow& row) { return i < row.start; });
    return after == rows().begin() ? 0 : static_cast<std::size_t>(after - rows().begin() - 1);
}

// A cut row's line shows the bytes of its range up to the cut, then the "…" standing for the rest:
// an index in its line past the cut is on the "…", and the line's end is the row's.
namespace {

std::size_t index_in_text(const WrappedRow& r, std::size_t in_line) {
    if (r.cut && in_line > *r.cut) return in_line >= r.line.len() ? r.end : r.start + *r.cut;
    return std::min(r.start + in_line, r.end);
}

}  // namespace

std::optional<std::size_t> TextLayout::index_for_position(Point<Pixels> point) const {
    if (rows().empty() || point.y < px(0) || line_height_ <= px(0)) return std::nullopt;
    const auto row = static_cast<std::size_t>(point.y.value / line_height_.value);
    if (row >= rows().size()) return std::nullopt;
    const WrappedRow& r = rows()[row];
    const auto index = r.line.index_for_x(point.x);
    if (!index) return std::nullopt;
    // A glyph's index is where it starts: on the "…", the first byte it stands for.
    return r.cut && *index >= *r.cut ? r.start + *r.cut : std::min(r.start + *index, r.end);
}

std::size_t TextLayout::closest_index_for_position(Point<Pixels> point) const {
    if (rows().empty()) return 0;
    const float at = line_height_ > px(0) ? std::floor(point.y.value / line_height_.value) : 0.0f;
    const auto row = static_cast<std::size_t>(std::clamp(at, 0.0f, static_cast<float>(rows().size() - 1)));
    const WrappedRow& r = rows()[row];
    return index_in_text(r, r.line.closest_index_for_x(point.x));
}

Point<Pixels> TextLayout::position_for_index(std::size_t index) const {
    if (rows().empty()) return {};
    const std::size_t row = row_of(index);
    const WrappedRow& r = rows()[row];
    std::size_t in_line = std::min(index, r.end) - r.start;
    // Past the cut, the "…"; the row's end, the line's.
    if (r.cut && in_line > *r.cut) in_line = index >= r.end ? r.line.len() : *r.cut;
    return {r.line.x_for_index(in_line), line_height_ * static_cast<float>(row)};
}

void TextLayout::paint(Window& window, Point<Pixels> origin) const {
    const std::vector<WrappedRow>& rows = this->rows();
    if (rows.empty() || line_height_ <= px(0)) return;
    const Bounds<Pixels> mask = window.content_mask().bounds;
    const float top = (mask.origin.y - origin.y).value / line_height_.value;
    const float bottom = (mask.origin.y + mask.size.height - origin.y).value / line_height_.value;
    const auto count = static_cast<float>(rows.size());
    const auto first = static_cast<std::size_t>(std::clamp(std::floor(top), 0.0f, count));
    const auto end = static_cast<std::size_t>(std::clamp(std::ceil(bottom), 0.0f, count));
    for (std::size_t row = first; row < end; ++row) {
        // A row that starts where the one painted before ends goes on with its line.
        const RowPlace start = row > first && rows[row - 1].end == rows[row].start ? RowPlace::Wrapped : RowPlace::Start;
        paint_line(window, {origin.x, origin.y + line_height_ * static_cast<float>(row)}, line_height_, rows[row].line, start);
    }
}

}  // namespace platform::ui
