// PopupMenu: the library's one floating menu, shown by context menus, dropdowns and group-list
// popups. A view entity that owns its rows, its highlighted row and its focus handle; it is filled
// once by a builder (`PopupMenu::build`) and then changed only by its own handlers: the keys of
// context "PopupMenu" (up, down, left, right, enter, escape), hovering and clicking rows, a press
// outside it, and opening or closing accordion sections. It emits `ClosedEvent` when dismissed;
// whoever shows it hears that and stops drawing it. UI thread only.
//
// Safe forms kept here: a disabled row never runs (hovering may highlight it), and the keys skip
// rows that a closed accordion section hides.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/action.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/subscription.hpp"
#include "quenril/src/closed_event.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::menu {

struct PopupMenu;

using ClickHandler = std::function<void(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;
using RenderRow = std::function<platform::ui::AnyElement(platform::ui::Window&, platform::ui::App&)>;

struct PopupMenuItem {
    enum class Kind : std::uint8_t { Separator, Label, Item, ElementItem, Submenu };
    Kind kind = Kind::Separator;
    std::string label;
    std::optional<Icon> icon;
    bool disabled = false;
    bool checked = false;
    bool is_link = false;
    std::shared_ptr<const platform::ui::Action> action;
    // Shared: the row holds it and the confirm step runs it through the row.
    std::shared_ptr<ClickHandler> handler;
    RenderRow render;
    std::optional<platform::ui::Entity<PopupMenu>> menu;

    static PopupMenuItem separator() { return {}; }
    static PopupMenuItem section(std::string label);
    static PopupMenuItem item(std::string label);
    static PopupMenuItem element_item(RenderRow render);

    // Each returns the row; kinds without the field are returned unchanged and the value dropped.
    PopupMenuItem with_icon(Icon icon) &&;
    PopupMenuItem on_click(ClickHandler handler) &&;
    PopupMenuItem with_action(std::unique_ptr<platform::ui::Action> action) &&;
    // Set by the builder as it creates the row.
    PopupMenuItem with_checked(bool on) &&;
    PopupMenuItem with_disabled(bool on) &&;
    PopupMenuItem as_link() &&;

    // Keyboard selection can land on it.
    bool is_selectable() const;
};

enum class CheckSide : std::uint8_t { Left, Right };

// Where open submenus go: the anchor corner of the submenu and its horizontal offset.
struct SubmenuAnchor {
    platform::ui::Corner corner = platform::ui::Corner::TopLeft;
    platform::ui::Pixels offset = platform::ui::px(0);
    // This menu's submenus open to its left.
    bool opens_left() const { return corner == platform::ui::Corner::TopRight || corner == platform::ui::Corner::BottomRight; }
};

// One child of the item list: a menu row, or what a searchable accordion adds under a section's
// label (its search box, and a note when its query hides every row). `index` is the row's index,
// or the section's label row.
struct DrawnRow {
    enum class Kind : std::uint8_t { Row, Search, NoMatch };
    Kind kind = Kind::Row;
    std::size_t index = 0;
};

// `builder(new menu, window, the menu's own context) -> the menu to show`.
using MenuBuilder = std::function<PopupMenu(PopupMenu, platform::ui::Window&, platform::ui::Context<PopupMenu>&)>;

struct PopupMenu : platform::ui::EventEmitter<ClosedEvent> {
    std::optional<std::size_t> selected_index;
    std::vector<PopupMenuItem> menu_items;
    platform::ui::FocusHandle focus_handle;
    // The element the menu acts for: key texts are looked up in its context, and it gets the
    // focus before an action is dispatched and when the menu is dismissed.
    std::optional<platform::ui::FocusHandle> action_context;
    std::optional<platform::ui::Pixels> min_width;
    std::optional<platform::ui::Pixels> max_width;
    std::optional<platform::ui::Pixels> max_height;
    ComponentSize size = ComponentSize::medium();
    SubmenuAnchor submenu_anchor;
    platform::ui::ScrollHandle scroll_handle;
    platform::ui::Bounds<platform::ui::Pixels> bounds{};
    std::optional<platform::ui::WeakEntity<PopupMenu>> parent_menu;
    std::set<std::size_t> open_sections;
    // Label row -> the search box of that section.
    std::map<std::size_t, platform::ui::Entity<input::InputState>> section_searches;
    std::vector<platform::ui::Subscription> subscriptions;
    CheckSide check_side = CheckSide::Left;
    bool scrollable = false;
    bool external_link_icon = true;
    bool accordion = false;
    bool searchable = false;

    // ---- building -----------------------------------------------------------------------------
    // A new menu entity: a fresh menu through `builder`, then its section searches.
    static platform::ui::Entity<PopupMenu> build(platform::ui::Window& window, platform::ui::App& app,
                                                 const std::shared_ptr<MenuBuilder>& builder);
    // Appends a separator unless the menu is empty or already ends with one.
    PopupMenu separator() &&;
    void push_separator();
    void push_item(std::string label, std::optional<Icon> icon, std::unique_ptr<platform::ui::Action> action, bool disabled);
    PopupMenu item(PopupMenuItem row) &&;
    // Appends a row opening a child menu built by `builder`, whose parent is this menu.
    PopupMenu submenu(std::string label, std::optional<Icon> icon, platform::ui::Window& window,
                      platform::ui::Context<PopupMenu>& cx, const std::shared_ptr<MenuBuilder>& builder) &&;
    // A searchable accordion's search boxes, one per section with a row to choose; otherwise the
    // menu unchanged.
    PopupMenu build_section_searches(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx) &&;

    // ---- keys, mouse and dismissal (each runs as an update of the menu) ----------------------
    void select_next(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    void select_prev(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    // Return whether the key was handled (false lets it reach the elements around the menu).
    bool move_left(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    bool move_right(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    void confirm(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    void dismiss(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    bool open_submenu(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);
    bool clear_submenu_selection(platform::ui::App& app);
    void focus_parent(platform::ui::Window& window, platform::ui::App& app);
    bool parent_side(const platform::ui::App& app) const;
    void hover_row(std::size_t row, bool is_submenu, bool entered, platform::ui::Context<PopupMenu>& cx);
    void press_outside(platform::ui::Point<platform::ui::Pixels> position, platform::ui::Window& window,
                       platform::ui::Context<PopupMenu>& cx);
    void toggle_section(std::size_t label_row, platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);

    // The item list's children in order: all rows but a trailing separator, less, in an accordion,
    // the rows of closed sections and those an open section's query filters out.
    std::vector<DrawnRow> drawn(const platform::ui::App& app) const;
    // Per row index: whether it is drawn.
    std::vector<bool> drawn_rows(const platform::ui::App& app) const;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<PopupMenu>& cx);

private:
    void select(std::size_t row, platform::ui::Context<PopupMenu>& cx);
    platform::ui::AnyElement render_item(std::size_t ix, const struct RowOptions& options, platform::ui::Window& window,
                                         platform::ui::Context<PopupMenu>& cx);
    platform::ui::AnyElement key_text(const platform::ui::Action& action, platform::ui::Window& window) const;
};

}  // namespace quenril::menu
