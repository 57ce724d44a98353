/*
 * Runs a private `dbus-daemon` and answers one portal setting on it, the colour scheme. `start`
 * launches the daemon, then a service thread that connects, exports the settings object, takes the
 * portal's name and enters a GLib main loop; it returns once the thread has reported success or
 * failure. Afterwards the caller's thread and the service thread share just the scheme and the
 * read counter, both atomic, so no mutex outlives `start`.
 */
#include "desktop-portal-sim/desktop_portal_sim.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace orvane::tools {

namespace {

// GDBus turns away calls that do not fit this description, so the callback can rely on receiving
// two strings.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

// Holds everything with a lifetime to manage: the child process, the GLib objects and the thread.
// GDBus keeps a raw pointer to it for callbacks, so the thread must end before it does.
struct DesktopPortalSim::Impl {
    pid_t bus_pid = -1;
    std::string address;
    std::atomic<std::uint32_t> scheme{0};
    std::atomic<int> reads{0};
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::thread thread;

    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        // "&s" borrows both strings from `parameters`; they are not freed here and are valid only
        // during the call.
        g_variant_get(parameters, "(&s&s)", &ns, &key);
        if (std::string_view(method) == "Read" && std::string_view(ns) == "org.freedesktop.appearance" &&
            std::string_view(key) == "color-scheme") {
            // Goes up before the reply is sent, so a client that has its answer finds it counted.
            ++self->reads;
            // "Read" answers a variant holding a variant.
            GVariant* value = g_variant_new_variant(g_variant_new_uint32(self->scheme.load()));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            return;
        }
        // Any other namespace or key ends here with an error reply, so the client is not left
        // waiting for its timeout.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
    }

    // Starts `dbus-daemon --session` and reads the address it prints.
    tl::expected<void, std::string> start_bus() {
        int fds[2];
        if (::pipe(fds) != 0) return tl::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // The write end is inherited across the spawn under the same number: if it is 7, the
        // daemon is told "--print-address=7".
        std::string print = fmt::format("--print-address={}", fds[1]);
        // Without "--nofork" the daemon could move to another process, and `bus_pid` would no
        // longer name it.
        std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", print};
        std::vector<char*> argv;
        // Borrowed pointers: `args` has to outlive the spawn and must not grow after this.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Discards the daemon's stderr, so its messages do not mix with the test's output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&bus_pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            // Marks that there is no child, as the spawn leaves the pid unspecified when it fails.
            bus_pid = -1;
            return tl::unexpected(fmt::format("dbus-daemon could not be started: {}", std::strerror(rc)));
        }
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        // A monotonic clock, so a change of the system time neither shortens nor stretches the
        // five seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            // Zero means that the write end is closed everywhere, the parent's copy included, so
            // no more of the address can come.
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        // Cuts the newline and whatever was read after it, since the address is used as it stands
        // to connect.
        if (auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
        if (line.empty()) return tl::unexpected(std::string("dbus-daemon printed no address"));
        address = line;
        return {};
    }

    // On the service thread: connect, export the settings object, take the portal's name.
    tl::expected<void, std::string> serve() {
        // The order counts: the object is registered before the name is requested, so whoever
        // finds the name can already call Read.
        GError* error = nullptr;
        auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
        if (!connection) return fail("connecting to the bus", error);
        node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
        if (!node) return fail("the interface", error);
        static const GDBusInterfaceVTable vtable{&Impl::on_method_call, nullptr, nullptr, {}};
        if (g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                              this, nullptr, &error) == 0)
            return fail("exporting the settings", error);
        // Waits up to 5000 ms for the reply. Flag 4 refuses to queue, so a name owned elsewhere
        // gives answer 3 at once, while 1 means that this connection now owns it.
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) return fail("taking the portal's name", error);
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        if (answer != 1) return tl::unexpected(fmt::format("the portal's name is taken (answer {})", answer));
        return {};
    }

    // Builds the text first and frees `error` after, so the caller gives up its pointer; a null
    // error still yields a message.
    static tl::unexpected<std::string> fail(std::string_view what, GError* error) {
        std::string message = fmt::format("{}: {}", what, error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return tl::unexpected(message);
    }

    ~Impl() {
        if (thread.joinable()) {
            // Through the loop's own context, so that a loop not yet running still stops.
            g_main_context_invoke(
                context, [](gpointer l) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(l));
                    return G_SOURCE_REMOVE;
                },
                loop);
            // The connection is closed only after this, when no callback can be running on the
            // service thread.
            thread.join();
        }
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node) g_dbus_node_info_unref(node);
        if (loop) g_main_loop_unref(loop);
        if (context) g_main_context_unref(context);
        // Tested because `kill` with -1 addresses every process it may reach; waiting afterwards
        // collects the exit status and leaves no zombie.
        if (bus_pid > 0) {
            ::kill(bus_pid, SIGTERM);
            ::waitpid(bus_pid, nullptr, 0);
        }
    }
};

DesktopPortalSim::DesktopPortalSim() : impl_(std::make_unique<Impl>()) {}
DesktopPortalSim::~DesktopPortalSim() = default;

// Every failure returns through the destructor of `sim`, which undoes the steps taken so far.
tl::expected<std::unique_ptr<DesktopPortalSim>, std::string> DesktopPortalSim::start(std::uint32_t color_scheme) {
    std::unique_ptr<DesktopPortalSim> sim(new DesktopPortalSim());
    Impl& d = *sim->impl_;
    d.scheme = color_scheme;
    if (auto bus = d.start_bus(); !bus) return tl::unexpected(bus.error());
    // Separate from the default context, so calls are answered even when the caller runs no main
    // loop.
    d.context = g_main_context_new();
    d.loop = g_main_loop_new(d.context, FALSE);
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<tl::expected<void, std::string>> ready;
    // Borrows locals of `start`, which stays in the wait below until the thread has set `ready`.
    d.thread = std::thread([&d, &mutex, &cv, &ready] {
        // Has to precede `serve`: the settings object delivers its calls to the context that is
        // current when it is registered.
        g_main_context_push_thread_default(d.context);
        auto served = d.serve();
        // Read before the move, because after the locked block the thread may no longer touch
        // `ready`.
        bool ok = served.has_value();
        {
            // Notified under the lock: `start` returns, and these go, only once it is released.
            std::lock_guard lock(mutex);
            ready = std::move(served);
            cv.notify_all();
        }
        if (ok) g_main_loop_run(d.loop);
        g_main_context_pop_thread_default(d.context);
    });
    std::unique_lock lock(mutex);
    // Checks `ready` first, so a report made before this line is not missed.
    cv.wait(lock, [&] { return ready.has_value(); });
    if (!*ready) {
        auto error = ready->error();
        lock.unlock();
        // The loop was not entered, so the thread is about to end and the join needs no quit
        // request.
        d.thread.join();
        return tl::unexpected(error);
    }
    return sim;
}

// The address is written before the service thread starts and not changed later, so a reference
// needs no lock; it is valid as long as this object.
const std::string& DesktopPortalSim::bus_address() const { return impl_->address; }
void DesktopPortalSim::set_color_scheme(std::uint32_t scheme) { impl_->scheme = scheme; }
int DesktopPortalSim::reads() const { return impl_->reads; }

}  // namespace orvane::tools
