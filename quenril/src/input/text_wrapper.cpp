/*
 * Splits a text into lines and display rows, and maps byte offsets to rows and back. Every change
 * of text, width or font ends in `lines_`, and `row_index_` and `row_count_` have to follow each
 * change in a line's row count, because the lookups go through them. Large changes leave one-row
 * lines listed in `pending_`, which later calls wrap piece by piece. Offsets are resolved against
 * the copy in `text_`, so an edit must be reported before positions in the new text are looked up.
 * The free functions at the end work on shaped rows alone.
 */
#include "quenril/src/input/text_wrapper.hpp"

#include <algorithm>
#include <cstring>

namespace quenril::input {

namespace pui = platform::ui;

TextWrapper::TextWrapper(pui::TextSystem& text_system, pui::Font font, pui::Pixels font_size)
    : text_system_(&text_system), font_(std::move(font)), font_size_(font_size) {}

// Builds the measuring object on first use and again once the font or size differs from the
// current one, so the setters need not touch it. The reference holds only until the next rebuild.
pui::LineWrapper& TextWrapper::line_wrapper() {
    if (!line_wrapper_ || !(line_wrapper_->font() == font_) || line_wrapper_->font_size() != font_size_)
        line_wrapper_ = std::make_unique<pui::LineWrapper>(*text_system_, font_, font_size_);
    return *line_wrapper_;
}

bool TextWrapper::set_wrap_width(std::optional<pui::Pixels> width) {
    if (width == wrap_width_) return false;
    wrap_width_ = width;
    return rewrap_all();
}

bool TextWrapper::set_font(const pui::Font& font, pui::Pixels font_size) {
    if (font == font_ && font_size == font_size_) return false;
    font_ = font;
    font_size_ = font_size;
    // Without a wrap width every line is one row whatever the font.
    if (!wrap_width_) return false;
    return rewrap_all();
}

bool TextWrapper::rewrap_all() {
    // Every line is about to be redone or queued again, so the old ranges must not survive into
    // `update_lines`, which would carry them over.
    pending_.clear();
    if (wrap_width_ && text_.len() > kWrapAtOnceBytes) {
        // A long text is wrapped lazily: its lines, known already, go back to one row each
        // until they are wrapped again, without reading the text.
        for (LineItem& line : lines_) {
            // Only the row split is dropped: line lengths do not depend on width or font, so `len`
            // and `longest_line_` stay valid.
            line.rows.resize(1);
            line.rows.front() = Range{0, line.len};
        }
        pending_.push_back(Range{0, lines_.size()});
        rebuild_row_index();
        return true;
    }
    // `update_lines` assigns its argument to `text_`, so it is given a separate copy rather than a
    // reference to the member itself.
    const Rope text = text_;
    update_lines(text, Range{0, text.len()}, text.len());
    return true;
}

void TextWrapper::rewrap(const Rope& text) {
    // Every font and width change rewraps the text held, so its rows are current: nothing to redo.
    if (text == text_) return;
    update_lines(text, Range{0, text_.len()}, text.len());
}

LineItem TextWrapper::wrap_line(std::string_view line) {
    LineItem item{line.size(), {}};
    if (wrap_width_ && !line.empty()) {
        // `row_starts_` receives the byte offset at which each row begins. For a 12-byte line,
        // starts 0, 5, 9 become the rows 0..5, 5..9 and 9..12.
        line_wrapper().wrap_line(line, *wrap_width_, row_starts_);
        for (std::size_t r = 0; r < row_starts_.size(); ++r) {
            const std::size_t start = row_starts_[r];
            // A start at or past the line's end would make an empty extra row, so it is dropped;
            // the row before it already ends at the line's size.
            if (r > 0 && start >= line.size()) break;
            const std::size_t end = r + 1 < row_starts_.size() ? std::min(row_starts_[r + 1], line.size()) : line.size();
            item.rows.push_back({start, end});
        }
    }
    // Unwrapped and empty lines get one row covering everything. Lookups take `rows.size() - 1`
    // and count on at least one row per line.
    if (item.rows.empty()) item.rows.push_back({0, line.size()});
    return item;
}

void TextWrapper::wrap_line_at(std::size_t line) {
    LineItem item = wrap_line(RopeExt::line_text(text_, line));
    // The index is adjusted first, while `lines_` still holds the old row count to subtract.
    add_rows(line, item.rows.size(), lines_[line].rows.size());
    lines_[line] = std::move(item);
}

bool TextWrapper::wrap_lines(std::size_t from, std::size_t to) {
    bool any = false;
    std::vector<Range> left;
    for (const Range range : pending_) {
        const std::size_t a = std::max(range.start, from), b = std::min(range.end, to);
        if (a >= b) {
            left.push_back(range);
            continue;
        }
        any = true;
        for (std::size_t line = a; line < b; ++line) wrap_line_at(line);
        if (range.start < a) left.push_back({range.start, a});
        if (b < range.end) left.push_back({b, range.end});
    }
    pending_ = std::move(left);
    return any;
}

std::ptrdiff_t TextWrapper::wrap_slice(std::size_t bytes, std::size_t anchor) {
    std::ptrdiff_t moved = 0;
    std::size_t done = 0;
    while (!pending_.empty() && done < bytes) {
        Range& range = pending_.front();
        // Taking the line off the front of the range before wrapping it is what makes the loop
        // advance; a range used up is erased below, so no empty range stays in `pending_`.
        const std::size_t line = range.start++;
        const std::size_t before = lines_[line].rows.size();
        wrap_line_at(line);
        // The extra byte stands for the line feed, so a run of empty lines uses up the budget too.
        // The budget is checked between lines, so a single long line may exceed it.
        done += lines_[line].len + 1;
        if (line < anchor) moved += static_cast<std::ptrdiff_t>(lines_[line].rows.size()) - static_cast<std::ptrdiff_t>(before);
        if (range.start == range.end) pending_.erase(pending_.begin());
    }
    return moved;
}

// Only the size of the inserted text matters, as the changed lines are read from `text` itself.
void TextWrapper::update(const Rope& text, Range range, std::string_view new_text) { update_lines(text, range, new_text.size()); }

// The lines of bytes from..to of `text` (whole lines), one row each: their lengths are all that is
// needed, so the text is read where it lies, chunk by chunk, not copied.
std::vector<LineItem> TextWrapper::unwrapped_lines(const Rope& text, std::size_t from, std::size_t to, std::size_t first_line) {
    std::vector<LineItem> items;
    items.reserve(text.line_of_offset(to) - text.line_of_offset(from) + 1);
    std::size_t line_length = 0;
    // Closes the line being measured. Its row number is `first_line` plus the items already
    // pushed, so the longest-line check has to come before the push.
    const auto end_line = [&] {
        if (line_length > longest_line_.len) longest_line_ = {first_line + items.size(), line_length};
        items.push_back(LineItem{line_length, {Range{0, line_length}}});
        line_length = 0;
    };
    platform::rope::ChunkWalk walk(text, from);
    while (const auto chunk = walk.next()) {
        if (chunk->start >= to) break;
        // Clips the chunk to from..to, since the first and last chunks may reach beyond the wanted
        // lines.
        const std::size_t a = std::max(from, chunk->start) - chunk->start;
        const std::string_view part = chunk->text.substr(a, std::min(chunk->text.size(), to - chunk->start) - a);
        std::size_t at = 0;
        while (const void* hit = std::memchr(part.data() + at, '\n', part.size() - at)) {
            const auto nl = static_cast<std::size_t>(static_cast<const char*>(hit) - part.data());
            line_length += nl - at;
            end_line();
            at = nl + 1;
        }
        // A line may run over a chunk's edge, so the remainder is carried along. Chunks "ab\ncd"
        // and "e\nf" give the lengths 2, 3 and 1.
        line_length += part.size() - at;
    }
    // The last line has no line feed within the range, so it is closed here. Even an empty range
    // therefore yields one item.
    end_line();
    return items;
}

// Replaces the items of the old lines touched by `range` with items for the lines now in their
// place. `text_` must remain the old text until the old line numbers are taken, and `items` must
// be complete before `pending_` and `lines_` are moved to match.
void TextWrapper::update_lines(const Rope& text, Range range, std::size_t inserted) {
    const std::size_t last_item = lines_.empty() ? 0 : lines_.size() - 1;
    const std::size_t first_old = std::min(RopeExt::offset_to_point(text_, range.start).row, last_item);
    const std::size_t last_old = std::min(RopeExt::offset_to_point(text_, range.end).row, last_item);
    if (longest_line_.row >= first_old && longest_line_.row <= last_old) longest_line_ = {};

    const std::size_t first_new = RopeExt::offset_to_point(text, range.start).row;
    const std::size_t from = RopeExt::line_start_offset(text, first_new);
    // The range is widened to whole lines, from the start of the line where the edit begins to the
    // end of the one where the inserted bytes end, because a changed byte can move every break in
    // its line.
    const std::size_t to =
        std::max(from, RopeExt::line_end_offset(text, RopeExt::offset_to_point(text, range.start + inserted).row));

    // Long changed lines keep one row each until wrapped.
    const bool later = wrap_width_ && to - from > kWrapAtOnceBytes;
    std::vector<LineItem> items;
    if (later || !wrap_width_) {
        items = unwrapped_lines(text, from, to, first_new);
    } else {
        const std::string changed = text.substr(from, to);
        std::size_t line_start = 0;
        for (std::size_t i = 0;; ++i) {
            const std::size_t nl = changed.find('\n', line_start);
            const std::string_view line =
                std::string_view(changed).substr(line_start, nl == std::string::npos ? std::string::npos : nl - line_start);
            if (line.size() > longest_line_.len) longest_line_ = {first_new + i, line.size()};
            items.push_back(wrap_line(line));
            // The test follows the push, so text after the last line feed, even when empty, still
            // counts as a line.
            if (nl == std::string::npos) break;
            line_start = nl + 1;
        }
    }

    text_ = text;
    if (!pending_.empty()) {
        // The edited lines are wrapped now; the lines left to wrap after them moved with the edit.
        const auto shift = static_cast<std::ptrdiff_t>(items.size()) - static_cast<std::ptrdiff_t>(last_old + 1 - first_old);
        std::vector<Range> left;
        for (const Range range : pending_) {
            if (range.start < first_old) left.push_back({range.start, std::min(range.end, first_old)});
            if (range.end > last_old + 1) {
                const std::size_t a = std::max(range.start, last_old + 1);
                left.push_back({static_cast<std::size_t>(static_cast<std::ptrdiff_t>(a) + shift),
                                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.end) + shift)});
            }
        }
        pending_ = std::move(left);
    }
    if (later) {
        // The kept ranges end at or before `first_old` or begin after the new items, so inserting
        // here keeps the list ordered and apart.
        const auto at = std::find_if(pending_.begin(), pending_.end(), [&](const Range& r) { return r.start >= first_old; });
        pending_.insert(at, Range{first_old, first_old + items.size()});
    }
    if (!lines_.empty() && items.size() == last_old + 1 - first_old) {
        // As many lines as before (an edit within lines): replaced in place, the index adjusted.
        for (std::size_t i = 0; i < items.size(); ++i) {
            LineItem& line = lines_[first_old + i];
            add_rows(first_old + i, items[i].rows.size(), line.rows.size());
            line = std::move(items[i]);
        }
        return;
    }
    if (lines_.empty()) {
        lines_ = std::move(items);
    } else {
        // A different number of lines moves all later ones to other tree positions, so the index
        // is rebuilt instead of adjusted.
        auto at = lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first_old),
                               lines_.begin() + static_cast<std::ptrdiff_t>(last_old + 1));
        lines_.insert(at, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    rebuild_row_index();
}

