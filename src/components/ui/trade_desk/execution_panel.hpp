// The trade desk of an execution pane: the trader picks the PAPER or LIVE book, a market kind, a
// side, a market or limit order, a leverage and an amount, and enters the order into the trade
// store, which fills or rests it; the desk shows the result on its status line (the toast).
//
// Data: prices from the pane's tick feed (only ticks of the desk's own symbol), else the store's
// last price; account figures from the trade store under its lock, read once per frame; the
// credential figures (has key, labels, testnet) are kept and read again off the UI thread when
// the desk is built, when its exchange or mode changes and when the credential store saved; in
// LIVE the cash of the LIVE book follows the exchange balance, fetched on the runtime's blocking
// pool at most every 30 s, one request at a time.
//
// A task on the UI thread's executor polls every 100 ms and repaints only when the tick count or
// the store's revision moved. A frame shows the price taken at the last poll or trader's action,
// never a newer one: a frame drawn for another view between two polls shows what the last did.
// Writes "symbol", "live_mode" and "market_type" into the pane's configuration through the sink
// it is given. UI thread only. Sections: execution_panel.cpp (state and handlers),
// execution_panel_render.cpp (the frame).
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "src/components/ui/trade_desk/desk_figures.hpp"
#include "src/data/api_management.hpp"
#include "src/data/exchange_balance.hpp"
#include "src/data/feed.hpp"
#include "src/data/market_records.hpp"
#include "src/data/trade_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

// One configuration patch for a pane, applied by the home page.
using PaneConfigSink = std::function<void(const std::string& pane_id, platform::json::Value patch, platform::ui::App& app)>;

// Where a desk's data comes from and where its writes go.
struct DeskServices {
    data::SharedTradeStore store = data::TradeStore::global();
    // None: the process's.
    std::shared_ptr<data::ApiCredentialStore> credentials;
    data::BalanceFetchContext balance;
    // The catalogue's symbols of an exchange, in catalogue order.
    std::function<std::vector<data::SymbolInfo>(std::string_view exchange)> symbols;
    PaneConfigSink config_sink;

    // The process's stores and catalogue, the exchanges' own hosts, the home page's sink.
    static DeskServices program();
};

// What the desk shows and checks of the stored keys of its exchange.
struct DeskCredentialFigures {
    bool has_key = false;            // a credential with a non-blank API key is found
    bool testnet = false;            // the exchange's first credential is a testnet one
    std::string key_label = "Direct API";
    std::string account_label = "API Key";
    bool operator==(const DeskCredentialFigures&) const = default;
};
// Opens the credential file: never on the UI thread.
DeskCredentialFigures read_credential_figures(data::ApiCredentialStore& store, std::string_view exchange);

struct DeskOptions {
    std::optional<std::string> pane_id;
    std::string exchange = "binance";
    std::string symbol = "BTC/USDT";
    std::shared_ptr<data::TickFeed> tick_feed;
    bool live_mode = false;
    data::MarketKind market_kind = data::MarketKind::FUTURES;
    float width = 400, height = 600;
};

struct ExecutionPanel {
    using Cx = platform::ui::Context<ExecutionPanel>;
    using Window = platform::ui::Window;
    using InputEntity = platform::ui::Entity<quenril::input::InputState>;

    ExecutionPanel(DeskOptions options, DeskServices services, Cx& cx);
    static platform::ui::Entity<ExecutionPanel> create(platform::ui::App& app, DeskOptions options, DeskServices services);

    // ---- state (names as the trader's actions change them) ----
    std::string exchange;
    std::string symbol;
    std::optional<std::string> pane_id;
    std::shared_ptr<data::TickFeed> tick_feed;
    data::TradeMode mode = data::TradeMode::PAPER;
    data::MarketKind market_kind = data::MarketKind::FUTURES;
    data::OrderSide side = data::OrderSide::BUY;
    data::OrderType order_type = data::OrderType::MARKET;
    std::uint32_t leverage = 10;
    double amount = 100.0;
    std::optional<double> limit_price;
    std::optional<double> price;  // the price the desk shows, as last taken (take_price)
    std::int8_t price_direction = 0;
    std::optional<std::string> toast;
    bool toast_is_error = false;
    std::optional<double> live_balance;
    bool balance_syncing = false;
    std::optional<platform::ui::TimePoint> balance_requested_at;
    std::optional<std::string> balance_error;
    std::optional<InputEntity> limit_price_input, amount_input, quantity_input;
    // The field has the keyboard focus: set when it gains it, cleared when it loses it, and
    // nothing else. A field being edited is the trader's: the desk writes into it only the value
    // of an action that sets it (a chip, the Last pill, a symbol switch), once.
    bool limit_price_editing = false, amount_editing = false, quantity_editing = false;
    float pane_width = 400, pane_height = 600;
    // None until the first read off the UI thread has come back: no key is assumed meanwhile.
    std::optional<DeskCredentialFigures> credential_figures;

