// The indicator window of one chart pane: the chart's indicators filtered by a search, with show
// and hide, a two-step removal and a parameter editor, and the catalogue to add from, filtered by
// the same search and a category. It keeps no copy of the indicators: every drawing and action
// reads the pane's chart panel afresh and changes go through the panel, which saves its layout.
// It redraws whenever the pane grid does. UI thread.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"
#include "src/klinechart/indicator_instance.hpp"
#include "src/klinechart/indicator_kind.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

class ChartPanel;

// "Slow" for "long", "Period" for "period", ...; any other name as it is.
std::string_view param_label(std::string_view name);
// The typed text of a parameter: a finite number after trimming, else none.
std::optional<double> read_param_number(std::string_view text);

class IndicatorWindow {
public:
    using Cx = platform::ui::Context<IndicatorWindow>;
    using InputEntity = platform::ui::Entity<quenril::input::InputState>;

    struct ParamField {
        std::string key;
        std::string label;
        InputEntity input;
    };
    struct ParamEditor {
        std::string indicator_id;
        std::vector<ParamField> fields;
        std::optional<std::string> error;
        std::vector<platform::ui::Subscription> edits;
    };

    IndicatorWindow(ChartToolTarget target, platform::ui::Window& window, Cx& cx);
    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

    std::optional<platform::ui::Entity<ChartPanel>> chart_panel(platform::ui::App& app) const;
    std::vector<klinechart::IndicatorInstance> active_indicators(platform::ui::App& app) const;
    std::string search_query(platform::ui::App& app) const;
    std::vector<std::size_t> matching_active_indices(const std::vector<klinechart::IndicatorInstance>& list,
                                                     platform::ui::App& app) const;
    std::optional<klinechart::IndicatorKindId> first_matching_kind(platform::ui::App& app) const;

    void add_indicator_kind(klinechart::IndicatorKindId kind, Cx& cx);
    void toggle_visibility(const std::string& id, Cx& cx);
    void toggle_visibility_at(std::size_t position, Cx& cx);
    void request_remove(const std::string& id, Cx& cx);
    void edit_indicator(std::size_t position, platform::ui::Window& window, Cx& cx);
    void apply_params(Cx& cx);
    void cancel_editing(Cx& cx);
    void clear_search(platform::ui::Window& window, Cx& cx);
    void set_category(klinechart::IndicatorCategoryFilter category, Cx& cx);
    void on_key_down(const platform::ui::KeyDownEvent& event, platform::ui::Window& window, Cx& cx);

    std::string pane_id;
    InputEntity search_input;
    klinechart::IndicatorCategoryFilter category_filter;
    std::optional<std::size_t> selected;
    std::optional<ParamEditor> editing;
    std::optional<std::string> pending_removal;

private:
    void changed_chart(Cx& cx);
    // The bound chart and how many of its indicators are shown and hidden.
    platform::ui::Div status_line(const std::optional<platform::ui::Entity<ChartPanel>>& panel,
                                  const std::vector<klinechart::IndicatorInstance>& list, Cx& cx) const;
    // "Chart pane closed", shown while the window's chart pane is gone.
    platform::ui::Div closed_notice(Cx& cx) const;
    platform::ui::Div search_field(Cx& cx) const;
    // The category tabs, or one dropdown in a window too narrow for them.
    platform::ui::Div category_picker(platform::ui::Window& window, Cx& cx) const;
    // The active and the addable indicators that match the search, or "No indicators match".
    platform::ui::Div indicator_list(const std::vector<klinechart::IndicatorInstance>& list, Cx& cx);
    platform::ui::Div no_match(const std::string& query, Cx& cx) const;
    platform::ui::AnyElement active_section(const std::vector<klinechart::IndicatorInstance>& list,
                                            const std::vector<std::size_t>& matches, Cx& cx);
    platform::ui::AnyElement editor_view(const ParamEditor& editor, Cx& cx);
    platform::ui::AnyElement add_section(const std::vector<klinechart::IndicatorKindId>& kinds, Cx& cx);

    platform::ui::WeakEntity<PaneGridRenderer> renderer_;
    platform::ui::FocusHandle focus_handle_;
    platform::ui::Subscription grid_observation_;
    platform::ui::Subscription search_changes_;
};

}  // namespace orvane::ui
