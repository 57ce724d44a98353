// The languages the highlighter can use: one process-wide registry holding "json" only.
// Any name the registry lacks is served with the "json" entry.
#pragma once

#include <tree_sitter/api.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

struct LanguageConfig {
    std::string name;
    const TSLanguage* language = nullptr;
    std::string highlights;
    std::string injections;
    std::string locals;
    std::vector<std::string> injection_languages;
};

// Thread-safe: every lookup holds the lock only while it finds and copies the entry.
class LanguageRegistry {
public:
    // The process-wide registry, built at its first use with the "json" entry.
    static LanguageRegistry& global();

    // A registry with the built-in "json" entry, or an empty one.
    explicit LanguageRegistry(bool with_builtin_languages = true);

    // The entry of that name, else the "json" entry, else nothing.
    std::optional<LanguageConfig> language(std::string_view name) const;

    // Adds or replaces an entry. The program itself registers nothing beyond "json"; tests use
    // this to build registries with other grammars and queries.
    void register_language(LanguageConfig config);

private:
    mutable std::mutex mutex_;
    std::map<std::string, LanguageConfig, std::less<>> languages_;
};

// The highlights query of the built-in "json" entry.
std::string_view json_highlights_query();

}  // namespace quenril
