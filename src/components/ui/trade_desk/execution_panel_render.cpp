// The trade desk's frame: the figures worked out before drawing, the three text fields (written
// by the desk's changes, ahead of the frame), then header, toast, body (order form, summary,
// buttons) and footer. Two short holds of the store's lock per frame; the credential figures come
// from the desk's copy.

#include "src/components/ui/trade_desk/execution_panel.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/element.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/market_choice.hpp"
#include "src/components/ui/text_fields.hpp"
#include "src/data/market_kinds.hpp"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using data::MarketKind;
using data::OrderSide;
using data::OrderType;
using data::TradeMode;
using platform::text::figure_text;
using platform::text::fixed_figure;
using quenril::input::InputEvent;
using quenril::input::InputState;

struct ExecutionPanel::Frame {
    DeskSize size;
    std::optional<double> current;
    double notional = 0, quantity = 0;
    bool priced = false;  // a price to size the order at: without one, `quantity` is no figure
    // The quantity's one figure: the Size field's text and the summary's line both.
    std::string quantity_text;
    std::optional<double> liquidation;
    double buffer = 0;
    double cash = 0, margin_used = 0, pnl = 0, equity = 0;
    double held = 0, available = 0;
    bool can_sell = true;
    bool spot = false;
    std::string base, quote;
    DeskCredentialFigures credentials;
    std::string cash_with_quote, cash_short, cash_medium, equity_short, equity_long;
    const quenril::ThemeColor* colors = nullptr;
    std::string font, mono;
    // "▲ BUY / LONG" and "▼ SELL / SHORT", or "▲ BUY" and "▼ SELL".
    bool long_button_labels = false;
    // The ORDER CONFIG block's account line: "Avail: {} [{}]", without the book where the column
    // holds no more than the cash.
    std::string avail;
    // The limit price field's quote asset and "Price" label, unless the figure needs their room.
    bool price_quote = true, price_label = true;
    // The same for the Size and Amount fields: their labels go together (the figures stay one
    // above the other), and each field's asset, which tells the two figures apart, last.
    bool field_labels = true, size_asset = true, amount_asset = true;
    // The header's mode toggle, and whether its market pill holds at least the price beside it:
    // a pill with nothing left in it is left out whole, frame and all.
    std::string toggle_text;
    bool header_pill = true;
    // A market order's price line, and whether its quote asset and "Price" label stay beside it:
    // they give way (the asset first) before the line would end in "…".
    std::string market_line;
    bool market_quote = true, market_label = true;
    // The order summary's lines: label and figure, and whether the figure goes under its label
    // (the two do not fit on one row).
    struct SummaryLine {
        std::string label, value;
        bool stacked = false;
    };
    SummaryLine notional_line, quantity_line, liquidation_line, buffer_line;
    // The footer's P&L, and whether its texts are the short ones ("CASH $…", "EQ $…", "Reset"):
    // on a narrow desk, and where the long ones leave the P&L no room beside them.
    std::string pnl_text;
    bool short_footer = false;
};

namespace {

constexpr float kText = 0.75f;  // rem, the desk's text size

pui::Div text(std::string content, pui::Hsla color, std::uint16_t weight = 400) {
    // One line each: a narrow column cuts a text short rather than breaking a figure in two.
    return pui::div()
        .text_size(pui::rems(kText))
        .font_weight(weight)
        .text_color(color)
        .whitespace_nowrap()
        .child(std::move(content));
}

pui::AnyElement icon(quenril::IconName name, float size, pui::Hsla color) {
    return pui::into_any_element(
        quenril::Icon::from_name(name).with_size(quenril::ComponentSize::px(size)).with_text_color(color));
}

std::string price_text(std::optional<double> p) { return p ? format_desk_price(*p) : "—"; }

constexpr std::string_view kBuyLabel = "▲ BUY / LONG", kSellLabel = "▼ SELL / SHORT";
constexpr std::string_view kShortBuyLabel = "▲ BUY", kShortSellLabel = "▼ SELL";
std::string_view mode_glyph(TradeMode mode) { return mode == TradeMode::PAPER ? "🛡" : "⚡"; }

// How wide `content` is drawn in `family` at `size` px and `weight`, as the window measures text.
float text_width(ExecutionPanel::Window& window, const std::string& family, float size, std::uint16_t weight,
                 std::string_view content) {
    return window.line_width(content, pui::Font{family, weight}, pui::px(size));
}

// The footer's cash text: the cash alone on a tiny desk, "CASH $…" in the short footer, else
// "PAPER CASH: $…" ("LIVE" for the live book); from the cash texts, `whole` ("${:.0}") and `tenths`.
std::string footer_cash(const DeskSize& size, bool live, bool short_form, const std::string& whole, const std::string& tenths) {
    if (size.tiny_width) return whole;
    if (short_form) return fmt::format("{} {}", live ? "LIVE" : "CASH", whole);
    return fmt::format("{}: {}", live ? "LIVE CASH" : "PAPER CASH", tenths);
}

// The order summary box's padding, on every side.
float summary_padding(const DeskSize& size) { return size.tiny_height ? 4 : (size.short_height ? 6 : 8); }

// The header and the footer: a full-width row of the table-head colour, ends pushed apart.
pui::Div edge_bar(const quenril::ThemeColor& c) {
    return pui::div()
        .w_full()
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .p_y(pui::rems(0.25f))
        .p_x(pui::rems(0.5f))
        .bg(c.table_head)
        .border_color(c.border);
}

}  // namespace

// ---- frame preparation ---------------------------------------------------------------------------

ExecutionPanel::Frame ExecutionPanel::order_figures() const {
    Frame f;
    f.current = price;
    const auto at = sizing_price();
    const double effective = at.value_or(1.0);
    f.priced = at.has_value();
    f.notional = static_cast<double>(leverage) * amount;
    f.quantity = effective > 0.0 ? f.notional / effective : 0.0;
    f.quantity_text = format_trade_quantity(f.quantity);
    if (f.current) f.liquidation = liquidation_price(*f.current, side, leverage);
    return f;
}

