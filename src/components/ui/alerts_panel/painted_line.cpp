/*
 * Collects text, dot, space and room pieces in a fixed array, then sizes and paints them. The
 * builder calls settle each piece's height and baseline at once from font metrics, so `height()`
 * works before any text is measured. Widths come later: `measure()` finds each text's natural and
 * least width, `resolve_widths()` fits them to the room given, and `paint()` walks the pieces left
 * to right by the result. Adding a piece marks the line unmeasured again. Painting can move a
 * piece's font away, so it must be the last step.
 */
#include "src/components/ui/alerts_panel/painted_line.hpp"

#include "platform/ui/window.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::components::ui::alerts_panel {

namespace pui = platform::ui;
using pui::px;

namespace {
// A text given exactly its own width is not cut (widths summed in a layout come out a few ulps
// short).
constexpr float kFitSlack = 0.01f;
}  // namespace

// The key is the exact size and font; the run's length and colour take no part. Entries stay for
// the memo's lifetime.
std::pair<pui::Pixels, pui::Pixels> FontMetricsMemo::get(pui::Window& window, pui::Pixels size, const pui::TextRun& run) {
    for (const Entry& e : entries_)
        if (e.size == size.value && e.font == run.font) return {e.ascent, e.descent};
    const auto [ascent, descent] = window.line_metrics(size, std::span<const pui::TextRun>(&run, 1));
    entries_.push_back({run.font, size.value, ascent, descent});
    return {ascent, descent};
}

// The inherited family, weight, style and line height are read here, so a later change of the
// window's text style does not reach this line.
PaintedLine::PaintedLine(pui::Window& window, FontMetricsMemo& fonts, float gap, Align align)
    : window_(window),
      fonts_(fonts),
      family_(window.text_style().font_family),
      font_weight_(window.text_style().font_weight),
      font_style_(window.text_style().font_style),
      line_height_(window.text_style().line_height),
      gap_(gap),
      align_(align) {}

PaintedLine::Piece& PaintedLine::add(Kind kind) {
    // The rows built here hold a handful of pieces; past that the last is replaced.
    Piece& p = pieces_[std::min(count_, kMaxPieces - 1)];
    // The builder calls set just their own fields. Without the reset, a space replacing a dot
    // would keep the dot's width and height.
    if (count_ == kMaxPieces) p = Piece{};
    p.kind = kind;
    // The first piece gets no gap, even after `gap()`; the pending gap is spent either way.
    p.gap_before = count_ == 0 ? 0.0f : next_gap_.value_or(gap_);
    next_gap_.reset();
    count_ = std::min(count_ + 1, kMaxPieces);
    measured_ = false;
    return p;
}

pui::TextRun PaintedLine::run_for(std::string_view text, const TextLook& look) const {
    pui::TextRun run;
    run.len = text.size();
    run.font = pui::Font{look.family ? *look.family : family_, look.weight ? look.weight : font_weight_, font_style_};
    run.color = look.color;
    return run;
}

PaintedLine& PaintedLine::text(std::string_view text, const TextLook& look, float max_width) {
    Piece& p = add(Kind::Text);
    p.text = text;
    p.look = look;
    p.max_width = max_width;
    const pui::Pixels rem = window_.rem_size();
    p.font_size = look.size;
    p.cross = line_height_.to_pixels(px(look.size), rem).value;
    // The baseline a text element reports: its line's ascent and descent centred in its height.
    p.run = run_for(text, look);
    auto [ascent, descent] = fonts_.get(window_, px(look.size), p.run);
    // A font that reports no ascent gets a split of its size instead: 12 px gives 9.6 above the
    // baseline and 2.4 below.
    if (ascent <= px(0)) ascent = px(look.size * 0.8f), descent = px(look.size * 0.2f);
    // With a line height of 18, ascent 9.6 and descent 2.4, the spare 6 is halved, and the
    // baseline lies 3 + 9.6 = 12.6 from the top.
    p.baseline = (p.cross - (ascent + descent).value) / 2.0f + ascent.value;
    return *this;
}

