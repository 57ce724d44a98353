#include "src/components/ui/market_panels/tape_panel.hpp"

#include "platform/text/figure_text.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/tooltip.hpp"
#include "src/components/ui/market_panels/market_panel_parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::TradeSide;

namespace {

constexpr std::size_t kMaxRows = 120;
constexpr std::size_t kStateTrades = 30;
constexpr float kTapeNarrowBelow = 340;
constexpr float kVeryNarrowBelow = 270;
// A row's height: 2 px above and below the 11 px price line. Fixed, so the list builds only the
// rows in view.
constexpr float kTapeRowHeight = 2 * 2 + 11 * 1.2f;
constexpr TapeFilter kFilters[] = {TapeFilter::All, TapeFilter::Buys, TapeFilter::Sells, TapeFilter::Whales};

// Column widths of a row and the header; 0 for a hidden column. PRICE takes what is left.
struct TapeColumns {
    bool narrow = false;
    bool very_narrow = false;
    float time = 55, side = 36, amount = 65, value = 75, badge = 60;
};

// Panes just wide enough to show every column leave PRICE less than its text needs: there the
// other columns give up the room they hold beyond their own texts ("22:13:20", "SELL",
// "1234.56", "$999.99", "⚡ MEGA") and PRICE keeps enough for "104567.25". Every row has the same
// cells, so the columns shrink alike and stay aligned.
constexpr float kPriceMinWidth = 60;
constexpr float kTimeFloor = 55, kValueFloor = 50;
// A row's edge, its padding either side, and the gap before each cell after the first.
constexpr float kRowEdge = 2, kRowPadding = 8, kCellGap = 8;

// Narrower than the very narrow layout at its tightest, a pane lets whole columns go rather than
// cut their figures at its edge: TIME first (the rows stand newest first), then VALUE, so that
// PRICE stays to the last and, when even it has no room, ends in "…".
constexpr float kAllThreeFrom = kRowEdge + 2 * kRowPadding + kTimeFloor + kCellGap + kPriceMinWidth + kCellGap + kValueFloor;
constexpr float kValueFrom = kRowEdge + 2 * kRowPadding + kPriceMinWidth + kCellGap + kValueFloor;

TapeColumns tape_columns(float width) {
    TapeColumns cols;
    cols.narrow = width < kTapeNarrowBelow;
    cols.very_narrow = width < kVeryNarrowBelow;
    if (cols.narrow) cols.amount = cols.badge = 0;
    if (cols.very_narrow) {
        cols.side = 0;
        cols.value = 60;
    }
    if (width < kAllThreeFrom) cols.time = 0;
    if (width < kValueFrom) cols.value = 0;
    return cols;
}

pui::Div tape_cell(float width, float floor) {
    return std::move(pui::div().w(pui::px(width)).flex_shrink(1).min_w(pui::px(std::min(width, floor))));
}
pui::Div time_cell(const TapeColumns& cols) { return tape_cell(cols.time, kTimeFloor); }
pui::Div side_cell(const TapeColumns& cols) { return tape_cell(cols.side, 27); }
pui::Div price_cell(const TapeColumns& cols) {
    // Alone in a row narrower than its floor, PRICE takes the room there is.
    const float floor = cols.value > 0 ? kPriceMinWidth : 0;
    return std::move(pui::div().flex_1().min_w(pui::px(floor)).overflow_hidden().truncate());
}
pui::Div amount_cell(const TapeColumns& cols) { return tape_cell(cols.amount, 46); }
pui::Div value_cell(const TapeColumns& cols) { return std::move(tape_cell(cols.value, kValueFloor).text_right()); }
pui::Div badge_cell(const TapeColumns& cols) { return tape_cell(cols.badge, 44); }

double value_of(const data::UnifiedTick& trade) { return trade.price * trade.amount; }

// A figure and its word ("Buy:" and " $8.16M", "500" and " trades") as two texts side by side,
// read as one: the word, the same from tick to tick, is shaped once and kept; the figure, which
// changes with every trade, is written in characters drawn without the shaper.
pui::Div side_by_side(std::string first, std::string second) {
    return std::move(pui::div().flex().child(std::move(first)).child(std::move(second)));
}

pui::Hsla side_color(TradeSide side, const quenril::ThemeColor& c) {
    switch (side) {
        case TradeSide::Buy: return c.bullish;
        case TradeSide::Sell: return c.bearish;
        case TradeSide::Unknown: break;
    }
    return c.muted_foreground;
}

}  // namespace

