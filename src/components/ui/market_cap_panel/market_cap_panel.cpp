/*
 * Shows a live list of assets as a treemap or a table under a header of market totals. The panel
 * shares one feed object with a detached stream task; a second task checks the feed's version on a
 * timer and reports when it has moved. Each render() copies the assets once and passes that copy
 * to the totals and the body, so both describe the same moment. The panel must be made, sized and
 * then started with start_feed(), as create_market_cap_panel() does, and its destructor cancels
 * the feed. The width decides which columns and figures appear.
 */
#include "src/components/ui/market_cap_panel/market_cap_panel.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/feed_watch.hpp"
#include "src/data/settings/service_address.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::MarketCapAsset;
using data::MarketCapMode;
using pui::px;
using pui::rems;

namespace {

// How often the feed's version is checked. Updates that arrive within one period are seen as a
// single change, so a fast stream does not cause a redraw for each message.
constexpr auto kMarketCapPollPeriod = std::chrono::milliseconds(250);

// Column widths of the table, px; the price takes what is left.
constexpr float kRankWidth = 25;
// Present at every width. In a 300 px pane the rank, asset and change cells take 25 + 110 + 65 =
// 200 px, and the price gets the other 100 less the line's insets.
constexpr float kChangeWidth = 65;
// The volume and market cap columns are added only from 380 px up.
constexpr float kVolumeWidth = 75;
constexpr float kMarketCapWidth = 85;

// The label is both the button's text and part of its element id in mode_button(), so a new
// wording changes the id too.
const char* mode_label(MarketCapMode mode) { return mode == MarketCapMode::Treemap ? "TREEMAP" : "TABLE"; }

// A cell neither grows nor shrinks, so a column has the same width in the head and in each row
// whatever its text. The zero minimum keeps long content from widening it.
pui::Div cell(float width) { return std::move(pui::div().w(px(width)).flex_none().min_w(px(0))); }

// The header and the rows share their insets, so that the cells line up under the titles.
pui::Div table_line() {
    return std::move(
        pui::div().w_full().flex_none().flex().flex_row().items_center().p_x(rems(0.5f)).p_y(rems(0.25f)).whitespace_nowrap());
}

}  // namespace

// Sums over the whole list it is given. With Bitcoin at 1.2 trillion of a 2.4 trillion total, the
// dominance is 1.2 / 2.4 * 100 = 50.
MarketCapTotals market_cap_totals(const std::vector<MarketCapAsset>& assets) {
    MarketCapTotals totals;
    const MarketCapAsset* btc = nullptr;
    for (const auto& asset : assets) {
        totals.market_cap += data::figure_value(asset.market_cap_usd);
        totals.volume += data::figure_value(asset.volume_usd_24hr);
        // The length test spares most symbols the lower-casing. Should the symbol occur twice, the
        // last one counts.
        if (asset.symbol.size() == 3 && platform::text::ascii_lower(asset.symbol) == "btc") btc = &asset;
    }
    // Without a "btc" asset, or with a total of zero, there is no share to work out and
    // `btc_dominance` keeps its initial value; the test also prevents a division by zero.
    if (btc && totals.market_cap > 0) totals.btc_dominance = data::figure_value(btc->market_cap_usd) / totals.market_cap * 100;
    return totals;
}

// The smaller the price, the more decimals, so that cheap assets still show digits that matter: 2
// for 64000, 3 for 1.5, 4 for 0.05 and 7 for 0.00001234. Each bound belongs to the larger price's
// case, so exactly 1000 gets 2.
std::string format_market_cap_price(double price) {
    return platform::text::figure_text("${}", price, price >= 1000 ? 2 : price >= 1 ? 3 : price >= 0.01 ? 4 : 7);
}

// The two decimals here and in change_is_loss() must stay equal, since a row takes its text from
// this function and its colour from the other.
std::string format_change_percent(double change) {
    return platform::text::figure_text("{}%", change, 2, {.sign = platform::text::Sign::Plus});
}

// Judges the change at the precision shown rather than by its raw sign, so that the colour goes
// with the printed figure.
bool change_is_loss(double change) { return platform::text::reads_negative(change, 2); }

// An asset without a 24-hour change counts as 0, so its row prints a zero and cannot be told from
// one that truly did not move.
double change_value(const MarketCapAsset& asset) {
    return asset.change_percent_24hr ? data::figure_value(*asset.change_percent_24hr) : 0;
}

