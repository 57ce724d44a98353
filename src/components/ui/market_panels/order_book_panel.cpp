/*
 * Draws one market's order book as a ladder and reports its top levels as JSON. A render turns the
 * size stored by set_size into a geometry, takes the feed's latest snapshot, groups both sides
 * into the reused row buffers and scales the depth bars to the largest grouped row. The summary
 * bar and the JSON work from the ungrouped book, so the group size changes neither. Repaints come
 * from the poll task when the feed has another snapshot, or from a click on the group-size button.
 */
#include "src/components/ui/market_panels/order_book_panel.hpp"

#include "platform/text/figure_text.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/market_panels/market_panel_parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// Limits source levels, not drawn rows: at a group size of 10 a side has at most 10 rows, however
// tall the pane.
constexpr std::size_t kMaxLevelsPerSide = 100;
// Only the ten best levels of a side count towards the imbalance, so depth far from the mid does
// not sway it.
constexpr std::size_t kImbalanceLevels = 10;
constexpr std::size_t kSnapshotLevels = 20;
// The smallest largest-quantity, so an empty or all-zero ladder divides safely.
constexpr double kMinLargest = 2.220446049250313e-16;
// Share of the largest row's quantity from which a row gets a colored edge: with a largest of 5, a
// row of 4 (0.8) has one and a row of 2 (0.4) does not.
constexpr double kHeavyLevel = 0.6;

enum class Side { Ask, Bid };

// Whole rows that fit, at least 3 and at most `cap`. The negated test also catches NaN, which
// along with a negative quotient must become 0 before the cast, since converting either to an
// unsigned integer is undefined.
std::size_t rows_from(double quotient, std::size_t cap) {
    if (!(quotient > 0)) quotient = 0;
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::floor(quotient)), 3, cap);
}

double side_sum(const std::vector<data::BookLevel>& levels) {
    double sum = 0;
    for (std::size_t i = 0; i < std::min(kImbalanceLevels, levels.size()); ++i) sum += levels[i].second;
    return sum;
}

// The best levels in book order, ungrouped; a side without levels gives an empty array, not null.
platform::json::Value levels_json(const std::vector<data::BookLevel>& levels) {
    platform::json::Array out;
    for (std::size_t i = 0; i < std::min(kSnapshotLevels, levels.size()); ++i) {
        platform::json::Object level;
        level.insert("price", levels[i].first);
        level.insert("quantity", levels[i].second);
        out.push_back(std::move(level));
    }
    return out;
}

}  // namespace

// Worked sizes: 300 x 350 is stacked with rows of 18, and (350 - 48) / 36 = 8.4 gives 8 rows a
// side; 520 x 300 is side by side, and (300 - 52) / 18 = 13.8 gives 13.
BookGeometry book_geometry(float width, float height) {
    BookGeometry g;
    g.side_by_side = width >= 380 && height < 320;
    g.row_height = height < 240 ? 16 : 18;
    g.quantity_width = width < 220 ? 60 : 80;
    g.font_size = width < 220 ? 10.5f : 11.5f;
    // Stacked sides share the height, so one row a side costs two row heights; side by side each
    // half has the full height to itself.
    g.rows_per_side = g.side_by_side ? rows_from((height - 52) / g.row_height, 30)
                                     : rows_from(std::max(height - 48.0f, 36.0f) / (2 * g.row_height), 35);
    return g;
}

// With 12 levels and a group of 5 the runs hold 5, 5 and 2 levels: a short last run is kept. With
// 35 rows and a group of 10 the level cap cuts 350 down to 100, which leaves 10 rows. A run has
// the price of its first level, so `levels` must come best first.
void group_book_side(const std::vector<data::BookLevel>& levels, std::size_t rows, std::uint32_t group,
                     std::vector<BookRow>& out) {
    out.clear();
    // A group of 0 counts as 1; otherwise the loop below would never advance.
    const std::size_t g = std::max<std::uint32_t>(group, 1);
    const std::size_t taken = std::min({rows * g, kMaxLevelsPerSide, levels.size()});
    for (std::size_t first = 0; first < taken; first += g) {
        BookRow row{levels[first].first, 0};
        for (std::size_t i = first; i < std::min(first + g, taken); ++i) row.quantity += levels[i].second;
        out.push_back(row);
    }
}

