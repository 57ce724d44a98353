// One position or order as a table row (wide pane) or a card (narrow pane), from a copy of the
// record; the Close and Cancel buttons call the panel through its weak handle.

#include "src/components/ui/positions_panel/positions_panel.hpp"

#include "platform/text/figure_text.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/trade_desk/desk_figures.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::OrderSide;
using data::OrderStatus;
using data::TradeMode;

std::string positions_pnl_text(double pnl) { return platform::text::fixed_figure(pnl, 2, kSignedPositionFigures); }

bool positions_pnl_is_gain(double pnl) {
    return std::isfinite(pnl) ? !platform::text::reads_negative(pnl, 2, kSignedPositionFigures) : pnl >= 0;
}

std::string format_order_time(std::uint64_t t) {
    // The last second of the latest year a calendar date is kept for (262143-12-31 23:59:59 UTC).
    constexpr std::uint64_t kLatest = 8'210'298'412'799ULL;
    if (t == 0 || t > kLatest) return "--:--:--";
    const std::uint64_t in_day = t % 86400;
    return fmt::format("{:02}:{:02}:{:02}", in_day / 3600, in_day / 60 % 60, in_day % 60);
}

namespace {

using RowContext = PositionsPanel::RowContext;

// The gap between the parts of a line of figures that give way one by one: a space of the
// 0.75 rem monospaced text.
constexpr float kSpaceWidth = 7;
// Columns of the tables (kOrderColumns, kPositionColumns) whose figures a card also shows.
constexpr std::size_t kOrderTime = 0, kOrderPrice = 4, kOrderQuantity = 5, kOrderNotional = 6;
constexpr std::size_t kPositionSize = 2, kPositionEntry = 3, kPositionMark = 4;

std::string quantity_text(double q) {
    return platform::text::fixed_figure(q, platform::text::quantity_decimals(q, q >= 100 ? 2 : 4), kPositionFigures);
}
std::string dollars(double amount, int decimals) {
    return platform::text::figure_text("${}", amount, decimals, kPositionFigures);
}
// An order's price by the desk's price rule, as the positions' entry and mark prices: an order
// for a coin under a dollar keeps its figures ("$0.123400", never "$0.12").
std::string order_price_text(double price) {
    return std::isfinite(price) ? fmt::format("${}", format_desk_price(price)) : dollars(price, 2);
}

pui::Div cell_text(std::string content, pui::Hsla color, std::uint16_t weight = 400) {
    return pui::div()
        .text_size(pui::rems(0.75f))
        .font_weight(weight)
        .text_color(color)
        .whitespace_nowrap()
        .overflow_hidden()
        .child(std::move(content));
}

// A name (a symbol) that gives way to the badges and figures beside it: cut short with "…".
pui::Div name_text(std::string content, pui::Hsla color) {
    return cell_text(std::move(content), color, 700).min_w(pui::px(0)).truncate();
}

pui::Div badge(std::string content, pui::Hsla tone, float bg_factor, float px_rem = 0.375f, float py = 0.5f, float radius = 2) {
    return cell_text(std::move(content), tone, 700)
        .p_x(pui::rems(px_rem))
        .p_y(pui::px(py))
        .rounded(pui::px(radius))
        .bg(tone.opacity(bg_factor));
}

pui::Hsla side_color(OrderSide side, const quenril::ThemeColor& c) { return side == OrderSide::BUY ? c.bullish : c.bearish; }
pui::Hsla mode_color(TradeMode mode, const quenril::ThemeColor& c) { return mode == TradeMode::LIVE ? c.danger : c.primary; }
float mode_factor(TradeMode mode) { return mode == TradeMode::LIVE ? 0.18f : 0.15f; }
std::string mode_text(TradeMode mode) { return std::string(data::trade_mode_label(mode)); }

// A fixed-width cell, or the one that takes the rest of the row.
pui::Div cell(float width) {
    auto d = pui::div().flex().flex_row().items_center();
    if (width > 0) return std::move(d).w(pui::px(width)).flex_shrink_0();
    return std::move(d).flex_1().min_w(pui::px(0));
}
// A cell holding one text: one box, not a cell around a text.
pui::Div text_cell(float width, std::string content, pui::Hsla color, std::uint16_t weight = 400) {
    auto d = cell_text(std::move(content), color, weight);
    if (width > 0) return std::move(d).w(pui::px(width)).flex_shrink_0();
    return std::move(d).flex_1().min_w(pui::px(0));
}

pui::Div row_frame(std::string id, std::size_t index, float height, const quenril::ThemeColor& c) {
    return pui::div()
        .id(std::move(id))
        .w_full()
        .h(pui::px(height))
        .flex()
        .flex_row()
        .items_center()
        .gap(pui::rems(0.5f))
        .p_x(pui::rems(0.75f))
        .p_y(pui::rems(0.5f))
        .bg(index % 2 == 0 ? c.table_even : c.table)
        .hover(pui::StyleRefinement{}.bg(c.table_hover));
}

// A card: a column of lines in a rounded, bordered box of fixed height.
pui::Div card_frame(float height, pui::Hsla bg, pui::Hsla border) {
    return pui::div()
        .w_full()
        .h(pui::px(height))
        .flex()
        .flex_col()
        .gap(pui::rems(0.375f))
        .p(pui::rems(0.625f))
        .rounded(pui::px(5))
        .bg(bg)
        .border_1()
        .border_color(border);
}

// A card's first line: its badges and its market at the start, its button (a position's Close,
// an order's status) at the end, each part 0.375 rem from the next. Where the card is too narrow
// for all, they give way whole, in this order: the detail after the symbol (the leverage, the
// order type), the symbol's quote ("/USDT"), the PAPER or LIVE badge (on a list of both books, the
// one sign of real money), the side badge. The base asset ("BTC" of "BTC/USDT") stays, cut with
// "…" only where even it has no room beside the button, which never gives way.
struct CardTitle {
    std::string id, symbol_id;  // the line's, its base asset's
    pui::Div mode, side;
    std::string_view symbol;
    pui::Div detail;
    pui::AnyElement button;
};
pui::FitStack card_title(CardTitle t, const RowContext& rc) {
    enum Keep : int { kDetail = 1, kQuote, kMode, kSide, kBase, kButton };
    // The parts keep their gap inside their own boxes, so that the base asset and its quote,
    // two parts, read as one symbol.
    const auto box = [](auto element) { return pui::div().flex().items_center().child(std::move(element)); };
    const auto spaced_before = [&](auto element) { return box(std::move(element)).pl(pui::rems(0.375f)); };
    const auto spaced_after = [&](auto element) { return box(std::move(element)).pr(pui::rems(0.375f)); };
    const std::string base = base_asset(t.symbol);
    auto line = pui::fit_row()
                    .id(std::move(t.id))
                    .w_full()
                    .items_center()
                    .item(kMode, spaced_after(std::move(t.mode)))
                    .item(kSide, spaced_after(std::move(t.side)))
                    .cut_item(kBase, name_text(base, rc.colors->foreground).id(std::move(t.symbol_id)));
    if (base.size() < t.symbol.size())
        line.item(kQuote, cell_text(std::string(t.symbol.substr(base.size())), rc.colors->foreground, 700));
    return std::move(line)
        .item(kDetail, spaced_before(std::move(t.detail)))
        .growing_item(pui::px(0), pui::div().w_full())
        .item(kButton, spaced_before(std::move(t.button)));
}

// A card's line of figures, the left ones at its start and the right ones at its end: where the
// card is too narrow for all, they give way whole in the order the table's columns do (a column
// that never gives way there, last of all), so that a figure is shown in full or not at all.
pui::FitStack figures_line(const RowContext& rc) {
    return pui::fit_row().w_full().items_center().gap(pui::px(kSpaceWidth)).font_family(rc.mono);
}
int keep(std::span<const TableColumn> columns, std::size_t column) {
    constexpr int kAlways = 1000;
    return columns[column].keep == 0 ? kAlways : columns[column].keep;
}

quenril::Button::ClickHandler on_panel(pui::WeakEntity<PositionsPanel> panel, std::string id,
                                       void (PositionsPanel::*act)(const std::string&, PositionsPanel::Cx&)) {
    return [panel, id = std::move(id), act](const pui::ClickEvent&, pui::Window&, pui::App& app) {
        (void)panel.update(app, [&](PositionsPanel& p, PositionsPanel::Cx& cx) { (p.*act)(id, cx); });
    };
}

pui::AnyElement status_element(const data::TradeOrder& order, std::string cancel_id, const RowContext& rc) {
    const auto& c = *rc.colors;
    if (order.status == OrderStatus::OPEN) {
        return pui::into_any_element(quenril::Button(std::move(cancel_id))
                                         .label("Cancel")
                                         .size(quenril::ComponentSize::xsmall())
                                         .on_click(on_panel(rc.panel, order.id, &PositionsPanel::cancel_order)));
    }
    if (order.status == OrderStatus::FILLED) {
        return pui::into_any_element(cell_text("FILLED", c.primary, 700)
                                         .p_x(pui::rems(0.375f))
                                         .p_y(pui::px(0.5f))
                                         .rounded(pui::px(2))
                                         .bg(c.accent.opacity(0.2f)));
    }
    return pui::into_any_element(cell_text(order.status, c.muted_foreground, 700)
                                     .p_x(pui::rems(0.375f))
                                     .p_y(pui::px(0.5f))
                                     .rounded(pui::px(2))
                                     .bg(c.muted.opacity(0.3f)));
}

}  // namespace