ExecutionPanel::Frame ExecutionPanel::prepare_frame(Window& window, Cx& cx) {
    drawn_in_ = window.id();
    Frame f = order_figures();
    // The fields are made here, with the figures of this frame; from then on only `redraw` writes
    // them, never the frame.
    ensure_inputs(f, window, cx);

    const auto& theme = quenril::Theme::global(cx.app());
    f.colors = &theme.colors;
    f.font = theme.font_family;
    f.mono = theme.mono_font_family;
    f.credentials = credential_figures.value_or(DeskCredentialFigures{});
    f.base = base_asset(symbol);
    f.quote = data::quote_asset(symbol);
    f.spot = market_kind == MarketKind::SPOT;

    {
        auto locked = store().lock();
        const data::AccountFigures account = locked->account_figures(mode);
        f.cash = account.cash;
        f.margin_used = account.margin;
        f.pnl = account.unrealised;
        f.equity = account.equity;
        if (f.spot) {
            for (const auto& position : locked->positions()) {
                if (position.mode == mode && position.market_type == MarketKind::SPOT && position.side == OrderSide::BUY &&
                    data::symbols_match(position.symbol, symbol)) {
                    f.held += position.quantity;
                }
            }
            f.available = locked->spot_available(mode, symbol);
        }
    }
    if (f.spot) {
        f.can_sell = f.available > 0.0;
        if (side == OrderSide::SELL && !f.can_sell) side = OrderSide::BUY;
    }
    f.buffer = liquidation_buffer(f.current, f.liquidation);

    if (mode == TradeMode::LIVE && !live_balance) {
        f.cash_with_quote = balance_syncing ? fmt::format("syncing {}", f.quote) : fmt::format("— {}", f.quote);
        f.cash_short = f.cash_medium = "—";
        f.equity_short = "EQ —";
        f.equity_long = "EQ: —";
    } else {
        f.cash_with_quote = fmt::format("{} {}", figure_text("${}", f.cash, 2), f.quote);
        f.cash_short = figure_text("${}", f.cash, 0);
        f.cash_medium = figure_text("${}", f.cash, 1);
        f.equity_short = figure_text("EQ ${}", f.equity, 0, {.missing = "EQ —"});
        f.equity_long = figure_text("EQ: ${}", f.equity, 1, {.missing = "EQ: —"});
    }
    f.size = DeskSize::of(pane_width, pane_height, window.rem_size().value);
    const bool tiny = f.size.short_summary;
    f.notional_line = {tiny ? "Notional:" : "Indicative Notional:", figure_text("${}", f.notional, 2)};
    f.quantity_line = {tiny ? "Quantity:" : "Position Quantity:",
                       fmt::format("{} {}", f.priced ? f.quantity_text : "—", f.base)};
    f.liquidation_line = {tiny ? "Liq Price:" : "Est. Liquidation Price:", fmt::format("${}", price_text(f.liquidation))};
    f.buffer_line = {tiny ? "Buffer:" : "Liquidation Buffer:", figure_text(tiny ? "{}%" : "{}% buffer", f.buffer, 1)};
    // "+$57.7" and "$-12.5": the plus goes before the dollar, the number's minus after it.
    f.pnl_text = std::isfinite(f.pnl) ? fmt::format("PNL: {}${}", platform::text::reads_negative(f.pnl, 1) ? "" : "+",
                                                    fixed_figure(f.pnl, 1))
                                      : "PNL: —";
    fit_labels(f, window, cx);
    return f;
}

void ExecutionPanel::fit_labels(Frame& f, Window& window, Cx& cx) {
    const float rem = window.rem_size().value;
    auto width = [&](std::string_view content, std::uint16_t weight, float size) {
        return text_width(window, f.font, size, weight, content);
    };
    const float desk_text = kText * rem;
    // The header: its padding, the toggle (its text, padding and borders), the pill's padding and
    // borders around the price, the last of the pill's parts to give way.
    const bool live = mode == TradeMode::LIVE;
    f.toggle_text = f.size.narrow ? (live ? "LIVE" : "SIM") : (live ? "⚡ LIVE" : "🛡 PAPER");
    const float pill_room = pane_width - rem - (width(f.toggle_text, 700, desk_text) + rem + 2) - (0.75f * rem + 2);
    f.header_pill = text_width(window, f.mono, desk_text, 700, fmt::format("${}", price_text(f.current))) <= pill_room;
    // The buttons share their column: each holds the mode glyph, 4 px and its label inside its
    // borders. Both take the long labels, or both the short ones: the short ones are those of a
    // tiny desk, which also reads "BUY" and "SELL" on a leveraged market.
    if (!f.size.tiny_width && !f.spot) {
        const float label = std::max(width(kBuyLabel, 700, desk_text), width(kSellLabel, 700, desk_text));
        f.long_button_labels = width(mode_glyph(mode), 700, desk_text) + 4 + label + 2 <= f.size.button_width;
    }
    // The account line gives way whole beside the block's title (the title first); where the
    // column is narrower than the whole line (380 x 330) its book tag goes, so that the cash
    // still shows. The book still reads in the line's colour and in the header's toggle.
    f.avail = fmt::format("Avail: {} [{}]", f.cash_with_quote, data::trade_mode_label(mode));
    if (width(f.avail, live ? 700 : 400, desk_text) > f.size.column_width) f.avail = fmt::format("Avail: {}", f.cash_with_quote);
    // The Size and Amount fields show their whole figures: where a field is too narrow for its
    // label, figure and asset, the two labels give way together, then a field's asset. Only a
    // figure wider than the whole field is left to the field's own scrolling.
    const auto g = quenril::input::input_geometry(quenril::ComponentSize::small(), window.rem_size());
    // A field's borders and padding, its gaps either side of the text and after the suffix, and
    // the cursor.
    const float field_frame = 2 + 2 * g.padding_x.value + 3 * g.gap.value + quenril::input::kCursorWidth;
    const float field_label = 46 + 0.25f * rem;
    {
        auto figure = [&](const InputEntity& field) {
            return width(field.read(cx.app()).value(), 400, g.text_size.value) + field_frame;
        };
        const float size = figure(*quantity_input), base = width(f.base, 700, desk_text);
        const float amount = figure(*amount_input), quote = width(f.quote, 700, desk_text);
        f.field_labels = std::max(size + base, amount + quote) + field_label <= f.size.column_width;
        f.size_asset = f.field_labels || size + base <= f.size.column_width;
        f.amount_asset = f.field_labels || amount + quote <= f.size.column_width;
    }
    // The summary's lines, inside the box's padding and borders.
    const float summary = f.size.column_width - 2 * summary_padding(f.size) - 2;
    for (Frame::SummaryLine* line : {&f.notional_line, &f.quantity_line, &f.liquidation_line, &f.buffer_line}) {
        line->stacked = width(line->label, 400, desk_text) + 0.375f * rem +
                            text_width(window, f.mono, desk_text, 700, line->value) > summary;
    }
    // The footer: its padding, the gap before the reset button and the button (its padding and
    // borders around the label). The long cash and equity texts leave the P&L room beside them,
    // or both take their short forms, as on a narrow desk: the P&L gives way only where even
    // those leave it none (the margin, before it, in either case).
    f.short_footer = f.size.narrow;
    if (!f.size.narrow) {
        const float reset = width(live ? "Reset Live" : "Reset Paper", 400, desk_text) + 0.5f * rem + 2;
        const float room = pane_width - rem - 6 - reset;
        const std::string cash = footer_cash(f.size, live, false, f.cash_short, f.cash_medium);
        const float line = text_width(window, f.mono, desk_text, 400, cash) + 8 +
                           text_width(window, f.mono, desk_text, 400, f.pnl_text) + 8 +
                           text_width(window, f.mono, desk_text, 700, f.equity_long);
        f.short_footer = line > room;
    }
    // The market price line: its borders and padding, the label with its margin, the asset.
    f.market_line = f.current ? fmt::format("Market (~${})", format_desk_price(*f.current)) : "Market (Best Execution)";
    if (order_type == OrderType::MARKET) {
        const float line = width(f.market_line, 400, desk_text) + 2 + rem;
        f.market_quote = line + field_label + width(f.quote, 700, desk_text) <= f.size.column_width;
        f.market_label = f.market_quote || line + field_label <= f.size.column_width;
    }
    // The price field shows its whole figure, from its first digit to its last: where it does not
    // fit beside the label, the quote asset and the "Last" pill (a market quoted above a
    // million), the quote asset gives way (the amount field below carries it), then the label.
    if (order_type == OrderType::LIMIT) {
        const float pill = width("Last", 700, desk_text) + (f.size.tight_price_field ? 4 : 0.5f * rem);
        const float label = f.size.tight_price_field ? width("Price", 500, desk_text) : 46 + 0.25f * rem;
        const float quote = width(f.quote, 700, desk_text) + 0.25f * rem;
        const float frame = field_frame + pill;
        const float figure = width(limit_price_input->read(cx.app()).value(), 400, g.text_size.value) + frame;
        f.price_quote = !f.size.bare_price_field && figure + label + quote <= f.size.column_width;
        f.price_label = f.price_quote || figure + label <= f.size.column_width;
    }
}

