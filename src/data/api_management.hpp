// The trader's exchange API keys, kept on this machine encrypted at rest.
//
// The keys form one ordered list of `ExchangeCredential` in "api_providers.json" of the
// configuration folder, sealed with AES-256-GCM under a 32-byte key that lives in the
// operating system's credential manager (service "orvane", account "api-credentials-key") and
// is created on first use. Older plaintext files are read and rewritten encrypted. A file that
// does not read through its own fault (not when the key cannot be had) is set aside and the trader
// told (unreadable_files.hpp) before a save can replace it.
//
// No list is kept in memory: every lookup reads and opens the file, so a key saved by the keys
// page is seen by the next lookup of the desk or the balance fetch. Only the encryption key is
// cached, once per store, for the life of the process.
//
// Threads: any thread. Saves of one process are serialised by one lock; the key slot has its
// own lock, held across the credential-manager calls so two first uses never make two keys.
#pragma once

#include "platform/credentials/credentials.hpp"
#include "platform/crypto/crypto.hpp"
#include "platform/runtime/jobs.hpp"

#include <tl/expected.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::data {

struct ExchangeCredential {
    std::string id;
    std::string label;
    std::string exchange;
    std::string api_key;
    std::string api_secret;
    std::string passphrase;
    bool is_testnet = false;
    std::optional<std::uint64_t> created_at;  // Unix seconds

    bool operator==(const ExchangeCredential&) const = default;
};

// The earlier form of a stored key; read, never written.
struct ApiProvider {
    std::string name;
    std::string kind;
    std::string base_url;
    std::string api_key;
    std::string api_secret;
    std::string passphrase;

    bool operator==(const ApiProvider&) const = default;
};

// An error with the chain of errors that caused it. Views show `message`; the store's log
// lines show `to_string()`, each cause after ": ".
struct CredentialError {
    std::string message;
    std::vector<std::string> causes;

    std::string to_string() const;
    CredentialError caused_by(std::string cause) &&;
    bool operator==(const CredentialError&) const = default;
};

// The content of "api_providers.json" as the store writes it.
struct Envelope {
    std::uint32_t version = 1;
    std::string alg;
    std::string nonce;       // base64 of the 12-byte nonce
    std::string ciphertext;  // base64 of the encrypted plaintext followed by the 16-byte tag

    // Reads the bytes as an envelope of a version and algorithm this store can open.
    static tl::expected<Envelope, CredentialError> check(std::string_view bytes);
    bool operator==(const Envelope&) const = default;
};

// ---- Pure helpers over credential lists ----

// The alias group of an identifier (trimmed, ASCII lower-cased), or the identifier alone.
std::vector<std::string> exchange_id_aliases(std::string_view exchange);
// Credentials whose lower-cased exchange equals `exchange_id` byte for byte, in list order.
std::vector<ExchangeCredential> credentials_for_exchange_id(std::span<const ExchangeCredential> credentials,
                                                            std::string_view exchange_id);
// Credentials whose lower-cased exchange is one of the group, in list order.
std::vector<ExchangeCredential> credentials_in_alias_group(std::span<const ExchangeCredential> credentials,
                                                           std::span<const std::string> group);
std::optional<ExchangeCredential> first_credential_in_alias_group(std::span<const ExchangeCredential> credentials,
                                                                  std::span<const std::string> group);
// The old provider list as credentials: provider n (from 1) gets the id "<exchange>-n".
std::vector<ExchangeCredential> credentials_from_legacy_providers(std::span<const ApiProvider> providers);
// Gives records without an id "<exchange>-n" and records without a label "<EXCHANGE> Account".
void fill_legacy_credential_defaults(std::vector<ExchangeCredential>& credentials);
// The keys page's exchange picker: the supported identifiers of the set, with upper-case labels.
std::vector<std::pair<std::string, std::string>> supported_exchange_choices(const std::set<std::string>& exchanges);

// Where the keys page's exchange list comes from: the gateway's catalogue while a session is
// stored, else the built-in list. The account and gateway services plug themselves in here.
struct ExchangeIdSources {
    std::function<bool()> has_stored_session;
    std::function<std::optional<std::vector<std::string>>()> loaded_exchanges;
    std::function<std::vector<std::string>()> exchanges;
};
void set_exchange_id_sources(ExchangeIdSources sources);
// Sorted, trimmed, lower-cased and without duplicates.
std::vector<std::string> supported_exchange_ids();
std::vector<std::string> supported_exchange_ids(const ExchangeIdSources& sources);
std::span<const std::string_view> builtin_exchange_ids();

// ---- The key ----

using CredentialKeyBytes = std::array<std::uint8_t, 32>;

// What a save can do with the key as the credential manager answers now: encrypt (the key is
// there, or can be created), nothing for want of a credential manager, or nothing because it
// answered with an error or holds an unusable key.
enum class CredentialKeyState : std::uint8_t { ready, unavailable, failed };

