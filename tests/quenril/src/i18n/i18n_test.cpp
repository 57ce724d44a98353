/*
 * Checks text lookup by locale and key: where it falls back, when it finds nothing, and how
 * translate() follows the process-wide current locale.
 */
#include "quenril/src/i18n.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

TEST(Translations, LookupWithFallbacks) {
    struct Case {
        const char* locale;
        const char* key;
        std::optional<std::string_view> text;
    };
    // Private-use endings are dropped, so "zh-HK-x-x" reads as "zh-HK". Otherwise the locale has
    // to match exactly: "zh-cn" and "zh_CN" get the English text. Keys are case-sensitive too.
    const Case cases[] = {
        {"en", "Dialog.ok", "OK"},
        {"en", "Settings.search_placeholder", "Search..."},
        {"it", "Dialog.ok", "OK"},
        {"it", "Dialog.cancel", "Annulla"},
        {"it", "Input.Copy", "Copy"},
        {"it", "Input.Replace All", "Replace All"},
        {"zh-CN", "Input.Paste", "粘贴"},
        {"zh-HK", "Input.Paste", "貼上"},
        {"zh-TW", "Dialog.ok", "OK"},
        {"zh-cn", "Dialog.ok", "OK"},
        {"zh_CN", "Dialog.ok", "OK"},
        {"zh-HK-x-x", "Dialog.ok", "確定"},
        {"en-x-priv", "Dialog.cancel", "Cancel"},
        {"", "Dialog.ok", "OK"},
        {"fr", "List.search_placeholder", "Search..."},
        {"en", "dialog.ok", std::nullopt},
        {"zh-CN", "Nope", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(i18n_lookup(c.locale, c.key), c.text) << c.locale << " " << c.key;
}

TEST(Translations, TranslateUsesTheCurrentLocale) {
    EXPECT_EQ(*current_locale(), "en");
    EXPECT_EQ(translate("Select.placeholder"), "Please select");
    // A key that is not found comes back as its own translation.
    EXPECT_EQ(translate("Dialog.OK"), "Dialog.OK");
    auto held = current_locale();
    set_locale("zh-CN");
    EXPECT_EQ(translate("Select.placeholder"), "请选择");
    EXPECT_EQ(*held, "en") << "a reader keeps the value it took";
    // The locale outlives the test, so it is put back for others that expect "en".
    set_locale("en");
}

}  // namespace
}  // namespace quenril
