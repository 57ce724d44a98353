/*
 * Turns the exchange lists of the data layer into select items, keeping the order in which that
 * layer returns them.
 */
#include "src/components/ui/exchange_select_item.hpp"

#include <set>

#include "src/data/api_management.hpp"
#include "src/data/bridge/gateway_registry.hpp"

namespace orvane::components::ui {

namespace {

// Passing the identifiers through a set drops duplicates, so an exchange named twice is asked for
// once. The items then follow the order of the returned choices, not that of `ids`.
std::vector<ExchangeSelectItem> items_of(const std::vector<std::string>& ids) {
    std::vector<ExchangeSelectItem> out;
    for (auto& [id, label] : data::supported_exchange_choices(std::set<std::string>(ids.begin(), ids.end())))
        out.push_back({std::move(id), std::move(label)});
    return out;
}

}  // namespace

std::vector<ExchangeSelectItem> keys_page_exchange_items(const data::ExchangeIdSources& sources) {
    return items_of(data::supported_exchange_ids(sources));
}

std::vector<ExchangeSelectItem> keys_page_exchange_items() { return items_of(data::supported_exchange_ids()); }

std::vector<ExchangeSelectItem> alerts_exchange_items(const data::GatewayRegistry& registry) {
    std::vector<ExchangeSelectItem> out;
    for (auto& [id, label] : data::exchange_picker_items(registry)) out.push_back({std::move(id), std::move(label)});
    return out;
}

}  // namespace orvane::components::ui
