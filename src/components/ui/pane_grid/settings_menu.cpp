/*
 * Fills a pane's settings popup section by section, starting from the current values in a
 * PaneSettingsInput. Static tables supply the module kinds, chart types and time zones, while
 * exchanges and symbols are looked up in the gateway registry as the menu is built. Each entry
 * goes through one helper that ties its label, check mark and ready-made event to the sender, so a
 * click only forwards what was prepared at build time. The module type decides which sections
 * follow the first one.
 */
#include "src/components/ui/pane_grid/settings_menu.hpp"

#include "platform/text/ascii.hpp"
#include "src/components/ui/pane_grid/market_choice.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

// The id is what gets compared with the pane's zone and written to its config; the place is only
// for display. Order here is menu order. The size is repeated in the header's extern declaration,
// so adding or removing a zone means changing both.
const std::array<ZoneChoice, 61> kPaneTimeZones{{
    {"UTC", "UTC"},
    {"GMT", "GMT"},
    {"America/New_York", "New York, United States"},
    {"America/Chicago", "Chicago, United States"},
    {"America/Denver", "Denver, United States"},
    {"America/Los_Angeles", "Los Angeles, United States"},
    {"America/Toronto", "Toronto, Canada"},
    {"America/Vancouver", "Vancouver, Canada"},
    {"America/Sao_Paulo", "São Paulo, Brazil"},
    {"America/Mexico_City", "Mexico City, Mexico"},
    {"America/Buenos_Aires", "Buenos Aires, Argentina"},
    {"Europe/London", "London, United Kingdom"},
    {"Europe/Paris", "Paris, France"},
    {"Europe/Berlin", "Berlin, Germany"},
    {"Europe/Rome", "Rome, Italy"},
    {"Europe/Madrid", "Madrid, Spain"},
    {"Europe/Amsterdam", "Amsterdam, Netherlands"},
    {"Europe/Zurich", "Zurich, Switzerland"},
    {"Europe/Vienna", "Vienna, Austria"},
    {"Europe/Stockholm", "Stockholm, Sweden"},
    {"Europe/Oslo", "Oslo, Norway"},
    {"Europe/Copenhagen", "Copenhagen, Denmark"},
    {"Europe/Helsinki", "Helsinki, Finland"},
    {"Europe/Warsaw", "Warsaw, Poland"},
    {"Europe/Prague", "Prague, Czech Republic"},
    {"Europe/Budapest", "Budapest, Hungary"},
    {"Europe/Athens", "Athens, Greece"},
    {"Europe/Istanbul", "Istanbul, Turkey"},
    {"Europe/Moscow", "Moscow, Russia"},
    {"Asia/Tokyo", "Tokyo, Japan"},
    {"Asia/Shanghai", "Shanghai, China"},
    {"Asia/Hong_Kong", "Hong Kong"},
    {"Asia/Singapore", "Singapore"},
    {"Asia/Seoul", "Seoul, South Korea"},
    {"Asia/Taipei", "Taipei, Taiwan"},
    {"Asia/Bangkok", "Bangkok, Thailand"},
    {"Asia/Jakarta", "Jakarta, Indonesia"},
    {"Asia/Kuala_Lumpur", "Kuala Lumpur, Malaysia"},
    {"Asia/Manila", "Manila, Philippines"},
    {"Asia/Ho_Chi_Minh", "Ho Chi Minh City, Vietnam"},
    {"Asia/Mumbai", "Mumbai, India"},
    {"Asia/Kolkata", "Kolkata, India"},
    {"Asia/Dubai", "Dubai, United Arab Emirates"},
    {"Asia/Tehran", "Tehran, Iran"},
    {"Asia/Karachi", "Karachi, Pakistan"},
    {"Asia/Dhaka", "Dhaka, Bangladesh"},
    {"Australia/Sydney", "Sydney, Australia"},
    {"Australia/Melbourne", "Melbourne, Australia"},
    {"Australia/Perth", "Perth, Australia"},
    {"Australia/Brisbane", "Brisbane, Australia"},
    {"Australia/Adelaide", "Adelaide, Australia"},
    {"Pacific/Auckland", "Auckland, New Zealand"},
    {"Pacific/Fiji", "Fiji"},
    {"Pacific/Honolulu", "Honolulu, United States"},
    {"Africa/Cairo", "Cairo, Egypt"},
    {"Africa/Johannesburg", "Johannesburg, South Africa"},
    {"Africa/Lagos", "Lagos, Nigeria"},
    {"Africa/Nairobi", "Nairobi, Kenya"},
    {"Africa/Casablanca", "Casablanca, Morocco"},
    {"Africa/Tunis", "Tunis, Tunisia"},
    {"Africa/Algiers", "Algiers, Algeria"},
}};

