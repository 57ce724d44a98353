/*
 * Sets up the keyboard commands of the quenril widgets in two independent steps: action types are
 * registered in the global ActionRegistry, and key strokes are bound to action values in one app's
 * keymap. Registration runs once for the whole process, while the bind functions take the app they
 * are to change. Each bind function collects its strokes in a temporary BindingSet named after a
 * key context, then hands them to the keymap in one go. The context name lets the same stroke mean
 * different things in different widgets.
 */
#include "quenril/src/actions.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/keymap.hpp"

namespace quenril {

namespace pui = platform::ui;

// The JSON argument is ignored, so the result is the error string whatever is passed. A Confirm is
// made in code instead, where the caller has to choose its flag, as in Confirm(false).
tl::expected<ui::Confirm, std::string> ui::Confirm::from_json(pui::ActionJson) {
    return tl::unexpected(std::string("ui::Confirm cannot be built from JSON"));
}

// Fails for every input, as ui::Confirm does: the flag that tells the two enter strokes apart is
// only ever set by the constructor calls in bind_input_keys.
tl::expected<input::Enter, std::string> input::Enter::from_json(pui::ActionJson) {
    return tl::unexpected(std::string("input::Enter cannot be built from JSON"));
}

namespace {

// Runs only inside the call_once of register_actions. Registering does not give an action a key:
// MoveToStart, SelectToEnd, GoToDefinition and some others are registered here but have no stroke
// in bind_input_keys.
void register_input_actions(pui::ActionRegistry& registry) {
    registry.register_action<input::Backspace>();
    registry.register_action<input::Delete>();
    registry.register_action<input::DeleteToPreviousWordStart>();
    registry.register_action<input::DeleteToNextWordEnd>();
    registry.register_action<input::DeleteToBeginningOfLine>();
    registry.register_action<input::DeleteToEndOfLine>();
    // Enter carries a flag and defines its own from_json, so it goes through the builder form, as
    // ui::Confirm does in register_actions.
    registry.register_action_with_builder<input::Enter>();
    registry.register_action<input::Escape>();
    registry.register_action<input::MoveUp>();
    registry.register_action<input::MoveDown>();
    registry.register_action<input::MoveLeft>();
    registry.register_action<input::MoveRight>();
    registry.register_action<input::MovePageUp>();
    registry.register_action<input::MovePageDown>();
    registry.register_action<input::IndentInline>();
    registry.register_action<input::OutdentInline>();
    registry.register_action<input::Indent>();
    registry.register_action<input::Outdent>();
    registry.register_action<input::MoveHome>();
    registry.register_action<input::MoveEnd>();
    registry.register_action<input::SelectToStartOfLine>();
    registry.register_action<input::SelectToEndOfLine>();
    registry.register_action<input::SelectToPreviousWordStart>();
    registry.register_action<input::SelectToNextWordEnd>();
    registry.register_action<input::SelectAll>();
    registry.register_action<input::Copy>();
    registry.register_action<input::Cut>();
    registry.register_action<input::Paste>();
    registry.register_action<input::MoveToPreviousWord>();
    registry.register_action<input::MoveToNextWord>();
    registry.register_action<input::Undo>();
    registry.register_action<input::Redo>();
    registry.register_action<input::ToggleCodeActions>();
    registry.register_action<input::Search>();
    registry.register_action<input::MoveToStart>();
    registry.register_action<input::MoveToEnd>();
    registry.register_action<input::SelectToStart>();
    registry.register_action<input::SelectToEnd>();
    registry.register_action<input::ShowCharacterPalette>();
    registry.register_action<input::GoToDefinition>();
    registry.register_action<input::MoveToStartOfLine>();
    registry.register_action<input::MoveToEndOfLine>();
    // A different type from root::Tab, which is registered separately; the tab stroke in the Input
    // context is bound to IndentInline, not to this.
    registry.register_action<input::Tab>();
}

}  // namespace

// May be called repeatedly and from several threads: one caller does the work and the others wait
// until it is done. If a registration throws, the flag stays unset, so the next call starts the
// whole list again from the top.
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
        register_input_actions(registry);
    });
}

