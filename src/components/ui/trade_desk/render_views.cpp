// Sample renders of the trade desk (a one-column FUTURES desk with a limit order; a spot market
// order, a FUTURES desk at 100x and a LIVE one, each as narrow as beside a second pane; a limit
// order on a market quoted above a million in the narrowest column; a wide three-column
// LIVE desk with its key badge and a result line) and of the exchange keys page that funds its
// LIVE book (the key list; the editor open on a stored key). They run over their own book and a
// credential store on the memory keyring in a folder of their own.

#include "platform/credentials/credentials.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/api_management_view.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"

#include <cstdlib>
#include <deque>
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
    std::shared_ptr<orvane::data::ApiCredentialStore> credentials;

    SampleBook() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-desk-sample-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::temp_directory_path();
        credentials = std::make_shared<orvane::data::ApiCredentialStore>(
            orvane::data::ApiCredentialStore::Options{folder, std::make_shared<platform::credentials::MemoryKeyring>()});
        auto locked = store.lock();
        locked->update_price("BTC/USDT", 64215.5);
        locked->update_price("ETH/USDT", 3120.4);
        (void)locked->place_order(TradeMode::PAPER, MarketKind::FUTURES, "ETH/USDT", OrderSide::BUY, OrderType::MARKET, 3050, 500,
                                  5);
        (void)locked->place_order(TradeMode::LIVE, MarketKind::FUTURES, "ETH/USDT", OrderSide::SELL, OrderType::MARKET, 3080, 200,
                                  10);
    }
    ~SampleBook() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// A fresh book for each sample, kept for the life of the process (its views may outlive a window):
// a sample that places an order changes no other sample's book.
SampleBook& new_sample_book() {
    static std::deque<SampleBook> books;
    return books.emplace_back();
}
DeskServices sample_services(SampleBook& book) {
    DeskServices services;
    services.store = book.store;
    services.credentials = book.credentials;
    return services;
}

