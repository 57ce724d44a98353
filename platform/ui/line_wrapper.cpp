/*
 * Finds the byte offsets at which rows of text begin, working from the widths of single
 * characters. row_starts splits the text at '\n' and hands each line to wrap_line, which feeds the
 * shared wrapping rule one glyph at a time and collects the breaks it reports. Widths come from
 * two caches, a table for ASCII and a map for the rest, both emptied when the text system's
 * revision changes.
 */
#include "platform/ui/line_wrapper.hpp"

#include <optional>
#include <string>

#include "platform/rope/utf8.hpp"
#include "platform/ui/wrap_rule.hpp"

namespace platform::ui {

namespace utf8 = platform::rope::utf8;

LineWrapper::LineWrapper(TextSystem& text_system, Font font, Pixels font_size)
    : text_system_(text_system), font_(std::move(font)), font_size_(font_size), revision_(text_system.revision()) {
    ascii_.fill(-1.0f);
}

void LineWrapper::check_revision() {
    if (text_system_.revision() != revision_) {
        // Other fonts: every advance may have changed.
        revision_ = text_system_.revision();
        ascii_.fill(-1.0f);
        others_.clear();
    }
}

Pixels LineWrapper::advance(char32_t c) {
    check_revision();
    return known_advance(c);
}

// Relies on the caller having run check_revision first, as advance and wrap_line do; otherwise it
// could return a width kept from an earlier revision.
Pixels LineWrapper::known_advance(char32_t c) {
    if (c < 128 && ascii_[c] >= 0.0f) return px(ascii_[c]);
    if (c >= 128)
        if (auto it = others_.find(c); it != others_.end()) return it->second;
    std::string one;
    utf8::encode(c, one);
    const TextRun run{one.size(), font_, {}, {}, {}, {}};
    text_system_.shape_line_into(scratch_, one, font_size_, std::span<const TextRun>(&run, 1));
    const Pixels width = scratch_.width;
    if (c < 128) ascii_[c] = width.value;
    else others_.emplace(c, width);
    return width;
}

void LineWrapper::wrap_line(std::string_view line, Pixels wrap_width, std::vector<std::size_t>& out) {
    out.clear();
    out.push_back(0);
    check_revision();
    std::size_t at = 0;
    Pixels x{};
    detail::wrap_rows(
        line, wrap_width,
        [&]() -> std::optional<detail::WrapGlyph> {
            if (at >= line.size()) return std::nullopt;
            // decode moves `at` past the character, so the start is saved first.
            const std::size_t index = at;
            const Pixels width = known_advance(utf8::decode(line, at));
            const detail::WrapGlyph glyph{index, x, width};
            x += width;
            return glyph;
        },
        [&](std::size_t start) { out.push_back(start); });
}

std::vector<std::size_t> LineWrapper::row_starts(std::string_view text, Pixels wrap_width) {
    std::vector<std::size_t> starts, line_rows;
    std::size_t line_start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', line_start);
        const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
        wrap_line(text.substr(line_start, line_end - line_start), wrap_width, line_rows);
        // wrap_line counts from the start of its line. Without wrapping, "ab\n" gives 0 and 3: the
        // empty line after a final '\n' still gets a row.
        for (std::size_t start : line_rows) starts.push_back(line_start + start);
        if (nl == std::string_view::npos) break;
        line_start = nl + 1;
    }
    return starts;
}

}  // namespace platform::ui
