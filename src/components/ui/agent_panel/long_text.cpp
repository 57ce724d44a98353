/*
 * Wraps a text into rows and paints just the rows inside the visible part of the element. The
 * element hands the layout its text, font and width when it is measured and again when it is
 * painted, and the layout decides from what it remembers whether to wrap the added bytes or the
 * whole text. A line owns a run of row starts, and the last line's run ends the list, so only that
 * line can be wrapped again. Heights and rows are meaningful after an update.
 */
#include "src/components/ui/agent_panel/long_text.hpp"

#include "platform/ui/window.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::Pixels;
using pui::px;

// ---- Layout ----

void LongTextLayout::update(std::string_view text, const Look& look, pui::TextSystem& text_system) {
    bytes_wrapped_last_update_ = 0;
    // Growth is told by the address and length alone, so the check costs the same for any length.
    // A string that moved its buffer as it grew, a shorter text or a new width all start over.
    const bool grown = look_ && *look_ == look && text_system_ == &text_system &&
                       text_system.revision() == text_system_revision_ && text.data() == text_.data() &&
                       text.size() >= text_.size();
    if (!grown) {
        start_over(look, text_system);
        text_ = text;
        extend(0);
    } else if (text.size() > text_.size()) {
        // Read before `text_` is replaced: `extend` needs the place where the open line used to
        // end.
        const std::size_t old_end = text_.size();
        text_ = text;
        extend(old_end);
    }
}

void LongTextLayout::start_over(const Look& look, pui::TextSystem& text_system) {
    if (!wrapper_ || !look_ || look_->font != look.font || look_->font_size != look.font_size || text_system_ != &text_system) {
        wrapper_ = std::make_unique<pui::LineWrapper>(text_system, look.font, look.font_size);
    }
    look_ = look;
    text_system_ = &text_system;
    text_system_revision_ = text_system.revision();
    // One empty open line at the top, so that `extend` has a last line to add to even for an empty
    // text.
    lines_.assign(1, Line{});
    row_starts_.clear();
}

void LongTextLayout::extend(std::size_t old_end) {
    // The open last line takes what came, up to its line feed if one came; every line feed
    // closes a line and opens the next.
    for (std::size_t at = old_end;;) {
        const std::size_t feed = text_.find('\n', at);
        Line& open = lines_.back();
        const std::size_t last_row = open.rows > 0 ? open.rows - 1 : 0;
        if (feed == std::string_view::npos) {
            open.end = text_.size();
            wrap_line(open, look_->last_line_reserve, last_row);
            return;
        }
        open.end = feed;
        // Closed, it no longer keeps room for the cursor: wrapped again at the full width.
        wrap_line(open, px(0), look_->last_line_reserve > px(0) ? 0 : last_row);
        Line next;
        next.start = feed + 1;
        next.end = feed + 1;
        next.first_row = row_starts_.size();
        // Needs the closed line's final row count, so it follows the wrap. With rows of 20 px, a
        // line of two rows at 0 puts the next at 42, and a blank one at 0 puts it at 10.
        next.top = open.top + line_height_of(open) + kLineGap;
        // `open` refers into this vector and may dangle from here on; the next round takes the
        // last line anew.
        lines_.push_back(next);
        at = feed + 1;
    }
}

void LongTextLayout::wrap_line(Line& line, Pixels reserve, std::size_t resume_row) {
    // Read before the cut below, which drops the resumed row's own start as well. In a line whose
    // rows start at 100, 180 and 260, resuming at row 2 wraps from 260 and keeps the first two.
    const std::size_t from = resume_row == 0 ? line.start : row_starts_[line.first_row + resume_row];
    row_starts_.resize(line.first_row + resume_row);
    const Pixels width = std::max(look_->width - reserve, px(1));
    wrapper_->wrap_line(text_.substr(from, line.end - from), width, scratch_);
    // The wrapper counts from the piece it was given, so its starts are moved to places in the
    // whole text.
    for (const std::size_t start : scratch_) row_starts_.push_back(from + start);
    bytes_wrapped_last_update_ += line.end - from;
    line.rows = row_starts_.size() - line.first_row;
    // An empty line is a gap, unless it is the last one and keeps a row for the cursor.
    if (line.start == line.end && reserve <= px(0)) {
        row_starts_.resize(line.first_row);
        line.rows = 0;
    }
}

Pixels LongTextLayout::line_height_of(const Line& line) const {
    return line.rows == 0 ? kBlankLineHeight : look_->line_height * static_cast<float>(line.rows);
}

