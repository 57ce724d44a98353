// A trade desk alone in a window of its pane's size, over its own trade store and a credential
// store in a temporary configuration folder on the memory keyring; pane configuration writes are
// recorded. Its texts are measured by the fake text system, or (`DeskHost::program_faces()`) by
// the program's embedded faces, as on a machine without installed fonts.
#pragma once

#include <gtest/gtest.h>

#include "platform/credentials/credentials.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/text_fields.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"
#include "src/embedded_assets.hpp"
#include "tests/support/temp_folder.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace desk_test {

namespace pui = platform::ui;
using namespace orvane::ui;
using orvane::data::ExchangeCredential;
using orvane::data::MarketKind;
using orvane::data::OrderSide;
using orvane::data::TradeMode;

inline ExchangeCredential credential(std::string exchange, std::string key = "sim-key", std::string secret = "sim-secret") {
    ExchangeCredential c;
    c.exchange = std::move(exchange);
    c.api_key = std::move(key);
    c.api_secret = std::move(secret);
    c.passphrase = "sim-passphrase";
    return c;
}

struct DeskHost {
    orvane::testing::TempFolder temp{"orvane-desk"};
    std::shared_ptr<orvane::data::ApiCredentialStore> credentials = std::make_shared<orvane::data::ApiCredentialStore>(
        orvane::data::ApiCredentialStore::Options{temp.path(), std::make_shared<platform::credentials::MemoryKeyring>()});
    orvane::data::SharedTradeStore store;
    pui::TestAppContext cx;
    std::vector<std::pair<std::string, std::string>> writes;  // pane id, patch as JSON text
    pui::WindowId window{};
    std::optional<pui::Entity<ExecutionPanel>> desk;
    std::vector<orvane::data::SymbolInfo> catalogue;

    DeskHost() : DeskHost(nullptr, nullptr) {}
    DeskHost(std::unique_ptr<pui::TextSystem> text_system, std::shared_ptr<pui::AssetSource> assets)
        : cx(std::move(text_system), std::move(assets)) {
        quenril::init_component_library(cx.app());
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    }
    // Where a glyph's true width matters: whether a figure fits its box.
    static DeskHost program_faces() {
        return DeskHost(std::make_unique<pui::FontTextSystem>(pui::FontTextSystem::Options{.system_fonts = false}),
                        std::make_shared<orvane::EmbeddedAssets>());
    }

    DeskServices services() {
        DeskServices s;
        s.store = store;
        s.credentials = credentials;
        s.symbols = [this](std::string_view) { return catalogue; };
        s.config_sink = [this](const std::string& id, platform::json::Value patch, pui::App&) {
            writes.emplace_back(id, platform::json::to_text(patch));
        };
        return s;
    }

    void open(DeskOptions options, orvane::data::BalanceFetchContext balance = {}) {
        auto s = services();
        s.balance = std::move(balance);
        if (!options.pane_id) options.pane_id = "pane-1";
        const float w = options.width, h = options.height;
        auto [id, view] = cx.open_window<ExecutionPanel>(
            pui::Size<pui::Pixels>{pui::px(w), pui::px(h)},
            [&](ExecutionPanel::Cx& dcx) { return ExecutionPanel(std::move(options), std::move(s), dcx); });
        window = id;
        desk = view;
        // The credential figures come back from the blocking pool.
        pump([&] { return state().credential_figures.has_value(); });
    }

    const ExecutionPanel& state() { return desk->read(cx.app()); }
    void update(auto f) {
        desk->update(cx.app(), [&](ExecutionPanel& d, ExecutionPanel::Cx& dcx) { f(d, dcx); });
        cx.run_until_parked();
    }

    // Runs the UI queue until `done()`, while runtime workers hand results over.
    template <typename Done>
    bool pump(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            cx.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cx.run_until_parked();
        return true;
    }

    void store_credential(ExchangeCredential c) {
        auto saved = credentials->upsert(std::move(c));
        ASSERT_TRUE(saved) << saved.error().to_string();
    }
    // The desk's next cycle sees the saved credentials and reads its figures again.
    void settle_credentials() {
        cx.advance_clock(std::chrono::milliseconds(100));
        const auto expected = read_credential_figures(*credentials, state().exchange);
        ASSERT_TRUE(pump([&] { return state().credential_figures == expected; }));
    }
    void set_price(double price, std::string_view symbol = "BTC/USDT") {
        store.lock()->update_price(symbol, price);
        cx.run_until_parked();
    }
    void press(std::string_view id) { cx.simulate_click_on(window, id); }
    std::string toast() { return state().toast.value_or(""); }
    std::size_t order_count() { return store.lock()->orders().size(); }

    // Types into a field as a trader does: focus it, then the keys.
    void type_into(const std::optional<ExecutionPanel::InputEntity>& field, std::string_view keys) {
        ASSERT_TRUE(field);
        orvane::focus_input(*field, cx.window(window), cx.app());
        cx.run_until_parked();
        orvane::clear_input(*field, cx.window(window), cx.app());
        cx.run_until_parked();
        cx.simulate_input(window, keys);
    }
    // Focus goes to the quantity field, then to the desk: every field has been left.
    void leave_fields() {
        orvane::focus_input(*state().quantity_input, cx.window(window), cx.app());
        cx.run_until_parked();
        cx.window(window).blur();
        cx.run_until_parked();
    }
    std::string field_text(const std::optional<ExecutionPanel::InputEntity>& field) { return field->read(cx.app()).value(); }
};

}  // namespace desk_test