pui::AnyElement PositionsPanel::render_order_row(const data::TradeOrder& o, std::size_t index, const RowContext& rc) {
    const auto& c = *rc.colors;
    const pui::Hsla side = side_color(o.side, c);
    const auto width = [](std::size_t column) { return kOrderColumns[column].width; };
    auto row = row_frame(fmt::format("ord-row-{}", o.id), index, kOrderRowHeight, c);
    if (rc.shows(0)) row.child(text_cell(width(0), format_order_time(o.created_at), c.muted_foreground).font_family(rc.mono));
    row.child(badge(o.side == OrderSide::BUY ? "BUY" : "SELL", side, 0.18f).w(pui::px(width(1))).flex_shrink_0())
        .child(cell(width(2))
                   .gap(pui::rems(0.375f))
                   .child(badge(mode_text(o.mode), mode_color(o.mode, c), mode_factor(o.mode), 0.25f).flex_shrink_0())
                   .child(name_text(o.symbol, c.foreground)));
    if (rc.shows(3))
        row.child(text_cell(width(3), o.order_type == data::OrderType::LIMIT ? "LIMIT" : "MARKET", c.muted_foreground));
    if (rc.shows(4)) row.child(text_cell(width(4), order_price_text(o.price), c.foreground).font_family(rc.mono));
    if (rc.shows(5)) row.child(text_cell(width(5), quantity_text(o.quantity), c.muted_foreground).font_family(rc.mono));
    row.child(text_cell(0, dollars(o.notional, 2), c.foreground).font_family(rc.mono))
        .child(cell(width(7)).justify_end().child(status_element(o, fmt::format("btn-cancel-ord-{}", o.id), rc)));
    return pui::into_any_element(std::move(row));
}

