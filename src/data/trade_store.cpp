/*
 * Keeps a trading book per mode: cash, positions, an order history and the last prices, with limit
 * orders that fill as prices arrive. A changed price from the feed or the chart goes to
 * `fill_limit_orders`, which finds the touched orders in a per-symbol index and turns them into
 * positions or spot sales. The index holds sequence numbers that lead back into the history, so an
 * order's OPEN status and its index entry must change together. Margin leaves the cash when an
 * order is placed and returns on cancelling or closing. `revision_` rises with changes to the book
 * or its prices.
 */
#include "src/data/trade_store.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/panic/panic.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orvane::data {

namespace {

// Prices closer than this count as unchanged (an absolute tolerance).
constexpr double kPriceEpsilon = 2.220446049250313e-16;
// A reference price closer than this to the limit says nothing about the direction.
constexpr double kReferenceTolerance = 1e-6;
// Quantities at or below this are dust.
constexpr double kDust = 1e-12;
// Allows for rounding between a requested quantity and the summed holdings: with 1 held, a request
// for 1.0000000005 passes. The settlement still pays just for what is held.
constexpr double kSpotSellSlack = 1e-9;
// How long a feed price keeps chart prices of the same symbol out.
constexpr auto kFeedPriceFreshness = std::chrono::seconds(2);

// Monotonic time measures how old a feed price is and does not jump when the system clock is set;
// Unix seconds stamp orders and positions.
class SystemTradeClock final : public TradeClock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override { return std::chrono::steady_clock::now(); }
    std::uint64_t unix_seconds() override { return platform::time::unix_seconds(); }
};

// NaN fails the first test, and zero fails the second, so a valid price can be divided by.
bool is_valid_price(double price) { return std::isfinite(price) && price > 0.0; }


std::string_view lower_label(TradeMode mode) { return mode == TradeMode::PAPER ? "paper" : "live"; }

OrderSide opposite(OrderSide side) { return side == OrderSide::BUY ? OrderSide::SELL : OrderSide::BUY; }

// The position a filled order opens; its margin left the cash when the order was placed.
TradePosition position_of(const TradeOrder& order, std::uint64_t opened_at) {
    // The position takes over the order's id and its price: a limit order opens at its limit, not
    // at the price that triggered it.
    return TradePosition{
        .id = order.id,
        .symbol = order.symbol,
        .entry_price = order.price,
        .quantity = order.quantity,
        .margin = order.margin,
        .opened_at = opened_at,
        .leverage = order.leverage,
        .side = order.side,
        .mode = order.mode,
        .market_type = order.market_type,
    };
}

// The slow road of the symbol key for text beyond ASCII: Unicode white space, letters and
// digits of every script, and the full upper-case mapping.
std::string normalize_unicode_symbol(std::string_view text) {
    text = platform::text::trim(text);
    // Cuts at the last colon, so whatever stands before it is dropped even when it holds colons
    // itself.
    if (auto colon = text.rfind(':'); colon != std::string_view::npos) text.remove_prefix(colon + 1);
    std::string kept;
    kept.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past the character; an ill-formed sequence gives a negative `c` and is
        // skipped.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) continue;
        const auto category = u_charType(c);
        const bool numeric = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
        if (numeric || platform::text::is_alphabetic(static_cast<char32_t>(c))) {
            // Copies the character's original bytes; upper-casing waits until the whole text is
            // collected.
            kept.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return platform::text::to_upper(kept);
}

}  // namespace

std::string_view trade_mode_label(TradeMode mode) { return mode == TradeMode::PAPER ? "PAPER" : "LIVE"; }

// Buying 2 at 100 with the mark at 110 gives 20, selling gives -20. An unusable mark gives none,
// which callers here turn into 0.
std::optional<double> unrealised_pnl(const TradePosition& position, double mark) {
    if (!is_valid_price(mark)) return std::nullopt;
    return position.side == OrderSide::BUY ? (mark - position.entry_price) * position.quantity
                                           : (position.entry_price - mark) * position.quantity;
}

