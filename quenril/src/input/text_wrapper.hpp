// TextWrapper: the display rows of every line of a multi-line input at its width and font
// (soft wrap), kept current as the text, the font and the width change. An edit re-wraps only
// the lines it touched; a font or width change re-wraps all of them. Changed lines of more than
// `kWrapAtOnceBytes` together (a long text opened, re-wrapped or pasted) are wrapped lazily: they
// keep one row each until the owner wraps them, those in view first (`wrap_lines`) and the rest
// in slices (`wrap_slice`). Also the row lookups inside
// one laid-out line (a line's shaped rows, top to bottom) that hit tests and vertical moves use.
//
// UI thread only, inside its input state. The text system it measures with outlives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ui/line_wrapper.hpp"
#include "platform/ui/text_system.hpp"
#include "quenril/src/input/rope_ext.hpp"

namespace quenril::input {

// One line of the text: its byte length (line feed excluded) and its rows, relative to the
// line's start, contiguous and covering it; an empty line has the single row 0..0.
struct LineItem {
    std::size_t len = 0;
    std::vector<Range> rows;
};

struct DisplayPoint {
    std::size_t row = 0;        // over the whole text
    std::size_t local_row = 0;  // within its line
    std::size_t column = 0;     // bytes from the row's start
    friend bool operator==(const DisplayPoint&, const DisplayPoint&) = default;
};

struct LongestLine {
    std::size_t row = 0;
    std::size_t len = 0;
};

class TextWrapper {
public:
    TextWrapper(platform::ui::TextSystem& text_system, platform::ui::Font font, platform::ui::Pixels font_size);

    // Both re-wrap the whole text when the value changed, and nothing otherwise; they return
    // whether they did.
    bool set_wrap_width(std::optional<platform::ui::Pixels> width);
    bool set_font(const platform::ui::Font& font, platform::ui::Pixels font_size);
    // After an edit: `text` is the new text, `range` the replaced bytes of the old one (this
    // wrapper's copy), `new_text` what was inserted.
    void update(const Rope& text, Range range, std::string_view new_text);
    // The whole of `text` taken as new (this wrapper's copy replaced), every line wrapped afresh.
    void rewrap(const Rope& text);

    static constexpr std::size_t kWrapAtOnceBytes = 256 * 1024;
    // Lines left to wrap.
    bool wrap_pending() const { return !pending_.empty(); }
    // Wraps the lines of [from, to) left to wrap; returns whether there were any.
    bool wrap_lines(std::size_t from, std::size_t to);
    // Wraps the first lines left to wrap, about `bytes` of them; returns the rows that gained
    // (or lost) before line `anchor`, so that a view can stay on its line.
    std::ptrdiff_t wrap_slice(std::size_t bytes, std::size_t anchor);

    DisplayPoint display_point_for_offset(std::size_t offset) const;
    std::size_t offset_for_display_point(DisplayPoint point) const;
    std::size_t line_for_display_row(DisplayPoint point) const;

    const Rope& text() const { return text_; }
    const std::vector<LineItem>& lines() const { return lines_; }
    std::size_t row_count() const { return row_count_; }
    LongestLine longest_line() const { return longest_line_; }
    std::optional<platform::ui::Pixels> wrap_width() const { return wrap_width_; }
    const platform::ui::Font& font() const { return font_; }
    platform::ui::Pixels font_size() const { return font_size_; }
    // Rows of the lines before `line`, summed (the row count past the last line); logarithmic
    // in the line count, as is the next one.
    std::size_t rows_before(std::size_t line) const;
    // The line that holds display row `row`; the last line for a row past the end.
    std::size_t line_at_row(std::size_t row) const;

    bool wrapped_once = false;

private:
    bool rewrap_all();
    void update_lines(const Rope& text, Range range, std::size_t inserted);
    std::vector<LineItem> unwrapped_lines(const Rope& text, std::size_t from, std::size_t to, std::size_t first_line);
    LineItem wrap_line(std::string_view line);
    void wrap_line_at(std::size_t line);
    void rebuild_row_index();
    void add_rows(std::size_t line, std::size_t added, std::size_t removed);
    platform::ui::LineWrapper& line_wrapper();

    platform::ui::TextSystem* text_system_;
    Rope text_;
    platform::ui::Font font_;
    std::vector<LineItem> lines_{LineItem{0, {Range{0, 0}}}};
    std::optional<platform::ui::Pixels> wrap_width_;
    std::size_t row_count_ = 1;
    LongestLine longest_line_;
    platform::ui::Pixels font_size_;
    // Kept across updates: its per-character advances make re-wrapping a line cheap.
    std::unique_ptr<platform::ui::LineWrapper> line_wrapper_;
    std::vector<std::size_t> row_starts_;  // scratch
    // The lines' row counts as a binary indexed tree (entry i + 1 for line i), so that an edit
    // within a line and a row lookup cost the logarithm of the line count, not the count.
    std::vector<std::size_t> row_index_{0, 1};
    // Ranges of lines left to wrap (ordered, apart), each line one row meanwhile.
    std::vector<Range> pending_;
};

// Row lookups in one laid-out line; `rows` are its shaped rows from the top.
std::size_t wrapped_line_index_for_x(std::span<const platform::ui::ShapedLine> rows, platform::ui::Pixels x);
std::optional<std::size_t> wrapped_line_index_for_point(std::span<const platform::ui::ShapedLine> rows,
                                                        platform::ui::Point<platform::ui::Pixels> point,
                                                        platform::ui::Pixels line_height);
std::optional<platform::ui::Point<platform::ui::Pixels>> wrapped_line_position_for_index(
    std::span<const platform::ui::ShapedLine> rows, std::size_t index, platform::ui::Pixels line_height);

// The row that holds `index` (half-open spans, the last row also holding the line's end) and
// the index's x in it; none when no row does.
struct RowHit {
    std::size_t row = 0;
    platform::ui::Pixels x;
};
std::optional<RowHit> row_for_index(std::span<const platform::ui::ShapedLine> rows, std::size_t index);

}  // namespace quenril::input
