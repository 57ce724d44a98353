// Plain text of any length, laid out once and drawn only where it shows: an agent reply while it
// is typed out, and a reply too long to be laid out as Markdown. Its lines stand one under the
// other, 2 px apart, each wrapped at the element's width; an empty line is an 8 px gap. Text that
// grows at its end wraps only what it gained (and the row it gained it in), so a frame costs the
// rows in view whatever the length of the text.
//
//   LongTextLayout layout;                           // kept between frames, one per text shown
//   column.child(long_text(layout_ptr, text).cursor("▍"));
//
// The layout refers to the text it was last given: keep that text alive and unchanged, apart
// from growing at its end, for as long as the layout may draw it; any other text starts the
// layout afresh. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

class LongTextLayout {
public:
    static constexpr platform::ui::Pixels kLineGap = platform::ui::px(2);
    static constexpr platform::ui::Pixels kBlankLineHeight = platform::ui::px(8);

    // What the rows depend on besides the text.
    struct Look {
        platform::ui::Font font;
        platform::ui::Pixels font_size{};
        platform::ui::Pixels line_height{};
        platform::ui::Pixels width{};
        // Wrapped this much narrower, the last line keeps room for a cursor after it; that line
        // is then a row even when empty.
        platform::ui::Pixels last_line_reserve{};
        bool operator==(const Look&) const = default;
    };

    // Brings the rows to `text` as seen with `look`: only the text added since the last call is
    // wrapped, unless `look`, the text system's fonts or the start of the text changed.
    void update(std::string_view text, const Look& look, platform::ui::TextSystem& text_system);
    platform::ui::Pixels height() const;

    struct Row {
        std::size_t start = 0;  // byte range of the text, without the line feed
        std::size_t end = 0;
        platform::ui::Pixels top{};
        bool last = false;  // the text's last row
    };
    // The rows that meet [top, bottom) (from the layout's top), in order.
    std::vector<Row> rows_between(platform::ui::Pixels top, platform::ui::Pixels bottom) const;

    // Bytes wrapped by the last `update`: what a frame costs the layout.
    std::size_t bytes_wrapped_last_update() const { return bytes_wrapped_last_update_; }

private:
    struct Line {
        std::size_t start = 0;
        std::size_t end = 0;        // without the line feed
        std::size_t first_row = 0;  // into `row_starts_`
        std::size_t rows = 0;       // 0 for an empty line shown as a gap
        platform::ui::Pixels top{};
    };

    void start_over(const Look& look, platform::ui::TextSystem& text_system);
    // Lays out the text from `old_end` on, where the open last line ended.
    void extend(std::size_t old_end);
    // Wraps `line` (the last one) narrowed by `reserve`, from its row `resume_row` on: the rows
    // before it stay, since a line that grows at its end changes only from its last row.
    void wrap_line(Line& line, platform::ui::Pixels reserve, std::size_t resume_row);
    platform::ui::Pixels line_height_of(const Line& line) const;

    std::string_view text_;
    std::optional<Look> look_;
    const platform::ui::TextSystem* text_system_ = nullptr;
    std::uint64_t text_system_revision_ = 0;
    std::unique_ptr<platform::ui::LineWrapper> wrapper_;
    std::vector<Line> lines_;  // the last one is still open: it ends at the text's end
    std::vector<std::size_t> row_starts_;
    std::vector<std::size_t> scratch_;
    std::size_t bytes_wrapped_last_update_ = 0;
};

class LongText final : public platform::ui::Element {
public:
    LongText(std::shared_ptr<LongTextLayout> layout, std::string_view text) : layout_(std::move(layout)), text_(text) {}
    // Drawn right after the last character.
    LongText&& cursor(std::string_view cursor) && {
        cursor_ = cursor;
        return std::move(*this);
    }

    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

private:
    std::shared_ptr<LongTextLayout> layout_;
    std::string_view text_;
    std::string_view cursor_;
    // From the text style in force at layout.
    LongTextLayout::Look look_;
    platform::ui::Hsla color_;
    platform::ui::TextSystem* text_system_ = nullptr;
    platform::ui::Pixels ascent_{};
    platform::ui::Pixels descent_{};
};

inline LongText long_text(std::shared_ptr<LongTextLayout> layout, std::string_view text) {
    return LongText(std::move(layout), text);
}

}  // namespace orvane::ui