PaintedLine& PaintedLine::dot(float size, pui::Hsla color) {
    Piece& p = add(Kind::Dot);
    p.look.color = color;
    // A baseline equal to the height makes the dot stand on the text's baseline with nothing below
    // it.
    p.cross = p.baseline = size;
    p.basis = p.min = size;
    return *this;
}

PaintedLine& PaintedLine::space() {
    add(Kind::Space);
    return *this;
}

PaintedLine& PaintedLine::room(float width, float height) {
    Piece& p = add(Kind::Room);
    p.cross = p.baseline = height;
    p.basis = p.min = width;
    return *this;
}

PaintedLine& PaintedLine::gap(float gap) {
    next_gap_ = gap;
    return *this;
}

// Aligned by baseline, a line can be taller than its tallest piece: heights 18 and 20 with
// baselines at 13 and 12 give 13 above and 8 below, so 21.
float PaintedLine::height() const {
    float above = 0, below = 0, tallest = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Piece& p = pieces_[i];
        above = std::max(above, p.baseline);
        below = std::max(below, p.cross - p.baseline);
        tallest = std::max(tallest, p.cross);
    }
    return align_ == Align::Baseline ? above + below : tallest;
}

// Uses the same run and measure cache as a painted text, so a caller can reserve the width that
// painting will need.
float PaintedLine::text_width(std::string_view text, const TextLook& look) {
    if (text.empty()) return 0;
    return window_.line_measure_cache()
        .measure(window_.text_system(), text, px(look.size), run_for(text, look))
        .visible_width.value;
}

void PaintedLine::measure() {
    if (measured_) return;
    measured_ = true;
    for (std::size_t i = 0; i < count_; ++i) {
        Piece& p = pieces_[i];
        if (p.kind != Kind::Text || p.text.empty()) continue;
        p.measures = window_.line_measure_cache().measure(window_.text_system(), p.text, px(p.font_size), p.run);
        const float width = p.measures.visible_width.value;
        // A text that may be cut can shrink to nothing; one that may not keeps its width.
        p.basis = std::min(width, p.max_width);
        p.min = std::isfinite(p.max_width) ? 0.0f : width;
    }
}

float PaintedLine::natural_width() {
    // A text with a finite maximum counts for at most that maximum, and the gaps are included.
    measure();
    float width = 0;
    for (std::size_t i = 0; i < count_; ++i) width += pieces_[i].gap_before + pieces_[i].basis;
    return width;
}

// Say 100 px must hold a fixed text of 40 and two cuttable ones of 60 and 30, without gaps. The
// first round spreads the missing 30 over all three, which puts the fixed text under its minimum,
// so it is frozen at 40. The second round takes the 30 from the other two by width, 20 and 10,
// leaving 40 and 20, and the line fills 100 exactly.
void PaintedLine::resolve_widths(float width) {
    // The flex rule for one line: the space grows into the room left; short of room, the texts
    // that may be cut give it up in proportion to their widths, none below its minimum.
    float sum = 0;
    for (std::size_t i = 0; i < count_; ++i) sum += pieces_[i].gap_before + pieces_[i].basis;
    const bool growing = sum < width;
    float room = width;
    for (std::size_t i = 0; i < count_; ++i) {
        Piece& p = pieces_[i];
        room -= p.gap_before;
        p.target = p.basis;
        // Room and uncuttable texts also enter the shrinking rounds, but their minimum equals
        // their basis, so they come out at full width.
        const bool flexes = p.kind == Kind::Space || (!growing && p.kind != Kind::Dot);
        p.frozen = !flexes;
    }
    // With finite widths each round freezes at least one piece, so six pieces settle well within
    // the limit; it also ends the loop if a width is not finite.
    for (int guard = 0; guard < 16; ++guard) {
        float free = room, factors = 0;
        bool any = false;
        for (std::size_t i = 0; i < count_; ++i) {
            const Piece& p = pieces_[i];
            free -= p.frozen ? p.target : p.basis;
            if (!p.frozen) {
                any = true;
                factors += growing ? 1.0f : p.basis;
            }
        }
        if (!any) break;
        float total_violation = 0;
        std::array<float, kMaxPieces> violation{};
        for (std::size_t i = 0; i < count_; ++i) {
            Piece& p = pieces_[i];
            if (p.frozen) continue;
            float t = p.basis;
            // The factors are zero when the pieces still flexing have no width; the test avoids a
            // division by zero.
            if (factors > 0) t += free * (growing ? 1.0f : p.basis) / factors;
            const float clamped = std::max(p.min, growing ? t : std::min(t, p.max_width));
            violation[i] = clamped - t;
            total_violation += violation[i];
            p.target = clamped;
        }
        for (std::size_t i = 0; i < count_; ++i) {
            Piece& p = pieces_[i];
            if (p.frozen) continue;
            // When the clamps cancel out, all pieces are settled. Otherwise just those clamped in
            // the prevailing direction are frozen, and the rest share the changed room in the next
            // round.
            if (std::fabs(total_violation) < 1e-4f || (total_violation > 0 && violation[i] > 0) ||
                (total_violation < 0 && violation[i] < 0))
                p.frozen = true;
        }
    }
}