std::string_view tape_filter_label(TapeFilter filter) {
    switch (filter) {
        case TapeFilter::All: return "ALL";
        case TapeFilter::Buys: return "BUYS";
        case TapeFilter::Sells: return "SELLS";
        case TapeFilter::Whales: return "WHALES";
    }
    return "ALL";
}

bool tape_filter_keeps(TapeFilter filter, const data::UnifiedTick& trade) {
    switch (filter) {
        case TapeFilter::All: return true;
        case TapeFilter::Buys: return trade.side == TradeSide::Buy;
        case TapeFilter::Sells: return trade.side == TradeSide::Sell;
        case TapeFilter::Whales: return value_of(trade) >= kWhaleValue;
    }
    return true;
}

// As the ticker writes a price, so that the two read alike.
std::string tape_price_text(double price) { return traded_price_text(price); }
std::string tape_amount_text(double amount) {
    return platform::text::fixed_figure(amount, platform::text::quantity_decimals(amount, amount >= 100 ? 2 : amount >= 1 ? 3 : 4));
}

std::string tape_money_text(double amount) {
    using platform::text::figure_text;
    // Scaled by its size whatever its sign: a net outflow reads $-2.50M beside an inflow's
    // +$2.50M, not as a long unscaled figure that a narrow header would cut.
    const double size = std::fabs(amount);
    if (size >= 1'000'000) return figure_text("${}M", amount / 1'000'000, 2);
    if (size >= 1'000) return figure_text("${}K", amount / 1'000, 1);
    return figure_text("${}", amount, 2);
}

std::string tape_value_text(double value) {
    // Under half a cent two places would round it away.
    if (value > 0 && value < 0.005) return "<$0.01";
    return tape_money_text(value);
}

