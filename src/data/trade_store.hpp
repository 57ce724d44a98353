// The terminal's own order book and account keeper: a PAPER and a LIVE book side by side.
//
// Orders never leave the process. Market orders fill at once at the price the caller passes,
// limit orders fill when a later price reaches them, and positions carry margin, leverage,
// entry price and unrealised P&L against the last known price. Nothing is written to disk.
//
// Threads: one process-wide instance behind one mutex (`TradeStore::global()`, a
// `SharedTradeStore` handle that every holder copies). Every operation runs under that lock for
// its whole length, takes no other lock and never waits; results are copies, never references
// into the book. A `TradeStore` value on its own (tests, benchmarks) is not synchronised.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::data {

enum class TradeMode : std::uint8_t { PAPER = 0, LIVE = 1 };
enum class MarketKind : std::uint8_t { SPOT = 0, MARGIN = 1, FUTURES = 2 };
enum class OrderSide : std::uint8_t { BUY = 0, SELL = 1 };
enum class OrderType : std::uint8_t { MARKET = 0, LIMIT = 1 };

// "PAPER" or "LIVE".
std::string_view trade_mode_label(TradeMode mode);

// Statuses are kept as their texts; "OPEN" is the only one the store ever changes.
struct OrderStatus {
    static constexpr std::string_view OPEN = "OPEN";
    static constexpr std::string_view FILLED = "FILLED";
    static constexpr std::string_view CANCELLED = "CANCELLED";
    static constexpr std::string_view CLOSED = "CLOSED";
};

struct TradePosition {
    std::string id;
    std::string symbol;  // as the order gave it, not normalised
    double entry_price = 0.0;
    double quantity = 0.0;
    double margin = 0.0;
    std::uint64_t opened_at = 0;  // Unix seconds
    std::uint32_t leverage = 1;
    OrderSide side = OrderSide::BUY;  // BUY = long, SELL = short
    TradeMode mode = TradeMode::PAPER;
    MarketKind market_type = MarketKind::SPOT;

    bool operator==(const TradePosition&) const = default;
};

struct TradeOrder {
    // The store's last price for the symbol when the record was made; the exit price on a
    // CLOSED record.
    std::optional<double> reference_price;
    std::string id;
    std::string symbol;
    std::string status;
    std::uint64_t created_at = 0;  // Unix seconds
    double price = 0.0;
    double quantity = 0.0;
    double notional = 0.0;
    double margin = 0.0;
    std::uint32_t leverage = 1;
    OrderSide side = OrderSide::BUY;
    OrderType order_type = OrderType::MARKET;
    TradeMode mode = TradeMode::PAPER;
    MarketKind market_type = MarketKind::SPOT;

    bool operator==(const TradeOrder&) const = default;
};

// The symbol key: trimmed, the part after the last ":", letters and digits only, upper case.
// "binance:BTC/USDT" and " btc-usdt " both give "BTCUSDT". An empty key means no symbol.
std::string normalize_trade_symbol(std::string_view symbol);
// True when both keys are non-empty and equal.
bool symbols_match(std::string_view a, std::string_view b);

// ---- The money rules ----
// Every figure of a book that a view shows (the trade desk, the positions, the agent's trade
// directives, the chart's position lines) comes from these and from `TradeStore::mark_price` and
// `TradeStore::account_figures`, so a change to them (fees, funding) reaches every view at once.

// The unrealised P&L of `position` marked at `mark`: (mark − entry) × quantity for a long,
// (entry − mark) × quantity for a short; the leverage is in the quantity already. A mark that
// is not a positive finite price is refused: no figure.
std::optional<double> unrealised_pnl(const TradePosition& position, double mark);
// A P&L as a percentage of the margin that carries it (the return on equity a position shows);
// 0 when there is no margin.
double return_on_margin(double pnl, double margin);

// What one book is worth, every figure taken from one state of the book.
struct AccountFigures {
    double cash = 0.0;        // free cash
    double margin = 0.0;      // the margin the book's positions hold
    double unrealised = 0.0;  // the positions' unrealised P&L at their marks
    // Cash plus the margins booked (positions and open orders) plus the unrealised P&L.
    double equity = 0.0;

    bool operator==(const AccountFigures&) const = default;
};

// The clocks the store reads; tests replace them to step time by hand.
class TradeClock {
public:
    virtual ~TradeClock() = default;
    virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    // Whole seconds since the Unix epoch, 0 when the system clock reads earlier.
    virtual std::uint64_t unix_seconds() = 0;
};

