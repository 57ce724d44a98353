/*
 * Describes four market panes to the pane registry, each as an entry of names and functions the
 * registry's user can call without knowing the panel's type. An entry's create builds the panel
 * from the pane's context and returns it as a type-erased view. Its later functions get the record
 * holding that view, cast it back to the panel type and act on the panel. The order book and the
 * tape also name a kind of stream, and their create reads it from the context, so the stream has
 * to be there first.
 */
#include "src/components/ui/market_panels/market_panes.hpp"

#include "src/components/ui/market_panels/order_book_panel.hpp"
#include "src/components/ui/market_panels/tape_panel.hpp"
#include "src/components/ui/market_panels/ticker_panel.hpp"
#include "src/components/ui/market_panels/watchlist_panel.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// Panel must be the type that the same entry's create returned: the result of the downcast is
// dereferenced without a check. Each entry therefore uses one panel type throughout.
template <typename Panel>
pui::Entity<Panel> panel_of(const PanelRecord& record) {
    return *record.view.downcast<Panel>();
}

// Exchange and symbol stay two elements instead of one joined text, so that "ab" with "c" and "a"
// with "bc" give different keys.
std::vector<std::string> market_key(const PaneModuleContext& c) { return {c.exchange, c.symbol}; }

// The ticker names no stream kind; its create passes on the services instead, which must be set
// since the pointer is dereferenced. The resize function takes the size from the record, so the
// record must hold the new size before it is called.
PaneModuleEntry ticker_entry() {
    return {.name = "ticker",
            .types = {"ticker"},
            .reuse_key = market_key,
            .create = [](const PaneModuleContext& c, pui::App& app) -> pui::AnyView {
                return create_ticker_panel(c.exchange, c.symbol, c.width, c.height, *c.services, app);
            },
            .resize =
                [](PanelRecord& record, pui::App& app) {
                    panel_of<TickerPanel>(record).update(app,
                                                         [&](TickerPanel& p, auto&) { p.set_size(record.width, record.height); });
                },
            .snapshot_array = "tickers",
            .snapshot_type = "tick",
            .snapshot = [](const PanelRecord& record,
                           pui::App& app) { return panel_of<TickerPanel>(record).read(app).snapshot_json(); }};
}

PaneModuleEntry order_book_entry() {
    return {.name = "orderbook",
            .types = {"orderbook"},
            .stream = PaneStreamKind::Book,
            .reuse_key = market_key,
            .create = [](const PaneModuleContext& c, pui::App& app) -> pui::AnyView {
                // Needs both the stream and its book to be set, as both are dereferenced. The
                // panel receives the stream object as well as the book inside it, and the stream's
                // base address.
                auto panel = app.new_entity<OrderBookPanel>([&](pui::Context<OrderBookPanel>& cx) {
                    return OrderBookPanel(*c.stream->book, c.stream, c.exchange + " " + c.symbol, c.stream->config.base_url, cx);
                });
                // The constructor takes no size, so it is given here, before the view is returned
                // and can be drawn.
                panel.update(app, [&](OrderBookPanel& p, auto&) { p.set_size(c.width, c.height); });
                return panel;
            },
            .resize =
                [](PanelRecord& record, pui::App& app) {
                    panel_of<OrderBookPanel>(record).update(
                        app, [&](OrderBookPanel& p, auto&) { p.set_size(record.width, record.height); });
                },
            .snapshot_array = "order_books",
            .snapshot_type = "orderbook",
            .snapshot = [](const PanelRecord& record,
                           pui::App& app) { return panel_of<OrderBookPanel>(record).read(app).snapshot_json(); }};
}

