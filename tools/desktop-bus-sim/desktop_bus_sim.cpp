/*
 * Spawns a private `dbus-daemon`, then runs a service thread that connects to it, exports the
 * chosen objects and answers calls from a GLib main loop. `start` blocks until that thread reports
 * that its names are taken or that a step failed. After that, callbacks run on the service thread
 * while the public methods are called from the test's threads, so the two sides share state
 * through atomics and through records under one mutex. Teardown goes in reverse: the loop stops
 * and its thread is joined before the connection, the GLib objects and the daemon go.
 */
#include "tools/desktop-bus-sim/desktop_bus_sim.hpp"

#include "platform/expected/try.hpp"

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

// Handed to the spawned daemon, which so inherits this process's environment.
extern char** environ;

namespace orvane::tools {

namespace {

// GDBus checks incoming calls against this description and rejects unknown methods or wrong
// argument types itself, so the callbacks unpack their parameters without checking them.
constexpr const char* kPortalIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* kFileManagerIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

constexpr const char* kFileChooserIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)";

// One name covers both the settings and the file chooser, so it is requested once and a single
// release takes both away from clients that call by name.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

}  // namespace

// Owns the daemon process, the GLib objects and the service thread. Its address goes to GDBus as
// callback data, so it must stay in place until the thread has been joined.
struct DesktopBusSim::Impl {
    pid_t bus_pid = -1;
    std::string address;
    // Atomic because the test's thread sets it while the service thread reads it, without the
    // mutex.
    std::atomic<std::uint32_t> scheme{0};
    std::atomic<int> reads{0};
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* portal_node = nullptr;
    GDBusNodeInfo* file_manager_node = nullptr;
    GDBusNodeInfo* file_chooser_node = nullptr;
    mutable std::mutex shown_mutex;  // guards the records and the script below
    std::vector<std::string> shown;
    std::vector<FileChooserRequest> chooser_requests;
    FileChooserScript chooser_script;
    std::thread thread;

