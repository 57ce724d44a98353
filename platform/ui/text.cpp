#include "platform/ui/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include "platform/ui/measure_key.hpp"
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

namespace {
// Widths summed in the layout come out a few ulps short of the text's own width: a text given
// exactly its width must neither wrap when measured nor when painted.
constexpr Pixels kWrapSlack = px(0.01f);

// What a run takes of a style, each field beside the one it comes from: `f(run's, style's)`. The
// one list of them, which making a run and finding one already made both read, so that a field
// added here is copied and compared alike (cheap comparisons first).
template <typename Run, typename F>
void for_each_run_field(Run& run, const TextStyle& style, F&& f) {
    f(run.color, style.color);
    f(run.font.weight, style.font_weight);
    f(run.font.style, style.font_style);
    f(run.font.family, style.font_family);
    f(run.background_color, style.background_color);
    f(run.underline, style.underline);
    f(run.strikethrough, style.strikethrough);
}

// Into an existing run: its font family keeps its storage.
void assign_text_run(TextRun& run, const TextStyle& style, std::size_t len) {
    run.len = len;
    for_each_run_field(run, style, [](auto& to, const auto& from) { to = from; });
}

// Whether `run` is the run of `style` over `len` bytes.
bool is_text_run_of(const TextRun& run, const TextStyle& style, std::size_t len) {
    bool same = run.len == len;
    for_each_run_field(run, style, [&](const auto& have, const auto& want) { same = same && have == want; });
    return same;
}
}  // namespace

TextRun text_run_for(const TextStyle& style, std::size_t len) {
    TextRun run;
    assign_text_run(run, style, len);
    return run;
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
    // One sweep over the pieces between cuts (a code block has a highlight per token): the
    // highlights covering a piece are those started at or before it and not yet ended, merged in
    // their given order.
    auto start_of = [&](std::size_t i) { return std::min(highlights[i].first.start, len); };
    auto end_of = [&](std::size_t i) { return std::min(highlights[i].first.end, len); };
    std::vector<std::size_t> by_start;
    for (std::size_t i = 0; i < highlights.size(); ++i)
        if (start_of(i) < end_of(i)) by_start.push_back(i);
    std::vector<std::size_t> by_end = by_start;
    std::stable_sort(by_start.begin(), by_start.end(), [&](std::size_t a, std::size_t b) { return start_of(a) < start_of(b); });
    std::stable_sort(by_end.begin(), by_end.end(), [&](std::size_t a, std::size_t b) { return end_of(a) < end_of(b); });
    std::vector<std::size_t> active;  // by index, so merging keeps the given order
    std::size_t next_start = 0, next_end = 0;
    std::vector<TextRun> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::size_t s = cuts[i], e = cuts[i + 1];
        for (; next_end < by_end.size() && end_of(by_end[next_end]) <= s; ++next_end) {
            auto at = std::lower_bound(active.begin(), active.end(), by_end[next_end]);
            if (at != active.end() && *at == by_end[next_end]) active.erase(at);
        }
        for (; next_start < by_start.size() && start_of(by_start[next_start]) <= s; ++next_start) {
            if (end_of(by_start[next_start]) <= s) continue;  // ended already
            active.insert(std::lower_bound(active.begin(), active.end(), by_start[next_start]), by_start[next_start]);
        }
        HighlightStyle merged;
        for (std::size_t h : active) merged.highlight(highlights[h].second);
        TextStyle st = base;
        if (merged.color) st.color = *merged.color;
        if (merged.font_weight) st.font_weight = *merged.font_weight;
        if (merged.font_style) st.font_style = *merged.font_style;
        if (merged.background_color) st.background_color = merged.background_color;
        if (merged.underline) st.underline = merged.underline;
        if (merged.strikethrough) st.strikethrough = merged.strikethrough;
        if (merged.fade_out) st.color.a *= 1.0f - std::clamp(*merged.fade_out, 0.0f, 1.0f);
        // A piece that looks as the one before it lengthens that one's run.
        if (!runs.empty() && is_text_run_of(runs.back(), st, runs.back().len)) runs.back().len += e - s;
        else runs.push_back(text_run_for(st, e - s));
    }
    if (runs.empty()) runs.push_back(text_run_for(base, 0));
    return runs;
}

