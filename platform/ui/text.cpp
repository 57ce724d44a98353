#include "platform/ui/text.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/ui/window.hpp"

namespace platform::ui {

void HighlightStyle::highlight(const HighlightStyle& o) {
    if (o.color) color = o.color;
    if (o.font_weight) font_weight = o.font_weight;
    if (o.font_style) font_style = o.font_style;
    if (o.background_color) background_color = o.background_color;
    if (o.underline) underline = o.underline;
    if (o.strikethrough) strikethrough = o.strikethrough;
    if (o.fade_out) fade_out = o.fade_out;
}

Font font_for(const TextStyle& style) { return Font{style.font_family, style.font_weight, style.font_style}; }

TextRun text_run_for(const TextStyle& style, std::size_t len) {
    return TextRun{len, font_for(style), style.color, style.background_color, style.underline, style.strikethrough};
}

std::vector<TextRun> StyledText::compute_runs(std::size_t len, const TextStyle& base,
                                              const std::vector<std::pair<ByteRange, HighlightStyle>>& highlights) {
    if (highlights.empty()) return {text_run_for(base, len)};
    std::vector<std::size_t> cuts{0, len};
    for (const auto& [range, style] : highlights) {
        cuts.push_back(std::min(range.start, len));
        cuts.push_back(std::min(range.end, len));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<TextRun> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::size_t s = cuts[i], e = cuts[i + 1];
        HighlightStyle merged;
        for (const auto& [range, style] : highlights)
            if (range.start <= s && range.end >= e && range.start < range.end) merged.highlight(style);
        TextStyle st = base;
        if (merged.color) st.color = *merged.color;
        if (merged.font_weight) st.font_weight = *merged.font_weight;
        if (merged.font_style) st.font_style = *merged.font_style;
        if (merged.background_color) st.background_color = merged.background_color;
        if (merged.underline) st.underline = merged.underline;
        if (merged.strikethrough) st.strikethrough = merged.strikethrough;
        if (merged.fade_out) st.color.a *= 1.0f - std::clamp(*merged.fade_out, 0.0f, 1.0f);
        TextRun run = text_run_for(st, e - s);
        if (!runs.empty() && runs.back().font == run.font && runs.back().color == run.color &&
            runs.back().background_color == run.background_color && runs.back().underline == run.underline &&
            runs.back().strikethrough == run.strikethrough)
            runs.back().len += run.len;
        else
            runs.push_back(std::move(run));
    }
    if (runs.empty()) runs.push_back(text_run_for(base, 0));
    return runs;
}

struct StyledText::Shared {
    std::string text;
    TextStyle style;
    Pixels font_size;
    Pixels line_height;
    // The runs tiling the text: one run of the style for plain text (no allocation), else many.
    TextRun single_run;
    std::vector<TextRun> many_runs;
    std::span<const TextRun> runs;
    TextSystem* text_system = nullptr;
    std::vector<WrappedRow> rows;  // as painted

    // The text on its own lines, unwrapped, shaped once per frame. Wrapping at any width from
    // `natural_fit` up breaks nothing, so every such width gives these rows.
    std::optional<std::vector<WrappedRow>> natural;
    Pixels natural_fit{};
    std::optional<Size<Pixels>> min_content;