// A P&L of 50 on a margin of 200 is 25 percent; a margin of 0 reads as 0 instead of dividing by
// it.
double return_on_margin(double pnl, double margin) { return margin > 0 ? pnl / margin * 100.0 : 0.0; }

// Gives the key under which prices, orders and positions of one symbol meet: " SPOT:btc-usd "
// becomes "BTCUSD". Text without a letter or digit gives an empty key, which callers must treat as
// no symbol.
std::string normalize_trade_symbol(std::string_view symbol) {
    // Symbols are nearly always ASCII and arrive with every price push: keep that road free of
    // decoding and allocation (the key fits the small-string buffer).
    const bool ascii = std::all_of(symbol.begin(), symbol.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return normalize_unicode_symbol(symbol);
    std::size_t begin = 0;
    std::size_t end = symbol.size();
    while (begin < end && platform::text::is_ascii_space(symbol[begin])) ++begin;
    while (end > begin && platform::text::is_ascii_space(symbol[end - 1])) --end;
    const std::size_t colon = symbol.substr(begin, end - begin).rfind(':');
    // `colon` counts from the trimmed start, so it is added to `begin` rather than replacing it.
    if (colon != std::string_view::npos) begin += colon + 1;
    std::string key;
    key.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        char c = symbol[i];
        if (c >= 'a' && c <= 'z') {
            key += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            key += c;
        }
    }
    return key;
}

bool symbols_match(std::string_view a, std::string_view b) {
    std::string key_a = normalize_trade_symbol(a);
    // Two empty keys do not match, so "-" and "/" are not the same symbol.
    return !key_a.empty() && key_a == normalize_trade_symbol(b);
}

TradeStore::TradeStore() : TradeStore(std::make_shared<SystemTradeClock>()) {}

TradeStore::TradeStore(std::shared_ptr<TradeClock> clock) : clock_(std::move(clock)) {}

SharedTradeStore& TradeStore::global() {
    // Allocated once and never freed, so code that runs while the process exits can still use it.
    static auto* const instance = new SharedTradeStore();
    return *instance;
}

// ---------------------------------------------------------------------------------------------
// Prices
// ---------------------------------------------------------------------------------------------

std::string TradeStore::price_key(std::string_view symbol) const {
    // Remembers the last symbol and its key, so a run of calls for one symbol normalises it once.
    // This writes members from a const method: readers of a shared store need its lock as well.
    if (symbol != last_price_symbol_) {
        last_price_key_ = normalize_trade_symbol(symbol);
        last_price_symbol_.assign(symbol);
    }
    return last_price_key_;
}

std::optional<double> TradeStore::last_price(std::string_view symbol) const {
    std::string key = price_key(symbol);
    if (key.empty()) return std::nullopt;
    // Prices are stored under their symbol key, normalised once as they arrive.
    if (auto found = last_prices_.find(key); found != last_prices_.end()) return found->second;
    return std::nullopt;
}

void TradeStore::update_price(std::string_view symbol, double price) {
    // An unusable price stops here and does not count as a sign of life from the feed.
    if (!is_valid_price(price)) return;
    update_key_price(price_key(symbol), price);
}

void TradeStore::update_prices(std::string_view symbol, std::span<const double> prices) {
    if (prices.empty()) return;
    const std::string key = price_key(symbol);
    if (key.empty()) return;
    // As one `update_key_price` per price, with the feed time read and each map looked up once
    // for the batch: the prices came together. The stored price is held by its address, which
    // stays while the map grows.
    double* stored = nullptr;
    // Becomes true at the first usable price, so a batch of unusable ones leaves the feed time
    // alone.
    bool fed = false;
    for (const double price : prices) {
        if (!is_valid_price(price)) continue;
        if (!fed) {
            fed = true;
            if (auto found = last_prices_.find(key); found != last_prices_.end()) stored = &found->second;
            // Stamped even if the price turns out unchanged: the feed is alive, and that is what
            // holds chart prices back.
            feed_price_times_[key] = clock_->monotonic_now();
        }
        // Each price is taken in order, not just the last. With 100, 95, 101 a waiting buy limit
        // at 96 is filled by the 95.
        take_key_price(key, stored, price);
    }
}

