// A window showing one chart panel over a candle feed the test fills, with daily candles that
// end today (so the feed's roll to the current bucket adds nothing), and layouts in a temporary
// folder.
#pragma once

#include <gtest/gtest.h>

#include "platform/runtime/broadcast.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/clock_panel/clock_panel.hpp"
#include "tests/support/temp_folder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace chart_test {

namespace pui = platform::ui;
using orvane::data::OhlcvCandle;
using orvane::ui::ChartPanel;
using pui::px;

inline constexpr std::int64_t kDay = 86'400'000;

inline std::int64_t today_ms() {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return now / kDay * kDay;
}

// `count` daily candles, the newest opening `end`, on a gentle wave around 100.
inline std::vector<OhlcvCandle> daily_candles(std::size_t count, std::int64_t end = today_ms()) {
    std::vector<OhlcvCandle> out;
    for (std::size_t i = 0; i < count; ++i) {
        const double mid = 100.0 + 10.0 * std::sin(static_cast<double>(i) * 0.1);
        const std::int64_t t = end - static_cast<std::int64_t>(count - 1 - i) * kDay;
        out.push_back({t, mid - 0.5, mid + 1.5, mid - 1.5, mid + 0.5, 1000.0 + static_cast<double>(i)});
    }
    return out;
}

inline constexpr float kClockHeight = 120;

struct Root {
    pui::Entity<ChartPanel> panel;
    std::optional<pui::Entity<orvane::ui::ClockPanel>> clock;  // above the chart, when asked for
    pui::AnyElement render(pui::Window&, pui::Context<Root>&) {
        auto root = pui::div().size_full().flex().flex_col();
        if (clock) root.child(pui::div().w_full().h(px(kClockHeight)).flex_none().child(*clock));
        root.child(pui::div().w_full().flex_1().min_h(px(0)).child(panel));
        return pui::into_any_element(std::move(root));
    }
};

struct ChartHost {
    pui::TestAppContext cx;
    orvane::testing::TempFolder folder;
    std::shared_ptr<orvane::data::CandleFeed> feed;
    pui::WindowId window{};
    pui::Entity<ChartPanel> panel;
    std::optional<pui::Entity<Root>> root;

    struct Options {
        std::vector<OhlcvCandle> candles;
        std::string rest = "http://127.0.0.1:9";
        std::string symbol = "BTC/USDT";
        std::string timeframe = "1d";
        pui::Size<pui::Pixels> size{px(1000), px(600)};
        bool layouts = true;
        bool full_chart_view = false;
        bool clock = false;  // a UTC clock pane in the window too
    };

    ChartHost() : ChartHost(Options{}) {}
    explicit ChartHost(Options options) : options_(options) {
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        auto [w, r] = cx.open_window<Root>(options.size, [&](pui::Context<Root>& rcx) {
            Root made{rcx.new_entity<ChartPanel>(
                [&](ChartPanel::Cx& pcx) { return ChartPanel(panel_options(std::move(options.candles)), pcx); })};
            if (options.clock) made.clock = orvane::ui::create_clock_panel(rcx, "UTC", options.size.width.value, kClockHeight);
            return made;
        });
        window = w;
        root = r;
        panel = r.read(cx.app()).panel;
        settle();
    }

    // The pane built again over a new feed of `candles`, as signing in or a restart does: the
    // old panel is released, the new one reads the layouts of the same folder.
    void rebuild(std::vector<OhlcvCandle> candles) {
        root->update(cx.app(), [&](Root& r, pui::Context<Root>& rcx) {
            r.panel = rcx.new_entity<ChartPanel>(
                [&](ChartPanel::Cx& pcx) { return ChartPanel(panel_options(std::move(candles)), pcx); });
            rcx.notify();
        });
        panel = root->read(cx.app()).panel;
        settle();
    }

    // A second chart of the same market over the same layouts folder, as a second pane showing
    // the market is; it is not drawn.
    pui::Entity<ChartPanel> open_twin(std::vector<OhlcvCandle> candles) {
        auto main_feed = feed;
        auto main_sender = sender;
        pui::Entity<ChartPanel> twin;
        root->update(cx.app(), [&](Root&, pui::Context<Root>& rcx) {
            twin = rcx.new_entity<ChartPanel>(
                [&](ChartPanel::Cx& pcx) { return ChartPanel(panel_options(std::move(candles)), pcx); });
        });
        twins_.push_back({twin, std::move(sender)});
        feed = std::move(main_feed);
        sender = std::move(main_sender);
        settle();
        return twin;
    }

    const ChartPanel& read() { return panel.read(cx.app()); }
    template <typename F>
    void update(F f) {
        panel.update(cx.app(), [&](ChartPanel& p, ChartPanel::Cx& pcx) { f(p, pcx); });
        cx.run_until_parked();
    }
    // Runs until the panel's layout reads and writes on the blocking pool have come back.
    void settle() {
        platform::ui::eventually([&] {
            cx.run_until_parked();
            return !read().layout_busy() && std::none_of(twins_.begin(), twins_.end(), [&](const Twin& twin) {
                return twin.panel.read(cx.app()).layout_busy();
            });
        });
        cx.run_until_parked();
    }
    pui::Bounds<pui::Pixels> plot() {
        const auto& state = read().chart_state;
        const auto origin = **state.plot_origin;
        const auto size = **state.plot_size;
        return {origin, {px(size.first), px(size.second)}};
    }
    void advance(std::chrono::milliseconds by) {
        cx.advance_clock(by);
        settle();
    }

    std::shared_ptr<platform::runtime::broadcast::Sender<orvane::data::CandleBatch>> sender;

private:
    orvane::ui::ChartPanelOptions panel_options(std::vector<OhlcvCandle> candles) {
        auto [tx, rx] = platform::runtime::broadcast::channel<orvane::data::CandleBatch>(4);
        sender = std::make_shared<decltype(tx)>(std::move(tx));
        feed = std::make_shared<orvane::data::CandleFeed>(std::move(rx), std::nullopt, options_.timeframe);
        if (!candles.empty()) feed->merge_history(std::move(candles));
        orvane::ui::ChartPanelOptions out;
        out.feed = feed;
        out.requested_symbol = options_.symbol;
        out.timeframe = options_.timeframe;
        out.layout_base = options_.layouts ? std::optional(folder.path()) : std::nullopt;
        out.full_chart_view = options_.full_chart_view;
        out.rest_base_url = options_.rest;
        return out;
    }
    Options options_;
    struct Twin {
        pui::Entity<ChartPanel> panel;
        std::shared_ptr<platform::runtime::broadcast::Sender<orvane::data::CandleBatch>> sender;
    };
    std::vector<Twin> twins_;
};

}  // namespace chart_test
