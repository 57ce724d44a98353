/*
 * Reads the desktop's appearance and scroll bar preference, with environment variables taking
 * precedence. The constructor of `DesktopAppearance` starts one background portal query, and its
 * result reaches `get` through a mutex-guarded state that both hold. `get` waits for that result
 * for a limited time once, and afterwards answers from whatever has arrived.
 */
#include "platform/ui/sdl/desktop_settings.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/log/log.hpp"
#include "platform/os/session_bus.hpp"
#include "platform/text/ascii.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kDesktopSettingsLog = "platform::ui::sdl";

// `std::getenv` gives null for an unset variable; as an empty string it matches no override word.
std::string lowered(const char* value) { return platform::text::ascii_lower(value ? value : ""); }

}  // namespace

std::optional<WindowAppearance> parse_appearance_override(const char* value) {
    std::string v = lowered(value);
    if (v == "light") return WindowAppearance::Light;
    if (v == "dark") return WindowAppearance::Dark;
    return std::nullopt;
}

WindowAppearance appearance_from_color_scheme(std::uint32_t scheme) {
    return scheme == 1 ? WindowAppearance::Dark : WindowAppearance::Light;
}

std::optional<bool> parse_flag_override(const char* value) {
    std::string v = lowered(value);
    if (v == "1" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "false" || v == "no") return false;
    return std::nullopt;
}

// Blocks the calling thread for up to `timeout` during the call, which is why `DesktopAppearance`
// runs it on its own thread.
std::optional<std::uint32_t> read_portal_color_scheme(std::chrono::milliseconds timeout) {
    auto bus = platform::os::SessionBusConnection::open();
    if (!bus) {
        log::debug(kDesktopSettingsLog, "appearance: no session bus: {}", bus.error());
        return std::nullopt;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus->get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr, &error);
    std::optional<std::uint32_t> scheme;
    if (reply) {
        // "Read" wraps the value in one variant more than the newer "ReadOne": unwrap them all.
        GVariant* value = g_variant_get_child_value(reply, 0);
        // `g_variant_get_variant` returns a new reference, so the outer value can be released
        // before moving inwards. A 1 wrapped twice takes two rounds, ending at the plain integer.
        while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
            GVariant* inner = g_variant_get_variant(value);
            g_variant_unref(value);
            value = inner;
        }
        // A value of another type leaves `scheme` empty, just as a failed call does.
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(value);
        if (value) g_variant_unref(value);
        g_variant_unref(reply);
    } else {
        log::debug(kDesktopSettingsLog, "appearance: the desktop portal gave no colour scheme: {}",
                   error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
    return scheme;
}

// Owned jointly by the object and the thread, so an answer that comes after the object is
// destroyed still has somewhere to go.
struct DesktopAppearance::State {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool waited = false;  // only the first query waits for the answer
    std::optional<std::uint32_t> scheme;
};

DesktopAppearance::DesktopAppearance() : state_(std::make_shared<State>()) {
    // With an override no query is started; `done` is set so that `get` would not wait if the
    // variable were gone by then.
    if (parse_appearance_override(std::getenv("ORVANE_APPEARANCE"))) {
        state_->done = true;
        return;
    }
    // Detached: a portal that never answers must not hold up the program's exit.
    std::thread([state = state_] {
        // Queried before the lock is taken; otherwise `get` would be stuck on the mutex for the
        // whole call instead of giving up after `wait`.
        auto scheme = read_portal_color_scheme(std::chrono::milliseconds(2000));
        std::lock_guard lock(state->mutex);
        state->scheme = scheme;
        state->done = true;
        state->done_cv.notify_all();
    }).detach();
}

WindowAppearance DesktopAppearance::get(std::chrono::milliseconds wait) const {
    if (auto forced = parse_appearance_override(std::getenv("ORVANE_APPEARANCE"))) return *forced;
    std::unique_lock lock(state_->mutex);
    if (!state_->waited) {
        // The predicate covers an answer that came before the wait began, as well as spurious
        // wakeups.
        state_->done_cv.wait_for(lock, wait, [&] { return state_->done; });
        // Set after a timeout too. With a 250 ms wait and an answer at 400 ms, the first call
        // returns light, and a call at 500 ms returns the portal's choice without waiting.
        state_->waited = true;
    }
    return state_->scheme ? appearance_from_color_scheme(*state_->scheme) : WindowAppearance::Light;
}

bool desktop_auto_hides_scrollbars() { return parse_flag_override(std::getenv("ORVANE_AUTO_HIDE_SCROLLBARS")).value_or(false); }

}  // namespace platform::ui
