#include "src/components/ui/trade_desk/execution_panel.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/runtime_join.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/ui/pane_grid/market_choice.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/market_kinds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::MarketKind;
using data::OrderSide;
using data::OrderType;
using data::TradeMode;
using quenril::input::InputEvent;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kBalanceRefreshSeconds = 29;  // whole seconds that must have passed, exclusive

bool usable(double v) { return v > 0.0 && std::isfinite(v); }

std::string market_label(MarketKind kind) { return platform::text::ascii_upper(market_kind_text(kind)); }

// Halves away from zero, as the chips round.
double round_half_away(double v) { return std::round(v); }

}  // namespace

// ---- services ---------------------------------------------------------------------------------

DeskServices DeskServices::program() {
    DeskServices services;
    services.credentials = data::ApiCredentialStore::global();
    services.balance = data::default_balance_fetch_context();
    services.symbols = [](std::string_view exchange) { return data::GatewayRegistry::global()->symbols(exchange); };
    services.config_sink = home_pane_config_sink();
    return services;
}

DeskCredentialFigures read_credential_figures(data::ApiCredentialStore& store, std::string_view exchange) {
    DeskCredentialFigures figures;
    if (auto found = store.find_for_exchange(exchange)) figures.has_key = !platform::text::trim(found->api_key).empty();
    const auto listed = store.for_exchange(exchange);
    if (!listed.empty()) {
        figures.testnet = listed.front().is_testnet;
        figures.key_label = listed.front().label;
        figures.account_label = listed.front().label;
    }
    return figures;
}

// ---- construction and the desk task -----------------------------------------------------------

namespace {

pui::Task<void> desk_loop(pui::WeakEntity<ExecutionPanel> self, pui::AsyncApp cx) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (;;) {
        co_await cx.foreground_executor().tick(kPollInterval);
        const auto stepped = self.update(cx, [&](ExecutionPanel& desk, ExecutionPanel::Cx& dcx) {
            const std::uint64_t ticks = desk.tick_feed ? desk.tick_feed->tick_count() : 0;
            const std::uint64_t revision = desk.store_revision();
            const bool changed = !seen || seen->first != ticks || seen->second != revision;
            seen = std::pair{ticks, revision};
            desk.poll_tick(changed, dcx);
        });
        if (!stepped) co_return;
    }
}

}  // namespace

ExecutionPanel::ExecutionPanel(DeskOptions options, DeskServices services, Cx& cx)
    : exchange(std::move(options.exchange)),
      symbol(std::move(options.symbol)),
      pane_id(std::move(options.pane_id)),
      tick_feed(std::move(options.tick_feed)),
      mode(options.live_mode ? TradeMode::LIVE : TradeMode::PAPER),
      market_kind(options.market_kind),
      pane_width(std::max(options.width, 10.0f)),
      pane_height(std::max(options.height, 10.0f)),
      services_(std::move(services)) {
    if (!services_.credentials) services_.credentials = data::ApiCredentialStore::global();
    if (!services_.balance.credentials) services_.balance.credentials = services_.credentials;
    if (market_kind == MarketKind::SPOT) leverage = 1;
    take_price();
    poll_task_ = cx.spawn(desk_loop);
    refresh_credential_figures(cx);
}

pui::Entity<ExecutionPanel> ExecutionPanel::create(pui::App& app, DeskOptions options, DeskServices services) {
    return app.new_entity<ExecutionPanel>([&](Cx& cx) { return ExecutionPanel(std::move(options), std::move(services), cx); });
}

std::uint64_t ExecutionPanel::store_revision() const { return store().lock()->revision(); }

void ExecutionPanel::sync_pane(float width, float height, std::optional<std::string> new_pane_id, std::string new_exchange,
                               Cx& cx) {
    width = std::max(width, 10.0f);
    height = std::max(height, 10.0f);
    pane_id = std::move(new_pane_id);
    const bool exchange_changed = new_exchange != exchange;
    exchange = std::move(new_exchange);
    if (exchange_changed) refresh_credential_figures(cx);
    if (std::abs(width - pane_width) >= 0.5f || std::abs(height - pane_height) >= 0.5f) {
        pane_width = width;
        pane_height = height;
        redraw(cx);
    }
}

