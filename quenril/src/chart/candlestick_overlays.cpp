#include "quenril/src/chart/candlestick_overlays.hpp"

#include "platform/text/figure_text.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/chart/candlestick_values.hpp"
#include "quenril/src/chart/price_pane.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace quenril {

using platform::ui::Hsla;
using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using platform::ui::Window;

namespace {

constexpr float overlay_tag_height = 14.0f;

Hsla label_ground(std::uint32_t alpha) { return platform::ui::rgba(0x13172200u | alpha); }
const Hsla button_ground = platform::ui::rgba(0xFFFFFF22u);
const Hsla liquidation_colour = platform::ui::rgb(0xF59E0B);
const Hsla white = platform::ui::white();

const char* book_word(bool is_live) { return is_live ? "LIVE" : "PAPER"; }
const char* arrow(bool above) { return above ? "▲" : "▼"; }

std::string quantity_text(double quantity) {
    return platform::text::fixed_figure(quantity, platform::text::quantity_decimals(quantity, quantity >= 1.0 ? 2 : 4));
}

float byte_width(std::string_view text, float extra, float least, float most) {
    return std::clamp(6.5f * static_cast<float>(text.size()) + extra, least, most);
}

// A label or tag of `wanted` width at the right of `pane`, 8 px in; a pane narrower than it
// narrows it, 4 px in on the left and 8 on the right. Its left edge and width.
std::pair<float, float> right_set(const PlotRect& pane, float wanted) {
    const float w = std::min(wanted, std::max(pane.width - 12.0f, 0.0f));
    return {std::max(pane.x + 4.0f, pane.x + pane.width - w - 8.0f), w};
}

// The P&L's figures, each with the sign it reads with: a loss that rounds to no cents is "+$0.00".
std::string pnl_amount_text(const PositionOverlay& p) {
    return fmt::format("{}{}", platform::text::reads_negative(p.unrealised_pnl, 2) ? "" : "+",
                       platform::text::figure_text("${}", p.unrealised_pnl, 2));
}

std::string pnl_percent_text(const PositionOverlay& p) {
    return fmt::format("({}{}%)", platform::text::reads_negative(p.return_percent, 1) ? "" : "+",
                       platform::text::fixed_figure(p.return_percent, 1));
}

std::string pnl_text(const PositionOverlay& p) { return pnl_amount_text(p) + " " + pnl_percent_text(p); }

bool has_liquidation(const PositionOverlay& p) {
    return p.liquidation_price && *p.liquidation_price > 0.0 && std::isfinite(*p.liquidation_price) && p.leverage > 1;
}

bool alert_drawn(const AlertOverlay& alert) { return alert.price > 0.0 && std::isfinite(alert.price); }

// A price tag on the axis strip: filled box, bold centred text.
void axis_tag(const CandlestickFrame& f, float y, const std::string& text, Hsla fill, Window& window) {
    paint_label_tag(text, fill, white, f.x0 + f.plot_width, y, f.axis_width, window);
}

void outline(Window& window, const PlotRect& r, Hsla color) {
    PathPrimitive path;
    path.color = color;
    path.stroke_width = Pixels{1.0f};
    const auto at = [](float x, float y) { return platform::ui::Point<Pixels>{Pixels{x}, Pixels{y}}; };
    path.commands = {{PathPrimitive::Verb::MoveTo, {at(r.x, r.y)}},
                     {PathPrimitive::Verb::LineTo, {at(r.x + r.width, r.y)}},
                     {PathPrimitive::Verb::LineTo, {at(r.x + r.width, r.y + r.height)}},
                     {PathPrimitive::Verb::LineTo, {at(r.x, r.y + r.height)}},
                     {PathPrimitive::Verb::Close, {}}};
    window.paint_path(std::move(path));
}

// A label box with its side strip and outline, and its "×" button; returns the button.
PlotRect paint_level_label(const PlotRect& box, float strip, Hsla ground, Hsla side, float outline_alpha, const PlotRect& button,
                           Window& window) {
    fill_rect(window, box, ground);
    fill_rect(window, {box.x, box.y, strip, box.height}, side);
    outline(window, box, side.alpha(outline_alpha));
    fill_rect(window, button, button_ground);
    paint_centred_label("×", white, button, window);
    return button;
}

// A position's or an order's label box at the plot's right. A plot narrower than the box (a chart
// beside a side panel) narrows it to the plot, 4 px in on the left and 8 on the right, and the
// text gives up its parts whole before the box's "×" button, so nothing runs past the plot.
struct LevelLook {
    float extra, least_width, most_width, height, button_room;
};
constexpr LevelLook position_label{40.0f, 180.0f, 380.0f, 22.0f, 22.0f};
constexpr LevelLook order_label{36.0f, 160.0f, 340.0f, 20.0f, 20.0f};

// The box of a level's label at window y `y`, kept inside the main pane.
PlotRect level_label_box(const CandlestickFrame& f, const std::string& text, float y, const LevelLook& look) {
    const auto [x, w] = right_set(f.main_pane(), byte_width(text, look.extra, look.least_width, look.most_width));
    const float half = look.height / 2.0f;
    const float t = std::max(std::min(y - half, f.y0 + f.main_height - look.height - 2.0f), f.y0 + 2.0f);
    return {x, t, w, look.height};
}

// A label's text as it fits `room`: `whole` (its text with every part kept, which the caller has
// written already), else with its parts given up whole, one at a time in the order `give_way`
// names them; the parts it does not name stay. `compose` writes the text of the parts still kept
// (`kept[i]` for part i). A label with no room for the parts that stay is left empty: a figure cut
// short reads as another.
constexpr std::size_t most_label_parts = 6;
using KeptParts = std::array<bool, most_label_parts>;

constexpr KeptParts every_part() {
    KeptParts kept;
    kept.fill(true);
    return kept;
}

template <typename Compose>
std::string fitted_whole(Window& window, float room, const std::string& whole, std::initializer_list<std::size_t> give_way,
                         Compose&& compose) {
    const auto fits = [&](const std::string& text) { return fit_text(window, text, room) == text; };
    if (fits(whole)) return whole;
    KeptParts kept = every_part();
    std::string text;
    for (const std::size_t part : give_way) {
        kept[part] = false;
        text = compose(kept);
        if (fits(text)) return text;
    }
    return {};
}

// The kept ones of `words`, in their order, a space between each two.
std::string kept_words(std::initializer_list<std::string_view> words, const KeptParts& kept) {
    std::string out;
    std::size_t i = 0;
    for (const std::string_view word : words) {
        if (kept[i++] && !word.empty()) {
            if (!out.empty()) out += ' ';
            out += word;
        }
    }
    return out;
}

// A level's price after its other words, or alone: "@" only stands between them.
std::string at_price(std::string words, const std::string& price) {
    return words.empty() ? price : std::move(words) + " @ " + price;
}

// Each label's text of the parts kept, and the order in which its parts give way where it has not
// the room (`fitted_whole`); with every part kept, the label's whole text.

// The position's label gives up the entry first (the line and its axis tag stand at it), then the
// quantity, the leverage, the side (the strip's colour shows it), the book (no colour tells a live
// position from a paper one) and the P&L's percentage; the P&L's amount with its sign stays.
enum PositionLabelPart : std::size_t { pl_book, pl_side, pl_leverage, pl_quantity, pl_entry, pl_percent };
constexpr std::initializer_list<std::size_t> position_label_give_way = {pl_entry, pl_quantity, pl_leverage,
                                                                         pl_side,  pl_book,     pl_percent};
std::string position_label_of(const PositionOverlay& p, const PriceFormatter* formatter, const KeptParts& kept) {
    const std::string lead = kept_words({book_word(p.is_live), p.is_long ? "LONG" : "SHORT", fmt::format("{}x", p.leverage),
                                         quantity_text(p.quantity), "@ " + price_text(formatter, p.entry_price)},
                                        kept);
    const std::string pnl = kept[pl_percent] ? pnl_text(p) : pnl_amount_text(p);
    return lead.empty() ? pnl : lead + " | " + pnl;
}

// The order's label gives up the kind first, then the quantity, the side (the strip's colour shows
// it) and the book; the price, what the label stands for, stays.
enum OrderLabelPart : std::size_t { ol_book, ol_kind, ol_side, ol_quantity };
constexpr std::initializer_list<std::size_t> order_label_give_way = {ol_kind, ol_quantity, ol_side, ol_book};
std::string order_label_of(const OrderOverlay& o, const PriceFormatter* formatter, const KeptParts& kept) {
    return at_price(kept_words({book_word(o.is_live), o.kind, o.is_buy ? "BUY" : "SELL", quantity_text(o.quantity)}, kept),
                    price_text(formatter, o.price));
}

// A position's edge tag: its text is in the side's colour, so the side goes first; then the entry,
// the book, the P&L's percentage and the arrow (the tag's edge shows it); the P&L's amount stays.
enum PositionTagPart : std::size_t { pt_arrow, pt_book, pt_side, pt_entry, pt_percent };
constexpr std::initializer_list<std::size_t> position_tag_give_way = {pt_side, pt_entry, pt_book, pt_percent, pt_arrow};
std::string position_edge_tag_of(const PositionOverlay& p, const PriceFormatter* formatter, bool above,
                                 const KeptParts& kept) {
    const std::string lead = kept_words(
        {arrow(above), book_word(p.is_live), p.is_long ? "LONG" : "SHORT", "@ " + price_text(formatter, p.entry_price)}, kept);
    const std::string pnl = kept[pt_percent] ? pnl_text(p) : pnl_amount_text(p);
    return lead.empty() ? pnl : lead + " (" + pnl + ")";
}

// An order's edge tag: the kind goes first, then the side (the text's colour shows it), the book and
// the arrow; the price stays.
enum OrderTagPart : std::size_t { ot_arrow, ot_book, ot_kind, ot_side };
constexpr std::initializer_list<std::size_t> order_tag_give_way = {ot_kind, ot_side, ot_book, ot_arrow};
std::string order_edge_tag_of(const OrderOverlay& o, const PriceFormatter* formatter, bool above, const KeptParts& kept) {
    KeptParts words = kept;
    words[ot_arrow] = false;
    const std::string tag =
        at_price(kept_words({"", book_word(o.is_live), o.kind, o.is_buy ? "BUY" : "SELL"}, words), price_text(formatter, o.price));
    return kept[ot_arrow] ? std::string(arrow(above)) + " " + tag : tag;
}

// An alert's edge tag: the word goes first, then the arrow (the tag's edge shows it); the alert's
// label, its price, stays.
enum AlertTagPart : std::size_t { at_arrow, at_word };
constexpr std::initializer_list<std::size_t> alert_tag_give_way = {at_word, at_arrow};
std::string alert_edge_tag_of(const std::string& label, bool above, const KeptParts& kept) {
    return kept_words({arrow(above), "ALERT", label}, kept);
}

void record_hit(std::vector<HitRegion>* hits, std::uint64_t kind, const std::string& id, const PlotRect& button,
                const PlotRect& label) {
    const auto bounds = [](const PlotRect& r) {
        return platform::ui::Bounds<Pixels>{{Pixels{r.x}, Pixels{r.y}}, {Pixels{r.width}, Pixels{r.height}}};
    };
    if (hits) hits->push_back({kind, id, bounds(button), bounds(label)});
}

constexpr EdgeTagLook position_edge_tag{140.0f, 260.0f, 18.0f, 3.0f, 0xE0};
constexpr EdgeTagLook order_edge_tag{130.0f, 240.0f, 16.0f, 2.0f, 0xD8};
constexpr EdgeTagLook alert_edge_tag{90.0f, 160.0f, 18.0f, 3.0f, 0xE0};  // a price tag's, as the note's

// What an edge tag of text `whole` shows in the room 4 px inside it: its text with its parts given
// up whole (`fitted_whole`).
using EdgeTagFit = std::function<std::string(float room, const std::string& whole)>;

// The fit of a tag whose text `compose` writes from the parts it keeps, giving up `give_way` in turn.
template <typename Compose>
EdgeTagFit edge_tag_fit(Window& window, std::initializer_list<std::size_t> give_way, Compose compose) {
    return [&window, give_way, compose = std::move(compose)](float room, const std::string& whole) {
        return fitted_whole(window, room, whole, give_way, compose);
    };
}

// A tag with no text in its room is left out whole.
void paint_edge_tag(const EdgeTagFit& fit, const std::string& whole, Hsla colour, const EdgeTagLook& look, const EdgeTagBox& box,
                    float top, Window& window) {
    const std::string shown = fit(box.width - 8.0f, whole);
    if (shown.empty()) return;
    fill_rect(window, {box.x, top, box.width, box.height}, label_ground(look.ground_alpha));
    paint_text_at(shown, colour, box.x + 4.0f, top + look.text_dy, window);
}

float alert_tag_top(const CandlestickFrame& f, float y) {
    return std::clamp(y - 7.0f, f.y0 + 1.0f, std::max(f.y0 + f.main_height - 15.0f, f.y0 + 1.0f));
}

// The levels beyond the visible prices on one side, in the order they take the rows: positions,
// orders, then alerts. The first three keep their texts, colours and looks; the rest are counted.
struct EdgeSide {
    std::array<std::string, 3> texts;
    std::array<Hsla, 3> colours{};
    std::array<const EdgeTagLook*, 3> looks{};
    std::array<EdgeTagFit, 3> fits;
    std::size_t count = 0;
    template <typename Text>
    void add(const EdgeTagLook& look, Hsla colour, Text&& text, EdgeTagFit fit) {
        if (count < texts.size()) {
            texts[count] = text();
            fits[count] = std::move(fit);
            colours[count] = colour;
            looks[count] = &look;
        }
        ++count;
    }
};

// One side's tags where `place_edge_tags` puts them, and its note.
void paint_edge_side(const CandlestickFrame& f, const EdgeSide& side, bool above, TakenRects& taken, Window& window) {
    if (side.count == 0) return;
    const std::size_t tags = std::min(side.count, side.texts.size());
    std::array<EdgeTagBox, 3> boxes{};
    for (std::size_t i = 0; i < tags; ++i) boxes[i] = edge_tag_box(side.texts[i], *side.looks[i], f.main_pane());
    const auto note_text = [&](std::size_t shown) { return fmt::format("{} +{}", arrow(above), side.count - shown); };
    const std::string first_note = side.count > tags ? note_text(tags) : std::string();
    const EdgeTagBox note_box = edge_tag_box(first_note, alert_edge_tag, f.main_pane());
    const EdgeTagRows rows =
        place_edge_tags(f.main_pane(), above, std::span(boxes.data(), tags), side.count, note_box, taken);
    for (std::size_t i = 0; i < rows.tags; ++i)
        paint_edge_tag(side.fits[i], side.texts[i], side.colours[i], *side.looks[i], boxes[i], rows.tops[i], window);
    if (!rows.note) return;
    // The note in the row of a tag it stands for takes that tag's box; in a row of its own, a price tag's.
    // Where it has not the room, its arrow goes and its count stays.
    const bool own_row = rows.tags == tags;
    const std::size_t shown = own_row ? tags : rows.tags;
    const auto fitted_note = [&window, above, hidden = side.count - shown](float room, const std::string& whole) {
        enum : std::size_t { arrow_part };
        return fitted_whole(window, room, whole, {arrow_part}, [&](const KeptParts& kept) {
            return kept_words({arrow(above), fmt::format("+{}", hidden)}, kept);
        });
    };
    paint_edge_tag(fitted_note, note_text(shown), f.muted_foreground,
                   own_row ? alert_edge_tag : *side.looks[rows.tags], own_row ? note_box : boxes[rows.tags], rows.tops[rows.tags],
                   window);
}

// The edge tags of every level beyond the visible prices: the bottom's first, since the legend
// takes the top's first rows and a top tag pushed down past it gives way to them.
void paint_edge_tags(const CandlestickFrame& f, const TradeOverlays& overlays, std::span<const PlotRect> keep_off,
                     Window& window) {
    EdgeSide sides[2];  // above, below
    const auto side_of = [&](double price) -> EdgeSide& { return sides[f.y_of(price) < 0.0f ? 0 : 1]; };
    for (const PositionOverlay& p : overlays.positions) {
        if (f.on_screen(p.entry_price) || !std::isfinite(p.entry_price)) continue;
        const bool above = f.y_of(p.entry_price) < 0.0f;
        const auto text = [&f, &p, above](const KeptParts& kept) { return position_edge_tag_of(p, f.price_formatter, above, kept); };
        side_of(p.entry_price).add(position_edge_tag, p.is_long ? f.up : f.down, [&] { return text(every_part()); },
                                   edge_tag_fit(window, position_tag_give_way, text));
    }
    for (const OrderOverlay& o : overlays.orders) {
        if (f.on_screen(o.price) || !std::isfinite(o.price)) continue;
        const bool above = f.y_of(o.price) < 0.0f;
        const auto text = [&f, &o, above](const KeptParts& kept) { return order_edge_tag_of(o, f.price_formatter, above, kept); };
        side_of(o.price).add(order_edge_tag, o.is_buy ? f.up : f.down, [&] { return text(every_part()); },
                             edge_tag_fit(window, order_tag_give_way, text));
    }
    for (const AlertOverlay& alert : overlays.alerts) {
        if (!alert_drawn(alert) || f.on_screen(alert.price)) continue;
        const bool above = f.y_of(alert.price) < 0.0f;
        const auto text = [label = alert.label ? *alert.label : std::string(), above](const KeptParts& kept) {
            return alert_edge_tag_of(label, above, kept);
        };
        side_of(alert.price).add(alert_edge_tag, alert.active ? alert.colour : alert.colour.opacity(0.55f),
                                 [&] { return text(every_part()); },
                                 edge_tag_fit(window, alert_tag_give_way, text));
    }
    TakenRects taken{keep_off};
    paint_edge_side(f, sides[1], false, taken, window);
    paint_edge_side(f, sides[0], true, taken, window);
}

void paint_alerts(const CandlestickFrame& f, std::span<const AlertOverlay> alerts, const std::vector<bool>& slots,
                  OverlayPart part, Window& window) {
    const bool pane = part == OverlayPart::Pane;
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        const AlertOverlay& alert = alerts[i];
        if (!alert_drawn(alert)) continue;
        const Hsla line = alert.active ? alert.colour : alert.colour.opacity(0.55f);
        const std::string& label = alert.label ? *alert.label : std::string();
        const float rel = f.y_of(alert.price);
        if (f.on_screen(alert.price)) {
            const float y = f.y0 + rel;
            if (!pane) {
                if (i < slots.size() && slots[i]) {
                    const PlotRect tag{f.x0 + f.plot_width, alert_tag_top(f, y), f.axis_width, overlay_tag_height};
                    fill_rect(window, tag, label_ground(alert.active ? 0xF0 : 0xA0));
                    fill_rect(window, {tag.x, tag.y, 2.0f, tag.height}, line);
                    paint_centred_label(label, alert.active ? alert.colour : alert.colour.opacity(0.6f), tag, window);
                }
                continue;
            }
            horizontal_dashes(window, f.x0, f.x0 + f.plot_width, y, 3.0f, 3.0f, 1.0f,
                              alert.colour.alpha(alert.active ? 0.8f : 0.32f));
            PathPrimitive diamond;
            diamond.color = line;
            const auto at = [](float x, float yy) { return platform::ui::Point<Pixels>{Pixels{x}, Pixels{yy}}; };
            diamond.commands = {{PathPrimitive::Verb::MoveTo, {at(f.x0 + 4.0f, y - 3.0f)}},
                                {PathPrimitive::Verb::LineTo, {at(f.x0 + 7.0f, y)}},
                                {PathPrimitive::Verb::LineTo, {at(f.x0 + 4.0f, y + 3.0f)}},
                                {PathPrimitive::Verb::LineTo, {at(f.x0 + 1.0f, y)}},
                                {PathPrimitive::Verb::Close, {}}};
            window.paint_path(std::move(diamond));
        }
    }
}