pui::AnyElement PositionsPanel::render_order_card(const data::TradeOrder& o, const RowContext& rc) {
    const auto& c = *rc.colors;
    const pui::Hsla side = side_color(o.side, c);
    return pui::into_any_element(
        card_frame(kOrderCardHeight, c.muted.opacity(0.15f), c.border.opacity(0.4f))
            .child(card_title({.id = fmt::format("ord-card-title-{}", o.id),
                               .symbol_id = fmt::format("ord-card-symbol-{}", o.id),
                               .mode = badge(mode_text(o.mode), mode_color(o.mode, c), mode_factor(o.mode)),
                               .side = badge(o.side == OrderSide::BUY ? "BUY" : "SELL", side, 0.2f),
                               .symbol = o.symbol,
                               .detail = cell_text(o.order_type == data::OrderType::LIMIT ? "LMT" : "MKT", c.muted_foreground),
                               .button = status_element(o, fmt::format("btn-card-cancel-ord-{}", o.id), rc)},
                              rc))
            .child(figures_line(rc)
                       .item(keep(kOrderColumns, kOrderPrice),
                             cell_text(fmt::format("@ {}", order_price_text(o.price)), c.muted_foreground))
                       .item(keep(kOrderColumns, kOrderQuantity),
                             cell_text(fmt::format("· Qty {}", quantity_text(o.quantity)), c.muted_foreground))
                       .growing_item(pui::px(0), pui::div().w_full())
                       .item(keep(kOrderColumns, kOrderNotional), cell_text(dollars(o.notional, 2), c.foreground, 600))
                       .item(keep(kOrderColumns, kOrderTime),
                             cell_text(format_order_time(o.created_at), c.muted_foreground.opacity(0.7f)))));
}