// Builds the tree in one pass: each entry, complete when reached, is added to its parent. `i & (~i
// + 1)` is the lowest set bit of `i`. Row counts 1, 3, 2 give the entries 0, 1, 4, 2.
void TextWrapper::rebuild_row_index() {
    row_index_.assign(lines_.size() + 1, 0);
    row_count_ = 0;
    for (std::size_t i = 1; i <= lines_.size(); ++i) {
        row_index_[i] += lines_[i - 1].rows.size();
        row_count_ += lines_[i - 1].rows.size();
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < row_index_.size()) row_index_[parent] += row_index_[i];
    }
}

void TextWrapper::add_rows(std::size_t line, std::size_t added, std::size_t removed) {
    if (added == removed) return;
    row_count_ = row_count_ + added - removed;
    // Climbs through the entries whose span includes this line. Adding before subtracting keeps
    // the unsigned value from dipping below zero midway.
    for (std::size_t i = line + 1; i < row_index_.size(); i += i & (~i + 1)) row_index_[i] = row_index_[i] + added - removed;
}

std::size_t TextWrapper::rows_before(std::size_t line) const {
    std::size_t rows = 0;
    for (std::size_t i = std::min(line, lines_.size()); i > 0; i -= i & (~i + 1)) rows += row_index_[i];
    return rows;
}

