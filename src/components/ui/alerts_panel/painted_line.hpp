// A line of short texts and dots that one element paints, placed as a flex row of text boxes
// places them: a gap between pieces, a space that takes the room left, texts cut with "…" past
// their maximum width that give way first when the line is short of room, and the pieces aligned
// by their baselines or centred across the line. The alerts pane paints its rows' texts this way
// instead of building and laying out a box per text for every visible row on every frame.
//
// UI thread only. A line is built, measured and painted within one paint (or read for its height
// while the rows are built); it keeps views of its texts and families, which must outlive it.
#pragma once

#include "platform/ui/ui.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::components::ui::alerts_panel {

// How a text looks: its size in px, weight (0: the inherited one), colour and family (none: the
// inherited family).
struct TextLook {
    float size = 12;
    std::uint16_t weight = 0;
    platform::ui::Hsla color{};
    const std::string* family = nullptr;
};

// The ascent and descent of the fonts a frame's lines use, asked of the window once per font and
// size (the window keeps only the last one asked, and a row changes font at every text). Made for
// one frame: fonts added later are not seen.
class FontMetricsMemo {
public:
    std::pair<platform::ui::Pixels, platform::ui::Pixels> get(platform::ui::Window& window, platform::ui::Pixels size,
                                                              const platform::ui::TextRun& run);

private:
    struct Entry {
        platform::ui::Font font;
        float size;
        platform::ui::Pixels ascent, descent;
    };
    std::vector<Entry> entries_;
};

class PaintedLine {
public:
    enum class Align : std::uint8_t { Baseline, Center };

    PaintedLine(platform::ui::Window& window, FontMetricsMemo& fonts, float gap, Align align);

    // With a finite `max_width` the text is cut with "…" past it and may shrink to nothing when
    // the line is short of room; otherwise it keeps its width.
    PaintedLine& text(std::string_view text, const TextLook& look, float max_width = kNoMax);
    PaintedLine& dot(float size, platform::ui::Hsla color);
    // Takes the room the other pieces leave.
    PaintedLine& space();
    // Room kept free for an element placed over the line (a row's buttons).
    PaintedLine& room(float width, float height);
    // The gap before the next piece, instead of the line's.
    PaintedLine& gap(float gap);

    // The line's height, known from its fonts alone.
    float height() const;
    // The width of its pieces side by side, none cut.
    float natural_width();
    // Lays the pieces out over `width` from `origin` (the line's top-left corner) and paints them;
    // a line paints once.
    void paint(platform::ui::Point<platform::ui::Pixels> origin, float width);

    // The width a text takes in `look`.
    float text_width(std::string_view text, const TextLook& look);

    static constexpr float kNoMax = std::numeric_limits<float>::infinity();

private:
    enum class Kind : std::uint8_t { Text, Dot, Space, Room };
    struct Piece {
        Kind kind = Kind::Text;
        std::string_view text;
        TextLook look{};  // a dot's colour is its look's
        platform::ui::TextRun run{};  // a text's
        float max_width = kNoMax;
        float gap_before = 0;
        // Across the line: the piece's height and its baseline from its top.
        float cross = 0, baseline = 0;
        float font_size = 0;
        // Along the line, once measured and laid out.
        float basis = 0, min = 0, target = 0;
        bool frozen = false;
        platform::ui::LineMeasures measures{};
    };
    static constexpr std::size_t kMaxPieces = 6;

    Piece& add(Kind kind);
    platform::ui::TextRun run_for(std::string_view text, const TextLook& look) const;
    void measure();
    void resolve_widths(float width);
    void paint_text(Piece& piece, float x, float y);

    platform::ui::Window& window_;
    FontMetricsMemo& fonts_;
    std::string family_;
    const std::uint16_t font_weight_;
    const platform::ui::FontStyle font_style_;
    const platform::ui::Length line_height_;
    const float gap_;
    const Align align_;
    std::optional<float> next_gap_;
    std::array<Piece, kMaxPieces> pieces_;
    std::size_t count_ = 0;
    bool measured_ = false;
};

}  // namespace orvane::components::ui::alerts_panel
