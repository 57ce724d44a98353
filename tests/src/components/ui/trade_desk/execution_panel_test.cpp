#include "tests/src/components/ui/trade_desk/desk_host.hpp"

#include "platform/exchange/net_transport.hpp"
#include "platform/runtime/broadcast.hpp"
#include "tests/support/panel_window.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/scene_checker.hpp"
#include "tools/exchange-sim/exchange_sim.hpp"

#include <gmock/gmock.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <tuple>

namespace desk_test {
namespace {

using orvane::data::OrderType;

TEST(DeskFigures, NumbersReadAndWrittenAsTheDeskDoes) {
    const std::pair<std::string_view, std::optional<double>> parsed[] = {
        {" $43,250.5 ", 43250.5}, {"$1,234.50", 1234.5}, {"+2e3", 2000.0},      {"-.5", -0.5},           {"abc", std::nullopt},
        {"", std::nullopt},       {"inf", std::nullopt}, {"nan", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& [text, value] : parsed) EXPECT_EQ(parse_desk_number(text), value) << text;
    EXPECT_EQ(parse_field_number("$5"), std::nullopt) << "the amount field keeps its dollar sign";

    const std::pair<double, std::string_view> quantities[] = {
        {1234.56, "1234.6"}, {150, "150.00"}, {1.5, "1.500"}, {0.02, "0.0200"}, {0.005, "0.005000"}, {0, "0.00"}, {-1, "0.00"}};
    for (const auto& [value, text] : quantities) EXPECT_EQ(format_trade_quantity(value), text) << value;
    // A Size field's text shows a quantity when it is the quantity's figure, in any decimals.
    const std::tuple<std::string_view, double, bool> shown[] = {
        {"0.0015", 0.0015, true},       {"0.001526", 0.00152672, false}, {"0.010000", 0.0099999996, true},
        {"1,234.56", 1234.6, true},     {"0", 0, true},                  {"abc", 0, false}};
    for (const auto& [text, quantity, reads] : shown) EXPECT_EQ(reads_as_trade_quantity(text, quantity), reads) << text;
    const std::pair<double, std::string_view> prices[] = {
        {0.5, "0.500000"}, {1.5, "1.5000"}, {1000, "1000.00"}, {-0.0, "0.000000"}, {std::nan(""), "—"}};
    for (const auto& [value, text] : prices) EXPECT_EQ(format_desk_price(value), text) << value;

    EXPECT_EQ(base_asset("BTC/USDT"), "BTC");
    EXPECT_EQ(base_asset("ETH-USD"), "ETH");
    EXPECT_DOUBLE_EQ(liquidation_price(100, OrderSide::BUY, 0), 0.5) << "leverage 0 counts as 1";
    EXPECT_DOUBLE_EQ(liquidation_price(100, OrderSide::SELL, 1), 199.5);
}

TEST(DeskFigures, SizeClassesAndTheirChips) {
    struct Case {
        float w, h;
        bool tiny_width, narrow, two, three, tall;
        std::size_t leverage_chips, step_chips;
    };
    const Case cases[] = {
        {289, 289, true, true, false, false, false, 4, 2},  {290, 600, false, true, false, false, true, 5, 4},
        {360, 600, false, false, false, false, true, 7, 5}, {420, 500, false, false, true, false, false, 7, 5},
        {400, 600, false, false, false, false, true, 7, 5}, {420, 600, false, false, true, false, false, 7, 5},
        {700, 449, false, false, false, true, false, 7, 5}, {700, 450, false, false, true, false, false, 7, 5},
        {380, 339, false, false, true, false, false, 7, 5}, {379, 300, false, false, false, false, false, 7, 5},
    };
    for (const Case& c : cases) {
        const auto s = DeskSize::of(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(s.tiny_width, c.tiny_width);
        EXPECT_EQ(s.narrow, c.narrow);
        EXPECT_EQ(s.two_columns, c.two);
        EXPECT_EQ(s.three_columns, c.three);
        EXPECT_EQ(s.tall, c.tall);
        EXPECT_EQ(leverage_chips(s).size(), c.leverage_chips);
        EXPECT_EQ(step_chips(s).size(), c.step_chips);
    }
}

// Every path of an order, from the key check to the result line.
TEST(TradeDesk, OrdersAndTheirMessages) {
    struct Case {
        std::string name;
        DeskOptions options;
        std::function<void(DeskHost&)> setup;
        std::string_view press;
        std::string toast;
        std::size_t orders;
    };
    auto desk = [](TradeMode mode, MarketKind kind, std::string exchange = "binance") {
        DeskOptions o;
        o.live_mode = mode == TradeMode::LIVE;
        o.market_kind = kind;
        o.exchange = std::move(exchange);
        return o;
    };
    const auto price = [](DeskHost& h) { h.set_price(50000); };
    const Case cases[] = {
        {"a LIVE key of spaces blocks", desk(TradeMode::LIVE, MarketKind::FUTURES),
         [&](DeskHost& h) {
             h.store_credential(credential("binance", "   "));
             price(h);
         },
         "submit-buy-btn",
         "LIVE ORDER BLOCKED: No API key for exchange 'BINANCE'. Add API credentials in Settings -> API Keys to enable live "
         "execution.",
         0},
        {"no price yet", desk(TradeMode::PAPER, MarketKind::FUTURES), [](DeskHost&) {}, "submit-buy-btn",
         "Awaiting live market price feed...", 0},
        {"a limit order without a readable price", desk(TradeMode::PAPER, MarketKind::FUTURES),
         [&](DeskHost& h) {
             price(h);
             h.press("tab-limit");
             h.type_into(h.state().limit_price_input, "abc");
         },
         "limit-without-price", "Please specify a valid limit price for the limit order.", 0},
        {"a typed limit price rests", desk(TradeMode::PAPER, MarketKind::FUTURES),
         [&](DeskHost& h) {
             price(h);
             h.press("tab-limit");
             h.type_into(h.state().limit_price_input, "$1,234.50");
         },
         "submit-buy-btn", "🛡 PAPER [FUTURES] OPEN: LIMIT BUY / LONG 0.8100 BTC @ $1234.50 (Notional: $1000.00)", 1},
        {"a spot sell without holdings", desk(TradeMode::PAPER, MarketKind::SPOT), [&](DeskHost& h) { price(h); }, "",
         "[PAPER · SPOT] Insufficient spot holdings: available 0.00000000, requested 0.00200000", 0},
        {"a futures market order fills", desk(TradeMode::PAPER, MarketKind::FUTURES), price, "submit-buy-btn",
         "🛡 PAPER [FUTURES] FILLED: MARKET BUY / LONG 0.0200 BTC @ $50000.00 (Notional: $1000.00)", 1},
        {"a binance key serves binanceusdm", desk(TradeMode::LIVE, MarketKind::FUTURES, "binanceusdm"),
         [&](DeskHost& h) {
             auto c = credential("binance");
             c.label = "Main";
             h.store_credential(c);
             price(h);
         },
         "submit-buy-btn", "⚡ LIVE (Main) [FUTURES] FILLED: MARKET BUY / LONG 0.0200 BTC @ $50000.00 (Notional: $1000.00)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskHost h;
        h.store.lock()->set_live_cash_from_balance(100000);
        h.open(c.options);
        c.setup(h);
        h.settle_credentials();
        if (c.press.empty()) {
            // A spot desk has nothing to sell, so its SELL button is inactive: the sell goes in directly.
            h.update([](ExecutionPanel& d, auto& dcx) {
                d.side = OrderSide::SELL;
                d.submit_order(dcx);
            });
        } else if (c.press == "limit-without-price") {
            // A frame would take the market price as the limit: the order goes in before one is drawn.
            h.update([](ExecutionPanel& d, auto& dcx) {
                d.limit_price.reset();
                d.submit_order(dcx);
            });
        } else {
            h.press(c.press);
        }
        EXPECT_EQ(h.toast(), c.toast);
        EXPECT_EQ(h.state().toast_is_error, c.orders == 0);
        EXPECT_EQ(h.order_count(), c.orders);
    }
}

TEST(TradeDesk, OnePressPlacesOneOrder) {
    DeskHost h;
    h.open({});
    h.set_price(50000);
    h.cx.advance_clock(std::chrono::milliseconds(100));  // the desk shows the price before the press
    h.cx.simulate_mouse_down_on(h.window, "submit-buy-btn");
    h.cx.simulate_mouse_up_on(h.window, "submit-buy-btn");
    EXPECT_EQ(h.order_count(), 1u) << "the release and its click place nothing more";
    const auto toast = h.toast();
    h.set_price(0.0);  // a refused order changes only the toast
    EXPECT_EQ(h.state().amount, 100.0);
    EXPECT_EQ(h.state().leverage, 10u);
    EXPECT_EQ(toast, h.toast());
}

TEST(TradeDesk, ChipsSetTheAmountWithinTheCash) {
    struct Case {
        std::string_view chip;
        double cash, amount_before, amount_after;
    };
    const Case cases[] = {
        {"pct-MAX", 1010, 100, 1000},    {"pct-MAX", 1012.6, 100, 1012.6}, {"pct-MAX", 5, 100, 10},
        {"pct-10%", 999, 100, 99.9},     {"step--100", 100000, 50, 10},    {"step-+500", 300, 250, 300},
        {"preset-2500", 100, 100, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chip << " with cash " << c.cash);
        DeskHost h;
        h.store.lock()->reset_book(TradeMode::PAPER);
        h.open({});
        h.update([&](ExecutionPanel& d, auto&) {
            d.amount = c.amount_before;
            const double spend = 100000.0 - c.cash;  // leave `cash` by placing a position of that margin
            if (spend > 0)
                (void)h.store.lock()->place_order(TradeMode::PAPER, MarketKind::FUTURES, "ETH/USDT", OrderSide::BUY,
                                                  OrderType::MARKET, 10, spend, 1);
        });
        ASSERT_NEAR(h.store.lock()->cash(TradeMode::PAPER), c.cash, 1e-6);
        h.press(c.chip);
        EXPECT_NEAR(h.state().amount, c.amount_after, 1e-6);
        EXPECT_EQ(h.field_text(h.state().amount_input), fmt::format("{:.2f}", c.amount_after));
    }
}

TEST(TradeDesk, TheSpotChipMakesASpotDeskAndWritesTheKind) {
    DeskHost h;
    h.catalogue = {{.symbol = "BTC/USDT:USDT", .type = "swap"}, {.symbol = "BTC/USDT", .type = "spot"}};
    DeskOptions o;
    o.symbol = "BTC/USDT:USDT";
    h.open(o);
    h.update([](ExecutionPanel& d, auto&) {
        d.leverage = 20;
        d.side = OrderSide::SELL;
    });
    h.press("market-spot");
    EXPECT_EQ(h.state().market_kind, MarketKind::SPOT);
    EXPECT_EQ(h.state().leverage, 1u);
    EXPECT_EQ(h.state().side, OrderSide::BUY);
    EXPECT_EQ(h.state().symbol, "BTC/USDT") << "the catalogue's spot symbol";
    const std::vector<std::pair<std::string, std::string>> written{{"pane-1", R"({"symbol":"BTC/USDT"})"},
                                                                   {"pane-1", R"({"market_type":"spot"})"}};
    EXPECT_EQ(h.writes, written);
    EXPECT_EQ(h.cx.text_of(h.window, "submit-buy-btn"), "🛡 ▲ BUY");

    h.writes.clear();
    h.press("market-spot");
    EXPECT_TRUE(h.writes.empty()) << "the selected kind again changes nothing";
}

TEST(TradeDesk, FieldsFollowTheDeskUnlessBeingEdited) {
    DeskHost h;
    h.open({});
    h.set_price(50000);
    auto amount_field = h.state().amount_input;

    // Text that does not read stays while the trader is in the field, and goes when they leave.
    h.type_into(amount_field, "abc");
    EXPECT_EQ(h.field_text(amount_field), "abc");
    EXPECT_EQ(h.state().amount, 100.0);
    h.leave_fields();
    EXPECT_EQ(h.field_text(amount_field), "100.00");

    // Typed text is read on every change; the quantity field follows at once.
    h.type_into(amount_field, "250");
    EXPECT_EQ(h.state().amount, 250.0);
    EXPECT_EQ(h.field_text(h.state().quantity_input), "0.0500");

    struct Case {
        std::string_view typed, shown;
    };
    for (const Case c : {Case{"100.004", "100.004"}, Case{"100.02", "100.00"}}) {
        h.type_into(amount_field, c.typed);
        h.press("preset-100");  // writes 100 into the field the trader is in
        EXPECT_EQ(h.field_text(amount_field), c.shown) << c.typed;
        h.leave_fields();
    }
}

// The price field's text is the trader's limit only when they typed it: a price the desk wrote
// itself, or one typed for the market before a symbol switch, gives way to the new market's price,
// which then holds through its ticks.
TEST(TradeDesk, ALimitPriceBelongsToItsMarket) {
    struct Case {
        std::string name;
        std::function<void(DeskHost&)> steps;
        double limit;
        std::string shown;
    };
    const auto switch_to_eth = [](DeskHost& h) {
        h.set_price(3000, "ETH/USDT");
        h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); });
        h.set_price(3001, "ETH/USDT");
    };
    const auto type_limit = [](DeskHost& h) {
        h.type_into(h.state().limit_price_input, "49000");
        h.leave_fields();
    };
    const Case cases[] = {
        {"the desk's own price after a switch", switch_to_eth, 3000, "3000.00"},
        {"a typed price after a switch",
         [&](DeskHost& h) {
             type_limit(h);
             switch_to_eth(h);
         },
         3000, "3000.00"},
        {"a typed price through ticks",
         [&](DeskHost& h) {
             type_limit(h);
             h.set_price(50100);
             h.cx.advance_clock(std::chrono::milliseconds(100));
         },
         49000, "49000"},
        {"the Last pill after a typed price",
         [&](DeskHost& h) {
             type_limit(h);
             h.set_price(50100);
             h.press("last-price-pill");
         },
         50100, "50100.00"},
        {"the LIMIT tab again after a switch",
         [&](DeskHost& h) {
             h.press("tab-market");
             switch_to_eth(h);
             h.press("tab-limit");
         },
         3001, "3001.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskHost h;
        h.open({});
        h.set_price(50000);
        h.press("tab-limit");
        ASSERT_EQ(h.state().limit_price, 50000.0);
        c.steps(h);
        EXPECT_EQ(h.state().limit_price, c.limit);
        EXPECT_EQ(h.field_text(h.state().limit_price_input), c.shown);
    }

    // An order placed right after the switch, before the desk is drawn again, goes in at the new
    // market's price that its field shows, never at the old market's; with no price for the new
    // market it is refused.
    for (const bool priced : {true, false}) {
        SCOPED_TRACE(priced ? "the new market priced" : "the new market unpriced");
        DeskHost h;
        h.open({});
        h.set_price(50000);
        h.press("tab-limit");
        if (priced) h.set_price(3000, "ETH/USDT");
        h.update([](ExecutionPanel& d, auto& dcx) {
            d.set_symbol("ETH/USDT", dcx);
            d.on_buy_click(dcx);
        });
        if (!priced) {
            EXPECT_EQ(h.toast(), "Awaiting live market price feed...");
            EXPECT_EQ(h.order_count(), 0u);
            continue;
        }
        EXPECT_EQ(h.field_text(h.state().limit_price_input), "3000.00");
        ASSERT_EQ(h.order_count(), 1u) << h.toast();
        const auto order = h.store.lock()->orders().front();
        EXPECT_EQ(order.symbol, "ETH/USDT");
        EXPECT_EQ(order.price, 3000.0);
    }
}

// An action that sets a field's value (the Last pill, a chip, a symbol switch) writes it into the
// field the trader is in, once; what they then do in that field is theirs: cleared to type anew,
// it stays empty through a tick, and their keys make the whole text.
TEST(TradeDesk, AFieldBeingEditedKeepsTheTradersText) {
    using Field = std::optional<ExecutionPanel::InputEntity> ExecutionPanel::*;
    struct Case {
        std::string name;
        Field field;
        std::string typed;
        std::function<void(DeskHost&)> action;
        std::string written;  // by the action
        std::string keys;     // typed after the tick into the cleared field
        std::function<void(const ExecutionPanel&)> check;
    };
    const auto press = [](std::string id) { return [id](DeskHost& h) { h.press(id); }; };
    const auto amount_is = [](double v) { return [v](const ExecutionPanel& d) { EXPECT_EQ(d.amount, v); }; };
    const auto limit_is = [](double v) { return [v](const ExecutionPanel& d) { EXPECT_EQ(d.limit_price, v); }; };
    const auto to_eth = [](DeskHost& h) {
        h.set_price(3000, "ETH/USDT");
        h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); });
    };
    // A watchlist click leaves the focus where it is; the new market's first price comes after.
    const auto to_unpriced_eth = [](std::string before_its_price) {
        return [before_its_price](DeskHost& h) {
            const auto field = h.state().quantity_input;
            h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); });
            if (before_its_price.empty()) {
                EXPECT_EQ(h.field_text(field), "") << "no quantity without a price";
            } else {
                EXPECT_EQ(h.field_text(h.state().limit_price_input), before_its_price);
            }
            h.press("submit-buy-btn");
            EXPECT_EQ(h.order_count(), 0u) << h.toast();
            h.set_price(2000, "ETH/USDT");
            h.cx.advance_clock(std::chrono::milliseconds(100));
        };
    };
    const Case cases[] = {
        {"Last pill", &ExecutionPanel::limit_price_input, "49000", press("last-price-pill"), "50000.00", "48", limit_is(48)},
        {"amount preset", &ExecutionPanel::amount_input, "250", press("preset-100"), "100.00", "48", amount_is(48)},
        {"step", &ExecutionPanel::amount_input, "250", press("step-+25"), "275.00", "48", amount_is(48)},
        {"size percent", &ExecutionPanel::amount_input, "250", press("pct-10%"), "10000.00", "48", amount_is(48)},
        {"leverage", &ExecutionPanel::quantity_input, "0.5", press("lev-5"), "0.2500", "0.3",
         [](const ExecutionPanel& d) { EXPECT_EQ(d.leverage, 5u); }},
        {"symbol switch, price", &ExecutionPanel::limit_price_input, "49000", to_eth, "3000.00", "2990", limit_is(2990)},
        {"symbol switch, quantity", &ExecutionPanel::quantity_input, "0.5", to_eth, "8.333", "0.3",
         [](const ExecutionPanel& d) { EXPECT_EQ(d.symbol, "ETH/USDT"); }},
        {"switch to an unpriced market, price", &ExecutionPanel::limit_price_input, "49000", to_unpriced_eth("49000"), "2000.00",
         "1990", limit_is(1990)},
        // 0.02 BTC at 50000 is 100 at 10x: 0.5 ETH at 2000.
        {"switch to an unpriced market, quantity", &ExecutionPanel::quantity_input, "0.02", to_unpriced_eth(""), "0.5000", "0.3",
         [](const ExecutionPanel& d) { EXPECT_EQ(d.symbol, "ETH/USDT"); }},
        {"spot chip (leverage 1)", &ExecutionPanel::quantity_input, "0.5", press("market-spot"), "0.0500", "0.3",
         [](const ExecutionPanel& d) { EXPECT_EQ(d.leverage, 1u); }},
        {"MARKET tab", &ExecutionPanel::amount_input, "250", press("tab-market"), "250", "48", amount_is(48)},
        {"MARKET and LIMIT tabs", &ExecutionPanel::quantity_input, "0.5",
         [](DeskHost& h) {
             h.press("tab-market");
             h.press("tab-limit");
         },
         "0.5", "0.3", [](const ExecutionPanel& d) { EXPECT_EQ(d.order_type, OrderType::LIMIT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskHost h;
        h.open({});
        h.set_price(50000);
        h.press("tab-limit");
        const auto field = h.state().*c.field;
        h.type_into(field, c.typed);
        c.action(h);
        EXPECT_EQ(h.field_text(field), c.written);

        // Still in the field: clear it, a tick, then the new keys.
        orvane::clear_input(*field, h.cx.window(h.window), h.cx.app());
        h.cx.run_until_parked();
        h.set_price(50100);
        h.set_price(3001, "ETH/USDT");
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_EQ(h.field_text(field), "") << "a tick wrote the cleared field";
        h.cx.simulate_input(h.window, c.keys);
        EXPECT_EQ(h.field_text(field), c.keys);
        c.check(h.state());
    }
}

// Whatever the road to it, a LIMIT order goes in at the price and the quantity its fields show,
// or not at all.
TEST(TradeDesk, ALimitOrderGoesInAtWhatItsFieldsShow) {
    struct Case {
        std::string name;
        bool priced_first;  // BTC at 50000 before the LIMIT tab
        std::function<void(DeskHost&)> steps;
        std::string toast_or_price;  // the refusal, or the price field's text for the order
    };
    const auto to_unpriced_eth = [](DeskHost& h) { h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); }); };
    const auto eth_tick = [](DeskHost& h) {
        h.set_price(2000, "ETH/USDT");
        h.cx.advance_clock(std::chrono::milliseconds(100));
    };
    const Case cases[] = {
        {"a price typed before the new market's first",
         true,
         [&](DeskHost& h) {
             to_unpriced_eth(h);
             h.type_into(h.state().limit_price_input, "1990");
             eth_tick(h);
         },
         "1990"},
        {"a quantity typed before the new market's first price",
         true,
         [&](DeskHost& h) {
             to_unpriced_eth(h);
             h.type_into(h.state().quantity_input, "0.3");
             eth_tick(h);
         },
         "2000.00"},
        {"the price field cleared after a switch to an unpriced market",
         true,
         [&](DeskHost& h) {
             h.type_into(h.state().limit_price_input, "49000");
             to_unpriced_eth(h);
             h.type_into(h.state().limit_price_input, "");
             eth_tick(h);
         },
         "Please specify a valid limit price for the limit order."},
        {"the LIMIT tab and the Last pill before any price",
         false,
         [&](DeskHost& h) {
             h.press("last-price-pill");
             EXPECT_EQ(h.field_text(h.state().limit_price_input), "");
             EXPECT_EQ(h.field_text(h.state().quantity_input), "");
             EXPECT_NE(h.cx.text_of(h.window, "desk-summary-quantity").find("— BTC"), std::string::npos);
             h.press("submit-buy-btn");
             EXPECT_EQ(h.toast(), "Awaiting live market price feed...");
             h.set_price(50000);
             h.cx.advance_clock(std::chrono::milliseconds(100));
         },
         "50000.00"},
        {"a limit typed, then cleared",
         true, [&](DeskHost& h) { h.type_into(h.state().limit_price_input, ""); },
         "Please specify a valid limit price for the limit order."},
        {"a limit of 0", true, [&](DeskHost& h) { h.type_into(h.state().limit_price_input, "0"); },
         "Limit price must be greater than 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskHost h;
        h.open({});
        if (c.priced_first) h.set_price(50000);
        h.press("tab-limit");
        c.steps(h);
        const std::string price_text = h.field_text(h.state().limit_price_input);
        const std::string quantity_text = h.field_text(h.state().quantity_input);
        h.press("submit-buy-btn");
        if (!std::isdigit(static_cast<unsigned char>(c.toast_or_price.front()))) {
            EXPECT_EQ(h.toast(), c.toast_or_price);
            EXPECT_EQ(h.order_count(), 0u);
            continue;
        }
        EXPECT_EQ(price_text, c.toast_or_price);
        ASSERT_EQ(h.order_count(), 1u) << h.toast();
        const auto order = h.store.lock()->orders().front();
        EXPECT_NEAR(order.price, std::stod(price_text), 1e-9);
        EXPECT_NEAR(order.quantity, std::stod(quantity_text), 0.00005) << quantity_text;
    }
}