    // ---- operations ----
    // The feed's newest tick of this symbol, else the store's last price.
    std::optional<double> current_price() const;
    double max_order_amount(data::TradeMode book) const;
    bool spot_sell() const { return market_kind == data::MarketKind::SPOT && side == data::OrderSide::SELL; }
    double amount_ceiling() const;
    std::uint64_t store_revision() const;
    void set_symbol(std::string new_symbol, Cx& cx);
    std::optional<std::string> symbol_for_market_kind(data::MarketKind kind) const;
    void persist_market_kind(Cx& cx);
    void submit_order(Cx& cx);
    void reset_account(Cx& cx);
    void poll_tick(bool changed, Cx& cx);
    void refresh_live_balance(Cx& cx);
    void on_live_balance(const data::BalanceResult& result, const std::string& for_exchange, const std::string& for_asset,
                         data::MarketKind for_kind, Cx& cx);
    // The pane grid's update: size (kept at least 10 each way, repainted on a change of 0.5 px or
    // more), pane id and exchange.
    void sync_pane(float width, float height, std::optional<std::string> new_pane_id, std::string new_exchange, Cx& cx);
    // Reads the credential figures again on the blocking pool.
    void refresh_credential_figures(Cx& cx);

    // ---- the trader's actions ----
    void on_mode_toggle(Cx& cx);
    void on_market_tab(Cx& cx);
    void on_limit_tab(Cx& cx);
    void on_last_price_pill(Cx& cx);
    void on_buy_click(Cx& cx);
    void on_sell_click(Cx& cx);
    void on_dismiss_toast(Cx& cx);
    void on_reset_click(Cx& cx);
    void on_leverage_chip(std::uint32_t value, Cx& cx);
    void on_amount_chip(double value, Cx& cx);
    void on_step_chip(double step, Cx& cx);
    void on_size_percent_chip(double fraction, Cx& cx);
    void on_market_kind_chip(data::MarketKind kind, Cx& cx);
    void on_amount_input_event(const quenril::input::InputEvent& event, Cx& cx);
    void on_quantity_input_event(const quenril::input::InputEvent& event, Cx& cx);
    void on_limit_price_input_event(const quenril::input::InputEvent& event, Cx& cx);

    platform::ui::AnyElement render(Window& window, Cx& cx);

private:
    struct Frame;
    enum class FieldKind : std::uint8_t { LimitPrice, Amount, Quantity };

    const data::SharedTradeStore& store() const { return services_.store; }
    void show_toast(std::string text, bool is_error, Cx& cx);
    void write_pane_config(std::string key, platform::json::Value value, Cx& cx);
    // The prefix of a LIVE result line and of the LIVE switch message: " [TESTNET]" or "", and the
    // account label.
    std::pair<std::string_view, std::string> live_account() const;
    // The price field's text as a limit price, only when the trader typed it: the text the desk
    // wrote itself, or one given up by a symbol switch or the Last pill, is not theirs.
    std::optional<double> typed_limit_price(Cx& cx) const;
    // The desk set the limit price itself: what the price field shows now is no longer the trader's.
    void disown_limit_text(Cx& cx);
    // Reads a field's text on one of its events; true when the value was taken.
    bool take_field_value(const InputEntity& field, FieldKind kind, Cx& cx);
    // The price the order is sized at: the limit on a LIMIT desk that has one, else the market's
    // (the price taken, unless another is given); none without either.
    std::optional<double> sizing_price(std::optional<double> market) const;
    std::optional<double> sizing_price() const { return sizing_price(price); }
    // The leverage a quantity is sized with: 0 counts as 1.
    double sizing_leverage() const { return static_cast<double>(std::max(leverage, 1u)); }
    // A Size field the trader is in, showing the amount's quantity, holds it.
    void hold_shown_quantity(Cx& cx);
    // The amount becomes what buys the held quantity at the sizing price.
    void size_held_quantity();
    // The Size field's text reads as `quantity`.
    bool size_field_shows(double quantity, Cx& cx) const;
    // The held quantity, while the Size field shows it: the order's own.
    std::optional<double> shown_held_quantity(Cx& cx) const;
    // The amount leads again: as it is after a typed quantity, as it was before a shown one.
    void release_quantity();
    // The text the desk last wrote into a field of `kind`.
    const std::string& written_text(FieldKind kind) const;
    void on_field_event(const quenril::input::InputEvent& event, const std::optional<InputEntity>& field, bool& editing,
                        FieldKind kind, Cx& cx);