struct StyledText::Shared {
    // Widest first, so that nothing pads it: one is made for every text of a frame.
    // The element's own text: an element does not move once it has requested its layout.
    std::string_view text;
    // The runs tiling the text: for plain text the frame's run of its style and length (shared
    // with the frame's other texts of both), else many.
    std::span<const TextRun> runs;
    Pixels font_size;
    Pixels line_height;
    std::optional<std::uint32_t> line_clamp;
    std::optional<Size<Pixels>> min_content;
    // A one-line text's measures: their place in the window's cache, read from there (a copy
    // made every text larger by as much again), once measured.
    static constexpr std::uint32_t kNotMeasured = LineMeasureCache::kNotKept - 1;
    std::uint32_t line = kNotMeasured;
    // What layout and paint read of the style.
    WhiteSpace white_space = WhiteSpace::Normal;
    TextAlign text_align = TextAlign::Left;
    bool truncate = false;
    // Text of one line in one run (most text) is measured through the window's cache, which
    // shapes it only when the last frames did not: it then allocates nothing, and paints from
    // the measures when no width makes it wrap or truncate.
    bool single_line = false;
    bool paint_single_line = false;

    // What only text of several runs or lines, or text that wraps, needs: made with the first of
    // it, so that the many short texts of a frame stay small.
    struct Lines {
        std::vector<TextRun> many_runs;
        std::vector<WrappedRow> rows;  // as painted
        // The text on its own lines, unwrapped, shaped once per frame. Wrapping at any width from
        // `natural_fit` up breaks nothing, so every such width gives these rows.
        std::optional<std::vector<WrappedRow>> natural;
        Pixels natural_fit{};
    };
    detail::FrameBox<Lines> lines;

    Lines& lines_made() {
        if (!lines) lines = detail::FrameBox<Lines>::make();
        return *lines;
    }
    // What is read of the window: its text system and its cache of line measures.
    struct Measurer {
        Window* window;
        TextSystem& text_system() const { return window->text_system(); }
        LineMeasureCache& line_cache() const { return window->line_measure_cache(); }
    };
    // Read before the cache takes another line, which may move its measures (and before another
    // text measures a line the cache does not keep).
    const LineMeasures& single(const Measurer& m) {
        if (line < kNotMeasured) [[likely]]
            return m.line_cache().measures_at(line);
        return measure_single(m);
    }
    [[gnu::noinline]] const LineMeasures& measure_single(const Measurer& m) {
        LineMeasureCache& cache = m.line_cache();
        line = cache.measure_index(m.text_system(), text, font_size, runs.front());
        if (line != LineMeasureCache::kNotKept) return cache.measures_at(line);
        thread_local LineMeasures unkept;
        unkept = cache.measure(m.text_system(), text, font_size, runs.front());
        return unkept;
    }
    const std::vector<WrappedRow>& natural_rows(const Measurer& m) {
        Lines& l = lines_made();
        if (!l.natural) {
            l.natural = m.text_system().shape_text(text, font_size, runs, std::nullopt);
            l.natural_fit = px(0);
            for (const auto& row : *l.natural)
                for (const auto& g : row.line.glyphs)
                    if (row.line.text[g.index] != ' ') l.natural_fit = std::max(l.natural_fit, g.x + g.advance);
        }
        return *l.natural;
    }
    [[gnu::always_inline]] bool fits_unwrapped(const Measurer& m, std::optional<Pixels> wrap_width) {
        const Pixels fit = single_line ? single(m).fit : (natural_rows(m), lines->natural_fit);
        return !wrap_width || *wrap_width >= fit;
    }
    Pixels longest_word_width(const Measurer& m) {
        return single_line ? single(m).longest_word : m.text_system().longest_word_width(text, font_size, runs);
    }
};