void ExecutionPanel::refresh_credential_figures(Cx& cx) {
    // Taken before the read: a save while it runs moves the counter past it and reads again.
    credential_revision_ = services_.credentials->revision();
    credential_task_ = cx.spawn([store = services_.credentials, exchange = exchange](pui::WeakEntity<ExecutionPanel> self,
                                                                                     pui::AsyncApp acx) -> pui::Task<void> {
        auto job = data::spawn_credential_read(
            store, [exchange](data::ApiCredentialStore& credentials) { return read_credential_figures(credentials, exchange); });
        auto joined = pui::join_on_ui(acx.foreground_executor(), std::move(job));
        auto figures = co_await joined;
        if (!figures) co_return;
        (void)self.update(acx, [&](ExecutionPanel& desk, Cx& dcx) {
            if (desk.credential_figures == *figures) return;
            desk.credential_figures = std::move(*figures);
            desk.redraw(dcx);
        });
    });
}

// ---- prices and amounts ------------------------------------------------------------------------

std::optional<double> ExecutionPanel::current_price() const {
    if (tick_feed) {
        // The pane grid replaces the feed after a symbol change; until then the old symbol's
        // ticks are not this desk's prices.
        if (auto tick = tick_feed->latest(); tick && usable(tick->price) && data::symbols_match(tick->symbol, symbol)) {
            return tick->price;
        }
    }
    return store().lock()->last_price(symbol);
}

double ExecutionPanel::max_order_amount(TradeMode book) const {
    if (!spot_sell()) return store().lock()->cash(book);
    const double at = sizing_price(current_price()).value_or(0.0);
    const double held = store().lock()->spot_available(book, symbol);
    return std::max(0.0, at * held);
}

double ExecutionPanel::amount_ceiling() const {
    const double cap = max_order_amount(mode);
    return spot_sell() ? cap : std::max(cap, 10.0);
}

// ---- the desk task -----------------------------------------------------------------------------

void ExecutionPanel::take_price() {
    const auto p = current_price();
    if (p && price) price_direction = *p > *price ? 1 : (*p < *price ? -1 : price_direction);
    price = p;
}

void ExecutionPanel::redraw(Cx& cx) {
    // A Size field the trader came into holds the quantity it shows, at the price it shows it at.
    hold_shown_quantity(cx);
    take_price();
    // A LIMIT desk without a limit price (the tab taken before any price, or a symbol switch)
    // takes the one typed into its field, else the market's it shows: an order placed before the
    // next frame goes in at the price the field shows, never at the old market's.
    // The field shows that price, the trader in it or not, unless its text is theirs (cleared to
    // type another: the order is then refused until it reads).
    if (order_type == OrderType::LIMIT && !limit_price) {
        limit_price = typed_limit_price(cx);
        if (!limit_price && price) {
            limit_price = price;
            if (!limit_price_input || limit_price_input->read(cx.app()).value() == written_limit_price_) {
                rewrite_fields(kLimitPriceField);
            }
        }
    }
    // The trader's quantity holds through the market's moves, and one typed before any price is
    // sized at the first: the amount is what follows. In the amount field the amount leads: one
    // sized there at the first price is written into it, the trader in it or not.
    const double before = amount;
    size_held_quantity();
    if (amount_editing && held_quantity_ && sizing_price()) {
        release_quantity();
        if (amount != before) rewrite_fields(kAmountField);
    }
    sync_inputs_ahead(cx);
    cx.notify();
}

void ExecutionPanel::poll_tick(bool changed, Cx& cx) {
    const auto p = current_price();
    if (p) store().lock()->update_price(symbol, *p);
    if (services_.credentials->revision() != credential_revision_) refresh_credential_figures(cx);
    if (mode == TradeMode::LIVE) {
        const auto now = cx.foreground_executor().dispatcher().now();
        if (!balance_requested_at ||
            std::chrono::duration_cast<std::chrono::seconds>(now - *balance_requested_at).count() > kBalanceRefreshSeconds) {
            refresh_live_balance(cx);
        }
    }
    if (changed) redraw(cx);
}

