// The rows of a styled text, for a custom element that draws text itself (a text view, a log):
// kept across frames and laid out again only when the text, its runs, the font size, the line
// height, the width, the fit or the text system's fonts change. A frame asks for several widths (the
// flex layout's min- and max-content probes, then the final width), so the rows of the last few
// widths are kept side by side: a frame whose text stands shapes nothing. Positions are relative
// to the layout's top-left corner; each row is one line height tall.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/fwd.hpp"
#include "platform/ui/text_system.hpp"

namespace platform::ui {

// What a line wider than the layout's width does: go on onto further rows, or stay one row that
// ends in "…" where it no longer fits (a table cell's text).
enum class LineFit : std::uint8_t { Wrap, Truncate };

class TextLayout {
public:
    // Lays `text` out in `runs` to `width` when given (each line one row when not), its lines
    // wider than that wrapped or cut as `fit` says, and makes those rows the current ones;
    // returns whether it shaped (false: rows kept from an earlier call served). A cut row keeps
    // the byte range of its whole line: the bytes past the cut fall on its "…", a hit on the "…"
    // is the cut and a hit past it the line's end.
    // A caller that versions its text and runs passes `content_version`: the last call's version
    // again stands for the same text and runs, which are then not compared (a long text would
    // cost a pass over it on every call). A version never stands for two contents.
    bool layout(TextSystem& text_system, std::string_view text, std::span<const TextRun> runs, Pixels font_size,
                Pixels line_height, std::optional<Pixels> width, std::optional<std::uint64_t> content_version = std::nullopt,
                LineFit fit = LineFit::Wrap);

    const std::vector<WrappedRow>& rows() const { return *wrapped_[current_].rows; }
    Pixels line_height() const { return line_height_; }
    // The widest row and the height of all rows.
    Size<Pixels> size() const { return {wrapped_[current_].width_of_rows, line_height_ * static_cast<float>(rows().size())}; }

    // The byte index of the glyph under `point`: none above or below the rows or right of a
    // row's end, the row's start left of it.
    std::optional<std::size_t> index_for_position(Point<Pixels> point) const;
    // The glyph boundary nearest `point`, in the nearest row.
    std::size_t closest_index_for_position(Point<Pixels> point) const;
    // The top-left corner of the glyph at `index`: the end of its row for an index at a row's end,
    // the end of the text past it.
    Point<Pixels> position_for_index(std::size_t index) const;

    // Paints the rows with `origin` as the layout's top-left corner, those inside the window's
    // content mask only.
    void paint(Window& window, Point<Pixels> origin) const;

private:
    std::size_t row_of(std::size_t index) const;

    // The rows of one width and fit; `used` orders them for eviction.
    struct Wrapped {
        std::optional<Pixels> width;
        LineFit fit = LineFit::Wrap;
        // Shared by the widths they serve.
        std::shared_ptr<const std::vector<WrappedRow>> rows = std::make_shared<const std::vector<WrappedRow>>();
        Pixels width_of_rows{};  // the widest row's
        bool cut = false;        // a row ends inside a line, or a line was cut short
        std::uint64_t used = 0;
    };
    static constexpr std::size_t kWidthsKept = 6;

    std::string text_;
    std::vector<TextRun> runs_;
    Pixels font_size_{};
    Pixels line_height_{};
    std::uint64_t revision_ = 0;
    std::optional<std::uint64_t> content_version_;
    TextSystem* text_system_ = nullptr;
    std::vector<Wrapped> wrapped_ = std::vector<Wrapped>(1);  // never empty
    std::size_t current_ = 0;
    std::uint64_t uses_ = 0;
};

}  // namespace platform::ui