void TradeStore::update_key_price(const std::string& key, double price) {
    if (key.empty()) return;
    auto found = last_prices_.find(key);
    double* stored = found != last_prices_.end() ? &found->second : nullptr;
    feed_price_times_[key] = clock_->monotonic_now();
    take_key_price(key, stored, price);
}

// `stored` is a reference to the caller's pointer: the first price of a new symbol sets it, and
// the next price of the batch then finds the entry without a lookup.
void TradeStore::take_key_price(const std::string& key, double*& stored, double price) {
    if (stored) {
        // An unchanged price ends here, with no fills and no new revision.
        if (std::abs(*stored - price) <= kPriceEpsilon) return;
        *stored = price;
    } else {
        stored = &last_prices_.emplace(key, price).first->second;
    }
    fill_limit_orders(key, price);
    ++revision_;
}

// Takes a price from a chart as a stand-by for the feed and tells whether the store changed. It
// does not stamp the feed time, so one chart price does not keep out the next.
bool TradeStore::update_chart_price(std::string_view symbol, double price) {
    if (!is_valid_price(price)) return false;
    std::string key = normalize_trade_symbol(symbol);
    if (key.empty()) return false;
    if (auto fed = feed_price_times_.find(key); fed != feed_price_times_.end()) {
        // A feed price 1.5 s old refuses the chart's price; at exactly 2 s the chart's price is
        // taken.
        if (clock_->monotonic_now() - fed->second < kFeedPriceFreshness) return false;
    }
    // One call both looks up and inserts; a newly added price counts as a change without
    // comparing.
    auto [stored, added] = last_prices_.try_emplace(key, price);
    if (!added) {
        if (std::abs(stored->second - price) <= kPriceEpsilon) return false;
        stored->second = price;
    }
    fill_limit_orders(key, price);
    ++revision_;
    return true;
}

// `rising` holds limits that wait for the price to climb to them, `falling` those that wait for it
// to drop. Filled orders leave the index first, then change status, then become positions or
// sales.
void TradeStore::fill_limit_orders(const std::string& key, double price) {
    if (!is_valid_price(price) || key.empty()) return;
    auto book = open_limits_.find(key);
    if (book == open_limits_.end()) return;
    OpenLimits& limits = book->second;

    // Equality fills in both directions.
    std::vector<std::uint64_t> triggered;
    // With rising limits 100 and 105, a price of 102 takes the 100. With falling limits 90 and 95,
    // a price of 93 takes the 95.
    const auto rising_end = limits.rising.upper_bound(price);
    for (auto it = limits.rising.begin(); it != rising_end; ++it) triggered.push_back(it->second);
    const auto falling_begin = limits.falling.lower_bound(price);
    for (auto it = falling_begin; it != limits.falling.end(); ++it) triggered.push_back(it->second);
    if (triggered.empty()) return;
    limits.rising.erase(limits.rising.begin(), rising_end);
    limits.falling.erase(falling_begin, limits.falling.end());
    // `limits` refers into the erased entry, so it must not be used below this line.
    if (limits.empty()) open_limits_.erase(book);

    // The history is walked newest first, so the newest order's position comes first.
    std::sort(triggered.begin(), triggered.end(), std::greater<>());
    const std::uint64_t now = clock_->unix_seconds();
    std::vector<TradePosition> opened;
    // Spot sells are set aside until the new positions are in the list, so holdings bought by this
    // same price can be sold too.
    std::vector<TradeOrder> spot_sells;
    for (std::uint64_t sequence : triggered) {
        TradeOrder* order = order_by_sequence(sequence);
        if (order == nullptr) continue;
        order->status = OrderStatus::FILLED;
        if (order->market_type == MarketKind::SPOT && order->side == OrderSide::SELL) {
            spot_sells.push_back(*order);
            continue;
        }
        // The margin left the cash when the order was placed; the fill moves no cash.
        opened.push_back(position_of(*order, now));
    }
    if (!opened.empty()) {
        positions_.insert(positions_.end(), std::make_move_iterator(opened.begin()), std::make_move_iterator(opened.end()));
        // One step for the whole group of opened positions; each spot sell below adds its own.
        ++revision_;
    }
    for (const TradeOrder& sell : spot_sells) {
        settle_spot_sell(sell);
        ++revision_;
    }
}