// A clock that stands still, for samples: the records a book makes carry its calendar moment, so a
// sample reads the same on any day and at any hour, and its monotonic time stands too, so a price
// given the book stays fresh for as long as the sample is drawn (with a running clock the chart's
// last close took its place once the price counted as old, which a slow machine reached between
// two drawings).
class StillClock final : public TradeClock {
public:
    explicit StillClock(std::uint64_t unix_seconds) : unix_seconds_(unix_seconds) {}
    std::chrono::steady_clock::time_point monotonic_now() override { return start_; }
    std::uint64_t unix_seconds() override { return unix_seconds_; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::uint64_t unix_seconds_;
};

class SharedTradeStore;

class TradeStore {
public:
    using Error = std::string;

    static constexpr double kInitialPaperCash = 100000.0;
    static constexpr double kInitialLiveCash = 10000.0;

    TradeStore();
    explicit TradeStore(std::shared_ptr<TradeClock> clock);

    // The process-wide store, created on first use and never destroyed: a runtime thread still
    // streaming while the process exits may reach it after the exit handlers have run.
    static SharedTradeStore& global();

    // ---- Book (read under the lock; copy what outlives it) ----
    const std::vector<TradePosition>& positions() const { return positions_; }
    // Newest first.
    const std::deque<TradeOrder>& orders() const { return orders_; }
    double cash(TradeMode mode) const { return cash_[index(mode)]; }
    // Raised after every change of the book; views repaint when it moved.
    std::uint64_t revision() const { return revision_; }

    // ---- Prices ----
    std::optional<double> last_price(std::string_view symbol) const;
    // A feed price: every accepted call records the feed time, a changed price fills limits.
    void update_price(std::string_view symbol, double price);
    // The feed prices of one symbol in the order they came, as that many `update_price` calls
    // (the symbol's key is made once).
    void update_prices(std::string_view symbol, std::span<const double> prices);
    // A chart's price, a fallback for symbols the feed does not serve: ignored while a feed
    // price for the symbol is under 2 seconds old. True when it changed the stored price.
    bool update_chart_price(std::string_view symbol, double price);

    // ---- Orders and positions ----
    tl::expected<TradeOrder, Error> place_order(TradeMode mode, MarketKind market_type, std::string_view symbol, OrderSide side,
                                                OrderType order_type, double price, double margin, std::uint32_t leverage);
    tl::expected<TradeOrder, Error> place_spot_sell(TradeMode mode, std::string_view symbol, OrderType order_type, double price,
                                                    double quantity);
    // Spot holdings of the symbol less what open spot sells reserve; never below 0.
    double spot_available(TradeMode mode, std::string_view symbol) const;
    tl::expected<TradeOrder, Error> close_position(std::string_view position_id, std::optional<double> exit_price);
    tl::expected<TradeOrder, Error> cancel_order(std::string_view order_id);
    // The price a position is marked at: its symbol's last price, else its entry price.
    double mark_price(const TradePosition& position) const;
    // The book's cash, position margin, unrealised P&L and equity, in one pass over the book.
    AccountFigures account_figures(TradeMode mode) const;
    // Cash plus booked margins (positions and open orders) plus unrealised P&L at the marks.
    double equity(TradeMode mode) const { return account_figures(mode).equity; }

    // ---- Book maintenance for the views ----
    // Empties the order history of both books. Open orders are cancelled first, so the cash
    // they reserved comes back before their records go.
    void clear_order_history();
    // The trade desk's reset: PAPER gets its starting cash back; LIVE keeps its cash, which
    // follows the exchange. Positions and orders of that book go.
    void reset_book(TradeMode mode);
    // Sets the LIVE cash from an exchange's free balance. The margin that LIVE positions and
    // open orders have booked is taken off, because that margin already left the cash when it
    // was booked and comes back when they close. Refuses a negative or non-finite balance;
    // true when the cash changed.
    bool set_live_cash_from_balance(double balance);

private:
    // The limit orders still OPEN for one symbol key, by the direction that fills them. An
    // order fills once the price rises to its limit (`rising`, lowest limit first) or falls to
    // it (`falling`, highest limit first), so a price that fills nothing costs two lookups.
    struct OpenLimits {
        std::multimap<double, std::uint64_t> rising;
        std::multimap<double, std::uint64_t> falling;
        bool empty() const { return rising.empty() && falling.empty(); }
    };