    const std::vector<WrappedRow>& natural_rows(std::string_view text) {
        if (!natural) {
            natural = text_system->shape_text(text, font_size, runs, std::nullopt);
            natural_fit = px(0);
            for (const auto& row : *natural)
                for (const auto& g : row.line.glyphs)
                    if (row.line.text[g.index] != ' ') natural_fit = std::max(natural_fit, g.x + g.advance);
        }
        return *natural;
    }
    bool fits_unwrapped(std::string_view text, std::optional<Pixels> wrap_width) {
        natural_rows(text);
        return !wrap_width || *wrap_width >= natural_fit;
    }
};

StyledText::StyledText(std::string text) : text_(std::move(text)) {}
StyledText::StyledText(StyledText&&) noexcept = default;
StyledText& StyledText::operator=(StyledText&&) noexcept = default;
StyledText::~StyledText() = default;

LayoutId StyledText::request_layout(Window& window, App&) {
    // The measure function runs only while this frame's layout is computed, with this element
    // alive.
    shared_ = detail::FrameBox<Shared>::make();
    Shared& s = *shared_;
    s.text = text_;
    s.style = window.text_style();
    s.font_size = s.style.font_size_px(window.rem_size());
    s.line_height = s.style.line_height_px(window.rem_size());
    if (!runs_ && highlights_.empty()) {
        s.single_run = text_run_for(s.style, text_.size());
        s.runs = std::span<const TextRun>(&s.single_run, 1);
    } else {
        s.many_runs = runs_ ? *runs_ : compute_runs(text_.size(), s.style, highlights_);
        s.runs = s.many_runs;
    }
    s.text_system = &window.text_system();
    Pixels ascent = s.font_size * 0.8f, descent = s.font_size * 0.2f;
    if (const auto [a, d] = window.line_metrics(s.font_size, s.runs); a > px(0)) ascent = a, descent = d;
    Pixels baseline = (s.line_height - (ascent + descent)) / 2.0f + ascent;
    return window.request_measured_layout(
        [shared = shared_.get()](Size<std::optional<Pixels>> known, Size<AvailableSpace> available) -> Size<Pixels> {
            Shared& s = *shared;
            const std::string& text = s.text;
            const bool wraps = s.style.white_space == WhiteSpace::Normal && !s.style.truncate;
            const bool min_content = !known.width && available.width.kind == AvailableSpace::Kind::MinContent;
            std::optional<Pixels> wrap_width;
            if (wraps) {
                if (known.width) wrap_width = *known.width;
                else if (available.width.kind == AvailableSpace::Kind::Definite) wrap_width = px(available.width.value);
                else if (min_content && !s.min_content) wrap_width = s.text_system->longest_word_width(text, s.font_size, s.runs);
            }
            const std::size_t clamp = s.style.line_clamp ? std::size_t{*s.style.line_clamp} : SIZE_MAX;
            auto size_of = [&](const std::vector<WrappedRow>& rows) {
                Pixels width{};
                const std::size_t count = std::min(rows.size(), clamp);
                for (std::size_t i = 0; i < count; ++i) {
                    // Trailing spaces hang: they take no width.
                    const ShapedLine& line = rows[i].line;
                    std::size_t visible = line.text.find_last_not_of(' ');
                    width = std::max(width, visible == std::string::npos ? px(0) : line.x_for_index(visible + 1));
                }
                return Size<Pixels>{width, s.line_height * static_cast<float>(std::max<std::size_t>(count, 1))};
            };
            Size<Pixels> size;
            if (min_content && s.min_content) size = *s.min_content;
            else if (s.fits_unwrapped(text, wrap_width)) size = size_of(*s.natural);
            else size = size_of(s.text_system->shape_text(text, s.font_size, s.runs, wrap_width));
            if (min_content) s.min_content = size;
            Pixels width = size.width;
            if (s.style.truncate) {
                // A truncating text may be as narrow as its container wants.
                if (available.width.kind == AvailableSpace::Kind::MinContent) width = px(0);
                else if (available.width.is_definite()) width = std::min(width, px(available.width.value));
            }
            return {known.width.value_or(width), size.height};
        },
        baseline);
}

void StyledText::prepaint(Bounds<Pixels> bounds, Window&, App&) {
    Shared& s = *shared_;
    const bool wraps = s.style.white_space == WhiteSpace::Normal && !s.style.truncate;
    std::optional<std::size_t> clamp = s.style.line_clamp ? std::optional<std::size_t>(*s.style.line_clamp) : std::nullopt;
    const std::optional<Pixels> wrap_width = wraps ? std::optional<Pixels>(bounds.size.width + px(0.01f)) : std::nullopt;
    std::vector<WrappedRow> all_rows;
    if (s.fits_unwrapped(text_, wrap_width)) {
        // Layout is done with this text: its rows move to the paint.
        all_rows = std::move(*s.natural);
        s.natural.reset();
    } else {
        all_rows = s.text_system->shape_text(text_, s.font_size, s.runs, wrap_width);
    }
    bool clamped = clamp && all_rows.size() > *clamp;
    if (clamped) all_rows.resize(*clamp);
    if (s.style.truncate || clamped) {
        // End the last row with "…" when text was cut off after it or it overflows.
        WrappedRow& last = all_rows.back();
        bool overflows = last.line.width > bounds.size.width + px(0.01f);
        if (clamped || overflows) {
            std::string_view row_text(text_.data() + last.start, last.end - last.start);
            std::string cut;
            if (clamped) {
                std::string with_dots = std::string(row_text) + "\xE2\x80\xA6";
                auto runs = slice_runs(s.runs, text_.size(), last.start, last.end);
                cut = s.text_system->truncate_line(with_dots, s.font_size, runs, bounds.size.width);
                if (cut.size() < 3 || cut.compare(cut.size() - 3, 3, "\xE2\x80\xA6") != 0) cut += "\xE2\x80\xA6";
            } else {
                cut = s.text_system->truncate_line(row_text, s.font_size, slice_runs(s.runs, text_.size(), last.start, last.end),
                                                   bounds.size.width);
            }
            auto runs = slice_runs(s.runs, text_.size(), last.start, last.end);
            if (!runs.empty()) runs.back().len += cut.size() > row_text.size() ? cut.size() - row_text.size() : 0;
            last.line = s.text_system->shape_line(cut, s.font_size, runs);
        }
    }
    s.rows = std::move(all_rows);
}

void StyledText::paint(Bounds<Pixels> bounds, Window& window, App&) {
    Shared& s = *shared_;
    Pixels y = bounds.origin.y;
    for (const auto& row : s.rows) {
        const ShapedLine& line = row.line;
        Pixels x = bounds.origin.x;
        if (s.style.text_align == TextAlign::Center) x += (bounds.size.width - line.width) / 2.0f;
        else if (s.style.text_align == TextAlign::Right) x += bounds.size.width - line.width;
        Pixels baseline = y + (s.line_height - (line.ascent + line.descent)) / 2.0f + line.ascent;
        std::size_t offset = 0;
        for (const auto& run : line.runs) {
            std::size_t end = std::min(offset + run.len, line.len());
            if (end <= offset) continue;
            Pixels x0 = line.x_for_index(offset), x1 = line.x_for_index(end);
            if (run.background_color)
                window.paint_quad(Quad{{{x + x0, y}, {x1 - x0, s.line_height}}, {}, *run.background_color, transparent(), {}, {}, {}});
            window.paint_glyph_run(GlyphRun{{x + x0, baseline}, line.text.substr(offset, end - offset), run.font, line.font_size, run.color, {}});
            if (run.underline)
                window.paint_underline(Underline{{x + x0, baseline + line.descent / 2.0f}, x1 - x0, run.underline->thickness,
                                                 run.underline->color.value_or(run.color), run.underline->wavy, {}});
            if (run.strikethrough)
                window.paint_underline(Underline{{x + x0, baseline - line.ascent / 3.0f}, x1 - x0, run.strikethrough->thickness,
                                                 run.strikethrough->color.value_or(run.color), false, {}});
            offset = end;
        }
        y += s.line_height;
    }
}

}  // namespace platform::ui