// A quantity typed into the Size field is the trader's: the order goes in at the quantity the field
// shows, and the amount follows the price it is sized at, through ticks, in the field or after
// it, and from the first price when it was typed before there was one.
TEST(TradeDesk, AnOrderGoesInAtTheQuantityItsSizeFieldShows) {
    struct Case {
        std::string name;
        bool priced_first;  // BTC at 50000 before the Size field is typed in
        std::string typed;
        std::function<void(DeskHost&)> steps;  // the trader still in the Size field
        std::string size, amount;              // the fields' texts at the press
        std::string refused;                   // or how the order is refused
    };
    const auto tick = [](DeskHost& h, double p) {
        h.set_price(p);
        h.cx.advance_clock(std::chrono::milliseconds(100));
    };
    const auto ticks = [&](std::vector<double> prices, bool leave_first) {
        return [=](DeskHost& h) {
            if (leave_first) h.leave_fields();
            for (const double p : prices) tick(h, p);
        };
    };
    const Case cases[] = {
        {"in the field, through a tick", true, "0.5", ticks({40000}, false), "0.5", "2000.00", ""},
        {"the field left, through ticks", true, "0.5", ticks({40000, 60000}, true), "0.5", "3000.00", ""},
        {"typed before the first price", false, "0.5", ticks({40000}, false), "0.5", "2000.00", ""},
        {"typed before the first price, the field left before it", false, "0.5", ticks({40000}, true), "0.5", "2000.00", ""},
        {"a limit typed after it", true, "0.5",
         [&](DeskHost& h) {
             h.press("tab-limit");
             h.type_into(h.state().limit_price_input, "40000");
             tick(h, 51000);
         },
         "0.5", "2000.00", ""},
        {"an amount typed after it leads again", true, "0.5",
         [&](DeskHost& h) {
             h.type_into(h.state().amount_input, "1000");
             h.leave_fields();
             tick(h, 40000);
         },
         "0.2500", "1000", ""},
        {"nothing typed, in the field through a tick", true, "", ticks({40000}, false), "0.0200", "80.00", ""},
        {"the amount field entered after it: the amount leads", true, "0.5",
         [&](DeskHost& h) {
             orvane::focus_input(*h.state().amount_input, h.cx.window(h.window), h.cx.app());
             h.cx.run_until_parked();
             tick(h, 40000);
         },
         "0.6250", "2500.00", ""},
        {"the amount field entered after it, then the Size field again", true, "0.5",
         [&](DeskHost& h) {
             for (const auto& field : {h.state().amount_input, h.state().quantity_input}) {
                 orvane::focus_input(*field, h.cx.window(h.window), h.cx.app());
                 h.cx.run_until_parked();
             }
             tick(h, 40000);
         },
         "0.5", "2000.00", ""},
        {"typed before the first price, Tab into the Margin field", false, "0.5",
         [&](DeskHost& h) {
             h.cx.window(h.window).focus_next();
             h.cx.run_until_parked();
             ASSERT_TRUE(h.state().amount_editing);
             tick(h, 50000);
         },
         "0.5", "2500.00", ""},
        // A chip, the trader still in the field: the amount leads, and the field follows it
        // through the market's moves until they type in it again.
        {"a leverage chip after it", true, "0.5",
         [&](DeskHost& h) {
             h.press("lev-5");
             tick(h, 40000);
         },
         "0.3125", "2500.00", ""},
        {"a preset after it", true, "0.5",
         [&](DeskHost& h) {
             h.press("preset-100");
             tick(h, 40000);
         },
         "0.0250", "100.00", ""},
        {"typed again after a preset", true, "0.5",
         [&](DeskHost& h) {
             h.press("preset-100");
             h.type_into(h.state().quantity_input, "0.3");
             tick(h, 40000);
         },
         "0.3", "1200.00", ""},
        {"MAX in the field, then an up-tick", true, "",
         [&](DeskHost& h) {
             h.press("pct-MAX");
             tick(h, 50500);
         },
         "19.802", "100000.00", ""},
        // Coming into the field and out again leaves the trader's amount as it was.
        {"nothing typed, the field left: the amount leads", true, "",
         [&](DeskHost& h) {
             tick(h, 40000);
             h.cx.window(h.window).blur();
             h.cx.run_until_parked();
             tick(h, 50000);
         },
         "0.0200", "100.00", ""},
        {"nothing typed, Tab into the Margin field", true, "",
         [&](DeskHost& h) {
             tick(h, 40000);
             h.cx.window(h.window).focus_next();
             h.cx.run_until_parked();
         },
         "0.0250", "100.00", ""},
        {"nothing typed in the empty field before the first price", false, "",
         [&](DeskHost& h) {
             tick(h, 50000);
             tick(h, 40000);
             h.leave_fields();
         },
         "0.0250", "100.00", ""},
        // 100 BTC at 10x is a margin of 500000: the order is refused whole rather than put in at
        // the 20 BTC the cash pays for, in the field or after it.
        {"more than the cash pays for", true, "100", ticks({}, false), "100", "500000.00",
         "[PAPER · FUTURES] Insufficient paper funds"},
        {"more than the cash pays for, the field left", true, "100", ticks({40000}, true), "100", "400000.00",
         "[PAPER · FUTURES] Insufficient paper funds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskHost h;
        h.open({});
        if (c.priced_first) tick(h, 50000);
        if (c.typed.empty()) {  // the trader only comes into the field
            orvane::focus_input(*h.state().quantity_input, h.cx.window(h.window), h.cx.app());
            h.cx.run_until_parked();
        } else {
            h.type_into(h.state().quantity_input, c.typed);
        }
        c.steps(h);
        EXPECT_EQ(h.field_text(h.state().quantity_input), c.size);
        EXPECT_EQ(h.field_text(h.state().amount_input), c.amount);
        h.press("submit-buy-btn");
        if (!c.refused.empty()) {
            EXPECT_THAT(h.toast(), ::testing::StartsWith(c.refused));
            EXPECT_EQ(h.order_count(), 0u);
            continue;
        }
        EXPECT_EQ(h.order_count(), 1u) << h.toast();
        if (h.order_count() != 1u) continue;
        const auto order = h.store.lock()->orders().front();
        // The quantity the field shows, in the desk's rounding.
        EXPECT_EQ(orvane::ui::format_trade_quantity(order.quantity), orvane::ui::format_trade_quantity(std::stod(c.size)));
        EXPECT_NEAR(order.margin, std::stod(c.amount), 0.005);
    }
}

// A typed quantity the book cannot fill as it is: a spot sell lowers it to the holdings and the
// field shows what is sold; one the cash cannot fund is refused whole, however the cash changed
// since it was typed; one too large to cost a finite amount is not taken.
TEST(TradeDesk, ATypedSizeTheBookCannotFillAsItIs) {
    const auto tick = [](DeskHost& h, double p) {
        h.set_price(p);
        h.cx.advance_clock(std::chrono::milliseconds(100));
    };
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "spot sell, the field left" : "spot sell, in the field");
        DeskHost h;
        DeskOptions o;
        o.market_kind = MarketKind::SPOT;
        h.open(o);
        tick(h, 50);
        ASSERT_TRUE(h.store.lock()->place_order(TradeMode::PAPER, MarketKind::SPOT, "BTC/USDT", OrderSide::BUY, OrderType::MARKET,
                                                50, 250, 1));
        h.type_into(h.state().quantity_input, "8");
        if (leave) h.leave_fields();
        h.press("submit-sell-btn");
        EXPECT_EQ(h.order_count(), 2u) << h.toast();
        if (h.order_count() != 2u) continue;
        EXPECT_NEAR(h.store.lock()->orders().back().quantity, 5.0, 1e-9);
        EXPECT_EQ(h.field_text(h.state().quantity_input), "5.000");
    }
    {
        SCOPED_TRACE("typed in PAPER, pressed in LIVE with less cash");
        DeskHost h;
        h.open({});
        tick(h, 50000);
        h.type_into(h.state().quantity_input, "5");
        h.leave_fields();
        h.press("desk-mode-toggle");
        ASSERT_TRUE(h.pump([&] { return h.state().balance_error.has_value(); }));
        h.update([](ExecutionPanel& d, auto&) { d.credential_figures = DeskCredentialFigures{.has_key = true}; });
        tick(h, 50000);
        EXPECT_EQ(h.field_text(h.state().quantity_input), "5");
        EXPECT_EQ(h.field_text(h.state().amount_input), "25000.00");
        h.press("submit-buy-btn");
        EXPECT_THAT(h.toast(), ::testing::StartsWith("[LIVE · FUTURES] Insufficient live funds"));
        EXPECT_EQ(h.order_count(), 0u);
    }
    {
        SCOPED_TRACE("a quantity whose margin overflows");
        DeskHost h;
        h.open({});
        tick(h, 50000);
        h.type_into(h.state().quantity_input, "1e308");
        EXPECT_TRUE(std::isfinite(h.state().amount));
        h.press("submit-buy-btn");
        EXPECT_THAT(h.toast(), ::testing::HasSubstr("Insufficient paper funds")) << h.toast();
    }
}