namespace {

// Whether a string holds its characters within itself (a short string): destroying it frees nothing.
bool holds_in_place(const std::string& s) {
    const auto at = reinterpret_cast<std::uintptr_t>(s.data());
    const auto self = reinterpret_cast<std::uintptr_t>(&s);
    return at >= self && at < self + sizeof(std::string);
}

// Whether a copy of `s` would hold its characters within itself: as many as an empty string has
// room for.
bool copy_holds_in_place(const std::string& s) {
    constexpr std::size_t room = std::string().capacity();
    return s.size() <= room;
}

// The run of `style` over `len` bytes, made once per frame for all the frame's texts of that
// style and length (the cells of a table share a few): each text reads its run to be measured and
// painted, and a copy of its own was the larger part of it. Null outside a frame and for a run
// that would own memory (a long family name): only what owns nothing may stay in the arena
// without being destroyed.
const TextRun* frame_run(const TextStyle& style, std::size_t len) {
    detail::FrameArena* arena = detail::current_frame_arena();
    // Known before anything is made: a run made only to be dropped would keep its room in the
    // arena until the frame ends, for every text of the style.
    if (!arena || !copy_holds_in_place(style.font_family)) return nullptr;
    struct Runs {
        const detail::FrameArena* arena = nullptr;
        std::uint64_t generation = 0;
        std::array<const TextRun*, 64> slots{};
    };
    thread_local Runs runs;
    if (runs.arena != arena || runs.generation != arena->generation()) {
        runs.arena = arena;
        runs.generation = arena->generation();
        runs.slots.fill(nullptr);
    }
    const auto bits = [](float f) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f)); };
    std::uint64_t h = mix_measure_key(len, bits(style.color.h) << 32 | bits(style.color.s));
    h = mix_measure_key(h, bits(style.color.l) << 32 | bits(style.color.a));
    h = mix_measure_key(h, style.font_weight | static_cast<std::uint64_t>(style.font_style) << 16 |
                               static_cast<std::uint64_t>(style.font_family.size()) << 24);
    const TextRun*& slot = runs.slots[h % runs.slots.size()];
    if (slot && is_text_run_of(*slot, style, len)) return slot;
    auto* placed = ::new (arena->allocate(sizeof(TextRun), alignof(TextRun))) TextRun();
    assign_text_run(*placed, style, len);
    if (!holds_in_place(placed->font.family)) {  // a library that keeps short strings elsewhere
        placed->~TextRun();
        return nullptr;
    }
    slot = placed;
    return placed;
}

}  // namespace

