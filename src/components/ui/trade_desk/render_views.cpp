// Sample renders of the trade desk: a one-column FUTURES desk with a limit order, and a wide
// three-column LIVE desk with its key badge and a result line. Each runs over its own book and
// a credential store on the memory keyring in a folder of its own.

#include "platform/credentials/credentials.hpp"
#include "render-view/view_registry.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace platform::ui;
using namespace orvane::ui;
using orvane::data::MarketKind;
using orvane::data::OrderSide;
using orvane::data::OrderType;
using orvane::data::TradeMode;

struct SampleBook {
    orvane::data::SharedTradeStore store;
    std::filesystem::path folder;
    std::unique_ptr<orvane::data::ApiCredentialStore> credentials;

    SampleBook() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-desk-sample-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::temp_directory_path();
        credentials = std::make_unique<orvane::data::ApiCredentialStore>(orvane::data::ApiCredentialStore::Options{
            folder, std::make_shared<platform::credentials::MemoryKeyring>()});
        auto locked = store.lock();
        locked->update_price("BTC/USDT", 64215.5);
        locked->update_price("ETH/USDT", 3120.4);
        (void)locked->place_order(TradeMode::PAPER, MarketKind::FUTURES, "ETH/USDT", OrderSide::BUY, OrderType::MARKET, 3050,
                                  500, 5);
        (void)locked->place_order(TradeMode::LIVE, MarketKind::FUTURES, "ETH/USDT", OrderSide::SELL, OrderType::MARKET, 3080,
                                  200, 10);
    }
    ~SampleBook() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

SampleBook& sample_book() {
    static SampleBook book;
    return book;
}

DeskServices sample_services() {
    DeskServices services;
    services.store = &sample_book().store;
    services.credentials = sample_book().credentials.get();
    return services;
}

// The figures come back from the blocking pool.
void wait_for_figures(TestAppContext& cx, WindowId window) {
    auto desk = cx.window(window).root_view().downcast<ExecutionPanel>();
    for (int i = 0; i < 2000 && desk && !desk->read(cx.app()).credential_figures; ++i) {
        cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cx.run_until_parked();
}

WindowId open_desk(TestAppContext& cx, Size<Pixels> size, DeskOptions options, auto&& adjust) {
    options.width = size.width.value;
    options.height = size.height.value;
    auto [window, desk] = cx.open_window<ExecutionPanel>(
        size, [&](ExecutionPanel::Cx& dcx) { return ExecutionPanel(std::move(options), sample_services(), dcx); });
    wait_for_figures(cx, window);
    desk.update(cx.app(), [&](ExecutionPanel& d, ExecutionPanel::Cx& dcx) { adjust(d, dcx); });
    cx.run_until_parked();
    return window;
}

const bool registered = render_view::register_views({
    {"trade-desk", {px(400), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         DeskOptions options;
         options.exchange = "okx";
         return open_desk(cx, size, options, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.on_limit_tab(dcx);
             d.limit_price = 63800.0;
             d.amount = 250;
             d.leverage = 20;
         });
     }},
    {"trade-desk-wide", {px(800), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::data::ExchangeCredential key;
         key.exchange = "binance";
         key.label = "Main Account";
         key.api_key = "sample-key-0123456789";
         key.api_secret = "sample-secret";
         (void)sample_book().credentials->upsert(key);
         sample_book().store.lock()->set_live_cash_from_balance(12500);
         DeskOptions options;
         options.live_mode = true;
         return open_desk(cx, size, options, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.live_balance = 12500;
             d.submit_order(dcx);
         });
     }},
});

}  // namespace