// A market's first price that reaches the store between two polls is not yet shown: Buy waits for
// the frame that shows the order's figures.
TEST(TradeDesk, AnOrderWaitsForThePriceTheDeskShows) {
    DeskHost h;
    h.open({});
    h.set_price(50000);
    h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); });
    h.set_price(2000, "ETH/USDT");  // no poll yet
    ASSERT_EQ(h.field_text(h.state().quantity_input), "");
    h.press("submit-buy-btn");
    EXPECT_EQ(h.toast(), "Awaiting live market price feed...");
    EXPECT_EQ(h.order_count(), 0u);

    h.cx.advance_clock(std::chrono::milliseconds(100));
    const std::string quantity_text = h.field_text(h.state().quantity_input);
    h.press("submit-buy-btn");
    ASSERT_EQ(h.order_count(), 1u) << h.toast();
    EXPECT_NEAR(h.store.lock()->orders().front().quantity, std::stod(quantity_text), 0.00005) << quantity_text;
}

// The Size field and the summary's quantity read one figure through the market's moves, even a
// move too small to change the quantity by a unit of its last digit but enough to round it the
// other way (100 at 65520 is 0.00152625, at 65500 0.00152672); the order goes in at that figure.
TEST(TradeDesk, TheSizeFieldAndTheSummaryReadOneQuantity) {
    {
        DeskHost h;
        h.open({.market_kind = MarketKind::SPOT});
        for (const double p : {65520.0, 65500.0}) {
            h.set_price(p);
            h.cx.advance_clock(std::chrono::milliseconds(100));
        }
        EXPECT_THAT(h.cx.text_of(h.window, "desk-summary-quantity"), ::testing::HasSubstr("0.001527 BTC"));
        EXPECT_EQ(h.field_text(h.state().quantity_input), "0.001527");
        h.press("submit-buy-btn");
        ASSERT_EQ(h.order_count(), 1u) << h.toast();
        EXPECT_EQ(format_trade_quantity(h.store.lock()->orders().front().quantity), "0.001527");
        EXPECT_THAT(h.toast(), ::testing::HasSubstr("0.001527 BTC @"));
    }
    // A figure the trader wrote in fewer decimals, or more, is theirs, read as the summary's.
    const std::pair<const char*, const char*> typed[] = {{"0.0015", "0.001500"}, {"0.00152649", "0.001526"}};
    for (const auto& [keys, summary] : typed) {
        SCOPED_TRACE(keys);
        DeskHost h;
        h.open({.market_kind = MarketKind::SPOT});
        h.set_price(65520);
        h.cx.advance_clock(std::chrono::milliseconds(100));
        h.type_into(h.state().quantity_input, keys);
        h.leave_fields();
        h.set_price(65500);
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_EQ(h.field_text(h.state().quantity_input), keys);
        EXPECT_THAT(h.cx.text_of(h.window, "desk-summary-quantity"), ::testing::HasSubstr(std::string(summary) + " BTC"));
        h.press("submit-buy-btn");
        ASSERT_EQ(h.order_count(), 1u) << h.toast();
        EXPECT_DOUBLE_EQ(h.store.lock()->orders().front().quantity, std::stod(keys));
    }
}

