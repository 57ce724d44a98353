/*
 * Lays out small element trees in a 200x100 window of the test platform and compares the painted
 * scene, dumped as text, with the expected lines. Each case supplies a builder; dump_of wraps it
 * in a view, opens a window on it and returns the dump. Quads are listed by their top left corner
 * and size, texts by their left edge and baseline. The comparison is exact, so a change to the
 * dump format breaks the cases as well as a change in layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;

// A view drawing whatever element its builder makes.
struct Built {
    std::function<AnyElement()> build;
    AnyElement render(Window&, Context<Built>&) { return build(); }
};

// Makes a new app context for each call, so no case sees another's windows or entities. The view
// gets its own copy of the builder.
std::string dump_of(std::function<AnyElement()> build) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Built>({px(200), px(100)}, [&](Context<Built>&) { return Built{build}; });
    return cx.scene_dump(window);
}

// Fixed advance: 8 px per character at 16 px; a line is 19.2 px with its baseline at 14.4.
// A centred item is as wide as its text, not as wide as the container.
TEST(Alignment, CentredItemsTakeTheirFitContentWidth) {
    struct Case {
        const char* name;
        std::function<AnyElement()> build;
        const char* expected;
    };
    const Case cases[] = {
        {"column, text in block boxes",
         [] {
             // "abcd" is 4 x 8 = 32 px wide, so it starts at (200 - 32) / 2 = 84. The two lines
             // are 38.4 px high together and start at (100 - 38.4) / 2 = 30.8, which puts the
             // first baseline at 45.2.
             return into_any_element(div()
                                         .size_full()
                                         .flex()
                                         .flex_col()
                                         .items_center()
                                         .justify_center()
                                         .child(div().bg(rgb(0x112233)).child("abcd"))
                                         .child(div().bg(rgb(0x445566)).child("ab")));
         },
         "quad (84, 30.8, 32x19.2) bg #112233\n"
         "text (84, 45.2) \"abcd\" 16px #000000\n"
         "quad (92, 50, 16x19.2) bg #445566\n"
         "text (92, 64.4) \"ab\" 16px #000000\n"},
        {"column, bare texts",
         [] {
             // Texts that are flex items themselves must land where the boxed ones above do.
             return into_any_element(
                 div().size_full().flex().flex_col().items_center().justify_center().child("abcd").child("ab"));
         },
         "text (84, 45.2) \"abcd\" 16px #000000\n"
         "text (92, 64.4) \"ab\" 16px #000000\n"},
        {"column, padded block box and a nested block",
         [] {
             // Padding widens the box to 32 + 2 x 4 = 40 px, so it starts at 80 and its text at
             // 84.
             return into_any_element(div().size_full().flex().flex_col().items_center().justify_center().child(
                 div().p_x(px(4)).bg(rgb(0x112233)).child(div().child("abcd"))));
         },
         "quad (80, 40.4, 40x19.2) bg #112233\n"
         "text (84, 54.8) \"abcd\" 16px #000000\n"},
        {"column, text wider than the container wraps at its width",
         [] {
             // Nine characters need 72 px but the column has 60, so the text breaks after the
             // space, which stays on the first line. The box takes the full 60 px and two lines of
             // height.
             return into_any_element(div().w(px(60)).h_full().flex().flex_col().items_center().justify_center().child(
                 div().bg(rgb(0x112233)).child("abcd efgh")));
         },
         "quad (0, 30.8, 60x38.4) bg #112233\n"
         "text (0, 45.2) \"abcd \" 16px #000000\n"
         "text (0, 64.4) \"efgh\" 16px #000000\n"},
        {"column, stretch still fills",
         [] { return into_any_element(div().size_full().flex().flex_col().child(div().bg(rgb(0x112233)).child("ab"))); },
         "quad (0, 0, 200x19.2) bg #112233\n"
         "text (0, 14.4) \"ab\" 16px #000000\n"},
        {"row, justify and align centre",
         [] {
             // The items share the main axis: 32 + 16 = 48 px start at (200 - 48) / 2 = 76, and
             // the second follows at 108. Each is centred in height on its own, at (100 - 19.2) /
             // 2 = 40.4.
             return into_any_element(div()
                                         .size_full()
                                         .flex()
                                         .flex_row()
                                         .items_center()
                                         .justify_center()
                                         .child(div().bg(rgb(0x112233)).child("abcd"))
                                         .child(div().bg(rgb(0x445566)).child("ab")));
         },
         "quad (76, 40.4, 32x19.2) bg #112233\n"
         "text (76, 54.8) \"abcd\" 16px #000000\n"
         "quad (108, 40.4, 16x19.2) bg #445566\n"
         "text (108, 54.8) \"ab\" 16px #000000\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dump_of(c.build), c.expected) << c.name;
}

}  // namespace
