#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/module_picker.hpp"
#include "src/components/ui/pane_grid/pane.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/market_kinds.hpp"

#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// A body is redrawn at a new size only when it moved by half a pixel or more.
constexpr float kResizeStep = 0.5f;

pui::AnyElement centred_text(std::string text) {
    return pui::into_any_element(pui::div().size_full().flex().items_center().justify_center().child(std::move(text)));
}

PaneModuleContext module_context(const PaneView& pane, const data::PaneNode::Pane& node, const PaneGridRenderer& grid,
                                 const pui::App& app) {
    PaneModuleContext context;
    context.pane_id = pane.id;
    context.type = std::string(body_type(pane.kind));
    if (node.data.config.is_object()) context.config = &node.data.config;
    context.width = pane.content_width;
    context.height = pane.body_height;
    context.exchange = data::normalize_exchange_id(pane.exchange);
    if (context.exchange == "gateio") context.exchange = "gate";
    context.symbol = pane.symbol;
    context.timeframe = context.text("interval", context.text("timeframe", "1m"));
    context.zone = pane.zone;
    // The dashboard whose layout the grid was given last (its model keeps the id).
    context.dashboard_id = grid.grid.read(app).model.module_id();
    context.sound_enabled = grid.sound_enabled;
    context.agent_context = grid.agent_context;
    context.services = grid.services ? &*grid.services : &data::GatewayServices::system();
    return context;
}

}  // namespace

pui::AnyElement PaneGridRenderer::render_body(const PaneView& pane, const data::PaneNode::Pane& node,
                                              pui::Context<PaneGridRenderer>& cx) {
    if (pane.empty) {
        return module_picker(
            pane.id, pane.content_width, pane.body_height,
            [send = pane_event_sender(cx.weak_entity()), id = pane.id](std::string_view key, pui::Window&, pui::App& app) {
                send(SetModuleKind{id, std::string(key)}, app);
            },
            cx);
    }
    const auto& registry = pane_module_registry(cx);
    const auto* entry = registry.for_type(body_type(pane.kind));
    if (!entry) return centred_text(pane.module_type);

    auto context = module_context(pane, node, *this, cx);
    context.renderer = cx.weak_entity();
    auto key = entry->reuse_key ? entry->reuse_key(context) : std::vector<std::string>{};
    // The grid hands its settings down to the panel and draws nothing from it: what it reads and
    // updates of the panel here is not counted as the grid's, so that a change of the panel's own
    // data (a trade, a book, a candle) draws the panel alone.
    auto found = cx.app().untracked([&] {
        auto found = panels->find(pane.id);
        if (found == panels->end() || found->second.kind != entry->name || found->second.key != key) {
            if (entry->stream) {
                context.stream = start_pane_stream(*entry->stream, context.exchange, context.symbol, context.timeframe,
                                                   services ? *services : data::GatewayServices::system());
                if (context.stream->candles && context.stream->config.history_enabled)
                    context.history = chart_history_loaders(context.stream->config, context.stream->candles,
                                                            services ? *services : data::GatewayServices::system());
            }
            PanelRecord record{entry->name,    std::move(key), entry->create(context, cx),
                               context.stream, context.width,  context.height};
            found = panels->insert_or_assign(pane.id, std::move(record)).first;
        } else if (std::abs(found->second.width - context.width) >= kResizeStep ||
                   std::abs(found->second.height - context.height) >= kResizeStep) {
            found->second.width = context.width;
            found->second.height = context.height;
            if (entry->resize) {
                entry->resize(found->second, cx);
                // A panel draws itself only when it is told to: at its new size at once, not at its
                // next change of data (a quiet market's never).
                cx.app().notify(found->second.view.entity_id());
            }
        }
        if (entry->update) entry->update(found->second, context, cx);
        return found;
    });
    // Isolated: a panel that alone notifies (a chart's countdown, a tape's new trades) is drawn
    // alone, not the whole window with it.
    return pui::into_any_element(
        pui::div().size_full().child(pui::isolated(found->second.view, pui::StyleRefinement{}.size_full())));
}

}  // namespace orvane::ui
