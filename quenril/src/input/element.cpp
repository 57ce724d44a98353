// TextElement, in three sections:
//   request_layout
//   prepaint        run helpers (styled runs, the mask, styles laid over styles), then
//                   PrepaintPass, one member per step in the order its `run` calls them:
//                   visible_lines, collect_styles, measure_gutter, build_runs, shape_lines,
//                   measure_content, record_layout, place_cursor, follow_cursor, overlay_paths,
//                   definition_hitbox, inline_completion, measure_scroll_size, line_numbers,
//                   indent_guides
//   paint           layout_range_path (the shape over a range), paint and paint_clipped
#include "quenril/src/input/element.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/element_input_handler.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/input/search_panel.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::Pixels;
using pui::px;

std::size_t line_number_digits(std::size_t line_count) {
    if (line_count < 10'000) return 5;
    if (line_count < 100'000) return 6;
    if (line_count < 1'000'000) return 7;
    return 8;
}

// ---- request_layout ------------------------------------------------------------------------

pui::LayoutId TextElement::request_layout(pui::Window& window, pui::App& app) {
    const InputState& state = state_.read(app);
    const Pixels lh = window.line_height();
    pui::Style style;
    style.extents.keep_in_frame();  // it lives no longer than this call
    style.size.width = pui::relative(1.0f);
    if (!state.is_multi_line()) {
        style.size.height = lh;
    } else {
        style.size.height = pui::relative(1.0f);
        style.extents.edit().min_size.height = lh;
        if (const auto* grow = std::get_if<AutoGrow>(&state.mode.variant); grow && grow->max_rows >= 2)
            style.extents.edit().min_size.height = lh * static_cast<float>(std::clamp<std::uint64_t>(grow->rows, 1, grow->max_rows));
    }
    return window.request_layout(style, {});
}

// ---- prepaint ------------------------------------------------------------------------------

namespace {

struct Frame {
    pui::Window& window;
    pui::TextSystem& text_system;
    Pixels font_size;
    pui::Font font;
    Pixels lh;
};

pui::TextRun run_of(const Frame& f, std::size_t len, pui::Hsla color) {
    return pui::TextRun{len, f.font, color, std::nullopt, std::nullopt, std::nullopt};
}

// Styled ranges (offsets into the display text) over the base run; the rest keeps the base.
std::vector<pui::TextRun> runs_from_styles(const pui::TextRun& base, std::size_t len, const std::vector<HighlightRun>& styles,
                                           std::size_t origin) {
    std::vector<pui::TextRun> runs;
    std::size_t at = 0;
    auto push = [&](std::size_t n, const TextStyleOverride* style) {
        if (n == 0) return;
        pui::TextRun run = base;
        run.len = n;
        if (style) {
            if (style->color) run.color = *style->color;
            if (style->font_weight) run.font.weight = *style->font_weight;
            if (style->font_style) run.font.style = *style->font_style;
            if (style->underline) run.underline = style->underline;
            if (style->strikethrough) run.strikethrough = style->strikethrough;
        }
        runs.push_back(std::move(run));
    };
    for (const auto& h : styles) {
        const std::size_t start = std::clamp(h.range.start, origin, origin + len) - origin;
        const std::size_t end = std::clamp(h.range.end, origin, origin + len) - origin;
        if (start < at || end <= start) continue;
        push(start - at, nullptr);
        push(end - start, &h.style);
        at = end;
    }
    push(len - at, nullptr);
    return runs;
}

std::string mask_of(const Rope& text) { return std::string(text.len_chars(), '*'); }

// `over` laid over the styles (sorted, not overlapping) within `range`: styled pieces there are
// refined by it, unstyled ones take it alone.
void overlay_style(std::vector<HighlightRun>& styles, ByteRange range, const TextStyleOverride& over) {
    if (range.start >= range.end) return;
    std::vector<HighlightRun> out;
    out.reserve(styles.size() + 3);
    std::size_t at = range.start;
    for (const auto& h : styles) {
        if (h.range.end <= range.start || h.range.start >= range.end) {
            out.push_back(h);
            continue;
        }
        if (h.range.start < range.start) out.push_back({{h.range.start, range.start}, h.style});
        const std::size_t from = std::max(h.range.start, range.start);
        if (at < from) out.push_back({{at, from}, over});
        TextStyleOverride both = h.style;
        both.refine(over);
        at = std::min(h.range.end, range.end);
        out.push_back({{from, at}, both});
        if (h.range.end > range.end) out.push_back({{range.end, h.range.end}, h.style});
    }
    if (at < range.end) out.push_back({{at, range.end}, over});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
    styles = std::move(out);
}

// Where an offset lies in the laid-out lines: its x in its row, the top of that row and its
// logical line.
struct Placed {
    Pixels x;
    Pixels y;
    std::size_t line = 0;
};

// One frame's prepaint of a text element: one member per step, run in order by `run`. Each step
// names what it leaves in the members listed under it; later steps only read those.
struct PrepaintPass {
    pui::Entity<InputState>& state;
    const std::string& placeholder;
    pui::App& app;
    const Theme& theme;
    const Frame f;
    // The state, its soft wrap brought to the frame's font first.
    const InputState& s;
    const pui::Bounds<Pixels> bounds;
    const Pixels lh, w, h;
    const bool multi;
    const CodeEditor* const editor;
    const bool empty;   // the placeholder shows
    const bool masked;  // the mask shows
    const pui::Hsla text_color;

    // visible_lines: the wrapper's lines [start_line, end_line) in view, the top of the first, and
    // their bytes.
    std::size_t start_line = 0, end_line = 1;
    Pixels visible_top{};
    std::size_t visible_start = 0, visible_end = 0;
    // collect_styles: highlight runs over the visible bytes, sorted; the document colours in view.
    std::vector<HighlightRun> styles;
    std::vector<std::pair<Range, pui::Hsla>> visible_colors;
    // measure_gutter: the line-number gutter (none outside a code editor) and the wrap width.
    Pixels line_number_width{};
    std::size_t digits = 0;
    std::optional<Pixels> wrap_width;
    // build_runs: the text the lines are cut from (the visible text, the mask or the
    // placeholder) and its runs, tiling it.
    std::string shown;
    std::vector<pui::TextRun> runs;
    // shape_lines: one layout per visible line (the placeholder's own lines when it shows).
    std::shared_ptr<std::vector<LineLayout>> lines = std::make_shared<std::vector<LineLayout>>();
    std::vector<pui::TextRun> row_runs;  // scratch of shape_row
    // measure_content: the widest line, and the room an editor keeps below its last line;
    // whether that line and the cursor after it fit beside the gutter (then nothing scrolls
    // sideways and no margin is kept right of the cursor).
    Pixels longest_width{}, empty_below{};
    bool fits = false;
    // place_cursor: the cursor and selection ends (display offsets) and where they lie; a place
    // is missing when the offset is in no line.
    std::size_t cursor = 0, sel_start = 0, sel_end = 0;
    bool covers_all = false;
    std::optional<Placed> placed_cursor, placed_start, placed_end;
    // Every step fills its part of the result.
    TextPrepaintState out;

    PrepaintPass(pui::Entity<InputState>& state_, const std::string& placeholder_, pui::Bounds<Pixels> bounds_,
                 pui::Window& window, pui::App& app_)
        : state(state_),
          placeholder(placeholder_),
          app(app_),
          theme(Theme::global(app_)),
          f(frame_of(window)),
          s(soft_wrapped(state_, f, app_)),
          bounds(bounds_),
          lh(f.lh),
          w(bounds_.size.width),
          h(bounds_.size.height),
          multi(s.is_multi_line()),
          editor(s.mode.code_editor()),
          empty(s.text.empty()),
          masked(s.masked && !empty),
          text_color(empty ? theme.colors.muted_foreground : theme.colors.foreground) {}
    PrepaintPass(const PrepaintPass&) = delete;
    PrepaintPass& operator=(const PrepaintPass&) = delete;

    TextPrepaintState run() && {
        visible_lines();
        collect_styles();
        measure_gutter();
        build_runs();
        shape_lines();
        measure_content();
        record_layout();
        place_cursor();
        follow_cursor();
        overlay_paths();
        definition_hitbox();
        inline_completion();
        measure_scroll_size();
        line_numbers();
        indent_guides();
        return std::move(out);
    }

private:
    static Frame frame_of(pui::Window& window) {
        const pui::TextStyle& style = window.text_style();
        return Frame{window, window.text_system(), style.font_size_px(window.rem_size()), pui::font_for(style),
                     window.line_height()};
    }
    static const InputState& soft_wrapped(pui::Entity<InputState>& state, const Frame& f, pui::App& app) {
        state.update(app, [&](InputState& st, pui::Context<InputState>&) { st.update_soft_wrap(f.font, f.font_size); });
        return state.read(app);
    }

    // Multi-line: from the last line whose bottom lies above the viewport's top to the first one
    // that reaches its bottom, found through the wrapper's row index (rows are a line height
    // each, so the cost does not grow with the lines above). Lines left to wrap (a long text
    // after a width change) are wrapped where they show; the rest follow in slices after the
    // frame. Wrapping adds rows only, so the lines that show then are among these. A single line
    // shows whole.
    void visible_lines() {
        if (multi) {
            find_visible_lines();
            bool wrapped = false;
            if (s.text_wrapper.wrap_pending())
                state.update(app, [&](InputState& st, pui::Context<InputState>&) {
                    wrapped = st.text_wrapper.wrap_lines(start_line, end_line);
                });
            if (wrapped) find_visible_lines();
        }
        visible_start = multi ? RopeExt::line_start_offset(s.text, start_line) : 0;
        visible_end = multi ? RopeExt::line_end_offset(s.text, end_line == 0 ? 0 : end_line - 1) : s.text.len();
    }

    void find_visible_lines() {
        start_line = 0;
        visible_top = {};
        const Pixels scroll_top = s.pending_scroll_offset ? s.pending_scroll_offset->y : s.scroll_handle.offset().y;
        const TextWrapper& wrapper = s.text_wrapper;
        const auto& wrapper_lines = wrapper.lines();
        const std::size_t rows = wrapper.row_count();
        const double row_height = std::max(static_cast<double>(lh.value), 1e-6);
        // The lines whose bottom lies above the viewport's top (all their rows before row `k`, the
        // last row above it); the last of them starts the range.
        const double k = std::ceil(-scroll_top.value / row_height) - 1.0;
        const std::size_t fully_above = k < 0                            ? 0
                                        : k >= static_cast<double>(rows) ? wrapper_lines.size()
                                                                         : wrapper.line_at_row(static_cast<std::size_t>(k));
        if (fully_above > 0) {
            start_line = fully_above - 1;
            visible_top = lh * static_cast<float>(wrapper.rows_before(start_line));
        }
        // The first line whose bottom reaches the viewport's bottom ends it.
        const double reach = std::ceil((h.value - scroll_top.value) / row_height);
        end_line = reach <= 0                          ? 1
                   : reach > static_cast<double>(rows) ? wrapper_lines.size()
                                                       : wrapper.line_at_row(static_cast<std::size_t>(reach) - 1) + 1;
    }

    // A code editor with a highlighter: its runs and the diagnostics' underlines over the visible
    // lines (in one query: the same runs as line by line, for one query's setup), the hovered
    // definition as a link. Text inside a document colour is drawn black or white, readable on
    // that colour.
    void collect_styles() {
        if (editor && *editor->highlighter) {
            const auto& highlighter = **editor->highlighter;
            for (auto& run : highlighter.highlight(ByteRange{visible_start, visible_end}, *theme.highlight_theme))
                if (run.style != TextStyleOverride{}) styles.push_back(std::move(run));
            for (auto& run : editor->diagnostics->underline_runs(ByteRange{visible_start, visible_end}, theme))
                styles.push_back(std::move(run));
            std::stable_sort(styles.begin(), styles.end(),
                             [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
            if (s.hover_definition.shown()) {
                TextStyleOverride link = theme.highlight_theme->style_for("link_text").value_or(TextStyleOverride{});
                link.background_color.reset();
                link.underline = pui::UnderlineStyle{px(1), std::nullopt, false};
                const Range r = s.hover_definition.current_range;
                overlay_style(styles, ByteRange{r.start, r.end}, link);
            }
        }
        if (multi && !s.text.empty()) {
            for (const auto& c : s.lsp.document_colors) {
                if (c.range.start.line > end_line || c.range.end.line < start_line) continue;
                const Range r = lsp::byte_range(s.text, c.range);
                visible_colors.push_back({r, c.color});
                overlay_style(styles, ByteRange{r.start, r.end}, TextStyleOverride{.color = lsp::text_color_over(c.color)});
            }
        }
    }

    // The gutter holds the widest number of the text's digit places, a gap and the right margin;
    // soft-wrapped lines wrap at what the gutter and the margin leave.
    void measure_gutter() {
        if (editor && editor->line_number && editor->multi_line) {
            digits = line_number_digits(s.text.line_count());
            const std::string pluses(digits, '+');
            pui::TextRun run = run_of(f, digits, theme.colors.foreground);
            line_number_width =
                f.text_system.shape_line(pluses, f.font_size, std::span(&run, 1)).width + px(6) + px(kRightMargin);
        }
        wrap_width = multi && s.soft_wrap ? std::optional<Pixels>(w - line_number_width - px(kRightMargin)) : std::nullopt;
    }

    // The styles where there are any, else the input method's marked text underlined, else one
    // run in the text's colour.
    void build_runs() {
        if (empty) shown = placeholder;
        else if (masked) shown = mask_of(s.text);
        else shown = s.text.substr(visible_start, visible_end);
        const pui::TextRun base = run_of(f, shown.size(), text_color);
        if (!empty && !styles.empty()) {
            runs = runs_from_styles(base, shown.size(), styles, visible_start);
        } else if (!empty && s.ime_marked_range && !masked) {
            const std::size_t a = std::clamp(s.ime_marked_range->start, visible_start, visible_end) - visible_start;
            const std::size_t b = std::clamp(s.ime_marked_range->end, visible_start, visible_end) - visible_start;
            pui::TextRun marked = base;
            marked.underline = pui::UnderlineStyle{px(1), text_color, false};
            for (auto [len, run] : {std::pair{a, base}, std::pair{b - a, marked}, std::pair{shown.size() - b, base}}) {
                if (len == 0) continue;
                run.len = len;
                runs.push_back(run);
            }
        } else {
            runs.push_back(base);
        }
    }

    pui::ShapedLine shape_row(std::size_t from, std::size_t to) {
        pui::slice_runs_into(row_runs, runs, shown.size(), from, to);
        return f.text_system.shape_line(std::string_view(shown).substr(from, to - from), f.font_size, row_runs);
    }

    // Only the visible lines are shaped, a row at a time as the wrapper cut them. A multi-line
    // placeholder is one row per line; a single line is one row, the placeholder ending in "…"
    // rather than running out of the field.
    void shape_lines() {
        if (multi && empty) {
            std::size_t at = 0;
            while (true) {
                const std::size_t nl = shown.find('\n', at);
                const std::size_t end = nl == std::string::npos ? shown.size() : nl;
                LineLayout line;
                line.rows.push_back(shape_row(at, end));
                line.len = line.rows.back().len();
                line.width = line.rows.back().width;
                lines->push_back(std::move(line));
                if (nl == std::string::npos) break;
                at = nl + 1;
            }
        } else if (multi) {
            const auto& wrapper_lines = s.text_wrapper.lines();
            std::size_t at = 0;
            for (std::size_t k = 0;; ++k) {
                const std::size_t nl = shown.find('\n', at);
                const std::size_t end = nl == std::string::npos ? shown.size() : nl;
                if (start_line + k >= wrapper_lines.size()) pui::fatal("line should exists in text_wrapper");
                LineLayout line;
                for (const Range row : wrapper_lines[start_line + k].rows) {
                    line.rows.push_back(shape_row(at + std::min(row.start, end - at), at + std::min(row.end, end - at)));
                    line.len += line.rows.back().len();
                    line.width = std::max(line.width, line.rows.back().width);
                }
                lines->push_back(std::move(line));
                if (nl == std::string::npos) break;
                at = nl + 1;
            }
        } else {
            LineLayout line;
            line.rows.push_back(shape_row(0, shown.size()));
            if (empty && w > px(0) && line.rows.back().width > w) {
                shown = f.text_system.truncate_line(shown, f.font_size, runs, w);
                runs.assign(1, run_of(f, shown.size(), text_color));
                line.rows.back() = shape_row(0, shown.size());
            }
            line.len = line.rows.back().len();
            line.width = line.rows.back().width;
            lines->push_back(std::move(line));
        }
    }

    // The widest line: the wrap width when wrapping, else the wrapper's longest line shaped.
    void measure_content() {
        if (multi && s.soft_wrap) {
            longest_width = wrap_width.value_or(px(0));
        } else {
            const std::string longest =
                masked ? shown : RopeExt::line_text(s.text_wrapper.text(), s.text_wrapper.longest_line().row);
            pui::TextRun run = run_of(f, longest.size(), text_color);
            longest_width = f.text_system.shape_line(longest, f.font_size, std::span(&run, 1)).width;
        }
        empty_below = editor ? std::max(h / 2.0f, lh * 3.0f) : px(0);
        fits = longest_width + line_number_width + px(kCursorWidth) <= w;
    }

    void record_layout() {
        out.last_layout.wrap_width = wrap_width;
        out.last_layout.visible_range = {start_line, start_line + lines->size()};
        out.last_layout.visible_range_offset = {visible_start, masked ? shown.size() : visible_end};
        out.last_layout.visible_top = visible_top;
        out.last_layout.line_height = lh;
        out.last_layout.line_number_width = line_number_width;
        out.last_layout.lines = lines;
    }

    // The cursor and the selection's ends (the marked text's end while composing; characters
    // under a mask), placed in the laid-out lines or at the start of a line out of view.
    void place_cursor() {
        if (s.ime_marked_range) {
            cursor = sel_start = sel_end = s.ime_marked_range->end;
            covers_all = empty;
        } else {
            sel_start = s.selected_range.start;
            sel_end = s.selected_range.end;
            cursor = s.selection_reversed ? sel_start : sel_end;
            covers_all = s.selected_range.end - s.selected_range.start == s.text.len();
        }
        if (masked) {
            cursor = RopeExt::char_index_for_offset(s.text, cursor);
            sel_start = RopeExt::char_index_for_offset(s.text, sel_start);
            sel_end = RopeExt::char_index_for_offset(s.text, sel_end);
        }
        out.selection = s.selected_range;
        const auto slots = {std::pair{cursor, &placed_cursor}, std::pair{sel_start, &placed_start},
                            std::pair{sel_end, &placed_end}};
        // An offset outside the laid-out lines is placed at the start of the first line from
        // `from` that starts at or after it, when that line comes before `to`.
        const auto place_outside = [&](std::size_t from, std::size_t to) {
            for (auto [offset, slot] : slots) {
                if (*slot || from >= to) continue;
                std::size_t ix = from;
                if (offset > RopeExt::line_start_offset(s.text, from)) {
                    const std::size_t line = RopeExt::offset_to_point(s.text, offset).row;
                    ix = offset == RopeExt::line_start_offset(s.text, line) ? line : line + 1;
                }
                if (ix < to) *slot = Placed{px(0), lh * static_cast<float>(s.text_wrapper.rows_before(ix)), ix};
            }
        };
        const std::size_t line_total = multi ? s.text_wrapper.lines().size() : 1;
        const std::size_t shown_from = std::min(start_line, line_total);
        const std::size_t shown_to = std::min(start_line + lines->size(), line_total);
        if (multi) place_outside(0, shown_from);
        std::size_t running = multi ? RopeExt::line_start_offset(s.text, shown_from) : 0;
        Pixels top = multi ? lh * static_cast<float>(s.text_wrapper.rows_before(shown_from)) : px(0);
        for (std::size_t ix = shown_from; ix < shown_to && !(placed_cursor && placed_start && placed_end); ++ix) {
            const LineLayout& line = (*lines)[ix - start_line];
            for (auto [offset, slot] : slots) {
                if (*slot) continue;
                if (auto hit = row_for_index(line.rows, offset - std::min(offset, running)))
                    *slot = Placed{hit->x, top + lh * static_cast<float>(hit->row), ix};
            }
            top += lh * static_cast<float>(line.rows.size());
            running += line.len + 1;
        }
        if (multi) place_outside(shown_to, line_total);
    }

    // A selection that changed since the last frame (and does not cover the whole text) scrolls
    // to keep the cursor in view, a margin from the top and bottom edges and, where the text
    // overflows the field, from the right one, and the selection's start (reversed) or end in
    // view. Text that fits is never scrolled sideways, and neither is a field that is not being
    // edited: a value set from outside leaves the cursor at its end, but a figure is read from
    // its first digits. The cursor's rectangle follows the scroll; a pending scroll offset (a
    // move's) overrides it for the text.
    void follow_cursor() {
        pui::Point<Pixels> scroll = s.scroll_handle.offset();
        if (fits) scroll.x = px(0);
        if (placed_cursor && placed_start && placed_end) {
            out.current_row = placed_cursor->line;
            const bool auto_grow = s.mode.is_auto_grow();
            const Pixels margin = auto_grow || lines->size() < 24 ? lh : lh * 3.0f;
            if (s.last_selected_range != std::optional<Range>(Range{s.selected_range.start, s.selected_range.end}) &&
                !covers_all) {
                const bool sideways = !fits && s.is_focused(f.window);
                const Pixels avail = w - line_number_width - px(kRightMargin);
                if (sideways && scroll.x + placed_cursor->x > avail) scroll.x = avail - placed_cursor->x;
                else if (sideways && scroll.x + placed_cursor->x < px(0)) scroll.x = scroll.x - placed_cursor->x;
                if (scroll.y + placed_cursor->y > h - margin) scroll.y = scroll.y - lh;
                else if (scroll.y + placed_cursor->y < margin) scroll.y = std::min(scroll.y + lh, px(0));
                if (s.selection_reversed) {
                    if (sideways && placed_start->x + scroll.x < px(0)) scroll.x = -placed_start->x;
                    if (placed_start->y + scroll.y < px(0)) scroll.y = -placed_start->y;
                } else {
                    if (sideways && placed_end->x + scroll.x <= px(0)) scroll.x = -placed_end->x;
                    if (placed_end->y + scroll.y <= px(0)) scroll.y = -placed_end->y;
                }
            }
            const float factor = s.size.kind == ComponentSize::Kind::Small   ? 0.75f
                                 : s.size.kind == ComponentSize::Kind::Large ? 1.0f
                                                                             : 0.85f;
            const Pixels height = lh * factor;
            out.cursor_bounds = pui::Bounds<Pixels>{{bounds.origin.x + placed_cursor->x + line_number_width + scroll.x,
                                                     bounds.origin.y + placed_cursor->y + (lh - height) / 2.0f},
                                                    {px(kCursorWidth), height}};
        }
        // A move's pending offset is taken as it is, but text that fits stays where it is.
        if (s.pending_scroll_offset) scroll = *s.pending_scroll_offset;
        if (fits) scroll.x = px(0);
        out.cursor_scroll_offset = scroll;
        out.bounds = pui::Bounds<Pixels>{{bounds.origin.x + scroll.x, bounds.origin.y + scroll.y}, bounds.size};
        out.last_layout.cursor_bounds = out.cursor_bounds;
    }

    // The shapes over ranges of the visible text: the search matches in view (a list of
    // thousands costs a search, not a shape each), the selection, the hovered range, the
    // document colours.
    void overlay_paths() {
        if (s.search_panel) {
            const SearchPanel& panel = s.search_panel->read(app);
            if (panel.visible) {
                const auto& matches = *panel.matcher.matches();
                auto it = std::lower_bound(matches.begin(), matches.end(), visible_start,
                                           [](const Range& m, std::size_t at) { return m.end <= at; });
                for (; it != matches.end() && it->start < visible_end; ++it) {
                    const std::size_t index = static_cast<std::size_t>(it - matches.begin());
                    if (auto path = TextElement::layout_range_path(*it, out.last_layout, out.bounds.origin))
                        out.search_match_paths.emplace_back(std::move(*path), index == panel.matcher.current);
                }
            }
        }
        out.selection_path = TextElement::layout_range_path({sel_start, sel_end}, out.last_layout, out.bounds.origin);
        if (s.hover_popover)
            out.hover_path = TextElement::layout_range_path(s.hover_popover->read(app).range, out.last_layout, out.bounds.origin);
        for (const auto& [range, color] : visible_colors) {
            if (auto path = TextElement::layout_range_path(range, out.last_layout, out.bounds.origin)) {
                path->color = color;
                out.document_color_paths.push_back(std::move(*path));
            }
        }
    }

    // The definition link's clickable area. The link was resolved against the previous frame's
    // layout, so its area is found there.
    void definition_hitbox() {
        if (!editor || !s.hover_definition.shown()) return;
        const auto from = window_position_of(s, s.hover_definition.current_range.start);
        const auto to = window_position_of(s, s.hover_definition.current_range.end);
        if (from && to)
            out.definition_hitbox =
                f.window.insert_hitbox({*from, {to->x - from->x, lh + to->y - from->y}}, pui::HitboxBehavior::Normal);
    }

    // A suggestion shown while focused, when the cursor's line is in view: its first line after
    // the cursor, the others as rows of their own below the cursor's line.
    void inline_completion() {
        if (!s.inline_completion || !s.is_focused(f.window)) return;
        const std::size_t line = RopeExt::offset_to_position(s.text, s.cursor()).line;
        if (line < start_line || line >= start_line + lines->size()) return;
        const pui::Hsla color = theme.colors.muted_foreground.opacity(0.5f);
        const std::string_view suggestion = s.inline_completion->insert_text;
        std::size_t at = 0;
        for (bool first = true;; first = false) {
            const std::size_t nl = suggestion.find('\n', at);
            const std::string_view piece = suggestion.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
            pui::TextRun run = run_of(f, piece.size(), color);
            if (!first) out.inline_completion_lines.push_back(f.text_system.shape_line(piece, f.font_size, std::span(&run, 1)));
            else if (!piece.empty())
                out.inline_completion_first_line = f.text_system.shape_line(piece, f.font_size, std::span(&run, 1));
            if (nl == std::string_view::npos) break;
            at = nl + 1;
        }
        out.inline_completion_height = lh * static_cast<float>(out.inline_completion_lines.size());
    }

    // The scrolled content: as wide as the widest line (with the gutter and the right margin
    // when it does not fit), as high as the rows, a suggestion's rows and the room below, at
    // least the field.
    void measure_scroll_size() {
        out.scroll_size = {
            fits ? longest_width : longest_width + line_number_width + px(kRightMargin),
            std::max(h, out.inline_completion_height + lh * static_cast<float>(s.text_wrapper.row_count()) + empty_below)};
    }

    // Each visible line's number right-aligned in the gutter's digit places (the current line's
    // brighter), with an empty row beside each further row it wraps to.
    void line_numbers() {
        if (digits == 0) return;
        std::vector<std::vector<pui::ShapedLine>> numbers;
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const std::string number = std::to_string(start_line + i + 1);
            const std::string padded = std::string(digits > number.size() ? digits - number.size() : 0, ' ') + number;
            const bool current = out.current_row == start_line + i;
            pui::TextRun run = run_of(f, padded.size(), current ? theme.colors.foreground : theme.colors.muted_foreground);
            std::vector<pui::ShapedLine> rows;
            rows.push_back(f.text_system.shape_line(padded, f.font_size, std::span(&run, 1)));
            for (std::size_t r = 1; r < (*lines)[i].rows.size(); ++r)
                rows.push_back(f.text_system.shape_line("", f.font_size, std::span(&run, 1)));
            numbers.push_back(std::move(rows));
        }
        out.line_numbers = std::move(numbers);
    }

    // A 1 px segment at every tab stop inside each line's indentation; an empty line repeats the
    // guides of the line above.
    void indent_guides() {
        if (!editor || !editor->indent_guides || !editor->multi_line || editor->tab_size == 0 || empty) return;
        const std::size_t tab = editor->tab_size;
        const std::string spaces(tab, ' ');
        pui::TextRun run = run_of(f, tab, text_color);
        const Pixels column_width =
            f.text_system.shape_line(spaces, f.font_size, std::span(&run, 1)).width / static_cast<float>(tab);
        pui::PathPrimitive path;
        path.color = theme.colors.border.opacity(0.85f);
        path.stroke_width = px(1);
        std::vector<std::size_t> guides;
        Pixels top = visible_top;
        std::size_t at = 0;
        for (const auto& line : *lines) {
            const std::string_view text = std::string_view(shown).substr(at, line.len);
            if (!text.empty()) {
                std::size_t columns = 0;
                for (char c : text) {
                    if (c == ' ') columns += 1;
                    else if (c == '\t') columns += tab;
                    else break;
                }
                guides.clear();
                for (std::size_t column = 0; column < columns; column += tab) guides.push_back(column);
            }
            for (std::size_t column : guides) {
                const Pixels x = out.bounds.origin.x + column_width * static_cast<float>(column) + line_number_width;
                path.commands.push_back({pui::PathPrimitive::Verb::MoveTo, {{x, out.bounds.origin.y + top}}});
                path.commands.push_back({pui::PathPrimitive::Verb::LineTo, {{x, out.bounds.origin.y + top + lh}}});
            }
            top += lh * static_cast<float>(line.rows.size());
            at += line.len + 1;
        }
        if (!path.commands.empty()) out.indent_guides_path = std::move(path);
    }
};

}  // namespace

void TextElement::prepaint(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App& app) {
    prepainted_ = PrepaintPass(state_, placeholder_, bounds, window, app).run();
}

std::optional<pui::PathPrimitive> TextElement::layout_range_path(Range range, const LastLayout& layout,
                                                                 pui::Point<Pixels> origin) {
    if (range.start >= range.end || range.start < layout.visible_range_offset.start ||
        range.end > layout.visible_range_offset.end)
        return std::nullopt;
    struct Rect {
        Pixels left, right, top;
    };
    std::vector<Rect> rects;
    const Pixels lh = layout.line_height;
    std::size_t o = layout.visible_range_offset.start;
    Pixels t = layout.visible_top;
    for (const auto& line : *layout.lines) {
        if (line.rows.empty()) {
            o += line.len + 1;
            continue;
        }
        const std::size_t s_rel = range.start < o ? 0 : range.start - o;
        const bool start_here = range.start < o + line.len + 1;
        const bool end_here = range.end >= o && range.end <= o + line.len;
        if (start_here && range.end >= o) {
            auto start = row_for_index(line.rows, s_rel);
            auto end = end_here ? row_for_index(line.rows, range.end - o) : row_for_index(line.rows, line.len);
            if (start && end) {
                const Pixels r = start->row == end->row ? end->x : line.width;
                rects.push_back({start->x, std::max(r, start->x + px(6)), t + lh * static_cast<float>(start->row)});
                for (std::size_t row = start->row + 1; row < end->row; ++row)
                    rects.push_back({px(0), line.width, t + lh * static_cast<float>(row)});
                if (end->row > start->row) rects.push_back({px(0), end->x, t + lh * static_cast<float>(end->row)});
            }
            if (end_here) break;
        }
        o += line.len + 1;
        t += lh * static_cast<float>(line.rows.size());
    }
    if (rects.empty()) return std::nullopt;
    std::vector<pui::Point<Pixels>> points;
    for (auto& r : rects)
        if (r.right < r.left) std::swap(r.left, r.right);
    for (const auto& r : rects) {
        points.push_back({r.right, r.top});
        points.push_back({r.right, r.top + lh});
        points.push_back({r.left, r.top + lh});
    }
    for (std::size_t i = rects.size(); i-- > 0;) {
        points.push_back({rects[i].left, rects[i].top});
        if (i > 0 && rects[i - 1].left > rects[i].left) points.push_back({rects[i - 1].left, rects[i].top});
    }
    pui::PathPrimitive path;
    const Pixels dx = origin.x + layout.line_number_width;
    for (const auto& p : points) {
        const pui::Point<Pixels> q{p.x + dx, p.y + origin.y};
        if (path.commands.empty()) path.commands.push_back({pui::PathPrimitive::Verb::MoveTo, {q}});
        else if (path.commands.back().points[0] != q) path.commands.push_back({pui::PathPrimitive::Verb::LineTo, {q}});
    }
    path.commands.push_back({pui::PathPrimitive::Verb::Close, {}});
    return path;
}

// ---- paint ---------------------------------------------------------------------------------

void TextElement::paint(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App& app) {
    if (!prepainted_) return;
    // Text scrolled out of the area is clipped at its edges.
    window.with_content_mask(pui::ContentMask{bounds}, [&] { paint_clipped(bounds, window, app); });
}

void TextElement::paint_clipped(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App& app) {
    TextPrepaintState& p = *prepainted_;
    const auto& theme = Theme::global(app);
    const InputState& s = state_.read(app);
    const bool focused = s.is_focused(window);
    const bool show_cursor = s.show_cursor(window, app);
    const Pixels lh = p.last_layout.line_height;
    const Pixels lnw = p.last_layout.line_number_width;
    const pui::Point<Pixels> origin = p.bounds.origin;
    const auto& highlight = theme.highlight_theme ? theme.highlight_theme->style : HighlightThemeStyle{};
    const pui::Hsla editor_background = highlight.editor_background.value_or(theme.colors.background);

    auto handler = std::make_shared<pui::ElementInputHandler<InputState>>(state_, p.bounds, window, app);
    handler->set_password_mode(s.masked);
    window.handle_input(s.focus_handle, std::move(handler));

    if (focused) {
        // The window's root keeps the input that painted itself focused; the frame after one in
        // which this input was not focused forgets it again.
        if (auto root = window.root<Root>()) {
            const auto& named = root->read(app).focused_input();
            if (!named || !(*named == state_))
                root->update(app, [&](Root& r, pui::Context<Root>& cx) { r.set_focused_input(state_, cx); });
        }
    }
    window.on_next_frame([weak = state_.downgrade()](pui::Window& window, pui::App& app) {
        auto state = weak.upgrade();
        auto root = window.root<Root>();
        if (!state || !root || state->read(app).is_focused(window)) return;
        const auto& named = root->read(app).focused_input();
        if (named && *named == *state) root->update(app, [](Root& r, pui::Context<Root>& cx) { r.clear_focused_input(cx); });
    });

    const Pixels mask_offset = s.masked && !s.text.empty() ? px(2.5f) : px(0);
    auto fill = [&](pui::Bounds<Pixels> b, pui::Hsla color) {
        window.paint_quad(pui::Quad{b, window.content_mask(), color, {}, {}, {}, {}});
    };

    // The current line's background, where line numbers show.
    if (p.line_numbers && p.current_row && highlight.editor_active_line_background) {
        Pixels top = p.last_layout.visible_top;
        for (std::size_t i = 0; i < p.last_layout.lines->size(); ++i) {
            const auto& line = (*p.last_layout.lines)[i];
            if (p.last_layout.visible_range.start + i == *p.current_row)
                fill({{bounds.origin.x, origin.y + top}, {p.bounds.size.width, lh * static_cast<float>(line.rows.size())}},
                     *highlight.editor_active_line_background);
            top += lh * static_cast<float>(line.rows.size());
        }
    }
    if (p.indent_guides_path) window.paint_path(*p.indent_guides_path);
    if (window.is_window_active()) {
        pui::Hsla secondary = theme.colors.selection;
        secondary.s = 0.1f;
        for (auto& [path, current] : p.search_match_paths) {
            path.color = secondary;
            window.paint_path(path);
            if (!current) continue;
            path.color = theme.colors.selection;
            window.paint_path(path);
        }
        if (p.selection_path) {
            pui::PathPrimitive path = *p.selection_path;
            path.color = theme.colors.selection;
            window.paint_path(std::move(path));
        }
        if (p.hover_path) {
            p.hover_path->color = secondary;
            window.paint_path(*p.hover_path);
        }
    }
    for (const auto& path : p.document_color_paths) window.paint_path(path);

    Pixels top = mask_offset + p.last_layout.visible_top;
    for (std::size_t i = 0; i < p.last_layout.lines->size(); ++i) {
        const auto& line = (*p.last_layout.lines)[i];
        for (std::size_t r = 0; r < line.rows.size(); ++r)
            pui::paint_line(window, {origin.x + lnw, origin.y + top + lh * static_cast<float>(r)}, lh, line.rows[r]);
        top += lh * static_cast<float>(line.rows.size());
        if (p.last_layout.visible_range.start + i != p.current_row) continue;
        for (const auto& suggested : p.inline_completion_lines) {
            fill({{origin.x + lnw, origin.y + top}, {p.bounds.size.width - lnw, lh}}, editor_background);
            pui::paint_line(window, {origin.x + lnw, origin.y + top}, lh, suggested);
            top += lh;
        }
    }

    if (focused && show_cursor && p.cursor_bounds) {
        pui::Bounds<Pixels> caret = *p.cursor_bounds;
        caret.origin.y += p.cursor_scroll_offset.y;
        fill(caret, theme.colors.caret);
    }

    if (p.line_numbers) {
        fill({bounds.origin, {lnw - px(kRightMargin), bounds.size.height}}, editor_background);
        Pixels number_top = p.last_layout.visible_top;
        for (std::size_t i = 0; i < p.line_numbers->size(); ++i) {
            const auto& rows = (*p.line_numbers)[i];
            if (highlight.editor_active_line_background && p.last_layout.visible_range.start + i == p.current_row)
                fill({{bounds.origin.x, origin.y + number_top}, {lnw, lh * static_cast<float>(rows.size())}},
                     *highlight.editor_active_line_background);
            for (std::size_t r = 0; r < rows.size(); ++r)
                pui::paint_line(window, {bounds.origin.x, origin.y + number_top + lh * static_cast<float>(r)}, lh, rows[r]);
            number_top += lh * static_cast<float>(rows.size());
            // The numbers below a suggestion's extra rows stay level with their text.
            if (p.last_layout.visible_range.start + i == p.current_row) number_top += p.inline_completion_height;
        }
    }

    if (p.definition_hitbox) window.set_cursor_style(pui::CursorStyle::PointingHand, *p.definition_hitbox);
    if (focused && p.inline_completion_first_line && p.cursor_bounds) {
        const pui::Point<Pixels> at{p.cursor_bounds->origin.x + p.cursor_bounds->size.width,
                                    p.cursor_bounds->origin.y + p.cursor_scroll_offset.y};
        fill({at, {p.inline_completion_first_line->width + px(4), lh}}, editor_background);
        pui::paint_line(window, at, lh, *p.inline_completion_first_line);
    }

    state_.update(app, [&](InputState& state, pui::Context<InputState>& cx) {
        state.store_last_layout(std::move(p.last_layout), p.bounds, bounds, p.selection, p.scroll_size, p.cursor_scroll_offset,
                                cx);
    });

    window.on_mouse_event<pui::MouseMoveEvent>([weak = state_.downgrade()](const pui::MouseMoveEvent& event,
                                                                           pui::DispatchPhase phase, pui::Window& window,
                                                                           pui::App& app) {
        if (phase != pui::DispatchPhase::Bubble || !event.dragging()) return;
        (void)weak.update(app, [&](InputState& s, pui::Context<InputState>& cx) { s.on_drag_move(event, window, cx); });
    });
}

}  // namespace quenril::input
