/*
 * Translates a chart history query into a bridge configuration and awaits the gateway's answer,
 * passing its error text through unchanged.
 */
#include "src/data/agent/gateway_candle_source.hpp"

#include "src/data/bridge/bridge.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

namespace orvane::data::agent {

GatewayChartCandleSource::GatewayChartCandleSource(GatewayServices services) : services_(std::move(services)) {}

std::int64_t GatewayChartCandleSource::timeframe_millis(std::string_view timeframe) const {
    // The `data::` qualifier reaches the free function; a bare name would call this method again
    // without end.
    return data::timeframe_millis(timeframe);
}

// The query is taken by value so that it survives suspension. `services_` is used through `this`,
// so the source must outlive the awaited task.
boost::asio::awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> GatewayChartCandleSource::fetch_history(
    ChartHistoryQuery query) {
    BridgeConfig config = BridgeConfig::make(std::move(query.exchange), std::move(query.symbol), services_);
    config.timeframe = std::move(query.timeframe);
    config.lookback = query.limit;
    const std::optional<std::int64_t> until = query.until;
    auto fetched = co_await GatewayBridge::fetch_history(config, until, services_);
    // A coroutine: the macro's plain return does not apply here.
    if (!fetched) co_return tl::unexpected(std::move(fetched).error());
    std::vector<OhlcvCandle> candles = std::move(*fetched);
    co_return candles;
}

}  // namespace orvane::data::agent
