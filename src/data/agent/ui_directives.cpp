/*
 * Applies the UI directives in an agent's reply to the pane grids of open dashboards. Each closed
 * UI block becomes either an action or an error text, and both end in receipts, so a malformed
 * block is reported rather than dropped. For a readable action the target dashboards are selected
 * first, then the action is dispatched to the matching grid method on each of them. The grids are
 * changed in place, so a later block works on the layout the earlier ones left.
 */
#include "src/data/agent/ui_directives.hpp"

#include "platform/text/unicode.hpp"
#include "src/data/agent/directive_blocks.hpp"
#include "src/data/pane_layout/dashboard_selector.hpp"

#include <fmt/format.h>

namespace orvane::data::agent {

namespace {

// The text of the "pane" (or, for resize, "split") field a receipt carries.
std::optional<std::string> receipt_pane(const UiAction& action) {
    return std::visit(
        [](const auto& a) -> std::optional<std::string> {
            using A = std::decay_t<decltype(a)>;
            // Resize is the case that reports its split. For the others the requires test finds
            // out at compile time whether the action has a pane, and those without one report
            // none.
            if constexpr (std::is_same_v<A, UiAction::Resize>) return a.split;
            else if constexpr (requires { a.pane; }) return a.pane;
            else return std::nullopt;
        },
        action.action);
}

// Hands the action to the grid method for its type. The last branch is a plain else that expects a
// preset, so a new kind of action needs its own branch above it.
PaneCommandResult apply(PaneGridModel& grid, const UiAction& action, const std::optional<std::string>& hosting) {
    // The view points into the caller's string, which must outlive this call. The issuing pane
    // goes to the operations that set a module, close a pane or replace the layout, by JSON or by
    // preset; the others do not receive it.
    const PaneGridModel::IssuingPane issuing = hosting ? PaneGridModel::IssuingPane(std::string_view(*hosting)) : std::nullopt;
    return std::visit(
        [&](const auto& a) -> PaneCommandResult {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, UiAction::SetModule>)
                return grid.set_module(a.pane, a.module_type, a.config, issuing);
            else if constexpr (std::is_same_v<A, UiAction::UpdateConfig>) return grid.update_config(a.pane, a.config);
            else if constexpr (std::is_same_v<A, UiAction::Split>) {
                // The grid takes optional views, so each present string is wrapped by hand. The
                // views borrow from the action, which stays alive throughout the call.
                std::optional<std::string_view> axis, module_type;
                if (a.axis) axis = *a.axis;
                if (a.module_type) module_type = *a.module_type;
                return grid.split(a.pane, axis, module_type, a.config);
            } else if constexpr (std::is_same_v<A, UiAction::SplitMatrix>) return grid.split_matrix(a.pane, a.rows, a.cols);
            else if constexpr (std::is_same_v<A, UiAction::Close>) return grid.close(a.pane, issuing);
            else if constexpr (std::is_same_v<A, UiAction::Swap>) return grid.swap(a.pane, a.with);
            else if constexpr (std::is_same_v<A, UiAction::Maximize>) return grid.maximize(a.pane);
            else if constexpr (std::is_same_v<A, UiAction::Restore>) return grid.restore();
            else if constexpr (std::is_same_v<A, UiAction::Focus>) return grid.focus(a.pane);
            else if constexpr (std::is_same_v<A, UiAction::Resize>) return grid.resize(a.split, a.ratio);
            else if constexpr (std::is_same_v<A, UiAction::SetLayout>) return grid.set_layout_from_json(a.layout, issuing);
            else return grid.apply_preset(a.preset, a.config, issuing);
        },
        action.action);
}

// Compiles only while every kind of action has a dashboard field of the same type, so a new kind
// must bring one too.
std::optional<std::string> dashboard_of(const UiAction& action) {
    return std::visit([](const auto& a) { return a.dashboard; }, action.action);
}

}  // namespace

bool is_ui_fence(std::string_view line) { return is_ui_directive_fence(line); }

std::vector<UiDirective> parse_ui_directives(std::string_view reply) {
    std::vector<UiDirective> directives;
    for (const DirectiveBlock& block : closed_blocks(reply, is_ui_fence)) {
        auto action = platform::json::from_text<UiAction>(platform::text::trim(block.body));
        // A failed read keeps its place in the list as text, so receipts follow the order of the
        // blocks.
        if (action) directives.emplace_back(std::move(*action));
        else directives.emplace_back("malformed ui directive: " + action.error().to_string());
    }
    return directives;
}

std::string_view ui_action_tag(const UiAction& action) {
    // Indexed by the variant's alternative number, so the order here must match the order of
    // alternatives in UiAction. Adding or moving an alternative without the same change here would
    // give receipts the wrong tag or read past the end.
    static constexpr std::string_view kTags[] = {"set_module", "update_config", "split",      "split_matrix",
                                                 "close",      "swap",          "maximize",   "restore",
                                                 "focus",      "resize",        "set_layout", "apply_preset"};
    return kTags[action.action.index()];
}

std::vector<UiActionResult> run_ui_directives(std::string_view reply, std::span<const OpenDashboard> registry,
                                              const std::optional<std::string>& conversation_dashboard,
                                              const std::optional<std::string>& hosting_pane,
                                              const std::optional<std::string>& active_dashboard) {
    // The conversation's dashboard wins over the active one; with neither, the selection gets no
    // default.
    const std::optional<std::string> default_id = conversation_dashboard ? conversation_dashboard : active_dashboard;
    std::vector<UiActionResult> receipts;
    // Taken by non-const reference because an error text is moved out of the directive into its
    // receipt.
    for (UiDirective& directive : parse_ui_directives(reply)) {
        if (auto* error = std::get_if<std::string>(&directive)) {
            // No action was read, so there is no tag to report and the general "ui" stands in its
            // place.
            receipts.push_back({"ui", false, std::nullopt, std::nullopt, std::move(*error)});
            continue;
        }
        const UiAction& action = std::get<UiAction>(directive);
        const std::string tag(ui_action_tag(action));
        const auto selected = select_dashboards(registry, dashboard_of(action), default_id);
        if (selected.empty()) {
            std::vector<std::string> listed;
            for (const OpenDashboard& entry : registry) {
                // Entries whose grid is gone are left out of the list, so "No dashboards are
                // open." also appears when the registry has entries but none has a grid left.
                if (entry.grid) listed.push_back(fmt::format("{} ({})", entry.name, entry.id));
            }
            receipts.push_back({tag, false, std::nullopt, std::nullopt,
                                listed.empty()
                                    ? std::string("No dashboards are open.")
                                    : fmt::format("No dashboard matches that selector. Open: {}", fmt::join(listed, ", "))});
            continue;
        }
        // One directive gives as many receipts as it has targets: three selected dashboards make
        // three. A target without a grid gets a failed receipt and the remaining ones still run.
        for (const OpenDashboard* entry : selected) {
            const PaneCommandResult result =
                entry->grid ? apply(*entry->grid, action, hosting_pane) : PaneCommandResult{false, "Dashboard was closed."};
            receipts.push_back({tag, result.ok, entry->id, receipt_pane(action), result.message});
        }
    }
    return receipts;
}

}  // namespace orvane::data::agent