std::string tape_time_text(std::int64_t ms) {
    // Floored, so a time before the epoch still reads as a time of day.
    auto mod = [](std::int64_t v, std::int64_t m) { return ((v % m) + m) % m; };
    auto floor_div = [](std::int64_t v, std::int64_t d) { return v / d - ((v % d) < 0 ? 1 : 0); };
    return fmt::format("{:02}:{:02}:{:02}", mod(floor_div(ms, 3'600'000), 24), mod(floor_div(ms, 60'000), 60),
                       mod(floor_div(ms, 1'000), 60));
}

TapeTotals tape_totals(const std::vector<data::TickHandle>& trades) {
    TapeTotals totals;
    for (const auto& trade : trades) {
        if (trade->side == TradeSide::Buy) totals.buy += value_of(*trade);
        else if (trade->side == TradeSide::Sell) totals.sell += value_of(*trade);
    }
    return totals;
}

void select_tape_rows(const std::vector<data::TickHandle>& trades, TapeFilter filter, std::vector<data::TickHandle>& rows) {
    rows.clear();
    for (auto it = trades.rbegin(); it != trades.rend() && rows.size() < kMaxRows; ++it)
        if (tape_filter_keeps(filter, **it)) rows.push_back(*it);
}

std::optional<data::SoundKind> sound_for_new_trades(const std::vector<data::TickHandle>& fresh) {
    for (const auto& trade : fresh)
        if (value_of(*trade) >= kMegaValue) return data::SoundKind::Chime;
    for (const auto& trade : fresh) {
        if (trade->side == TradeSide::Buy) return data::SoundKind::RisingTick;
        if (trade->side == TradeSide::Sell) return data::SoundKind::FallingTick;
    }
    return std::nullopt;
}

TapePanel::TapePanel(std::string title, data::TickFeed feed, std::string rest_base, pui::Context<TapePanel>& cx,
                     SoundRequest request_sound)
    : title_(std::move(title)),
      rest_base_(std::move(rest_base)),
      view_(std::move(feed)),
      request_sound_(request_sound ? std::move(request_sound) : SoundRequest([](data::SoundKind kind) {
          data::TerminalAudio::start().request_sound(kind);
      })) {
    (void)view_.watch_changed();  // the count at creation counts as seen
    poll_task_ = cx.spawn([](pui::WeakEntity<TapePanel> self, pui::AsyncApp acx) {
        return data::run_feed_watch(std::move(self), std::move(acx), data::kTapeWatchPeriod,
                                    [](TapePanel& panel) { return panel.view_.watch_changed(); });
    });
    rows_.reserve(kMaxRows);
}

void TapePanel::set_size(float width, float height) {
    width_ = width;
    height_ = height;
}

void TapePanel::set_sound_allowed(bool allowed) {
    sound_allowed_ = allowed;
    if (!allowed) sound_enabled_ = false;
}

void TapePanel::toggle_sound() {
    if (!sound_allowed_) return;
    sound_enabled_ = !sound_enabled_;
    if (sound_enabled_) {
        // The trades already on screen do not sound.
        (void)view_.take_new_trades();
        request_sound_(data::SoundKind::ToggleTick);
    }
}

void TapePanel::sound_check() {
    if (view_.paused() || !sound_enabled_ || !sound_allowed_) return;
    if (auto kind = sound_for_new_trades(view_.take_new_trades())) request_sound_(*kind);
}

pui::AnyElement TapePanel::sound_toggle(pui::Context<TapePanel>& cx) const {
    const auto& c = quenril::Theme::global(cx).colors;
    struct Look {
        const char* icon;
        const char* tip;
        pui::Hsla icon_color, bg, border;
    };
    const Look look = !sound_allowed_ ? Look{"icons/volume-x.svg", "Sound alerts are disabled in global settings",
                                             c.muted_foreground.opacity(0.6f), c.muted.opacity(0.15f), c.border.opacity(0.4f)}
                      : sound_enabled_ && !data::TerminalAudio::available()
                          ? Look{"icons/volume-x.svg", "No audio device detected on this system", c.warning,
                                 c.warning.opacity(0.15f), c.warning.opacity(0.35f)}
                      : sound_enabled_ ? Look{"icons/volume-2.svg", "Mute trade ticks", c.bullish, c.bullish.opacity(0.15f),
                                              c.bullish.opacity(0.4f)}
                                       : Look{"icons/volume-x.svg", "Enable trade ticks (buy/sell tones & whale chime)",
                                              c.muted_foreground, c.muted.opacity(0.25f), c.border.opacity(0.5f)};
    return pui::into_any_element(
        pui::div()
            .id("tape-sound-toggle")
            .size(pui::px(22))
            .flex_shrink(0)
            .flex()
            .items_center()
            .justify_center()
            .border_1()
            .border_color(look.border)
            .bg(look.bg)
            .hover(pui::StyleRefinement{}.bg(c.table_hover))
            .cursor_pointer()
            .tooltip([tip = std::string(look.tip)](pui::Window&, pui::App& app) { return quenril::Tooltip(tip).into_view(app); })
            .on_mouse_down(pui::MouseButton::Left, cx.listener([](TapePanel& self, const pui::MouseDownEvent&, pui::Window&,
                                                                  pui::Context<TapePanel>& cx) {
                self.toggle_sound();
                cx.notify();
            }))
            .child(quenril::Icon::blank()
                       .with_path(look.icon)
                       .with_size(quenril::ComponentSize::px(13))
                       .with_text_color(look.icon_color)));
}

pui::AnyElement TapePanel::header(const TapeTotals& totals, std::size_t count, bool narrow, bool very_narrow,
                                  pui::Context<TapePanel>& cx) const {
    const auto& c = quenril::Theme::global(cx).colors;
    const bool paused = view_.paused();
    const auto status = paused ? c.warning : c.bullish;
    auto badge =
        pui::div()
            .id("tape-status")
            .flex()
            .items_center()
            .gap(pui::rems(0.25f))
            .p_x(pui::rems(0.375f))
            .p_y(pui::px(2))
            .bg(status.opacity(0.15f))
            .border_1()
            .border_color(status.opacity(0.3f))
            .child(pui::div().size(pui::px(6)).bg(status))
            .child(pui::div().text_size(pui::px(10)).font_weight(700).text_color(status).child(paused ? "PAUSED" : "LIVE"));
    // In a narrow pane the header's parts give way whole: the filters first, from the last, the
    // chosen one last of all; then the badge; then the sound toggle. The pause button stays longest.
    auto filters = pui::fit_row().flex_1().gap(pui::px(2)).pr(pui::rems(0.5f));
    constexpr int kChosen = static_cast<int>(std::size(kFilters));
    int rank = kChosen - 1;
    for (auto filter : kFilters) {
        if (very_narrow && filter == TapeFilter::Whales) continue;
        const bool current = filter == filter_;
        auto button = pui::div()
                          .id(fmt::format("filter-btn-{}", tape_filter_label(filter)))
                          .p_x(pui::rems(0.375f))
                          .p_y(pui::px(1))
                          .cursor_pointer()
                          .text_size(pui::px(9.5f))
                          .on_mouse_down(pui::MouseButton::Left, cx.listener([filter](TapePanel& self, const pui::MouseDownEvent&,
                                                                                      pui::Window&, pui::Context<TapePanel>& cx) {
                              self.set_filter(filter);
                              cx.notify();
                          }))
                          .child(std::string(tape_filter_label(filter)));
        if (current) button.bg(c.primary).font_weight(700).text_color(c.primary_foreground);
        else button.font_weight(500).text_color(c.muted_foreground).hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.4f)));
        filters.item(current ? kChosen : rank, std::move(button));
        --rank;
    }
    auto pause = pui::div()
                     .id("tape-pause-btn")
                     .p_x(pui::rems(0.5f))
                     .p_y(pui::px(2))
                     .bg(c.muted.opacity(0.4f))
                     .border_1()
                     .border_color(c.border)
                     .hover(pui::StyleRefinement{}.bg(c.table_hover))
                     .cursor_pointer()
                     .text_size(pui::px(10))
                     .font_weight(600)
                     .text_color(c.foreground)
                     .on_mouse_down(pui::MouseButton::Left, cx.listener([](TapePanel& self, const pui::MouseDownEvent&,
                                                                           pui::Window&, pui::Context<TapePanel>& cx) {
                         self.toggle_pause();
                         cx.notify();
                     }))
                     .child(paused ? "▶" : "⏸");
    auto area = pui::div()
                    .flex()
                    .flex_col()
                    .flex_shrink(0)
                    .bg(c.table_head)
                    .border_b(pui::px(1))
                    .border_color(c.border)
                    .child(pui::div()
                               .id("tape-header")
                               .flex()
                               .items_center()
                               .justify_between()
                               .p_x(pui::rems(0.5f))
                               .p_y(pui::rems(0.25f))
                               // The filters take no room of their own (basis 0): the badge's
                               // stack shrinks, and leaves, only when they have none left. The
                               // left side's gap to the buttons is the filters' padding, so that
                               // it leaves with the side: a gap beside an emptied side would hide
                               // the buttons while they still fit.
                               .child(pui::div()
                                          .flex()
                                          .flex_1()
                                          .min_w(pui::px(0))
                                          .items_center()
                                          .gap(pui::rems(0.375f))
                                          .child(pui::fit_row().item(0, std::move(badge)))
                                          .child(std::move(filters)))
                               // Shrinks only where the left side has nothing left to give.
                               .child(pui::fit_row()
                                          .justify_end()
                                          .gap(pui::rems(0.25f))
                                          .item(0, sound_toggle(cx))
                                          .item(1, std::move(pause))));
    if (narrow) return pui::into_any_element(std::move(area));

    const double net = totals.buy - totals.sell;
    const float buy_share = static_cast<float>(totals.buy / std::max(totals.buy + totals.sell, 0.000001));
    // A net that reads as zero ("+$0.00") takes the buy colour.
    const bool net_loss = platform::text::reads_negative(net, 2);
    const auto net_color = net_loss ? c.bearish : c.bullish;
    return pui::into_any_element(std::move(area).child(
        pui::div()
            .id("tape-totals")
            .flex()
            .items_center()
            .justify_between()
            .gap(pui::rems(0.5f))
            .p_x(pui::rems(0.5f))
            .pb(pui::rems(0.25f))
            .text_size(pui::px(10))
            .child(pui::div()
                       .flex()
                       .items_center()
                       .gap(pui::rems(0.5f))
                       .child(side_by_side("Buy:", " " + tape_value_text(totals.buy)).font_weight(700).text_color(c.bullish))
                       .child(pui::div()
                                  .w(pui::px(70))
                                  .h(pui::px(4))
                                  .overflow_hidden()
                                  .bg(c.bearish.opacity(0.85f))
                                  .child(pui::div().h_full().w(pui::relative(buy_share)).bg(c.bullish)))
                       .child(side_by_side("Sell:", " " + tape_value_text(totals.sell)).font_weight(700).text_color(c.bearish)))
            .child(pui::div()
                       .flex()
                       .items_center()
                       .gap(pui::rems(0.375f))
                       .child(side_by_side(fmt::format("{}", count), " trades").id("tape-count").text_color(c.muted_foreground))
                       .child((std::isfinite(net) ? side_by_side("Δ", fmt::format(" {}{}", net_loss ? "" : "+", tape_money_text(net)))
                                                  : std::move(pui::div().child("Δ —")))
                                  .id("tape-net")
                                  .font_weight(700)
                                  .text_color(net_color)))));
}

// A trade's cells never change: a frame formats only the trades that came into view since the
// last one. Each kept entry holds its trade, so that no other trade can take its address.
struct TapeRowTexts {
    struct Cells {
        data::TickHandle trade;
        std::string time, price, amount, money;
    };
    std::vector<Cells> kept, next;  // the last frame's rows, and this frame's

    // Valid until the next call.
    const Cells& cells_of(const data::TickHandle& trade) {
        for (auto& n : next)
            if (n.trade == trade) return n;
        for (auto& k : kept)
            if (k.trade == trade) return next.emplace_back(std::move(k));
        return next.emplace_back(Cells{trade, tape_time_text(trade->timestamp_ms), tape_price_text(trade->price),
                                       tape_amount_text(trade->amount), tape_value_text(value_of(*trade))});
    }
    // At the start of a frame: what the last frame showed may be found again, the rest is let go.
    void begin_frame() {
        kept.swap(next);
        next.clear();
    }
};

namespace {

pui::AnyElement tape_row(const data::UnifiedTick& trade, const TapeRowTexts::Cells& cells, std::size_t index,
                         const TapeColumns& cols, const quenril::ThemeColor& c) {
    const double value = value_of(trade);
    const bool whale = value >= kWhaleValue;
    const bool mega = value >= kMegaValue;
    const auto side = side_color(trade.side, c);
    auto out = pui::div()
                   .id(static_cast<std::uint64_t>(index))
                   .w_full()
                   .h(pui::px(kTapeRowHeight))
                   .flex()
                   .items_center()
                   .gap(pui::rems(0.5f))
                   .p_x(pui::rems(0.5f))
                   .p_y(pui::px(2))
                   .bg(index % 2 == 0 ? c.table_even : c.table)
                   .hover(pui::StyleRefinement{}.bg(c.table_hover));
    // Every row keeps the 2 px edge, see-through unless a whale's, so the columns stay aligned.
    out.border_l(pui::px(2)).border_color(whale ? (mega ? c.warning : side) : pui::Hsla{0, 0, 0, 0});
    if (cols.time > 0) out.child(time_cell(cols).text_size(pui::px(10.5f)).text_color(c.muted_foreground).child(cells.time));
    if (!cols.very_narrow) {
        const char* label = trade.side == TradeSide::Buy ? "BUY" : trade.side == TradeSide::Sell ? "SELL" : "—";
        out.child(side_cell(cols).text_size(pui::px(10)).font_weight(700).text_color(side).child(label));
    }
    out.child(price_cell(cols).id("price").text_size(pui::px(11)).font_weight(700).text_color(side).child(cells.price));
    if (!cols.narrow)
        out.child(amount_cell(cols).text_size(pui::px(10.5f)).font_weight(500).text_color(c.foreground).child(cells.amount));
    if (cols.value > 0)
        out.child(value_cell(cols)
                      .text_size(pui::px(10.5f))
                      .font_weight(whale ? 700 : 400)
                      .text_color(whale ? c.foreground : c.muted_foreground)
                      .child(cells.money));
    if (!cols.narrow) {
        auto badge = badge_cell(cols).flex().justify_end();
        if (whale) {
            badge.child(pui::div()
                            .p_x(pui::rems(0.25f))
                            .p_y(pui::px(0.5f))
                            .text_size(pui::px(9))
                            .font_weight(700)
                            .text_color(mega ? c.warning : c.foreground)
                            .bg(mega ? c.warning.opacity(0.18f) : c.muted.opacity(0.4f))
                            .child(mega ? "⚡ MEGA" : "WHALE"));
        }
        out.child(std::move(badge));
    }
    return pui::into_any_element(std::move(out));
}

}  // namespace

pui::AnyElement TapePanel::render(pui::Window&, pui::Context<TapePanel>& cx) {
    sound_check();
    const auto& c = quenril::Theme::global(cx).colors;
    const auto trades = view_.shown();
    const auto totals = tape_totals(trades);
    select_tape_rows(trades, filter_, rows_);
    const TapeColumns cols = tape_columns(width_);
    const bool narrow = cols.narrow;
    const bool very_narrow = cols.very_narrow;

    auto column_head = pui::div()
                           .flex()
                           .flex_shrink(0)
                           .items_center()
                           .gap(pui::rems(0.5f))
                           .p_x(pui::rems(0.5f))
                           .p_y(pui::px(3))
                           .bg(c.table_head)
                           .border_b(pui::px(1))
                           .border_color(c.border)
                           .text_size(pui::px(10))
                           .font_weight(700)
                           .text_color(c.muted_foreground)
                           .border_l(pui::px(2))
                           .border_color(pui::Hsla{0, 0, 0, 0});  // as the rows' edge
    if (cols.time > 0) column_head.child(time_cell(cols).child("TIME"));
    if (!very_narrow) column_head.child(side_cell(cols).child("SIDE"));
    column_head.child(price_cell(cols).child("PRICE"));
    if (!narrow) column_head.child(amount_cell(cols).child("AMOUNT"));
    if (cols.value > 0) column_head.child(value_cell(cols).child("VALUE"));
    if (!narrow) column_head.child(badge_cell(cols).text_right().child("BADGE"));

    auto root = pui::div()
                    .id("tape-panel")
                    .size_full()
                    .whitespace_nowrap()
                    .flex()
                    .flex_col()
                    .overflow_hidden()
                    .bg(c.background)
                    .child(header(totals, trades.size(), narrow, very_narrow, cx))
                    .child(std::move(column_head));
    if (rows_.empty()) {
        return pui::into_any_element(std::move(root).child(service_waiting_block(
            rest_base_, "Waiting for trades…", "Guest session: configure API URL in Settings to stream trades",
            "Streaming live executed trades from exchange", c)));
    }
    if (!row_texts_) row_texts_ = std::make_shared<TapeRowTexts>();
    row_texts_->begin_frame();
    if (!row_sizes_ || row_sizes_->size() != rows_.size())
        row_sizes_ = std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(
            rows_.size(), pui::Size<pui::Pixels>{pui::px(width_), pui::px(kTapeRowHeight)});
    auto list = quenril::VirtualList(
        "tape-scroll", quenril::Axis::Vertical, row_sizes_,
        [rows = rows_, texts = row_texts_, cols](std::pair<std::size_t, std::size_t> range, pui::Window&, pui::App& app) {
            const auto& c = quenril::Theme::global(app).colors;
            std::vector<pui::AnyElement> items;
            items.reserve(range.second - range.first);
            for (std::size_t i = range.first; i < range.second; ++i)
                items.push_back(tape_row(*rows[i], texts->cells_of(rows[i]), i, cols, c));
            return items;
        })
                    .track_scroll(list_scroll_);
    list.style().flex_grow = 1;
    list.style().extents.edit().min_size.height = pui::px(0);
    list.style().size.width = pui::relative(1.0f);
    return pui::into_any_element(std::move(root).child(std::move(list)));
}

platform::json::Value TapePanel::pane_state() const {
    const auto& feed = view_.feed();
    const std::uint64_t count = feed.tick_count();
    // The ring is read after the count: it holds at least the ticks counted.
    std::vector<data::TickHandle> trades;
    if (!state_ticks_.holds(count)) trades = feed.snapshot();
    const std::size_t first = trades.size() > kStateTrades ? trades.size() - kStateTrades : 0;
    const auto& ticks = state_ticks_.get(count, std::span<const data::TickHandle>(trades).subspan(first),
                                         [](const data::TickHandle& trade) { return trade->serialize(); });
    platform::json::Object out;
    out.insert("ticks", ticks);
    out.insert("loading", count == 0);
    return out;
}

}  // namespace orvane::ui