    // The desk changed: it takes the market's price (and, on a LIMIT desk without a limit price,
    // that price as its limit), the fields take the figures that follow it, then the desk is
    // drawn. Every change goes through here: a field written while the window is drawn asks for
    // one frame more, and a price newer than the one taken would be written on every frame
    // something else draws. The frame itself creates the fields on the first one, and puts a spot
    // desk with nothing left to sell back on the BUY side.
    void redraw(Cx& cx);
    // The fields the next `redraw` writes even while the trader is in them: the action that
    // changed their value was the trader's own.
    enum Field : std::uint8_t { kLimitPriceField = 1, kAmountField = 2, kQuantityField = 4 };
    void rewrite_fields(std::uint8_t fields) { rewrite_ |= fields; }
    // `price` becomes the market's current price, its direction from the one taken before.
    void take_price();

    // Frame preparation and sections (execution_panel_render.cpp).
    Frame prepare_frame(Window& window, Cx& cx);
    // The price and order figures, from the price last taken.
    Frame order_figures() const;
    // Which labels a narrow column leaves room for beside the figures and labels it must show.
    void fit_labels(Frame& frame, Window& window, Cx& cx);
    void ensure_inputs(const Frame& frame, Window& window, Cx& cx);
    // Returns the fields that show the order's figure (written or already so).
    std::uint8_t sync_inputs(const Frame& frame, std::uint8_t rewrite, Window& window, Cx& cx);
    // Writes the figures into the fields of the window the desk was last drawn in, ahead of the
    // frame that shows them.
    void sync_inputs_ahead(Cx& cx);
    InputEntity new_field(std::string placeholder, std::string text, bool always, Window& window, Cx& cx);
    void set_field_text(const InputEntity& field, std::string text, Window& window, Cx& cx);
    platform::ui::AnyElement header(const Frame& frame, Cx& cx);
    platform::ui::AnyElement toast_line(const Frame& frame, Cx& cx);
    platform::ui::AnyElement market_kind_row(const Frame& frame, Cx& cx);
    platform::ui::AnyElement order_type_control(const Frame& frame, Cx& cx);
    platform::ui::AnyElement order_config(const Frame& frame, Cx& cx);
    platform::ui::AnyElement leverage_section(const Frame& frame, Cx& cx);
    platform::ui::AnyElement summary_box(const Frame& frame, Cx& cx);
    platform::ui::AnyElement buttons_row(const Frame& frame, Cx& cx);
    platform::ui::AnyElement footer(const Frame& frame, Cx& cx);
    platform::ui::AnyElement body(const Frame& frame, Cx& cx);

    DeskServices services_;
    platform::ui::Task<void> poll_task_;
    platform::ui::Task<void> credential_task_;  // replaced (so cancelled) by a newer read
    std::vector<platform::ui::Task<void>> balance_tasks_;
    std::uint64_t credential_revision_ = 0;
    // The text the desk last wrote into each field: its own rewrite comes back as a Change event,
    // which must not be read as typing (it would clamp an amount a chip set above the cash).
    std::string written_limit_price_, written_amount_, written_quantity_;
    std::vector<platform::ui::Subscription> field_subscriptions_;
    std::uint8_t rewrite_ = 0;  // `Field`s, until they show their figure or the trader types in them
    // The quantity the order holds to: the one the trader typed in the Size field, through the
    // market's moves and after leaving the field, a first price that comes after it included;
    // and, while the trader is in the field without typing, the one it shows (the field is not
    // rewritten then). The amount follows the price it is sized at. Released when the trader
    // types an amount, goes into the amount field with a price to size at, presses a chip (the
    // amount leads until they type in the Size field again), or changes what a quantity is
    // beyond its price (the leverage, a spot desk's 1x, another symbol). A quantity only shown
    // gives the amount back as it was when it is released (the trader leaves the field).
    std::optional<double> held_quantity_;
    bool quantity_typed_ = false;    // the held quantity is one the trader typed
    double amount_before_hold_ = 0;  // the amount when a shown quantity was held
    std::optional<platform::ui::WindowId> drawn_in_;  // the window of the desk's last frame
};

}  // namespace orvane::ui
