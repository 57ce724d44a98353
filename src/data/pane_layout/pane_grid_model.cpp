/*
 * Applies pane commands to one dashboard's grid, and loads or updates that grid from outside.
 * apply_ui_action picks the command for a parsed directive; each command runs inside with_tree,
 * which clones the layout, resolves the reference and announces a success. Commands that edit the
 * tree change the clone and hand it to install, which checks it against the layout file's bound,
 * puts it in place and redraws; maximize, restore and focus set model fields instead. Whole new
 * layouts pass through replace_layout first. Loading a module and pushing a market bypass
 * with_tree and call set_layout themselves.
 */
#include "src/data/pane_layout/pane_grid_model.hpp"

#include "platform/log/log.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/agent/directive_blocks.hpp"
#include "src/data/pane_layout/module_kinds.hpp"
#include "src/data/pane_layout/pane_refs.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"
#include "src/data/pane_layout/presets.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <vector>

namespace orvane::data {

namespace {

constexpr std::string_view kPaneGridModelLog = "orvane::data::pane_layout";
// The refusal text in split_matrix spells this number out, so the two must change together.
constexpr std::uint64_t kMaxMatrixSide = 6;

PaneCommandResult refuse(std::string message) { return {false, std::move(message)}; }
PaneCommandResult succeed(std::string message) { return {true, std::move(message)}; }

using platform::text::equals_ignoring_ascii_case;

bool is_blank(std::string_view text) { return platform::text::trim_ascii(text).empty(); }

// Null and {} both count as "no config given"; an array or a scalar does not.
bool is_empty_config(const json::Value& config) {
    return config.is_null() || (config.is_object() && config.as_object()->empty());
}

}  // namespace

// The copy a command edits, with what the preamble computed from it.
struct PaneGridModel::Working {
    PaneNode tree;
    // Taken from the layout before the edit, like the agent pane count, so a command's own changes
    // do not shift them.
    json::Object defaults;
    std::size_t agent_panes = 0;
    std::string target;  // the resolved pane or split id, when the command names one
};

// The hooks are empty outside update_pane_grid, and calling an empty std::function throws, hence
// the test here and in emit_layout_changed.
void PaneGridModel::redraw() {
    if (on_redraw) on_redraw();
}

// Redraws but does not announce: a caller that wants the layout stored must also call
// emit_layout_changed, as with_tree does.
void PaneGridModel::set_layout(PaneNode tree) {
    layout_ = std::move(tree);
    redraw();
}

// The id is taken as given, with no look at the tree; focus passes one that with_tree has already
// resolved.
void PaneGridModel::set_focused_pane(std::optional<std::string> id) {
    focused_pane_ = std::move(id);
    redraw();
}

void PaneGridModel::set_maximized_pane(std::optional<std::string> id) {
    maximized_pane_ = std::move(id);
    redraw();
}

void PaneGridModel::emit_layout_changed() {
    if (on_layout_changed) on_layout_changed();
}

// The frame around every agent command. It refuses when no layout is loaded or the reference
// matches nothing, and otherwise runs `command` on a clone, so a command that refuses halfway
// leaves layout_ untouched. The announcement follows any result with ok set, after the command has
// stored its change, and so a command must not announce by itself or the layout would be announced
// twice.
template <typename F>
PaneCommandResult PaneGridModel::with_tree(std::optional<std::string_view> reference, bool split_reference, F&& command) {
    if (!layout_) return refuse("This dashboard has no layout loaded yet.");
    Working work{layout_->clone(), layout_market_defaults(*layout_), 0, {}};
    const auto panes = list_pane_refs(work.tree);
    for (const auto& pane : panes) {
        if (equals_ignoring_ascii_case(pane.type, "agent")) ++work.agent_panes;
    }
    if (reference) {
        std::optional<std::string> resolved;
        // A split reference is tried as a split first and then as a pane. A match on a pane only
        // gets through here and is left for resize to refuse.
        if (split_reference) resolved = resolve_split_ref(work.tree, *reference);
        if (!resolved) resolved = resolve_pane_ref(work.tree, *reference);
        if (!resolved) {
            std::vector<std::string> listed;
            // The refusal lists every pane by ref, type and id, such as "#2 chart (p7)", so the
            // reply shows which panes can be named.
            for (const auto& pane : panes) listed.push_back(fmt::format("#{} {} ({})", pane.ref, pane.type, pane.id));
            return refuse(fmt::format("No pane matches '{}'. Panes: {}", *reference, fmt::join(listed, ", ")));
        }
        work.target = std::move(*resolved);
    }
    PaneCommandResult result = command(work);
    if (result.ok) emit_layout_changed();
    return result;
}

PaneCommandResult PaneGridModel::set_module(std::string_view pane, std::string_view module_type, const json::Value& config,
                                            IssuingPane issuing) {
    return with_tree(pane, false, [&](Working& work) {
        std::string kind = normalize_module_kind(module_type);
        // Tested on the normalized kind, so another spelling of an agent kind is judged the same;
        // turning an agent pane into an agent pane is allowed.
        if (is_protected_agent_pane(work.tree, issuing, work.agent_panes, work.target) && !is_agent_kind(kind)) {
            return refuse("The agent pane cannot be replaced while it is the only agent pane.");
        }
        json::Value start = config;
        // Without a config of its own the command starts from the pane's current one, so settings
        // carry over to the new kind. A given config replaces the current one instead of merging
        // with it.
        if (is_empty_config(config)) {
            auto current = find_module_data(work.tree, work.target);
            if (current && current->config.is_object()) start = current->config;
        }
        json::Value completed = complete_market_config(kind, work.defaults, start);
        bool changed = false;
        pane_tree_set_module(work.tree, work.target, kind, std::move(completed), changed);
        // `changed` starts false and reports whether the edit reached the target; the same pattern
        // guards update_config and split.
        if (!changed) return refuse("Pane disappeared before it could be updated.");
        return install(std::move(work.tree), fmt::format("Pane is now a {} module.", kind));
    });
}

PaneCommandResult PaneGridModel::update_config(std::string_view pane, const json::Value& config) {
    return with_tree(pane, false, [&](Working& work) {
        bool changed = false;
        pane_tree_merge_config(work.tree, work.target, config, changed);
        if (!changed) return refuse("Pane disappeared before it could be updated.");
        return install(std::move(work.tree), "Pane config updated.");
    });
}

PaneCommandResult PaneGridModel::split(std::string_view pane, std::optional<std::string_view> axis,
                                       std::optional<std::string_view> module_type, const json::Value& config) {
    return with_tree(pane, false, [&](Working& work) {
        // A missing axis, or a word parse_axis_word does not know, gives a vertical split rather
        // than a refusal.
        const Axis chosen = parse_axis_word(axis).value_or(Axis::Vertical);
        // With no module type, or a blank one, the new pane is "empty" and `config` is not used.
        ModuleData data{std::string("empty"), json::Object{}};
        if (module_type && !is_blank(*module_type)) {
            std::string kind = normalize_module_kind(*module_type);
            json::Object completed = complete_market_config(kind, work.defaults, config);
            data = ModuleData{std::move(kind), std::move(completed)};
        }
        bool changed = false;
        pane_tree_split_with_module(work.tree, work.target, chosen, std::move(data), changed);
        if (!changed) return refuse("Pane disappeared before it could be split.");
        return install(std::move(work.tree), "Pane split in two.");
    });
}

PaneCommandResult PaneGridModel::split_matrix(std::string_view pane, std::uint64_t rows, std::uint64_t cols) {
    return with_tree(pane, false, [&](Working& work) {
        // 1 by 1 is refused because it would split nothing, while 1 by 2 passes. These checks and
        // the side limit come before the arithmetic: they hold rows * cols to 36, so neither the
        // product nor the casts below can overflow.
        if (rows == 0 || cols == 0 || (rows < 2 && cols < 2)) return refuse("A matrix needs at least two cells.");
        if (rows > kMaxMatrixSide || cols > kMaxMatrixSide) {
            return refuse("A matrix is limited to 6 rows and 6 columns.");
        }
        // The matrix takes the place of the target pane, hence the minus one: 5 panes and a 2 by 3
        // matrix give 5 + 6 - 1 = 10.
        const std::uint64_t total = count_panes_and_depth(work.tree).panes + rows * cols - 1;
        if (total > kMaxPanes) {
            return refuse(fmt::format("That matrix would create {} panes; the maximum is {}.", total, kMaxPanes));
        }
        if (!pane_tree_split_matrix_at(work.tree, work.target, static_cast<std::uint32_t>(rows),
                                       static_cast<std::uint32_t>(cols))) {
            return refuse("Pane disappeared before it could be split.");
        }
        if (auto valid = validate_layout_tree(work.tree, work.defaults); !valid) return refuse(valid.error());
        return install(std::move(work.tree), fmt::format("Pane replaced with a {}\u00d7{} grid.", rows, cols));
    });
}

PaneCommandResult PaneGridModel::close(std::string_view pane, IssuingPane issuing) {
    return with_tree(pane, false, [&](Working& work) {
        if (is_protected_agent_pane(work.tree, issuing, work.agent_panes, work.target)) {
            return refuse("The agent pane cannot close itself. Open another agent pane first.");
        }
        // The removal consumes work.tree, so from here on only `remaining` may be used; it is
        // empty when the target was the last pane.
        auto remaining = pane_tree_remove(std::move(work.tree), work.target);
        if (!remaining) return refuse("That is the last pane; a dashboard cannot be emptied.");
        return install(std::move(*remaining), "Pane closed.");
    });
}

PaneCommandResult PaneGridModel::swap(std::string_view pane, std::string_view with) {
    return with_tree(pane, false, [&](Working& work) {
        // with_tree resolves one reference only, so the second is resolved here. The ids are
        // compared, not the references, as two different references can name one pane.
        auto other = resolve_pane_ref(work.tree, with);
        if (!other) return refuse(fmt::format("No pane matches '{}'.", with));
        if (*other == work.target) return refuse("A pane cannot be swapped with itself.");
        if (is_agent_pane(work.tree, work.target) || is_agent_pane(work.tree, *other)) {
            return refuse("Agent panes cannot be swapped; use set_module or update_config instead.");
        }
        if (!pane_tree_swap(work.tree, work.target, *other)) return refuse("Swap failed.");
        return install(std::move(work.tree), "Panes swapped.");
    });
}

// The target is stored in the model and the clone is dropped unchanged, yet success still
// announces the layout as changed; restore and focus work the same way.
PaneCommandResult PaneGridModel::maximize(std::string_view pane) {
    return with_tree(pane, false, [&](Working& work) {
        set_maximized_pane(work.target);
        return succeed("Pane maximized.");
    });
}

PaneCommandResult PaneGridModel::restore() {
    return with_tree(std::nullopt, false, [&](Working&) {
        set_maximized_pane(std::nullopt);
        return succeed("Restored the full layout.");
    });
}

PaneCommandResult PaneGridModel::focus(std::string_view pane) {
    return with_tree(pane, false, [&](Working& work) {
        set_focused_pane(work.target);
        return succeed("Pane focused.");
    });
}

PaneCommandResult PaneGridModel::resize(std::string_view split, float ratio) {
    return with_tree(split, true, [&](Working& work) {
        // NaN lands on the lower bound, as "at least 0.1" would have it.
        float clamped = ratio >= kMinRatio ? ratio : kMinRatio;
        clamped = clamped <= kMaxRatio ? clamped : kMaxRatio;
        bool is_split = false;
        pane_tree_resize_split(work.tree, work.target, clamped, is_split);
        if (!is_split) return refuse("No split matches that reference.");
        // The message gives the ratio after clamping: 0.05 is raised to 0.1 and reported as 10%.
        return install(std::move(work.tree), fmt::format("Split resized to {:.0f}%.", clamped * 100.0f));
    });
}

PaneCommandResult PaneGridModel::install(PaneNode tree, std::string success_message) {
    // This must come before set_layout, while layout_ still holds the tree to compare with.
    // Without a layout there is no step to measure, so the tree is held to the bound itself.
    if (layout_ ? step_outgrows_layout_file(*layout_, tree) : !fits_layout_file(tree))
        return refuse(std::string(kTreeTooDeepForLayoutFile));
    set_layout(std::move(tree));
    return succeed(std::move(success_message));
}

PaneCommandResult PaneGridModel::replace_layout(PaneNode tree, const Working& work, IssuingPane issuing,
                                                std::string success_message) {
    if (auto valid = validate_layout_tree(tree, work.defaults); !valid) return refuse(valid.error());
    // The agent pane is looked up in the old layout and then kept in the new one. The fit check
    // comes after that, so it measures the tree that will be installed.
    auto agent = locate_agent_pane(work.tree, issuing);
    if (auto kept = preserve_agent_pane(tree, agent); !kept) return refuse(kept.error());
    // A new layout owes nothing to the one it replaces: it must fit whatever that one did.
    if (!fits_layout_file(tree)) return refuse(std::string(kTreeTooDeepForLayoutFile));
    return install(std::move(tree), std::move(success_message));
}

PaneCommandResult PaneGridModel::set_layout_from_json(const json::Value& layout, IssuingPane issuing) {
    return with_tree(std::nullopt, false, [&](Working& work) {
        auto tree = read_tree_value(layout);
        if (!tree) return refuse(fmt::format("Layout is not a valid pane tree: {}", tree.error()));
        return replace_layout(std::move(*tree), work, issuing, "Dashboard layout replaced; the agent pane was preserved.");
    });
}

PaneCommandResult PaneGridModel::apply_preset(std::string_view preset, const json::Value& config, IssuingPane issuing) {
    return with_tree(std::nullopt, false, [&](Working& work) {
        auto tree = layout_preset_tree(preset, work.defaults, config);
        if (!tree) return refuse(tree.error());
        return replace_layout(std::move(*tree), work, issuing, fmt::format("Applied the '{}' preset.", preset));
    });
}

PaneCommandResult PaneGridModel::apply_ui_action(const UiAction& action, IssuingPane issuing) {
    using A = UiAction;
    // The views point into `action`, which outlives the command called with them.
    auto optional_view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
        if (text) return std::string_view(*text);
        return std::nullopt;
    };
    return std::visit(
        [&](const auto& a) -> PaneCommandResult {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::SetModule>) return set_module(a.pane, a.module_type, a.config, issuing);
            else if constexpr (std::is_same_v<T, A::UpdateConfig>) return update_config(a.pane, a.config);
            else if constexpr (std::is_same_v<T, A::Split>)
                return split(a.pane, optional_view(a.axis), optional_view(a.module_type), a.config);
            else if constexpr (std::is_same_v<T, A::SplitMatrix>) return split_matrix(a.pane, a.rows, a.cols);
            else if constexpr (std::is_same_v<T, A::Close>) return close(a.pane, issuing);
            else if constexpr (std::is_same_v<T, A::Swap>) return swap(a.pane, a.with);
            else if constexpr (std::is_same_v<T, A::Maximize>) return maximize(a.pane);
            else if constexpr (std::is_same_v<T, A::Restore>) return restore();
            else if constexpr (std::is_same_v<T, A::Focus>) return focus(a.pane);
            else if constexpr (std::is_same_v<T, A::Resize>) return resize(a.split, a.ratio);
            else if constexpr (std::is_same_v<T, A::SetLayout>) return set_layout_from_json(a.layout, issuing);
            else return apply_preset(a.preset, a.config, issuing);
        },
        action.action);
}

