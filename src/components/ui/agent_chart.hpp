// The chart card of an agent reply: a small header (title, range or "Snapshot", candle count)
// over a 220 px body showing the loading line, the error, or a candlestick chart of the requested
// market. The card loads once, when made, through the runtime; the agent panel keeps it by key
// while its reply is shown. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/chart/candlestick_chart_state.hpp"
#include "src/data/agent/chart_requests.hpp"
#include "src/data/market_records.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ui {

struct AgentServices;

inline constexpr std::string_view kNoServiceForCharts = "No API service URL configured. Configure it in Settings to load charts.";
inline constexpr std::string_view kNoCandlesReturned = "No candles returned for this market.";

// Axis labels in UTC: "%Y-%m" from a 30-day spacing, "%m-%d" from one day, else "%m-%d %H:%M"
// for the first label, "%H:%M" on the previous label's day and "%m-%d" on a new day.
std::string chart_axis_time_label(std::int64_t time_ms, std::int64_t spacing_ms, std::optional<std::int64_t> previous);
// "%b %d %H:%M UTC".
std::string chart_cursor_time_label(std::int64_t time_ms);
// 2 decimals from 1000, 4 from 1, 6 from 0.01, else 8.
std::string agent_chart_price(double price);

struct AgentChart {
    using Cx = platform::ui::Context<AgentChart>;

    data::ChartRequest request;  // normalised
    quenril::CandlestickChartState chart_state = quenril::CandlestickChartState::make();
    std::shared_ptr<const std::vector<data::OhlcvCandle>> candles = std::make_shared<std::vector<data::OhlcvCandle>>();
    std::optional<std::string> error;
    bool loading = true;

    void apply_load_result(tl::expected<std::vector<data::OhlcvCandle>, std::string> outcome, Cx& cx);
    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

private:
    friend platform::ui::Entity<AgentChart> new_agent_chart_view(const data::ChartRequest&, const std::shared_ptr<AgentServices>&,
                                                                 platform::ui::App&);
    platform::ui::Task<void> load_;
};

// A card for a copy of the request, its load started unless the request or the service address
// rules it out.
platform::ui::Entity<AgentChart> new_agent_chart_view(const data::ChartRequest& request,
                                                      const std::shared_ptr<AgentServices>& services, platform::ui::App& app);

}  // namespace orvane::ui