// ---- live balance ------------------------------------------------------------------------------

void ExecutionPanel::refresh_live_balance(Cx& cx) {
    if (mode != TradeMode::LIVE || balance_syncing) return;
    std::string for_exchange = exchange;
    std::string for_asset = data::quote_asset(symbol);
    const MarketKind for_kind = market_kind;
    balance_syncing = true;
    balance_requested_at = cx.foreground_executor().dispatcher().now();

    auto job = data::spawn_exchange_balance_fetch(for_exchange, for_asset, for_kind, services_.balance);
    std::erase_if(balance_tasks_, [](const pui::Task<void>& t) { return t.is_idle() || t.is_ready(); });
    balance_tasks_.push_back(cx.spawn([job = std::move(job), for_exchange = std::move(for_exchange),
                                       for_asset = std::move(for_asset), for_kind](pui::WeakEntity<ExecutionPanel> self,
                                                                                   pui::AsyncApp acx) mutable -> pui::Task<void> {
        auto joined = pui::join_on_ui(acx.foreground_executor(), std::move(job));
        auto answer = co_await joined;
        const data::BalanceResult result =
            answer ? std::move(*answer) : data::BalanceResult(tl::unexpected(std::string("Live balance request was cancelled")));
        (void)self.update(
            acx, [&](ExecutionPanel& desk, Cx& dcx) { desk.on_live_balance(result, for_exchange, for_asset, for_kind, dcx); });
    }));
}

void ExecutionPanel::on_live_balance(const data::BalanceResult& result, const std::string& for_exchange,
                                     const std::string& for_asset, MarketKind for_kind, Cx& cx) {
    if (exchange != for_exchange || data::quote_asset(symbol) != for_asset || market_kind != for_kind) {
        balance_syncing = false;  // stale: the desk moved on while it ran
        return;
    }
    balance_syncing = false;
    if (result) {
        live_balance = *result;
        balance_error.reset();
        store().lock()->set_live_cash_from_balance(*result);
    } else {
        if (balance_error != result.error() && !toast) {
            toast = fmt::format("LIVE BALANCE: {}", result.error());
            toast_is_error = true;
        }
        balance_error = result.error();
    }
    redraw(cx);
}

// ---- orders ------------------------------------------------------------------------------------

void ExecutionPanel::show_toast(std::string text, bool is_error, Cx& cx) {
    toast = std::move(text);
    toast_is_error = is_error;
    redraw(cx);
}

std::pair<std::string_view, std::string> ExecutionPanel::live_account() const {
    const DeskCredentialFigures figures = credential_figures.value_or(DeskCredentialFigures{});
    return {figures.testnet ? " [TESTNET]" : "", figures.account_label};
}

