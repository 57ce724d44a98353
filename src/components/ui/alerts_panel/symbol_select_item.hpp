// An item of the alerts editor's symbol select: the market symbol in the catalogue's form
// ("BTC/USDT"), both its value and its title.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {
class GatewayRegistry;
}

namespace orvane::components::ui::alerts_panel {

struct SymbolSelectItem {
    std::string symbol;
};
inline const std::string& select_title(const SymbolSelectItem& item) { return item.symbol; }
inline const std::string& select_value(const SymbolSelectItem& item) { return item.symbol; }

// The catalogue's symbols of `exchange` in its order (its defaults while the list loads).
std::vector<SymbolSelectItem> symbol_select_items(data::GatewayRegistry& registry, std::string_view exchange);

}  // namespace orvane::components::ui::alerts_panel