Pixels LongTextLayout::height() const {
    if (lines_.empty()) return px(0);
    return lines_.back().top + line_height_of(lines_.back());
}

std::vector<LongTextLayout::Row> LongTextLayout::rows_between(Pixels top, Pixels bottom) const {
    std::vector<Row> rows;
    if (lines_.empty() || !(bottom > top)) return rows;
    const Pixels row_height = look_->line_height;
    // The first line that ends below `top`.
    auto line =
        std::partition_point(lines_.begin(), lines_.end(), [&](const Line& l) { return l.top + line_height_of(l) <= top; });
    for (; line != lines_.end() && line->top < bottom; ++line) {
        if (line->rows == 0) continue;
        // Rows wholly above `top` are skipped by division. For a line at 42 with rows of 20 px and
        // `top` at 90, 48 / 20 gives row 2, which spans 82 to 102; a line that begins below `top`
        // gives a negative number and starts at row 0.
        const float skipped = std::floor((top - line->top).value / row_height.value);
        std::size_t r = skipped > 0 ? static_cast<std::size_t>(skipped) : 0;
        for (; r < line->rows; ++r) {
            const Pixels row_top = line->top + row_height * static_cast<float>(r);
            if (!(row_top < bottom)) break;
            const std::size_t start = row_starts_[line->first_row + r];
            const std::size_t end = r + 1 < line->rows ? row_starts_[line->first_row + r + 1] : line->end;
            const bool last = std::next(line) == lines_.end() && r + 1 == line->rows;
            rows.push_back({start, end, row_top, last});
        }
    }
    return rows;
}

// ---- Element ----

pui::LayoutId LongText::request_layout(pui::Window& window, pui::App&) {
    const pui::TextStyle& style = window.text_style();
    text_system_ = &window.text_system();
    look_.font = pui::font_for(style);
    look_.font_size = style.font_size_px(window.rem_size());
    look_.line_height = style.line_height_px(window.rem_size());
    color_ = style.color;
    const pui::TextRun run = pui::text_run_for(style, cursor_.size());
    if (!cursor_.empty()) {
        look_.last_line_reserve =
            text_system_->shape_line(cursor_, look_.font_size, std::span<const pui::TextRun>(&run, 1)).width;
    }
    ascent_ = look_.font_size * 0.8f;
    descent_ = look_.font_size * 0.2f;
    if (const auto [a, d] = window.line_metrics(look_.font_size, std::span<const pui::TextRun>(&run, 1)); a > px(0)) {
        ascent_ = a;
        descent_ = d;
    }
    // Alive until the frame's layout is done; elements do not move once they have asked for it.
    return window.request_measured_layout(
        [this](pui::Size<std::optional<Pixels>> known, pui::Size<pui::AvailableSpace> available) -> pui::Size<Pixels> {
            std::optional<Pixels> width = known.width;
            if (!width && available.width.kind == pui::AvailableSpace::Kind::Definite) width = px(available.width.value);
            // Asked for its natural width, it has none of its own: it takes what it is given.
            if (!width) return {px(0), layout_->height()};
            look_.width = *width;
            layout_->update(text_, look_, *text_system_);
            return {*width, layout_->height()};
        });
}

void LongText::paint(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App&) {
    // The final width can differ from the one measured last. When nothing differs, this update
    // wraps nothing.
    look_.width = bounds.size.width;
    layout_->update(text_, look_, *text_system_);
    const pui::Bounds<Pixels> shown = bounds.intersect(window.content_mask().bounds);
    if (shown.is_empty()) return;
    // Centres the glyphs in the row: a line height of 20 with ascent 12 and descent 3 puts the
    // baseline 2.5 + 12 = 14.5 below the row's top.
    const Pixels baseline = (look_.line_height - (ascent_ + descent_)) / 2.0f + ascent_;
    std::optional<std::size_t> end_before;  // where the row painted before ends
    for (const auto& row : layout_->rows_between(shown.top() - bounds.top(), shown.bottom() - bounds.top())) {
        std::string piece(text_.substr(row.start, row.end - row.start));
        if (row.last) piece += cursor_;
        if (piece.empty()) continue;
        // A row that starts where the one before ends goes on with its line (the line feed is in no row).
        const auto start = end_before == row.start ? pui::RowPlace::Wrapped : pui::RowPlace::Start;
        window.paint_glyph_run(pui::GlyphRun{{bounds.origin.x, bounds.top() + row.top + baseline},
                                             std::move(piece),
                                             look_.font,
                                             look_.font_size,
                                             color_,
                                             {},
                                             start});
        end_before = row.end;
    }
}

}  // namespace orvane::ui
