// A window's notifications: short messages pushed into a window that close on their own 5 s after
// the push (or when dismissed) and disappear after a 150 ms closing phase. The list keeps them
// oldest first; pushing one whose id equals an earlier one's replaces it. The list also draws
// itself: a stack of cards at the window's top right, each with a mark for its kind, a title and a
// message, fading out while closing. Kind 1 (a price alert on a rising or neutral condition) is a
// green arrow up, kind 2 (a falling one) a red arrow down; a notification without a kind reports
// a failure and shows a warning triangle in the danger colour.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/ui/app.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/element_id.hpp"
#include "platform/ui/subscription.hpp"
#include "quenril/src/closed_event.hpp"

namespace quenril {

// The identity of a notification: a marker type and an element id, equal when both are.
struct NotificationKey {
    std::type_index type;
    platform::ui::ElementId id;
    bool operator==(const NotificationKey&) const = default;
};

struct NotificationKeyHash {
    std::size_t operator()(const NotificationKey& key) const noexcept { return key.type.hash_code() * 31 + key.id.hash(); }
};

inline constexpr platform::ui::Duration kNotificationAutoHide = std::chrono::seconds(5);
inline constexpr platform::ui::Duration kNotificationClosing = std::chrono::milliseconds(150);

class Notification : public platform::ui::EventEmitter<ClosedEvent> {
public:
    // Auto-hiding, with a fresh random id under the library's own marker type.
    static Notification make();

    Notification id(NotificationKey key) &&;
    Notification title(std::string text) &&;
    Notification message(std::string text) &&;
    Notification kind(std::uint8_t kind) &&;
    Notification auto_hide(bool on) &&;

    const NotificationKey& key() const { return key_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    std::optional<std::uint8_t> kind() const { return kind_; }
    bool auto_hide() const { return auto_hide_; }
    bool closing() const { return closing_; }

    // Starts the closing phase once; ClosedEvent follows 150 ms later.
    void dismiss(platform::ui::Window& window, platform::ui::Context<Notification>& cx);

private:
    Notification();
    NotificationKey key_;
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::optional<std::uint8_t> kind_;
    bool auto_hide_ = true;
    bool closing_ = false;
};

class NotificationList {
public:
    // The list is drawn at the window's top right, `top` below its top edge: a window that draws
    // its own title bar passes the bar's height, so no notification covers the window's controls.
    explicit NotificationList(platform::ui::Pixels top = {}) : top_(top) {}

    void push(Notification notification, platform::ui::Window& window, platform::ui::Context<NotificationList>& cx);

    const std::deque<platform::ui::Entity<Notification>>& notifications() const { return notifications_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<NotificationList>& cx);

private:
    void on_dismissed(const NotificationKey& key, platform::ui::Context<NotificationList>& cx);
    void remove(const NotificationKey& key, const platform::ui::App& app);

    platform::ui::Pixels top_;
    std::deque<platform::ui::Entity<Notification>> notifications_;
    std::unordered_map<NotificationKey, platform::ui::Subscription, NotificationKeyHash> subscriptions_;
};

}  // namespace quenril
