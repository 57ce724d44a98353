/*
 * Registers the trade desk as a pane module with a registry, through callbacks that take the
 * pane's context. One turns the context and its optional config into options and builds an
 * execution panel from them; another later brings an existing panel in line with a changed pane.
 * Live mode and market kind are read from the config only at creation, while the update carries
 * size, pane id and exchange.
 */
#include "src/components/ui/trade_desk/trade_desk_pane.hpp"

#include "src/components/ui/pane_grid/market_choice.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"
#include "src/data/bridge/gateway_registry.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// "live_mode" when it is a boolean, else LIVE.
bool pane_live_mode(const PaneModuleContext& context) {
    if (!context.config) return true;
    const auto* value = context.config->find("live_mode");
    // The pointer separates a stored false from no boolean at all, so false yields false, while a
    // missing key falls through to LIVE.
    const bool* flag = value ? value->as_bool() : nullptr;
    return flag ? *flag : true;
}

}  // namespace

void register_trade_desk_pane(PaneModuleRegistry& registry) {
    registry.add(PaneModuleEntry{
        .name = "execution",
        .types = {"execution", "tradedesk"},
        .stream = PaneStreamKind::Ticker,
        .reuse_key =
            [](const PaneModuleContext& context) {
                return std::vector<std::string>{context.exchange, context.symbol};
            },
        .create =
            [](const PaneModuleContext& context, pui::App& app) {
                DeskOptions options;
                options.pane_id = context.pane_id;
                options.exchange = context.exchange;
                options.symbol = context.symbol;
                options.tick_feed = context.stream ? context.stream->ticks : nullptr;
                options.live_mode = pane_live_mode(context);
                // Without a config, an empty JSON value stands in, so the reference is never taken
                // from a null pointer.
                options.market_kind = pane_market_kind(data::GatewayRegistry::global().get(),
                                                       context.config ? *context.config : platform::json::Value(),
                                                       context.exchange, context.symbol);
                options.width = context.width;
                options.height = context.height;
                return pui::AnyView(ExecutionPanel::create(app, std::move(options), DeskServices::program()));
            },
        .update =
            [](PanelRecord& record, const PaneModuleContext& context, pui::App& app) {
                // A record holding another view type is left untouched.
                if (auto desk = record.view.downcast<ExecutionPanel>()) {
                    desk->update(app, [&](ExecutionPanel& d, ExecutionPanel::Cx& cx) {
                        // Sizes are compared after raising the context's to at least 10, so a desk
                        // holding 10 is not synced again for a width of 4. Changes under half a
                        // unit are skipped too: 400 to 400.3 does nothing, 400 to 400.5 syncs.
                        if (d.pane_id != context.pane_id || d.exchange != context.exchange ||
                            std::abs(d.pane_width - std::max(context.width, 10.0f)) >= 0.5f ||
                            std::abs(d.pane_height - std::max(context.height, 10.0f)) >= 0.5f) {
                            d.sync_pane(context.width, context.height, context.pane_id, context.exchange, cx);
                        }
                    });
                }
            },
    });
}

}  // namespace orvane::ui