void ExecutionPanel::submit_order(Cx& cx) {
    if (mode == TradeMode::LIVE && !(credential_figures && credential_figures->has_key)) {
        return show_toast(fmt::format("LIVE ORDER BLOCKED: No API key for exchange '{}'. Add API credentials in "
                                      "Settings -> API Keys to enable live execution.",
                                      platform::text::ascii_upper(exchange)),
                          true, cx);
    }
    // The order is sized at the price the desk shows: a market's first price that reached the
    // store since the last poll is not shown yet, and waits for the frame that shows it.
    const auto p = current_price();
    if (!p || !price) return show_toast("Awaiting live market price feed...", true, cx);

    double execution_price = *p;
    if (order_type == OrderType::LIMIT) {
        // The order goes in at the price the field shows: text of the trader's that does not
        // read (cleared, "abc", "0") is no limit, whatever limit the desk held before.
        if (limit_price_input && limit_price_input->read(cx.app()).value() != written_limit_price_) {
            const auto typed = parse_desk_number(limit_price_input->read(cx.app()).value());
            if (!typed) return show_toast("Please specify a valid limit price for the limit order.", true, cx);
            limit_price = typed;
        }
        if (!limit_price) return show_toast("Please specify a valid limit price for the limit order.", true, cx);
        if (!usable(*limit_price)) return show_toast("Limit price must be greater than 0.", true, cx);
        execution_price = *limit_price;
    }
    if (!usable(execution_price)) return show_toast("Invalid order execution price.", true, cx);

    // The trader's quantity, which the Size field shows, is the order's at whatever price it goes
    // in at: one that costs more than the amount's ceiling is the store's to refuse, never put in
    // smaller than the field shows.
    const auto held = shown_held_quantity(cx);
    const double quantity = held ? *held : amount / execution_price;
    const double margin = held ? *held * execution_price / sizing_leverage() : amount;
    const bool is_limit = order_type == OrderType::LIMIT;
    const auto type = is_limit ? OrderType::LIMIT : OrderType::MARKET;
    auto placed = spot_sell()
                      ? store().lock()->place_spot_sell(mode, symbol, type, execution_price, quantity)
                      : store().lock()->place_order(mode, market_kind, symbol, side, type, execution_price, margin, leverage);
    const std::string_view book = data::trade_mode_label(mode);
    if (!placed) return show_toast(fmt::format("[{} · {}] {}", book, market_label(market_kind), placed.error()), true, cx);

    std::string book_label = "🛡 PAPER";
    if (mode == TradeMode::LIVE) {
        const auto [testnet, account] = live_account();
        book_label = fmt::format("⚡ LIVE{} ({})", testnet, account);
    }
    const std::string_view side_label =
        side == OrderSide::BUY ? "BUY / LONG" : (market_kind == MarketKind::SPOT ? "SELL" : "SELL / SHORT");
    show_toast(fmt::format("{} [{}] {}: {} {} {} {} @ ${} (Notional: {})", book_label, market_label(market_kind), placed->status,
                           is_limit ? "LIMIT" : "MARKET", side_label, format_trade_quantity(placed->quantity), base_asset(symbol),
                           format_desk_price(execution_price), platform::text::figure_text("${}", placed->notional, 2)),
               false, cx);
}

void ExecutionPanel::reset_account(Cx& cx) {
    store().lock()->reset_book(mode);
    if (mode == TradeMode::PAPER) return show_toast("Virtual paper balance reset to $100,000.00 USDT.", false, cx);
    show_toast("Live trading desk reset: simulated live positions and orders cleared.", false, cx);
    refresh_live_balance(cx);
}

// ---- mode, symbol, market ----------------------------------------------------------------------

void ExecutionPanel::write_pane_config(std::string key, platform::json::Value value, Cx& cx) {
    if (!pane_id || !services_.config_sink) return;
    // After this update: the home page changes the grid, which may be drawing this desk.
    cx.defer([sink = services_.config_sink, id = *pane_id, key = std::move(key), value = std::move(value)](ExecutionPanel&,
                                                                                                           Cx& dcx) mutable {
        platform::json::Object patch;
        patch.insert(std::move(key), std::move(value));
        sink(id, std::move(patch), dcx.app());
    });
}

void ExecutionPanel::on_mode_toggle(Cx& cx) {
    mode = mode == TradeMode::PAPER ? TradeMode::LIVE : TradeMode::PAPER;
    if (mode == TradeMode::LIVE) {
        if (credential_figures && credential_figures->has_key) {
            const auto [testnet, account] = live_account();
            show_toast(fmt::format("Switched to LIVE API Execution Mode{} (Account: {})", testnet, account), false, cx);
        } else {
            show_toast(fmt::format("Switched to LIVE Mode (WARNING: No API key for {}. Go to Settings -> API Keys)",
                                   platform::text::ascii_upper(exchange)),
                       true, cx);
        }
        refresh_live_balance(cx);
    } else {
        show_toast("Switched to VIRTUAL PAPER Simulation Mode (Risk-Free)", false, cx);
    }
    refresh_credential_figures(cx);
    write_pane_config("live_mode", platform::json::Value(mode == TradeMode::LIVE), cx);
}