TEST(TradeDesk, TicksOfAnotherSymbolAreNotItsPrices) {
    auto [tx, rx] = platform::runtime::broadcast::channel<orvane::data::TickHandle>(16);
    auto feed = std::make_shared<orvane::data::TickFeed>(std::move(rx));
    DeskHost h;
    DeskOptions o;
    o.tick_feed = feed;
    h.open(o);
    (void)tx.send(std::make_shared<const orvane::data::UnifiedTick>(
        orvane::data::UnifiedTick::make("binance", "BTC/USDT", 50000, 1, orvane::data::TradeSide::Buy, 0)));
    ASSERT_TRUE(h.pump([&] { return feed->tick_count() == 1; }));
    EXPECT_EQ(h.state().current_price(), 50000.0);

    h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); });
    EXPECT_EQ(h.state().current_price(), std::nullopt) << "the old feed does not price the new symbol";
    h.cx.advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(h.store.lock()->last_price("ETH/USDT"), std::nullopt);
    h.press("submit-buy-btn");
    EXPECT_EQ(h.toast(), "Awaiting live market price feed...");
}

TEST(TradeDesk, AnIdleDeskDrawsNothing) {
    DeskHost h;
    h.open({});
    h.set_price(50000);
    h.cx.advance_clock(std::chrono::milliseconds(200));
    const auto frames = h.cx.frame_count(h.window);
    h.cx.advance_clock(std::chrono::seconds(2));
    EXPECT_EQ(h.cx.frame_count(h.window), frames) << "no tick, no store change: no frame";
    // A new price is one frame: the fields that follow it are written before the desk is drawn,
    // not while it is, which would ask for a frame more on every tick.
    h.set_price(50100);
    h.cx.advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(h.cx.frame_count(h.window), frames + 1);
    EXPECT_EQ(h.cx.text_of(h.window, "trade-desk-body").find("Market (~$50100.00)") != std::string::npos, true);
    EXPECT_EQ(h.field_text(h.state().limit_price_input), orvane::ui::format_desk_price(50100));
    EXPECT_EQ(h.field_text(h.state().quantity_input), orvane::ui::format_trade_quantity(h.state().leverage * h.state().amount / 50100));

    // Another view draws the window between two polls, a newer price already in: the desk shows
    // the price of its last poll and writes no field while drawn, so that frame is the only one.
    h.set_price(50200);
    h.cx.refresh(h.window);
    h.cx.run_until_parked();
    EXPECT_EQ(h.cx.frame_count(h.window), frames + 2);
    EXPECT_NE(h.cx.text_of(h.window, "desk-market-price").find("Market (~$50100.00)"), std::string::npos);
    EXPECT_EQ(h.field_text(h.state().limit_price_input), orvane::ui::format_desk_price(50100));
    h.cx.advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(h.cx.frame_count(h.window), frames + 3);
    EXPECT_NE(h.cx.text_of(h.window, "desk-market-price").find("Market (~$50200.00)"), std::string::npos);
}