// ---------------------------------------------------------------------------------------------
// Orders and positions
// ---------------------------------------------------------------------------------------------

tl::expected<TradeOrder, TradeStore::Error> TradeStore::place_order(TradeMode mode, MarketKind market_type,
                                                                    std::string_view symbol, OrderSide side, OrderType order_type,
                                                                    double price, double margin, std::uint32_t leverage) {
    // All checks come before the first change, so a refused order leaves the book as it was.
    // Selling spot holdings goes through `place_spot_sell`.
    if (market_type == MarketKind::SPOT && side == OrderSide::SELL) {
        return tl::unexpected(Error("Spot market does not support short selling."));
    }
    if (market_type == MarketKind::SPOT && leverage != 1) {
        return tl::unexpected(Error("Spot orders must use 1x leverage."));
    }
    // Written so that NaN fails too; infinity is refused with the other non-finite inputs.
    if (!(margin > 0.0) || !std::isfinite(margin)) {
        return tl::unexpected(Error("Margin amount must be greater than 0."));
    }
    if (margin > cash(mode)) {
        return tl::unexpected(fmt::format("Insufficient {} funds: available {}, required {}", lower_label(mode),
                                          platform::text::figure_text("${}", cash(mode), 2),
                                          platform::text::figure_text("${}", margin, 2)));
    }
    if (!is_valid_price(price)) return tl::unexpected(Error("Invalid execution price."));

    const std::uint64_t now = clock_->unix_seconds();
    // Margin 100 at leverage 5 gives a notional of 500; at a price of 50 that is a quantity of 10.
    const double notional = static_cast<double>(leverage) * margin;
    TradeOrder order{
        .reference_price = last_price(symbol),
        .id = new_order_id(),
        .symbol = std::string(symbol),
        .status = std::string(order_type == OrderType::LIMIT ? OrderStatus::OPEN : OrderStatus::FILLED),
        .created_at = now,
        .price = price,
        .quantity = notional / price,
        .notional = notional,
        .margin = margin,
        .leverage = leverage,
        .side = side,
        .order_type = order_type,
        .mode = mode,
        .market_type = market_type,
    };
    // Taken for limit orders too: the margin stays reserved while the order waits, so it cannot be
    // spent twice.
    cash_[index(mode)] -= margin;
    push_order(order);
    // A market order enters the history as FILLED and so stays out of the index; its position
    // opens at once under the same id.
    if (order_type == OrderType::MARKET) positions_.push_back(position_of(order, now));
    ++revision_;
    return order;
}

