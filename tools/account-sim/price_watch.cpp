#include "tools/account-sim/price_watch.hpp"

#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/time/time.hpp"
#include "src/data/bridge/bridge.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane::tools {

namespace rt = platform::runtime;

class PriceWatch::Impl {
public:
    Impl(AlertsBook& book, std::string base_url) : book_(&book) {
        services_ = data::GatewayServices::system();
        services_.rest_base_url = [base_url] { return base_url; };
        services_.ws_url_variable = [] { return std::optional<std::string>(); };
        services_.sessions = std::make_shared<data::MemorySessionStore>();
        services_.trade_store = data::SharedTradeStore();  // the double's own, not the terminal's
    }

    // Opens a stream for every watched market that has none yet.
    void follow(const std::shared_ptr<Impl>& self) {
        const auto markets = watched_markets();
        std::lock_guard lock(streams_mutex_);
        // A close that came between the reading of the markets and this lock opens nothing.
        if (closed_) return;
        for (const auto& market : markets) {
            if (std::ranges::find(streams_, market, &Stream::market) != streams_.end()) continue;
            auto config = data::BridgeConfig::make(market.exchange, market.symbol, services_);
            config.history_enabled = config.kline_enabled = config.trades_enabled = config.orderbook_enabled = false;
            auto bridge = data::GatewayBridge::spawn(std::move(config), services_);
            auto reader = rt::http_runtime().spawn_on(bridge.strand(),
                                                      read_prices(bridge.subscribe_ticker(), std::weak_ptr<Impl>(self), market));
            streams_.push_back(Stream{market, std::move(bridge), std::move(reader)});
        }
    }

    // Lets go of the book (a price being evaluated finishes first, and none follows; a market
    // read after this is none), then stops every stream; no stream opens after it.
    void close() {
        {
            std::lock_guard lock(book_mutex_);
            book_ = nullptr;
        }
        std::vector<Stream> streams;
        {
            std::lock_guard lock(streams_mutex_);
            closed_ = true;
            streams.swap(streams_);
        }
    }

    std::size_t streams() const {
        std::lock_guard lock(streams_mutex_);
        return streams_.size();
    }

private:
    struct Stream {
        AlertsBook::Market market;
        data::GatewayBridge bridge;
        rt::JoinHandle<void> reader;
    };

    std::vector<AlertsBook::Market> watched_markets() {
        std::lock_guard lock(book_mutex_);
        return book_ ? book_->watched_markets() : std::vector<AlertsBook::Market>{};
    }

    void evaluate(const AlertsBook::Market& market, double price) {
        std::lock_guard lock(book_mutex_);
        if (book_) book_->on_price(market.exchange, market.symbol, price, platform::time::now_ms());
    }

    static rt::Awaitable<void> read_prices(rt::broadcast::Receiver<data::TickHandle> ticks, std::weak_ptr<Impl> watch,
                                           AlertsBook::Market market) {
        for (;;) {
            auto tick = co_await ticks.recv();
            if (!tick) {
                if (tick.error().kind == rt::broadcast::RecvError::Kind::closed) co_return;
                continue;  // lagged: the next price is as good as the ones lost
            }
            auto self = watch.lock();
            if (!self) co_return;
            if (*tick) self->evaluate(market, (*tick)->price);
        }
    }

    std::mutex book_mutex_;  // held while the book is read or handed a price
    AlertsBook* book_;
    data::GatewayServices services_;
    mutable std::mutex streams_mutex_;
    std::vector<Stream> streams_;
    bool closed_ = false;  // under `streams_mutex_`
};

PriceWatch::PriceWatch(AlertsBook& book, std::string market_base_url)
    : book_(book), impl_(std::make_shared<Impl>(book, std::move(market_base_url))) {
    book_.set_rules_listener([impl = std::weak_ptr<Impl>(impl_)] {
        if (auto self = impl.lock()) self->follow(self);
    });
    impl_->follow(impl_);
}

PriceWatch::~PriceWatch() {
    book_.set_rules_listener(nullptr);
    impl_->close();
}

std::size_t PriceWatch::streams() const { return impl_->streams(); }

}  // namespace orvane::tools
