// The on/off toggle: a rounded track whose round thumb slides to the far end when on, with an
// optional label on either side. A value built on every frame; the owner keeps the value and
// changes it in the handler, which a left press (not a completed click) calls with the inverted
// value. The window keeps the toggle state under its id, which drives the slide. Not focusable.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/icon.hpp"

namespace quenril {

class Switch : public platform::ui::StyleMethods<Switch> {
public:
    enum class LabelSide : std::uint8_t { Left, Right };
    using Handler = platform::ui::UniqueFunction<void(bool, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(Switch)

    explicit Switch(platform::ui::ElementId id) : id_(std::move(id)) {}

    Switch&& tooltip(std::string text) &&;
    Switch&& label(std::string label) &&;
    Switch&& size(ComponentSize size) &&;
    Switch&& checked(bool on) &&;
    Switch&& disabled(bool on) &&;
    Switch&& on_click(Handler handler) &&;
    Switch&& label_side(LabelSide side) &&;
    // The caller's own style, merged last.
    platform::ui::StyleRefinement& style() {
        if (!style_) style_ = std::make_unique<platform::ui::StyleRefinement>();
        return *style_;
    }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    // Made when asked for: most widgets are never restyled, and move and render without it.
    std::unique_ptr<platform::ui::StyleRefinement> style_;
    std::optional<std::string> tooltip_;
    std::optional<std::string> label_;
    ComponentSize size_ = ComponentSize::medium();
    platform::ui::ElementId id_;
    Handler on_click_;
    bool checked_ = false;
    bool disabled_ = false;
    LabelSide label_side_ = LabelSide::Right;
};

}  // namespace quenril