void paint_positions(const CandlestickFrame& f, std::span<const PositionOverlay> positions, const OverlaySlots& slots,
                     OverlayPart part, std::vector<HitRegion>* hits, Window& window) {
    const bool pane = part == OverlayPart::Pane;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const PositionOverlay& p = positions[i];
        const Hsla side = p.is_long ? f.up : f.down;
        if (!pane) {
            if (f.on_screen(p.entry_price) && i < slots.position.size() && slots.position[i])
                axis_tag(f, f.y0 + f.y_of(p.entry_price), price_text(f.price_formatter, p.entry_price), side, window);
            if (has_liquidation(p) && f.on_screen(*p.liquidation_price) && i < slots.liquidation.size() && slots.liquidation[i]) {
                axis_tag(f, f.y0 + f.y_of(*p.liquidation_price),
                         fmt::format("LIQ {}", price_text(f.price_formatter, *p.liquidation_price)), liquidation_colour, window);
            }
            continue;
        }
        if (f.on_screen(p.entry_price)) {
            const float y = f.y0 + f.y_of(p.entry_price);
            horizontal_dashes(window, f.x0, f.x0 + f.plot_width, y, 6.0f, 3.0f, 1.5f, side.alpha(0.85f));
            const std::string text = position_label_text(p, f.price_formatter);
            const PlotRect box = level_label_box(f, text, y, position_label);
            const float x = box.x, w = box.width, t = box.y;
            const PlotRect button = paint_level_label(box, 3.0f, label_ground(0xF0), side, 0.4f,
                                                      {x + w - 20.0f, t + 3.0f, 16.0f, 16.0f}, window);
            const std::string shown =
                fitted_whole(window, w - 6.0f - position_label.button_room, text, position_label_give_way,
                             [&](const KeptParts& kept) { return position_label_of(p, f.price_formatter, kept); });
            if (!shown.empty())
                paint_text_at(shown, platform::text::reads_negative(p.unrealised_pnl, 2) ? f.down : f.up, x + 6.0f, t + 5.0f,
                              window);
            record_hit(hits, HitRegion::ClosePosition, p.id, button, box);
        }
        if (has_liquidation(p) && f.on_screen(*p.liquidation_price)) {
            const float y = f.y0 + f.y_of(*p.liquidation_price);
            horizontal_dashes(window, f.x0, f.x0 + f.plot_width, y, 4.0f, 4.0f, 1.0f, liquidation_colour.alpha(0.75f));
        }
    }
}