    static void on_show_items(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        GVariantIter* uris = nullptr;
        const gchar* startup_id = nullptr;
        // "as" allocates an iterator that has to be freed below, while "&s" only borrows the
        // string from `parameters`.
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        const gchar* uri = nullptr;
        {
            std::lock_guard lock(self->shown_mutex);
            while (g_variant_iter_next(uris, "&s", &uri)) self->shown.emplace_back(uri);
        }
        g_variant_iter_free(uris);
        // ShowItems has no output arguments, and a null value sends the empty reply that lets the
        // caller go on.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Answers with the request's handle, then with the Response signal on it as scripted.
    static void on_open_file(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        // The portal protocol answers in two steps: the method returns a request handle at once,
        // and the outcome follows later as a signal on that handle.
        auto* self = static_cast<Impl*>(data);
        const gchar* parent = nullptr;
        const gchar* title = nullptr;
        GVariant* options = nullptr;
        // The "&s" strings are borrowed from `parameters`, but "@a{sv}" hands over a new reference
        // to the options, released below.
        g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
        FileChooserRequest request{title, false, false};
        // Kept when the caller sends no "handle_token", as a failed lookup leaves the variable
        // untouched.
        const gchar* token = "t";
        g_variant_lookup(options, "directory", "b", &request.directory);
        g_variant_lookup(options, "multiple", "b", &request.multiple);
        g_variant_lookup(options, "handle_token", "&s", &token);
        // Clients work out the handle beforehand from their unique name, without its colon and
        // with dots made underscores. Sender ":1.42" with token "t" gives ".../request/1_42/t".
        std::string unique(sender + 1);
        for (char& c : unique)
            if (c == '.') c = '_';
        const std::string handle = fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", unique, token);
        FileChooserScript script;
        {
            std::lock_guard lock(self->shown_mutex);
            self->chooser_requests.push_back(request);
            // Copied so that the lock is not held during the D-Bus calls. The script is not used
            // up: later requests get the same answer until another one is set.
            script = self->chooser_script;
        }
        // `token` points into the options, so they are released only after the handle has been
        // built.
        g_variant_unref(options);
        // Sent before the signal, so the caller has the handle by the time the Response arrives.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
        if (script.kind == FileChooserScript::Kind::go_away) {
            // Sent without waiting for a reply, since this runs on the service thread. The caller
            // holds a handle but gets no Response, and nothing here takes the name again, so later
            // calls to it find no owner.
            g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "ReleaseName", g_variant_new("(s)", kPortalName), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                   nullptr, nullptr);
            return;
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (script.kind == FileChooserScript::Kind::choose) {
            GVariantBuilder uris;
            g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
            for (const auto& path : script.paths) {
                gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
                g_variant_builder_add(&uris, "s", uri);
                g_free(uri);
            }
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
        }
        // In the portal protocol 0 means the user completed the request and 1 that they cancelled
        // it. A cancelled request carries an empty result dictionary.
        const guint32 response = script.kind == FileChooserScript::Kind::choose ? 0 : 1;
        // Addressed to `sender` alone rather than broadcast. Building the "a{sv}" value from
        // `&results` also ends and clears that builder.
        g_dbus_connection_emit_signal(connection, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", response, &results), nullptr);
    }

    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &ns, &key);
        if (std::string_view(method) == "Read" && std::string_view(ns) == "org.freedesktop.appearance" &&
            std::string_view(key) == "color-scheme") {
            // Counted before the answer goes out, so a client that has its answer is already
            // included in `reads`. Requests for other settings are not counted.
            ++self->reads;
            // "Read" answers a variant holding a variant.
            GVariant* value = g_variant_new_variant(g_variant_new_uint32(self->scheme.load()));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            return;
        }
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "Requested setting not found");
    }

    // Starts `dbus-daemon --session` and reads the address it prints.
    tl::expected<void, std::string> start_bus() {
        int fds[2];
        if (::pipe(fds) != 0) return tl::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // The child inherits the write end under the same descriptor number, so the number can be
        // passed as text. The read end is marked close-on-exec and stays with the parent.
        std::string print = fmt::format("--print-address={}", fds[1]);
        // "--nofork" keeps the daemon in the spawned process, so `bus_pid` stays the one to signal
        // and wait for.
        std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", print};
        std::vector<char*> argv;
        // These pointers lead into the strings of `args`, which must stay unchanged until the
        // spawn; the list ends with the null that exec expects.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Returns the error number itself rather than setting errno, hence `strerror(rc)` below.
        int rc = posix_spawnp(&bus_pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            // The pid is unspecified after a failed spawn; -1 makes the destructor skip the kill
            // and the wait.
            bus_pid = -1;
            return tl::unexpected(fmt::format("dbus-daemon could not be started: {}", std::strerror(rc)));
        }
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            // Short waits of 100 ms let the loop look at its five-second deadline again; a timeout
            // and an interrupted poll both just try once more.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            // End of file can show up here because the parent has closed its own write end: a
            // daemon that exits early ends the loop before the deadline.
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
        // The daemon may still be running at this point; `bus_pid` is set, so the destructor ends
        // it.
        if (line.empty()) return tl::unexpected(std::string("dbus-daemon printed no address"));
        address = line;
        return {};
    }

    // On the service thread: connect, export the objects asked for and take their names.
    tl::expected<void, std::string> serve(const DesktopBusServices& services) {
        GError* error = nullptr;
        // A message bus connection also says Hello to the daemon, which gives it the unique name
        // that the later calls need.
        auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
        if (!connection) return fail("connecting to the bus", error);
        if (services.portal) {
            static const GDBusInterfaceVTable vtable{&Impl::on_method_call, nullptr, nullptr, {}};
            // Both portal objects sit at one path under different interfaces. With the file
            // chooser on, it takes the name after both are exported; asking here too would make
            // its own request answer 4, already owner, which counts as a failure.
            if (auto served = export_object(kPortalIntrospection, portal_node, "/org/freedesktop/portal/desktop", vtable,
                                            services.file_chooser ? nullptr : kPortalName);
                !served)
                return served;
        }
        if (services.file_chooser) {
            static const GDBusInterfaceVTable vtable{&Impl::on_open_file, nullptr, nullptr, {}};
            if (auto served = export_object(kFileChooserIntrospection, file_chooser_node, "/org/freedesktop/portal/desktop",
                                            vtable, kPortalName);
                !served)
                return served;
        }
        if (services.file_manager) {
            static const GDBusInterfaceVTable vtable{&Impl::on_show_items, nullptr, nullptr, {}};
            if (auto served = export_object(kFileManagerIntrospection, file_manager_node, "/org/freedesktop/FileManager1", vtable,
                                            "org.freedesktop.FileManager1");
                !served)
                return served;
        }
        return {};
    }

    // Exports the object before it asks for the name, so a client that sees the name appear finds
    // the object there. `node` is a field of the struct, so the destructor releases it even when a
    // later step fails.
    tl::expected<void, std::string> export_object(const char* introspection, GDBusNodeInfo*& node, const char* path,
                                                  const GDBusInterfaceVTable& vtable, const char* name) {
        GError* error = nullptr;
        node = g_dbus_node_info_new_for_xml(introspection, &error);
        if (!node) return fail("the interface", error);
        // Registration returns an id above zero, or 0 on failure. Calls are delivered on the
        // context that is the thread's default now, which is why this has to run on the service
        // thread.
        if (g_dbus_connection_register_object(connection, path, node->interfaces[0], &vtable, this, nullptr, &error) == 0)
            return fail(fmt::format("exporting {}", path), error);
        if (!name) return {};  // another object of the same service takes it
        // Flag 4 means do not queue: a name with another owner is refused at once with answer 3,
        // instead of leaving this connection waiting in line.
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) return fail(fmt::format("taking the name {}", name), error);
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        if (answer != 1) return tl::unexpected(fmt::format("the name {} is taken (answer {})", name, answer));
        return {};
    }

    // Takes over `error`: the message is copied into the result before the error is freed, so
    // callers must not use it afterwards.
    static tl::unexpected<std::string> fail(std::string_view what, GError* error) {
        std::string message = fmt::format("{}: {}", what, error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return tl::unexpected(message);
    }

    ~Impl() {
        if (thread.joinable()) {
            // Through the loop's own context, so that a loop not yet running still stops.
            g_main_context_invoke(
                context,
                [](gpointer l) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(l));
                    return G_SOURCE_REMOVE;
                },
                loop);
            // Once joined, no callback can still be using the connection or the records released
            // from here on.
            thread.join();
        }
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (portal_node) g_dbus_node_info_unref(portal_node);
        if (file_manager_node) g_dbus_node_info_unref(file_manager_node);
        if (file_chooser_node) g_dbus_node_info_unref(file_chooser_node);
        if (loop) g_main_loop_unref(loop);
        if (context) g_main_context_unref(context);
        // The guard matters, since a pid of -1 would send the signal to every process this one may
        // signal. The wait then reaps the child so that no zombie remains.
        if (bus_pid > 0) {
            ::kill(bus_pid, SIGTERM);
            ::waitpid(bus_pid, nullptr, 0);
        }
    }
};