// A switch shows the new market's price at once, in one frame, before the desk's next poll: in
// the order form and in the fields that follow it.
TEST(TradeDesk, ASymbolSwitchShowsTheNewMarketAtOnce) {
    DeskHost h;
    h.open({});
    h.set_price(50000);
    h.set_price(3000, "ETH/USDT");
    h.cx.advance_clock(std::chrono::milliseconds(200));
    const auto frames = h.cx.frame_count(h.window);
    h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/USDT", dcx); });
    EXPECT_EQ(h.cx.frame_count(h.window), frames + 1);
    EXPECT_NE(h.cx.text_of(h.window, "desk-market-price").find("Market (~$3000.00)"), std::string::npos);
    EXPECT_EQ(h.state().price_direction, 0) << "a new market, not a fall from the old one's price";
    EXPECT_EQ(h.field_text(h.state().limit_price_input), orvane::ui::format_desk_price(3000));
    EXPECT_EQ(h.field_text(h.state().quantity_input), orvane::ui::format_trade_quantity(h.state().leverage * h.state().amount / 3000));
}

TEST(TradeDesk, ResetAndModeSwitch) {
    DeskHost h;
    h.open({});
    h.set_price(50000);
    h.cx.advance_clock(std::chrono::milliseconds(100));  // the desk shows the price before the press
    h.press("submit-buy-btn");
    ASSERT_EQ(h.store.lock()->positions().size(), 1u);
    h.cx.simulate_click_on(h.window, "reset-desk-btn");
    EXPECT_EQ(h.toast(), "Virtual paper balance reset to $100,000.00 USDT.");
    EXPECT_TRUE(h.store.lock()->positions().empty());
    EXPECT_EQ(h.store.lock()->cash(TradeMode::PAPER), 100000.0);

    h.press("desk-mode-toggle");
    EXPECT_EQ(h.toast(), "Switched to LIVE Mode (WARNING: No API key for BINANCE. Go to Settings -> API Keys)");
    EXPECT_TRUE(h.state().toast_is_error);
    EXPECT_EQ(h.writes.back(), (std::pair<std::string, std::string>{"pane-1", R"({"live_mode":true})"}));
    // The LIVE book asks for its balance off the UI thread; its failure (no key) would raise a
    // toast of its own were the status line empty when it came back.
    ASSERT_TRUE(h.pump([&] { return h.state().balance_error.has_value(); }));
    EXPECT_EQ(h.toast(), "Switched to LIVE Mode (WARNING: No API key for BINANCE. Go to Settings -> API Keys)");
    h.press("dismiss-toast-btn");
    EXPECT_EQ(h.state().toast, std::nullopt);
}

// The footer's figures are shown whole, never cut into another number: from 360 px on the P&L
// stays, the cash and equity taking their short forms ("CASH", "EQ") where the long ones leave
// it no room; the margin gives way first, and the equity is shown at every width.
TEST(TradeDesk, TheFootersFiguresStayWhole) {
    struct Texts {
        std::string_view cash, equity;
    };
    const Texts long_texts{"PAPER CASH: $99900.0", "EQ: $100057.7"}, short_texts{"CASH $99900", "EQ $100058"};
    bool long_seen = false, short_with_pnl = false;
    for (const float width : {300.0f, 330.0f, 360.0f, 370.0f, 380.0f, 400.0f, 420.0f, 430.0f, 440.0f, 480.0f}) {
        SCOPED_TRACE(width);
        DeskHost h;
        h.open({.width = width});
        h.set_price(50000);
        h.cx.advance_clock(std::chrono::milliseconds(100));  // the desk shows the price before the press
        h.press("submit-buy-btn");  // 100 margin at 10x: 0.02 BTC
        h.set_price(52885);         // +57.70
        h.cx.advance_clock(std::chrono::milliseconds(200));  // the desk's next look at the store
        const auto row = h.cx.bounds_of(h.window, "desk-account");
        std::vector<std::pair<std::string_view, std::string>> shown;
        for (const std::string_view id : {"desk-cash", "desk-pnl", "desk-margin", "desk-equity"}) {
            if (!orvane::testing::shows(h.cx, h.window, id)) continue;
            shown.emplace_back(id, h.cx.text_of(h.window, id));
            const auto b = h.cx.bounds_of(h.window, id);
            EXPECT_TRUE(b.origin.x.value >= row.origin.x.value &&
                        b.origin.x.value + b.size.width.value <= row.origin.x.value + row.size.width.value + 0.01f)
                << id;
        }
        ASSERT_GE(shown.size(), 2u);
        ASSERT_EQ(shown.back().first, "desk-equity");
        const bool long_form = shown.back().second == long_texts.equity;
        const Texts& texts = long_form ? long_texts : short_texts;
        EXPECT_EQ(shown.back().second, texts.equity);
        EXPECT_EQ(shown.front(), (std::pair<std::string_view, std::string>{"desk-cash", std::string(texts.cash)}));
        const bool pnl = shown[1].first == "desk-pnl";
        EXPECT_EQ(pnl, width >= 360) << "the P&L stays from 360 px on";
        if (pnl) {
            EXPECT_EQ(shown[1].second, "PNL: +$57.7");
        }
        if (shown.size() == 4) {
            EXPECT_TRUE(long_form && shown[2].second == "MRG: $100.0") << "the margin goes with the long forms";
        }
        long_seen |= long_form && shown.size() == 4;
        short_with_pnl |= !long_form && pnl;
    }
    EXPECT_TRUE(long_seen) << "a wide desk shows every figure in its long form";
    EXPECT_TRUE(short_with_pnl) << "some width keeps the P&L beside the short forms";
}

