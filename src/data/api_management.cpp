/*
 * Keeps exchange API credentials in one encrypted JSON file and answers lookups by exchange. Each
 * load reads the file anew: an envelope is opened with a key cached from the OS keyring, while an
 * older plaintext list is converted and saved back encrypted. A save seals the whole list first,
 * moves an unreadable old file aside, then replaces the file and raises the revision. One mutex
 * covers writes and set-asides, another the key, a third the installed exchange-id callbacks.
 * Upsert and delete load the list, edit that copy and save all of it.
 */
#include "src/data/api_management.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/error_without_values.hpp"
#include "platform/json/record.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"
#include "src/data/market_kinds.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

namespace orvane::data {

// ---------------------------------------------------------------------------------------------
// JSON forms

auto json_schema(platform::json::tag<ExchangeCredential>) {
    using namespace platform::json;
    using C = ExchangeCredential;
    // Both the decrypted list and the older plaintext list parse through this form. The required
    // `exchange` keeps a provider list from passing as credentials, since ApiProvider has no such
    // field.
    return record<C>("ExchangeCredential", defaulted("id", &C::id), defaulted("label", &C::label),
                     required("exchange", &C::exchange), required("api_key", &C::api_key), required("api_secret", &C::api_secret),
                     defaulted("passphrase", &C::passphrase), defaulted("is_testnet", &C::is_testnet),
                     optional("created_at", &C::created_at));
}

auto json_schema(platform::json::tag<ApiProvider>) {
    using namespace platform::json;
    using P = ApiProvider;
    // read_credentials tries this form second, after the credential list. A save writes
    // credentials only, so a provider file is replaced on disk once its migration succeeds.
    return record<P>("ApiProvider", required("name", &P::name), required("kind", &P::kind), required("base_url", &P::base_url),
                     required("api_key", &P::api_key), required("api_secret", &P::api_secret),
                     defaulted("passphrase", &P::passphrase));
}

auto json_schema(platform::json::tag<Envelope>) {
    using namespace platform::json;
    using E = Envelope;
    // All four fields must be present, because parsing this form doubles as the test of whether a
    // file is encrypted at all.
    return record<E>("Envelope", required("version", &E::version), required("alg", &E::alg), required("nonce", &E::nonce),
                     required("ciphertext", &E::ciphertext));
}

namespace {

constexpr std::string_view kApiManagementLog = "orvane::data::api_management";
// Service and account together locate the key. Under a changed name the keyring would report no
// entry, load_or_create would draw a new key, and files sealed with the old one would no longer
// open.
constexpr std::string_view kKeyringService = "orvane";
constexpr std::string_view kKeyringAccount = "api-credentials-key";
constexpr std::string_view kAlgorithm = "AES-256-GCM";
// Envelope::check accepts exactly this number, so raising it also calls for a way to read the
// files already written as version 1.
constexpr std::uint32_t kEnvelopeVersion = 1;
// Passed as associated data on every sealing and opening: a file sealed for another purpose
// does not open here.
constexpr std::string_view kAssociatedData = "orvane/api-credentials/";
// The text is authenticated together with the ciphertext, so a change of even one character makes
// files sealed earlier fail to open.
static_assert(kAssociatedData.size() == 23);

constexpr std::string_view kDecryptionFailed = "credential decryption failed (wrong key, or the file was tampered with)";

// Keeps a secret's bytes from outliving their use: zeroes the whole allocation, length and
// spare capacity alike (a fixed-size key, all of it), when the scope ends on any path.
template <typename Buffer>
class ZeroOnExit {
public:
    // Holds only a reference, so the buffer must be declared before its guard: locals are
    // destroyed in reverse order, and the zeroing then runs on a live buffer. Whatever is still
    // needed from the buffer has to be copied out before the scope ends.
    explicit ZeroOnExit(Buffer& buffer) : buffer_(buffer) {}
    ~ZeroOnExit() {
        // Strings and vectors can hold old bytes past their size, so they are wiped up to
        // capacity, and before `clear`. A fixed array has no `capacity` and takes the other
        // branch, wiped by size.
        if constexpr (requires { buffer_.capacity(); }) {
            platform::crypto::secure_zero(buffer_.data(), buffer_.capacity());
            buffer_.clear();
        } else {
            platform::crypto::secure_zero(buffer_.data(), buffer_.size());
        }
    }
    ZeroOnExit(const ZeroOnExit&) = delete;
    ZeroOnExit& operator=(const ZeroOnExit&) = delete;

private:
    Buffer& buffer_;
};

using platform::text::ascii_lower;

std::string lower_key(std::string_view text) { return platform::text::to_lower(platform::text::trim(text)); }

bool is_legacy_credential_list(const tl::expected<std::vector<ExchangeCredential>, platform::json::Error>& parsed) {
    // An empty array parses as credentials but has no first entry to judge, so it is refused here;
    // read_credentials then accepts it as a provider list with zero entries. Beyond a successful
    // parse, only the first entry's exchange is looked at.
    return parsed && !parsed->empty() && !parsed->front().exchange.empty();
}

// The compact plaintext of a list. Reserved up front so the writer never moves the secret to a
// new allocation and leaves the old one behind unzeroed.
void serialise_credentials(const std::vector<ExchangeCredential>& credentials, std::string& out) {
    std::size_t estimate = 2;
    for (const auto& c : credentials) {
        estimate += 160 + 6 * (c.id.size() + c.label.size() + c.exchange.size() + c.api_key.size() + c.api_secret.size() +
                               c.passphrase.size());
    }
    out.reserve(estimate);
    platform::json::Writer writer(out, platform::json::Style::compact);
    platform::json::write_value(writer, credentials);
}

// Guards the object behind installed_sources, which hands out a bare reference. Take the lock
// before calling it and hold it for as long as the reference is used.
std::mutex g_sources_mutex;
ExchangeIdSources& installed_sources() {
    static ExchangeIdSources sources;
    return sources;
}

// The fallback list for when no session is stored. Of an alias pair such as htx and huobi only the
// first is listed; exchange_id_aliases knows both.
constexpr std::string_view kBuiltinExchangeIds[] = {"alpaca",
                                                    "apex",
                                                    "aster",
                                                    "backpack",
                                                    "bequant",
                                                    "bigone",
                                                    "binance",
                                                    "binancecoinm",
                                                    "binanceus",
                                                    "binanceusdm",
                                                    "bingx",
                                                    "bit2c",
                                                    "bitbank",
                                                    "bitbns",
                                                    "bitfinex",
                                                    "bitflyer",
                                                    "bitget",
                                                    "bithumb",
                                                    "bitopro",
                                                    "bitrue",
                                                    "bitso",
                                                    "bitstamp",
                                                    "bitteam",
                                                    "bittrade",
                                                    "bitvavo",
                                                    "blockchaincom",
                                                    "blofin",
                                                    "btcbox",
                                                    "btcmarkets",
                                                    "btcturk",
                                                    "btse",
                                                    "bullish",
                                                    "bybit",
                                                    "bybiteu",
                                                    "bybitid",
                                                    "bydfi",
                                                    "cex",
                                                    "coinbase",
                                                    "coinbaseexchange",
                                                    "coinbaseinternational",
                                                    "coincheck",
                                                    "coinmate",
                                                    "coinone",
                                                    "coinsph",
                                                    "coinspot",
                                                    "cryptocom",
                                                    "cryptomus",
                                                    "deepcoin",
                                                    "delta",
                                                    "deribit",
                                                    "derive",
                                                    "digifinex",
                                                    "dydx",
                                                    "extended",
                                                    "fmfwio",
                                                    "foxbit",
                                                    "gate",
                                                    "gateeu",
                                                    "gemini",
                                                    "grvt",
                                                    "hashkey",
                                                    "hibachi",
                                                    "hitbtc",
                                                    "hollaex",
                                                    "htx",
                                                    "hyperliquid",
                                                    "independentreserve",
                                                    "indodax",
                                                    "kraken",
                                                    "krakenfutures",
                                                    "kucoin",
                                                    "kucoinfutures",
                                                    "latoken",
                                                    "lbank",
                                                    "lighter",
                                                    "luno",
                                                    "mercado",
                                                    "mexc",
                                                    "mod",
                                                    "modetrade",
                                                    "mudrex",
                                                    "myokx",
                                                    "nado",
                                                    "ndax",
                                                    "okx",
                                                    "okxus",
                                                    "onetrading",
                                                    "p2b",
                                                    "pacifica",
                                                    "paradex",
                                                    "paymium",
                                                    "phemex",
                                                    "poloniex",
                                                    "polymarket",
                                                    "revolutx",
                                                    "tokocrypto",
                                                    "toobit",
                                                    "upbit",
                                                    "weex",
                                                    "whitebit",
                                                    "woo",
                                                    "woofipro",
                                                    "xt",
                                                    "zaif",
                                                    "zebpay"};
// Adding or dropping an id stops the build until this count is changed with it.
static_assert(std::size(kBuiltinExchangeIds) == 105);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors and the envelope

std::string CredentialError::to_string() const {
    // Joins the message and its causes in the order they were added: "failed to create the
    // credential key" with the cause "no entropy" reads "failed to create the credential key: no
    // entropy".
    std::string out = message;
    for (const auto& cause : causes) {
        out += ": ";
        out += cause;
    }
    return out;
}

// Callable only on a temporary or a moved error; the same error comes back with the cause added
// last, so calls can be chained.
CredentialError CredentialError::caused_by(std::string cause) && {
    causes.push_back(std::move(cause));
    return std::move(*this);
}

tl::expected<Envelope, CredentialError> Envelope::check(std::string_view bytes) {
    // Checks shape first, then version, then algorithm, and reports the first mismatch. Nonce and
    // ciphertext are not decoded here: an envelope with garbled base64 passes this check and fails
    // later in decrypt_credentials.
    auto parsed = platform::json::from_text<Envelope>(bytes);
    if (!parsed) {
        // Older plaintext files come through here as well, so the parse error is rendered without
        // values to keep their secrets out of the message.
        return tl::unexpected(
            CredentialError{"not an encrypted credential envelope", {platform::json::to_string_without_values(parsed.error())}});
    }
    if (parsed->version != kEnvelopeVersion) {
        return tl::unexpected(CredentialError{
            fmt::format("unsupported credential envelope version {} (expected {})", parsed->version, kEnvelopeVersion)});
    }
    if (parsed->alg != kAlgorithm) {
        return tl::unexpected(CredentialError{fmt::format("unsupported credential algorithm {}", parsed->alg)});
    }
    return std::move(*parsed);
}

// ---------------------------------------------------------------------------------------------
// Pure helpers

std::vector<std::string> exchange_id_aliases(std::string_view exchange) {
    // The whole group comes back in this order, the asked id included: " OKEX " gives {"okx",
    // "okex"}. An id outside the groups comes back alone, which is why callers test for a size of
    // at least two. No id stands in two groups, so the first hit is the only one.
    static const std::vector<std::vector<std::string>> groups = {{"binance", "binanceusdm", "binancecoinm"},
                                                                 {"kucoin", "kucoinfutures"},
                                                                 {"htx", "huobi"},
                                                                 {"gate", "gateio"},
                                                                 {"okx", "okex"},
                                                                 {"mexc", "mxc"}};
    const std::string id = ascii_lower(platform::text::trim(exchange));
    for (const auto& group : groups) {
        if (std::find(group.begin(), group.end(), id) != group.end()) return group;
    }
    return {id};
}

std::vector<ExchangeCredential> credentials_for_exchange_id(std::span<const ExchangeCredential> credentials,
                                                            std::string_view exchange_id) {
    std::vector<ExchangeCredential> out;
    for (const auto& credential : credentials) {
        // Only the stored side is lowercased, so `exchange_id` must arrive in lower case;
        // for_exchange passes it through lower_key first.
        if (platform::text::to_lower(credential.exchange) == exchange_id) out.push_back(credential);
    }
    return out;
}

std::vector<ExchangeCredential> credentials_in_alias_group(std::span<const ExchangeCredential> credentials,
                                                           std::span<const std::string> group) {
    // Matches keep the order of the stored list, not of the group. The group's ids must be lower
    // case, as those from exchange_id_aliases are.
    std::vector<ExchangeCredential> out;
    for (const auto& credential : credentials) {
        const std::string exchange = platform::text::to_lower(credential.exchange);
        if (std::find(group.begin(), group.end(), exchange) != group.end()) out.push_back(credential);
    }
    return out;
}

std::optional<ExchangeCredential> first_credential_in_alias_group(std::span<const ExchangeCredential> credentials,
                                                                  std::span<const std::string> group) {
    // The earliest stored match wins, whatever its place in the group: with a binancecoinm entry
    // stored before a binance one, a lookup for binanceusdm returns the binancecoinm entry.
    for (const auto& credential : credentials) {
        const std::string exchange = platform::text::to_lower(credential.exchange);
        if (std::find(group.begin(), group.end(), exchange) != group.end()) return credential;
    }
    return std::nullopt;
}

std::vector<ExchangeCredential> credentials_from_legacy_providers(std::span<const ApiProvider> providers) {
    std::vector<ExchangeCredential> out;
    out.reserve(providers.size());
    // Counts from 1 over all providers, so two entries for the same exchange still get different
    // ids, such as "okx-1" and "okx-2".
    std::size_t n = 0;
    for (const auto& provider : providers) {
        ++n;
        // `base_url` serves as the exchange when it is filled, and the lowercased name otherwise.
        // A first provider named "Binance" with no base_url becomes exchange "binance", id
        // "binance-1", label "Binance"; a second with no name and base_url "okx" becomes id
        // "okx-2", label "OKX Key". Id and label are built from `exchange` before it is moved into
        // the credential.
        std::string exchange = provider.base_url.empty() ? platform::text::to_lower(provider.name) : provider.base_url;
        std::string id = fmt::format("{}-{}", platform::text::to_lower(exchange), n);
        std::string label = provider.name.empty() ? fmt::format("{} Key", platform::text::to_upper(exchange)) : provider.name;
        out.push_back(ExchangeCredential{
            .id = std::move(id),
            .label = std::move(label),
            .exchange = std::move(exchange),
            .api_key = provider.api_key,
            .api_secret = provider.api_secret,
            .passphrase = provider.passphrase,
            .is_testnet = false,
            .created_at = std::nullopt,
        });
    }
    return out;
}

void fill_legacy_credential_defaults(std::vector<ExchangeCredential>& credentials) {
    std::size_t n = 0;
    for (auto& credential : credentials) {
        // Raised for entries that already have an id too, so the number is the position in the
        // list. A third entry for "Kraken" with neither id nor label becomes "kraken-3" and
        // "KRAKEN Account". Filled values live only in memory until the list is next saved.
        ++n;
        if (platform::text::trim(credential.id).empty()) {
            credential.id = fmt::format("{}-{}", platform::text::to_lower(credential.exchange), n);
        }
        if (platform::text::trim(credential.label).empty()) {
            credential.label = fmt::format("{} Account", platform::text::to_upper(credential.exchange));
        }
    }
}

std::vector<std::pair<std::string, std::string>> supported_exchange_choices(const std::set<std::string>& exchanges) {
    std::vector<std::pair<std::string, std::string>> choices;
    // The set is walked in sorted order, so the choices come out sorted by id; each pairs the id
    // with its upper-case form for display.
    for (const auto& id : exchanges) {
        if (is_supported_exchange(id)) choices.emplace_back(id, platform::text::to_upper(id));
    }
    return choices;
}

void set_exchange_id_sources(ExchangeIdSources sources) {
    std::lock_guard lock(g_sources_mutex);
    installed_sources() = std::move(sources);
}

std::vector<std::string> supported_exchange_ids() {
    ExchangeIdSources sources;
    {
        // The callbacks are copied under the lock and called after it is released. A slow callback
        // then holds up nobody, and one that itself calls set_exchange_id_sources does not
        // deadlock.
        std::lock_guard lock(g_sources_mutex);
        sources = installed_sources();
    }
    return supported_exchange_ids(sources);
}

std::vector<std::string> supported_exchange_ids(const ExchangeIdSources& sources) {
    std::vector<std::string> raw;
    // The built-in table answers when the session callback is not installed or says no. With a
    // session but neither list callback installed, the result is empty.
    if (sources.has_stored_session && sources.has_stored_session()) {
        std::optional<std::vector<std::string>> loaded;
        if (sources.loaded_exchanges) loaded = sources.loaded_exchanges();
        // A list that was loaded but is empty counts as an answer and gives an empty result; only
        // a missing one falls back to `exchanges`.
        if (loaded) {
            raw = std::move(*loaded);
        } else if (sources.exchanges) {
            raw = sources.exchanges();
        }
    } else {
        raw.assign(std::begin(kBuiltinExchangeIds), std::end(kBuiltinExchangeIds));
    }
    // The set sorts the ids and merges duplicates once they are trimmed and lowercased: " Kraken"
    // and "kraken" become one entry, and blank ids are dropped.
    std::set<std::string> ids;
    for (const auto& id : raw) {
        std::string normalized = lower_key(id);
        if (!normalized.empty()) ids.insert(std::move(normalized));
    }
    return {ids.begin(), ids.end()};
}

// The span points at the static table and stays valid for the life of the program.
std::span<const std::string_view> builtin_exchange_ids() { return kBuiltinExchangeIds; }

// ---------------------------------------------------------------------------------------------
// The key

CredentialKey::CredentialKey(std::shared_ptr<platform::credentials::Keyring> keyring) : keyring_(std::move(keyring)) {}

tl::expected<CredentialKeyBytes, CredentialError> CredentialKey::load_or_create() {
    using platform::credentials::ErrorKind;
    // Held across the credential-manager calls: two first uses must not create two keys.
    std::lock_guard lock(mutex_);
    // After the first success the keyring is not asked again. Callers get a copy of the key, and
    // wiping that copy is up to them.
    if (slot_) return *slot_;
    if (!keyring_) {
        return tl::unexpected(
            CredentialError{"OS keyring is unavailable; cannot access the credential key", {"no credential manager"}});
    }

    CredentialKeyBytes key{};
    auto stored = keyring_->get_password(kKeyringService, kKeyringAccount);
    if (stored) {
        // A stored key that does not decode ends the call with an error. It is not replaced by a
        // new one, which would leave existing files without the key that sealed them.
        ORVANE_TRY_BIND(auto decoded, decode(*stored));
        key = decoded;
        platform::crypto::secure_zero(decoded.data(), decoded.size());
    } else if (stored.error().kind == ErrorKind::no_entry) {
        // Only a definite "no entry" leads to a new key. The two failure branches below return
        // errors, since a key may well exist that could not be read this time.
        if (auto drawn = platform::crypto::random_bytes(key); !drawn) {
            return tl::unexpected(CredentialError{"failed to create the credential key", {drawn.error().message}});
        }
        std::string text = platform::crypto::base64_encode(key);
        ZeroOnExit text_guard(text);
        // The keyring must accept the key before slot_ does. Otherwise files could be sealed with
        // a key that is lost when the process ends. After a failure slot_ stays empty, so the next
        // call starts over.
        if (auto saved = keyring_->set_password(kKeyringService, kKeyringAccount, text); !saved) {
            platform::crypto::secure_zero(key.data(), key.size());
            return tl::unexpected(
                CredentialError{"failed to store the credential key in the OS keyring", {saved.error().message}});
        }
    } else if (stored.error().kind == ErrorKind::unavailable) {
        return tl::unexpected(
            CredentialError{"OS keyring is unavailable; cannot access the credential key", {stored.error().message}});
    } else {
        return tl::unexpected(
            CredentialError{fmt::format("failed to read the credential key from the OS keyring: {}", stored.error().message)});
    }
    slot_ = key;
    platform::crypto::secure_zero(key.data(), key.size());
    return *slot_;
}

tl::expected<CredentialKeyBytes, CredentialError> CredentialKey::decode(std::string& stored) {
    // Wipes the caller's string on every path, so `stored` is empty after the call and cannot be
    // decoded twice.
    ZeroOnExit stored_guard(stored);
    auto decoded = platform::crypto::base64_decode(platform::text::trim(stored));
    if (!decoded) {
        return tl::unexpected(CredentialError{"credential key in the OS keyring is corrupt", {decoded.error().message}});
    }
    ZeroOnExit decoded_guard(*decoded);
    CredentialKeyBytes key{};
    // The copy below writes into a fixed-size array, so a longer key would run past its end and a
    // shorter one would leave zero bytes in it.
    if (decoded->size() != key.size()) {
        return tl::unexpected(CredentialError{"credential key in the OS keyring has the wrong length"});
    }
    std::copy(decoded->begin(), decoded->end(), key.begin());
    return key;
}

CredentialKeyState CredentialKey::state() {
    using platform::credentials::ErrorKind;
    std::lock_guard lock(mutex_);
    // Reports without creating a key: an empty keyring counts as ready, since load_or_create can
    // fill it. A key that is found and decodes is cached as in load_or_create, so asking for the
    // state first spares the later call its keyring read.
    if (slot_) return CredentialKeyState::ready;
    if (!keyring_) return CredentialKeyState::unavailable;
    auto stored = keyring_->get_password(kKeyringService, kKeyringAccount);
    if (stored) {
        auto decoded = decode(*stored);
        if (!decoded) return CredentialKeyState::failed;
        slot_ = *decoded;
        platform::crypto::secure_zero(decoded->data(), decoded->size());
        return CredentialKeyState::ready;
    }
    switch (stored.error().kind) {
        case ErrorKind::no_entry: return CredentialKeyState::ready;  // a save creates it
        case ErrorKind::unavailable: return CredentialKeyState::unavailable;
        case ErrorKind::failure: return CredentialKeyState::failed;
    }
    // Reached only if the kind holds a value outside the three named ones; the switch has no
    // default, which lets compilers warn when a new kind is added.
    return CredentialKeyState::failed;
}

// ---------------------------------------------------------------------------------------------
// The store

ApiCredentialStore::ApiCredentialStore(Options options)
    : config_dir_(std::move(options.config_dir)), key_(std::move(options.keyring)) {}

const std::shared_ptr<ApiCredentialStore>& ApiCredentialStore::global() {
    // Allocated once and never destroyed, so code that still runs while the process shuts down can
    // go on using the store.
    static const auto* const store = new std::shared_ptr<ApiCredentialStore>(
        std::make_shared<ApiCredentialStore>(Options{platform::os::config_dir(), platform::credentials::system_keyring()}));
    return *store;
}

std::optional<std::filesystem::path> ApiCredentialStore::file_path() const {
    // With no configuration folder, load returns an empty list and save returns an error.
    if (!config_dir_) return std::nullopt;
    return *config_dir_ / "orvane" / "api_providers.json";
}

std::vector<ExchangeCredential> ApiCredentialStore::load() {
    auto path = file_path();
    if (!path) return {};
    auto bytes = platform::os::read_file(*path);
    // A missing file and one that cannot be read look the same to the caller: both give an empty
    // list, and nothing is logged here.
    if (!bytes) return {};
    // A legacy file is plaintext with every secret in it.
    ZeroOnExit bytes_guard(*bytes);
    return load_bytes(*path, *bytes, true);
}

tl::expected<ApiCredentialStore::ReadCredentials, ApiCredentialStore::ReadFailure> ApiCredentialStore::read_credentials(
    const std::filesystem::path& path, std::string_view bytes) {
    // An envelope that fails the check, for its version or algorithm as much as for its shape, is
    // tried as the two plaintext formats below.
    if (Envelope::check(bytes)) {
        // A key that the credential manager cannot give says nothing about the file.
        if (auto key = key_.load_or_create(); !key) {
            // The `false` marks the file as not at fault, which keeps load_bytes from setting a
            // good file aside while the keyring is locked or absent.
            return tl::unexpected(ReadFailure{"failed to decrypt API credentials: " + key.error().to_string(), false});
        } else {
            platform::crypto::secure_zero(key->data(), key->size());
        }
        // Fetches the key a second time, now from the cache the call above filled, so a failure
        // from here on concerns the file's content.
        auto plaintext = decrypt_credentials(bytes);
        if (!plaintext) return tl::unexpected(ReadFailure{"failed to decrypt API credentials: " + plaintext.error().to_string()});
        ZeroOnExit plaintext_guard(*plaintext);
        auto parsed = platform::json::from_bytes<std::vector<ExchangeCredential>>(
            std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
        if (!parsed)
            return tl::unexpected(ReadFailure{"decrypted API credentials are malformed: " +
                                              platform::json::to_string_without_values(parsed.error())});
        fill_legacy_credential_defaults(*parsed);
        return ReadCredentials{std::move(*parsed), false};
    }

    // The plaintext mark is what makes load_bytes migrate the list.
    ReadCredentials read{.plaintext = true};
    auto as_credentials = platform::json::from_text<std::vector<ExchangeCredential>>(bytes);
    // Credentials are tried before providers, and only when both parses fail is the file refused.
    if (is_legacy_credential_list(as_credentials)) {
        read.list = std::move(*as_credentials);
    } else if (auto as_providers = platform::json::from_text<std::vector<ApiProvider>>(bytes)) {
        read.list = credentials_from_legacy_providers(*as_providers);
    } else {
        return tl::unexpected(ReadFailure{
            fmt::format("API credential file {} is neither encrypted nor a recognised legacy format", path.string())});
    }
    fill_legacy_credential_defaults(read.list);
    return read;
}

std::vector<ExchangeCredential> ApiCredentialStore::load_bytes(const std::filesystem::path& path, std::string_view bytes,
                                                               bool migrate) {
    // Turns each failure into a logged error and an empty list. It locks save_mutex_ itself,
    // directly or through save, so it must not be called with that mutex held.
    auto read = read_credentials(path, bytes);
    if (!read) {
        platform::log::error(kApiManagementLog, "{}", read.error().text);
        if (read.error().file_at_fault) {
            // Under the save lock, and only while the file still does not read: a save since
            // the read above may have put a good one in its place.
            std::lock_guard lock(save_mutex_);
            // The file is read again from disk here. No problem found means it is now readable or
            // gone, and it stays where it is. A failed set-aside is ignored, because save makes
            // its own attempt before it overwrites.
            if (auto problem = file_problem(path)) (void)set_aside_unreadable(path, *problem, kApiManagementLog);
        }
        return {};
    }
    if (read->plaintext && migrate) {
        platform::log::warn(kApiManagementLog, "migrating plaintext API credentials to encrypted storage");
        // save sees the plaintext file as readable, so it replaces it without keeping a copy
        // aside. If the save fails, the caller still gets the list and the next load tries the
        // migration again.
        if (auto saved = save(read->list); !saved) {
            platform::log::error(kApiManagementLog, "failed to encrypt migrated API credentials: {}", saved.error().to_string());
        }
    }
    return std::move(read->list);
}

std::optional<std::string> ApiCredentialStore::file_problem(const std::filesystem::path& path) {
    // Both callers already hold save_mutex_, so this neither locks nor migrates; it goes through
    // read_credentials instead of load_bytes for that reason.
    auto bytes = platform::os::read_file(path);
    if (!bytes) {
        // No file is no problem, as before the first save. Other read errors, such as denied
        // permission, are reported as text.
        if (bytes.error() == ENOENT) return std::nullopt;
        return platform::os::error_text(bytes.error());
    }
    ZeroOnExit bytes_guard(*bytes);
    auto read = read_credentials(path, *bytes);
    // An unreachable key is not held against the file, so it is not moved aside on that account.
    if (read || !read.error().file_at_fault) return std::nullopt;
    return std::move(read.error().text);
}

tl::expected<void, CredentialError> ApiCredentialStore::save(const std::vector<ExchangeCredential>& credentials) {
    // Held to the end, so the check of the old file, its move aside and the write cannot
    // interleave with another save or with the set-aside in load_bytes.
    std::lock_guard lock(save_mutex_);
    auto path = file_path();
    if (!path) return tl::unexpected(CredentialError{"Local configuration directory unavailable"});

    if (auto folder = platform::os::create_private_folder(path->parent_path()); !folder) {
        return tl::unexpected(CredentialError{folder.error()});
    }

    std::string plaintext;
    std::string envelope;
    {
        // The guard sits in an inner scope so that the plaintext is wiped before the file work
        // starts, and also when encryption fails and the macro returns early. At that point the
        // old file has not been touched.
        ZeroOnExit plaintext_guard(plaintext);
        serialise_credentials(credentials, plaintext);
        ORVANE_TRY_BIND(auto sealed, encrypt_credentials(platform::crypto::as_bytes(plaintext)));
        envelope = std::move(sealed);
    }

    // Never overwrite a file that did not load: whatever it held stays recoverable.
    if (auto problem = file_problem(*path)) {
        // When the old file cannot be kept, the save gives up before the write.
        if (!keep_aside_before_replacing(*path, *problem, kApiManagementLog))
            return tl::unexpected(CredentialError{"the unreadable credential file could not be moved aside"});
    }

    // Readers do not take save_mutex_; the atomic replacement is what keeps a load running at the
    // same time from seeing half an envelope.
    auto written = platform::os::write_file_atomically(*path, envelope, platform::os::FileMode::owner_only);
    if (!written) return tl::unexpected(CredentialError{written.error()});
    forget_unkept_file(*path);
    // Raised only once the new file is in place; a failed save leaves the number alone. Migrations
    // go through save and count too.
    revision_.fetch_add(1, std::memory_order_release);
    return {};
}

tl::expected<void, CredentialError> ApiCredentialStore::upsert(ExchangeCredential credential) {
    // An unreadable file loads as an empty list, so the new file then holds only this credential,
    // and save moves the old one aside first.
    auto list = load();
    // The check trims but the stored id does not change: an id with spaces around it is kept as
    // given.
    if (platform::text::trim(credential.id).empty()) {
        auto uuid = platform::crypto::random_uuid_v4();
        if (!uuid) return tl::unexpected(CredentialError{"failed to create a credential id", {uuid.error().message}});
        credential.id = std::move(*uuid);
    }
    if (platform::text::trim(credential.label).empty()) {
        credential.label = fmt::format("{} Account", platform::text::to_upper(credential.exchange));
    }
    // Applies to replacements too: an update without a time gets the present one, not the time of
    // the entry it replaces.
    if (!credential.created_at) credential.created_at = platform::time::unix_seconds();
    // Ids are compared exactly, case included, unlike in find_for_exchange. A match is replaced
    // whole and keeps its place; otherwise the credential goes to the end, which matters where the
    // first match wins.
    auto same = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.id == credential.id; });
    if (same != list.end()) {
        *same = std::move(credential);
    } else {
        list.push_back(std::move(credential));
    }
    return save(list);
}

tl::expected<void, CredentialError> ApiCredentialStore::delete_credential(std::string_view id) {
    auto list = load();
    // Removes each entry with exactly this id. An unknown id is no error: the list is still saved
    // and the revision still moves.
    std::erase_if(list, [&](const auto& c) { return c.id == id; });
    return save(list);
}

std::optional<ExchangeCredential> ApiCredentialStore::find_for_exchange(std::string_view key_text) {
    const std::string key = lower_key(key_text);
    const auto list = load();
    for (const auto& credential : list) {
        // The text may be an id or an exchange name, and the first entry in stored order that fits
        // either one wins.
        if (platform::text::to_lower(credential.id) == key || platform::text::to_lower(credential.exchange) == key) {
            return credential;
        }
    }
    const auto group = exchange_id_aliases(key);
    // Aliases are tried only after the whole list had no direct match: "huobi" finds an "htx"
    // entry this way. A group of one holds just the key itself, which the loop has already tried.
    if (group.size() >= 2) return first_credential_in_alias_group(list, group);
    return std::nullopt;
}

std::vector<ExchangeCredential> ApiCredentialStore::for_exchange(std::string_view exchange) {
    const std::string key = lower_key(exchange);
    const auto list = load();
    auto own = credentials_for_exchange_id(list, key);
    // Direct matches shut the aliases out: with keys for binance and binanceusdm, asking for
    // "binance" returns the first alone. Only when there are none does the group count, so asking
    // for "okex" returns the okx entries. Unlike find_for_exchange, ids are not considered.
    if (!own.empty()) return own;
    const auto group = exchange_id_aliases(key);
    if (group.size() >= 2) return credentials_in_alias_group(list, group);
    return {};
}

tl::expected<std::string, CredentialError> ApiCredentialStore::encrypt_credentials(std::span<const std::uint8_t> plaintext) {
    auto key = key_.load_or_create();
    // Not the macro: binding would move the key out of its result and leave a copy the guard
    // below never zeroes.
    if (!key) return tl::unexpected(std::move(key).error());
    ZeroOnExit key_guard(*key);
    std::array<std::uint8_t, platform::crypto::kGcmNonceSize> nonce{};
    // A new random nonce is drawn for each save, because GCM loses its protection when one key
    // seals two messages under the same nonce. If the draw fails, nothing is sealed.
    if (auto drawn = platform::crypto::random_bytes(nonce); !drawn) {
        return tl::unexpected(CredentialError{"credential encryption failed", {drawn.error().message}});
    }
    auto sealed = platform::crypto::aes256gcm_seal(*key, nonce, plaintext, platform::crypto::as_bytes(kAssociatedData));
    if (!sealed) {
        if (sealed.error().kind == platform::crypto::Error::Kind::invalid_key_length) {
            return tl::unexpected(CredentialError{"invalid credential key length"});
        }
        return tl::unexpected(CredentialError{"credential encryption failed"});
    }
    // The nonce is no secret and travels in the envelope, since opening needs the same one. Both
    // byte fields are base64 because JSON strings cannot carry raw bytes.
    const Envelope envelope{
        .version = kEnvelopeVersion,
        .alg = std::string(kAlgorithm),
        .nonce = platform::crypto::base64_encode(nonce),
        .ciphertext = platform::crypto::base64_encode(*sealed),
    };
    return platform::json::to_text(envelope, platform::json::Style::pretty);
}

tl::expected<platform::crypto::Bytes, CredentialError> ApiCredentialStore::decrypt_credentials(std::string_view file_bytes) {
    // Takes the raw file text and repeats the envelope check, so it does not depend on the caller
    // having made it.
    ORVANE_TRY_BIND(auto envelope, Envelope::check(file_bytes));
    auto key = key_.load_or_create();
    // Not the macro, as in `encrypt_credentials`: the guard zeroes the key where it lies.
    if (!key) return tl::unexpected(std::move(key).error());
    // Every return below, the early ones included, leaves no copy of the key behind.
    ZeroOnExit key_guard(*key);
    auto nonce = platform::crypto::base64_decode(platform::text::trim(envelope.nonce));
    if (!nonce) {
        return tl::unexpected(CredentialError{"encrypted credential nonce is not valid base64", {nonce.error().message}});
    }
    // Checked before opening, so a cut or padded nonce gets its own message instead of the general
    // decryption failure.
    if (nonce->size() != platform::crypto::kGcmNonceSize) {
        return tl::unexpected(CredentialError{"encrypted credential nonce has the wrong length"});
    }
    auto payload = platform::crypto::base64_decode(platform::text::trim(envelope.ciphertext));
    if (!payload) {
        return tl::unexpected(CredentialError{"encrypted credential payload is not valid base64", {payload.error().message}});
    }
    auto opened = platform::crypto::aes256gcm_open(*key, *nonce, *payload, platform::crypto::as_bytes(kAssociatedData));
    if (!opened) {
        if (opened.error().kind == platform::crypto::Error::Kind::invalid_key_length) {
            return tl::unexpected(CredentialError{"invalid credential key length"});
        }
        // GCM authentication fails the same way for a wrong key, changed bytes or different
        // associated data, so one message has to cover them.
        return tl::unexpected(CredentialError{std::string(kDecryptionFailed)});
    }
    // The plaintext passes to the caller, who must wipe it; read_credentials does so with a guard.
    return std::move(*opened);
}

platform::runtime::JoinHandle<tl::expected<std::vector<ExchangeCredential>, std::string>> spawn_credential_change(
    std::shared_ptr<ApiCredentialStore> store, CredentialChange change) {
    // Keyring and file calls can block, so the change runs on a blocking worker and not on the
    // calling thread. The job owns a share of the store, which keeps it alive until the change is
    // done.
    return platform::runtime::spawn_blocking(
        platform::runtime::http_runtime(),
        [store = std::move(store), change = std::move(change)]() -> tl::expected<std::vector<ExchangeCredential>, std::string> {
            auto changed = change(*store);
            // Only the leading message is passed on; the causes that to_string would add are left
            // out.
            if (!changed) return tl::unexpected(changed.error().message);
            // The list is read back from disk, so the result shows what was stored, including any
            // other save that finished in between.
            return store->load();
        });
}

}  // namespace orvane::data