    static constexpr std::size_t index(TradeMode mode) { return static_cast<std::size_t>(mode); }

    void update_key_price(const std::string& key, double price);
    // A feed's valid price for `key`, whose stored price is `stored` (null when it has none: the
    // price is then stored and `stored` points at it): a price that moves it fills the orders it
    // reaches and counts a revision.
    void take_key_price(const std::string& key, double*& stored, double price);
    // `normalize_trade_symbol(symbol)`, remembered for the last symbol given: a stream's prices
    // all come with the same one.
    std::string price_key(std::string_view symbol) const;
    // Fills the OPEN limit orders of the symbol key that `price` reaches.
    void fill_limit_orders(const std::string& key, double price);
    void settle_spot_sell(const TradeOrder& order);
    // Margin held by the open limit orders of `mode`.
    double open_order_margin(TradeMode mode) const;

    void push_order(TradeOrder order);
    TradeOrder* order_by_sequence(std::uint64_t sequence);
    const TradeOrder* order_by_sequence(std::uint64_t sequence) const;
    std::uint64_t sequence_at(std::size_t position) const { return order_sequences_[position]; }
    void index_open_limit(const TradeOrder& order, std::uint64_t sequence);
    void unindex_open_limit(const TradeOrder& order, std::uint64_t sequence);
    void rebuild_open_index();
    // Every OPEN order of the key, newest first.
    std::vector<std::uint64_t> open_sequences_for_key(const std::string& key) const;
    std::string new_order_id() const;

    std::shared_ptr<TradeClock> clock_;

    std::vector<TradePosition> positions_;
    std::deque<TradeOrder> orders_;
    // Beside `orders_`: a number per record, growing with every record made, so the history
    // is sorted newest first by it and the open-order index can name records stably.
    std::deque<std::uint64_t> order_sequences_;
    std::uint64_t next_sequence_ = 0;
    std::unordered_map<std::string, OpenLimits> open_limits_;

    std::unordered_map<std::string, double> last_prices_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> feed_price_times_;
    mutable std::string last_price_symbol_, last_price_key_;
    std::array<double, 2> cash_{kInitialPaperCash, kInitialLiveCash};
    std::uint64_t revision_ = 0;
};

// The store under its lock for one operation: `TradeStore::global().lock()->place_order(...)`.
// It keeps the store alive while it holds the lock.
class LockedTradeStore {
public:
    TradeStore* operator->() const { return &state_->store; }
    TradeStore& operator*() const { return state_->store; }

private:
    friend class SharedTradeStore;
    struct State {
        State() = default;
        explicit State(std::shared_ptr<TradeClock> clock) : store(std::move(clock)) {}
        std::mutex mutex;
        TradeStore store;
    };
    explicit LockedTradeStore(std::shared_ptr<State> state) : state_(std::move(state)), lock_(state_->mutex) {}

    std::shared_ptr<State> state_;  // released after the lock
    std::unique_lock<std::mutex> lock_;
};

// A handle of one store behind its mutex. Copies share the store, which lives as long as its
// last handle: whatever calls the store later (a bridge's task, a job on the runtime) keeps a
// copy, so no owner can take the store away from under it. A handle made on its own starts a
// store of its own; the program's is `TradeStore::global()`.
class SharedTradeStore {
public:
    SharedTradeStore() : state_(std::make_shared<LockedTradeStore::State>()) {}
    // A store of its own that reads `clock` (tests and samples that fix the time).
    explicit SharedTradeStore(std::shared_ptr<TradeClock> clock)
        : state_(std::make_shared<LockedTradeStore::State>(std::move(clock))) {}
    LockedTradeStore lock() const { return LockedTradeStore(state_); }
    // Both handles reach the same store.
    bool same_store(const SharedTradeStore& other) const { return state_ == other.state_; }

private:
    std::shared_ptr<LockedTradeStore::State> state_;
};

// The price a watchlist row shows and sorts by: the store's last price for the row's symbol
// when it has one above 0, else the row's own. Takes the global store's lock itself.
double trade_store_price_lookup(std::string_view row_symbol, double row_last_price);
// The same over a given store.
double trade_store_price_lookup(const SharedTradeStore& store, std::string_view row_symbol, double row_last_price);

}  // namespace orvane::data
