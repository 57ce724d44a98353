// Text elements: `Text` (one style, from the window's text-style cascade) and `StyledText`
// (highlighted ranges over the cascaded style). Both wrap when white-space is normal, truncate
// with "…" when the style asks, clamp to N lines, and report their first baseline.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/text_system.hpp"

namespace platform::ui {

// What a highlight changes over the base text style.
struct HighlightStyle {
    std::optional<Hsla> color;
    std::optional<std::uint16_t> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    std::optional<float> fade_out;  // multiplies the colour's alpha by (1 - fade_out)
    bool operator==(const HighlightStyle&) const = default;
    // `other` over this one.
    void highlight(const HighlightStyle& other);
};

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

class StyledText : public Element {
public:
    explicit StyledText(std::string text);
    StyledText(StyledText&&) noexcept;
    StyledText& operator=(StyledText&&) noexcept;
    ~StyledText() override;

    // Ranges may overlap: a later highlight wins where they do. Ranges past the text are clamped.
    StyledText&& with_highlights(std::vector<std::pair<ByteRange, HighlightStyle>> highlights) && {
        if (!highlights.empty() || styled_) styled().highlights = std::move(highlights);
        return std::move(*this);
    }
    // Explicit runs instead of highlights (they need not tile the text exactly).
    StyledText&& with_runs(std::vector<TextRun> runs) && {
        styled().runs = std::move(runs);
        return std::move(*this);
    }
    const std::string& text() const { return text_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;
    bool owns_nothing() const override;

    // The base style and highlights as runs that tile the text.
    static std::vector<TextRun> compute_runs(std::size_t len, const TextStyle& base,
                                             const std::vector<std::pair<ByteRange, HighlightStyle>>& highlights);

protected:
    struct Shared;
    // Highlights or runs of its own, made with the first: most text of a frame has neither.
    struct Styled {
        std::vector<std::pair<ByteRange, HighlightStyle>> highlights;
        std::optional<std::vector<TextRun>> runs;
    };
    Styled& styled() {
        if (!styled_) styled_ = detail::FrameBox<Styled>::make();
        return *styled_;
    }
    // Whether it is plain text: no highlight and no runs of its own.
    bool plain() const { return !styled_ || (!styled_->runs && styled_->highlights.empty()); }
    std::string text_;
    detail::FrameBox<Styled> styled_;
    // What layout and paint share; it lives as long as this element (the frame).
    detail::FrameBox<Shared> shared_;
};

class Text final : public StyledText {
public:
    explicit Text(std::string text) : StyledText(std::move(text)) {}
};

inline Text text(std::string s) { return Text(std::move(s)); }

// Paints `line` with its runs (backgrounds, glyphs, underlines, strikethroughs), its top-left
// corner at `origin` and its baseline centred in `line_height`, as text elements paint each row.
// `start` marks its first glyph run: a row of its own, or one that a line wrapped onto from the row
// painted just before.
void paint_line(Window& window, Point<Pixels> origin, Pixels line_height, const ShapedLine& line,
                RowPlace start = RowPlace::Start);

// The run of `style` covering `len` bytes.
TextRun text_run_for(const TextStyle& style, std::size_t len);
Font font_for(const TextStyle& style);

}  // namespace platform::ui
