// The library's tooltip view: a small popover-coloured card with a text and, when built for an
// action, the keystroke bound to it (looked up within a key context when one is given). Widgets
// hand `into_view` to the window's tooltip slot, which shows it after the hover delay.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/action.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/element.hpp"

namespace quenril {

class Tooltip {
public:
    explicit Tooltip(std::string text) : text_(std::move(text)) {}

    Tooltip with_action(std::shared_ptr<const platform::ui::Action> action, std::optional<std::string> context) &&;
    // A new view entity holding this tooltip.
    platform::ui::AnyView into_view(platform::ui::App& app) &&;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<Tooltip>& cx);

private:
    std::string text_;
    std::shared_ptr<const platform::ui::Action> action_;
    std::optional<std::string> context_;
};

}  // namespace quenril