void paint_orders(const CandlestickFrame& f, std::span<const OrderOverlay> orders, const std::vector<bool>& slots,
                  OverlayPart part, std::vector<HitRegion>* hits, Window& window) {
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const OrderOverlay& o = orders[i];
        const Hsla side = o.is_buy ? f.up : f.down;
        if (part == OverlayPart::AxisTags) {
            if (f.on_screen(o.price) && i < slots.size() && slots[i])
                axis_tag(f, f.y0 + f.y_of(o.price), price_text(f.price_formatter, o.price), side, window);
            continue;
        }
        if (f.on_screen(o.price)) {
            const float y = f.y0 + f.y_of(o.price);
            horizontal_dashes(window, f.x0, f.x0 + f.plot_width, y, 4.0f, 4.0f, 1.2f, side.alpha(0.75f));
            const std::string text = order_label_text(o, f.price_formatter);
            const PlotRect box = level_label_box(f, text, y, order_label);
            const float x = box.x, w = box.width, t = box.y;
            const PlotRect button = paint_level_label(box, 3.0f, label_ground(0xE8), side, 0.35f,
                                                      {x + w - 18.0f, t + 3.0f, 14.0f, 14.0f}, window);
            const std::string shown =
                fitted_whole(window, w - 6.0f - order_label.button_room, text, order_label_give_way,
                             [&](const KeptParts& kept) { return order_label_of(o, f.price_formatter, kept); });
            if (!shown.empty()) paint_text_at(shown, white, x + 6.0f, t + 4.0f, window);
            record_hit(hits, HitRegion::CancelOrder, o.id, button, box);
        }
    }
}

}  // namespace

