// The model of one dashboard's pane grid: its tree, the id of the dashboard module it shows,
// the focused pane and the maximised node, and the agent's pane commands acting on them.
//
// The grid entity (`PaneGrid`, pane_grid.hpp) owns it and binds the two hooks for each update:
// `on_layout_changed` to its GridLayoutChanged announcement (store the layout), `on_redraw` to a
// redraw request. UI thread only.
//
// Every agent command works on a copy of the tree and installs it with `set_layout` only when
// it succeeds; a refusal changes nothing and answers with a fixed English message.
#pragma once

#include "src/data/agent/agent_directives.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// What one agent command answers: the receipt's "ok" and "message".
struct PaneCommandResult {
    bool ok = false;
    std::string message;
    bool operator==(const PaneCommandResult&) const = default;
};

class PaneGridModel {
public:
    using IssuingPane = std::optional<std::string_view>;

    const std::optional<PaneNode>& layout() const { return layout_; }
    const std::optional<std::string>& module_id() const { return module_id_; }
    const std::optional<std::string>& focused_pane() const { return focused_pane_; }
    const std::optional<std::string>& maximized_pane() const { return maximized_pane_; }

    // Replaces the tree and redraws. (The view drops the live state of vanished panes.)
    void set_layout(PaneNode tree);
    void set_module_id(std::string id) { module_id_ = std::move(id); }
    void set_focused_pane(std::optional<std::string> id);
    void set_maximized_pane(std::optional<std::string> id);
    // Announces that the layout should be stored.
    void emit_layout_changed();

    std::function<void()> on_layout_changed;
    std::function<void()> on_redraw;

    // The agent's commands. Each emits the layout-changed announcement when it succeeds.
    PaneCommandResult set_module(std::string_view pane, std::string_view module_type, const json::Value& config,
                                 IssuingPane issuing = {});
    PaneCommandResult update_config(std::string_view pane, const json::Value& config);
    PaneCommandResult split(std::string_view pane, std::optional<std::string_view> axis,
                            std::optional<std::string_view> module_type, const json::Value& config);
    PaneCommandResult split_matrix(std::string_view pane, std::uint64_t rows, std::uint64_t cols);
    PaneCommandResult close(std::string_view pane, IssuingPane issuing = {});
    PaneCommandResult swap(std::string_view pane, std::string_view with);
    PaneCommandResult maximize(std::string_view pane);
    PaneCommandResult restore();
    PaneCommandResult focus(std::string_view pane);
    PaneCommandResult resize(std::string_view split, float ratio);
    PaneCommandResult set_layout_from_json(const json::Value& layout, IssuingPane issuing = {});
    PaneCommandResult apply_preset(std::string_view preset, const json::Value& config, IssuingPane issuing = {});

    // Carries out one parsed UI directive with the command it names; `issuing` is the agent pane
    // whose conversation sent it.
    PaneCommandResult apply_ui_action(const UiAction& action, IssuingPane issuing = {});

private:
    struct Working;
    template <typename F>
    PaneCommandResult with_tree(std::optional<std::string_view> reference, bool split_reference, F&& command);
    PaneCommandResult replace_layout(PaneNode tree, const Working& work, IssuingPane issuing, std::string success_message);
    // Makes `tree` the layout and succeeds with `success_message`, unless the step takes a layout
    // file that reads back past the reader's bound (step_outgrows_layout_file): then the layout
    // stays as it was.
    PaneCommandResult install(PaneNode tree, std::string success_message);
    void redraw();

    std::optional<PaneNode> layout_;
    std::optional<std::string> module_id_;
    std::optional<std::string> focused_pane_;
    std::optional<std::string> maximized_pane_;
};

// The directive's action name ("set_module", "split", ...).
std::string_view ui_action_name(const UiAction& action);
// The reference the directive names as written (`pane`, or `split` for a resize); none for
// "restore", "set_layout" and "apply_preset".
std::optional<std::string> ui_action_reference(const UiAction& action);

// Loads a dashboard module's tree into the grid under `module_id`. A value that is no tree
// leaves the grid's tree as it was (with a warning). No limits are checked, but repeated or
// blank ids are replaced, so that no two panes share one live module view.
void apply_module_json_to_grid(PaneGridModel& grid, const json::Value& module_json, std::string module_id);

// Pushes a market into the panes that `scope` selects and returns how many changed; at least one
// makes the layout-changed announcement. A push whose layout file would not read back
// (fits_layout_file) changes nothing, and `refusal` (when given) says why.
std::size_t apply_market_to_home_grid(PaneGridModel& grid, const std::optional<std::string>& exchange,
                                      const std::optional<std::string>& symbol, const std::optional<std::string>& timeframe,
                                      std::string_view scope, std::optional<std::string>* refusal = nullptr);

// True when a line of an agent reply opens a block of UI directives: three backticks, then a
// first word "ui", "pane", "orvane-ui" or "orvane-pane" in any letter case.
bool is_ui_directive_fence(std::string_view line);

}  // namespace orvane::data