// ---- the three text fields -----------------------------------------------------------------------

ExecutionPanel::InputEntity ExecutionPanel::new_field(std::string placeholder, std::string initial, bool always, Window& window,
                                                      Cx& cx) {
    return cx.new_entity<InputState>([&](InputState::Cx& icx) {
        InputState state = InputState(window, icx).placeholder_text(std::move(placeholder));
        if (always || !initial.empty()) return std::move(state).default_value(initial);
        return state;
    });
}

void ExecutionPanel::ensure_inputs(const Frame& f, Window& window, Cx& cx) {
    auto subscribe = [&](const InputEntity& field, void (ExecutionPanel::*handler)(const InputEvent&, Cx&)) {
        field_subscriptions_.push_back(
            cx.subscribe<InputEvent>(field, [handler](ExecutionPanel& desk, const InputEntity&, const InputEvent& event,
                                                      Cx& dcx) { (desk.*handler)(event, dcx); }));
    };
    if (!limit_price_input) {
        const auto initial = limit_price ? limit_price : f.current;
        written_limit_price_ = initial ? format_desk_price(*initial) : "";
        limit_price_input = new_field("0.00", written_limit_price_, false, window, cx);
        subscribe(*limit_price_input, &ExecutionPanel::on_limit_price_input_event);
    }
    if (!amount_input) {
        written_amount_ = fixed_figure(amount, 2);
        amount_input = new_field("0.00", written_amount_, true, window, cx);
        subscribe(*amount_input, &ExecutionPanel::on_amount_input_event);
    }
    if (!quantity_input) {
        written_quantity_ = f.priced ? f.quantity_text : "";
        quantity_input = new_field("0.0000", written_quantity_, true, window, cx);
        subscribe(*quantity_input, &ExecutionPanel::on_quantity_input_event);
    }
}

void ExecutionPanel::set_field_text(const InputEntity& field, std::string content, Window& window, Cx& cx) {
    std::string& written = field == *amount_input     ? written_amount_
                           : field == *quantity_input ? written_quantity_
                                                      : written_limit_price_;
    written = content;
    // Writing the text the field already shows would only make it repaint, and so the desk again.
    if (field.read(cx.app()).value() == content) return;
    update_input_value(field, content, window, cx.app());
}

std::uint8_t ExecutionPanel::sync_inputs(const Frame& f, std::uint8_t rewrite, Window& window, Cx& cx) {
    std::uint8_t shown = kAmountField;
    // A field the trader is in keeps their text, even one that does not read (they cleared it to
    // type another): a tick writing it would put its figure under their next keys.
    if (!limit_price_editing || (rewrite & kLimitPriceField) != 0) {
        const auto read = parse_desk_number(limit_price_input->read(cx.app()).value());
        std::optional<double> target = f.current;
        if (order_type == OrderType::LIMIT) {
            if (auto typed = typed_limit_price(cx)) limit_price = typed;
            // None (no price yet): the field keeps its text until `redraw` has one.
            if (limit_price) target = limit_price;
        }
        if (target) {
            shown |= kLimitPriceField;
            if (!read || std::abs(*read - *target) > 0.0001) {
                set_field_text(*limit_price_input, format_desk_price(*target), window, cx);
            }
        }
    }
    if (!amount_editing || (rewrite & kAmountField) != 0) {
        const auto read = parse_field_number(amount_input->read(cx.app()).value());
        if (!read || std::abs(*read - amount) > 0.01) set_field_text(*amount_input, fixed_figure(amount, 2), window, cx);
    }
    if (!quantity_editing || (rewrite & kQuantityField) != 0) {
        // Without a price there is no quantity to show but the trader's own, which waits in the
        // field for the first price; else the field is emptied, not given the amount.
        // A field that reads as the summary's figure in other decimals (the trader's "0.0015")
        // is left as it is; one a unit of the last digit off is written again.
        const std::string text = quantity_input->read(cx.app()).value();
        if (!f.priced && held_quantity_) {
            if (!reads_as_trade_quantity(text, *held_quantity_)) {
                set_field_text(*quantity_input, format_trade_quantity(*held_quantity_), window, cx);
            }
        } else if (!f.priced) {
            set_field_text(*quantity_input, "", window, cx);
        } else {
            shown |= kQuantityField;
            if (!reads_as_trade_quantity(text, f.quantity)) set_field_text(*quantity_input, f.quantity_text, window, cx);
        }
    }
    return shown;
}