std::size_t TextWrapper::line_at_row(std::size_t row) const {
    // The most lines whose rows, summed, do not pass `row`: the line after them holds it.
    std::size_t line = 0;
    std::size_t step = 1;
    while (step * 2 < row_index_.size()) step *= 2;
    for (; step > 0; step /= 2) {
        if (line + step < row_index_.size() && row_index_[line + step] <= row) {
            line += step;
            row -= row_index_[line];
        }
    }
    return std::min(line, lines_.size() - 1);
}

DisplayPoint TextWrapper::display_point_for_offset(std::size_t offset) const {
    const Point point = RopeExt::offset_to_point(text_, offset);
    const std::size_t line = std::min(point.row, lines_.size() - 1);
    const std::size_t before = rows_before(line);
    const auto& rows = lines_[line].rows;
    // Spans are half-open, so an offset at a wrap belongs to the later row: with rows 0..5 and
    // 5..9, column 5 is row 1, column 0. The line's end, column 9, matches no span and falls
    // through to the last row as column 4.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (point.column >= rows[r].start && point.column < rows[r].end) return {before + r, r, point.column - rows[r].start};
    const std::size_t r = rows.size() - 1;
    return {before + r, r, point.column - std::min(point.column, rows[r].start)};
}

std::size_t TextWrapper::offset_for_display_point(DisplayPoint point) const {
    if (point.row >= row_count_) return text_.len();
    const std::size_t line = line_at_row(point.row);
    const Range r = lines_[line].rows[point.row - rows_before(line)];
    // A column beyond the row is clamped to its end, which for a row that is not the line's last
    // is also the next row's start. `local_row` is not read.
    return RopeExt::line_start_offset(text_, line) + std::min(r.start + point.column, r.end);
}

