/*
 * Draws a searchable table of starred markets and keeps it current. Each render first walks the
 * exchange catalogue again if that is due, then shows either the search dropdown or the table. The
 * rows are shared with a stream task behind a mutex and carry a version; a render copies what it
 * needs under the lock, notes the version, and sorts, prices and measures the copies afterwards. A
 * timer compares that version and the drawn prices with the current ones and asks for a render
 * only on a difference. Star presses change the favourites and mark the list of starred positions
 * for rebuilding.
 */
#include "src/components/ui/market_panels/watchlist_panel.hpp"

#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// A table row: 0.25 rem above and below a 12 px star line, fixed so the list builds only what
// shows.
constexpr float kWatchlistRowHeight = 24;
// The pause between two checks for something to redraw, so a moved price waits about a quarter of
// a second at most before a render is asked for.
constexpr auto kRepaintPeriod = std::chrono::milliseconds(250);
// With fewer rows than this the catalogue is walked again after 5 seconds, otherwise after 120;
// exactly 20 rows already take the long interval.
constexpr std::size_t kFewRows = 20;
constexpr auto kFewRowsRefresh = std::chrono::seconds(5);
constexpr auto kCatalogRefresh = std::chrono::seconds(120);

// One sortable header cell: the text drawn, the element id, and the column a press sorts by.
struct SortHead {
    const char* label;
    const char* id;
    WatchlistSortColumn column;
};
// The cells are drawn in this order, which has to match the order in which table_row adds its own
// cells. TextWidths::heads repeats the labels to measure them, so a label changed here must be
// changed there too.
constexpr SortHead kSortHeads[] = {{"ASSET", "sort-asset", WatchlistSortColumn::Asset},
                                   {"PRICE", "sort-price", WatchlistSortColumn::Price},
                                   {"24H %", "sort-change", WatchlistSortColumn::Change24h},
                                   {"24H VOL", "sort-volume", WatchlistSortColumn::Volume}};

// A row for a market with no earlier row. The price starts from the last stored trade; 0 means
// none is known yet, and catalog_rows keeps trying to fill such a price on later walks.
WatchlistRow new_row(const data::SymbolInfo& info, const std::string& exchange, const data::SharedTradeStore& store) {
    WatchlistRow row;
    row.symbol = info.symbol;
    row.base = !info.base.empty() ? info.base : info.baseAsset.value_or("");
    row.exchange = exchange;
    row.price = store.lock()->last_price(info.symbol).value_or(0);
    return row;
}

// The fade applies to the hollow star only; a filled one takes the full warning colour. The Div is
// returned unfinished so that each caller can add its own width, id and press handler.
pui::Div star(bool starred, float size, const quenril::ThemeColor& c, float faded) {
    return pui::div()
        .text_size(pui::px(size))
        .text_color(starred ? c.warning : c.muted_foreground.opacity(faded))
        .child(starred ? "★" : "☆");
}

using TableRow = WatchlistPanel::TableRow;

