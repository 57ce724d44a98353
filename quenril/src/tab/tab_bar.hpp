// A row of tabs that scrolls sideways: the bar hands every tab its index as id, its own variant
// and size, marks the selected one and reports clicks with the tab's index. A value built on every
// frame; the owner keeps the selection and rebuilds the bar after a click. The strip's scroll
// position lives in the owner's scroll handle when one is given, else in the window under the
// strip's id. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/div.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/tab/tab.hpp"

namespace quenril {

class TabBar : public platform::ui::StyleMethods<TabBar> {
public:
    using ClickHandler = std::function<void(std::size_t, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(TabBar)

    explicit TabBar(platform::ui::ElementId id);

    // Without one, every tab keeps its own selected flag; an index past the last tab marks none.
    TabBar&& selected_index(std::size_t index) &&;
    TabBar&& size(ComponentSize size) &&;
    TabBar&& variant(TabVariant variant) &&;
    TabBar&& track_scroll(platform::ui::ScrollHandle handle) &&;
    TabBar&& prefix(platform::ui::AnyElement element) &&;
    TabBar&& suffix(platform::ui::AnyElement element) &&;
    TabBar&& child(Tab tab) &&;
    TabBar&& children(std::vector<Tab> tabs) &&;
    // Replaces the handler of every tab.
    TabBar&& on_click(ClickHandler handler) &&;
    TabBar&& tab_top_margin(float pixels) &&;
    // Adds the "more" button after the strip, opening a menu of every tab.
    TabBar&& menu(bool on) &&;
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::Div base_;
    std::optional<std::size_t> selected_index_;
    platform::ui::StyleRefinement style_;
    ComponentSize size_ = ComponentSize::medium();
    platform::ui::Div spacer_;
    std::optional<platform::ui::ScrollHandle> scroll_handle_;
    std::optional<platform::ui::AnyElement> prefix_, suffix_;
    std::vector<Tab> tabs_;
    std::shared_ptr<const ClickHandler> on_click_;
    float tab_top_margin_ = 0.0f;
    bool menu_ = false;
    TabVariant variant_;
};

}  // namespace quenril
