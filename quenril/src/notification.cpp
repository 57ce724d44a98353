/*
 * Shows short notices as a stack of cards at the right edge and takes each one away after a fade.
 * A notice is built by chained calls and handed to the list's `push`, which makes it an entity,
 * subscribes to its closing and may start a hide timer. Dismissal has two stages: the notice marks
 * itself closing and is drawn fading, then it emits `ClosedEvent`, and only then does the list
 * drop it. The key ties this together: pushing a notice whose key is already listed replaces the
 * earlier one, and the subscriptions are stored by the same key.
 */
#include "quenril/src/notification.hpp"

#include <algorithm>

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

constexpr std::string_view kNotificationLog = "quenril::notification";

// The marker type of the notifications the library makes itself.
struct LibraryNotification {};

pui::ElementId fresh_id() {
    // Two notifications must never share an id by accident; should the random source fail, a
    // process-wide counter still gives a distinct name.
    if (auto uuid = platform::crypto::random_uuid_v4()) return pui::ElementId(std::move(*uuid));
    static std::uint64_t fallback = 0;
    // Incremented before use, so the first fallback id carries 1.
    return pui::ElementId::named_integer("notification", ++fallback);
}

// Both parameters are taken by value because the coroutine outlives the `push` that starts it. If
// the window can't be updated when the timer ends, the failure is logged and the notice isn't
// dismissed here.
pui::Task<void> auto_hide_task(pui::Entity<Notification> notification, pui::AsyncWindowContext cx) {
    co_await cx.foreground_executor().timer(kNotificationAutoHide);
    auto done = cx.update([&](pui::Window& window, pui::App& app) {
        notification.update(app, [&](Notification& n, pui::Context<Notification>& ncx) { n.dismiss(window, ncx); });
    });
    if (!done) platform::log::error(kNotificationLog, "failed to auto hide notification: {}", pui::to_string(done.error()));
}

}  // namespace

// The fresh id keeps default notices apart, so two of them stack. To have a later notice replace
// an earlier one, give both the same key through `id`.
Notification::Notification() : key_{typeid(LibraryNotification), fresh_id()} {}

Notification Notification::make() { return Notification(); }

Notification Notification::id(NotificationKey key) && {
    key_ = std::move(key);
    return std::move(*this);
}
Notification Notification::title(std::string text) && {
    title_ = std::move(text);
    return std::move(*this);
}
Notification Notification::message(std::string text) && {
    message_ = std::move(text);
    return std::move(*this);
}
// The number is stored unchecked; `render` gives values it doesn't know the info mark.
Notification Notification::kind(std::uint8_t kind) && {
    kind_ = kind;
    return std::move(*this);
}
Notification Notification::auto_hide(bool on) && {
    auto_hide_ = on;
    return std::move(*this);
}

void Notification::dismiss(pui::Window&, pui::Context<Notification>& cx) {
    // A second call during the fade must not start another timer, which would emit `ClosedEvent`
    // twice.
    if (closing_) return;
    closing_ = true;
    cx.notify();
    auto executor = cx.foreground_executor();
    executor.spawn_detached([weak = cx.weak_entity(), async = cx.app().to_async(), executor]() mutable -> pui::Task<void> {
        // The notice stays in the list during this wait, so `render` can draw the fade.
        co_await executor.timer(kNotificationClosing);
        (void)weak.update(async, [](Notification& n, pui::Context<Notification>& ncx) {
            n.closing_ = false;
            ncx.emit(ClosedEvent{});
        });
    });
}