// Sells holdings instead of opening a position: no margin is taken, and the cash grows when the
// sale settles.
tl::expected<TradeOrder, TradeStore::Error> TradeStore::place_spot_sell(TradeMode mode, std::string_view symbol,
                                                                        OrderType order_type, double price, double quantity) {
    if (!std::isfinite(quantity) || !(quantity > 0.0)) {
        return tl::unexpected(Error("Sell quantity must be greater than 0."));
    }
    if (!is_valid_price(price)) return tl::unexpected(Error("Invalid execution price."));
    // Holdings already promised to open sells are not counted as available.
    const double available = spot_available(mode, symbol);
    if (quantity > available + kSpotSellSlack) {
        return tl::unexpected(fmt::format("Insufficient spot holdings: available {}, requested {}",
                                          platform::text::fixed_figure(available, 8), platform::text::fixed_figure(quantity, 8)));
    }
    TradeOrder order{
        .reference_price = last_price(symbol),
        .id = new_order_id(),
        .symbol = std::string(symbol),
        .status = std::string(order_type == OrderType::LIMIT ? OrderStatus::OPEN : OrderStatus::FILLED),
        .created_at = clock_->unix_seconds(),
        .price = price,
        .quantity = quantity,
        .notional = price * quantity,
        .margin = 0.0,
        .leverage = 1,
        .side = OrderSide::SELL,
        .order_type = order_type,
        .mode = mode,
        .market_type = MarketKind::SPOT,
    };
    push_order(order);
    // A limit sell only waits here; `fill_limit_orders` settles it when its price comes.
    if (order_type == OrderType::MARKET) settle_spot_sell(order);
    ++revision_;
    return order;
}

// Counts filled spot buys minus open spot sells of the same mode and symbol: holding 3 with an
// open sell of 1 leaves 2. The result is never negative.
double TradeStore::spot_available(TradeMode mode, std::string_view symbol) const {
    const std::string key = normalize_trade_symbol(symbol);
    if (key.empty()) return 0.0;
    double held = 0.0;
    for (const TradePosition& position : positions_) {
        if (position.mode == mode && position.market_type == MarketKind::SPOT && position.side == OrderSide::BUY &&
            normalize_trade_symbol(position.symbol) == key) {
            held += position.quantity;
        }
    }
    // Only limit orders stay OPEN, and every one of them is in the index under its key.
    for (std::uint64_t sequence : open_sequences_for_key(key)) {
        const TradeOrder* order = order_by_sequence(sequence);
        if (order != nullptr && order->mode == mode && order->market_type == MarketKind::SPOT && order->side == OrderSide::SELL) {
            held -= order->quantity;
        }
    }
    return std::max(held, 0.0);
}

