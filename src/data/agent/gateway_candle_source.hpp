// Chart candles of an agent reply, fetched through the market-data gateway's history request
// (and its process-wide answer cache).
//
//   GatewayChartCandleSource source;                      // the program's own services
//   auto candles = co_await load_chart_candles(request, source, now_ms);
//
// Threads: a source holds a read-only copy of the services; `fetch_history` is a task on the
// runtime and may be awaited from any task, several at once.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "src/data/agent/chart_requests.hpp"
#include "src/data/bridge/gateway_services.hpp"

namespace orvane::data::agent {

class GatewayChartCandleSource final : public ChartCandleSource {
public:
    explicit GatewayChartCandleSource(GatewayServices services = GatewayServices::system());

    std::int64_t timeframe_millis(std::string_view timeframe) const override;
    platform::runtime::Awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> fetch_history(
        ChartHistoryQuery query) override;

private:
    GatewayServices services_;
};

}  // namespace orvane::data::agent
