/*
 * Draws one piece of text in three steps that must run in order. Requesting layout takes a
 * snapshot of the text, finds or rebuilds its runs and registers a measure callback; prepaint lays
 * the text out at its final width and creates the hitbox; paint draws the rows, works out the
 * selection and installs the mouse handlers. The layout object is shared between frames and with
 * those handlers, while the snapshot, sizes and fit are stored in the element so that each step
 * works on the same input.
 */
#include "quenril/src/text/inline_element.hpp"

#include <algorithm>
#include <atomic>
#include <bit>

#include "platform/ui/measure_key.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/global_state.hpp"
#include "quenril/src/text/text_view.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::Pixels;
using pui::px;

// The runs of one text, highlights and style; `version` names them to the layout.
struct Inline::Runs {
    std::uint64_t text_revision = 0;
    std::shared_ptr<const InlineHighlights> highlights;
    pui::TextStyle style;
    std::vector<pui::TextRun> runs;
    // Handed out from a process-wide counter starting at 1, so two different sets of runs never
    // share a version, even across elements.
    std::uint64_t version = 0;

    // The cheap tests come first: the revision stands for the text, and the same highlights
    // pointer settles the matter before contents are compared.
    bool serves(std::uint64_t revision, const std::shared_ptr<const InlineHighlights>& h, const pui::TextStyle& s) const {
        if (revision != text_revision || !(s == style)) return false;
        if (h == highlights) return true;
        // A paragraph builds its highlights every frame: equal ones serve.
        return h && highlights && *h == *highlights;
    }
};

Inline::Inline(pui::ElementId id, InlineStateHandle state, std::shared_ptr<const InlineLinks> links,
               std::shared_ptr<const InlineHighlights> highlights)
    : id_(std::move(id)), state_(std::move(state)), links_(std::move(links)), highlights_(std::move(highlights)) {}

pui::LayoutId Inline::request_layout(pui::Window& window, pui::App&) {
    // Taken once for the frame. If another thread sets a new text meanwhile, the runs, layout and
    // selection here still agree on the old one.
    text_ = state_->snapshot();
    const pui::TextStyle& style = window.text_style();
    font_size_ = style.font_size_px(window.rem_size());
    line_height_ = style.line_height_px(window.rem_size());
    // Truncation wins over the white space setting, so a style with both is cut and not left at
    // its full width.
    fit_ = style.truncate ? Fit::Truncate : style.white_space == pui::WhiteSpace::Nowrap ? Fit::OneRow : Fit::Wrap;
    // Runs and layout outlive the frame so that an unchanged text is neither styled nor shaped again.
    auto cached =
        window.use_state<std::shared_ptr<const Runs>>(pui::ElementId("runs"), [] { return std::shared_ptr<const Runs>(); });
    if (!*cached || !(*cached)->serves(text_.revision, highlights_, style)) {
        static std::atomic<std::uint64_t> versions{0};
        auto runs = std::make_shared<Runs>();
        runs->text_revision = text_.revision;
        runs->highlights = highlights_;
        runs->style = style;
        static const InlineHighlights kNone;
        runs->runs = pui::StyledText::compute_runs(text_.text->size(), style, highlights_ ? *highlights_ : kNone);
        runs->version = versions.fetch_add(1, std::memory_order_relaxed) + 1;
        *cached = std::move(runs);
    }
    runs_ = *cached;
    layout_ = window.use_state<pui::TextLayout>(pui::ElementId("layout"), [] { return pui::TextLayout(); });
    {
        // What the measure below reads besides the space it is given: the runs (the text's
        // revision, its highlights and style), the sizes, the fit and the text system's fonts. An
        // unchanged piece then keeps its layout from the last frame, and so does a document of them.
        auto bits = [](Pixels p) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.value)); };
        std::uint64_t key = pui::mix_measure_key(0x1A11E5EEDULL, runs_->version);
        key = pui::mix_measure_key(key, bits(font_size_) << 32 | bits(line_height_));
        key = pui::mix_measure_key(key, static_cast<std::uint64_t>(fit_));
        key = pui::mix_measure_key(key, reinterpret_cast<std::uintptr_t>(&window.text_system()));
        key = pui::mix_measure_key(key, window.line_measure_cache().revision());
        // The key is never 0; that value is replaced by 1. It has to cover everything the callback
        // below depends on, so a new input to the measure must be mixed in above, or a stale size
        // could be reused.
        pui::set_next_measure_key(key == 0 ? 1 : key);
    }
    // The callback holds `this` and a reference to the text system, so the element must stay in
    // place until measuring is over. It can be called with several widths and leaves the shared
    // layout at the last one tried.
    return window.request_measured_layout(
        [this, &text_system = window.text_system()](pui::Size<std::optional<Pixels>> known,
                                                    pui::Size<pui::AvailableSpace> available) -> pui::Size<Pixels> {
            // Without wrapping the text is laid out at its natural width first. Text 300 wide that
            // truncates reports 120 in a definite space of 120, 0 for min-content and 300 for
            // max-content; a known width overrides these. One-row text reports 300 in each case.
            if (fit_ != Fit::Wrap) {
                lay_out(text_system, std::nullopt);
                pui::Size<Pixels> size = layout_->size();
                if (fit_ == Fit::Truncate) {
                    // A cut text may be as narrow as its container wants.
                    if (known.width) size.width = *known.width;
                    else if (available.width.kind == pui::AvailableSpace::Kind::MinContent) size.width = px(0);
                    else if (available.width.is_definite()) size.width = std::min(size.width, px(available.width.value));
                }
                return size;
            }
            // The known width comes first, then the definite space. Min-content asks for the
            // narrowest wrapping with a width of 0, and max-content leaves the width unset, so
            // only line breaks in the text start a new row.
            std::optional<Pixels> wrap = known.width;
            if (!wrap && available.width.is_definite()) wrap = px(available.width.value);
            if (!wrap && available.width.kind == pui::AvailableSpace::Kind::MinContent) wrap = px(0);
            lay_out(text_system, wrap);
            return layout_->size();
        });
}

