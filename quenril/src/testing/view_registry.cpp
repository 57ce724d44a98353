/*
 * Keeps the registered views in one table, sorted by name at insertion, which the lookups then
 * read.
 */
#include "quenril/src/testing/view_registry.hpp"

#include <algorithm>
#include <string>

#include "platform/ui/fatal.hpp"

namespace quenril {

namespace {
// A function-local table: registrations run as static initialisers of other files.
std::vector<RenderView>& table() {
    static std::vector<RenderView> views;
    return views;
}
}  // namespace

bool register_views(std::vector<RenderView> views) {
    auto& all = table();
    for (auto& view : views) {
        // Finds the first name not less than the new one: both the insertion point and the only
        // place a duplicate can be.
        auto at = std::lower_bound(all.begin(), all.end(), view.name,
                                   [](const RenderView& v, const std::string& name) { return v.name < name; });
        if (at != all.end() && at->name == view.name)
            platform::ui::fatal("render-view: the view \"{}\" is registered twice", view.name);
        all.insert(at, std::move(view));
    }
    return true;
}

const std::vector<RenderView>& registered_views() { return table(); }

// The pointer goes into the table's vector, so a later registration may invalidate it. An unknown
// name gives null.
const RenderView* find_view(std::string_view name) {
    for (const auto& view : registered_views())
        if (view.name == name) return &view;
    return nullptr;
}

}  // namespace quenril