void ExecutionPanel::set_symbol(std::string new_symbol, Cx& cx) {
    const std::string old_quote = data::quote_asset(symbol);
    symbol = std::move(new_symbol);
    limit_price.reset();
    disown_limit_text(cx);
    // The new market's price and quantity replace the old one's, in a field being edited too; a
    // quantity of the old market's asset is none of the new one's.
    rewrite_fields(kLimitPriceField | kQuantityField);
    release_quantity();
    if (spot_sell() && !(store().lock()->spot_available(mode, symbol) > 0.0)) side = OrderSide::BUY;
    if (mode == TradeMode::LIVE && data::quote_asset(symbol) != old_quote) {
        live_balance.reset();
        balance_syncing = false;
        refresh_live_balance(cx);
    }
    write_pane_config("symbol", platform::json::Value(symbol), cx);
    // The old market's price is not this one's, nor a move from it: the new market's is taken now.
    price.reset();
    price_direction = 0;
    redraw(cx);
}

std::optional<std::string> ExecutionPanel::symbol_for_market_kind(MarketKind kind) const {
    if (!services_.symbols) return std::nullopt;
    const auto list = services_.symbols(exchange);
    const auto current =
        std::find_if(list.begin(), list.end(), [&](const data::SymbolInfo& s) { return data::symbols_match(s.symbol, symbol); });
    if (current == list.end() || data::parse_market_type(current->type) == kind) return std::nullopt;
    const auto other = std::find_if(list.begin(), list.end(),
                                    [&](const data::SymbolInfo& s) { return data::parse_market_type(s.type) == kind; });
    if (other == list.end()) return std::nullopt;
    return other->symbol;
}

void ExecutionPanel::persist_market_kind(Cx& cx) {
    write_pane_config("market_type", platform::json::Value(std::string(market_kind_text(market_kind))), cx);
}

// ---- buttons and tabs --------------------------------------------------------------------------

void ExecutionPanel::on_market_tab(Cx& cx) {
    order_type = OrderType::MARKET;
    redraw(cx);
}

void ExecutionPanel::on_limit_tab(Cx& cx) {
    order_type = OrderType::LIMIT;
    if (auto typed = typed_limit_price(cx)) limit_price = typed;
    if (!limit_price) limit_price = current_price();
    redraw(cx);
}

void ExecutionPanel::on_last_price_pill(Cx& cx) {
    const auto p = current_price();
    if (!p) return;
    limit_price = p;
    disown_limit_text(cx);
    rewrite_fields(kLimitPriceField);
    redraw(cx);
}

void ExecutionPanel::on_buy_click(Cx& cx) {
    side = OrderSide::BUY;
    submit_order(cx);
}

void ExecutionPanel::on_sell_click(Cx& cx) {
    side = OrderSide::SELL;
    if (market_kind == MarketKind::SPOT) {
        // A quantity above the holdings is lowered to them, and the Size field shows what is sold.
        if (const auto held = shown_held_quantity(cx)) {
            const double available = store().lock()->spot_available(mode, symbol);
            if (available > 0.0 && *held > available) {
                held_quantity_ = available;
                rewrite_fields(kQuantityField);
                redraw(cx);
                if (!quantity_typed_) amount_before_hold_ = amount;  // lowered for good, as the amount is
            }
        }
        const double most = max_order_amount(mode);
        if (most > 0.0 && amount > most) amount = most;
    }
    submit_order(cx);
}

void ExecutionPanel::on_dismiss_toast(Cx& cx) {
    toast.reset();
    redraw(cx);
}

void ExecutionPanel::on_reset_click(Cx& cx) { reset_account(cx); }

// ---- chips -------------------------------------------------------------------------------------