// Two type names lead to this one pane, "trades" and "tape". It is also the one entry here with an
// update function, because the sound permission can change while the panel lives.
PaneModuleEntry tape_entry() {
    return {
        .name = "tape",
        .types = {"trades", "tape"},
        .stream = PaneStreamKind::Trades,
        .reuse_key = market_key,
        .create = [](const PaneModuleContext& c, pui::App& app) -> pui::AnyView {
            return app.new_entity<TapePanel>([&](pui::Context<TapePanel>& cx) {
                // The size and the sound permission are set on the local panel before it is moved
                // into its entity, so it starts out with both and needs no update afterwards.
                auto panel =
                    TapePanel(fmt::format("{} {} Trades", c.exchange, c.symbol), *c.stream->ticks, c.stream->config.base_url, cx);
                panel.set_size(c.width, c.height);
                panel.set_sound_allowed(c.sound_enabled);
                return panel;
            });
        },
        .update =
            [](PanelRecord& record, const PaneModuleContext& c, pui::App& app) {
                // Passes on the sound permission alone. The exchange, the symbol and the stream
                // stay those of creation, so a change of market is not carried out by this
                // function.
                panel_of<TapePanel>(record).update(app, [&](TapePanel& p, auto&) { p.set_sound_allowed(c.sound_enabled); });
            },
        .resize =
            [](PanelRecord& record, pui::App& app) {
                panel_of<TapePanel>(record).update(app, [&](TapePanel& p, auto&) { p.set_size(record.width, record.height); });
            },
        .snapshot_array = "tape",
        .snapshot_type = "tape",
        .snapshot = [](const PanelRecord& record, pui::App& app) { return panel_of<TapePanel>(record).read(app).pane_state(); }};
}

// The market a watchlist pane's configuration names with texts under both "exchange" and "symbol".
std::optional<WatchlistMarket> configured_market(const PaneModuleContext& c) {
    // The configuration is optional, and a value other than an object gives a null here as well;
    // both cases end as "no market".
    const auto* object = c.config ? c.config->as_object() : nullptr;
    if (!object) return std::nullopt;
    const auto* exchange = object->find("exchange");
    const auto* symbol = object->find("symbol");
    // All or nothing: an exchange without a symbol, or a symbol given as a number, yields no
    // market instead of half of one. Empty texts do pass, as only the presence and the type are
    // tested.
    if (!exchange || !symbol || !exchange->as_string() || !symbol->as_string()) return std::nullopt;
    return WatchlistMarket{*exchange->as_string(), *symbol->as_string()};
}

// Unlike the other three, this entry takes its market from the pane's configuration and not from
// the context's exchange and symbol, and it supplies no snapshot.
PaneModuleEntry watchlist_entry() {
    return {.name = "watchlist",
            .types = {"watchlist"},
            .reuse_key =
                [](const PaneModuleContext& c) {
                    // The key is read through the same function as the market in create, so the
                    // two cannot disagree. Watchlists without a configured market all give the
                    // same empty key.
                    auto market = configured_market(c);
                    return market ? std::vector{market->first, market->second} : std::vector<std::string>{};
                },
            .create = [](const PaneModuleContext& c, pui::App& app) -> pui::AnyView {
                return app.new_entity<WatchlistPanel>([&](pui::Context<WatchlistPanel>& cx) {
                    // An absent market is passed on as an empty optional, so the panel is made
                    // either way. The services pointer is dereferenced and must be set.
                    auto panel = WatchlistPanel(configured_market(c), {data::GatewayRegistry::global(), *c.services}, cx);
                    panel.set_size(c.width, c.height);
                    return panel;
                });
            },
            .resize =
                [](PanelRecord& record, pui::App& app) {
                    panel_of<WatchlistPanel>(record).update(
                        app, [&](WatchlistPanel& p, auto&) { p.set_size(record.width, record.height); });
                }};
}

}  // namespace

// Builds the entries afresh on each call. Their functions capture nothing and work from their
// arguments, so the registry can keep them for as long as it likes.
void register_market_panes(PaneModuleRegistry& registry) {
    registry.add(ticker_entry());
    registry.add(order_book_entry());
    registry.add(tape_entry());
    registry.add(watchlist_entry());
}

}  // namespace orvane::ui
