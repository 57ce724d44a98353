// A one-line text keeps its layout from the last frame while its measures stay the same (a price
// whose digits change in a monospaced face), and is laid out anew when they change or when it
// wraps into rows, which follow its glyphs rather than its measures: frame after frame, every box
// lands where a window that draws the same texts at once puts it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "src/embedded_assets.hpp"

namespace platform::ui {
namespace {

std::unique_ptr<FontTextSystem> mono_font() {
    auto text = std::make_unique<FontTextSystem>(FontTextSystem::Options{.system_fonts = false});
    if (auto regular = orvane::EmbeddedAssets::get("JetBrainsMono/JetBrainsMonoNerdFont-Regular.ttf"))
        (void)text->add_fonts({regular->bytes});
    return text;
}

// Cells of texts in a column, each `width` wide, and a box below them that moves with their height.
struct Cells {
    std::vector<std::string> texts;
    float width = 0;
    AnyElement render(Window&, Context<Cells>&) {
        auto column = div().id("column").flex().flex_col().font_family("JetBrains Mono").text_size(px(12));
        for (std::size_t i = 0; i < texts.size(); ++i) column.child(div().id(ElementId("cell", i)).w(px(width)).child(texts[i]));
        column.child(div().id("below").h(px(10)));
        return into_any_element(std::move(column));
    }
};

struct Shown {
    std::vector<Bounds<Pixels>> cells;
    Bounds<Pixels> below;
};

Shown shown(TestAppContext& cx, WindowId window, std::size_t count) {
    Shown s;
    for (std::size_t i = 0; i < count; ++i) s.cells.push_back(cx.bounds_of(window, "cell-" + std::to_string(i)));
    s.below = cx.bounds_of(window, "below");
    return s;
}

// The same texts drawn by a window of their own, in its first frame.
Shown drawn_at_once(const std::vector<std::string>& texts, float width) {
    TestAppContext cx(mono_font());
    auto [window, view] = cx.open_window<Cells>({px(400), px(300)}, [&](Context<Cells>&) { return Cells{texts, width}; });
    cx.run_until_parked();
    return shown(cx, window, texts.size());
}

TEST(TextLayoutFrames, TextsChangedFrameAfterFrameLandWhereAFirstFramePutsThem) {
    // 7.2 px a character. "1 1 4444" and "333 4444" are of one width on one line, and their
    // longest word ends where it starts: a text's measures. A character and a half wide, the
    // first wraps into six rows and the second into seven.
    const float narrow = 7.2f * 1.5f;
    struct Case {
        const char* what;
        float width;
        std::vector<std::vector<std::string>> frames;
    };
    const Case cases[] = {
        {"digits that change, the width kept", 120, {{"64123.5", "12.25"}, {"64877.5", "98.25"}, {"64877.5", "98.75"}}},
        {"a number that grows and shrinks", 120, {{"1.5", "12.25"}, {"12345.5", "12.25"}, {"1.5", "12.25"}}},
        {"words that wrap into other rows, the one-line width kept",
         narrow,
         {{"1 1 4444", "7"}, {"333 4444", "7"}, {"1 1 4444", "7"}}},
        {"a text that starts to wrap and stops", narrow, {{"1 2", "7"}, {"1 2 3 4 5 6", "7"}, {"1 2", "7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestAppContext cx(mono_font());
        auto [window, view] = cx.open_window<Cells>({px(400), px(300)}, [&](Context<Cells>&) {
            return Cells{c.frames[0], c.width};
        });
        cx.run_until_parked();
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            if (f > 0) {
                view.update(cx.app(), [&](Cells& cells, Context<Cells>& vcx) {
                    cells.texts = c.frames[f];
                    vcx.notify();
                });
                cx.run_until_parked();
            }
            const Shown got = shown(cx, window, c.frames[f].size());
            const Shown want = drawn_at_once(c.frames[f], c.width);
            for (std::size_t i = 0; i < got.cells.size(); ++i) EXPECT_EQ(got.cells[i], want.cells[i]) << "cell " << i;
            EXPECT_EQ(got.below, want.below);
        }
    }
}

}  // namespace
}  // namespace platform::ui
