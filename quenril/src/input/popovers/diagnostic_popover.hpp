// DiagnosticPopover: the message of the diagnostic under the pointer in a code editor, in the
// colours of its severity, drawn by the hover panel over the diagnostic's range. It records where
// its panel was drawn, so the pointer may move from the text onto the panel without closing it.
//
// An entity the input holds until the pointer reaches another diagnostic; closed (held, drawing
// nothing) when the pointer leaves its panel over text without a diagnostic. UI thread only.
#pragma once

#include <memory>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/highlighter/diagnostics.hpp"

namespace quenril::input {

class InputState;

class DiagnosticPopover {
public:
    using Cx = platform::ui::Context<DiagnosticPopover>;

    static platform::ui::Entity<DiagnosticPopover> create(platform::ui::WeakEntity<InputState> state,
                                                          std::shared_ptr<const Diagnostic> diagnostic, platform::ui::App& app);
    // Closes unless the pointer lies within 5 px of the drawn panel.
    void hide_if_outside(platform::ui::Point<platform::ui::Pixels> pointer, Cx& cx);
    void show(Cx& cx);
    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

    platform::ui::WeakEntity<InputState> state;
    std::shared_ptr<const Diagnostic> diagnostic;
    platform::ui::Bounds<platform::ui::Pixels> bounds{};
    bool open = true;
};

}  // namespace quenril::input