void TradeStore::settle_spot_sell(const TradeOrder& order) {
    double remaining = order.quantity;
    const std::string key = normalize_trade_symbol(order.symbol);
    // `i` moves on only when the entry stays; after an erase the next holding already stands at
    // `i`.
    for (std::size_t i = 0; i < positions_.size() && remaining > kDust && !key.empty();) {
        TradePosition& position = positions_[i];
        if (position.mode != order.mode || position.market_type != MarketKind::SPOT || position.side != OrderSide::BUY ||
            normalize_trade_symbol(position.symbol) != key) {
            ++i;
            continue;
        }
        const double held = position.quantity;
        // A holding of dust is removed without being counted as sold, so it earns nothing.
        if (held <= kDust) {
            positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const double sold = std::min(remaining, held);
        // A remainder of dust goes with the sale instead of staying behind as a position. `held`
        // and `sold` are copies, since erasing ends the use of `position`.
        if (sold >= held - kDust) {
            positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            position.quantity = held - sold;
            // The margin shrinks in the same proportion as the quantity.
            position.margin *= 1.0 - sold / held;
            ++i;
        }
        remaining -= sold;
    }
    // Only what was actually sold is paid, at the order's price; the margin of the sold
    // holdings is not returned, the proceeds replace it.
    cash_[index(order.mode)] += (order.quantity - remaining) * order.price;
}

tl::expected<TradeOrder, TradeStore::Error> TradeStore::close_position(std::string_view position_id,
                                                                       std::optional<double> exit_price) {
    auto found = std::find_if(positions_.begin(), positions_.end(),
                              [&](const TradePosition& position) { return position.id == position_id; });
    if (found == positions_.end()) return tl::unexpected(Error("Position not found"));
    // Checked before the position leaves the list, so a refused close changes nothing.
    if (exit_price && !is_valid_price(*exit_price)) return tl::unexpected(Error("Invalid execution price."));
    // Moved out first because the erase would end the reference; the rest works on this copy.
    TradePosition position = std::move(*found);
    positions_.erase(found);

    if (position.market_type == MarketKind::SPOT) {
        // Open spot sells of the symbol would sell holdings that are gone; they hold no margin.
        const std::string key = normalize_trade_symbol(position.symbol);
        // The sequences are a copy, so removing index entries inside the loop does not disturb it.
        for (std::uint64_t sequence : open_sequences_for_key(key)) {
            TradeOrder* order = order_by_sequence(sequence);
            if (order != nullptr && order->mode == position.mode && order->market_type == MarketKind::SPOT &&
                order->side == OrderSide::SELL) {
                // The entry has to go along with the status: `fill_limit_orders` does not look at
                // the status, so an entry left behind would fill a cancelled order.
                unindex_open_limit(*order, sequence);
                order->status = OrderStatus::CANCELLED;
            }
        }
    }

    // The exit is the given price, else the last known one, else the entry, which makes the P&L 0.
    double exit = position.entry_price;
    if (exit_price) {
        exit = *exit_price;
    } else if (auto last = last_price(position.symbol)) {
        exit = *last;
    }
    // With margin 100, a P&L of 40 returns 140 to the cash, while one of -130 returns 0.
    const double pnl = unrealised_pnl(position, exit).value_or(0.0);
    // A loss beyond the margin costs only the margin.
    cash_[index(position.mode)] += std::max(0.0, position.margin + pnl);

    // A history entry for the close, on the opposite side. Its status keeps it out of the index,
    // and its margin of 0 shows that it reserves nothing.
    TradeOrder record{
        .reference_price = exit,
        .id = new_order_id(),
        .symbol = position.symbol,
        .status = std::string(OrderStatus::CLOSED),
        .created_at = clock_->unix_seconds(),
        .price = exit,
        .quantity = position.quantity,
        .notional = exit * position.quantity,
        .margin = 0.0,
        .leverage = position.leverage,
        .side = opposite(position.side),
        .order_type = OrderType::MARKET,
        .mode = position.mode,
        .market_type = position.market_type,
    };
    push_order(record);
    ++revision_;
    return record;
}

tl::expected<TradeOrder, TradeStore::Error> TradeStore::cancel_order(std::string_view order_id) {
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        TradeOrder& order = orders_[i];
        // Filled, closed and already cancelled orders are passed over, so a second cancel of one
        // order reports an error and refunds nothing.
        if (order.id != order_id || order.status != OrderStatus::OPEN) continue;
        unindex_open_limit(order, sequence_at(i));
        // Returns the reserved margin; for a spot sell this adds 0.
        cash_[index(order.mode)] += order.margin;
        order.status = OrderStatus::CANCELLED;
        ++revision_;
        // Returns a copy that already shows the CANCELLED status.
        return order;
    }
    return tl::unexpected(Error("Open order not found"));
}

double TradeStore::mark_price(const TradePosition& position) const {
    // Without a known price the entry stands in, so the position shows no gain or loss.
    return last_price(position.symbol).value_or(position.entry_price);
}

// Equity is cash plus the positions' margin and P&L plus the margin held by open orders, so
// placing an order does not lower it. Cash 900 with a position of margin 100 and P&L 20 gives
// 1020.
AccountFigures TradeStore::account_figures(TradeMode mode) const {
    AccountFigures figures{.cash = cash(mode)};
    double equity = figures.cash;
    for (const TradePosition& position : positions_) {
        if (position.mode != mode) continue;
        const double pnl = unrealised_pnl(position, mark_price(position)).value_or(0.0);
        figures.margin += position.margin;
        figures.unrealised += pnl;
        equity += position.margin + pnl;
    }
    // Margin of open orders counts towards equity but not in `figures.margin`, which covers
    // positions.
    figures.equity = equity + open_order_margin(mode);
    return figures;
}