bool StyledText::owns_nothing() const {
    // What else a run and the measures hold is plain data.
    static_assert(std::is_trivially_destructible_v<UnderlineStyle> && std::is_trivially_destructible_v<StrikethroughStyle> &&
                  std::is_trivially_destructible_v<Hsla>);
    static_assert(sizeof(Shared) <= 80, "a text's frame state stays small: one is made for every text of a frame");
    if (!shared_ || !shared_.in_arena() || !holds_in_place(text_) || styled_) return false;
    // A run of the frame's (frame_run) owns nothing.
    return !shared_->lines;
}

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
    const TextStyle& style = window.text_style();
    s.font_size = style.font_size_px(window.rem_size());
    s.line_height = style.line_height_px(window.rem_size());
    s.white_space = style.white_space;
    s.text_align = style.text_align;
    s.truncate = style.truncate;
    s.line_clamp = style.line_clamp;
    const TextRun* shared_run = plain() ? frame_run(style, text_.size()) : nullptr;
    if (shared_run) {
        s.runs = std::span<const TextRun>(shared_run, 1);
    } else if (plain()) {
        auto& many = s.lines_made().many_runs;
        many.assign(1, text_run_for(style, text_.size()));
        s.runs = many;
    } else {
        auto& many = s.lines_made().many_runs;
        many = styled_->runs ? *styled_->runs : compute_runs(text_.size(), style, styled_->highlights);
        s.runs = many;
    }
    s.single_line =
        !text_.empty() && s.runs.size() == 1 && s.runs.front().len == text_.size() && text_.find('\n') == std::string::npos;
    const Shared::Measurer measurer{&window};
    Pixels ascent = s.font_size * 0.8f, descent = s.font_size * 0.2f;
    if (const auto [a, d] = window.line_metrics(s.font_size, s.runs); a > px(0)) ascent = a, descent = d;
    Pixels baseline = (s.line_height - (ascent + descent)) / 2.0f + ascent;
    {
        // What the measure function below reads, hashed: the text, its size, wrapping, runs and
        // text system (a font added since moves its revision). A one-line text is measured by its
        // line's measures until it wraps, which reads its glyphs and says so: it is keyed by them
        // instead of its bytes, so that a number whose digits change but not its width keeps its
        // layout from frame to frame.
        auto bits = [](Pixels p) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.value)); };
        std::uint64_t key = 0x7E57C0DE5EEDULL;
        if (s.single_line) {
            const LineMeasures line = s.single(measurer);
            key = mix_measure_key(key, bits(line.visible_width) << 32 | bits(line.fit));
            key = mix_measure_key(key, bits(line.longest_word));
        } else {
            key = mix_measure_key(key, s.text);
            for (const TextRun& run : s.runs) {
                key = mix_measure_key(key, run.len);
                key = mix_measure_key(key, run.font.family);
                key = mix_measure_key(key, run.font.weight | static_cast<std::uint64_t>(run.font.style) << 16);
            }
        }
        key = mix_measure_key(key, bits(s.font_size) << 32 | bits(s.line_height));
        key = mix_measure_key(key, static_cast<std::uint64_t>(s.white_space) | static_cast<std::uint64_t>(s.text_align) << 8 |
                                       static_cast<std::uint64_t>(s.truncate) << 16 |
                                       (s.line_clamp ? 1 + static_cast<std::uint64_t>(*s.line_clamp) : 0) << 24);
        key = mix_measure_key(key, reinterpret_cast<std::uintptr_t>(&measurer.text_system()));
        key = mix_measure_key(key, measurer.line_cache().revision());
        set_next_measure_key(key == 0 ? 1 : key);
    }
    return window.request_measured_layout(
        [shared = shared_.get(), measurer](Size<std::optional<Pixels>> known, Size<AvailableSpace> available) -> Size<Pixels> {
            Shared& s = *shared;
            const bool wraps = s.white_space == WhiteSpace::Normal && !s.truncate;
            const bool min_content = !known.width && available.width.kind == AvailableSpace::Kind::MinContent;
            std::optional<Pixels> wrap_width;
            if (wraps) {
                if (known.width) wrap_width = *known.width + kWrapSlack;
                else if (available.width.kind == AvailableSpace::Kind::Definite)
                    wrap_width = px(available.width.value) + kWrapSlack;
                else if (min_content && !s.min_content) wrap_width = s.longest_word_width(measurer);
            }
            const std::size_t clamp = s.line_clamp ? std::size_t{*s.line_clamp} : SIZE_MAX;
            auto size_of = [&](WrappedExtent extent) {
                return Size<Pixels>{extent.width, s.line_height * static_cast<float>(std::max<std::size_t>(extent.rows, 1))};
            };
            Size<Pixels> size;
            if (min_content && s.min_content) size = *s.min_content;
            else if (s.fits_unwrapped(measurer, wrap_width))
                size = s.single_line ? Size<Pixels>{clamp > 0 ? s.single(measurer).visible_width : px(0), s.line_height}
                                     : size_of(extent_of(*s.lines->natural, clamp));
            else if (s.single_line) {
                size = size_of(
                    measurer.line_cache().wrapped(measurer.text_system(), s.text, s.font_size, s.runs.front(), *wrap_width, clamp));
                note_measure_beyond_key();  // its rows follow its glyphs, which its key leaves out
            } else size = size_of(extent_of(measurer.text_system().shape_text(s.text, s.font_size, s.runs, wrap_width), clamp));
            if (min_content) s.min_content = size;
            Pixels width = size.width;
            if (s.truncate) {
                // A truncating text may be as narrow as its container wants.
                if (available.width.kind == AvailableSpace::Kind::MinContent) width = px(0);
                else if (available.width.is_definite()) width = std::min(width, px(available.width.value));
            }
            return {known.width.value_or(width), size.height};
        },
        baseline);
}