// Each figure of the order summary is shown with its label, whatever the pane's size: where the
// summary's column is narrow (a small pane, or a wide one in columns), the short labels stand in.
TEST(TradeDesk, TheSummarysFiguresKeepTheirLabels) {
    const std::string_view ids[] = {"desk-summary-notional", "desk-summary-quantity", "desk-summary-liquidation",
                                    "desk-summary-buffer"};
    const std::pair<float, float> sizes[] = {{289, 600}, {300, 600}, {400, 600},  {420, 600}, {560, 600},
                                             {700, 420}, {800, 420}, {1100, 420}, {420, 330}};
    for (const auto& [width, height] : sizes) {
        DeskHost h;
        h.open({.width = width, .height = height});
        h.set_price(64215.5);
        h.cx.advance_clock(std::chrono::milliseconds(200));  // the desk's next look at the price
        for (const std::string_view id : ids) {
            if (!orvane::testing::shows(h.cx, h.window, id)) continue;  // a line the height leaves out
            const std::string text = h.cx.text_of(h.window, id);
            SCOPED_TRACE(testing::Message() << width << " x " << height << " " << id << ": " << text);
            const auto colon = text.find(':');
            ASSERT_NE(colon, std::string::npos);
            EXPECT_NE(text.find_first_of("0123456789", colon), std::string::npos) << "the figure follows its label";
        }
        EXPECT_TRUE(orvane::testing::shows(h.cx, h.window, "desk-summary-liquidation")) << width << " x " << height;
    }
}

// How many runs of text each leverage, percent and step chip draws: one, unless its label broke
// over two rows (where "100" above "x" reads as another figure).
std::map<std::string, int> chip_label_runs(const pui::Scene& scene) {
    std::map<std::string, int> runs;
    const std::vector<std::uint32_t> owner = orvane::testing::scene_check_detail::owners(scene);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        if (!std::holds_alternative<pui::GlyphRun>(scene.primitives()[i]) || owner[i] == pui::PaintedElement::kNone) continue;
        const std::string path = scene.element_path(owner[i]);
        const std::string id = path.substr(path.rfind('/') + 1);
        if (id.starts_with("lev-") || id.starts_with("pct-") || id.starts_with("step-")) ++runs[id];
    }
    return runs;
}

// No figure of the desk is cut, whatever the pane's size, market kind and order type (the limit
// price field shows its whole figure, from its first digit), and the market price line keeps to
// its row: where the price does not fit beside the label and the asset, the asset gives way, then
// the label, and a line longer than its whole row ends in "…", rather than running under the
// asset or wrapping out of the row. Drawn in the program's
// faces: the fake text's glyphs are narrower than the monospaced face of the chips and figures.
TEST(TradeDesk, NoFigureIsCutAndTheMarketPriceKeepsToItsRow) {
    // The narrow and short classes, the columns of a short desk, then a sweep of widths (the
    // gallery's desks among them).
    std::vector<std::pair<float, float>> sizes = {{289, 600}, {330, 600}, {380, 330}, {420, 330},
                                                  {470, 700}, {700, 420}, {800, 420}, {1100, 420}};
    for (float width = 360; width <= 800; width += 20) sizes.emplace_back(width, 600);
    struct Desk {
        const char* name;
        MarketKind kind;
        bool limit;  // the price field, holding the market price, in place of the market line
        double price;
    };
    const Desk desks[] = {{"futures market", MarketKind::FUTURES, false, 65429.56},
                          {"spot market", MarketKind::SPOT, false, 65429.56},
                          {"futures limit, a six-figure price", MarketKind::FUTURES, true, 165429.56}};
    for (const auto& [width, height] : sizes) {
        for (const Desk& desk : desks) {
            auto h = DeskHost::program_faces();
            h.open({.market_kind = desk.kind, .width = width, .height = height});
            // The widest leverage figures: chip, readout and a liquidation price.
            if (desk.kind == MarketKind::FUTURES) h.update([](ExecutionPanel& d, auto& dcx) { d.on_leverage_chip(100, dcx); });
            if (desk.limit) h.press("tab-limit");
            h.set_price(desk.price);
            h.cx.advance_clock(std::chrono::milliseconds(200));  // the desk's next look at the price
            SCOPED_TRACE(testing::Message() << width << " x " << height << " " << desk.name);
            orvane::testing::SceneCheckOptions checks;
            if (!desk.limit) checks.regions = {"desk-market-price"};
            EXPECT_THAT(orvane::testing::check_scene(h.cx, h.window, checks), ::testing::IsEmpty());
            // An ordinary price shows whole in every column: the asset and the label give way.
            if (!desk.limit) {
                EXPECT_EQ(h.cx.text_of(h.window, "desk-market-price"), "Market (~$65429.56)");
            }
            const auto runs = chip_label_runs(h.cx.scene(h.window));
            EXPECT_FALSE(runs.empty());
            for (const auto& [id, count] : runs) EXPECT_EQ(count, 1) << id;
        }
    }
}

// The rows of text each of the buy and sell buttons draws its glyph and label on (one, unless its
// label broke: "▲ BUY /" above "LONG"), and whether all of it lies inside the button.
struct ButtonText {
    std::set<float> rows;
    bool inside = true;
};
std::map<std::string, ButtonText> button_texts(pui::TestAppContext& cx, pui::WindowId window) {
    const pui::Scene& scene = cx.scene(window);
    std::map<std::string, ButtonText> texts;
    const std::vector<std::uint32_t> owner = orvane::testing::scene_check_detail::owners(scene);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const auto* run = std::get_if<pui::GlyphRun>(&scene.primitives()[i]);
        if (!run || owner[i] == pui::PaintedElement::kNone) continue;
        const std::string path = scene.element_path(owner[i]);
        const std::string id = path.substr(path.rfind('/') + 1);
        if (id != "submit-buy-btn" && id != "submit-sell-btn") continue;
        texts[id].rows.insert(run->baseline_origin.y.value);
        const auto ink = orvane::testing::scene_check_detail::ink_of(*run, cx.app().text_system());
        const auto button = scene.elements()[owner[i]].bounds;
        if (ink && (ink->left() < button.left() || ink->right() > button.right())) texts[id].inside = false;
    }
    return texts;
}