std::string zone_choice_text(const ZoneChoice& zone) {
    // Zones whose two fields are equal, such as "GMT", show the id once; others get both, as in
    // "Pacific/Fiji (Fiji)".
    return zone.id == zone.place ? std::string(zone.id) : fmt::format("{} ({})", zone.id, zone.place);
}

namespace {

// Code first, then label. The code is what the event carries and can differ from the label: "Trade
// Desk" sends "execution".
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kKinds{{
    {"chart", "Chart"},
    {"ticker", "Ticker"},
    {"orderbook", "Order Book"},
    {"agent", "Agent"},
    {"trades", "Trades / Tape"},
    {"positions", "Positions"},
    {"execution", "Trade Desk"},
    {"watchlist", "Watchlist"},
    {"marketcap", "Market Cap"},
    {"newsfeed", "Newsfeed"},
    {"feargreed", "Fear and Greed Index"},
    {"time", "Time"},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kChartTypes{{
    {"candle_solid", "Candle Solid"},
    {"candle_stroke", "Candle Stroke"},
    {"candle_up_stroke", "Candle Up Stroke"},
    {"candle_down_stroke", "Candle Down Stroke"},
    {"heikin_ashi", "Heikin-Ashi"},
    {"ohlc", "OHLC"},
    {"area", "Area"},
}};

// The handler owns its copies of the sender and the event, so it doesn't depend on the builder's
// locals once the menu is open. A click on the item already checked sends its event too.
PopupMenuItem choice(std::string text, bool checked, const PaneEventSender& send, PaneGridEvent event) {
    return PopupMenuItem::item(std::move(text))
        .with_checked(checked)
        .on_click([send, event = std::move(event)](const pui::ClickEvent&, pui::Window&, pui::App& app) { send(event, app); });
}

}  // namespace

// Each builder call consumes the menu and returns it, hence the reassignment after every step;
// dropping one would leave a moved-from menu.
PopupMenu build_pane_settings_menu(PopupMenu menu, const PaneSettingsInput& in, data::GatewayRegistry* catalogue,
                                   PaneEventSender send) {
    const auto& id = in.pane_id;
    menu = std::move(menu).item(PopupMenuItem::section("Module Type"));
    for (const auto& [kind, label] : kKinds)
        menu =
            std::move(menu).item(choice(std::string(label), in.module_type == kind, send, SetModuleKind{id, std::string(kind)}));

    const auto& type = in.module_type;
    const bool chart = type == "chart";
    // "tape" and "tradedesk" are accepted here besides the codes offered in kKinds.
    const bool market = type == "ticker" || type == "trades" || type == "tape" || type == "orderbook" || type == "execution" ||
                        type == "tradedesk";
    if (chart || market) {
        menu = std::move(menu).separator().item(PopupMenuItem::section("Exchange"));
        // Only the label is upper-cased; the check mark and the patch use the catalogue's own
        // spelling, so the match is case-sensitive. The patch for every exchange is worked out
        // now, not on click.
        for (const auto& exchange : exchange_choices(catalogue))
            menu = std::move(menu).item(choice(platform::text::ascii_upper(exchange), exchange == in.exchange, send,
                                               UpdateConfig{id, exchange_change_patch(catalogue, exchange)}));
        menu = std::move(menu).item(PopupMenuItem::section("Symbol"));
        // The list follows the pane's current exchange, and only the non-chart kinds narrow it by
        // market kind.
        const auto symbols =
            chart ? symbols_for_exchange(catalogue, in.exchange) : symbols_for_market(catalogue, in.exchange, in.market_kind);
        for (const auto& symbol : symbols)
            menu =
                std::move(menu).item(choice(symbol, symbol == in.symbol, send, UpdateConfig{id, config_patch("symbol", symbol)}));
    }
    // This writes the config key "type", the chart's drawing style; the module kind changes only
    // through SetModuleKind. No separator is needed, as a chart has already had one before its
    // exchanges.
    if (chart) {
        menu = std::move(menu).item(PopupMenuItem::section("Type"));
        for (const auto& [code, label] : kChartTypes)
            menu = std::move(menu).item(
                choice(std::string(label), code == in.chart_type, send, UpdateConfig{id, config_patch("type", code)}));
    }
    if (type == "time") {
        menu = std::move(menu).separator().item(PopupMenuItem::section("Timezone"));
        // A stored zone that matches no id in the table leaves every item unchecked.
        for (const auto& zone : kPaneTimeZones)
            menu = std::move(menu).item(
                choice(zone_choice_text(zone), zone.id == in.zone, send, UpdateConfig{id, config_patch("timezone", zone.id)}));
    }
    return menu;
}

}  // namespace orvane::ui