std::size_t TextWrapper::line_for_display_row(DisplayPoint point) const {
    if (point.row >= row_count_) return lines_.size() - 1;
    return RopeExt::offset_to_point(text_, offset_for_display_point(point)).row;
}

// ---- row lookups --------------------------------------------------------------------------

namespace {

// Steps back over UTF-8 continuation bytes (10xxxxxx), so from index 3 in "aé" it lands on 1, not
// inside the two-byte character.
std::size_t previous_char_start(const std::string& text, std::size_t index) {
    if (index == 0) return 0;
    --index;
    while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
    return index;
}

// The closest boundary to x in row `r`, kept inside the row when it is not the last one.
std::size_t index_in_row(std::span<const pui::ShapedLine> rows, std::size_t r, pui::Pixels x) {
    std::size_t index = rows[r].closest_index_for_x(x);
    // The end of a wrapped row is the same index as the start of the next, where `row_for_index`
    // would place it. Stepping back one character keeps the hit on row `r`.
    if (r + 1 < rows.size() && index >= rows[r].len()) index = previous_char_start(rows[r].text, rows[r].len());
    return index;
}

std::size_t offset_of_row(std::span<const pui::ShapedLine> rows, std::size_t r) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < r; ++i) offset += rows[i].len();
    return offset;
}

}  // namespace

// Picks the first row at least `x` wide and measures `x` from that row's own left edge; if none is
// wide enough, the result is the line's full length.
std::size_t wrapped_line_index_for_x(std::span<const pui::ShapedLine> rows, pui::Pixels x) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].width >= x) return offset_of_row(rows, r) + index_in_row(rows, r, x);
    return offset_of_row(rows, rows.size());
}

std::optional<std::size_t> wrapped_line_index_for_point(std::span<const pui::ShapedLine> rows, pui::Point<pui::Pixels> point,
                                                        pui::Pixels line_height) {
    // Rejecting these first avoids a division by zero and the conversion of a negative row to an
    // unsigned type.
    if (point.y < pui::px(0) || line_height <= pui::px(0)) return std::nullopt;
    // Truncation gives the row: y 45 at line height 20 is row 2.
    const auto r = static_cast<std::size_t>(point.y.value / line_height.value);
    if (r >= rows.size()) return std::nullopt;
    return offset_of_row(rows, r) + index_in_row(rows, r, point.x);
}

std::optional<RowHit> row_for_index(std::span<const pui::ShapedLine> rows, std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t end = offset + rows[r].len();
        const bool last = r + 1 == rows.size();
        // With row lengths 5 and 4, index 5 is the start of row 1, index 9 is its end, and 10
        // finds nothing.
        if (index >= offset && (index < end || (last && index <= end))) return RowHit{r, rows[r].x_for_index(index - offset)};
        offset = end;
    }
    return std::nullopt;
}

std::optional<pui::Point<pui::Pixels>> wrapped_line_position_for_index(std::span<const pui::ShapedLine> rows, std::size_t index,
                                                                       pui::Pixels line_height) {
    auto hit = row_for_index(rows, index);
    if (!hit) return std::nullopt;
    // The y is the row's top edge, so row 2 at line height 20 gives 40.
    return pui::Point<pui::Pixels>{hit->x, line_height * static_cast<float>(hit->row)};
}

}  // namespace quenril::input
