/*
 * Keeps a map from language name to grammar and query texts behind one mutex, seeded on request
 * with a JSON entry. A lookup hands back a copy made under the lock, so a caller's entry stays
 * usable even when another thread replaces the stored one.
 */
#include "quenril/src/highlighter/registry.hpp"

#include "platform/markup/tree_sitter.hpp"

namespace quenril {

namespace {

// A pair's key is itself a string, so it matches both `(string)` and `(pair key: ...)` and yields
// two captures over the same bytes.
constexpr std::string_view kJsonHighlights =
    "(comment) @comment\r\n\r\n"
    "(string) @string\r\n\r\n"
    "(escape_sequence) @string.escape\r\n\r\n"
    "(number) @number\r\n\r\n"
    "(pair key: (string) @property)\r\n\r\n"
    "[\r\n  (true)\r\n  (false)\r\n] @boolean\r\n\r\n"
    "(null) @constant.builtin\r\n\r\n"
    "[\r\n  \",\"\r\n  \":\"\r\n  \"{\"\r\n  \"}\"\r\n  \"[\"\r\n  \"]\"\r\n] @punctuation";

}  // namespace

std::string_view json_highlights_query() { return kJsonHighlights; }

LanguageRegistry& LanguageRegistry::global() {
    static LanguageRegistry registry;
    return registry;
}

LanguageRegistry::LanguageRegistry(bool with_builtin_languages) {
    if (!with_builtin_languages) return;
    LanguageConfig json;
    json.name = "json";
    json.language = platform::markup::json_language();
    json.highlights = std::string(kJsonHighlights);
    languages_.emplace(json.name, std::move(json));
}

std::optional<LanguageConfig> LanguageRegistry::language(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto found = languages_.find(name);
    if (found == languages_.end()) found = languages_.find(std::string_view("json"));
    if (found == languages_.end()) return std::nullopt;
    return found->second;
}

void LanguageRegistry::register_language(LanguageConfig config) {
    std::lock_guard lock(mutex_);
    // The key gets its own copy so that the stored entry keeps its name as well.
    std::string name = config.name;
    languages_.insert_or_assign(std::move(name), std::move(config));
}

}  // namespace quenril
