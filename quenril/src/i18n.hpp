// The component library's own texts (dialog buttons, placeholders, the text input's menu) in
// four locales: "en", "it", "zh-CN" and "zh-HK". Widgets name a dotted key and ask for its text
// when they render.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenril {

// The text of `key` in `locale`: the locale itself, then the locale cut before each of its "-"
// from the right (a trailing "-x" removed as often as it recurs), then "en". The text lives as
// long as the process.
std::optional<std::string_view> i18n_lookup(std::string_view locale, std::string_view key);

// The text of `key` in the current locale, or the key itself when no locale has it.
std::string translate(std::string_view key);

// The current locale: "en" until set. Readers and writers may be on any thread.
std::shared_ptr<const std::string> current_locale();
void set_locale(std::string_view locale);

}  // namespace quenril