void NotificationList::push(Notification notification, pui::Window& window, pui::Context<NotificationList>& cx) {
    // Key and auto-hide flag are read before the notice is moved into its entity below.
    const NotificationKey key = notification.key();
    // A notice with the same key goes at once, without a fade.
    remove(key, cx);
    const bool auto_hide = notification.auto_hide();
    auto entity = cx.new_entity<Notification>([&](pui::Context<Notification>&) { return std::move(notification); });
    // Replacing the stored subscription drops the replaced notification's, so its later closing
    // leaves the list alone.
    subscriptions_.insert_or_assign(
        key, cx.subscribe<ClosedEvent>(entity, [key](NotificationList& list, const pui::Entity<Notification>&, const ClosedEvent&,
                                                     pui::Context<NotificationList>& cx) { list.on_dismissed(key, cx); }));
    // Appended last, so a replacing notice moves to the bottom of the stack instead of keeping the
    // old place.
    notifications_.push_back(entity);
    if (auto_hide)
        cx.foreground_executor().spawn_detached(
            auto_hide_task(entity, pui::AsyncWindowContext(cx.app().to_async(), window.id())));
    cx.notify();
}

void NotificationList::on_dismissed(const NotificationKey& key, pui::Context<NotificationList>& cx) {
    remove(key, cx);
    // Once this is gone, a hide timer still running for a notice closed earlier can dismiss it
    // again without reaching the list.
    subscriptions_.erase(key);
    cx.notify();
}

// Leaves the subscription to the callers: `push` overwrites it and `on_dismissed` erases it. An
// unlisted key changes nothing.
void NotificationList::remove(const NotificationKey& key, const pui::App& app) {
    std::erase_if(notifications_, [&](const auto& n) { return n.read(app).key() == key; });
}

pui::AnyElement NotificationList::render(pui::Window&, pui::Context<NotificationList>& cx) {
    const auto& c = Theme::global(cx).colors;
    // Wide enough for a kept-aside copy's name ("<name>.corrupt-<unix time>") on one row.
    auto stack = pui::div().absolute().top(top_).right(px(0)).flex().flex_col().gap(px(8)).p(px(16)).w(px(416));
    for (const auto& entity : notifications_) {
        const Notification& n = entity.read(cx);
        // The kinds are the alerts' directions; the program gives every other notice, all of them
        // failures it reports, no kind.
        const auto [mark, mark_color] = [&]() -> std::pair<IconName, pui::Hsla> {
            // No kind differs from kind 0: the first gets the danger mark, while 0, like 3 and
            // above, falls to the info mark.
            if (!n.kind()) return {IconName::TriangleAlert, c.danger};
            switch (*n.kind()) {
                case 1: return {IconName::ArrowUp, c.bullish};
                case 2: return {IconName::ArrowDown, c.bearish};
                default: return {IconName::Info, c.info};
            }
        }();
        // The zero minimum width lets the column shrink below its content's width, so long text
        // can't push the card wider.
        auto text = pui::div().flex().flex_col().flex_1().min_w(px(0)).gap(px(4));
        if (n.title()) text.child(pui::div().id("title").font_weight(600).child(*n.title()));
        // Under a title the message is secondary; alone it is the whole text.
        if (n.message())
            text.child(
                pui::div().id("message").text_color(n.title() ? c.muted_foreground : c.popover_foreground).child(*n.message()));
        auto card = pui::div()
                        .id(n.key().id)
                        .flex()
                        .flex_row()
                        .items_start()
                        .gap(px(12))
                        .p(px(12))
                        .bg(c.popover)
                        .text_color(c.popover_foreground)
                        .text_size(rems(0.875f))
                        .border_1()
                        .border_color(c.border)
                        .rounded(px(Theme::global(cx).radius_lg))
                        .shadow({{pui::Hsla{0, 0, 0, 0.1f}, {px(0), px(10)}, px(15), px(-3)},
                                 {pui::Hsla{0, 0, 0, 0.1f}, {px(0), px(4)}, px(6), px(-4)}})
                        .child(Icon::from_name(mark).with_text_color(mark_color).with_size(ComponentSize::medium()))
                        .child(std::move(text));
        // The fade lasts as long as the wait in `dismiss`, so the card reaches zero opacity about
        // when it is removed. At t = 0.25 the opacity is 0.75.
        if (n.closing())
            stack.child(pui::with_animation(std::move(card), "closing", pui::Animation(kNotificationClosing),
                                            [](pui::Div card, float t) { return std::move(card).opacity(1.0f - t); }));
        else stack.child(std::move(card));
    }
    return pui::into_any_element(std::move(stack));
}

}  // namespace quenril