// Only sets up the feed object and the watch; no stream runs until start_feed(). Whether a service
// address is set is read here, not at each draw, and a blank address counts as none.
MarketCapPanel::MarketCapPanel(pui::Context<MarketCapPanel>& cx)
    : feed_(std::make_shared<data::MarketCapFeed>()),
      service_configured_(!platform::text::trim(data::resolve_rest_base_url()).empty()) {
    // The task gets a weak handle, so the watch does not keep the panel alive.
    poll_ = cx.spawn([](pui::WeakEntity<MarketCapPanel> self, pui::AsyncApp acx) {
        return data::run_feed_watch(std::move(self), std::move(acx), kMarketCapPollPeriod, [](MarketCapPanel& panel) {
            // The version is loaded once and used for both the comparison and the store. A second
            // load could return a newer number, which would then be marked as seen without being
            // reported.
            const auto version = panel.feed_->version.load();
            // Stores the new version and compares the old one with it: seen 4 and loaded 5 gives
            // true and leaves 5, so the next check at 5 gives false.
            return std::exchange(panel.seen_version_, version) != version;
        });
    });
}

// The stream's task is detached, so dropping the panel does not end it; the cancel in the
// destructor does that job. Call this once per panel, as each call starts another stream on the
// same feed.
void MarketCapPanel::start_feed() { data::spawn_market_cap_stream(feed_).detach(); }

MarketCapPanel::~MarketCapPanel() {
    // A shared pointer that was moved from is null, so a moved-from panel dies without cancelling
    // a feed that now belongs to another.
    if (feed_) feed_->cancel.cancel();
}

// Negative sizes become 0. It has no context and so asks for no redraw; the new size shows at the
// next render.
void MarketCapPanel::set_size(float new_width, float new_height) {
    width = std::max(new_width, 0.0f);
    height = std::max(new_height, 0.0f);
}

void MarketCapPanel::set_mode(MarketCapMode new_mode, pui::Context<MarketCapPanel>& cx) {
    mode = new_mode;
    cx.notify();
}

// The short header is used when either side is small: 299 by 400 and 400 by 119 both give 26,
// while 300 by 120 gives 32.
float MarketCapPanel::header_height() const { return width < 300 || height < 120 ? 26 : 32; }

pui::AnyElement MarketCapPanel::render(pui::Window&, pui::Context<MarketCapPanel>& cx) {
    // A copy owned by this render, so the stream may update the feed while the views are being
    // built.
    const auto assets = feed_->copy_assets();
    const auto& c = quenril::Theme::global(cx).colors;
    auto root = pui::div()
                    .id("market-cap-panel")
                    .size_full()
                    .flex()
                    .flex_col()
                    .bg(c.background)
                    .child(header(market_cap_totals(assets), cx));
    // The header is already in place, so the mode buttons work before the first assets arrive.
    if (assets.empty()) return pui::into_any_element(std::move(root).child(empty_state(cx)));
    // The filter also looks at the mode, so the body's list may differ between the two views. The
    // header's totals come from the full list and do not change with it.
    const auto shown = data::filter_market_cap_assets(assets, "", mode);
    return pui::into_any_element(std::move(root).child(mode == MarketCapMode::Table ? table(shown, cx) : treemap(shown, cx)));
}