void ExecutionPanel::on_leverage_chip(std::uint32_t value, Cx& cx) {
    release_quantity();
    leverage = value;
    // The Size field follows the amount until the trader types in it again, in it or not.
    quantity_editing = false;
    rewrite_fields(kQuantityField);
    redraw(cx);
}

void ExecutionPanel::on_amount_chip(double value, Cx& cx) {
    release_quantity();
    amount = value;
    quantity_editing = false;
    rewrite_fields(kAmountField | kQuantityField);
    redraw(cx);
}

void ExecutionPanel::on_step_chip(double step, Cx& cx) {
    release_quantity();
    const double floor = spot_sell() ? 0.0 : 10.0;
    const double ceiling = std::max(amount_ceiling(), floor);
    const double candidate = std::max(amount + step, floor);
    amount = round_half_away(std::min(ceiling, candidate) * 100.0) / 100.0;
    quantity_editing = false;
    rewrite_fields(kAmountField | kQuantityField);
    redraw(cx);
}

void ExecutionPanel::on_size_percent_chip(double fraction, Cx& cx) {
    release_quantity();
    const double floor = spot_sell() ? 0.0 : 10.0;
    const double ceiling = amount_ceiling();
    double target = fraction * ceiling;
    target = target >= 100.0 ? round_half_away(target / 25.0) * 25.0 : round_half_away(target * 10.0) / 10.0;
    amount = std::min(std::max(target, floor), std::max(ceiling, floor));
    quantity_editing = false;
    rewrite_fields(kAmountField | kQuantityField);
    redraw(cx);
}

void ExecutionPanel::on_market_kind_chip(MarketKind kind, Cx& cx) {
    if (kind == market_kind) return;
    market_kind = kind;
    if (kind == MarketKind::SPOT) {
        leverage = 1;
        side = OrderSide::BUY;
        release_quantity();
        rewrite_fields(kQuantityField);
    }
    live_balance.reset();
    balance_error.reset();
    balance_syncing = false;
    if (auto other = symbol_for_market_kind(kind)) set_symbol(std::move(*other), cx);
    persist_market_kind(cx);
    if (mode == TradeMode::LIVE) refresh_live_balance(cx);
    redraw(cx);
}

// ---- text fields -------------------------------------------------------------------------------

std::optional<double> ExecutionPanel::typed_limit_price(Cx& cx) const {
    if (!limit_price_input) return std::nullopt;
    const std::string text = limit_price_input->read(cx.app()).value();
    if (text == written_limit_price_) return std::nullopt;
    const auto v = parse_desk_number(text);
    if (!v || !usable(*v)) return std::nullopt;
    return v;
}

void ExecutionPanel::disown_limit_text(Cx& cx) {
    if (limit_price_input) written_limit_price_ = limit_price_input->read(cx.app()).value();
}

const std::string& ExecutionPanel::written_text(FieldKind kind) const {
    return kind == FieldKind::Amount ? written_amount_ : kind == FieldKind::Quantity ? written_quantity_ : written_limit_price_;
}

bool ExecutionPanel::take_field_value(const InputEntity& field, FieldKind kind, Cx& cx) {
    const std::string text = field.read(cx.app()).value();
    if (text == written_text(kind)) return false;  // the desk's own rewrite
    // The trader's text in the field replaces a write an action still owed it.
    rewrite_ &= static_cast<std::uint8_t>(~(kind == FieldKind::Amount     ? kAmountField
                                            : kind == FieldKind::Quantity ? kQuantityField
                                                                          : kLimitPriceField));
    if (kind == FieldKind::LimitPrice) {
        const auto v = typed_limit_price(cx);
        if (!v) return false;
        limit_price = v;
        return true;
    }
    const auto v = kind == FieldKind::Amount ? parse_desk_number(text) : parse_field_number(text);
    if (!v || !(*v >= 0.0) || !std::isfinite(*v)) return false;
    if (kind == FieldKind::Amount) {
        release_quantity();
        amount = std::min(*v, amount_ceiling());
        return true;
    }
    // Sized by `redraw`, at the price it takes (without one yet, at the first that comes), and
    // never cut to the cash: an order that costs more is the store's to refuse, whole. One too
    // large to cost a finite amount reads as no quantity.
    if (const auto at = sizing_price(); at && !std::isfinite(*v * *at / sizing_leverage())) return false;
    held_quantity_ = *v;
    quantity_typed_ = true;
    return true;
}