void StyledText::prepaint(Bounds<Pixels> bounds, Window& window, App&) {
    Shared& s = *shared_;
    const Shared::Measurer measurer{&window};
    const bool wraps = s.white_space == WhiteSpace::Normal && !s.truncate;
    const std::size_t clamp = s.line_clamp ? std::size_t{*s.line_clamp} : SIZE_MAX;
    const std::optional<Pixels> wrap_width = wraps ? std::optional<Pixels>(bounds.size.width + kWrapSlack) : std::nullopt;
    const bool fits = s.fits_unwrapped(measurer, wrap_width);
    if (s.single_line && fits && clamp > 0 && (!s.truncate || s.single(measurer).width <= bounds.size.width + kWrapSlack)) {
        s.paint_single_line = true;
        return;
    }
    std::vector<WrappedRow> all_rows;
    if (fits && !s.single_line) {
        // Layout is done with this text: its rows move to the paint.
        all_rows = std::move(*s.lines->natural);
        s.lines->natural.reset();
    } else {
        all_rows = measurer.text_system().shape_text(text_, s.font_size, s.runs, wrap_width);
    }
    const bool clamped = all_rows.size() > clamp;
    if (clamped) all_rows.resize(clamp);
    if (!all_rows.empty() && (s.truncate || clamped)) {
        // End the last row with "…" when text was cut off after it or it overflows.
        WrappedRow& last = all_rows.back();
        if (clamped || last.line.width > bounds.size.width + kWrapSlack)
            cut_row(measurer.text_system(), last, text_, s.runs, s.font_size, bounds.size.width, clamped);
        // A line cut before its first glyph would show a bare "…", which names nothing: it is
        // left out. (Clamped rows keep theirs: it says that more follows the rows above.)
        if (!clamped && all_rows.size() == 1 && last.cut == 0) all_rows.clear();
    }
    s.lines_made().rows = std::move(all_rows);
}

namespace {

// Paints one row of text at (x, y): per run its background, glyphs and decorations, the first
// glyph run placed `start` and the rest along it. `x_for_index` gives a byte offset's position in the row.
template <typename XForIndex>
void paint_row(Window& window, Pixels x, Pixels y, Pixels line_height, std::string_view text, std::span<const TextRun> runs,
               Pixels font_size, Pixels ascent, Pixels descent, RowPlace start, XForIndex&& x_for_index) {
    const Pixels baseline = y + (line_height - (ascent + descent)) / 2.0f + ascent;
    std::size_t offset = 0;
    for (const auto& run : runs) {
        std::size_t end = std::min(offset + run.len, text.size());
        if (end <= offset) continue;
        Pixels x0 = x_for_index(offset), x1 = x_for_index(end);
        if (run.background_color)
            window.paint_quad(Quad{{{x + x0, y}, {x1 - x0, line_height}}, {}, *run.background_color, transparent(), {}, {}, {}});
        window.paint_glyph_run(GlyphRun{
            {x + x0, baseline}, std::string(text.substr(offset, end - offset)), run.font, font_size, run.color, {}, start});
        start = RowPlace::Along;
        if (run.underline)
            window.paint_underline(Underline{{x + x0, baseline + descent / 2.0f},
                                             x1 - x0,
                                             run.underline->thickness,
                                             run.underline->color.value_or(run.color),
                                             run.underline->wavy,
                                             {}});
        if (run.strikethrough)
            window.paint_underline(Underline{{x + x0, baseline - ascent / 3.0f},
                                             x1 - x0,
                                             run.strikethrough->thickness,
                                             run.strikethrough->color.value_or(run.color),
                                             false,
                                             {}});
        offset = end;
    }
}

}  // namespace