// Moves the collected bindings out, so a set is meant to be added once, as the last call of its
// chain. A bind chain that does not end here leaves the keymap unchanged.
void BindingSet::add_to(pui::App& app) { app.keymap().add_bindings(std::move(bindings_)); }

void bind_root_keys(pui::App& app) { BindingSet("Root").bind("tab", root::Tab{}).bind("shift-tab", root::TabPrev{}).add_to(app); }

// Backspace and delete both send input::Delete, so a handler for this context needs only that one
// action; input::Backspace is not sent from here.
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

// Left and right send the table's own column actions, while up and down send the shared ui ones. A
// handler for ui::SelectLeft gets nothing from these strokes, unlike in the Tree context.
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

// Enter and secondary-enter send the same action type with the flag false or true, so one handler
// serves both and must read the flag. The shifted arrows reuse the ui::Select actions that lists
// and trees bind to plain arrows, so here those actions come from shift-left and its like, while
// plain left sends input::MoveLeft.
void bind_input_keys(pui::App& app) {
    BindingSet("Input")
        .bind("backspace", input::Backspace{})
        .bind("delete", input::Delete{})
        .bind("ctrl-backspace", input::DeleteToPreviousWordStart{})
        .bind("ctrl-delete", input::DeleteToNextWordEnd{})
        .bind("enter", input::Enter(false))
        .bind("secondary-enter", input::Enter(true))
        .bind("escape", input::Escape{})
        .bind("up", input::MoveUp{})
        .bind("down", input::MoveDown{})
        .bind("left", input::MoveLeft{})
        .bind("right", input::MoveRight{})
        .bind("pageup", input::MovePageUp{})
        .bind("pagedown", input::MovePageDown{})
        .bind("tab", input::IndentInline{})
        .bind("shift-tab", input::OutdentInline{})
        .bind("ctrl-]", input::Indent{})
        .bind("ctrl-[", input::Outdent{})
        .bind("shift-left", ui::SelectLeft{})
        .bind("shift-right", ui::SelectRight{})
        .bind("shift-up", ui::SelectUp{})
        .bind("shift-down", ui::SelectDown{})
        .bind("home", input::MoveHome{})
        .bind("end", input::MoveEnd{})
        .bind("shift-home", input::SelectToStartOfLine{})
        .bind("shift-end", input::SelectToEndOfLine{})
        .bind("ctrl-shift-left", input::SelectToPreviousWordStart{})
        .bind("ctrl-shift-right", input::SelectToNextWordEnd{})
        .bind("ctrl-a", input::SelectAll{})
        .bind("ctrl-c", input::Copy{})
        .bind("ctrl-x", input::Cut{})
        .bind("ctrl-v", input::Paste{})
        .bind("ctrl-left", input::MoveToPreviousWord{})
        .bind("ctrl-right", input::MoveToNextWord{})
        .bind("ctrl-z", input::Undo{})
        .bind("ctrl-y", input::Redo{})
        .bind("ctrl-.", input::ToggleCodeActions{})
        .bind("ctrl-f", input::Search{})
        .add_to(app);
    // These two contexts are installed along with Input, so a caller that has called
    // bind_input_keys need not call them itself; doing so would add their bindings a second time.
    bind_search_panel_keys(app);
    bind_number_input_keys(app);
}

void bind_search_panel_keys(pui::App& app) { BindingSet("SearchPanel").bind("shift-enter", ui::SelectUp{}).add_to(app); }

// Up and down are also bound in the Input context, to MoveUp and MoveDown; under NumberInput they
// step the value instead.
void bind_number_input_keys(pui::App& app) {
    BindingSet("NumberInput").bind("up", number_input::Increment{}).bind("down", number_input::Decrement{}).add_to(app);
}

// The only set here that sends Confirm(true): secondary-enter gives true and plain enter false, so
// a list's handler can tell the two apart by the flag.
void bind_list_keys(pui::App& app) {
    BindingSet("List")
        .bind("escape", ui::Cancel{})
        .bind("enter", ui::Confirm(false))
        .bind("secondary-enter", ui::Confirm(true))
        .bind("up", ui::SelectUp{})
        .bind("down", ui::SelectDown{})
        .add_to(app);
}

// Left and right send the same action types as in PopupMenu, but up, down and enter are left
// unbound in this context.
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
