#include "quenril/src/actions.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/keymap.hpp"

namespace quenril {

namespace pui = platform::ui;

tl::expected<ui::Confirm, std::string> ui::Confirm::from_json(pui::ActionJson) {
    return tl::unexpected(std::string("ui::Confirm cannot be built from JSON"));
}

void register_actions() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pui::ActionRegistry::global();
        registry.register_action<root::Tab>();
        registry.register_action<root::TabPrev>();
        registry.register_action_with_builder<ui::Confirm>();
        registry.register_action<ui::Cancel>();
        registry.register_action<ui::SelectUp>();
        registry.register_action<ui::SelectDown>();
        registry.register_action<ui::SelectLeft>();
        registry.register_action<ui::SelectRight>();
        registry.register_action<table::SelectPrevColumn>();
        registry.register_action<table::SelectNextColumn>();
        registry.register_action<number_input::Increment>();
        registry.register_action<number_input::Decrement>();
        registry.register_action<dock::ToggleZoom>();
        registry.register_action<dock::ClosePanel>();
        registry.register_action<tiles::Undo>();
        registry.register_action<tiles::Redo>();
        registry.register_action<input::Delete>();
        registry.register_action<input::Copy>();
    });
}

void BindingSet::add_to(pui::App& app) { app.keymap().add_bindings(std::move(bindings_)); }

void bind_root_keys(pui::App& app) {
    BindingSet("Root").bind("tab", root::Tab{}).bind("shift-tab", root::TabPrev{}).add_to(app);
}

void bind_date_picker_keys(pui::App& app) {
    BindingSet("DatePicker")
        .bind("enter", ui::Confirm(false))
        .bind("escape", ui::Cancel{})
        .bind("delete", input::Delete{})
        .bind("backspace", input::Delete{})
        .add_to(app);
}

void bind_color_picker_keys(pui::App& app) { BindingSet("ColorPicker").bind("escape", ui::Cancel{}).add_to(app); }
void bind_sheet_keys(pui::App& app) { BindingSet("Sheet").bind("escape", ui::Cancel{}).add_to(app); }
void bind_popover_keys(pui::App& app) { BindingSet("Popover").bind("escape", ui::Cancel{}).add_to(app); }

void bind_dialog_keys(pui::App& app) {
    BindingSet("Dialog").bind("escape", ui::Cancel{}).bind("enter", ui::Confirm(false)).add_to(app);
}

void bind_table_keys(pui::App& app) {
    BindingSet("Table")
        .bind("escape", ui::Cancel{})
        .bind("up", ui::SelectUp{})
        .bind("down", ui::SelectDown{})
        .bind("left", table::SelectPrevColumn{})
        .bind("right", table::SelectNextColumn{})
        .add_to(app);
}

void bind_tree_keys(pui::App& app) {
    BindingSet("Tree")
        .bind("up", ui::SelectUp{})
        .bind("down", ui::SelectDown{})
        .bind("left", ui::SelectLeft{})
        .bind("right", ui::SelectRight{})
        .add_to(app);
}

void bind_list_keys(pui::App& app) {
    BindingSet("List")
        .bind("escape", ui::Cancel{})
        .bind("enter", ui::Confirm(false))
        .bind("secondary-enter", ui::Confirm(true))
        .bind("up", ui::SelectUp{})
        .bind("down", ui::SelectDown{})
        .add_to(app);
}

void bind_app_menu_bar_keys(pui::App& app) {
    BindingSet("AppMenuBar")
        .bind("escape", ui::Cancel{})
        .bind("left", ui::SelectLeft{})
        .bind("right", ui::SelectRight{})
        .add_to(app);
}

void bind_popup_menu_keys(pui::App& app) {
    BindingSet("PopupMenu")
        .bind("enter", ui::Confirm(false))
        .bind("escape", ui::Cancel{})
        .bind("up", ui::SelectUp{})
        .bind("down", ui::SelectDown{})
        .bind("left", ui::SelectLeft{})
        .bind("right", ui::SelectRight{})
        .add_to(app);
}

}  // namespace quenril
