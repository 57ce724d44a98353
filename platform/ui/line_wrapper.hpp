// Wrapping for one font at one size from the advance of each character, each shaped once and
// kept: long texts (a log, a 1 MB paste) are wrapped without shaping them. Kerning and
// ligatures are not seen, which the monospaced faces the program uses do not have for wrapping
// to notice. The rows follow the rule of `TextSystem::shape_text`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/text_system.hpp"

namespace platform::ui {

class LineWrapper {
public:
    // `text_system` must outlive the wrapper.
    LineWrapper(TextSystem& text_system, Font font, Pixels font_size);

    // The byte index where each row of `text` starts, the first at 0: a row per line ('\n'
    // ends one and is in no row), each wrapped to `wrap_width`.
    std::vector<std::size_t> row_starts(std::string_view text, Pixels wrap_width);
    // The same for one line without '\n', into `out` (cleared first).
    void wrap_line(std::string_view line, Pixels wrap_width, std::vector<std::size_t>& out);
    // The advance of `c` in this font and size, shaped alone the first time it is asked for.
    Pixels advance(char32_t c);

    const Font& font() const { return font_; }
    Pixels font_size() const { return font_size_; }

private:
    // The text system's revision is asked once per line wrapped, not per character: asking
    // takes its lock.
    void check_revision();
    Pixels known_advance(char32_t c);

    TextSystem& text_system_;
    Font font_;
    Pixels font_size_;
    std::uint64_t revision_;
    std::array<float, 128> ascii_{};  // negative: not shaped yet
    std::unordered_map<char32_t, Pixels> others_;
    ShapedLine scratch_;
};

}  // namespace platform::ui