// At the widths where the two buttons share a narrow column, each keeps its label on one row: the
// short labels stand in where the long ones do not fit, on both buttons at once, and wider desks
// keep the long ones. A sweep of widths in each arrangement finds no width where a label breaks.
// Drawn in the program's faces, in both books (their glyphs differ), and at a larger text size.
TEST(TradeDesk, TheButtonsKeepTheirLabelsOnOneRow) {
    struct Case {
        float width, height;
        std::optional<bool> long_labels;  // in PAPER; none: whichever fits
    };
    std::vector<Case> cases = {
        {290, 600, true},  {359, 600, true},  {400, 600, true},  {380, 330, false}, {420, 330, false}, {420, 600, false},
        {460, 600, false}, {500, 600, false}, {560, 600, true},  {640, 600, true},  {700, 420, false}, {740, 420, false},
        {800, 420, true},  {1100, 420, true},
    };
    for (float width = 420; width <= 640; width += 4) cases.push_back({width, 600, std::nullopt});
    for (float width = 700; width <= 900; width += 6) cases.push_back({width, 420, std::nullopt});
    for (const auto& [live, rem] : {std::pair{false, 16.0f}, std::pair{true, 16.0f}, std::pair{false, 20.0f}}) {
        for (const Case& c : cases) {
            auto h = DeskHost::program_faces();
            h.open({.live_mode = live, .width = c.width, .height = c.height});
            h.cx.window(h.window).set_rem_size(pui::px(rem));
            h.set_price(64215.5);
            h.cx.advance_clock(std::chrono::milliseconds(200));  // the desk's next look at the price
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (live ? " LIVE" : " PAPER") << " rem " << rem);
            const auto texts = button_texts(h.cx, h.window);
            ASSERT_EQ(texts.size(), 2u);
            for (const auto& [id, text] : texts) {
                EXPECT_EQ(text.rows.size(), 1u) << id;
                EXPECT_TRUE(text.inside) << id;
            }
            const std::string buy = h.cx.text_of(h.window, "submit-buy-btn"), sell = h.cx.text_of(h.window, "submit-sell-btn");
            EXPECT_EQ(buy.ends_with("BUY / LONG"), sell.ends_with("SELL / SHORT")) << buy << " | " << sell;
            if (c.long_labels && !live && rem == 16) {
                EXPECT_EQ(sell.ends_with("SELL / SHORT"), *c.long_labels) << sell;
            }
        }
    }
}

// A market quoted above a million (ten figures and more with the cents): at the narrow sizes no
// figure of the desk (header, market line, price field, summary, footer) is cut so that it reads
// as another; one that cannot fit ends in "…". Drawn in the program's faces.
TEST(TradeDesk, PricesOfTenFiguresAndMoreAreNeverCut) {
    struct Desk {
        const char* name;
        MarketKind kind;
        bool limit;
    };
    const Desk desks[] = {{"futures market", MarketKind::FUTURES, false},
                          {"futures limit", MarketKind::FUTURES, true},
                          {"spot limit", MarketKind::SPOT, true}};
    std::vector<std::pair<float, float>> sizes = {{380, 330}, {289, 600}, {330, 600}, {420, 330}, {420, 600}, {700, 420}};
    for (float width = 380; width <= 800; width += 10) sizes.emplace_back(width, width < 700 ? 600 : 420);
    for (const double price : {1234567.89, 1650000000.25}) {
        for (const auto& [width, height] : sizes) {
            for (const Desk& desk : desks) {
                auto h = DeskHost::program_faces();
                h.open({.symbol = "BTC/TRY", .market_kind = desk.kind, .width = width, .height = height});
                if (desk.kind == MarketKind::FUTURES) h.update([](ExecutionPanel& d, auto& dcx) { d.on_leverage_chip(100, dcx); });
                if (desk.limit) h.press("tab-limit");
                h.set_price(price, "BTC/TRY");
                h.cx.advance_clock(std::chrono::milliseconds(200));  // the desk's next look at the price
                SCOPED_TRACE(testing::Message() << price << " at " << width << " x " << height << " " << desk.name);
                EXPECT_THAT(orvane::testing::check_scene(h.cx, h.window), ::testing::IsEmpty());
                // Each summary figure keeps its label beside or above it.
                for (const char* line : {"desk-summary-notional", "desk-summary-liquidation"}) {
                    if (desk.kind == MarketKind::SPOT && std::string_view(line) == "desk-summary-liquidation") continue;
                    const std::string shown = h.cx.text_of(h.window, line);
                    EXPECT_NE(shown.find('$'), std::string::npos) << shown;
                    EXPECT_NE(shown.find(':'), std::string::npos) << shown;
                }
            }
        }
    }
}

// The header of a desk in a narrow dashboard cell keeps its mode toggle whole ("LIVE" was cut to
// "LIV"): the market pill's symbol gives way first, then its arrow; its price stays longest, and
// where even the price has no room the pill goes whole (no empty frame beside the toggle).
TEST(TradeDesk, TheHeaderKeepsItsModeToggleWhole) {
    struct Case {
        float width;
        bool symbol, arrow;
        std::optional<bool> pill = true;  // none: whichever fits
    };
    std::vector<Case> cases = {{170, false, true}, {185, false, true}, {250, true, true}, {289, true, true},
                               {100, false, false, false}};
    for (float width = 120; width < 170; width += 2) cases.push_back({width, false, false, std::nullopt});
    for (const auto& c : cases) {
        for (const bool live : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.width << (live ? " LIVE" : " PAPER"));
            auto h = DeskHost::program_faces();
            h.open({.width = c.width, .height = 400});
            if (live) h.update([](ExecutionPanel& d, auto& dcx) { d.mode = TradeMode::LIVE, dcx.notify(); });
            h.set_price(65232.36);
            h.cx.advance_clock(std::chrono::milliseconds(200));
            h.set_price(65242.36);  // up: the pill shows its arrow
            h.cx.advance_clock(std::chrono::milliseconds(200));
            EXPECT_EQ(h.cx.text_of(h.window, "desk-mode-toggle"), live ? "LIVE" : "SIM");
            const auto toggle = h.cx.bounds_of(h.window, "desk-mode-toggle");
            std::set<std::string> header;
            const auto& scene = h.cx.scene(h.window);
            for (std::size_t i = 0; i < scene.size(); ++i)
                if (const auto* run = std::get_if<pui::GlyphRun>(&scene.primitives()[i]);
                    run && run->baseline_origin.y.value < toggle.bottom().value)
                    header.insert(run->text);
            EXPECT_THAT(orvane::testing::cut_marks(h.cx, h.window), ::testing::IsEmpty());
            const bool pill = orvane::testing::shows(h.cx, h.window, "desk-market-pill");
            EXPECT_EQ(pill, header.contains("$65242.36")) << "a pill shows its price or is left out";
            if (c.pill) {
                EXPECT_EQ(pill, *c.pill);
            }
            if (c.pill != true) continue;
            EXPECT_EQ(header.contains("BTC/USDT"), c.symbol);
            EXPECT_EQ(header.contains("▲"), c.arrow);
        }
    }
}

// The ORDER CONFIG block's account line shows the cash in every column that holds it: where the
// whole line is wider than the column, its book tag goes, not the figure.
TEST(TradeDesk, TheAccountLineKeepsItsCash) {
    struct Case {
        float width, height;
        bool live;
        std::string_view shown;
    };
    const Case cases[] = {{400, 600, false, "Avail: $100000.00 USDT [PAPER]"},
                          {420, 600, false, "Avail: $100000.00 USDT"},
                          {380, 330, false, "Avail: $100000.00 USDT"},
                          {400, 600, true, "Avail: syncing USDT [LIVE]"},
                          {380, 330, true, "Avail: syncing USDT"}};
    for (const Case& c : cases) {
        auto h = DeskHost::program_faces();
        h.open({.live_mode = c.live, .width = c.width, .height = c.height});
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.live ? " LIVE" : " PAPER"));
        if (c.live) h.update([](ExecutionPanel& d, auto& dcx) { d.balance_syncing = true, dcx.notify(); });
        ASSERT_TRUE(orvane::testing::shows(h.cx, h.window, "desk-avail"));
        EXPECT_EQ(h.cx.text_of(h.window, "desk-avail"), c.shown);
        EXPECT_THAT(orvane::testing::check_scene(h.cx, h.window), ::testing::IsEmpty());
    }
}