// Below 0.0001 eight places, as the ticker writes such a price: at six every level of a market
// priced at 0.00001234 would read "0.000012".
int book_price_decimals(double price) {
    return decimals_by_magnitude(price, {{10'000, 1}, {1000, 2}, {1, 4}, {0.0001, 6}}, 8);
}
std::string book_price_text(double price) { return platform::text::fixed_figure(price, book_price_decimals(price)); }
// Fewer places as the quantity grows: 250 is written with two, 2.5 with four and 0.25 with six.
std::string book_quantity_text(double quantity) { return fixed_by_magnitude(quantity, {{100, 2}, {1, 4}}, 6); }

std::uint32_t next_group_size(std::uint32_t group) {
    switch (group) {
        case 1: return 2;
        case 2: return 5;
        case 5: return 10;
        default: return 1;
    }
}

// Spread and mid need both sides, the imbalance only some quantity: a book with bids alone has no
// spread or mid but reads "Imb: 100%".
BookSummary book_summary(const data::OrderBookSnapshot& book) {
    BookSummary s;
    const bool both = !book.bids.empty() && !book.asks.empty();
    if (both) {
        const double best_ask = book.asks.front().first;
        const double spread = best_ask - book.bids.front().first;
        // Under 1 the spread takes at least the places of the book's prices: a book priced to six
        // places would otherwise show its spread of 0.000030 as "0.0000", a locked book.
        const int decimals = spread < 1 ? std::max(4, book_price_decimals(best_ask)) : 2;
        // At a price of 67000 a spread of 0.5 reads "0.5000": the price asks for one place, but
        // four is the minimum under 1. A spread of 1.5 has two places.
        s.spread = platform::text::figure_text("Spread: {}", spread, decimals);
        s.mid = "Mid: " + book_price_text((book.bids.front().first + book.asks.front().first) / 2);
    } else {
        s.spread = "—";
    }
    const double bids = side_sum(book.bids), asks = side_sum(book.asks);
    // A tie counts as a bid lead, so a book with no quantity on either side takes the bullish
    // color too.
    s.bids_lead = bids >= asks;
    // Bids of 6.2 against asks of 3.8 give 62%. The test keeps a zero total out of the division.
    s.imbalance = bids + asks > 0 ? platform::text::figure_text("Imb: {}%", bids / (bids + asks) * 100, 0, {.missing = "Imb: —"})
                                  : "Imb: —";
    return s;
}

// Members initialize in the order the class declares them: `feed_` copies the feed before `watch_`
// moves from it. Declaring `watch_` ahead of `feed_` would leave `feed_` copying a moved-from
// feed.
OrderBookPanel::OrderBookPanel(data::OrderBookFeed feed, std::shared_ptr<void> feed_task, std::string label,
                               std::string rest_base, pui::Context<OrderBookPanel>& cx)
    : label_(std::move(label)),
      rest_base_(std::move(rest_base)),
      feed_(feed),
      feed_task_(std::move(feed_task)),
      watch_(std::move(feed)) {
    (void)watch_.watch_changed();  // the book at creation counts as seen
    // The task gets a weak handle, so polling does not by itself keep the panel alive. Its
    // callback only reports whether the watch saw a change since it was last asked.
    poll_task_ = cx.spawn([](pui::WeakEntity<OrderBookPanel> self, pui::AsyncApp acx) {
        return data::run_feed_watch(std::move(self), std::move(acx), data::kOrderBookWatchPeriod,
                                    [](OrderBookPanel& panel) { return panel.watch_.watch_changed(); });
    });
}

void OrderBookPanel::set_size(float width, float height) {
    // Only stores the size and requests no repaint; the next render derives the geometry from it.
    if (!size_moved(width_, height_, width, height)) return;
    width_ = width;
    height_ = height;
}

namespace {

// Uses the same side padding, gap and quantity width as book_row, so the titles stand over their
// columns; a change to one belongs in the other.
pui::Div column_header(float quantity_width, float font_size, const quenril::ThemeColor& c) {
    return pui::div()
        .w_full()
        .flex()
        .items_center()
        .justify_between()
        .p_x(pui::rems(0.5f))
        .p_y(pui::px(3))
        .gap(pui::rems(0.5f))
        .bg(c.table_head)
        .border_b(pui::px(1))
        .border_color(c.border)
        .font_weight(700)
        .text_color(c.muted_foreground)
        .text_size(pui::px(font_size))
        .child(pui::div().flex_1().child("PRICE"))
        .child(pui::div().w(pui::px(quantity_width)).flex_shrink(0).text_right().child("QUANTITY"));
}

// The row is its own flex line: the depth bar lies absolutely behind the price and quantity, so a
// row costs four elements (a book frame builds up to 70 of them).
pui::AnyElement book_row(const BookRow& row, std::size_t index, Side side, double largest, const BookGeometry& g,
                         const std::string& mono, const quenril::ThemeColor& c) {
    const auto color = side == Side::Ask ? c.bearish : c.bullish;
    // `largest` is never below kMinLargest, so a row of quantity 0 gives a ratio of 0 instead of 0
    // / 0.
    const double ratio = row.quantity / largest;
    auto out = pui::div()
                   .id(pui::ElementId(side == Side::Ask ? "ask" : "bid", index))
                   .relative()
                   .w_full()
                   .h(pui::px(g.row_height))
                   .flex_shrink(0)
                   .flex()
                   .items_center()
                   .justify_between()
                   .p_x(pui::rems(0.5f))
                   .gap(pui::rems(0.5f))
                   .font_family(mono)
                   .text_size(pui::px(g.font_size));
    if (ratio >= kHeavyLevel) out.border_l(pui::px(2)).border_color(color);
    // A NaN would pass through the clamp unchanged, so it is replaced first. The lower bound
    // leaves even a tiny level a bar of one percent of the row.
    const float bar = static_cast<float>(std::clamp(std::isnan(ratio) ? 0.0 : ratio, 0.01, 1.0));
    return pui::into_any_element(
        std::move(out)
            .child(pui::div()
                       .absolute()
                       .top(pui::px(0))
                       .right(pui::px(0))
                       .bottom(pui::px(0))
                       .w(pui::relative(bar))
                       .bg(color.alpha(0.22f)))
            .child(pui::div().flex_1().font_weight(600).text_color(color).child(book_price_text(row.price)))
            .child(pui::div()
                       .w(pui::px(g.quantity_width))
                       .flex_shrink(0)
                       .text_right()
                       .text_color(c.muted_foreground)
                       .child(book_quantity_text(row.quantity))));
}

}  // namespace

// Takes the same snapshot as the ladder around it, so its figures belong to the rows on screen.
pui::AnyElement OrderBookPanel::summary_bar(const data::OrderBookSnapshot& book, pui::Context<OrderBookPanel>& cx) const {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    const auto s = book_summary(book);
    auto mono = [&](std::string text) {
        return pui::div().font_family(theme.mono_font_family).text_size(pui::px(11)).child(std::move(text));
    };
    auto button = pui::div()
                      .id("orderbook-group-size")
                      .p_x(pui::px(4))
                      .border_1()
                      .border_color(c.border)
                      .rounded(pui::px(3))
                      .text_size(pui::px(10))
                      .text_color(c.muted_foreground)
                      .cursor_pointer()
                      .hover(pui::StyleRefinement{}.text_color(c.foreground))
                      .on_mouse_down(pui::MouseButton::Left, cx.listener([](OrderBookPanel& self, const pui::MouseDownEvent&,
                                                                            pui::Window&, pui::Context<OrderBookPanel>& cx) {
                          // The group size is panel state that the poll task does not watch, so
                          // the click has to ask for the repaint itself; without it the new
                          // grouping would wait for the next snapshot.
                          self.cycle_group_size();
                          cx.notify();
                          // Keeps the press from also reaching handlers of the elements around the
                          // button.
                          cx.stop_propagation();
                      }))
                      .child(fmt::format("{}x", group_size_));
    // In a narrow pane the imbalance gives way first, then the mid; the grouping button stays.
    return pui::into_any_element(
        pui::div()
            .id("orderbook-summary")
            .w_full()
            .flex_shrink(0)
            .p_x(pui::rems(0.5f))
            .p_y(pui::px(3))
            .bg(c.warning.alpha(0.12f))
            .border_t(pui::px(1))
            .border_b(pui::px(1))
            .border_color(c.border.opacity(0.6f))
            .child(pui::fit_row()
                       .w_full()
                       .justify_between()
                       .gap(pui::rems(0.5f))
                       .item(3, mono(s.spread).id("orderbook-spread").font_weight(600).text_color(c.warning))
                       .item(1, mono(s.imbalance).id("orderbook-imbalance").text_color(s.bids_lead ? c.bullish : c.bearish))
                       .item(4, std::move(button))
                       .item(2, mono(s.mid).id("orderbook-mid").text_color(c.muted_foreground))));
}

// Both sides are grouped before any row is drawn, because the bars of asks and bids share one
// scale: bars of equal length mean equal quantities across the two sides.
pui::AnyElement OrderBookPanel::ladder(const data::OrderBookSnapshot& book, const BookGeometry& g,
                                       pui::Context<OrderBookPanel>& cx) {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    group_book_side(book.asks, g.rows_per_side, group_size_, ask_rows_);
    group_book_side(book.bids, g.rows_per_side, group_size_, bid_rows_);
    // Starts at the tiny minimum rather than 0, as book_row divides by it; a NaN quantity fails
    // the comparison below and cannot become the scale.
    double largest = kMinLargest;
    for (const auto* rows : {&ask_rows_, &bid_rows_})
        for (const auto& row : *rows)
            if (row.quantity > largest) largest = row.quantity;

    // Appends one side's rows to `column`. Reversed, 8 rows are drawn from index 7 down to 0,
    // which puts the best price last. The element index is the drawn position in both directions.
    auto side_rows = [&](pui::Div column, const std::vector<BookRow>& rows, Side side, bool reversed) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::size_t i = reversed ? rows.size() - 1 - k : k;
            column.child(book_row(rows[i], reversed ? k : i, side, largest, g, theme.mono_font_family, c));
        }
        return column;
    };

    // Stacked, the asks run from worst to best down to the summary bar and the bids from best to
    // worst below it, so the two best prices sit next to the spread.
    if (!g.side_by_side) {
        auto column = pui::div().size_full().flex().flex_col().overflow_hidden();
        column = side_rows(std::move(column), ask_rows_, Side::Ask, true);
        column.child(summary_bar(book, cx));
        return pui::into_any_element(side_rows(std::move(column), bid_rows_, Side::Bid, false));
    }
    // A zero basis with equal growth gives both halves the same width whatever their text, and the
    // zero minimum lets them shrink below it.
    auto half = [&] { return pui::div().flex().flex_col().flex_grow(1).flex_basis(pui::px(0)).min_w(pui::px(0)).h_full(); };
    // Side by side, bids are on the left and asks on the right, both best first, so the best
    // prices share the top line.
    return pui::into_any_element(
        pui::div()
            .size_full()
            .flex()
            .flex_col()
            .child(summary_bar(book, cx))
            .child(pui::div()
                       .w_full()
                       .flex()
                       .flex_grow(1)
                       .min_h(pui::px(0))
                       .items_center()
                       .child(side_rows(half()
                                            .border_r(pui::px(1))
                                            .border_color(c.border)
                                            .child(column_header(g.quantity_width, g.font_size - 1, c)),
                                        bid_rows_, Side::Bid, false))
                       .child(side_rows(half().child(column_header(g.quantity_width, g.font_size - 1, c)), ask_rows_, Side::Ask,
                                        false))));
}

pui::AnyElement OrderBookPanel::render(pui::Window&, pui::Context<OrderBookPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const auto g = book_geometry(width_, height_);
    auto root =
        pui::div().id("orderbook-panel").size_full().whitespace_nowrap().flex().flex_col().overflow_hidden().bg(c.background);
    // Stacked sides share this one header; side by side, ladder() puts one in each half instead.
    if (!g.side_by_side) root.child(column_header(g.quantity_width, g.font_size, c));
    // Read once and held for the whole render: the feed may publish another book meanwhile, and
    // the summary and both sides must show the same one.
    const auto book = feed_.latest();
    if (!book) {
        return pui::into_any_element(std::move(root).child(service_waiting_block(
            rest_base_, "Waiting for order book…", "Guest session: configure API URL in Settings to stream order book",
            "Streaming live level-2 depth from exchange", c)));
    }
    return pui::into_any_element(
        std::move(root).child(pui::div().flex_grow(1).min_h(pui::px(0)).w_full().overflow_hidden().child(ladder(*book, g, cx))));
}

// Null sides mean that no book has arrived yet, while an empty array is a book with nothing on
// that side; `loading` is true only in the first case.
platform::json::Value OrderBookPanel::snapshot_json() const {
    platform::json::Object out;
    const auto book = feed_.latest();
    if (book) {
        out.insert("bids", levels_json(book->bids));
        out.insert("asks", levels_json(book->asks));
        out.insert("timestamp_ms", book->timestamp);
    } else {
        out.insert("bids", nullptr);
        out.insert("asks", nullptr);
        out.insert("timestamp_ms", nullptr);
    }
    out.insert("loading", !book);
    return out;
}

}  // namespace orvane::ui
