#include "src/components/ui/pane_grid/pane_stream.hpp"

#include "platform/text/ascii.hpp"

#include <mutex>
#include <utility>

namespace orvane::ui {

namespace {

// Hands failures of the bridge's first history to the chart's feed; one that comes before the
// feed exists is kept for it.
class HistoryFailureSink {
public:
    void failed(const std::string& text) {
        std::lock_guard lock(mutex_);
        if (auto feed = feed_.lock()) feed->set_error(text);
        else if (!attached_) pending_ = text;
    }
    void attach(const std::shared_ptr<data::CandleFeed>& feed) {
        std::lock_guard lock(mutex_);
        feed_ = feed;
        attached_ = true;
        if (pending_) feed->set_error(*std::exchange(pending_, std::nullopt));
    }

private:
    std::mutex mutex_;
    std::weak_ptr<data::CandleFeed> feed_;
    bool attached_ = false;
    std::optional<std::string> pending_;
};

}  // namespace

ChartHistoryLoaders chart_history_loaders(const data::BridgeConfig& config, std::shared_ptr<data::CandleFeed> feed,
                                          data::GatewayServices services) {
    return {
        [config, feed, services](std::int64_t until, platform::runtime::mpsc::Sender<HistoryDone> done) {
            data::start_history_through(config, feed, services, until, std::move(done));
        },
        [config, feed, services] { data::start_latest_history(config, feed, services); },
    };
}

std::shared_ptr<PaneStream> start_pane_stream(PaneStreamKind kind, const std::string& exchange, const std::string& symbol,
                                              const std::string& timeframe, const data::GatewayServices& services) {
    auto config = data::BridgeConfig::make(exchange, symbol, services);
    config.ticker_enabled = kind == PaneStreamKind::Chart || kind == PaneStreamKind::Ticker;
    config.trades_enabled = kind == PaneStreamKind::Trades;
    config.orderbook_enabled = kind == PaneStreamKind::Book;
    const bool candles = kind == PaneStreamKind::Chart && timeframe != "1s";
    config.kline_enabled = candles;
    config.history_enabled = candles;
    if (kind == PaneStreamKind::Chart) config.timeframe = timeframe;
    if (services.sessions)
        if (auto session = services.sessions->load()) config.access_token = session->access_token;

    // A chart's feed, made once the bridge can be subscribed to, shows a failed first history.
    // Without a service address the feed carries that error instead: a history fetch, tried
    // because a stream address is set on its own, fails for the same reason and must not
    // replace the text that tells the trader what to configure.
    const bool no_service_url = platform::text::trim_ascii(config.base_url).empty();
    auto failure_sink = std::make_shared<HistoryFailureSink>();
    data::GatewayServices bridge_services = services;
    if (kind == PaneStreamKind::Chart && !no_service_url) {
        bridge_services.on_history_failed = [failure_sink](const std::string& text) { failure_sink->failed(text); };
    }
    auto bridge = data::GatewayBridge::spawn(config, std::move(bridge_services));
    auto stream = std::make_shared<PaneStream>(PaneStream{config, std::move(bridge), nullptr, nullptr, nullptr});
    // Each feed's task runs on its bridge's strand: the bridge's sends wake it on the same thread.
    const auto& strand = stream->bridge.strand();
    switch (kind) {
        case PaneStreamKind::Chart:
            stream->candles = std::make_shared<data::CandleFeed>(stream->bridge.subscribe_candles(), stream->bridge.subscribe_ticker(),
                                                                 timeframe, services.wall_clock_ms, strand);
            failure_sink->attach(stream->candles);
            if (no_service_url) stream->candles->set_error(std::string(kNoServiceUrlError));
            break;
        case PaneStreamKind::Trades:
            stream->ticks = std::make_shared<data::TickFeed>(stream->bridge.trades_tx().subscribe(), strand);
            break;
        case PaneStreamKind::Ticker:
            stream->ticks = std::make_shared<data::TickFeed>(stream->bridge.subscribe_ticker(), strand);
            break;
        case PaneStreamKind::Book:
            stream->book = std::make_shared<data::OrderBookFeed>(stream->bridge.subscribe_order_book(), strand);
            break;
    }
    return stream;
}

}  // namespace orvane::ui