// A spot desk's note under its leverage row is prose: in a column too narrow for it, it wraps
// between its words and is shown whole, never cut to "…" or at the desk's edge. The rows it
// takes are its box's: nothing of the desk is drawn over it. From the narrowest desk the grid
// gives to a wide one, in each arrangement of the body's columns.
TEST(TradeDesk, TheSpotNoteWrapsWholeInNarrowDesks) {
    constexpr std::string_view kNote = "Spot settlement · 1x only (no leverage)";
    std::vector<float> widths;
    for (float width = 140; width < 300; width += 4) widths.push_back(width);
    for (float width = 300; width <= 1100; width += 40) widths.push_back(width);
    int wrapped = 0, shown = 0;
    for (const float width : widths) {
        for (const auto& [live, limit, height] : {std::tuple{false, false, 600.0f}, std::tuple{true, true, 280.0f},
                                                  std::tuple{false, true, 330.0f}, std::tuple{true, false, 420.0f}}) {
            auto h = DeskHost::program_faces();
            h.open({.live_mode = live, .market_kind = MarketKind::SPOT, .width = width, .height = height});
            if (limit) h.press("tab-limit");
            h.set_price(31318.0);
            h.cx.advance_clock(std::chrono::milliseconds(200));
            SCOPED_TRACE(testing::Message() << width << " x " << height << (live ? " LIVE" : " PAPER")
                                            << (limit ? " LIMIT" : ""));
            EXPECT_THAT(orvane::testing::check_scene(h.cx, h.window), ::testing::IsEmpty());
            // A short desk's body may have scrolled it out of view.
            const auto note = h.cx.bounds_of(h.window, "desk-spot-note").intersect(h.cx.bounds_of(h.window, "trade-desk-body"));
            if (note.is_empty()) continue;
            ++shown;
            EXPECT_EQ(h.cx.text_of(h.window, "desk-spot-note"), kNote);
            EXPECT_THAT(orvane::testing::cut_marks(h.cx, h.window, "desk-spot-note"), ::testing::IsEmpty());
            // No other text of the desk lies on the note's rows, where the body shows them: the
            // rows it wraps onto are inside its box.
            const pui::Scene& scene = h.cx.scene(h.window);
            const std::vector<std::uint32_t> owner = orvane::testing::scene_check_detail::owners(scene);
            std::vector<pui::Bounds<pui::Pixels>> rows;
            std::vector<std::pair<pui::Bounds<pui::Pixels>, std::string>> others;
            for (std::size_t i = 0; i < scene.size(); ++i) {
                const auto* run = std::get_if<pui::GlyphRun>(&scene.primitives()[i]);
                if (!run || owner[i] == pui::PaintedElement::kNone) continue;
                const auto ink = orvane::testing::scene_check_detail::ink_of(*run, h.cx.app().text_system());
                if (!ink) continue;
                const auto shown_ink = ink->intersect(h.cx.bounds_of(h.window, "trade-desk-body"));
                if (scene.element_path(owner[i]).ends_with("desk-spot-note")) rows.push_back(shown_ink);
                else others.emplace_back(shown_ink, run->text);
            }
            for (const auto& row : rows)
                for (const auto& [other, text] : others) EXPECT_TRUE(row.intersect(other).is_empty()) << text << " over the note";
            wrapped += rows.size() > 1;
        }
    }
    EXPECT_GT(shown, static_cast<int>(widths.size()) * 2);
    EXPECT_GT(wrapped, 0) << "some column is too narrow for the note on one row";
}

// A LIVE desk against the local double of the exchanges.
struct LiveDesk : ::testing::Test {
    void SetUp() override {
        sim.add_account({"sim-key", "sim-secret", "sim-passphrase"});
        ASSERT_TRUE(sim.start());
        sim.set_balance("binance", "USDT", {2500, 0});
        sim.set_balance("binance", "BTC", {0.5, 0});
    }
    orvane::data::BalanceFetchContext context() {
        return {h.credentials,
                std::make_shared<platform::exchange::NetTransport>(std::make_shared<const platform::net::HttpTransport>()),
                sim.base_url()};
    }
    void open(bool live) {
        DeskOptions o;
        o.market_kind = MarketKind::SPOT;
        o.live_mode = live;
        h.open(o, context());
    }
    std::size_t requests() { return sim.requests().size(); }

    orvane::tools::ExchangeSim sim;
    DeskHost h;
};

TEST_F(LiveDesk, TheExchangeBalanceBecomesTheLiveCashEveryThirtySeconds) {
    h.store_credential(credential("binance"));
    open(false);
    h.press("desk-mode-toggle");
    EXPECT_EQ(h.toast(), "Switched to LIVE API Execution Mode (Account: BINANCE Account)");
    ASSERT_TRUE(h.pump([&] { return h.state().live_balance == 2500.0; }));
    EXPECT_EQ(h.store.lock()->cash(TradeMode::LIVE), 2500.0);
    EXPECT_EQ(requests(), 1u);

    h.cx.advance_clock(std::chrono::seconds(29));
    h.pump([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(requests(), 1u) << "not again within 30 s";
    h.cx.advance_clock(std::chrono::seconds(1));
    EXPECT_TRUE(h.pump([&] { return requests() == 2u && !h.state().balance_syncing; }));

    // A symbol change to another quote asset while a USDT request runs: its answer is stale.
    sim.set_delay(std::chrono::milliseconds(300));
    h.cx.advance_clock(std::chrono::seconds(30));
    ASSERT_TRUE(h.state().balance_syncing);
    h.update([](ExecutionPanel& d, auto& dcx) { d.set_symbol("ETH/BTC", dcx); });
    ASSERT_TRUE(h.pump([&] { return requests() == 4u && !h.state().balance_syncing; }));
    h.pump([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(h.state().live_balance, 0.5) << "the BTC answer, never the stale USDT one";
    EXPECT_EQ(h.store.lock()->cash(TradeMode::LIVE), 0.5);
}

TEST_F(LiveDesk, ARejectedKeyIsShownOnce) {
    h.store_credential(credential("binance", "sim-key", "wrong-secret"));
    open(true);
    h.cx.advance_clock(std::chrono::milliseconds(100));  // the first cycle asks
    ASSERT_TRUE(h.pump([&] { return h.state().balance_error.has_value(); }));
    EXPECT_EQ(h.toast(), "LIVE BALANCE: BINANCE rejected the API credentials (check key, secret, IP whitelist and permissions)");
    EXPECT_EQ(h.store.lock()->cash(TradeMode::LIVE), orvane::data::TradeStore::kInitialLiveCash);
    EXPECT_EQ(h.cx.text_of(h.window, "trade-desk-body").find("Avail: — USDT [LIVE]") != std::string::npos, true);

    h.press("dismiss-toast-btn");
    h.cx.advance_clock(std::chrono::seconds(30));
    ASSERT_TRUE(h.pump([&] { return requests() == 2u && !h.state().balance_syncing; }));
    EXPECT_EQ(h.state().toast, std::nullopt) << "the same error again is not shown again";
}

// The Size and Amount fields show their figures whole in every narrow desk: where a field is too
// narrow for its label, figure and asset, the labels give way, then the asset. Swept in spot and futures,
// PAPER and LIVE, MARKET and LIMIT; the header's pill is shown whole or not at all.
TEST(TradeDesk, TheSizeAndAmountFiguresShowWholeInNarrowDesks) {
    struct Desk {
        const char* name;
        MarketKind kind;
        bool live, limit;
        float height;
    };
    const Desk desks[] = {{"spot paper market", MarketKind::SPOT, false, false, 600},
                          {"spot live market", MarketKind::SPOT, true, false, 280},
                          {"spot live limit", MarketKind::SPOT, true, true, 600},
                          {"spot paper limit", MarketKind::SPOT, false, true, 280},
                          {"futures paper market", MarketKind::FUTURES, false, false, 600},
                          {"futures live market", MarketKind::FUTURES, true, false, 280},
                          {"futures live limit", MarketKind::FUTURES, true, true, 600}};
    std::vector<float> widths;
    for (float width = 140; width < 260; width += 2) widths.push_back(width);
    for (float width = 260; width <= 440; width += 20) widths.push_back(width);
    for (float width = 500; width <= 1100; width += 100) widths.push_back(width);
    for (const float width : widths) {
        for (const Desk& desk : desks) {
            auto h = DeskHost::program_faces();
            h.open({.live_mode = desk.live, .market_kind = desk.kind, .width = width, .height = desk.height});
            if (desk.limit) h.press("tab-limit");
            h.set_price(31318.0);  // 100 at 31318: a size of 0.003193 in spot
            h.cx.advance_clock(std::chrono::milliseconds(200));
            SCOPED_TRACE(testing::Message() << width << " " << desk.name);
            EXPECT_THAT(orvane::testing::check_scene(h.cx, h.window), ::testing::IsEmpty());
            EXPECT_THAT(orvane::testing::cut_marks(h.cx, h.window), ::testing::IsEmpty());
        }
    }
    // The labels go only where the figures need their room, both at once.
    struct Case {
        float width;
        MarketKind kind;
        bool labels;
    };
    const Case cases[] = {{140, MarketKind::SPOT, false},    {176, MarketKind::SPOT, false},    {180, MarketKind::SPOT, true},
                          {160, MarketKind::FUTURES, false}, {170, MarketKind::FUTURES, true},  {250, MarketKind::SPOT, true}};
    for (const Case& c : cases) {
        auto h = DeskHost::program_faces();
        h.open({.market_kind = c.kind, .width = c.width, .height = 600});
        h.set_price(31318.0);
        h.cx.advance_clock(std::chrono::milliseconds(200));
        SCOPED_TRACE(testing::Message() << c.width << (c.kind == MarketKind::SPOT ? " spot" : " futures"));
        const std::string body = h.cx.text_of(h.window, "trade-desk-body");
        EXPECT_EQ(body.find("Size") != std::string::npos, c.labels) << body;
        EXPECT_EQ(body.find(c.kind == MarketKind::SPOT ? "Amount" : "Margin") != std::string::npos, c.labels) << body;
    }
}

}  // namespace
}  // namespace desk_test
