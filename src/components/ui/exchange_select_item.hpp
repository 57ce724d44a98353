// An item of the exchange selects (the keys page's and the alerts editor's): the exchange
// identifier as its value, shown under its label. Builders of the two lists the selects start with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {
class GatewayRegistry;
struct ExchangeIdSources;
}  // namespace orvane::data

namespace orvane::components::ui {

struct ExchangeSelectItem {
    std::string value;
    std::string label;
};
inline const std::string& select_title(const ExchangeSelectItem& item) { return item.label; }
inline const std::string& select_value(const ExchangeSelectItem& item) { return item.value; }

// The keys page's items: the supported identifiers among the gateway's catalogue while a session
// is stored, else among the built-in list; sorted, each titled in capital letters.
std::vector<ExchangeSelectItem> keys_page_exchange_items(const data::ExchangeIdSources& sources);
// The same over the program's sources.
std::vector<ExchangeSelectItem> keys_page_exchange_items();
// The alerts editor's items: the catalogue's entries in its order (its defaults while loading).
std::vector<ExchangeSelectItem> alerts_exchange_items(const data::GatewayRegistry& registry);

}  // namespace orvane::components::ui
