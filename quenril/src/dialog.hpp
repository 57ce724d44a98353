// The modal dialog: a box centred near the top of the window over an overlay covering the window,
// with an optional title, a close button, scrolling content and a footer of buttons. Opened with
// `Root::open_dialog` and a builder that the root view runs on a fresh `Dialog` every frame, so a
// dialog value lives for one frame; only its stack entry, focus handle and animations persist.
// Every closing path (OK, Cancel, the close button, Escape, Enter, an overlay press) runs the
// dialog's handlers and then closes the top-most dialog. It slides down 30 px and fades in over
// 0.25 s. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/button/button_variant.hpp"

namespace quenril {

struct DialogButtons {
    std::optional<std::string> ok_text;      // none: the translated "Dialog.ok"
    std::optional<std::string> cancel_text;  // none: the translated "Dialog.cancel"
    ButtonVariant ok_variant = ButtonVariant::of(ButtonVariant::Kind::Primary);
    ButtonVariant cancel_variant = ButtonVariant::of(ButtonVariant::Kind::Secondary);
};

// The eased progress of the dialog's slide and fade at linear progress `p`: the output side of a
// cubic Bézier curve with control values 0.72 and 1.
float dialog_easing(float p);

class Dialog : public platform::ui::StyleMethods<Dialog> {
public:
    // Handlers get an empty click event, whatever triggered them. OK and Cancel handlers keep the
    // dialog open by returning false.
    using Handler = std::function<bool(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;
    using CloseHandler = std::function<void(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;
    using ButtonBuilder = std::function<Button(platform::ui::Window&, platform::ui::App&)>;
    using Footer = std::function<std::vector<platform::ui::AnyElement>(const ButtonBuilder& ok, const ButtonBuilder& cancel,
                                                                       platform::ui::Window&, platform::ui::App&)>;

    Dialog();

    template <platform::ui::IntoElement C>
    Dialog title(C&& c) && {
        title_ = platform::ui::into_any_element(std::forward<C>(c));
        return std::move(*this);
    }
    template <platform::ui::IntoElement C>
    Dialog child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    Dialog width(platform::ui::Pixels width) &&;
    Dialog max_width(platform::ui::Pixels width) &&;
    Dialog top_offset(platform::ui::Pixels offset) &&;
    Dialog show_close_button(bool on) &&;
    Dialog overlay(bool on) &&;
    Dialog close_on_overlay_click(bool on) &&;
    Dialog handle_keys(bool on) &&;
    Dialog footer(Footer footer) &&;
    Dialog on_ok(Handler handler) &&;
    Dialog on_cancel(Handler handler) &&;
    Dialog on_close(CloseHandler handler) &&;
    Dialog buttons(DialogButtons buttons) &&;
    // Cancel and OK at the right end of the footer; no close button, and overlay presses close
    // nothing.
    Dialog confirm() &&;
    platform::ui::StyleRefinement& style() { return style_; }

    // Set by the root view on every frame.
    Dialog focus_handle(platform::ui::FocusHandle handle) &&;
    Dialog layer_index(std::size_t index) &&;
    Dialog paints_overlay(bool on) &&;
    bool wants_overlay() const { return overlay_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    struct Handlers {
        std::shared_ptr<const Handler> on_ok;
        std::shared_ptr<const Handler> on_cancel;
        std::shared_ptr<const CloseHandler> on_close;
    };
    // Each closing path: the handlers it runs, then the top-most dialog closes.
    static void ok(const Handlers& h, platform::ui::Window& window, platform::ui::App& app);
    static void cancel(const Handlers& h, bool obey_cancel, platform::ui::Window& window, platform::ui::App& app);

    std::vector<platform::ui::AnyElement> children_;
    platform::ui::StyleRefinement style_;
    std::optional<platform::ui::AnyElement> title_;
    std::optional<Footer> footer_;
    platform::ui::Pixels width_{480};
    std::optional<platform::ui::Pixels> max_width_;
    std::optional<platform::ui::Pixels> top_offset_;
    bool show_close_button_ = true;
    bool overlay_ = true;
    bool close_on_overlay_click_ = true;
    bool handle_keys_ = true;
    Handlers handlers_;
    DialogButtons buttons_;
    platform::ui::FocusHandle focus_handle_;
    std::size_t layer_index_ = 0;
    bool paints_overlay_ = false;
};

}  // namespace quenril