double TradeStore::open_order_margin(TradeMode mode) const {
    double total = 0.0;
    // Walks the index rather than the history, so the cost follows the number of open orders.
    // Orders without a symbol key are included.
    for (const auto& [key, limits] : open_limits_) {
        for (const auto* side : {&limits.rising, &limits.falling}) {
            for (const auto& [limit, sequence] : *side) {
                const TradeOrder* order = order_by_sequence(sequence);
                if (order != nullptr && order->mode == mode) total += order->margin;
            }
        }
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Book maintenance
// ---------------------------------------------------------------------------------------------

void TradeStore::clear_order_history() {
    // Open orders are cancelled and refunded first, because their reserved margin could not be
    // found again once the history is gone. Positions stay.
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        TradeOrder& order = orders_[i];
        if (order.status != OrderStatus::OPEN) continue;
        cash_[index(order.mode)] += order.margin;
        order.status = OrderStatus::CANCELLED;
        ++revision_;
    }
    // History, sequences and index must be emptied together; they refer to each other by position
    // and number.
    orders_.clear();
    order_sequences_.clear();
    open_limits_.clear();
    ++revision_;
}

void TradeStore::reset_book(TradeMode mode) {
    // The live book keeps its cash here; `set_live_cash_from_balance` sets that from the account's
    // balance. Reserved margin is not refunded, as the paper cash starts afresh.
    if (mode == TradeMode::PAPER) cash_[index(mode)] = kInitialPaperCash;
    std::erase_if(positions_, [&](const TradePosition& position) { return position.mode == mode; });
    std::deque<TradeOrder> kept_orders;
    std::deque<std::uint64_t> kept_sequences;
    // Both deques are filled side by side, so an order and its sequence keep the same position,
    // and the newest stays in front.
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i].mode == mode) continue;
        kept_orders.push_back(std::move(orders_[i]));
        kept_sequences.push_back(order_sequences_[i]);
    }
    orders_ = std::move(kept_orders);
    order_sequences_ = std::move(kept_sequences);
    // The old index still names orders of the removed mode, so it is built anew from the kept
    // ones.
    rebuild_open_index();
    ++revision_;
}