std::string_view ui_action_name(const UiAction& action) {
    // Indexed by the variant's position, so the names must stand in the order of the alternatives:
    // index 0 gives "set_module". A new alternative needs its name at the same place, or the
    // lookup shifts or runs past the end.
    static constexpr std::string_view names[] = {"set_module", "update_config", "split",      "split_matrix",
                                                 "close",      "swap",          "maximize",   "restore",
                                                 "focus",      "resize",        "set_layout", "apply_preset"};
    return names[action.action.index()];
}

std::optional<std::string> ui_action_reference(const UiAction& action) {
    return std::visit(
        [](const auto& a) -> std::optional<std::string> {
            using T = std::decay_t<decltype(a)>;
            // A resize has `split` instead of `pane`; the next test asks whether the type has a
            // `pane` member at all. For a swap only the first pane is returned.
            if constexpr (std::is_same_v<T, UiAction::Resize>) return a.split;
            else if constexpr (requires { a.pane; }) return a.pane;
            else return std::nullopt;
        },
        action.action);
}

// ---------------------------------------------------------------------------------------------

void apply_module_json_to_grid(PaneGridModel& grid, const json::Value& module_json, std::string module_id) {
    // Set before the parse, so the id is the new one even when the tree is refused.
    grid.set_module_id(std::move(module_id));
    auto tree = read_tree_value(module_json);
    if (!tree) {
        platform::log::warn(kPaneGridModelLog, "Failed to parse module JSON into PaneNode tree.");
        return;
    }
    platform::log::info(kPaneGridModelLog, "Successfully parsed PaneNode tree!");
    make_node_ids_unique(*tree);
    // Goes past install, so no bound applies, and a load redraws without announcing a change to
    // store.
    grid.set_layout(std::move(*tree));
}