DesktopBusSim::DesktopBusSim() : impl_(std::make_unique<Impl>()) {}
DesktopBusSim::~DesktopBusSim() = default;

tl::expected<std::unique_ptr<DesktopBusSim>, std::string> DesktopBusSim::start(std::uint32_t color_scheme,
                                                                               DesktopBusServices services) {
    // The constructor is private, which `make_unique` cannot reach. From here on, an early return
    // destroys the half-built object and cleans up whatever it has started.
    std::unique_ptr<DesktopBusSim> sim(new DesktopBusSim());
    Impl& d = *sim->impl_;
    d.scheme = color_scheme;
    ORVANE_TRY(d.start_bus());
    // A context of its own keeps the callbacks off any main loop that the test itself runs.
    d.context = g_main_context_new();
    d.loop = g_main_loop_new(d.context, FALSE);
    std::mutex mutex;
    std::condition_variable cv;
    // Empty until the thread has reported, which tells "not ready yet" apart from a failure.
    std::optional<tl::expected<void, std::string>> ready;
    // The mutex, condition and result are locals of `start`, borrowed by the thread only until it
    // has reported; `services` is copied.
    d.thread = std::thread([&d, &mutex, &cv, &ready, services] {
        // Must come before `serve`, because GDBus ties registered objects to the default context
        // of the registering thread.
        g_main_context_push_thread_default(d.context);
        auto served = d.serve(services);
        // Kept in a local, since `served` is moved away and `ready` may be gone once the lock is
        // released.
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
    // The predicate covers a report that arrives before the wait begins, as well as spurious
    // wakeups.
    cv.wait(lock, [&] { return ready.has_value(); });
    if (!*ready) {
        auto error = ready->error();
        lock.unlock();
        // A failed thread never enters its loop and ends by itself; joining it here lets the
        // destructor skip the quit step.
        d.thread.join();
        return tl::unexpected(error);
    }
    return sim;
}

const std::string& DesktopBusSim::bus_address() const { return impl_->address; }
// Takes effect at the next Read; no change signal is sent to clients.
void DesktopBusSim::set_color_scheme(std::uint32_t scheme) { impl_->scheme = scheme; }
int DesktopBusSim::reads() const { return impl_->reads; }

// Returns a copy, so the caller can inspect it while new requests are still being recorded.
std::vector<std::string> DesktopBusSim::shown_items() const {
    std::lock_guard lock(impl_->shown_mutex);
    return impl_->shown;
}

void DesktopBusSim::script_file_chooser(FileChooserScript script) {
    std::lock_guard lock(impl_->shown_mutex);
    impl_->chooser_script = std::move(script);
}

std::vector<FileChooserRequest> DesktopBusSim::file_chooser_requests() const {
    std::lock_guard lock(impl_->shown_mutex);
    return impl_->chooser_requests;
}

}  // namespace orvane::tools