pui::AnyElement PositionsPanel::render_position_row(const data::TradePosition& p, double mark, std::size_t index,
                                                    const RowContext& rc) {
    const auto& c = *rc.colors;
    const double pnl = data::unrealised_pnl(p, mark).value_or(0.0);
    const pui::Hsla tone = positions_pnl_is_gain(pnl) ? c.bullish : c.bearish;
    const auto width = [](std::size_t column) { return kPositionColumns[column].width; };
    auto row = row_frame(fmt::format("desk-pos-{}", p.id), index, kPositionRowHeight, c);
    row.child(cell(width(0))
                  .gap(pui::rems(0.375f))
                  .child(badge(mode_text(p.mode), mode_color(p.mode, c), mode_factor(p.mode), 0.25f).flex_shrink_0())
                  .child(name_text(p.symbol, c.foreground))
                  .child(badge(fmt::format("{}x", p.leverage), c.primary, 0.0f, 0.25f)
                             .bg(c.accent.opacity(0.2f))
                             .font_family(rc.mono)
                             .flex_shrink_0()))
        .child(text_cell(width(1), p.side == OrderSide::BUY ? "LONG" : "SHORT", side_color(p.side, c), 700));
    if (rc.shows(2)) {
        row.child(pui::div()
                      .w(pui::px(width(2)))
                      .flex_shrink_0()
                      .flex()
                      .flex_col()
                      .font_family(rc.mono)
                      .child(cell_text(quantity_text(p.quantity), c.foreground))
                      .child(cell_text(dollars(p.margin, 0), c.muted_foreground)));
    }
    if (rc.shows(3)) row.child(text_cell(width(3), format_desk_price(p.entry_price), c.muted_foreground).font_family(rc.mono));
    if (rc.shows(4)) row.child(text_cell(width(4), format_desk_price(mark), c.foreground).font_family(rc.mono));
    row.child(
           cell(0)
               .gap(pui::rems(0.375f))
               .font_family(rc.mono)
               .child(cell_text(positions_pnl_text(pnl), tone, 700))
               .child(badge(platform::text::figure_text("{}%", data::return_on_margin(pnl, p.margin), 1, kSignedPositionFigures),
                            tone, 0.18f, 0.25f)))
        .child(cell(width(6)).justify_end().child(quenril::Button(fmt::format("btn-close-{}", p.id))
                                                      .label("Close")
                                                      .size(quenril::ComponentSize::xsmall())
                                                      .on_click(on_panel(rc.panel, p.id, &PositionsPanel::close_position))));
    return pui::into_any_element(std::move(row));
}

pui::AnyElement PositionsPanel::render_position_card(const data::TradePosition& p, double mark, const RowContext& rc) {
    const auto& c = *rc.colors;
    const double pnl = data::unrealised_pnl(p, mark).value_or(0.0);
    const pui::Hsla tone = positions_pnl_is_gain(pnl) ? c.bullish : c.bearish;
    return pui::into_any_element(
        card_frame(kPositionCardHeight, c.muted.opacity(0.18f), tone.opacity(0.3f))
            .child(card_title(
                {.id = fmt::format("pos-card-title-{}", p.id),
                 .symbol_id = fmt::format("pos-card-symbol-{}", p.id),
                 .mode = badge(mode_text(p.mode), mode_color(p.mode, c), mode_factor(p.mode), 0.375f, 1, 3),
                 .side = badge(p.side == OrderSide::BUY ? "LONG" : "SHORT", side_color(p.side, c), 0.2f, 0.375f, 1, 3),
                 .symbol = p.symbol,
                 .detail = badge(fmt::format("{}x", p.leverage), c.primary, 0.0f, 0.25f)
                               .bg(c.accent.opacity(0.2f))
                               .font_family(rc.mono),
                 .button = pui::into_any_element(quenril::Button(fmt::format("btn-card-close-{}", p.id))
                                                     .label("Close")
                                                     .size(quenril::ComponentSize::xsmall())
                                                     .on_click(on_panel(rc.panel, p.id, &PositionsPanel::close_position)))},
                rc))
            .child(figures_line(rc)
                       .item(keep(kPositionColumns, kPositionEntry),
                             cell_text(fmt::format("Entry: ${} ·", format_desk_price(p.entry_price)), c.muted_foreground))
                       .item(keep(kPositionColumns, kPositionMark),
                             cell_text(fmt::format("Mark: ${}", format_desk_price(mark)), c.muted_foreground))
                       .growing_item(pui::px(0), pui::div().w_full())
                       .item(keep(kPositionColumns, kPositionSize), cell_text(quantity_text(p.quantity), c.muted_foreground))
                       .item(0, cell_text(fmt::format("(Mrg {})", dollars(p.margin, 0)), c.muted_foreground)))
            // The P&L stays longest: the label gives way first, then the return on margin.
            .child(pui::fit_row()
                       .w_full()
                       .items_center()
                       .gap(pui::rems(0.375f))
                       .item(0, cell_text("UNREALIZED:", c.muted_foreground, 600))
                       .growing_item(pui::px(0), pui::div().w_full())
                       .item(2, cell_text(positions_pnl_text(pnl), tone, 700).font_family(rc.mono))
                       .item(1, badge(platform::text::figure_text("{}% ROE", data::return_on_margin(pnl, p.margin), 1,
                                                                  kSignedPositionFigures),
                                      tone, 0.18f, 0.25f)
                                    .font_family(rc.mono))));
}

}  // namespace orvane::ui