pui::AnyElement MarketCapPanel::header(const MarketCapTotals& totals, pui::Context<MarketCapPanel>& cx) const {
    const auto& c = quenril::Theme::global(cx).colors;
    // Where the header is short, the dominance gives way first, then the volume: the figures
    // shown are whole.
    auto figures = pui::fit_row()
                       .id("market-cap-figures")
                       .flex_1()
                       .gap(rems(0.5f))
                       .item(2, pui::div()
                                    .id("market-cap-total")
                                    .text_size(px(10.5f))
                                    .font_weight(700)
                                    .text_color(c.foreground)
                                    .child(fmt::format("MCap: {}", data::format_usd_compact(totals.market_cap))));
    // Below 280 px the volume is not even offered to the row. Above it the row may still leave it
    // out when the text does not fit.
    if (width >= 280)
        figures.item(1, pui::div()
                            .id("market-cap-volume")
                            .text_size(px(10))
                            .text_color(c.muted_foreground)
                            .child(fmt::format("24h Vol: {}", data::format_usd_compact(totals.volume))));
    // Needs the most room and has the lowest priority number, so it is the first figure to go.
    if (width >= 470)
        figures.item(0, pui::div()
                            .id("market-cap-dominance")
                            .text_size(px(10))
                            .text_color(c.muted_foreground)
                            .child(platform::text::figure_text("BTC Dom: {}%", totals.btc_dominance, 1)));
    return pui::into_any_element(pui::div()
                                     .w_full()
                                     .h(px(header_height()))
                                     .flex_none()
                                     .flex()
                                     .flex_row()
                                     .items_center()
                                     .justify_between()
                                     .p_x(rems(0.5f))
                                     .whitespace_nowrap()
                                     .bg(c.table_head)
                                     .border_b()
                                     .border_color(c.border)
                                     .child(std::move(figures))
                                     .child(pui::div()
                                                .flex()
                                                .flex_row()
                                                .flex_none()
                                                .gap(px(2))
                                                .child(mode_button(MarketCapMode::Treemap, cx))
                                                .child(mode_button(MarketCapMode::Table, cx))));
}

// Draws one of the two header buttons; `mode` decides which looks pressed.
pui::AnyElement MarketCapPanel::mode_button(MarketCapMode button_mode, pui::Context<MarketCapPanel>& cx) const {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    const bool current = button_mode == mode;
    auto button =
        pui::div()
            .id(fmt::format("mode-btn-{}", mode_label(button_mode)))
            .text_size(px(9.5f))
            .font_weight(current ? 700 : 600)
            .p_x(rems(0.5f))
            .p_y(px(1))
            .rounded(px(theme.radius))
            .cursor_pointer()
            .on_click(cx.listener([button_mode](MarketCapPanel& panel, const pui::ClickEvent&, pui::Window&,
                                                pui::Context<MarketCapPanel>& pcx) { panel.set_mode(button_mode, pcx); }))
            .child(mode_label(button_mode));
    // The current mode gets the filled colours and no hover effect; only the other button reacts
    // to the pointer.
    if (current) return pui::into_any_element(std::move(button).bg(c.primary).text_color(c.primary_foreground));
    return pui::into_any_element(
        std::move(button).text_color(c.muted_foreground).hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.4f))));
}

// Stands in for the body while the feed holds no assets. With a service address it reads as a wait
// for the stream, without one it says what to configure.
pui::AnyElement MarketCapPanel::empty_state(const pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    const char* title = service_configured_ ? "Connecting to market cap stream…" : "No data fetched";
    const char* detail = service_configured_ ? "Streaming live capitalization"
                                             : "Guest session: configure API URL in Settings to stream market cap";
    return pui::into_any_element(pui::div()
                                     .id("market-cap-empty")
                                     .flex_1()
                                     .min_h(px(0))
                                     .flex()
                                     .flex_col()
                                     .items_center()
                                     .justify_center()
                                     .gap(rems(0.25f))
                                     .p_x(rems(0.5f))
                                     .text_center()
                                     .child(pui::div().text_sm().font_weight(500).text_color(c.foreground).child(title))
                                     .child(pui::div().text_xs().text_color(c.muted_foreground.opacity(0.6f)).child(detail)));
}

pui::AnyElement MarketCapPanel::table(const std::vector<MarketCapAsset>& shown, const pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    // The limits of 280 and 380 px are repeated in render_rows(). Change them in both places, or
    // the cells no longer stand under their titles.
    const bool wide = width >= 380;
    auto head = table_line()
                    .id("market-cap-table-head")
                    .bg(c.table_head)
                    .border_b()
                    .border_color(c.border)
                    .text_size(px(10))
                    .font_weight(700)
                    .text_color(c.muted_foreground)
                    .child(cell(kRankWidth).child("#"))
                    .child(cell(width < 280 ? 80 : 110).child("ASSET"))
                    .child(pui::div().flex_1().min_w(px(0)).child("PRICE"))
                    .child(cell(kChangeWidth).text_right().child("24H %"));
    if (wide)
        head.child(cell(kVolumeWidth).text_right().child("24H VOL"))
            .child(cell(kMarketCapWidth).text_right().child("MARKET CAP"));
    // The head sits outside the scrolling element, so the titles stay in view while the rows move.
    // The zero minimum heights let the list shrink to the pane and scroll instead of growing past
    // it.
    return pui::into_any_element(pui::div()
                                     .flex_1()
                                     .min_h(px(0))
                                     .flex()
                                     .flex_col()
                                     .child(std::move(head))
                                     .child(pui::div()
                                                .id("market-cap-table-scroll")
                                                .flex_1()
                                                .min_h(px(0))
                                                .overflow_y_scroll()
                                                .flex()
                                                .flex_col()
                                                .children(render_rows(shown, app))));
}