std::size_t apply_market_to_home_grid(PaneGridModel& grid, const std::optional<std::string>& exchange,
                                      const std::optional<std::string>& symbol, const std::optional<std::string>& timeframe,
                                      std::string_view scope, std::optional<std::string>* refusal) {
    if (!grid.layout()) return 0;
    const std::string word = platform::text::ascii_lower(platform::text::trim(scope));
    PaneNode tree = grid.layout()->clone();
    std::size_t changed = 0;
    pane_tree_for_each_pane(tree,
                            [&](ModuleData& data) { apply_market_to_pane(data, word, exchange, symbol, timeframe, changed); });
    // Nothing matched or nothing differed: the clone is dropped with no redraw or announcement,
    // and `refusal` stays untouched, which tells this zero from the one below.
    if (changed == 0) return 0;
    // A tree loaded from a file at the bound can hold absent settings the push makes objects of.
    if (step_outgrows_layout_file(*grid.layout(), tree)) {
        platform::log::warn(kPaneGridModelLog, "Market not pushed: {}", kTreeTooDeepForLayoutFile);
        if (refusal) *refusal = std::string(kTreeTooDeepForLayoutFile);
        return 0;
    }
    // The tree is put in place first, so a handler of the announcement finds the new layout.
    grid.set_layout(std::move(tree));
    grid.emit_layout_changed();
    return changed;
}

bool is_ui_directive_fence(std::string_view line) { return agent::directive_kind_of_fence(line) == agent::DirectiveKind::ui; }

}  // namespace orvane::data
