/*
 * Wraps the symbols the registry's picker gives for an exchange in the select's item type, one
 * item per symbol, in the same order.
 */
#include "src/components/ui/alerts_panel/symbol_select_item.hpp"

#include "src/data/bridge/gateway_registry.hpp"

namespace orvane::components::ui::alerts_panel {

std::vector<SymbolSelectItem> symbol_select_items(data::GatewayRegistry& registry, std::string_view exchange) {
    std::vector<SymbolSelectItem> out;
    for (auto& s : data::symbol_picker_items(registry, exchange)) out.push_back({std::move(s)});
    return out;
}

}  // namespace orvane::components::ui::alerts_panel