// The store's encryption key: read from the credential manager, or created and stored there
// when the entry does not exist; cached after the first success. Failures are not cached.
class CredentialKey {
public:
    explicit CredentialKey(std::shared_ptr<platform::credentials::Keyring> keyring);
    tl::expected<CredentialKeyBytes, CredentialError> load_or_create();
    // Asks the credential manager without creating anything; a readable key is cached.
    CredentialKeyState state();

private:
    // The stored entry's text as a key.
    static tl::expected<CredentialKeyBytes, CredentialError> decode(std::string& stored);

    std::shared_ptr<platform::credentials::Keyring> keyring_;
    std::mutex mutex_;
    std::optional<CredentialKeyBytes> slot_;
};

// ---- The store ----

class ApiCredentialStore {
public:
    struct Options {
        // The configuration directory; the store keeps its file in its "orvane" folder. None
        // when the system names no such folder.
        std::optional<std::filesystem::path> config_dir;
        std::shared_ptr<platform::credentials::Keyring> keyring;
    };

    explicit ApiCredentialStore(Options options);

    // The process's store: the user's configuration directory and credential manager. Never
    // destroyed; what calls a store from a job that may outlive its caller keeps a handle.
    static const std::shared_ptr<ApiCredentialStore>& global();

    // The list in file order; never fails: every problem is logged and reads as empty.
    std::vector<ExchangeCredential> load();
    tl::expected<void, CredentialError> save(const std::vector<ExchangeCredential>& credentials);
    // Fills an empty id (a new UUID), label and creation time, then replaces the record with
    // the same id in its place or appends it.
    tl::expected<void, CredentialError> upsert(ExchangeCredential credential);
    // Removes every record with exactly this id; saves even when nothing matched.
    tl::expected<void, CredentialError> delete_credential(std::string_view id);
    // The first record whose id or exchange is `key` (ignoring case), else the first of the
    // exchange's alias group.
    std::optional<ExchangeCredential> find_for_exchange(std::string_view key);
    // The records of the exchange, else of its alias group, in file order.
    std::vector<ExchangeCredential> for_exchange(std::string_view exchange);

    tl::expected<std::string, CredentialError> encrypt_credentials(std::span<const std::uint8_t> plaintext);
    tl::expected<platform::crypto::Bytes, CredentialError> decrypt_credentials(std::string_view file_bytes);

    // Whether a save can encrypt now (`CredentialKey::state`); blocks for the credential manager.
    CredentialKeyState key_state() { return key_.state(); }

    // "<config>/orvane/api_providers.json", or none without a configuration directory.
    std::optional<std::filesystem::path> file_path() const;

    // Raised by every save of this store (upsert and delete included): readers that keep figures
    // taken from the list read it again when this moved, instead of opening the file each time.
    std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

private:
    // A credential file's records, and whether they were a plaintext legacy file.
    struct ReadCredentials {
        std::vector<ExchangeCredential> list;
        bool plaintext = false;
    };
    // Why a credential file did not read: the line to log, and whether its bytes are at fault
    // (not when the credential manager could not give the key: the file may be sound).
    struct ReadFailure {
        std::string text;
        bool file_at_fault = true;
    };

    // The one reader of a credential file's bytes.
    tl::expected<ReadCredentials, ReadFailure> read_credentials(const std::filesystem::path& path, std::string_view bytes);

    // The records; a file at fault is set aside.
    std::vector<ExchangeCredential> load_bytes(const std::filesystem::path& path, std::string_view bytes, bool migrate);
    // Why the file at `path` is there but does not read through its own fault; none when it is
    // absent, reads, or waits for the key.
    std::optional<std::string> file_problem(const std::filesystem::path& path);

    std::optional<std::filesystem::path> config_dir_;
    CredentialKey key_;
    // One save at a time: a migration save may run on a worker while the keys page saves.
    std::mutex save_mutex_;
    std::atomic<std::uint64_t> revision_{0};
};

// `read(*store)` as a job on the process-wide runtime's blocking pool: the store opens its file,
// which never happens on the UI thread.
template <typename Read>
auto spawn_credential_read(std::shared_ptr<ApiCredentialStore> store, Read read) {
    return platform::runtime::spawn_blocking(platform::runtime::http_runtime(),
                                             [store = std::move(store), read = std::move(read)] { return read(*store); });
}

// `change(*store)` then the records read again, as a job on the blocking pool; a failed change
// gives its message.
using CredentialChange = std::function<tl::expected<void, CredentialError>(ApiCredentialStore&)>;
platform::runtime::JoinHandle<tl::expected<std::vector<ExchangeCredential>, std::string>> spawn_credential_change(
    std::shared_ptr<ApiCredentialStore> store, CredentialChange change);

}  // namespace orvane::data
