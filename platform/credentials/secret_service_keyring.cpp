// The credential manager on the Secret Service (libsecret), one item per (service, account).
#include "platform/credentials/credentials.hpp"

#include <libsecret/secret.h>

#include <cstring>

#include "platform/os/session_bus.hpp"

namespace platform::credentials {

namespace {

// The schema is static because libsecret gets a pointer to it on each call. Its name and its two
// string attributes decide which items match, so changing either would leave stored secrets
// unfound. The entry with a null name ends the attribute list.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = {"org.orvane.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// libsecret reports a missing or unreachable service through D-Bus errors; everything of that
// family means nobody answers.
Error error_from(GError* error) {
    // Takes ownership of the GLib error: the message is copied into the result before the error is
    // freed below. A null error is accepted and becomes a `failure` with the text "unknown error",
    // which covers a store that reports false without setting an error.
    Error out{ErrorKind::failure, error != nullptr && error->message != nullptr ? error->message : "unknown error"};
    if (error != nullptr && error->domain == G_DBUS_ERROR) out.kind = ErrorKind::unavailable;
    if (error != nullptr && error->domain == G_IO_ERROR) out.kind = ErrorKind::unavailable;
    if (error != nullptr) g_error_free(error);
    return out;
}

// Holds no state of its own: each call checks for a session bus, makes one blocking libsecret
// request and translates the outcome. Nothing is cached, so changes made by other programs show up
// on the next call.
class SecretServiceKeyring final : public Keyring {
public:
    tl::expected<std::string, Error> get_password(std::string_view service, std::string_view account) override {
        if (!session_bus_present()) return tl::unexpected(no_bus());
        // libsecret reads C strings, and a string_view need not end in a zero byte, hence the
        // copies.
        const std::string s(service), a(account);
        GError* error = nullptr;
        // The attributes are name and value pairs in a variable argument list; the final nullptr
        // ends it.
        gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service", s.c_str(), "account",
                                                    a.c_str(), nullptr);
        // A null secret comes back both on failure and when nothing matches, so the error has to
        // be tested first to tell them apart.
        if (error != nullptr) return tl::unexpected(error_from(error));
        if (secret == nullptr) return tl::unexpected(Error{ErrorKind::no_entry, "no matching entry found"});
        // The text is copied before libsecret's buffer goes back through its own free function,
        // which also wipes it.
        std::string out(secret);
        secret_password_free(secret);
        return out;
    }

    tl::expected<void, Error> set_password(std::string_view service, std::string_view account, std::string_view secret) override {
        if (!session_bus_present()) return tl::unexpected(no_bus());
        const std::string s(service), a(account), value(secret);
        // The label is only what keyring tools display; lookups go by the attributes.
        const std::string label = s + " " + a;
        GError* error = nullptr;
        // An item with the same attributes is replaced, so this both creates and updates.
        gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                     nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
        if (error != nullptr || !stored) return tl::unexpected(error_from(error));
        return {};
    }

    tl::expected<void, Error> delete_password(std::string_view service, std::string_view account) override {
        if (!session_bus_present()) return tl::unexpected(no_bus());
        const std::string s(service), a(account);
        GError* error = nullptr;
        gboolean removed =
            secret_password_clear_sync(credential_schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
        if (error != nullptr) return tl::unexpected(error_from(error));
        // False without an error means that no item matched.
        if (!removed) return tl::unexpected(Error{ErrorKind::no_entry, "no matching entry found"});
        return {};
    }

private:
    // Without a session bus libsecret would try to autolaunch one; a terminal has no business
    // starting daemons to find out that no credential manager runs.
    static bool session_bus_present() { return platform::os::session_bus_address().has_value(); }
    static Error no_bus() { return Error{ErrorKind::unavailable, "no D-Bus session bus for the Secret Service"}; }
};

}  // namespace

std::shared_ptr<Keyring> system_keyring() {
    // Built on the first call, once even if threads race, and shared by later callers.
    static const std::shared_ptr<Keyring> keyring = std::make_shared<SecretServiceKeyring>();
    return keyring;
}

}  // namespace platform::credentials