const PlotRect* TakenRects::met(const PlotRect& rect) const {
    const auto meets = [&](const PlotRect& r) {
        return rect.x < r.x + r.width && r.x < rect.x + rect.width && rect.y < r.y + r.height && r.y < rect.y + rect.height;
    };
    for (const PlotRect& r : owner)
        if (r.width > 0.0f && r.height > 0.0f && meets(r)) return &r;
    for (std::size_t i = 0; i < row_count; ++i)
        if (meets(rows[i])) return &rows[i];
    return nullptr;
}

EdgeTagBox edge_tag_box(std::string_view text, const EdgeTagLook& look, const PlotRect& pane) {
    const auto [x, w] = right_set(pane, byte_width(text, 16.0f, look.least_width, look.most_width));
    return {x, w, look.height};
}

EdgeTagRows place_edge_tags(const PlotRect& pane, bool above, std::span<const EdgeTagBox> tags, std::size_t count,
                            const EdgeTagBox& note, TakenRects& taken) {
    EdgeTagRows out;
    const std::size_t shown = std::min(tags.size(), std::size_t{3});
    const std::size_t wanted = shown + (count > shown ? 1 : 0);
    // From the top's edge the next row's top; from the bottom's, the next row's bottom.
    float edge = above ? pane.y + 4.0f : pane.y + pane.height - 2.0f;
    std::size_t rows = 0;
    while (rows < wanted) {
        const EdgeTagBox& box = rows < shown ? tags[rows] : note;
        const float top = above ? edge : edge - box.height;
        if (top < pane.y + 2.0f || top + box.height > pane.y + pane.height) break;  // past the pane's other edge
        const PlotRect rect{box.x, top, box.width, box.height};
        if (const PlotRect* met = taken.met(rect)) {
            edge = above ? met->y + met->height + 2.0f : met->y - 2.0f;
            continue;
        }
        taken.add(rect);
        out.tops[rows++] = top;
        edge = above ? top + box.height : top;
    }
    out.tags = rows == wanted ? shown : (rows == 0 ? 0 : rows - 1);
    out.note = rows > out.tags;
    return out;
}

