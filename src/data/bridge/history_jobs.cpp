#include "src/data/bridge/history_jobs.hpp"

#include "platform/log/log.hpp"
#include "platform/runtime/mpsc_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/time.hpp"

#include <utility>

// g++ 12 misreads the frame of a coroutine that awaits a channel send as freed by the wrong
// operator (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane::data {

namespace rt = platform::runtime;

namespace {

constexpr std::string_view kHistoryJobsLog = "orvane::components::ui::pane_grid::renderer";

// Copies are taken by value: the task outlives the call and the panel.
rt::Awaitable<void> history_through_task(BridgeConfig config, std::shared_ptr<CandleFeed> feed, GatewayServices services,
                                         std::int64_t until, rt::mpsc::Sender<HistoryDone> done) {
    auto history = co_await GatewayBridge::fetch_history(config, until, services);
    if (!history) {
        platform::log::error(kHistoryJobsLog, "chart: historical request failed through {}: {}", until, history.error());
        feed->set_error(history.error());
    } else if (history->empty()) {
        platform::log::warn(kHistoryJobsLog, "chart: historical request returned no candles through {}", until);
    } else {
        feed->merge_history(std::move(*history));
    }
    (void)done.try_send(HistoryDone{});
}

// Asked when a bar opens, for the final values of the bar that closed: an answer kept from
// minutes ago would put back what the bars since then showed at that time, and one asked for
// before the bar settled may hold the closed bar as it stood before its last word.
rt::Awaitable<void> latest_history_task(BridgeConfig config, std::shared_ptr<CandleFeed> feed, GatewayServices services) {
    auto page = co_await GatewayBridge::fetch_history_page(config, std::nullopt, services, HistoryFreshness::settled);
    if (page && !page->candles.empty()) feed->prepend_history(std::move(page->candles), page->sent);
}

}  // namespace

rt::Awaitable<void> refresh_history_closes(BridgeConfig config, GatewayServices services,
                                           rt::mpsc::Sender<std::vector<double>> closes, HistoryRefreshTiming timing) {
    RetryBackoff backoff;
    for (;;) {
        // A pane that is gone wants no more fetches (they carry its bearer token).
        if (closes.is_closed()) co_return;
        auto candles = co_await GatewayBridge::fetch_history(config, std::nullopt, services);
        if (!candles) {
            backoff.failed(timing.retry_initial, timing.retry_max);
            co_await rt::sleep(backoff.delay);
            continue;
        }
        backoff = {};
        std::vector<double> list;
        list.reserve(candles->size());
        for (const auto& candle : *candles) list.push_back(candle.close);
        if (!co_await closes.send(std::move(list))) co_return;
        co_await rt::sleep(timing.refresh);
    }
}

rt::JoinHandle<void> spawn_history_closes(BridgeConfig config, GatewayServices services,
                                          rt::mpsc::Sender<std::vector<double>> closes, HistoryRefreshTiming timing) {
    return rt::http_runtime().spawn(refresh_history_closes(std::move(config), std::move(services), std::move(closes), timing));
}

void start_history_through(BridgeConfig config, std::shared_ptr<CandleFeed> feed, GatewayServices services, std::int64_t until,
                           rt::mpsc::Sender<HistoryDone> done) {
    rt::http_runtime()
        .spawn(history_through_task(std::move(config), std::move(feed), std::move(services), until, std::move(done)))
        .detach();
}

void start_latest_history(BridgeConfig config, std::shared_ptr<CandleFeed> feed, GatewayServices services) {
    rt::http_runtime().spawn(latest_history_task(std::move(config), std::move(feed), std::move(services))).detach();
}

}  // namespace orvane::data
