/*
 * Asks the user for paths, first through the desktop portal on the session bus and, if that cannot
 * be reached, through zenity or kdialog. Both ways block the calling thread until there is an
 * answer. The results have three layers: an empty outer optional means that the prompt went away
 * unanswered, an error carries a text, and an empty inner optional means that the user cancelled.
 * For the portal, signal handlers store the outcome in a `PortalWait` while the caller runs its
 * own main context until one is there.
 */
#include "platform/os/path_prompt.hpp"

#include <gio/gio.h>

#include <atomic>
#include <string_view>

#include <fmt/format.h>

#include "platform/os/process.hpp"
#include "platform/os/session_bus.hpp"

namespace platform::os {

namespace {

constexpr std::string_view kNoPortal = "no file chooser on the session bus";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

// What the portal's request ended with, filled by the signal handlers on this thread's context.
struct PortalWait {
    // The outer level tells whether waiting is over, the inner whether there was an answer: no
    // value means keep waiting, a value holding an empty optional means that the portal vanished.
    std::optional<std::optional<PathPromptAnswer>> outcome;

    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                            gpointer data) {
        auto* self = static_cast<PortalWait*>(data);
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        // 0 means that the user chose, 1 that they cancelled; any other number is reported as a
        // failure.
        if (response == 0) {
            std::vector<std::filesystem::path> paths;
            if (GVariant* uris = g_variant_lookup_value(results, "uris", G_VARIANT_TYPE_STRING_ARRAY)) {
                GVariantIter iter;
                g_variant_iter_init(&iter, uris);
                const gchar* uri = nullptr;
                // "&s" lends the string from `uris`, so `uri` is not freed, unlike the converted
                // file name.
                while (g_variant_iter_next(&iter, "&s", &uri)) {
                    // A URI that does not name a local file gives null and is left out, so the
                    // list can be shorter than what was chosen, or empty.
                    if (gchar* file = g_filename_from_uri(uri, nullptr, nullptr)) {
                        paths.emplace_back(file);
                        g_free(file);
                    }
                }
                g_variant_unref(uris);
            }
            self->outcome = PathPromptAnswer(std::move(paths));
        } else if (response == 1) {
            self->outcome = PathPromptAnswer(std::nullopt);
        } else {
            self->outcome = PathPromptAnswer(tl::unexpected(std::string("the file chooser failed")));
        }
        if (results) g_variant_unref(results);
    }

    static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                                 gpointer data) {
        auto* self = static_cast<PortalWait*>(data);
        const gchar* name = nullptr;
        const gchar* old_owner = nullptr;
        const gchar* new_owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
        // An empty new owner means that the name left the bus, so no response will come. The
        // portal gaining an owner, as when the call starts it, is ignored, and a response already
        // stored is kept. The explicit empty optional matters: assigning `std::nullopt` would
        // leave `outcome` unset and the wait would go on.
        if (!self->outcome && (!new_owner || !*new_owner)) self->outcome = std::optional<PathPromptAnswer>();
    }
};

// The portal's own request path for `token`: the caller's unique name without its colon, dots as
// underscores. Known before the call, so no answer can arrive before we listen for it.
std::string request_path(std::string_view unique_name, std::string_view token) {
    // The unique name ":1.42" with the token "abc" gives ".../request/1_42/abc".
    std::string sender(unique_name.substr(unique_name.starts_with(':') ? 1 : 0));
    for (char& c : sender)
        if (c == '.') c = '_';
    return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
}

// This thread's own main context while the prompt lasts, so that the portal's signals are
// dispatched here and nowhere else.
class ThreadContext {
public:
    // Signals are delivered to the context that is the thread's default at the time of
    // subscribing, so this must be pushed before any subscription is made.
    ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~ThreadContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    // A copy would pop and release the same context a second time.
    ThreadContext(const ThreadContext&) = delete;
    GMainContext* get() const { return context_; }

private:
    GMainContext* context_;
};

}  // namespace