void ExecutionPanel::sync_inputs_ahead(Cx& cx) {
    // Fields not made yet are made with these figures.
    if (!drawn_in_ || !limit_price_input || !amount_input || !quantity_input) {
        rewrite_ = 0;
        return;
    }
    // An action's write stands until its field shows the figure: a symbol switch before the new
    // market has a price writes the price and quantity fields once that price comes.
    const Frame f = order_figures();
    std::uint8_t shown = 0;
    (void)cx.app().update_window(*drawn_in_, [&](Window& window, pui::App&) { shown = sync_inputs(f, rewrite_, window, cx); });
    rewrite_ &= static_cast<std::uint8_t>(~shown);
}

// ---- header, toast -------------------------------------------------------------------------------

pui::AnyElement ExecutionPanel::header(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    const pui::Hsla price_color = price_direction > 0 ? c.bullish : (price_direction < 0 ? c.bearish : c.foreground);
    // In a desk too narrow for the pill and the mode toggle, the pill's parts give way whole, the
    // symbol first and the price last: the toggle, which tells a LIVE desk, is never cut.
    enum PillPriority : int { Symbol, Arrow, Dot, Price };
    auto marks = pui::fit_row()
                     .items_center()
                     .gap(pui::px(4))
                     .item(Dot, pui::div().size(pui::px(6)).rounded(pui::px(3)).bg(f.current ? c.bullish : c.muted_foreground))
                     .item(Symbol, text(symbol, c.muted_foreground, 700))
                     .item(Price, text(fmt::format("${}", price_text(f.current)), price_color, 700).font_family(f.mono));
    if (price_direction != 0) marks.item(Arrow, text(price_direction > 0 ? "▲" : "▼", price_color, 700));
    auto pill = pui::div()
                    .id("desk-market-pill")
                    .flex()
                    .flex_row()
                    .items_center()
                    .min_w(pui::px(0))
                    .p_y(pui::px(2))
                    .p_x(pui::rems(0.375f))
                    .rounded(pui::px(4))
                    .bg(c.background)
                    .border_1()
                    .border_color(c.border.opacity(0.6f))
                    .child(std::move(marks));

    const bool live = mode == TradeMode::LIVE;
    const pui::Hsla tone = live ? c.danger : c.primary;
    auto right =
        pui::div()
            .flex()
            .flex_row()
            .flex_shrink(0)
            .items_center()
            .gap(pui::rems(0.375f))
            .child(pui::div()
                       .id("desk-mode-toggle")
                       .p_y(pui::px(2))
                       .p_x(pui::rems(0.5f))
                       .border_1()
                       .border_color(tone.opacity(0.8f))
                       .bg(tone.opacity(live ? 0.18f : 0.15f))
                       .cursor_pointer()
                       .hover(pui::StyleRefinement{}.opacity(0.85f))
                       .on_mouse_down(pui::MouseButton::Left, cx.listener([](ExecutionPanel& d, const pui::MouseDownEvent&,
                                                                             Window&, Cx& dcx) { d.on_mode_toggle(dcx); }))
                       .text_size(pui::rems(kText))
                       .font_weight(700)
                       .text_color(tone)
                       .whitespace_nowrap()
                       .child(f.toggle_text));
    if (f.size.key_badge && f.credentials.has_key) {
        right.child(pui::div()
                        .p_y(pui::px(2))
                        .p_x(pui::rems(0.5f))
                        .rounded(pui::px(4))
                        .bg(c.accent.opacity(0.2f))
                        .border_1()
                        .border_color(c.accent.opacity(0.4f))
                        .text_size(pui::rems(kText))
                        .font_weight(600)
                        .text_color(c.primary)
                        .whitespace_nowrap()
                        .child(fmt::format("KEY: {}", f.credentials.key_label)));
    }
    auto bar = edge_bar(c).border_b();
    // Without the pill the toggle keeps its place at the right end.
    if (f.header_pill) bar.child(std::move(pill));
    else bar.justify_end();
    return pui::into_any_element(std::move(bar).child(std::move(right)));
}

pui::AnyElement ExecutionPanel::toast_line(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    const pui::Hsla tone = toast_is_error ? c.danger : c.bullish;
    const float mark = f.size.tiny_height ? 11 : 13;
    return pui::into_any_element(
        pui::div()
            .w_full()
            .flex()
            .flex_row()
            .items_center()
            .gap(pui::px(6))
            .p_x(pui::px(f.size.tiny_width ? 6 : 10))
            .p_y(pui::px(f.size.tiny_height ? 3 : 5))
            .bg(tone.opacity(0.15f))
            .border_b()
            .border_color(tone.opacity(0.4f))
            .child(icon(toast_is_error ? quenril::IconName::TriangleAlert : quenril::IconName::Check, mark, tone))
            .child(text(*toast, c.foreground, 500).flex_1().min_w(pui::px(0)).overflow_hidden().truncate())
            .child(pui::div()
                       .id("dismiss-toast-btn")
                       .p_y(pui::px(0.5f))
                       .p_x(pui::rems(0.25f))
                       .cursor_pointer()
                       .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.6f)))
                       .on_mouse_down(pui::MouseButton::Left, cx.listener([](ExecutionPanel& d, const pui::MouseDownEvent&,
                                                                             Window&, Cx& dcx) { d.on_dismiss_toast(dcx); }))
                       .child(icon(quenril::IconName::Close, 11, c.foreground))));
}

