#include "tests/src/components/ui/market_panels/panel_host.hpp"

#include "src/components/ui/market_panels/tape_panel.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/scene_checker.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <span>

namespace {

using namespace market_test;
using namespace orvane::ui;
namespace data = orvane::data;
namespace broadcast = platform::runtime::broadcast;
using data::SoundKind;
using data::TradeSide;

data::TickHandle trade(double price, double amount, TradeSide side, std::int64_t ms = 1'700'000'000'000) {
    return std::make_shared<const data::UnifiedTick>(data::UnifiedTick::make("binance", "BTC/USDT", price, amount, side, ms));
}

TEST(TapeTexts, NumberMoneyAndTimeFormats) {
    const std::pair<std::string, std::string> cases[] = {
        {tape_price_text(1000), "1000.00"},
        {tape_price_text(999.5), "999.5000"},
        {tape_price_text(0.5), "0.500000"},
        // Under 0.0001 six places would write neighbouring prices of 0.00001234 and 0.00001239 alike.
        {tape_price_text(0.0001), "0.000100"},
        {tape_price_text(0.00001234), "0.00001234"},
        {tape_amount_text(100), "100.00"},
        {tape_amount_text(1), "1.000"},
        {tape_amount_text(0.5), "0.5000"},
        {tape_amount_text(0.00042), "0.000420"},
        {tape_money_text(1'234'567), "$1.23M"},
        {tape_money_text(45'600), "$45.6K"},
        {tape_money_text(512.4), "$512.40"},
        {tape_money_text(999'999.99), "$1000.0K"},
        {tape_money_text(-2'500'000), "$-2.50M"},
        {tape_money_text(-629'395.6), "$-629.4K"},
        {tape_money_text(-512.4), "$-512.40"},
        // A trade worth under half a cent is not shown as worth nothing; from half a cent the
        // two places show it.
        {tape_value_text(0.0037), "<$0.01"},
        {tape_value_text(0.00499), "<$0.01"},
        {tape_value_text(0.005), "$0.01"},
        {tape_value_text(0), "$0.00"},
        {tape_value_text(512.4), "$512.40"},
        {tape_value_text(45'600), "$45.6K"},
        {tape_time_text(0), "00:00:00"},
        {tape_time_text(1'700'000'000'123), "22:13:20"},
        {tape_time_text(-1000), "23:59:59"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(TapeSounds, TheChimeWinsElseTheOldestKnownSide) {
    std::vector<data::TickHandle> ten;
    for (int i = 0; i < 9; ++i) ten.push_back(trade(100, 1, TradeSide::Sell));
    ten.insert(ten.begin() + 4, trade(50'000, 1, TradeSide::Buy));
    EXPECT_EQ(sound_for_new_trades(ten), SoundKind::Chime);
    EXPECT_EQ(sound_for_new_trades({trade(49'999.99, 1, TradeSide::Buy)}), SoundKind::RisingTick);
    EXPECT_EQ(sound_for_new_trades({trade(1, 1, TradeSide::Unknown), trade(1, 1, TradeSide::Sell), trade(1, 1, TradeSide::Buy)}),
              SoundKind::FallingTick);
    EXPECT_EQ(sound_for_new_trades({trade(1, 1, TradeSide::Unknown)}), std::nullopt);
}

TEST(TapeRows, NewestFirstFilteredAndCappedWhileTotalsCountEverything) {
    std::vector<data::TickHandle> trades;
    for (int i = 0; i < 500; ++i) trades.push_back(trade(100 + i, 1, i % 2 ? TradeSide::Buy : TradeSide::Sell));
    trades.push_back(trade(10'000, 1, TradeSide::Unknown));
    std::vector<data::TickHandle> rows;
    select_tape_rows(trades, TapeFilter::All, rows);
    ASSERT_EQ(rows.size(), 120u);
    EXPECT_EQ(rows[0]->price, 10'000);
    select_tape_rows(trades, TapeFilter::Buys, rows);
    EXPECT_EQ(rows[0]->price, 599);
    select_tape_rows(trades, TapeFilter::Whales, rows);
    ASSERT_EQ(rows.size(), 1u);  // exactly 10 000 is a whale
    const auto totals = tape_totals(trades);
    EXPECT_EQ(totals.buy, 250 * 100 + (1 + 499) * 250 / 2.0);  // odd prices 101..599
    EXPECT_EQ(totals.sell, 250 * 100 + (0 + 498) * 250 / 2.0);
}

struct TapeView : ::testing::Test {
    PanelHost host;
    broadcast::Sender<data::TickHandle> tx = [] {
        auto [tx, rx] = broadcast::channel<data::TickHandle>(1024);
        return std::move(tx);
    }();
    data::TickFeed feed{tx.subscribe()};
    std::vector<SoundKind> sounds;
    std::optional<pui::Entity<TapePanel>> panel;

    void open(float w = 420, float h = 400) {
        panel = host.open<TapePanel>(w, h, [&](pui::Context<TapePanel>& cx) {
            auto p = TapePanel("binance BTC/USDT Trades", feed, "http://127.0.0.1:1", cx,
                               [this](SoundKind kind) { sounds.push_back(kind); });
            p.set_size(w, h);
            return p;
        });
    }
    void send(std::vector<data::TickHandle> trades) {
        const auto before = feed.tick_count();
        // One burst, so the feed takes the trades together and no render sees half of them.
        (void)tx.send_all(std::span(trades));
        ASSERT_TRUE(host.pump_until([&] { return feed.tick_count() == before + trades.size(); }));
        host.cx.advance_clock(100ms);
    }
    void set_width(float w) {
        panel->update(host.cx.app(), [&](TapePanel& p, pui::Context<TapePanel>& cx) {
            p.set_size(w, 400);
            cx.notify();
        });
        host.resize(w, 400);
    }
    const TapePanel& read() { return panel->read(host.cx.app()); }
};

TEST_F(TapeView, FiveHundredTradesShow120RowsAndTheirCount) {
    std::vector<data::TickHandle> trades;
    for (int i = 0; i < 500; ++i) trades.push_back(trade(43'000 + i, 0.01, i % 3 ? TradeSide::Buy : TradeSide::Sell));
    send(trades);
    open(420, 3000);  // tall enough to paint every row
    EXPECT_EQ(host.text("tape-count"), "500 trades");
    EXPECT_TRUE(host.shows("119"));
    EXPECT_FALSE(host.shows("120"));
    EXPECT_EQ(host.text("0").substr(0, 22), "22:13:20 BUY 43499.00 ");
}

TEST_F(TapeView, ALiveTradeMovesTheRowsDownEachKeepingItsOwnCells) {
    send({trade(100, 1, TradeSide::Buy)});
    open();
    EXPECT_NE(host.text("0").find("100.0000"), std::string::npos);
    send({trade(250, 2, TradeSide::Sell)});
    host.cx.run_until_parked();
    EXPECT_NE(host.text("0").find("250.0000"), std::string::npos);
    EXPECT_NE(host.text("0").find("$500.00"), std::string::npos);
    EXPECT_NE(host.text("1").find("100.0000"), std::string::npos);
    EXPECT_NE(host.text("1").find("$100.00"), std::string::npos);
}

// A market priced in millionths: a trade of a few hundred units is worth under a cent, and its
// row and the buy total say so; the net, a difference, reads as money.
TEST_F(TapeView, ATradeWorthUnderACentReadsAsSuch) {
    send({trade(0.00001234, 300, TradeSide::Buy)});
    open();
    EXPECT_TRUE(host.text("0").ends_with(" <$0.01")) << host.text("0");
    const auto totals = host.text("tape-totals");
    EXPECT_NE(totals.find("Buy: <$0.01"), std::string::npos) << totals;
    EXPECT_NE(totals.find("Sell: $0.00"), std::string::npos) << totals;
    EXPECT_NE(totals.find("Δ +$0.00"), std::string::npos) << totals;
}

TEST_F(TapeView, NarrowPanesHideTheirColumns) {
    send({trade(100, 1, TradeSide::Buy)});
    open(340, 400);
    EXPECT_TRUE(host.shows("tape-totals"));
    EXPECT_NE(host.text("tape-panel").find("AMOUNT"), std::string::npos);
    set_width(339);
    EXPECT_FALSE(host.shows("tape-totals"));
    EXPECT_EQ(host.text("tape-panel").find("AMOUNT"), std::string::npos);
    EXPECT_EQ(host.text("tape-panel").find("BADGE"), std::string::npos);
    EXPECT_TRUE(host.shows("filter-btn-WHALES"));
    EXPECT_NE(host.text("0").find("BUY"), std::string::npos);
    set_width(269);
    EXPECT_FALSE(host.shows("filter-btn-WHALES"));
    EXPECT_EQ(host.text("0").find("BUY"), std::string::npos);
    EXPECT_EQ(host.cx.bounds_of(host.window, "0").size.width.value, 269);
}

// Just wide enough for every column, the price still gets the room its text needs: the other
// columns give up their slack instead.
TEST_F(TapeView, ThePriceKeepsItsRoomWhereEveryColumnShows) {
    send({trade(104'567.25, 1, TradeSide::Sell)});  // a mega trade: its badge shows too
    open(340, 400);
    for (float w : {340.0f, 360.0f, 390.0f, 420.0f}) {
        set_width(w);
        EXPECT_NE(host.text("tape-panel").find("BADGE"), std::string::npos) << w;
        EXPECT_GE(host.cx.bounds_of(host.window, "0/price").size.width.value, 59) << w;
    }
    // The pane's reported width runs ahead of the room the pane really has.
    host.resize(350, 400);
    panel->update(host.cx.app(), [&](TapePanel& p, pui::Context<TapePanel>& cx) {
        p.set_size(380, 400);
        cx.notify();
    });
    host.cx.run_until_parked();
    EXPECT_EQ(host.cx.bounds_of(host.window, "0").size.width.value, 350);
    EXPECT_GE(host.cx.bounds_of(host.window, "0/price").size.width.value, 59);
}

// From the narrowest pane to a wide one, no figure of a row or the column head is cut at the pane's
// edge: a column that cannot fit leaves whole, PRICE last of all.
TEST_F(TapeView, EveryWidthShowsItsFiguresWhole) {
    send({trade(0.012345, 1234.5, TradeSide::Buy), trade(104'567.25, 1, TradeSide::Sell)});  // newest first
    open(420, 400);
    struct Case {
        float width;
        bool time, value, whole_price;
    };
    for (const auto& [w, time, value, whole_price] :
         {Case{40, false, false, false}, Case{60, false, false, false}, Case{90, false, false, true},
          Case{135, false, false, true}, Case{136, false, true, true}, Case{160, false, true, true},
          Case{198, false, true, true}, Case{199, true, true, true}, Case{230, true, true, true},
          Case{269, true, true, true}, Case{300, true, true, true}, Case{339, true, true, true},
          Case{420, true, true, true}}) {
        set_width(w);
        EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty()) << w;
        EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "tape-scroll"), ::testing::IsEmpty()) << w;
        const auto row = host.text("0");
        EXPECT_EQ(row.find("104567.25") != std::string::npos, whole_price) << w << ": " << row;
        EXPECT_TRUE(whole_price || row.ends_with("\u2026")) << w << ": " << row;
        EXPECT_EQ(row.find("22:13:20") != std::string::npos, time) << w << ": " << row;
        EXPECT_EQ(row.find("$104.6K") != std::string::npos, value) << w << ": " << row;
        const auto head = host.text("tape-panel");
        EXPECT_EQ(head.find("TIME") != std::string::npos, time) << w;
        EXPECT_EQ(head.find("VALUE") != std::string::npos, value) << w;
    }
}

// From the narrowest pane the grid gives to a wide one, the header's parts give way whole, never
// drawn cut at the pane's edge or under one another: the filters first (the chosen one last of
// them), then the status badge, then the sound toggle; the pause button stays longest. Live and
// paused (a wider badge).
TEST_F(TapeView, TheHeadersPartsGiveWayWhole) {
    send({trade(104'567.25, 1, TradeSide::Sell)});
    open(420, 400);
    panel->update(host.cx.app(), [](TapePanel& p, pui::Context<TapePanel>& cx) {
        p.set_filter(TapeFilter::Sells);
        cx.notify();
    });
    const std::string_view filters[] = {"filter-btn-ALL", "filter-btn-BUYS", "filter-btn-SELLS", "filter-btn-WHALES"};
    for (const bool paused : {false, true}) {
        if (paused) {
            panel->update(host.cx.app(), [](TapePanel& p, pui::Context<TapePanel>& cx) {
                p.toggle_pause();
                cx.notify();
            });
        }
        // The buttons' own widths, read where every part shows: a button leaves only when the
        // header's row (inside its padding) is narrower than it and what stays beside it.
        set_width(420);
        const float pause_width = host.cx.bounds_of(host.window, "tape-pause-btn").size.width.value,
                    sound_width = host.cx.bounds_of(host.window, "tape-sound-toggle").size.width.value;
        std::set<std::string> looks;
        for (float w = 8; w <= 420; w += 2) {
            set_width(w);
            SCOPED_TRACE(testing::Message() << w << (paused ? " paused" : " live"));
            EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty());
            EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "tape-header"), ::testing::IsEmpty());
            const bool pause = host.shows("tape-pause-btn"), sound = host.shows("tape-sound-toggle"),
                       badge = host.shows("tape-status");
            int filter_count = 0;
            for (const auto id : filters) filter_count += host.shows(id);
            EXPECT_TRUE(pause || !sound);
            EXPECT_TRUE(sound || !badge);
            EXPECT_TRUE(badge || filter_count == 0);
            EXPECT_TRUE(host.shows("filter-btn-SELLS") || filter_count == 0) << "the chosen filter goes last";
            if (badge) {
                EXPECT_EQ(host.text("tape-status"), paused ? "PAUSED" : "LIVE");
            }
            // Nothing of the left side lies under the buttons.
            if (badge && sound) {
                EXPECT_LE(host.cx.bounds_of(host.window, "tape-status").right().value,
                          host.cx.bounds_of(host.window, "tape-sound-toggle").left().value);
            }
            const float row = host.cx.bounds_of(host.window, "tape-header").size.width.value - 16;  // 0.5 rem a side
            if (!pause) {
                EXPECT_LT(row, pause_width) << "the pause button had room";
            } else if (!sound) {
                EXPECT_LT(row, pause_width + 4 + sound_width) << "the sound toggle had room";
            }
            looks.insert(fmt::format("{:d}{:d}{:d}{}", pause, sound, badge, filter_count));
        }
        // Every step of giving way is met on the way: none, pause, sound, badge, then filters.
        for (const char* look : {"0000", "1000", "1100", "1110", "1111", "1114"})
            EXPECT_TRUE(looks.contains(look)) << look;
    }
}

TEST_F(TapeView, SoundsOnlyForTradesThatArrivedLiveWithSoundsOn) {
    send({trade(50'000, 1, TradeSide::Buy)});
    open();
    host.cx.simulate_mouse_down_on(host.window, "tape-sound-toggle");
    EXPECT_EQ(sounds, std::vector{SoundKind::ToggleTick});  // the trade on screen does not sound

    std::vector<data::TickHandle> burst;
    for (int i = 0; i < 9; ++i) burst.push_back(trade(100, 1, TradeSide::Sell));
    burst.push_back(trade(50'000, 1, TradeSide::Unknown));
    send(burst);
    host.cx.run_until_parked();
    // The feed may hand the burst over in two takes, the sells alone first; the chime sounds once.
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), SoundKind::Chime);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), SoundKind::Chime), 1);
    const auto before_pause = sounds.size();

    host.cx.simulate_mouse_down_on(host.window, "tape-pause-btn");
    EXPECT_EQ(host.text("tape-status"), "PAUSED");
    send({trade(100, 1, TradeSide::Buy)});
    host.cx.simulate_mouse_down_on(host.window, "tape-pause-btn");
    send({trade(100, 1, TradeSide::Unknown)});
    EXPECT_EQ(host.text("tape-status"), "LIVE");
    EXPECT_EQ(host.text("tape-count"), "13 trades");
    EXPECT_EQ(sounds.size(), before_pause);  // nothing for the trade of the pause, nothing for an unknown side

    panel->update(host.cx.app(), [](TapePanel& p, auto&) { p.set_sound_allowed(false); });
    EXPECT_FALSE(read().sound_enabled());
    panel->update(host.cx.app(), [](TapePanel& p, auto&) { p.set_sound_allowed(true); });
    EXPECT_FALSE(read().sound_enabled());
}

TEST_F(TapeView, WhaleRowsFiltersAndTheAgentState) {
    send({trade(9'999.99, 1, TradeSide::Sell), trade(10'000, 1, TradeSide::Buy)});
    open();
    EXPECT_NE(host.text("0").find("WHALE"), std::string::npos);
    EXPECT_EQ(host.text("1").find("WHALE"), std::string::npos);
    host.cx.simulate_mouse_down_on(host.window, "filter-btn-SELLS");
    EXPECT_EQ(host.text("0").substr(9, 4), "SELL");
    EXPECT_FALSE(host.shows("1"));
    host.cx.simulate_mouse_down_on(host.window, "filter-btn-WHALES");
    EXPECT_NE(host.text("0").find("BUY"), std::string::npos);
    EXPECT_FALSE(host.shows("1"));

    host.cx.simulate_mouse_down_on(host.window, "tape-pause-btn");
    std::vector<data::TickHandle> more;
    for (int i = 0; i < 40; ++i) more.push_back(trade(1 + i, 1, TradeSide::Buy));
    send(more);
    const auto state = read().pane_state();
    const auto& ticks = *state.as_object()->find("ticks")->as_array();
    ASSERT_EQ(ticks.size(), 30u);
    EXPECT_EQ(*ticks.front().as_object()->find("price"), platform::json::Value(11.0));
    EXPECT_EQ(*ticks.back().as_object()->find("price"), platform::json::Value(40.0));

    // The state is read every half second: a later trade shows in the next one.
    send({trade(77, 1, TradeSide::Sell)});
    const auto later = read().pane_state();
    EXPECT_EQ(*later.as_object()->find("ticks")->as_array()->back().as_object()->find("price"), platform::json::Value(77.0));
}

TEST_F(TapeView, AnEmptyFeedWaitsAndSaysSo) {
    open();
    EXPECT_NE(host.text("tape-panel").find("Waiting for trades…"), std::string::npos);
    EXPECT_EQ(platform::json::to_text(read().pane_state()), R"({"ticks":[],"loading":true})");
}

}  // namespace
