/*
 * Runs the gateway registry against a local market simulator and checks the items offered by the
 * exchange and symbol selects, first from the built-in defaults and then from the loaded
 * catalogue.
 */
#include <gtest/gtest.h>

#include "src/components/ui/alerts_panel/symbol_select_item.hpp"
#include "src/components/ui/exchange_select_item.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

namespace {

using orvane::data::GatewayRegistry;
using orvane::tools::MarketSim;

TEST(ProgramSelects, ItemsComeFromTheCatalogueWithItsDefaultsWhileItLoads) {
    auto started = MarketSim::start();
    ASSERT_TRUE(started) << started.error();
    auto sim = std::move(*started);
    // The delay holds the simulator's answers back, so the first reads below find the defaults: 14
    // exchanges and 8 symbols.
    sim->set_http_delay(std::chrono::milliseconds(100));
    auto services = orvane::data::testing::services_for(sim->base_url());
    auto registry = GatewayRegistry::create(services);

    const auto exchanges = orvane::components::ui::alerts_exchange_items(*registry);
    ASSERT_EQ(exchanges.size(), 14u);
    EXPECT_EQ(exchanges[0].label, "BINANCE");

    auto symbols = orvane::components::ui::alerts_panel::symbol_select_items(*registry, "okx");
    EXPECT_EQ(symbols.size(), 8u);
    ASSERT_TRUE(orvane::data::testing::gateway::eventually([&] { return registry->has_symbols("okx"); }));
    // The items have to be built again after loading, since the earlier vector is a copy of the
    // defaults.
    symbols = orvane::components::ui::alerts_panel::symbol_select_items(*registry, "okx");
    ASSERT_EQ(symbols.size(), MarketSim::symbols().size());
    EXPECT_EQ(symbols[0].symbol, registry->symbols("okx")[0].symbol);
}

}  // namespace