void PaintedLine::paint_text(Piece& piece, float x, float y) {
    const pui::LineMeasures& m = piece.measures;
    const bool may_cut = std::isfinite(piece.max_width);
    // A text that may be cut is clipped to its box, as an overflow-hidden box clips it.
    std::optional<pui::ContentMask> clip;
    // The mask limits the text sideways; its vertical extent is so large that ascenders and
    // descenders are not cut.
    if (may_cut) clip = pui::ContentMask{{{px(x), px(-1e9f)}, {px(piece.target), px(2e9f)}}};
    pui::Window::ContentMaskScope scope(window_, clip);
    pui::TextRun& run = piece.run;
    if (!may_cut || m.width.value <= piece.target + kFitSlack) {
        // Centres the measured line's own ascent and descent in the box, whose top `paint()` has
        // already placed.
        const float baseline = y + (piece.cross - (m.ascent + m.descent).value) / 2.0f + m.ascent.value;
        window_.paint_glyph_run(pui::GlyphRun{
            {px(x) + m.start_x, px(baseline)}, std::string(piece.text), std::move(run.font), px(piece.font_size), run.color, {}});
        return;
    }
    pui::TextSystem& ts = window_.text_system();
    const std::string cut =
        ts.truncate_line(piece.text, px(piece.font_size), std::span<const pui::TextRun>(&run, 1), px(piece.target));
    // The run must cover whichever string is longer: "…" takes three bytes in UTF-8, so the cut
    // form of a two-byte text can outgrow it.
    run.len = std::max(piece.text.size(), cut.size());
    const pui::ShapedLine line = ts.shape_line(cut, px(piece.font_size), std::span<const pui::TextRun>(&run, 1));
    pui::paint_line(window_, {px(x), px(y)}, px(piece.cross), line);
}

void PaintedLine::paint(pui::Point<pui::Pixels> origin, float width) {
    measure();
    resolve_widths(width);
    const float line_height = height();
    float above = 0;
    for (std::size_t i = 0; i < count_; ++i) above = std::max(above, pieces_[i].baseline);
    float x = origin.x.value;
    for (std::size_t i = 0; i < count_; ++i) {
        Piece& p = pieces_[i];
        x += p.gap_before;
        // In a baseline row whose largest baseline is 13, a piece with its baseline at 8 starts 5
        // px lower, so both baselines meet.
        const float y = origin.y.value + (align_ == Align::Baseline ? above - p.baseline : (line_height - p.cross) / 2.0f);
        if (p.kind == Kind::Text && !p.text.empty()) {
            paint_text(p, x, y);
        } else if (p.kind == Kind::Dot) {
            const pui::Pixels r = px(p.cross / 2.0f);
            window_.paint_quad(pui::Quad{{{px(x), px(y)}, {px(p.cross), px(p.cross)}},
                                         {},
                                         p.look.color,
                                         pui::transparent(),
                                         {},
                                         pui::BorderStyle::Solid,
                                         {r, r, r, r}});
        }
        x += p.target;
    }
}

}  // namespace orvane::components::ui::alerts_panel