// Whether the table shows the column of a sort head.
bool shows(const WatchlistColumns& columns, WatchlistSortColumn column) {
    // The asset column has no switch of its own because it is shown at every width; the others
    // follow what watchlist_columns decided.
    switch (column) {
        case WatchlistSortColumn::Asset: return true;
        case WatchlistSortColumn::Price: return columns.price;
        case WatchlistSortColumn::Change24h: return columns.change;
        case WatchlistSortColumn::Volume: return columns.volume;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// The widths of the table's texts in the sizes and weights the header and rows draw them with,
// as a one-line text lays them out (rounded up to whole pixels). For one render.
class TextWidths {
public:
    // These sizes and weights repeat the ones set in head and table_row. If a text is restyled
    // there but not here, its column is sized for the old look and the text can be cut or leave a
    // gap.
    TextWidths(pui::Window& window, const std::string& family)
        : window_(window),
          rem_(window.rem_size().value),
          head_(look(family, 10, 700)),
          strong_(look(family, 11, 700)),
          badge_(look(family, 8.5f, 700)),
          change_(look(family, 10, 700)),
          volume_(look(family, 10.5f, 400)) {}

    // The header's labels, each with the wider of its two sort arrows.
    WatchlistColumnNeeds heads() {
        // Taking the wider arrow keeps a column's width the same when its sort direction flips. An
        // unsorted label is drawn without an arrow and so needs less than this.
        auto head = [&](std::string_view label) {
            return std::max(width(head_, fmt::format("{} ▲", label)), width(head_, fmt::format("{} ▼", label)));
        };
        // The change and volume widths go into the same fields the rows are later merged into, so
        // those columns are never narrower than their heading. Asset and price headings have
        // fields of their own.
        return {.asset_head = head("ASSET"), .price_head = head("PRICE"), .change = head("24H %"), .volume = head("24H VOL")};
    }
    // A row's texts, formatted and measured.
    TableRow row(const WatchlistRow& row, double price, std::optional<double> change) {
        // The values are given by position, so their order must follow the declaration of
        // TableRow. The widths stay empty here because they are measured from the texts this
        // object now holds.
        TableRow out{row.exchange,
                     row.symbol,
                     row.base,
                     price,
                     change,
                     row.quote_volume_24h,
                     platform::text::to_upper(row.exchange),
                     watchlist_price_text(price),
                     watchlist_change_text(change),
                     watchlist_volume_text(row.quote_volume_24h),
                     {}};
        // The added rems are the left and right padding drawn in table_row: twice 0.25 for the
        // badge and twice 0.375 for the change. With a 16 px rem, a change text measuring 41 px
        // therefore needs 41 + 12 = 53 px.
        out.widths = {.base = width(strong_, out.base),
                      .badge = width(badge_, out.badge) + 0.5f * rem_,
                      .price = width(strong_, out.price_text),
                      .change = width(change_, out.change_text) + 0.75f * rem_,
                      .volume = width(volume_, out.volume_text)};
        return out;
    }

private:
    // A text size with a reusable run; width sets the run's length anew for each text, which is
    // why looks are passed as mutable references.
    struct Look {
        float size;
        pui::TextRun run;
    };
    static Look look(const std::string& family, float size, std::uint16_t weight) {
        return Look{size, pui::TextRun{.font = pui::Font{family, weight}}};
    }
    // The run must cover the whole text, so its length is set in bytes before measuring. Rounding
    // up, 37.2 px becomes 38, keeps a fraction of a pixel from cutting the last character. Empty
    // text returns 0 without being measured.
    float width(Look& look, std::string_view text) {
        if (text.empty()) return 0;
        look.run.len = text.size();
        return std::ceil(
            window_.line_measure_cache().measure(window_.text_system(), text, pui::px(look.size), look.run).visible_width.value);
    }

    pui::Window& window_;
    float rem_;
    Look head_, strong_, badge_, change_, volume_;
};

// `needs` widened to hold a row's texts too.
void widen(WatchlistColumnNeeds& needs, const WatchlistColumnNeeds& row) {
    // Takes the larger value field by field, so after all rows each field holds the widest text of
    // its column. The two separate heading widths are left alone, as rows have none.
    needs.base = std::max(needs.base, row.base);
    needs.badge = std::max(needs.badge, row.badge);
    needs.price = std::max(needs.price, row.price);
    needs.change = std::max(needs.change, row.change);
    needs.volume = std::max(needs.volume, row.volume);
}

// One row of the table in `columns`; its star unstars the market in the panel `weak`.
pui::AnyElement table_row(const TableRow& row, std::size_t i, const WatchlistColumns& columns, const quenril::ThemeColor& c,
                          const pui::WeakEntity<WatchlistPanel>& weak) {
    // The id and the stripe colour come from the position in the sorted table, not from the
    // market, so the stripes keep alternating after a sort.
    auto line = pui::div()
                    .id(static_cast<std::uint64_t>(i))
                    .w_full()
                    .h(pui::px(kWatchlistRowHeight))
                    .flex()
                    .items_center()
                    .gap(pui::rems(0.5f))
                    .p_x(pui::rems(0.5f))
                    .cursor_pointer()
                    .bg(i % 2 == 0 ? c.table_even : c.table)
                    .hover(pui::StyleRefinement{}.bg(c.table_hover));
    // The star is drawn filled without asking the favourites, since the table holds starred rows
    // only. The handler runs after this render, so it copies the market's names, and it holds the
    // panel weakly so that a press after the panel is gone does nothing.
    if (columns.star)
        line.child(star(true, 12, c, 0.4f)
                       .id(pui::ElementId("watchlist-star", i))
                       .w(pui::px(kWatchlistStarWidth))
                       .flex_shrink(0)
                       .cursor_pointer()
                       .on_mouse_down(pui::MouseButton::Left, [weak, exchange = row.exchange, symbol = row.symbol](
                                                                  const pui::MouseDownEvent&, pui::Window&, pui::App& app) {
                           (void)weak.update(app, [&](WatchlistPanel& self, pui::Context<WatchlistPanel>& cx) {
                               // The market leaves the table at the next render, because the
                               // toggle also marks the starred positions as stale.
                               self.toggle_favorite(exchange, symbol);
                               cx.notify();
                           });
                       }));
    // The base is the cell's own text (cut with "…" only where not even it has room); the badge
    // sets its own look.
    auto asset = pui::div()
                     .w(pui::px(columns.asset))
                     .flex_shrink(0)
                     .flex()
                     .items_center()
                     .gap(pui::rems(0.25f))
                     .overflow_hidden()
                     .text_size(pui::px(11))
                     .font_weight(700)
                     .text_color(c.foreground)
                     .child(pui::div().min_w(pui::px(0)).truncate().child(row.base));
    if (columns.badges)
        asset.child(pui::div()
                        .flex_shrink(0)
                        .p_x(pui::rems(0.25f))
                        .text_size(pui::px(8.5f))
                        .font_weight(700)
                        .text_color(c.muted_foreground)
                        .bg(c.muted.opacity(0.4f))
                        .child(row.badge));
    line.child(std::move(asset));
    if (columns.price)
        line.child(pui::div()
                       .flex_1()
                       .min_w(pui::px(0))
                       .text_right()
                       .text_size(pui::px(11))
                       .font_weight(700)
                       .text_color(c.foreground)
                       .child(row.price_text));
    if (columns.change) {
        // A missing change gets the bullish colour here but never shows it: the branch below draws
        // that case in the muted colour.
        const auto color = row.change && platform::text::reads_negative(*row.change, 2) ? c.bearish : c.bullish;
        auto badge = pui::div().p_x(pui::rems(0.375f)).p_y(pui::px(0.5f)).text_size(pui::px(10)).font_weight(700);
        if (row.change) badge.text_color(color).bg(color.opacity(0.15f));
        else badge.text_color(c.muted_foreground).bg(c.muted.opacity(0.2f));
        line.child(pui::div()
                       .w(pui::px(columns.change_width))
                       .flex_shrink(0)
                       .flex()
                       .justify_end()
                       .child(std::move(badge).child(row.change_text)));
    }
    if (columns.volume)
        line.child(pui::div()
                       .w(pui::px(columns.volume_width))
                       .flex_shrink(0)
                       .text_right()
                       .text_size(pui::px(10.5f))
                       .text_color(c.muted_foreground)
                       .child(row.volume_text));
    return pui::into_any_element(std::move(line));
}

}  // namespace

// Builds the list in the registry's order. A market that already had a row keeps it with all its
// figures, a new one gets a fresh row, and one that is inactive or no longer listed drops out.
// Positions can therefore shift between two walks, so any index into the old list is void.
std::vector<WatchlistRow> catalog_rows(data::GatewayRegistry& registry, const std::vector<WatchlistRow>& earlier,
                                       const data::SharedTradeStore& store) {
    auto index = rows_by_market(earlier);
    std::vector<WatchlistRow> rows;
    for (const auto& exchange : registry.exchanges()) {
        for (const auto& info : registry.symbols(exchange)) {
            if (!info.active) continue;
            auto found = index.find({exchange, info.symbol});
            if (found == index.end()) {
                rows.push_back(new_row(info, exchange, store));
                continue;
            }
            auto row = std::move(found->second);
            index.erase(found);  // a market listed twice gets a new row the second time
            // Only a missing price is filled from the trade store; a positive one is kept. Written
            // as a negated comparison, the test also catches NaN.
            if (!(row.price > 0))
                if (auto price = store.lock()->last_price(row.symbol)) row.price = *price;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The sources are moved into the member first and the favourites are loaded from that member, so
// sources_ must stay declared before favorites_. The parameter is already moved from by then and
// must not be read in the body.
WatchlistPanel::WatchlistPanel(std::optional<WatchlistMarket> market, WatchlistSources sources, pui::Context<WatchlistPanel>&)
    : sources_(std::move(sources)),
      favorites_(WatchlistFavorites::load(market, sources_.favorites_file)),
      rows_(std::make_shared<SharedWatchlistRows>()) {
    // Filled without the lock because nobody else has the rows yet; the stream task, which shares
    // them, is started only afterwards.
    rows_->rows = catalog_rows(*sources_.registry, {}, sources_.services.trade_store);
    stream_task_ = spawn_watchlist_stream(rows_, favorites_.stream(), platform::runtime::CancellationToken{}, sources_.services);
}

// Only stores the size and asks for no repaint; the width counts from the next render, where it
// decides the columns and the row sizes.
void WatchlistPanel::set_size(float width, float height) {
    width_ = width;
    height_ = height;
}

// A newly chosen column starts descending, and pressing it again flips the direction. Pressing
// PRICE, PRICE, then VOLUME, with another column sorted before, gives price descending, price
// ascending, volume descending.
void WatchlistPanel::press_sort(WatchlistSortColumn column) {
    if (sort_column_ == column) {
        sort_ascending_ = !sort_ascending_;
        return;
    }
    sort_column_ = column;
    sort_ascending_ = false;
}

// The starred positions are only marked here and rebuilt by the next table render, so the caller
// has to notify for the change to appear.
void WatchlistPanel::toggle_favorite(std::string_view exchange, std::string_view symbol) {
    favorites_.toggle(exchange, symbol);
    starred_stale_ = true;
}

// Takes the rows' lock itself to count them, so a caller must have released it first, as
// needs_repaint does by scoping its own lock.
bool WatchlistPanel::catalog_refresh_due(pui::TimePoint now) const {
    // Before the first walk there is no time to compare with, so the first render always walks.
    if (!last_catalog_refresh_) return true;
    // A catalogue that arrived since the last walk is taken at once: a favourite of an exchange
    // whose symbols come late has its row then, not at the next timed walk.
    if (sources_.registry->catalog_revision() != walked_revision_) return true;
    std::size_t count = 0;
    {
        std::lock_guard lock(rows_->mutex);
        count = rows_->rows.size();
    }
    const auto interval = count < kFewRows ? std::chrono::duration_cast<std::chrono::seconds>(kFewRowsRefresh)
                                           : std::chrono::duration_cast<std::chrono::seconds>(kCatalogRefresh);
    // The elapsed time is cut to whole seconds before comparing: with 12 rows, 4.9 seconds count
    // as 4 and are not yet due, while 5.0 are.
    return std::chrono::duration_cast<std::chrono::seconds>(now - *last_catalog_refresh_) >= interval;
}

// Checks the cheapest sign first: a changed row version, then a moved price among the rows last
// put in the table, then a due catalogue walk. The walk itself happens in the render this brings
// about.
bool WatchlistPanel::needs_repaint(pui::TimePoint now) const {
    {
        std::lock_guard lock(rows_->mutex);
        if (rows_->version != drawn_version_) return true;
    }
    // Prices come from the trade store, which can move without the row version changing, so they
    // are compared one by one. The two lists run in parallel, filled in the same order by table.
    for (std::size_t i = 0; i < shown_.size() && i < shown_prices_.size(); ++i) {
        if (watchlist_row_price(shown_[i], sources_.services.trade_store) != shown_prices_[i]) return true;
    }
    return catalog_refresh_due(now);
}

// Runs at the start of a render and returns at once unless a walk is due, so it may be called
// every time.
void WatchlistPanel::refresh_catalog(pui::Window& window) {
    const auto now = window.now();
    if (!catalog_refresh_due(now)) return;
    // Read before the walk: a catalogue that arrives during it is walked again.
    walked_revision_ = sources_.registry->catalog_revision();
    sources_.registry->prefetch_all_symbols();
    std::vector<WatchlistRow> earlier;
    {
        std::lock_guard lock(rows_->mutex);
        earlier = rows_->rows;
    }
    auto fresh = catalog_rows(*sources_.registry, earlier, sources_.services.trade_store);
    {
        std::lock_guard lock(rows_->mutex);
        rows_->rows = std::move(fresh);
        // Raised under the same lock that replaces the rows, so a reader never pairs the new list
        // with the old number. The drawing that follows in this render records the new number, so
        // the walk does not cause another repaint by itself.
        ++rows_->version;
    }
    last_catalog_refresh_ = now;
    // The starred positions refer to the list just replaced and could now point at other markets.
    starred_stale_ = true;
}

// Called on every render but does its work once. The input needs a window, which the constructor
// is not given, so the input, its subscription and the repaint timer are all set up at the first
// render.
void WatchlistPanel::ensure_search_input(pui::Window& window, pui::Context<WatchlistPanel>& cx) {
    if (search_input_) return;
    search_input_ = cx.new_entity<quenril::input::InputState>([&](quenril::input::InputState::Cx& icx) {
        return quenril::input::InputState(window, icx).placeholder_text("Search symbol or name");
    });
    search_subscription_ = cx.subscribe_in<quenril::input::InputEvent>(
        window, *search_input_,
        [](WatchlistPanel& self, const pui::Entity<quenril::input::InputState>& input, const quenril::input::InputEvent& e,
           pui::Window&, pui::Context<WatchlistPanel>& cx) {
            // Other input events leave the query as it is and cause no repaint.
            if (e.kind != quenril::input::InputEvent::Kind::Change) return;
            self.search_query_ = input.read(cx).value();
            cx.notify();
        });
    // The task holds the panel weakly, so it does not keep it alive; once an update can no longer
    // reach the panel, the loop ends.
    repaint_task_ = cx.spawn([](pui::WeakEntity<WatchlistPanel> self, pui::AsyncApp acx) -> pui::Task<void> {
        for (;;) {
            co_await acx.foreground_executor().tick(kRepaintPeriod);
            // Only what moved since the last render repaints: an idle table draws nothing.
            if (!self.update(acx, [](WatchlistPanel& panel, pui::Context<WatchlistPanel>& cx) {
                    // This time is subtracted from the one refresh_catalog took from the window,
                    // so both must come from the same clock.
                    if (panel.needs_repaint(cx.app().platform().dispatcher().now())) cx.notify();
                }))
                co_return;
        }
    });
}

// The input is always drawn, the dropdown only when there are terms. Terms also decide who records
// the drawn version: this method with them, table without.
pui::AnyElement WatchlistPanel::search_area(const std::vector<std::string>& terms, pui::Context<WatchlistPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto area = pui::div()
                    .w_full()
                    .flex()
                    .flex_col()
                    .flex_shrink(0)
                    .gap(pui::rems(0.375f))
                    .p_y(pui::rems(0.375f))
                    .p_x(pui::rems(0.5f))
                    .bg(c.table_head)
                    .border_b(pui::px(1))
                    .border_color(c.border)
                    .child(quenril::input::Input(*search_input_).size(quenril::ComponentSize::small()));
    if (terms.empty()) return pui::into_any_element(std::move(area));

    std::vector<WatchlistRow> matches;
    {
        std::lock_guard lock(rows_->mutex);
        drawn_version_ = rows_->version;
        // The matches are copied out so that ordering and drawing them need no lock.
        matches = select_search_matches(rows_->rows, terms);
    }
    order_search_matches(matches, favorites_.keys());
    auto dropdown = pui::div()
                        .id("watchlist-search-dropdown")
                        .w_full()
                        .flex()
                        .flex_col()
                        .max_h(pui::px(220))
                        .overflow_y_scroll()
                        .border_1()
                        .border_color(c.border)
                        .bg(c.background)
                        .shadow(quenril::shadow_md());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto& row = matches[i];
        const bool starred = favorites_.contains(row.exchange, row.symbol);
        // The rows refuse to shrink; otherwise the column would squeeze them into its 220 px
        // maximum height instead of scrolling.
        dropdown.child(
            pui::div()
                .id(fmt::format("watchlist-search-{}", i))
                .w_full()
                .flex()
                .flex_shrink(0)
                .items_center()
                .justify_between()
                .p_y(pui::rems(0.375f))
                .p_x(pui::rems(0.5f))
                .cursor_pointer()
                .border_b(pui::px(1))
                .border_color(c.border.opacity(0.5f))
                .hover(pui::StyleRefinement{}.bg(c.table_hover))
                .on_mouse_down(pui::MouseButton::Left, cx.listener([exchange = row.exchange, symbol = row.symbol](
                                                                       WatchlistPanel& self, const pui::MouseDownEvent&,
                                                                       pui::Window&, pui::Context<WatchlistPanel>& cx) {
                    // The handler sits on the whole row, so a press on the name stars the market
                    // as well. The query is left alone, so the dropdown stays open for further
                    // presses.
                    self.toggle_favorite(exchange, symbol);
                    cx.notify();
                }))
                // In a narrow pane the names give way with "…", never under the star.
                .child(pui::div()
                           .flex()
                           .flex_col()
                           .min_w(pui::px(0))
                           .child(pui::div()
                                      .truncate()
                                      .text_size(pui::px(11))
                                      .font_weight(700)
                                      .text_color(c.foreground)
                                      .child(row.symbol))
                           .child(pui::div()
                                      .truncate()
                                      .text_size(pui::px(9))
                                      .text_color(c.muted_foreground)
                                      .child(platform::text::to_upper(row.exchange))))
                .child(star(starred, 13, c, 1.0f).flex_shrink(0)));
    }
    return pui::into_any_element(std::move(area).child(std::move(dropdown)));
}

pui::Div WatchlistPanel::head(const WatchlistColumns& columns, pui::Context<WatchlistPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto head = pui::div()
                    .id("watchlist-head")
                    .w_full()
                    .flex()
                    .flex_shrink(0)
                    .items_center()
                    .gap(pui::rems(0.5f))
                    .p_y(pui::rems(0.25f))
                    .p_x(pui::rems(0.5f))
                    .bg(c.table_head)
                    .border_b(pui::px(1))
                    .border_color(c.border)
                    .text_size(pui::px(10))
                    .font_weight(700)
                    .text_color(c.muted_foreground);
    // An empty cell as wide as the rows' star keeps the headings aligned with the texts below.
    if (columns.star) head.child(pui::div().w(pui::px(kWatchlistStarWidth)).flex_shrink(0));
    for (const auto& h : kSortHeads) {
        if (!shows(columns, h.column)) continue;
        // Only the sorted column gets an arrow, pointing up for ascending.
        const char* arrow = sort_column_ != h.column ? "" : sort_ascending_ ? "▲" : "▼";
        auto cell = pui::div()
                        .id(h.id)
                        .cursor_pointer()
                        .child(fmt::format("{} {}", h.label, arrow))
                        .on_mouse_down(pui::MouseButton::Left,
                                       cx.listener([column = h.column](WatchlistPanel& self, const pui::MouseDownEvent&,
                                                                       pui::Window&, pui::Context<WatchlistPanel>& cx) {
                                           self.press_sort(column);
                                           cx.notify();
                                       }));
        // Change and volume use the widths of the row cells. The price takes whatever is left here
        // as in the rows, so its right edge lines up even where the asset heading and the asset
        // cell differ in width.
        switch (h.column) {
            case WatchlistSortColumn::Asset: cell.w(pui::px(columns.asset_head)).flex_shrink(0).truncate(); break;
            case WatchlistSortColumn::Price: cell.flex_1().min_w(pui::px(0)).text_right(); break;
            case WatchlistSortColumn::Change24h: cell.w(pui::px(columns.change_width)).flex_shrink(0).text_right(); break;
            case WatchlistSortColumn::Volume: cell.w(pui::px(columns.volume_width)).flex_shrink(0).text_right(); break;
        }
        head.child(std::move(cell));
    }
    return head;
}

// Collects the starred rows, sorts them, fixes each row's price and texts, and only then picks the
// columns, because their widths depend on the widest text in the whole table and not just on the
// rows in view.
pui::AnyElement WatchlistPanel::table(pui::Window& window, pui::Context<WatchlistPanel>& cx) {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;

    // The starred rows, copied under the lock; prices and sorting after it is released.
    {
        std::lock_guard lock(rows_->mutex);
        drawn_version_ = rows_->version;
        // The whole catalogue is searched for favourites only after a star press or a walk. Other
        // renders reuse the stored positions and copy just those rows, which keeps the time under
        // the lock short.
        if (starred_stale_) {
            starred_.clear();
            for (std::size_t i = 0; i < rows_->rows.size(); ++i)
                if (favorites_.contains(rows_->rows[i].exchange, rows_->rows[i].symbol)) starred_.push_back(i);
            starred_stale_ = false;
        }
        shown_.clear();
        shown_prices_.clear();
        for (auto i : starred_)
            if (i < rows_->rows.size()) shown_.push_back(rows_->rows[i]);
    }
    // Sorting comes before the prices are recorded below, so that each recorded price stands at
    // the same index as its row.
    sort_market_rows(shown_, sort_column_, sort_ascending_, sources_.services.trade_store);

    // Each row's figures, read once here; a row showing what it showed at the last render keeps
    // its texts and widths. The columns are chosen from the widths.
    TextWidths widths(window, theme.font_family);
    // Widths hold only for one font, rem size and state of the measuring cache. When any of the
    // three differs, the kept rows are dropped and the headings measured again.
    auto measured_in = std::tuple(theme.font_family, window.rem_size().value, window.line_measure_cache().revision());
    if (measured_in != table_rows_measured_in_) {
        table_rows_.reset();
        table_heads_ = widths.heads();
        table_rows_measured_in_ = std::move(measured_in);
    }
    auto needs = table_heads_;
    // A new vector for every render, because the list drawn earlier may still hold the previous
    // one.
    auto rows = std::make_shared<std::vector<TableRow>>();
    rows->reserve(shown_.size());
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto& row = shown_[i];
        // Read once and used for the recorded price, the change and the texts, so a trade arriving
        // meanwhile cannot make them disagree.
        const double price = watchlist_row_price(row, sources_.services.trade_store);
        shown_prices_.push_back(price);
        const auto change = watchlist_row_change(row, price);
        // Reuse goes by position: row i is compared only with what stood at i last time. When two
        // rows swap places, both are formatted and measured again.
        if (table_rows_ && i < table_rows_->size() && (*table_rows_)[i].shows(row, price, change))
            rows->push_back((*table_rows_)[i]);
        else rows->push_back(widths.row(row, price, change));
        widen(needs, rows->back().widths);
    }
    // Kept for the next render's comparison and shared with the list's callback, so the rows must
    // not be altered from here on.
    table_rows_ = rows;
    const auto columns = watchlist_columns(needs, width_, window.rem_size().value);

    auto root = pui::div().w_full().flex().flex_col().flex_grow(1).min_h(pui::px(0)).child(head(columns, cx));
    // The heading stays above the message. Leaving here also means that the code below has at
    // least one row, which front() relies on.
    if (rows->empty()) {
        return pui::into_any_element(
            std::move(root).child(pui::div()
                                      .id("watchlist-empty")
                                      .flex_grow(1)
                                      .w_full()
                                      .flex()
                                      .items_center()
                                      .justify_center()
                                      .p_x(pui::rems(0.5f))
                                      .whitespace_normal()
                                      .text_center()
                                      .text_size(pui::rems(0.875f))
                                      .text_color(c.muted_foreground)
                                      .child("No starred symbols yet. Use the search bar above to find and star symbols.")));
    }
    // The sizes are kept while row count and width stay the same. The count is compared before
    // front() is called, so the vector is known not to be empty by then.
    if (!row_sizes_ || row_sizes_->size() != rows->size() || row_sizes_->front().width.value != width_)
        row_sizes_ = std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(
            rows->size(), pui::Size<pui::Pixels>{pui::px(width_), pui::px(kWatchlistRowHeight)});

    auto weak = cx.weak_entity();
    // The callback builds elements just for the range it is asked for and may run after this
    // method has returned. It therefore owns its rows and columns, and reads the theme again
    // instead of capturing the local reference.
    auto list = quenril::VirtualList(
        "watchlist-scroll", quenril::Axis::Vertical, row_sizes_,
        [rows = std::shared_ptr<const std::vector<TableRow>>(rows), weak, columns](std::pair<std::size_t, std::size_t> range,
                                                                                   pui::Window&, pui::App& app) {
            const auto& c = quenril::Theme::global(app).colors;
            std::vector<pui::AnyElement> items;
            // The range excludes its end, and the second test stops it from running past the rows.
            for (std::size_t i = range.first; i < range.second && i < rows->size(); ++i)
                items.push_back(table_row((*rows)[i], i, columns, c, weak));
            return items;
        })
                    .track_scroll(list_scroll_);
    // Growing with a minimum height of zero lets the list take the remaining space and become
    // shorter than its content, which is what makes it scroll inside the panel.
    list.style().flex_grow = 1;
    list.style().extents.edit().min_size.height = pui::px(0);
    list.style().size.width = pui::relative(1.0f);
    return pui::into_any_element(std::move(root).child(std::move(list)));
}

// The order matters: search_area dereferences the input, so it must exist first, and the catalogue
// is refreshed before anything is drawn so that this render already shows the new rows.
pui::AnyElement WatchlistPanel::render(pui::Window& window, pui::Context<WatchlistPanel>& cx) {
    ensure_search_input(window, cx);
    refresh_catalog(window);
    const auto& theme = quenril::Theme::global(cx);
    const auto terms = watchlist_search_terms(search_query_);
    // The theme's font, which the table measures its columns in.
    auto root = pui::div()
                    .id("watchlist-panel")
                    .size_full()
                    .font_family(theme.font_family)
                    .whitespace_nowrap()
                    .flex()
                    .flex_col()
                    .overflow_hidden()
                    .bg(theme.colors.background)
                    .child(search_area(terms, cx));
    // The table gives way to the dropdown while there are search terms. Stars changed meanwhile
    // stay marked as stale and reach the table when the search is cleared.
    if (terms.empty()) root.child(table(window, cx));
    return pui::into_any_element(std::move(root));
}

}  // namespace orvane::ui
