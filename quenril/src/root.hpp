// The first layer of every window: it wraps the window's own view and lays the open sheet, the
// stack of dialogs and the window's notifications over it, inside the window border. It moves the
// focus with Tab and Shift-Tab (key context "Root"), saves the focus when the first dialog opens
// and gives it back when the last one (or the sheet) closes, and keeps the text input that last
// painted itself focused. Dialogs and the sheet are kept as builders, run on fresh values every
// frame after the root view's own render has returned, so a builder may read the root view.
// Code holding a window reaches its root view through `update_in_window` and `read`; a window
// whose first layer is not a `Root` is a programming error. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/dialog.hpp"
#include "quenril/src/notification.hpp"
#include "quenril/src/sheet.hpp"

namespace quenril {

namespace input {
class InputState;
}
using input::InputState;

using DialogBuilder = std::function<Dialog(Dialog, platform::ui::Window&, platform::ui::App&)>;
using SheetBuilder = std::function<Sheet(Sheet, platform::ui::Window&, platform::ui::App&)>;

struct ActiveDialog {
    std::shared_ptr<const DialogBuilder> builder;
    platform::ui::FocusHandle focus_handle;
};

struct ActiveSheet {
    std::shared_ptr<const SheetBuilder> builder;
    platform::ui::FocusHandle focus_handle;
    SheetPlacement placement = SheetPlacement::Right;
};

class Root {
public:
    // The root view of a window over its first view, with the window's notification list drawn
    // `notifications_top` below the window's top edge (a title bar's height).
    static platform::ui::Entity<Root> make(platform::ui::AnyView view, platform::ui::Window& window, platform::ui::App& app,
                                           platform::ui::Pixels notifications_top = {});

    // `f(Root&, Window&, Context<Root>&)` as an update of the window's root view; returns its result.
    template <typename F>
    static decltype(auto) update_in_window(platform::ui::Window& window, platform::ui::App& app, F&& f) {
        return entity_in(window).update(
            app, [&](Root& root, platform::ui::Context<Root>& cx) -> decltype(auto) { return f(root, window, cx); });
    }
    static const Root& read(const platform::ui::Window& window, const platform::ui::App& app) {
        return entity_in(window).read(app);
    }

    void open_dialog(DialogBuilder builder, platform::ui::Window& window, platform::ui::Context<Root>& cx);
    // Closes the top-most dialog; the focus goes to the dialog below, or back to where it was
    // before the first dialog opened.
    void close_dialog(platform::ui::Window& window, platform::ui::Context<Root>& cx);
    // Replaces the sheet; the focus moves into it, and what had it is saved as a dialog saves it.
    void open_sheet(SheetBuilder builder, SheetPlacement placement, platform::ui::Window& window,
                    platform::ui::Context<Root>& cx);
    void close_sheet(platform::ui::Window& window, platform::ui::Context<Root>& cx);
    void set_focused_input(platform::ui::Entity<InputState> input, platform::ui::Context<Root>& cx);
    void clear_focused_input(platform::ui::Context<Root>& cx);
    // The same without a redraw.
    void forget_focused_input() { focused_input_.reset(); }

    const std::vector<ActiveDialog>& active_dialogs() const { return active_dialogs_; }
    const std::optional<ActiveSheet>& active_sheet() const { return active_sheet_; }
    const std::optional<platform::ui::Entity<InputState>>& focused_input() const { return focused_input_; }
    const platform::ui::Entity<NotificationList>& notification_list() const { return notification_list_; }
    // The window's own view, under the layers.
    const platform::ui::AnyView& view() const { return view_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<Root>& cx);

private:
    Root(platform::ui::Entity<NotificationList> notifications, platform::ui::AnyView view)
        : notification_list_(std::move(notifications)), view_(std::move(view)) {}
    static platform::ui::Entity<Root> entity_in(const platform::ui::Window& window);
    void save_focus(platform::ui::Window& window);
    void restore_focus(platform::ui::Window& window);

    std::vector<ActiveDialog> active_dialogs_;
    std::optional<platform::ui::FocusHandle> previous_focus_handle_;
    std::optional<ActiveSheet> active_sheet_;
    platform::ui::Entity<NotificationList> notification_list_;
    platform::ui::AnyView view_;
    std::optional<platform::ui::Entity<InputState>> focused_input_;
};

// Pushes `notification` into the window's list (an equal id replaces an earlier one) and redraws.
void push_window_notification(Notification notification, platform::ui::Window& window, platform::ui::App& app);

}  // namespace quenril
