// The clipboard as the App sees it: empty, text, and an item another program left without text.
#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace platform::ui {
namespace {

TEST(Clipboard, ReadsWhatIsThereAndTellsTextApart) {
    struct Case {
        const char* name;
        std::optional<ClipboardItem> held;
        // Says whether the item carries text, not whether that text has length: an empty string
        // still counts as text, while an item whose text is nullopt does not.
        bool has_text;
    };
    const Case cases[] = {
        {"empty", std::nullopt, false},
        {"text", ClipboardItem{"BTC-USDT"}, true},
        {"empty text", ClipboardItem{""}, true},
        {"a picture", ClipboardItem{std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppContext cx;
        cx.platform().set_clipboard(c.held);
        // Compares optionals, so an empty clipboard must read back as nullopt and not as an item
        // without text.
        EXPECT_EQ(cx.app().read_from_clipboard(), c.held);
        EXPECT_EQ(cx.app().clipboard_has_text(), c.has_text);
    }
}

TEST(Clipboard, WritingTextReplacesAnItemWithoutText) {
    TestAppContext cx;
    cx.platform().set_clipboard(ClipboardItem{std::nullopt});
    cx.app().write_to_clipboard("orders/2026.json");
    auto item = cx.app().read_from_clipboard();
    // Stops the test on an empty clipboard, because the next check dereferences the item.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "orders/2026.json");
    EXPECT_TRUE(cx.app().clipboard_has_text());
}

}  // namespace
}  // namespace platform::ui