// ---- order form ----------------------------------------------------------------------------------

namespace {

// The shared box of the leverage, percent, step and preset chips: an equal share of the row.
pui::Div row_chip(std::string id, pui::Hsla bg, pui::Hsla border, pui::Hsla fg, std::uint16_t weight) {
    return pui::div()
        .id(std::move(id))
        .flex_1()
        .flex()
        .items_center()
        .justify_center()
        .text_center()
        .border_1()
        .border_color(border)
        .bg(bg)
        .text_color(fg)
        .font_weight(weight)
        .cursor_pointer()
        .text_size(pui::rems(kText));
}

// The label of a leverage, percent or step chip. These chips are at least 22 px wide, and never
// narrower than their label: the label box holds the 22 px less the chip's borders and does not
// shrink, so the chip's automatic minimum width is the larger of the two. Where the row is tight
// ("100x" beside six shorter figures in a column of two) the chips then share it unequally, or the
// row wraps, rather than cutting or breaking a figure so that it reads as another.
pui::Div chip_label(std::string label) {
    return pui::div().flex_shrink_0().min_w(pui::px(20)).whitespace_nowrap().child(std::move(label));
}

}  // namespace

pui::AnyElement ExecutionPanel::market_kind_row(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    auto row = pui::div()
                   .w_full()
                   .flex()
                   .flex_row()
                   .flex_wrap()
                   .items_center()
                   .gap(pui::rems(0.25f))
                   .child(text("MARKET", c.muted_foreground, 700));
    for (const MarketKind kind : data::market_types_for_exchange(exchange)) {
        const bool selected = kind == market_kind;
        const std::string_view name = market_kind_text(kind);
        auto chip =
            pui::div()
                .id(fmt::format("market-{}", name))
                .p_y(pui::px(1.5f))
                .p_x(pui::rems(0.5f))
                .border_1()
                .cursor_pointer()
                .text_size(pui::rems(kText))
                .font_weight(700)
                .on_mouse_down(pui::MouseButton::Left, cx.listener([kind](ExecutionPanel& d, const pui::MouseDownEvent&, Window&,
                                                                          Cx& dcx) { d.on_market_kind_chip(kind, dcx); }))
                .child(platform::text::ascii_upper(name));
        if (selected) {
            chip.bg(c.primary)
                .border_color(c.primary)
                .text_color(c.primary_foreground)
                .hover(pui::StyleRefinement{}.bg(c.primary_hover).border_color(c.primary_hover));
        } else {
            chip.bg(c.muted.opacity(0.35f))
                .border_color(c.border)
                .text_color(c.muted_foreground)
                .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.55f)).text_color(c.foreground));
        }
        row.child(std::move(chip));
    }
    return pui::into_any_element(std::move(row));
}

pui::AnyElement ExecutionPanel::order_type_control(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    auto tab = [&](std::string id, std::string label, bool active, void (ExecutionPanel::*press)(Cx&)) {
        auto t = pui::div()
                     .id(std::move(id))
                     .flex_1()
                     .flex()
                     .justify_center()
                     .items_center()
                     .p_y(pui::px(f.size.tiny_height ? 1.5f : 3))
                     .cursor_pointer()
                     .text_size(pui::rems(kText))
                     .font_weight(700)
                     .hover(pui::StyleRefinement{}.text_color(c.foreground))
                     .on_mouse_down(pui::MouseButton::Left, cx.listener([press](ExecutionPanel& d, const pui::MouseDownEvent&,
                                                                                Window&, Cx& dcx) { (d.*press)(dcx); }))
                     .child(std::move(label));
        if (active) {
            t.bg(c.background)
                .text_color(c.foreground)
                .border_1()
                .border_color(c.border)
                .shadow({pui::BoxShadow{pui::black().opacity(0.05f), {pui::px(0), pui::px(1)}, pui::px(2), pui::px(0)}});
        } else {
            t.text_color(c.muted_foreground);
        }
        return t;
    };
    return pui::into_any_element(
        pui::div()
            .w_full()
            .flex()
            .flex_row()
            .items_center()
            .p(pui::px(2))
            .gap(pui::px(2))
            .bg(c.muted.opacity(0.28f))
            .border_1()
            .border_color(c.border.opacity(0.5f))
            .child(tab("tab-market", "MARKET", order_type == OrderType::MARKET, &ExecutionPanel::on_market_tab))
            .child(tab("tab-limit", "LIMIT", order_type == OrderType::LIMIT, &ExecutionPanel::on_limit_tab)));
}

