// The clickable element of every view: a value built on every frame with chained setters, drawn
// in its variant's colours for its state (normal, hovered, pressed, selected, disabled, loading).
// The window keeps only its focus handle, under the button's id. Pressing a button leaves the
// keyboard focus where it was; disabled and loading buttons swallow clicks. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/action.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/interactivity.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/button/button_variant.hpp"
#include "quenril/src/icon.hpp"

namespace quenril {

namespace menu {
struct PopupMenu;
class DropdownMenuPopover;
class GroupListPopupPopover;
using MenuBuilder = std::function<PopupMenu(PopupMenu, platform::ui::Window&, platform::ui::Context<PopupMenu>&)>;
}  // namespace menu

struct ButtonRounded {
    enum class Kind : std::uint8_t { None, Small, Medium, Large, Pixels };
    Kind kind = Kind::Medium;
    float pixels = 0.0f;
    float radius(float theme_radius) const;
};

// The side of an icon-only button of `size`, which is square: for a row that keeps the height of
// such a button whether or not it shows.
platform::ui::Length icon_button_side(ComponentSize size);

class Button : public platform::ui::StyleMethods<Button> {
public:
    using ClickHandler = platform::ui::Listener<platform::ui::ClickEvent>;
    using HoverHandler = platform::ui::UniqueFunction<void(bool, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(Button)

    explicit Button(platform::ui::ElementId id) : id_(std::move(id)) {}

    Button&& icon(Icon icon) &&;
    Button&& icon(IconName name) && { return std::move(*this).icon(Icon::from_name(name)); }
    Button&& label(std::string label) &&;
    Button&& tooltip(std::string text) &&;
    // The tooltip also shows the keystroke bound to `action`, within `context` when given.
    Button&& tooltip(std::string text, std::shared_ptr<const platform::ui::Action> action,
                     std::optional<std::string> context = {}) &&;
    Button&& loading_icon(Icon icon) &&;
    Button&& child(platform::ui::AnyElement child) &&;
    Button&& rounded(ButtonRounded rounded) &&;
    Button&& size(ComponentSize size) &&;
    Button&& on_click(ClickHandler handler) &&;
    Button&& on_hover(HoverHandler handler) &&;
    Button&& tab_index(int index) &&;
    Button&& tab_stop(bool stop) &&;
    // Top-left, top-right, bottom-right, bottom-left.
    Button&& border_corners(platform::ui::Corners<bool> corners) &&;
    // Top, right, bottom, left.
    Button&& border_edges(platform::ui::Edges<bool> edges) &&;
    Button&& variant(ButtonVariant variant) &&;
    Button&& variant(ButtonVariant::Kind kind) && { return std::move(*this).variant(ButtonVariant::of(kind)); }
    Button&& disabled(bool on) &&;
    Button&& selected(bool on) &&;
    Button&& outline(bool on = true) &&;
    Button&& dropdown_caret(bool on = true) &&;
    // The label gives way to the button's width, cut with "…" where it does not fit, the icon and
    // caret beside it kept: for a trigger whose box is narrower than its longest choice. Other
    // buttons keep their label whole and are as wide as it.
    Button&& cut_label(bool on = true) &&;
    Button&& compact(bool on = true) &&;
    Button&& loading(bool on) &&;
    // The look while selected (the trigger of an open menu), merged over the caller's style: for a
    // button on a surface of another colour, where the variant's selected look would not show.
    Button&& selected_look(platform::ui::StyleRefinement look) &&;
    // The caller's own style, merged last.
    platform::ui::StyleRefinement& style() {
        if (!style_) style_ = std::make_unique<platform::ui::StyleRefinement>();
        return *style_;
    }
    const platform::ui::ElementId& id() const { return id_; }
    bool is_selected() const { return selected_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

    // This button opening a popup menu built by `builder` (menu/dropdown_menu.hpp), or an
    // accordion of its sections (menu/group_list_popup.hpp); named after the button's id.
    menu::DropdownMenuPopover dropdown_menu(platform::ui::Corner anchor, menu::MenuBuilder builder) &&;
    menu::GroupListPopupPopover group_list_popup(platform::ui::Corner anchor, menu::MenuBuilder builder) &&;

private:
    platform::ui::Div content(platform::ui::Window& window) &&;

    platform::ui::ElementId id_;
    // Made when asked for: most widgets are never restyled, and move and render without it.
    std::unique_ptr<platform::ui::StyleRefinement> style_;
    std::unique_ptr<platform::ui::StyleRefinement> selected_look_;
    std::optional<Icon> icon_;
    std::optional<std::string> label_;
    struct TooltipSpec {
        std::string text;
        std::shared_ptr<const platform::ui::Action> action;
        std::optional<std::string> context;
    };
    std::optional<TooltipSpec> tooltip_;
    std::optional<Icon> loading_icon_;
    std::vector<platform::ui::AnyElement> children_;
    ButtonRounded rounded_;
    ComponentSize size_ = ComponentSize::medium();
    ClickHandler on_click_;
    HoverHandler on_hover_;
    int tab_index_ = 0;
    platform::ui::Corners<bool> border_corners_ = platform::ui::Corners<bool>::all(true);
    platform::ui::Edges<bool> border_edges_ = platform::ui::Edges<bool>::all(true);
    ButtonVariant variant_;
    bool disabled_ = false;
    bool selected_ = false;
    bool outline_ = false;
    bool dropdown_caret_ = false;
    bool cut_label_ = false;
    bool compact_ = false;
    bool loading_ = false;
    bool tab_stop_ = true;
};

}  // namespace quenril
