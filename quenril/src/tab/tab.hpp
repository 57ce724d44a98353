// One tab of a tab bar: a label (or an icon in its place) on a body plate, with optional elements
// before and after it, drawn in one of five looks and one of the component sizes. A value built
// on every frame; the owner (usually a `TabBar`) keeps the selection. The tab's base element is
// the owner's to style and to give listeners; the render overwrites the settings it draws with.
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/div.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/tab/tab_variant.hpp"

namespace quenril {

class Tab : public platform::ui::StyleMethods<Tab> {
public:
    using ClickHandler = std::function<void(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(Tab)

    Tab() = default;

    Tab&& id(platform::ui::ElementId id) &&;
    Tab&& label(std::string label) &&;
    // Shown instead of the label and the children.
    Tab&& icon(Icon icon) &&;
    template <platform::ui::IntoElement C>
    Tab&& child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    Tab&& prefix(platform::ui::AnyElement element) &&;
    Tab&& suffix(platform::ui::AnyElement element) &&;
    Tab&& on_click(ClickHandler handler) &&;
    Tab&& on_click(std::shared_ptr<const ClickHandler> handler) &&;
    Tab&& disabled(bool on) &&;
    Tab&& selected(bool on) &&;
    Tab&& variant(TabVariant variant) &&;
    Tab&& size(ComponentSize size) &&;
    // What the tab bar's "more" menu lists for this tab.
    const std::optional<std::string>& label_text() const { return label_; }
    bool is_disabled() const { return disabled_; }
    // The base element, for listeners of the owner's own.
    platform::ui::Div& base() { return base_; }
    platform::ui::Style& style() { return base_.style(); }

    bool is_selected() const { return selected_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::Div body(const TabStyle& normal, const TabStyle& hovered, const TabSize& size) &&;

    platform::ui::Div base_;
    platform::ui::ElementId id_;
    std::optional<std::string> label_;
    std::optional<Icon> icon_;
    std::vector<platform::ui::AnyElement> children_;
    std::optional<platform::ui::AnyElement> prefix_, suffix_;
    std::shared_ptr<const ClickHandler> on_click_;
    ComponentSize size_ = ComponentSize::medium();
    TabVariant variant_;
    bool disabled_ = false;
    bool selected_ = false;
};

}  // namespace quenril