pui::AnyElement ExecutionPanel::order_config(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    const bool live = mode == TradeMode::LIVE;
    auto label = [&](std::string content) {
        return text(std::move(content), c.muted_foreground, 500).w(pui::px(46)).mr(pui::rems(0.25f));
    };
    auto asset = [&](std::string content) { return text(std::move(content), c.muted_foreground, 700); };

    // The section's title gives way before the cash figure.
    auto block = pui::div()
                     .w_full()
                     .flex()
                     .flex_col()
                     .gap(pui::rems(0.375f))
                     .child(pui::fit_row()
                                .w_full()
                                .justify_between()
                                .gap(pui::rems(0.375f))
                                .item(1, text("ORDER CONFIG", c.muted_foreground, 700))
                                .item(2, text(f.avail, live ? c.danger : c.muted_foreground, live ? 700 : 400).id("desk-avail")));

    if (order_type == OrderType::LIMIT) {
        auto pill = text("Last", c.foreground, 700)
                        .id("last-price-pill")
                        .p_y(pui::px(0.5f))
                        .p_x(f.size.tight_price_field ? pui::Length(pui::px(2)) : pui::Length(pui::rems(0.25f)))
                        .bg(c.muted.opacity(0.5f))
                        .cursor_pointer()
                        .hover(pui::StyleRefinement{}.bg(c.accent.opacity(0.35f)).text_color(c.primary))
                        .on_mouse_down(pui::MouseButton::Left, cx.listener([](ExecutionPanel& d, const pui::MouseDownEvent&,
                                                                              Window&, Cx& dcx) { d.on_last_price_pill(dcx); }));
        auto suffix = pui::div().flex().flex_row().items_center().gap(pui::rems(0.25f));
        if (f.price_quote) suffix.child(asset(f.quote));
        auto input = quenril::input::Input(*limit_price_input)
                         .size(quenril::ComponentSize::small())
                         .suffix(pui::into_any_element(std::move(suffix).child(std::move(pill))));
        if (f.price_label) {
            input = std::move(input).prefix(pui::into_any_element(
                f.size.tight_price_field ? text("Price", c.muted_foreground, 500).flex_shrink_0() : label("Price")));
        }
        block.child(std::move(input));
    } else {
        const auto& theme = quenril::Theme::global(cx.app());
        block.child(pui::div()
                        .w_full()
                        .h(pui::px(24))
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .p_x(pui::rems(0.5f))
                        .rounded(pui::px(theme.radius))
                        .bg(c.muted.opacity(0.12f))
                        .border_1()
                        .border_color(c.border.opacity(0.35f))
                        .when(f.market_label, [&](pui::Div row) { return std::move(row).child(label("Price")); })
                        .child(text(f.market_line, c.muted_foreground.opacity(0.85f))
                                   .id("desk-market-price")
                                   .flex_1()
                                   .min_w(pui::px(0))
                                   .overflow_hidden()
                                   .truncate())
                        .when(f.market_quote, [&](pui::Div row) { return std::move(row).child(asset(f.quote)); }));
    }
    auto sized_field = [&](const InputEntity& entity, std::string name, bool shows_asset, const std::string& asset_name) {
        auto input = quenril::input::Input(entity).size(quenril::ComponentSize::small());
        if (f.field_labels) input = std::move(input).prefix(pui::into_any_element(label(std::move(name))));
        if (shows_asset) input = std::move(input).suffix(pui::into_any_element(asset(asset_name)));
        return input;
    };
    block.child(sized_field(*quantity_input, "Size", f.size_asset, f.base));
    block.child(sized_field(*amount_input, f.spot ? "Amount" : "Margin", f.amount_asset, f.quote));

    auto percents = pui::div().w_full().flex().flex_row().flex_wrap().items_center().gap(pui::rems(0.25f));
    for (const PercentChip& chip : size_percent_chips(f.size)) {
        percents.child(
            row_chip(fmt::format("pct-{}", chip.label), c.muted.opacity(0.35f), c.border, c.muted_foreground, 600)
                .p_y(pui::px(f.size.tiny_height ? 1.5f : 2.5f))
                .hover(pui::StyleRefinement{}.bg(c.accent.opacity(0.35f)).text_color(c.foreground))
                .on_mouse_down(pui::MouseButton::Left,
                               cx.listener([fraction = chip.fraction](ExecutionPanel& d, const pui::MouseDownEvent&, Window&,
                                                                      Cx& dcx) { d.on_size_percent_chip(fraction, dcx); }))
                .child(chip_label(std::string(chip.label))));
    }
    block.child(std::move(percents));

    if (!f.size.tiny_height) {
        auto steps = pui::div().w_full().flex().flex_row().flex_wrap().items_center().gap(pui::rems(0.25f));
        for (const StepChip& chip : step_chips(f.size)) {
            std::string id = "step-";
            for (char ch : chip.label) {
                if (ch != '$') id.push_back(ch);
            }
            steps.child(row_chip(std::move(id), c.muted.opacity(0.3f), c.border, c.foreground, 700)
                            .p_y(pui::px(f.size.short_height ? 1.5f : 2.5f))
                            .font_family(f.mono)
                            .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.55f)))
                            .on_mouse_down(pui::MouseButton::Left,
                                           cx.listener([step = chip.step](ExecutionPanel& d, const pui::MouseDownEvent&, Window&,
                                                                          Cx& dcx) { d.on_step_chip(step, dcx); }))
                            .child(chip_label(std::string(chip.label))));
        }
        block.child(std::move(steps));
    }

    if (f.size.tall) {
        auto presets = pui::div().w_full().flex().flex_row().flex_wrap().gap(pui::rems(0.25f));
        for (const double value : amount_preset_chips()) {
            const bool selected = std::abs(amount - value) < 0.1;
            auto chip = row_chip(fmt::format("preset-{:.0f}", value), selected ? c.accent.opacity(0.35f) : c.muted.opacity(0.3f),
                                 selected ? c.primary : c.border, selected ? c.foreground : c.muted_foreground, 600)
                            .p_y(pui::rems(0.125f))
                            .font_family(f.mono)
                            .on_mouse_down(pui::MouseButton::Left,
                                           cx.listener([value](ExecutionPanel& d, const pui::MouseDownEvent&, Window&, Cx& dcx) {
                                               d.on_amount_chip(value, dcx);
                                           }))
                            .child(figure_text("${}", value, 0));
            chip.hover(selected
                           ? pui::StyleRefinement{}.bg(c.accent.opacity(0.5f)).border_color(c.primary).text_color(c.foreground)
                           : pui::StyleRefinement{}.bg(c.muted.opacity(0.55f)).border_color(c.border).text_color(c.foreground));
            presets.child(std::move(chip));
        }
        block.child(std::move(presets));
    }
    return pui::into_any_element(std::move(block));
}

