/*
 * Finds the running session bus, connects to it and asks the desktop's file manager to show an
 * entry. Each request opens its own connection, which closes when the function returns. GLib
 * errors are logged or copied into strings and freed here, so callers never handle a GError.
 */
#include "platform/os/session_bus.hpp"

#include <gio/gio.h>

#include <cstdlib>

#include "platform/log/log.hpp"

namespace platform::os {

namespace {

constexpr std::string_view kSessionBusLog = "platform::os";

}  // namespace

std::optional<std::string> session_bus_address() {
    // A variable that is set but empty counts as unset and falls through to the socket.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
    }
    return std::nullopt;
}

tl::expected<SessionBusConnection, std::string> SessionBusConnection::open() {
    auto address = session_bus_address();
    if (!address) return tl::unexpected(std::string("no session bus is running"));
    GError* error = nullptr;
    // The message bus flag makes GIO register with the bus on connecting, without which the bus
    // would not route calls.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // This makes a private connection, not GIO's shared one, so the destructor can close it
    // without cutting off other users.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address->c_str(), flags, nullptr, nullptr, &error);
    if (bus == nullptr) {
        std::string reason = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return tl::unexpected(std::move(reason));
    }
    return SessionBusConnection(bus);
}

SessionBusConnection::~SessionBusConnection() {
    // Null after a move: the new owner closes the connection.
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

ShowItemsOutcome show_item_over_session_bus(const std::filesystem::path& absolute_path, std::chrono::milliseconds timeout) {
    auto bus = SessionBusConnection::open();
    if (!bus) {
        log::debug(kSessionBusLog, "reveal: no session bus: {}", bus.error());
        return ShowItemsOutcome::no_bus;
    }
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        log::debug(kSessionBusLog, "reveal: no file address for {}: {}", absolute_path.string(),
                   error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return ShowItemsOutcome::not_answered;
    }
    // The "^as" format reads strings up to the null entry.
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus->get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
        g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr, &error);
    g_free(uri);
    // Holds for a reply and for a timeout; any other error changes it below.
    ShowItemsOutcome outcome = ShowItemsOutcome::shown;
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        log::debug(kSessionBusLog, "reveal: the file manager has not answered yet");
    } else {
        log::debug(kSessionBusLog, "reveal: no file manager on the session bus: {}", error ? error->message : "unknown error");
        outcome = ShowItemsOutcome::not_answered;
    }
    if (error) g_error_free(error);
    return outcome;
}

}  // namespace platform::os