std::optional<double> ExecutionPanel::sizing_price(std::optional<double> market) const {
    const std::optional<double> at = order_type == OrderType::LIMIT && limit_price ? limit_price : market;
    if (!at || !(*at > 0.0)) return std::nullopt;
    return at;
}

void ExecutionPanel::hold_shown_quantity(Cx& cx) {
    if (held_quantity_ || !quantity_editing || amount_editing) return;
    const auto at = sizing_price();
    if (!at) return;
    // Only while it shows the amount's quantity: an empty field (no price when the trader came
    // in) or other text holds nothing.
    const double shown = sizing_leverage() * amount / *at;
    if (!size_field_shows(shown, cx)) return;
    held_quantity_ = shown;
    amount_before_hold_ = amount;
}

void ExecutionPanel::size_held_quantity() {
    const auto at = sizing_price();
    if (!held_quantity_ || !at) return;
    const double sized = *held_quantity_ * *at / sizing_leverage();
    if (!std::isfinite(sized)) return release_quantity();  // typed before a price it overflows at
    amount = sized;
}

void ExecutionPanel::release_quantity() {
    // The amount field shows the amount given back, the trader just gone into it too.
    if (held_quantity_ && !quantity_typed_ && amount != amount_before_hold_) {
        amount = amount_before_hold_;
        rewrite_fields(kAmountField);
    }
    held_quantity_.reset();
    quantity_typed_ = false;
}

bool ExecutionPanel::size_field_shows(double quantity, Cx& cx) const {
    if (!quantity_input) return false;
    // The trader's own text, or the desk's in its rounding.
    return reads_as_trade_quantity(quantity_input->read(cx.app()).value(), quantity);
}

std::optional<double> ExecutionPanel::shown_held_quantity(Cx& cx) const {
    if (!held_quantity_ || !size_field_shows(*held_quantity_, cx)) return std::nullopt;
    return held_quantity_;
}

void ExecutionPanel::on_field_event(const InputEvent& event, const std::optional<InputEntity>& field, bool& editing,
                                    FieldKind kind, Cx& cx) {
    if (!field) return;
    if (event.kind == InputEvent::Kind::Focus) {
        editing = true;
        // The field the trader is in leads: the Size field holds its quantity, the amount field
        // its amount (a typed quantity without a price to size it at holds until they type one).
        if (kind == FieldKind::Quantity) hold_shown_quantity(cx);
        if (kind == FieldKind::Amount && (!quantity_typed_ || sizing_price())) release_quantity();
        return;
    }
    if (event.kind == InputEvent::Kind::Blur) {
        editing = false;
        (void)take_field_value(*field, kind, cx);
        // Left without typing: the amount leads (left for the amount field, `redraw` lets it).
        if (kind == FieldKind::Quantity && !quantity_typed_) release_quantity();
        redraw(cx);
        return;
    }
    // The trader types in the field again after a chip wrote it.
    if (field->read(cx.app()).value() != written_text(kind)) editing = true;
    if (take_field_value(*field, kind, cx)) redraw(cx);
}

void ExecutionPanel::on_amount_input_event(const InputEvent& event, Cx& cx) {
    on_field_event(event, amount_input, amount_editing, FieldKind::Amount, cx);
}

void ExecutionPanel::on_quantity_input_event(const InputEvent& event, Cx& cx) {
    on_field_event(event, quantity_input, quantity_editing, FieldKind::Quantity, cx);
}

void ExecutionPanel::on_limit_price_input_event(const InputEvent& event, Cx& cx) {
    on_field_event(event, limit_price_input, limit_price_editing, FieldKind::LimitPrice, cx);
}

}  // namespace orvane::ui
