// The labelled check box: a value built on every frame; the owner keeps the checked value and
// flips it in the click handler, which gets the inverted value. The window keeps a focus handle
// and the toggle state under its id; the mark fades in when the value turns on. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/icon.hpp"

namespace quenril {

class Checkbox : public platform::ui::StyleMethods<Checkbox> {
public:
    using Handler = platform::ui::UniqueFunction<void(bool, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(Checkbox)

    explicit Checkbox(platform::ui::ElementId id) : id_(std::move(id)) {}

    Checkbox&& label(std::string label) &&;
    Checkbox&& child(platform::ui::AnyElement child) &&;
    Checkbox&& size(ComponentSize size) &&;
    Checkbox&& tab_index(int index) &&;
    Checkbox&& tab_stop(bool stop) &&;
    Checkbox&& checked(bool on) &&;
    Checkbox&& disabled(bool on) &&;
    Checkbox&& on_click(Handler handler) &&;
    // The caller's own style, merged last.
    platform::ui::StyleRefinement& style() {
        if (!style_) style_ = std::make_unique<platform::ui::StyleRefinement>();
        return *style_;
    }

    // The mark inside the box: the check icon when checked, fading in after a change.
    static platform::ui::AnyElement check_mark(const platform::ui::ElementId& id, ComponentSize size, bool checked, bool disabled,
                                               platform::ui::Window& window, platform::ui::App& app);

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::ElementId id_;
    // Made when asked for: most widgets are never restyled, and move and render without it.
    std::unique_ptr<platform::ui::StyleRefinement> style_;
    std::optional<std::string> label_;
    std::vector<platform::ui::AnyElement> children_;
    ComponentSize size_ = ComponentSize::medium();
    int tab_index_ = 0;
    Handler on_click_;
    bool checked_ = false;
    bool disabled_ = false;
    bool tab_stop_ = true;
};

}  // namespace quenril