// Builds one line per asset in the order given, with the same cells in the same order as the head
// in table().
std::vector<pui::AnyElement> MarketCapPanel::render_rows(const std::vector<MarketCapAsset>& shown, const pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    // From 280 px the asset cell is 110 px wide and has the full name under the symbol; below that
    // it is 80 px with the symbol alone.
    const bool named = width >= 280;
    const bool wide = width >= 380;
    std::vector<pui::AnyElement> rows;
    rows.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& asset = shown[i];
        // Worked out once, so the text and the colour of the change cell come from the same
        // number.
        const double change = change_value(asset);
        auto name =
            pui::div().flex().flex_col().min_w(px(0)).child(pui::div().text_size(px(11)).font_weight(700).child(asset.symbol));
        if (named) name.child(pui::div().text_size(px(10)).text_color(c.muted_foreground).truncate().child(asset.name));
        // Ids are built from the asset's id and not from its position, so a row keeps its identity
        // when the order changes. They must be unique within the list.
        auto row = table_line()
                       .id(fmt::format("market-row-{}", asset.id))
                       .bg(i % 2 == 0 ? c.table : c.table_even)
                       .text_color(c.foreground)
                       .child(cell(kRankWidth).text_size(px(10)).text_color(c.muted_foreground).child(asset.rank))
                       .child(cell(named ? 110 : 80).child(std::move(name)))
                       .child(pui::div().flex_1().min_w(px(0)).text_size(px(11)).font_weight(700).child(
                           format_market_cap_price(data::figure_value(asset.price_usd))))
                       .child(cell(kChangeWidth)
                                  .id(fmt::format("market-change-{}", asset.id))
                                  .text_right()
                                  .text_size(px(10.5f))
                                  .font_weight(700)
                                  .text_color(change_is_loss(change) ? c.bearish : c.bullish)
                                  .child(format_change_percent(change)));
        // Added in the same order as the two extra titles in table().
        if (wide)
            row.child(cell(kVolumeWidth)
                          .text_right()
                          .text_size(px(10))
                          .text_color(c.muted_foreground)
                          .child(data::format_usd_compact(data::figure_value(asset.volume_usd_24hr))))
                .child(cell(kMarketCapWidth)
                           .text_right()
                           .text_size(px(10.5f))
                           .font_weight(600)
                           .child(data::format_usd_compact(data::market_cap_size_key(asset))));
        rows.push_back(pui::into_any_element(std::move(row)));
    }
    return rows;
}

// Sets the size before the feed starts, so the first draw already has the right layout. This is
// the place that starts the stream, once per panel.
pui::Entity<MarketCapPanel> create_market_cap_panel(pui::App& app, float width, float height) {
    auto panel = app.new_entity<MarketCapPanel>([](pui::Context<MarketCapPanel>& cx) { return MarketCapPanel(cx); });
    panel.update(app, [&](MarketCapPanel& p, pui::Context<MarketCapPanel>&) {
        p.set_size(width, height);
        p.start_feed();
    });
    return panel;
}

void register_market_cap_pane(PaneModuleRegistry& registry) {
    registry.add({.name = "marketcap",
                  .types = {"marketcap"},
                  .create = [](const PaneModuleContext& context, pui::App& app) -> pui::AnyView {
                      return create_market_cap_panel(app, context.width, context.height);
                  },
                  .resize =
                      [](PanelRecord& record, pui::App& app) {
                          // The result is used without a test, so the record's view has to be one
                          // that `create` above has made.
                          record.view.downcast<MarketCapPanel>()->update(
                              app, [&](MarketCapPanel& panel, pui::Context<MarketCapPanel>&) {
                                  panel.set_size(record.width, record.height);
                              });
                      }});
}

}  // namespace orvane::ui