pui::AnyElement ExecutionPanel::leverage_section(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    auto left =
        pui::div().flex().flex_row().items_center().gap(pui::rems(0.375f)).child(text("LEVERAGE", c.muted_foreground, 700));
    if (!f.size.tiny_width) {
        std::string_view risk = "SPOT";
        pui::Hsla tone = c.primary;
        if (!f.spot) {
            if (leverage < 6) {
                risk = "SAFE";
                tone = c.bullish;
            } else if (leverage <= 20) {
                risk = "TACTICAL";
                tone = c.warning;
            } else {
                risk = "HIGH RISK";
                tone = c.danger;
            }
        }
        left.child(text(std::string(risk), tone, 700)
                       .p_y(pui::px(0.5f))
                       .p_x(pui::rems(0.375f))
                       .rounded(pui::px(2))
                       .bg(tone.opacity(0.18f)));
    }
    auto section = pui::div()
                       .w_full()
                       .flex()
                       .flex_col()
                       .gap(pui::rems(0.25f))
                       .child(pui::div()
                                  .w_full()
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .justify_between()
                                  .child(std::move(left))
                                  .child(text(fmt::format("{}x", leverage), c.primary, 700).font_family(f.mono)));
    if (f.spot) {
        // Prose, not a figure: in a narrow column it wraps between its words, and the rows it
        // takes are the section's height.
        section.child(text("Spot settlement · 1x only (no leverage)", c.muted_foreground)
                          .id("desk-spot-note")
                          .w_full()
                          .min_w(pui::px(0))
                          .whitespace_normal());
        return pui::into_any_element(std::move(section));
    }
    auto chips = pui::div().w_full().flex().flex_row().flex_wrap().gap(pui::rems(0.25f));
    for (const std::uint32_t value : leverage_chips(f.size)) {
        const bool selected = value == leverage;
        auto chip =
            row_chip(fmt::format("lev-{}", value), selected ? c.primary : c.muted.opacity(0.35f), selected ? c.primary : c.border,
                     selected ? c.primary_foreground : c.muted_foreground, 700)
                .p_y(pui::px(f.size.tiny_height ? 1.5f : 2.5f))
                .font_family(f.mono)
                .on_mouse_down(pui::MouseButton::Left, cx.listener([value](ExecutionPanel& d, const pui::MouseDownEvent&, Window&,
                                                                           Cx& dcx) { d.on_leverage_chip(value, dcx); }))
                .child(chip_label(fmt::format("{}x", value)));
        chip.hover(selected ? pui::StyleRefinement{}.bg(c.primary_hover).border_color(c.primary_hover)
                            : pui::StyleRefinement{}.bg(c.muted.opacity(0.45f)).text_color(c.foreground));
        chips.child(std::move(chip));
    }
    section.child(std::move(chips));
    return pui::into_any_element(std::move(section));
}

// ---- summary, buttons, footer --------------------------------------------------------------------

pui::AnyElement ExecutionPanel::summary_box(const Frame& f, Cx&) {
    const auto& c = *f.colors;
    // A label and its figure on one row, pushed to both ends. In a column too narrow for both, the
    // figure goes under its label, at the right end: a figure standing without its label would
    // read as another line's. A figure wider than the whole column gives way.
    auto line = [&](std::string id, const Frame::SummaryLine& content, pui::Hsla tone) {
        auto value = text(content.value, tone, 700).font_family(f.mono);
        if (!content.stacked) {
            return pui::into_any_element(pui::fit_row()
                                             .id(std::move(id))
                                             .w_full()
                                             .justify_between()
                                             .gap(pui::rems(0.375f))
                                             .item(1, text(content.label, c.muted_foreground))
                                             .item(2, std::move(value)));
        }
        return pui::into_any_element(
            pui::div()
                .id(std::move(id))
                .w_full()
                .flex()
                .flex_col()
                .child(text(content.label, c.muted_foreground))
                .child(pui::fit_row().w_full().justify_end().item(0, std::move(value))));
    };
    auto box = pui::div()
                   .w_full()
                   .flex()
                   .flex_col()
                   .gap(pui::rems(0.25f))
                   .p(pui::px(summary_padding(f.size)))
                   .rounded(pui::px(5))
                   .bg(c.muted.opacity(0.2f))
                   .border_1()
                   .border_color(c.border.opacity(0.5f))
                   .child(line("desk-summary-notional", f.notional_line, c.foreground));
    if (!f.size.tiny_height) {
        box.child(line("desk-summary-quantity", f.quantity_line, c.foreground));
    }
    if (!f.spot) {
        box.child(line("desk-summary-liquidation", f.liquidation_line, leverage < 50 ? c.warning : c.danger));
        const pui::Hsla tone = f.buffer > 20 ? c.bullish : (f.buffer > 8 ? c.warning : c.danger);
        const float fill = static_cast<float>(std::min(f.buffer, 100.0) / 100.0);
        box.child(pui::div()
                      .w_full()
                      .flex()
                      .flex_col()
                      .gap(pui::px(2))
                      .child(line("desk-summary-buffer", f.buffer_line, tone))
                      .child(pui::div()
                                 .w_full()
                                 .h(pui::px(4))
                                 .rounded(pui::px(2))
                                 .bg(c.background)
                                 .child(pui::div().h_full().w(pui::relative(fill)).rounded(pui::px(2)).bg(tone))));
    } else {
        std::string holdings = "Spot holdings: none";
        if (f.held > 0.0) {
            holdings = f.current ? fmt::format("Spot holdings: {} {} (≈ {})", format_trade_quantity(f.held), f.base,
                                               figure_text("${}", f.held * *f.current, 2))
                                 : fmt::format("Spot holdings: {} {}", format_trade_quantity(f.held), f.base);
        }
        if (const double reserved = f.held - f.available; reserved > 0.0) {
            holdings = fmt::format("{} · {} reserved", holdings, format_trade_quantity(reserved));
        }
        // The one line of the box that may wrap, at its spaces: the figure and its value in dollars
        // are longer than a narrow column, and cut short they would read as other figures.
        box.child(text(std::move(holdings), c.muted_foreground).whitespace_normal());
    }
    return pui::into_any_element(std::move(box));
}

