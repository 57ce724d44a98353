/*
 * Keeps the list of panel kinds and decides which live panels outlive a change of layout. Drawing
 * a body looks its entry up by module type, after `body_type` has folded aliases; the panel's
 * record then stores the entry's name, and pruning finds the entry again by that name. Entries
 * must therefore be registered before either lookup.
 */
#include "src/components/ui/pane_grid/pane_modules.hpp"

#include "platform/text/unicode.hpp"

#include <algorithm>

namespace orvane::ui {

std::string_view body_type(std::string_view lower_type) { return lower_type == "depth" ? "orderbook" : lower_type; }

std::string PaneModuleContext::text(std::string_view key, std::string_view fallback) const {
    // A null or non-object configuration, a missing key and a non-string value (a number 5, say)
    // all end at the fallback; a stored empty string is returned as it is.
    if (config)
        if (const auto* object = config->as_object())
            if (const auto* value = object->find(key))
                if (const auto* text = value->as_string()) return *text;
    return std::string(fallback);
}

void PaneModuleRegistry::add(PaneModuleEntry entry) {
    auto shared = std::make_shared<const PaneModuleEntry>(std::move(entry));
    for (auto& existing : entries_) {
        if (existing->name == shared->name) {
            // The new entry takes the old one's place in the search order. Pointers handed out
            // earlier by `for_type` or `named` do not keep the old entry alive.
            existing = std::move(shared);
            return;
        }
    }
    entries_.push_back(std::move(shared));
}

const PaneModuleEntry* PaneModuleRegistry::for_type(std::string_view lower_type) const {
    // When two entries list the same type, the earlier one wins.
    for (const auto& entry : entries_)
        if (std::find(entry->types.begin(), entry->types.end(), lower_type) != entry->types.end()) return entry.get();
    return nullptr;
}

const PaneModuleEntry* PaneModuleRegistry::named(std::string_view name) const {
    for (const auto& entry : entries_)
        if (entry->name == name) return entry.get();
    return nullptr;
}

PaneModuleRegistry& pane_module_registry(platform::ui::App& app) {
    if (!app.has_global<PaneModuleRegistry>()) app.set_global(PaneModuleRegistry{});
    return app.global_mut<PaneModuleRegistry>();
}

namespace {

void collect_pane_types(const data::PaneNode& node, std::map<std::string, std::string, std::less<>>& types) {
    if (const auto* pane = std::get_if<data::PaneNode::Pane>(&node.node)) {
        // "Depth" is recorded as "orderbook", the form entries are matched by.
        types.insert_or_assign(pane->id,
                               std::string(body_type(pane->data.type ? platform::text::to_lower(*pane->data.type) : "empty")));
        return;
    }
    const auto& split = std::get<data::PaneNode::Split>(node.node);
    collect_pane_types(*split.a, types);
    collect_pane_types(*split.b, types);
}

}  // namespace

void prune_panels(PanelMap& panels, const data::PaneNode& tree, const PaneModuleRegistry& registry) {
    if (panels.empty()) return;
    std::map<std::string, std::string, std::less<>> types;
    collect_pane_types(tree, types);
    std::erase_if(panels, [&](const auto& item) {
        const auto& [id, record] = item;
        const auto* entry = registry.named(record.kind);
        if (!entry) return true;
        // An entry's own test decides alone, even for a pane no longer in the tree.
        if (entry->kept) return !entry->kept(tree, id, record);
        const auto type = types.find(id);
        return type == types.end() || std::find(entry->types.begin(), entry->types.end(), type->second) == entry->types.end();
    });
}

}  // namespace orvane::ui