// The version travels with the runs so that the layout can recognise unchanged input without
// comparing text. One-row text passes the wrapping fit too, but its width is unset, so nothing
// wraps.
void Inline::lay_out(pui::TextSystem& text_system, std::optional<Pixels> width) {
    layout_->layout(text_system, *text_.text, runs_->runs, font_size_, line_height_, width, runs_->version,
                    fit_ == Fit::Truncate ? pui::LineFit::Truncate : pui::LineFit::Wrap);
}

void Inline::prepaint(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App&) {
    // Laid out again because the last measure may have used another width, or not run at all for
    // an unchanged key. The half pixel is slack for rounding: a row measured at 100.4 still fits
    // when the bounds come out at 100.
    lay_out(window.text_system(), fit_ == Fit::OneRow ? std::nullopt : std::optional<Pixels>(bounds.size.width + px(0.5f)));
    // Paint dereferences this hitbox without a check, so prepaint has to come first.
    hitbox_ = window.insert_hitbox(bounds, pui::HitboxBehavior::Normal);
}

namespace {

// A character of the layout: its byte range, the top-left corner and width of its box.
template <typename F>
void for_each_character(const pui::TextLayout& layout, std::string_view text, F&& f) {
    const Pixels h = layout.line_height();
    Pixels y{};
    for (const pui::WrappedRow& row : layout.rows()) {
        for (std::size_t i = row.start; i < row.end;) {
            // Steps over UTF-8 continuation bytes, which have the form 10xxxxxx, so a two-byte
            // character is reported once with both its bytes.
            std::size_t next = i + 1;
            while (next < row.end && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            const Pixels x = row.line.x_for_index(i - row.start);
            // The last character of a row has no right neighbour to measure against, so it is
            // given half the line height as its width. Only its centre is used for selecting.
            const Pixels width = next < row.end ? row.line.x_for_index(next - row.start) - x : h / 2.0f;
            // Line breaks are not reported, so a drag cannot start or end on one, though a range
            // across rows still includes those between.
            if (text[i] != '\n') f(i, next, pui::Point<Pixels>{x, y}, width);
            i = next;
        }
        y += h;
    }
}

// Ranges are half open, and the first one that contains the index wins.
const LinkMark* link_at(const InlineLinks* links, std::size_t index) {
    if (!links) return nullptr;
    for (const auto& [range, link] : *links)
        if (index >= range.start && index < range.end) return &link;
    return nullptr;
}

}  // namespace

std::optional<ByteRange> Inline::selected_range(const pui::TextLayout& layout, std::string_view text, pui::Point<Pixels> a,
                                                pui::Point<Pixels> b) {
    const Pixels x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const Pixels y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const Pixels h = layout.line_height();
    // Up to one line height of vertical travel counts as a drag along a line, so a slightly
    // slanted drag is bounded by both its x values.
    const bool multi_line = y1 - y0 > h;
    std::optional<ByteRange> out;
    for_each_character(layout, text, [&](std::size_t start, std::size_t end, pui::Point<Pixels> at, Pixels width) {
        const Pixels top = at.y, bottom = at.y + h;
        if (bottom < y0 || top >= y1) return;
        const Pixels centre = at.x + width / 2.0f;
        bool selected;
        // With rows 20 high, a drag from (30, 5) to (70, 50) takes the characters of row 0 centred
        // at 30 or further right, all of row 1, and those of row 2 centred at 70 or less.
        if (!multi_line) selected = centre >= x0 && centre <= x1;
        else if (top <= y0) selected = centre >= x0;
        else if (bottom < y1) selected = true;
        else selected = centre <= x1;
        if (!selected) return;
        // Characters arrive in text order, so the first hit fixes the start and each later one
        // extends the end. The result is one unbroken range.
        if (!out) out = ByteRange{start, end};
        out->end = end;
    });
    return out;
}

void Inline::paint(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App& app) {
    layout_->paint(window, bounds.origin);

    // The selection of the innermost text view being painted.
    const auto& stack = GlobalState::global(app).text_view_state_stack;
    std::optional<ByteRange> selection;
    bool ibeam = false;
    if (!stack.empty()) {
        const TextViewState& view = stack.back().read(app);
        if (view.selection_start && view.selection_end) {
            ibeam = true;
            // Equal points are a plain click: the text cursor shows but nothing is selected.
            if (*view.selection_start != *view.selection_end) {
                // Points are relative to the view; the layout's are relative to this element.
                const pui::Point<Pixels> shift = view.bounds.origin - bounds.origin;
                // With the view at y 100 and this element at y 140, the shift is -40, so a view
                // point at y 50 becomes y 10 in the layout.
                selection = selected_range(*layout_, *text_.text, *view.selection_start + shift, *view.selection_end + shift);
            }
        } else {
            ibeam = view.selectable;
        }
    }
    // Stored on every paint, also when empty, so that a selection that has gone does not linger in
    // the shared state.
    state_->set_selection(selection);
    if (ibeam) window.set_cursor_style(pui::CursorStyle::IBeam, *hitbox_);

    const auto hovered = layout_->index_for_position(window.mouse_position() - bounds.origin);
    if (hovered && link_at(links_.get(), *hovered)) window.set_cursor_style(pui::CursorStyle::PointingHand, *hitbox_);

    if (selection) {
        const pui::Hsla color = Theme::global(app).colors.selection;
        const Pixels h = layout_->line_height();
        const pui::Point<Pixels> from = layout_->position_for_index(selection->start);
        const pui::Point<Pixels> to = layout_->position_for_index(selection->end);
        auto fill = [&](Pixels left, Pixels top, Pixels right, Pixels bottom) {
            // Skips a part without width, such as the last row when the selection ends at its left
            // edge.
            if (right <= left) return;
            window.paint_quad(pui::Quad{
                {{bounds.origin.x + left, bounds.origin.y + top}, {right - left, bottom - top}}, window.content_mask(), color});
        };
        if (from.y == to.y) {
            fill(from.x, from.y, to.x, from.y + h);
        } else {
            // Three parts cover a selection over several rows: the rest of the first row, the full
            // rows between, and the start of the last. With rows 20 high, from (30, 0) to (50, 40)
            // fills y 0 to 20 from x 30, y 20 to 40 across, and y 40 to 60 up to x 50. For
            // adjacent rows the middle part has no height.
            fill(from.x, from.y, bounds.size.width, from.y + h);
            fill(px(0), from.y + h, bounds.size.width, to.y);
            fill(px(0), to.y, to.x, to.y + h);
        }
    }

    // The cursor follows links: a move onto another character redraws.
    window.on_mouse_event<pui::MouseMoveEvent>(
        [hitbox = *hitbox_, layout = layout_, origin = bounds.origin, last = hovered](
            const pui::MouseMoveEvent& e, pui::DispatchPhase phase, pui::Window& w, pui::App&) mutable {
            if (phase != pui::DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
            const auto index = layout->index_for_position(e.position - origin);
            if (index == last) return;
            last = index;
            w.refresh();
        });
    // With a selection shown no release handler is installed, so letting go of a drag over a link
    // does not open it.
    if (selection || !links_ || links_->empty()) return;
    window.on_mouse_event<pui::MouseUpEvent>(
        [hitbox = *hitbox_, layout = layout_, origin = bounds.origin, links = links_](
            const pui::MouseUpEvent& e, pui::DispatchPhase phase, pui::Window&, pui::App& a) {
            if (phase != pui::DispatchPhase::Bubble || !hitbox.bounds.contains(e.position)) return;
            const auto index = layout->index_for_position(e.position - origin);
            const LinkMark* link = index ? link_at(links.get(), *index) : nullptr;
            if (!link) return;
            // Ends the event here once a link is hit; a release elsewhere in the text goes on to
            // other handlers.
            a.stop_propagation();
            (void)a.open_url(link->url);
        });
}

}  // namespace quenril