std::optional<PathPromptAnswer> prompt_through_portal(const PathPromptOptions& options) {
    // Declared first so that it is destroyed last, after the bus connection.
    ThreadContext context;
    auto bus = SessionBusConnection::open();
    if (!bus) return PathPromptAnswer(tl::unexpected(std::string(kNoPortal)));
    GDBusConnection* connection = bus->get();

    // Shared by all threads, so two prompts open at once get different tokens and so different
    // request paths.
    static std::atomic<unsigned> next_token{1};
    const std::string token = fmt::format("orvane{}", next_token++);
    std::string path = request_path(g_dbus_connection_get_unique_name(connection), token);

    // Both subscriptions hold its address, so they are removed below before it goes out of scope.
    PortalWait wait;
    // The portal's name is passed as the first-argument filter, so changes of other bus names do
    // not reach the handler.
    guint owner_watch = g_dbus_connection_signal_subscribe(
        connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kPortalName,
        G_DBUS_SIGNAL_FLAGS_NONE, &PortalWait::on_owner_changed, &wait, nullptr);
    auto listen = [&](const std::string& at) {
        return g_dbus_connection_signal_subscribe(connection, nullptr, "org.freedesktop.portal.Request", "Response", at.c_str(),
                                                  nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalWait::on_response, &wait, nullptr);
    };
    guint response_watch = listen(path);

    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // The portal is asked for either files or folders: when the options allow both, files win and
    // the title follows suit.
    g_variant_builder_add(&builder, "{sv}", "directory", g_variant_new_boolean(options.directories && !options.files));
    g_variant_builder_add(&builder, "{sv}", "multiple", g_variant_new_boolean(options.multiple));
    const std::string title = options.prompt.value_or(options.directories && !options.files ? "Open Folder" : "Open File");
    GError* error = nullptr;
    // The 10 seconds limit only the call that opens the request; the user may take as long as they
    // like in the loop below. A response that arrives during the call is queued in this thread's
    // context until that loop runs. `g_variant_new` takes over the builder's contents, so the
    // builder needs no clearing.
    GVariant* reply = g_dbus_connection_call_sync(connection, kPortalName, "/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.FileChooser", "OpenFile",
                                                  g_variant_new("(ssa{sv})", "", title.c_str(), &builder), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
    std::optional<PathPromptAnswer> result;
    if (!reply) {
        // No portal, or one without a file chooser: the next way may serve.
        if (error) g_error_free(error);
        result = PathPromptAnswer(tl::unexpected(std::string(kNoPortal)));
    } else {
        const gchar* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        if (handle && path != handle) {
            // An older portal chose its own path: listen there instead.
            g_dbus_connection_signal_unsubscribe(connection, response_watch);
            // `handle` is lent by `reply`, so it is copied before `reply` is released.
            path = handle;
            response_watch = listen(path);
        }
        g_variant_unref(reply);
        while (!wait.outcome) g_main_context_iteration(context.get(), TRUE);
        // The loop ends only once a handler has stored an outcome, so there is a value to move
        // out.
        result = std::move(*wait.outcome);
    }
    g_dbus_connection_signal_unsubscribe(connection, response_watch);
    g_dbus_connection_signal_unsubscribe(connection, owner_watch);
    return result;
}

// Runs the first of the two programs that can be started and turns its exit code and output into
// an answer. Only a failure to start moves on to the next; a cancel or an error from one is final,
// so the user is not asked twice.
std::optional<PathPromptAnswer> prompt_through_chooser_program(const PathPromptOptions& options) {
    const bool folders = options.directories && !options.files;
    std::vector<std::string> zenity{"--file-selection"};
    if (folders) zenity.emplace_back("--directory");
    // Both programs are made to print one path per line, so a single parser serves them.
    if (options.multiple) zenity.insert(zenity.end(), {"--multiple", "--separator=\n"});
    if (options.prompt) zenity.push_back("--title=" + *options.prompt);
    std::vector<std::string> kdialog{folders ? "--getexistingdirectory" : "--getopenfilename"};
    // With kdialog only files can be chosen several at a time; for folders `multiple` has no
    // effect.
    if (options.multiple && !folders) kdialog.insert(kdialog.end(), {"--multiple", "--separate-output"});
    if (options.prompt) kdialog.insert(kdialog.end(), {"--title", *options.prompt});

    const std::pair<std::string, const std::vector<std::string>*> programs[] = {{"zenity", &zenity}, {"kdialog", &kdialog}};
    for (const auto& [program, args] : programs) {
        auto ran = run_for_output(program, *args);
        if (!ran) continue;  // not installed
        // Ended from outside, so nobody answered: the same empty result as when the portal
        // vanishes.
        if (ran->killed) return std::nullopt;
        if (ran->exit_code == 1) return PathPromptAnswer(std::nullopt);
        if (ran->exit_code != 0)
            return PathPromptAnswer(tl::unexpected(fmt::format("{} failed (exit {})", program, ran->exit_code)));
        std::vector<std::filesystem::path> paths;
        std::string_view rest = ran->output;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            // "/a\n/b\n" gives "/a" and "/b". Without a newline `end` is `npos`, so the rest is
            // taken as the last line and the loop stops below.
            std::string_view line = rest.substr(0, end);
            if (!line.empty()) paths.emplace_back(std::string(line));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        return PathPromptAnswer(std::move(paths));
    }
    return PathPromptAnswer(tl::unexpected(std::string("no file chooser program (zenity or kdialog) was found")));
}

std::optional<PathPromptAnswer> prompt_for_paths(const PathPromptOptions& options) {
    auto answer = prompt_through_portal(options);
    // The error's text decides: only `kNoPortal` leads to the programs. A cancel, a failed chooser
    // or a vanished portal is returned as it is, so a second dialog does not follow the first.
    if (answer && !*answer && answer->error() == kNoPortal) return prompt_through_chooser_program(options);
    return answer;
}

}  // namespace platform::os