// The figures come back from the blocking pool.
void wait_for_figures(TestAppContext& cx, WindowId window) {
    auto desk = quenril::view_in_root<ExecutionPanel>(cx, window);
    for (int i = 0; i < 2000 && desk && !desk->read(cx.app()).credential_figures; ++i) {
        cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cx.run_until_parked();
}

WindowId open_desk(TestAppContext& cx, Size<Pixels> size, SampleBook& book, DeskOptions options, auto&& adjust) {
    options.width = size.width.value;
    options.height = size.height.value;
    auto [window, desk] = quenril::open_in_root<ExecutionPanel>(
        cx, size, [&](ExecutionPanel::Cx& dcx) { return ExecutionPanel(std::move(options), sample_services(book), dcx); });
    wait_for_figures(cx, window);
    desk.update(cx.app(), [&](ExecutionPanel& d, ExecutionPanel::Cx& dcx) { adjust(d, dcx); });
    cx.run_until_parked();
    return window;
}

// The keys page as the settings page shows it: on the page's background, with its margins.
struct KeysPage {
    Entity<ApiManagementView> view;
    AnyElement render(Window&, Context<KeysPage>& cx) {
        const auto& c = quenril::Theme::global(cx.app()).colors;
        return into_any_element(div().size_full().bg(c.background).p(px(24)).overflow_y_scroll().id("keys-sample").child(view));
    }
};

void store_sample_keys(SampleBook& book) {
    auto& keys = *book.credentials;
    orvane::data::ExchangeCredential main;
    main.id = "sample-binance";
    main.exchange = "binance";
    main.label = "Main Account";
    main.api_key = "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A";
    main.api_secret = "sample-secret";
    (void)keys.upsert(main);
    orvane::data::ExchangeCredential okx;
    okx.id = "sample-okx";
    okx.exchange = "okx";
    okx.label = "Scalper";
    okx.api_key = "b2c1e4a7-5f3d-4e21-9a8b-0c6d7e8f9a10";
    okx.api_secret = "sample-secret";
    okx.passphrase = "sample-pass";
    okx.is_testnet = true;
    (void)keys.upsert(okx);
}

// The page over `store`, once its list and the keyring's answer came back from the blocking pool.
std::pair<WindowId, Entity<ApiManagementView>> open_keys_page(TestAppContext& cx, Size<Pixels> size,
                                                              std::shared_ptr<orvane::data::ApiCredentialStore> store) {
    orvane::data::ExchangeIdSources signed_out;
    signed_out.has_stored_session = [] { return false; };
    auto view = cx.app().new_entity<ApiManagementView>(
        [&](ApiManagementView::Cx& vcx) { return ApiManagementView(vcx, std::move(store), signed_out); });
    auto [window, page] = quenril::open_in_root<KeysPage>(cx, size, [&](Context<KeysPage>&) { return KeysPage{view}; });
    for (int i = 0; i < 2000 && !(view.read(cx.app()).loaded && view.read(cx.app()).key_state); ++i) {
        cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cx.run_until_parked();
    return {window, view};
}

WindowId open_keys(TestAppContext& cx, Size<Pixels> size, bool editor) {
    SampleBook& book = new_sample_book();
    store_sample_keys(book);
    const WindowId window = open_keys_page(cx, size, book.credentials).first;
    if (editor) {
        cx.simulate_click_on(window, "edit-sample-okx");
    } else {
        cx.simulate_click_on(window, "copy-sample-binance");
        cx.simulate_click_on(window, "del-sample-okx");
    }
    return window;
}

// The editor over a credential manager that does not answer: its badge says so.
WindowId open_keys_without_keyring(TestAppContext& cx, Size<Pixels> size) {
    auto keyring = std::make_shared<platform::credentials::MemoryKeyring>();
    keyring->set_unavailable(true);
    auto store = std::make_shared<orvane::data::ApiCredentialStore>(
        orvane::data::ApiCredentialStore::Options{std::nullopt, std::move(keyring)});
    const WindowId window = open_keys_page(cx, size, std::move(store)).first;
    cx.simulate_click_on(window, "add-first-key-btn");
    return window;
}

const bool trade_desk_views = quenril::register_views({
    {"exchange-keys", {px(860), px(640)}, [](TestAppContext& cx, Size<Pixels> size) { return open_keys(cx, size, false); }},
    {"exchange-keys-editor", {px(860), px(900)}, [](TestAppContext& cx, Size<Pixels> size) { return open_keys(cx, size, true); }},
    {"exchange-keys-no-keyring", {px(860), px(760)}, open_keys_without_keyring},
    {"trade-desk",
     {px(400), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         DeskOptions options;
         options.exchange = "okx";
         return open_desk(cx, size, new_sample_book(), options, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.on_limit_tab(dcx);
             d.limit_price = 63800.0;
             // Through the chips, which write the fields that follow them.
             d.on_amount_chip(250, dcx);
             d.on_leverage_chip(20, dcx);
         });
     }},
    // A spot market order on a desk as narrow as beside a second pane: the price line's asset and
    // label give way to the whole price.
    {"trade-desk-market-narrow",
     {px(420), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         DeskOptions options;
         options.market_kind = orvane::data::MarketKind::SPOT;
         return open_desk(cx, size, new_sample_book(), options, [](ExecutionPanel&, ExecutionPanel::Cx&) {});
     }},
    // A spot order of a few thousandths of a bitcoin after the market moved by less than a unit
    // of the quantity's last digit (0.00152625 to 0.00152672): the Size field and the summary's
    // quantity read one figure.
    {"trade-desk-spot-quantity",
     {px(400), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         SampleBook& book = new_sample_book();
         book.store.lock()->update_price("BTC/USDT", 65520);
         DeskOptions options;
         options.market_kind = orvane::data::MarketKind::SPOT;
         const WindowId window = open_desk(cx, size, book, options, [](ExecutionPanel&, ExecutionPanel::Cx&) {});
         book.store.lock()->update_price("BTC/USDT", 65500);
         cx.advance_clock(std::chrono::milliseconds(100));  // the desk's next look at the price
         return window;
     }},
    // A FUTURES desk as narrow as beside a second pane, at the highest leverage: seven leverage
    // chips and five steps share a column of two, each figure whole.
    {"trade-desk-leverage-narrow",
     {px(420), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_desk(cx, size, new_sample_book(), DeskOptions{}, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.on_leverage_chip(100, dcx);
         });
     }},
    // A limit order on a desk as narrow as beside a second pane: the price field holds the
    // whole price, read from its first digit.
    {"trade-desk-limit-narrow",
     {px(420), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_desk(cx, size, new_sample_book(), DeskOptions{}, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.on_limit_tab(dcx);
             d.on_leverage_chip(100, dcx);
         });
     }},
    // A LIVE FUTURES desk as narrow as beside a second pane: the buttons share a column of two
    // and read "BUY" and "SELL", each on one row.
    {"trade-desk-buttons-narrow",
     {px(420), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         SampleBook& book = new_sample_book();
         book.store.lock()->set_live_cash_from_balance(2500);
         DeskOptions options;
         options.live_mode = true;
         return open_desk(cx, size, book, options, [](ExecutionPanel& d, ExecutionPanel::Cx&) { d.live_balance = 2500; });
     }},
    // A limit order on a market quoted above a million, in the narrowest column (two columns at
    // 380 x 330): the price field gives up its label to show the whole figure.
    {"trade-desk-million-narrow",
     {px(380), px(330)},
     [](TestAppContext& cx, Size<Pixels> size) {
         SampleBook& book = new_sample_book();
         book.store.lock()->update_price("BTC/TRY", 3482915.37);
         DeskOptions options;
         options.symbol = "BTC/TRY";
         return open_desk(cx, size, book, options, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.on_limit_tab(dcx);
             d.on_leverage_chip(100, dcx);
         });
     }},
    // A LIVE spot desk in a sliver of a dashboard: the Size and Amount fields give up their labels
    // to show their whole figures, and the header's pill keeps the price beside the toggle.
    {"trade-desk-fields-tiny",
     {px(170), px(560)},
     [](TestAppContext& cx, Size<Pixels> size) {
         DeskOptions options;
         options.market_kind = orvane::data::MarketKind::SPOT;
         options.live_mode = true;
         return open_desk(cx, size, new_sample_book(), options, [](ExecutionPanel&, ExecutionPanel::Cx&) {});
     }},
    // A market quoted above a billion at the highest leverage, in the narrowest column: the
    // liquidation price, too wide to stand beside its label, goes under it.
    {"trade-desk-liquidation-narrow",
     {px(380), px(330)},
     [](TestAppContext& cx, Size<Pixels> size) {
         SampleBook& book = new_sample_book();
         book.store.lock()->update_price("BTC/TRY", 1650000000.25);
         DeskOptions options;
         options.symbol = "BTC/TRY";
         return open_desk(cx, size, book, options, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.on_leverage_chip(100, dcx);
         });
     }},
    {"trade-desk-wide",
     {px(800), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::data::ExchangeCredential key;
         key.exchange = "binance";
         key.label = "Main Account";
         key.api_key = "sample-key-0123456789";
         key.api_secret = "sample-secret";
         SampleBook& book = new_sample_book();
         (void)book.credentials->upsert(key);
         book.store.lock()->set_live_cash_from_balance(12500);
         DeskOptions options;
         options.live_mode = true;
         return open_desk(cx, size, book, options, [](ExecutionPanel& d, ExecutionPanel::Cx& dcx) {
             d.live_balance = 12500;
             d.submit_order(dcx);
         });
     }},
});

}  // namespace