pui::AnyElement ExecutionPanel::buttons_row(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    const float height = f.size.tiny_height ? 25 : (f.size.short_height ? 27 : 29);
    const std::string_view glyph = mode_glyph(mode);
    const std::vector<pui::BoxShadow> shadows{
        pui::BoxShadow{pui::black().opacity(0.1f), {pui::px(0), pui::px(1)}, pui::px(3), pui::px(0)},
        pui::BoxShadow{pui::black().opacity(0.1f), {pui::px(0), pui::px(1)}, pui::px(2), pui::px(-1)}};
    auto button = [&](std::string id, std::string label, pui::Hsla bg) {
        const auto rgb = bg.to_rgba();
        const pui::Hsla fg = dark_text_on(rgb.r, rgb.g, rgb.b) ? pui::black() : pui::white();
        return pui::div()
            .id(std::move(id))
            .flex_1()
            .h(pui::px(height))
            .flex()
            .items_center()
            .justify_center()
            .gap(pui::px(4))
            .border_1()
            .shadow(shadows)
            .font_weight(700)
            .whitespace_nowrap()
            .text_color(fg)
            .child(std::string(glyph))
            .child(std::move(label))
            .bg(bg)
            .border_color(bg.opacity(0.8f))
            .cursor_pointer()
            .hover(pui::StyleRefinement{}.opacity(0.92f));
    };
    // A left press places the order; its release and click do nothing more, so one press is one order.
    auto buy = button("submit-buy-btn", std::string(f.long_button_labels ? kBuyLabel : kShortBuyLabel), c.bullish)
                   .on_mouse_down(pui::MouseButton::Left, cx.listener([](ExecutionPanel& d, const pui::MouseDownEvent&, Window&,
                                                                         Cx& dcx) { d.on_buy_click(dcx); }));
    const std::string sell_label(f.long_button_labels ? kSellLabel : kShortSellLabel);
    pui::Div sell = (!f.spot || f.can_sell)
                        ? button("submit-sell-btn", sell_label, c.bearish)
                              .on_mouse_down(pui::MouseButton::Left, cx.listener([](ExecutionPanel& d, const pui::MouseDownEvent&,
                                                                                    Window&, Cx& dcx) { d.on_sell_click(dcx); }))
                        : pui::div()
                              .id("submit-sell-btn")
                              .flex_1()
                              .h(pui::px(height))
                              .flex()
                              .items_center()
                              .justify_center()
                              .border_1()
                              .border_color(c.border)
                              .bg(c.muted.opacity(0.3f))
                              .text_color(c.muted_foreground)
                              .opacity(0.55f)
                              .shadow(shadows)
                              .gap(pui::px(4))
                              .font_weight(700)
                              .whitespace_nowrap()
                              .child(std::string(glyph))
                              .child(sell_label);
    return pui::into_any_element(pui::div()
                                     .w_full()
                                     .flex()
                                     .flex_row()
                                     .gap(pui::rems(0.375f))
                                     .text_size(pui::rems(kText))
                                     .child(std::move(buy))
                                     .child(std::move(sell)));
}

pui::AnyElement ExecutionPanel::footer(const Frame& f, Cx& cx) {
    const auto& c = *f.colors;
    const bool live = mode == TradeMode::LIVE;
    // In a row too narrow for all, the margin gives way first, then the P&L, then the cash: the
    // equity stays, whole, as long as it fits at all.
    auto left = pui::fit_row().id("desk-account").flex_1().gap(pui::px(f.short_footer ? 4 : 8)).font_family(f.mono);
    left.item(2,
              text(footer_cash(f.size, live, f.short_footer, f.cash_short, f.cash_medium), c.muted_foreground).id("desk-cash"));
    if (!f.size.narrow) {
        left.item(1, text(f.pnl_text, platform::text::reads_negative(f.pnl, 1) ? c.bearish : c.bullish).id("desk-pnl"));
        if (f.size.wide && !f.short_footer)
            left.item(
                0, text(figure_text("MRG: ${}", f.margin_used, 1, {.missing = "MRG: —"}), c.muted_foreground).id("desk-margin"));
    }
    left.item(3, text(f.short_footer ? f.equity_short : f.equity_long, c.foreground, 700).id("desk-equity"));
    const std::string reset_label = f.short_footer ? "Reset" : (live ? "Reset Live" : "Reset Paper");
    return pui::into_any_element(edge_bar(c)
                                     .border_t()
                                     .child(std::move(left))
                                     .gap(pui::px(6))
                                     .child(pui::div().flex_shrink_0().child(
                                         quenril::Button("reset-desk-btn")
                                             .label(reset_label)
                                             .size(quenril::ComponentSize::xsmall())
                                             .variant(quenril::ButtonVariant::Kind::Ghost)
                                             .on_click(cx.listener([](ExecutionPanel& d, const pui::ClickEvent&, Window&,
                                                                      Cx& dcx) { d.on_reset_click(dcx); })))));
}

pui::AnyElement ExecutionPanel::body(const Frame& f, Cx& cx) {
    const float padding = f.size.body_padding;
    auto scroll = pui::div().id("trade-desk-body").w_full().flex_1().min_h(pui::px(0)).overflow_y_scroll().p(pui::px(padding));
    auto column = [](pui::Length gap) { return pui::div().flex_1().min_w(pui::px(0)).flex().flex_col().gap(gap); };
    if (f.size.three_columns) {
        scroll.child(pui::div()
                         .w_full()
                         .flex()
                         .flex_row()
                         .items_start()
                         .gap(pui::rems(0.625f))
                         .child(column(pui::rems(0.5f)).child(market_kind_row(f, cx)).child(order_type_control(f, cx)))
                         .child(column(pui::rems(0.5f)).child(order_config(f, cx)).child(leverage_section(f, cx)))
                         .child(column(pui::rems(0.5f)).child(summary_box(f, cx)).child(buttons_row(f, cx))));
    } else if (f.size.two_columns) {
        const pui::Length gap = pui::px(f.size.short_height ? 4 : 6);
        scroll.child(pui::div()
                         .w_full()
                         .flex()
                         .flex_row()
                         .items_start()
                         .gap(pui::rems(0.625f))
                         .child(column(gap)
                                    .child(market_kind_row(f, cx))
                                    .child(order_type_control(f, cx))
                                    .child(order_config(f, cx))
                                    .child(leverage_section(f, cx)))
                         .child(column(gap).child(summary_box(f, cx)).child(buttons_row(f, cx))));
    } else {
        scroll.child(pui::div()
                         .w_full()
                         .flex()
                         .flex_col()
                         .gap(pui::px(padding))
                         .child(market_kind_row(f, cx))
                         .child(order_type_control(f, cx))
                         .child(order_config(f, cx))
                         .child(leverage_section(f, cx))
                         .child(summary_box(f, cx))
                         .child(buttons_row(f, cx)));
    }
    return pui::into_any_element(std::move(scroll));
}

pui::AnyElement ExecutionPanel::render(Window& window, Cx& cx) {
    const Frame f = prepare_frame(window, cx);
    auto root = pui::div().size_full().flex().flex_col().overflow_hidden().bg(f.colors->background).text_size(pui::rems(kText));
    root.child(header(f, cx));
    if (toast) root.child(toast_line(f, cx));
    root.child(body(f, cx));
    root.child(footer(f, cx));
    return pui::into_any_element(std::move(root));
}

}  // namespace orvane::ui