// Derives the free live cash from the account's balance: with 1000, position margins of 300 and
// open orders of 200, it becomes 500. Returns true only when the cash changed.
bool TradeStore::set_live_cash_from_balance(double balance) {
    if (!std::isfinite(balance) || balance < 0.0) return false;
    double booked = 0.0;
    for (const TradePosition& position : positions_) {
        if (position.mode == TradeMode::LIVE) booked += position.margin;
    }
    booked += open_order_margin(TradeMode::LIVE);
    // Simulated positions larger than the real account leave nothing free, never a debt.
    const double free_cash = std::max(0.0, balance - booked);
    double& live = cash_[index(TradeMode::LIVE)];
    if (!(std::abs(free_cash - live) > kPriceEpsilon)) return false;
    live = free_cash;
    ++revision_;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The history and its open-order index
// ---------------------------------------------------------------------------------------------

void TradeStore::push_order(TradeOrder order) {
    // Numbers only rise and new orders go to the front, which gives the falling order that
    // `order_by_sequence` searches by.
    const std::uint64_t sequence = next_sequence_++;
    // Must come before the move below, which empties `order`.
    if (order.status == OrderStatus::OPEN) index_open_limit(order, sequence);
    orders_.push_front(std::move(order));
    order_sequences_.push_front(sequence);
}

const TradeOrder* TradeStore::order_by_sequence(std::uint64_t sequence) const {
    // Sequences fall from the front of the history to its back.
    auto found = std::lower_bound(order_sequences_.begin(), order_sequences_.end(), sequence, std::greater<>());
    // The search stops at the first number not above the wanted one: in 9, 7, 4 a search for 5
    // lands on 4, which differs, so the result is null.
    if (found == order_sequences_.end() || *found != sequence) return nullptr;
    return &orders_[static_cast<std::size_t>(found - order_sequences_.begin())];
}

TradeOrder* TradeStore::order_by_sequence(std::uint64_t sequence) {
    // The cast only takes off the const added by `as_const`; the store itself is not const here.
    return const_cast<TradeOrder*>(std::as_const(*this).order_by_sequence(sequence));
}

// Decides once which way the price must move to fill the order. With a reference of 100, a limit
// at 95 waits for a fall and one at 105 for a rise, whichever side the order is on.
void TradeStore::index_open_limit(const TradeOrder& order, std::uint64_t sequence) {
    const double limit = order.price;
    bool rises;
    if (order.reference_price && std::abs(*order.reference_price - limit) >= kReferenceTolerance) {
        rises = limit > *order.reference_price;  // the price has to rise to a limit above it
    } else {
        // A sell then waits for a rise to its limit, a buy for a fall.
        rises = order.side == OrderSide::SELL;  // no usable reference: the side decides
    }
    // Orders without a symbol key are kept under "" so that they stay cancellable and counted;
    // no price ever arrives for that key.
    OpenLimits& limits = open_limits_[normalize_trade_symbol(order.symbol)];
    (rises ? limits.rising : limits.falling).emplace(limit, sequence);
}

void TradeStore::unindex_open_limit(const TradeOrder& order, std::uint64_t sequence) {
    auto book = open_limits_.find(normalize_trade_symbol(order.symbol));
    if (book == open_limits_.end()) return;
    // The order does not record its direction, so both sides are searched under its price.
    for (auto* side : {&book->second.rising, &book->second.falling}) {
        auto [first, last] = side->equal_range(order.price);
        for (auto it = first; it != last; ++it) {
            // Several orders can share a price; the sequence tells them apart.
            if (it->second == sequence) {
                side->erase(it);
                // Empty books are dropped, so a price for a symbol with no open orders returns
                // early in `fill_limit_orders`.
                if (book->second.empty()) open_limits_.erase(book);
                return;
            }
        }
    }
}

// The direction comes from the reference price stored in each order, so a rebuild puts an order
// back on the side it had before.
void TradeStore::rebuild_open_index() {
    open_limits_.clear();
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i].status == OrderStatus::OPEN) index_open_limit(orders_[i], order_sequences_[i]);
    }
}

// Lists the open orders of a key, newest first, as a copy that stays usable while the caller
// changes the index.
std::vector<std::uint64_t> TradeStore::open_sequences_for_key(const std::string& key) const {
    std::vector<std::uint64_t> sequences;
    auto book = open_limits_.find(key);
    if (book == open_limits_.end()) return sequences;
    for (const auto& entry : book->second.rising) sequences.push_back(entry.second);
    for (const auto& entry : book->second.falling) sequences.push_back(entry.second);
    std::sort(sequences.begin(), sequences.end(), std::greater<>());
    return sequences;
}

std::string TradeStore::new_order_id() const {
    // The first eight characters of a random version-4 UUID are eight random hex digits.
    std::array<std::uint8_t, 4> bytes{};
    // Four random bytes give the eight hex digits. A failed draw raises a panic, so no order gets
    // an id made from the zeroed buffer.
    if (auto drawn = platform::crypto::random_bytes(bytes); !drawn) {
        platform::panic::raise("trade store: no random bytes for an order id: {}", drawn.error().message);
    }
    return platform::crypto::to_hex(bytes);
}

double trade_store_price_lookup(std::string_view row_symbol, double row_last_price) {
    return trade_store_price_lookup(TradeStore::global(), row_symbol, row_last_price);
}

double trade_store_price_lookup(const SharedTradeStore& store, std::string_view row_symbol, double row_last_price) {
    // The lock lasts for the whole lookup, which also updates the remembered symbol key.
    auto locked = store.lock();
    if (auto price = locked->last_price(row_symbol); price && *price > 0.0) return *price;
    // A symbol without a stored price keeps the price its row came with.
    return row_last_price;
}

}  // namespace orvane::data
