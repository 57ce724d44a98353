// The side sheet: a panel that slides in by 100 px from one edge of the window over an overlay,
// with a header (title and close button), scrolling content and an optional footer. The root
// view's sheet slot runs its builder on a fresh `Sheet` every frame; the close button, Escape
// and a left press on the overlay run `on_close` and then `Root::close_sheet`. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/geometry.hpp"

namespace quenril {

enum class SheetPlacement : std::uint8_t { Top, Bottom, Left, Right };

class Sheet {
public:
    using CloseHandler = std::function<void(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;

    Sheet() = default;

    template <platform::ui::IntoElement C>
    Sheet title(C&& c) && {
        title_ = platform::ui::into_any_element(std::forward<C>(c));
        return std::move(*this);
    }
    template <platform::ui::IntoElement C>
    Sheet footer(C&& c) && {
        footer_ = platform::ui::into_any_element(std::forward<C>(c));
        return std::move(*this);
    }
    template <platform::ui::IntoElement C>
    Sheet child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    // Height of a top or bottom sheet, width of a left or right one.
    Sheet size(platform::ui::Length size) &&;
    Sheet top_offset(platform::ui::Pixels offset) &&;
    Sheet overlay(bool on) &&;
    Sheet close_on_overlay_click(bool on) &&;
    Sheet placement(SheetPlacement placement) &&;
    Sheet on_close(CloseHandler handler) &&;
    // Set by the root view on every frame.
    Sheet focus_handle(platform::ui::FocusHandle handle) &&;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    std::vector<platform::ui::AnyElement> children_;
    platform::ui::FocusHandle focus_handle_;
    platform::ui::Length size_ = platform::ui::px(350);
    std::shared_ptr<const CloseHandler> on_close_;
    std::optional<platform::ui::AnyElement> title_;
    std::optional<platform::ui::AnyElement> footer_;
    platform::ui::Pixels top_offset_{34};
    bool overlay_ = true;
    bool close_on_overlay_click_ = true;
    SheetPlacement placement_ = SheetPlacement::Right;
};

}  // namespace quenril