void level_label_boxes(const CandlestickFrame& f, const TradeOverlays& overlays, std::vector<PlotRect>& out) {
    out.clear();
    for (const PositionOverlay& p : overlays.positions) {
        if (!f.on_screen(p.entry_price)) continue;
        const float y = f.y0 + f.y_of(p.entry_price);
        out.push_back(level_label_box(f, position_label_text(p, f.price_formatter), y, position_label));
    }
    for (const OrderOverlay& o : overlays.orders) {
        if (!f.on_screen(o.price)) continue;
        out.push_back(level_label_box(f, order_label_text(o, f.price_formatter), f.y0 + f.y_of(o.price), order_label));
    }
}

float CandlestickFrame::y_of(double price) const { return price_pane_y(price, main_height, lo, hi); }

bool CandlestickFrame::on_screen(double price) const {
    const float y = y_of(price);
    return std::isfinite(price) && y >= 0.0f && y <= main_height;
}

std::string position_label_text(const PositionOverlay& p, const PriceFormatter* formatter) {
    return position_label_of(p, formatter, every_part());
}

std::string order_label_text(const OrderOverlay& o, const PriceFormatter* formatter) {
    return order_label_of(o, formatter, every_part());
}

void reserve_overlay_slots(const CandlestickFrame& f, const TradeOverlays& overlays, std::optional<float> last_close_y,
                           AxisLabelSlots& slots, OverlaySlots& out) {
    const auto level = [&](double price) { return f.y0 + f.y_of(price); };
    out.liquidation.assign(overlays.positions.size(), false);
    out.position.assign(overlays.positions.size(), false);
    out.order.assign(overlays.orders.size(), false);
    out.alert.assign(overlays.alerts.size(), false);
    for (std::size_t i = 0; i < overlays.positions.size(); ++i) {
        const PositionOverlay& p = overlays.positions[i];
        if (has_liquidation(p) && f.on_screen(*p.liquidation_price)) {
            out.liquidation[i] = slots.reserve(level(*p.liquidation_price), overlay_tag_height);
        }
    }
    for (std::size_t i = 0; i < overlays.positions.size(); ++i) {
        const double price = overlays.positions[i].entry_price;
        if (f.on_screen(price)) out.position[i] = slots.reserve(level(price), overlay_tag_height);
    }
    for (std::size_t i = 0; i < overlays.orders.size(); ++i) {
        const double price = overlays.orders[i].price;
        if (f.on_screen(price)) out.order[i] = slots.reserve(level(price), overlay_tag_height);
    }
    std::vector<AlertLabel> labels;
    for (std::size_t i = 0; i < overlays.alerts.size(); ++i) {
        const AlertOverlay& alert = overlays.alerts[i];
        if (alert_drawn(alert) && f.on_screen(alert.price)) labels.push_back({i, level(alert.price)});
    }
    sort_alert_labels(labels, overlays.alerts, last_close_y);
    for (const AlertLabel& label : labels) {
        out.alert[label.alert_index] = slots.reserve(alert_tag_top(f, label.label_y) + 7.0f, overlay_tag_height);
    }
}

void paint_trade_overlays(const CandlestickFrame& frame, const TradeOverlays& overlays, const OverlaySlots& slots,
                          OverlayPart part, std::span<const PlotRect> keep_off, std::vector<HitRegion>* hit_regions,
                          Window& window) {
    paint_alerts(frame, overlays.alerts, slots.alert, part, window);
    paint_positions(frame, overlays.positions, slots, part, hit_regions, window);
    paint_orders(frame, overlays.orders, slots.order, part, hit_regions, window);
    if (part == OverlayPart::Pane) paint_edge_tags(frame, overlays, keep_off, window);
}

}  // namespace quenril
