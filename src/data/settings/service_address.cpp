/*
 * Chooses the service address by trying sources in order of precedence and passing each candidate
 * through normalize_api_base_url; a rejected candidate does not stop the search, the next source
 * is tried. The only state kept here is the process-wide override, guarded by its own mutex. The
 * REST lookup puts one more variable in front and otherwise follows the same chain.
 */
#include "src/data/settings/service_address.hpp"

#include "platform/net/url.hpp"
#include "platform/os/environment.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/settings/settings_files.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace orvane::data {

namespace {

struct Override {
    std::shared_mutex mutex;
    std::optional<std::string> origin;
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
Override& override_slot() {
    static Override slot;
    return slot;
}

using platform::text::ascii_lower;

bool is_maker_web_host(std::string_view host) {
    const std::string lowered = ascii_lower(std::string(host));
    return lowered == kMakerWebHost || lowered == "www." + std::string(kMakerWebHost);
}

}  // namespace

std::optional<std::string> normalize_api_base_url(std::string_view text) {
    // White space goes first, so that a text ending in "/ " still has its slash at the end when
    // the slashes are trimmed.
    const std::string_view trimmed = platform::net::trim_trailing_slashes(platform::text::trim(text));
    if (trimmed.empty()) return std::nullopt;
    auto parsed = platform::net::parse_url(trimmed);
    if (!parsed) return std::nullopt;
    if (parsed->scheme != "http" && parsed->scheme != "https") return std::nullopt;
    // The scheme must be written out: "host:8080" is no address of ours.
    const std::string lowered = ascii_lower(std::string(trimmed));
    if (!lowered.starts_with("http://") && !lowered.starts_with("https://")) return std::nullopt;
    if (parsed->host.empty() || is_maker_web_host(parsed->host)) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> service_address_problem(std::string_view text) {
    if (platform::text::trim(text).empty() || normalize_api_base_url(text)) return std::nullopt;
    const std::string_view trimmed = platform::net::trim_trailing_slashes(platform::text::trim(text));
    if (auto parsed = platform::net::parse_url(trimmed); parsed && is_maker_web_host(parsed->host))
        return fmt::format("Not saved: {} is the web site, not the API service.", parsed->host);
    return std::string("Not saved: enter a full address starting with http:// or https://.");
}

std::string resolve_api_base_url() {
    if (auto origin = api_base_override()) {
        if (auto accepted = normalize_api_base_url(*origin)) return *accepted;
    }
    if (auto env = platform::os::env_text("ORVANE_API_URL")) {
        if (auto accepted = normalize_api_base_url(*env)) return *accepted;
    }
    for (SettingsFile file : {SettingsFile::cloud, SettingsFile::guest, SettingsFile::local}) {
        auto record = load_settings_file(file);
        if (!record || !record->serverUrl) continue;
        if (auto accepted = normalize_api_base_url(*record->serverUrl)) return *accepted;
    }
    // Callers must expect an empty string here; signed_in_service_origin is what replaces it with
    // the built-in origin.
    return {};
}

std::string signed_in_service_origin(std::string_view configured) {
    if (auto accepted = normalize_api_base_url(configured)) return *accepted;
    return std::string(kDefaultServiceOrigin);
}

std::string resolve_rest_base_url() {
    if (auto env = platform::os::env_text("ORVANE_REST_URL")) {
        if (auto accepted = normalize_api_base_url(*env)) return *accepted;
    }
    return resolve_api_base_url();
}

std::optional<std::string> api_base_override() {
    auto& slot = override_slot();
    std::shared_lock lock(slot.mutex);
    // The copy is made while the lock is held, so the caller's string is unaffected by a later set
    // or reset.
    return slot.origin;
}

void set_api_base_override(std::string origin) {
    auto& slot = override_slot();
    std::unique_lock lock(slot.mutex);
    // Stored without a check; resolve_api_base_url tests it at each read and passes over an
    // unusable one.
    slot.origin = std::move(origin);
}

void reset_api_base_override_for_tests() {
    auto& slot = override_slot();
    std::unique_lock lock(slot.mutex);
    slot.origin.reset();
}

}  // namespace orvane::data
