// The menu of a pane's settings button: the module kind, then by kind the exchange and symbol,
// the chart type or the clock's time zone, each a section of checkable items whose checked item
// is the current value. Choosing an item hands the change to `send` at once; nothing is kept
// between openings. Built on the UI thread each time the menu opens.
#pragma once

#include "quenril/src/menu/popup_menu.hpp"
#include "src/components/ui/pane_grid/pane_grid_event.hpp"
#include "src/data/trade_store.hpp"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::data {
class GatewayRegistry;
}

namespace orvane::ui {

struct PaneSettingsInput {
    std::string pane_id;
    std::string module_type;  // lower-cased
    std::string zone, exchange, symbol, chart_type;
    data::MarketKind market_kind = data::MarketKind::SPOT;
};

// Hands a change to the home page after the current event.
using PaneEventSender = std::function<void(PaneGridEvent, platform::ui::App&)>;

struct ZoneChoice {
    std::string_view id;
    std::string_view place;
};
extern const std::array<ZoneChoice, 61> kPaneTimeZones;
// "America/Sao_Paulo (São Paulo, Brazil)"; "UTC" alone.
std::string zone_choice_text(const ZoneChoice& zone);

quenril::menu::PopupMenu build_pane_settings_menu(quenril::menu::PopupMenu menu, const PaneSettingsInput& input,
                                                  data::GatewayRegistry* catalogue, PaneEventSender send);

}  // namespace orvane::ui
