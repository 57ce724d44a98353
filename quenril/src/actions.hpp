// The component library's keyboard commands and their default key bindings. Every command is an
// action type with a namespaced registered name ("ui::Confirm"); the types are registered once per
// process, and each binding set is added to one App's key map as one batch at library start-up
// (`init_component_library`, in its fixed order). What a widget does with an action is the widget's.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/action.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/keymap.hpp"
#include "quenril/src/input/actions.hpp"

namespace quenril {

namespace root {
struct Tab : platform::ui::ActionBase<Tab> {
    static constexpr std::string_view kName = "root::Tab";
};
struct TabPrev : platform::ui::ActionBase<TabPrev> {
    static constexpr std::string_view kName = "root::TabPrev";
};
}  // namespace root

namespace ui {
// `secondary` is false for Enter and true for the secondary-modified Enter.
struct Confirm : platform::ui::ActionBase<Confirm> {
    static constexpr std::string_view kName = "ui::Confirm";
    bool secondary = false;
    Confirm() = default;
    explicit Confirm(bool secondary) : secondary(secondary) {}
    bool operator==(const Confirm&) const = default;
    // A confirmation exists only where code makes one: a JSON text never builds it.
    static tl::expected<Confirm, std::string> from_json(platform::ui::ActionJson json);
};
struct Cancel : platform::ui::ActionBase<Cancel> {
    static constexpr std::string_view kName = "ui::Cancel";
};
struct SelectUp : platform::ui::ActionBase<SelectUp> {
    static constexpr std::string_view kName = "ui::SelectUp";
};
struct SelectDown : platform::ui::ActionBase<SelectDown> {
    static constexpr std::string_view kName = "ui::SelectDown";
};
struct SelectLeft : platform::ui::ActionBase<SelectLeft> {
    static constexpr std::string_view kName = "ui::SelectLeft";
};
struct SelectRight : platform::ui::ActionBase<SelectRight> {
    static constexpr std::string_view kName = "ui::SelectRight";
};
}  // namespace ui

namespace table {
struct SelectPrevColumn : platform::ui::ActionBase<SelectPrevColumn> {
    static constexpr std::string_view kName = "table::SelectPrevColumn";
};
struct SelectNextColumn : platform::ui::ActionBase<SelectNextColumn> {
    static constexpr std::string_view kName = "table::SelectNextColumn";
};
}  // namespace table

namespace number_input {
struct Increment : platform::ui::ActionBase<Increment> {
    static constexpr std::string_view kName = "number_input::Increment";
};
struct Decrement : platform::ui::ActionBase<Decrement> {
    static constexpr std::string_view kName = "number_input::Decrement";
};
}  // namespace number_input

// Registered and named, handled by no view of this program.
namespace dock {
struct ToggleZoom : platform::ui::ActionBase<ToggleZoom> {
    static constexpr std::string_view kName = "dock::ToggleZoom";
};
struct ClosePanel : platform::ui::ActionBase<ClosePanel> {
    static constexpr std::string_view kName = "dock::ClosePanel";
};
}  // namespace dock
namespace tiles {
struct Undo : platform::ui::ActionBase<Undo> {
    static constexpr std::string_view kName = "tiles::Undo";
};
struct Redo : platform::ui::ActionBase<Redo> {
    static constexpr std::string_view kName = "tiles::Redo";
};
}  // namespace tiles

// Hands every action type of the library to the process-wide registry; later calls do nothing, so
// each App's start-up may call it.
void register_actions();

// One binding set: bindings in one key context, added to an App's key map as one batch.
class BindingSet {
public:
    explicit BindingSet(std::string_view context) : context_(context) {}
    template <typename A>
    BindingSet& bind(std::string_view keystroke, A action) {
        bindings_.push_back(platform::ui::KeyBinding::make(keystroke, std::move(action), context_));
        return *this;
    }
    void add_to(platform::ui::App& app);

private:
    std::string_view context_;
    std::vector<platform::ui::KeyBinding> bindings_;
};

// The binding sets of this library's own key contexts, one batch each.
void bind_root_keys(platform::ui::App& app);
void bind_date_picker_keys(platform::ui::App& app);
void bind_color_picker_keys(platform::ui::App& app);
void bind_sheet_keys(platform::ui::App& app);
void bind_dialog_keys(platform::ui::App& app);
void bind_popover_keys(platform::ui::App& app);
void bind_table_keys(platform::ui::App& app);
void bind_tree_keys(platform::ui::App& app);
// The text input's set, then the search panel's and the number input's.
void bind_input_keys(platform::ui::App& app);
void bind_search_panel_keys(platform::ui::App& app);
void bind_number_input_keys(platform::ui::App& app);
// The sets of the list and menus, whose handlers come with those widgets.
void bind_list_keys(platform::ui::App& app);
void bind_app_menu_bar_keys(platform::ui::App& app);
void bind_popup_menu_keys(platform::ui::App& app);

}  // namespace quenril