namespace {

// Whether rows of text from `top` down, `rows` of `line_height`, stay wholly above or below
// `mask`: painted, all of it would be clipped away. A glyph may reach past its row by up to its
// font size (a tall face in a short line), which the test allows for. Across, text can overflow
// its box to either side (a line that does not wrap, aligned right), so only the rows are judged.
bool rows_outside(const ContentMask& mask, Pixels top, std::size_t rows, Pixels line_height, Pixels font_size) {
    const Pixels bottom = top + line_height * static_cast<float>(rows);
    return top - font_size >= mask.bounds.bottom() || bottom + font_size <= mask.bounds.top();
}

}  // namespace

void StyledText::paint(Bounds<Pixels> bounds, Window& window, App&) {
    Shared& s = *shared_;
    // Text its clip hides wholly (rows of a pane past its bottom) is not painted: nothing of it
    // would show, and its runs would only fill the scene.
    const std::size_t rows = s.paint_single_line ? 1 : s.lines ? s.lines->rows.size() : 0;
    if (rows_outside(window.content_mask(), bounds.origin.y, rows, s.line_height, s.font_size)) return;
    auto aligned = [&](Pixels width) {
        Pixels x = bounds.origin.x;
        if (s.text_align == TextAlign::Center) x += (bounds.size.width - width) / 2.0f;
        else if (s.text_align == TextAlign::Right) x += bounds.size.width - width;
        return x;
    };
    if (s.paint_single_line) {
        const LineMeasures l = s.single(Shared::Measurer{&window});
        const std::size_t len = s.text.size();
        paint_row(window, aligned(l.width), bounds.origin.y, s.line_height, s.text, s.runs, l.font_size, l.ascent, l.descent,
                  RowPlace::Start, [&](std::size_t index) { return index == 0     ? l.start_x
                                                  : index >= len ? l.end_x
                                                                 : l.width; });
        return;
    }
    Pixels y = bounds.origin.y;
    if (!s.lines) return;
    const WrappedRow* before = nullptr;
    for (const auto& row : s.lines->rows) {
        // A row that starts where the one before ends goes on with its line ('\n' is in no row).
        const RowPlace start = before && before->end == row.start ? RowPlace::Wrapped : RowPlace::Start;
        // A row is aligned by its glyphs: the space it broke after hangs past them.
        const Pixels width = s.text_align == TextAlign::Left ? row.line.width : hanging_width(row.line);
        paint_line(window, {aligned(width), y}, s.line_height, row.line, start);
        y += s.line_height;
        before = &row;
    }
}

void paint_line(Window& window, Point<Pixels> origin, Pixels line_height, const ShapedLine& line, RowPlace start) {
    // `ShapedLine::x_for_index` in one pass: the row asks for ascending offsets, and the first glyph
    // at or after an offset is never before the first at or after a smaller one.
    std::size_t glyph = 0;
    paint_row(window, origin.x, origin.y, line_height, line.text, line.runs, line.font_size, line.ascent, line.descent, start,
              [&](std::size_t index) {
                  while (glyph < line.glyphs.size() && line.glyphs[glyph].index < index) ++glyph;
                  return glyph < line.glyphs.size() ? line.glyphs[glyph].x : line.width;
              });
}

}  // namespace platform::ui
