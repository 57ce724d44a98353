// Driving a view by element id, as a trader's actions: find, click with modifiers, drag, wheel,
// the text of an element and an input method's composition; the harness's clock and window knobs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/element_input_handler.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

// The prefix order is fixed as ctrl, alt, shift, so a log entry does not depend on how the
// modifiers were given; with none of them held the result is empty.
std::string modifier_names(const Modifiers& m) {
    std::string out;
    if (m.control) out += "ctrl-";
    if (m.alt) out += "alt-";
    if (m.shift) out += "shift-";
    return out;
}

// An order ticket, 400 × 300: two buttons each with a "label" inside, a price line of two texts,
// a handle that reports where it is dragged, a 60 px book of ten 20 px rows that scrolls, and a
// note that takes an input method's text while focused.
struct Ticket {
    FocusHandle note_focus;
    std::vector<std::string> log;
    // UTF-8 text. The ranges beside it count UTF-16 units, so they must be converted before they
    // index this string.
    std::string note;
    // The composition still in progress; no value, rather than an empty range, means there is
    // none.
    std::optional<Utf16Range> marked;
    Utf16Range selection;

    std::optional<Utf16Range> selected_text_range(Window&, Context<Ticket>&) { return selection; }
    std::optional<Utf16Range> marked_text_range(Window&, Context<Ticket>&) { return marked; }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&, Window&, Context<Ticket>&) {
        return std::nullopt;
    }
    // Replaces range, or the selection when no range is given, and puts the caret after the new
    // text. marked is left as it was, so a caller that marks text sets it afterwards.
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view with, Window&, Context<Ticket>& cx) {
        const Utf16Range r = range.value_or(selection);
        // Both ends are turned into byte offsets of the old text before it changes. In a text of a
        // 3-byte and a 4-byte character, one and two UTF-16 units, the range 1..3 starts at byte 3
        // and has a length of 7 - 3 = 4.
        note.replace(byte_offset_for_utf16(note, r.start),
                     byte_offset_for_utf16(note, r.end) - byte_offset_for_utf16(note, r.start), with);
        selection = {r.start + utf16_length(with), r.start + utf16_length(with)};
        cx.notify();
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view with,
                                        std::optional<Utf16Range> selected, Window& w, Context<Ticket>& cx) {
        // Taken before the edit, because replace_text_in_range moves selection and r.start is
        // still needed for the mark.
        const Utf16Range r = range.value_or(selection);
        replace_text_in_range(r, with, w, cx);
        marked = Utf16Range{r.start, r.start + utf16_length(with)};
        // selected counts from the start of the new text: 1..3 in a composition placed at 5
        // selects 6..8. Without it the caret stays after the text.
        if (selected) selection = {r.start + selected->start, r.start + selected->end};
        log.push_back("marked " + std::to_string(marked->start) + ".." + std::to_string(marked->end) + " selected " +
                      std::to_string(selection.start) + ".." + std::to_string(selection.end));
    }
    void unmark_text(Window&, Context<Ticket>&) { marked.reset(); }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Bounds<Pixels>, Window&, Context<Ticket>&) { return std::nullopt; }
    std::optional<std::size_t> character_index_for_point(Point<Pixels>, Window&, Context<Ticket>&) { return std::nullopt; }

    // Both buttons hold a child with the id label, so it takes a longer path such as sell/label to
    // name one of them.
    AnyElement button(const char* id, const char* label, Context<Ticket>& cx) {
        return into_any_element(
            div()
                .id(id)
                .w(px(80))
                .h(px(24))
                .child(div().id("label").child(label))
                .on_click(cx.listener([id = std::string(id)](Ticket& t, const ClickEvent& e, Window&, Context<Ticket>&) {
                    // The modifiers are those of the press, not of the release; the press and
                    // release case relies on this.
                    t.log.push_back(modifier_names(e.mouse->down.modifiers) + "click " + id);
                })));
    }

    AnyElement render(Window&, Context<Ticket>& cx) {
        auto book = div().id("book").w(px(100)).h(px(60)).overflow_y_scroll();
        for (std::uint64_t i = 0; i < 10; ++i) book.child(div().id(ElementId("row", i)).h(px(20)).child("row"));
        auto self = *cx.entity();
        const FocusHandle focus = note_focus;
        return into_any_element(
            div()
                .id("ticket")
                .size_full()
                .flex()
                .flex_col()
                .on_mouse_move(cx.listener([](Ticket& t, const MouseMoveEvent& e, Window&, Context<Ticket>&) {
                    if (e.dragging())
                        t.log.push_back(modifier_names(e.modifiers) + "drag to " + std::to_string(int(e.position.x.value)));
                }))
                .child(div().flex().child(button("buy", "Buy", cx)).child(button("sell", "Sell", cx)))
                .child(div().id("price").flex().child("43 215.50").child("USDT"))
                .child(div().id("handle").size(px(20)))
                .child(std::move(book))
                .child(div()
                           .id("note")
                           .w(px(100))
                           .h(px(20))
                           .track_focus(focus)
                           .child(note)
                           .on_mouse_down(MouseButton::Left, cx.listener([](Ticket& t, const MouseDownEvent&, Window& w,
                                                                            Context<Ticket>&) { t.note_focus.focus(w); }))
                           .child(canvas([](Bounds<Pixels>, Window&, App&) {},
                                         [self, focus](Bounds<Pixels> b, Window& w, App& app) {
                                             // The handler is registered while painting, when the
                                             // bounds from layout are known. The focus handle ties
                                             // it to the note, so composed text arrives there
                                             // while the note has the focus.
                                             w.handle_input(focus,
                                                            std::make_shared<ElementInputHandler<Ticket>>(self, b, w, app));
                                         }))));
    }
};

// Members are destroyed in reverse order, so the entity goes before the context it was opened in;
// keep cx first.
struct Fixture {
    TestAppContext cx;
    WindowId window;
    Entity<Ticket> view;
    Fixture() {
        auto opened = cx.open_window<Ticket>({px(400), px(300)}, [](Context<Ticket>&) { return Ticket{}; });
        window = opened.first;
        view = opened.second;
    }
    const Ticket& ticket() { return view.read(cx.app()); }
};

TEST(SimulateOn, ATradersActionsByElementId) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> act;
        std::function<void(Fixture&)> check;
    };
    const std::vector<Case> cases = {
        {"a tail of the global id finds one element", [](Fixture&) {},
         [](Fixture& f) {
             EXPECT_EQ(f.cx.bounds_of(f.window, "sell"), (Bounds<Pixels>{{px(80), px(0)}, {px(80), px(24)}}));
             EXPECT_EQ(f.cx.bounds_of(f.window, "ticket/sell/label").origin, (Point<Pixels>{px(80), px(0)}));
         }},
        {"a click carries its modifiers",
         [](Fixture& f) { f.cx.simulate_click_on(f.window, "sell", Modifiers{.control = true, .shift = true}); },
         [](Fixture& f) { EXPECT_EQ(f.ticket().log, std::vector<std::string>{"ctrl-shift-click sell"}); }},
        {"a press and release on the element click it",
         [](Fixture& f) {
             // The press lands on the label, a child, and the button still gets the click. Alt is
             // held only at the release, so the log has no alt- prefix.
             f.cx.simulate_mouse_down_on(f.window, "buy/label");
             f.cx.simulate_mouse_up_on(f.window, "buy/label", Modifiers{.alt = true});
         },
         [](Fixture& f) { EXPECT_EQ(f.ticket().log, std::vector<std::string>{"click buy"}); }},
        {"a drag goes half way, then to the point",
         [](Fixture& f) {
             // The 20 px handle starts at x = 0, so its centre is 10; half way to 210 is (10 +
             // 210) / 2 = 110.
             f.cx.simulate_drag_on(f.window, "handle", {px(210), px(60)}, Modifiers{.alt = true});
         },
         [](Fixture& f) {
             EXPECT_EQ(f.ticket().log, (std::vector<std::string>{"alt-drag to 110", "alt-drag to 210"}));
         }},
        {"the wheel scrolls the element under the pointer",
         [](Fixture& f) {
             // Row 2 starts 40 px into the book, and 40 - 25 leaves it 15 px below the book's top.
             f.cx.simulate_scroll_on(f.window, "book", ScrollDelta{ScrollDelta::Unit::Pixels, {0.0f, -25.0f}});
         },
         [](Fixture& f) {
             EXPECT_FLOAT_EQ((f.cx.bounds_of(f.window, "row-2").origin.y - f.cx.bounds_of(f.window, "book").origin.y).value,
                             15.0f);
         }},
        {"texts inside an element, in paint order", [](Fixture&) {},
         [](Fixture& f) {
             EXPECT_EQ(f.cx.text_of(f.window, "price"), "43 215.50 USDT");
             EXPECT_EQ(f.cx.text_of(f.window, "buy"), "Buy");
         }},
        {"a composition is marked in the focused input",
         [](Fixture& f) {
             // The click gives the note the focus, which the composition needs to reach it.
             f.cx.simulate_click_on(f.window, "note");
             // Seven bytes but three UTF-16 units: the mark is 0..3, and 1..3 selects the second
             // character, which takes two units.
             f.cx.simulate_composition(f.window, "\xE6\x97\xA5\xF0\x9F\x98\x80", Utf16Range{1, 3});
         },
         [](Fixture& f) {
             EXPECT_EQ(f.ticket().log, std::vector<std::string>{"marked 0..3 selected 1..3"});
             EXPECT_EQ(f.cx.text_of(f.window, "note"), "\xE6\x97\xA5\xF0\x9F\x98\x80");
         }},
        {"an empty composition cancels it",
         [](Fixture& f) {
             f.cx.simulate_click_on(f.window, "note");
             f.cx.simulate_composition(f.window, "ni");
             f.cx.simulate_composition(f.window, "");
         },
         [](Fixture& f) {
             EXPECT_EQ(f.ticket().note, "");
             EXPECT_FALSE(f.ticket().marked);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case, so that logs, scrolling and focus do not carry over.
        Fixture f;
        c.act(f);
        c.check(f);
    }
}

TEST(SimulateOnDeathTest, AnAmbiguousOrMissingIdListsTheCandidates) {
    // The threadsafe style starts the test program anew for each death check instead of continuing
    // straight from a fork, and the child runs this test up to that check with a fixture of its
    // own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fixture f;
    EXPECT_DEATH(f.cx.bounds_of(f.window, "label"),
                 "more than one element with an id ending in \"label\".*\n  ticket/buy/label\n  ticket/sell/label");
    EXPECT_DEATH(f.cx.bounds_of(f.window, "cancel"), "no element .*\"cancel\".*\n  ticket\n  ticket/buy\n");
    // Scrolled out of the book's 60 px: laid out, not visible, so not clickable.
    EXPECT_DEATH(f.cx.simulate_click_on(f.window, "row-5"), "clipped out of sight");
}

TEST(TestPlatform, TheWallClockIsTheVirtualClockFromASettableEpoch) {
    TestAppContext cx;
    // The set time is a base to which the virtual clock's progress is added, so 1500 ms later it
    // reads exactly 1500 more, however long the test really took.
    cx.set_wall_clock_ms(1'765'000'000'000);
    cx.advance_clock(std::chrono::milliseconds(1500));
    EXPECT_EQ(cx.app().wall_clock_ms(), 1'765'000'001'500);
}

TEST(TestPlatform, WindowOptionsAndScaleReachTheWindow) {
    TestAppContext cx;
    WindowOptions options;
    options.bounds = Bounds<Pixels>{{}, {px(300), px(200)}};
    options.min_size = Size<Pixels>{px(200), px(150)};
    options.decorations = WindowDecorations::Server;
    options.kind = WindowKind::PopUp;
    auto [window, view] = cx.open_window<Ticket>(options, [](Context<Ticket>&) { return Ticket{}; });
    TestPlatformWindow& pw = cx.platform_window(window);
    EXPECT_EQ(pw.options().decorations, WindowDecorations::Server);
    EXPECT_EQ(pw.options().kind, WindowKind::PopUp);
    // The minimum applies to each axis by itself: a width of 100 is raised to 200, while the
    // height of 400 is kept.
    pw.resize({px(100), px(400)});
    EXPECT_EQ(cx.window(window).viewport_size(), (Size<Pixels>{px(200), px(400)}));
    // Read before the scale changes, so the last check shows that the change itself draws a new
    // frame.
    const std::uint64_t frames = cx.frame_count(window);
    cx.set_scale_factor(window, 1.5f);
    EXPECT_EQ(cx.window(window).scale_factor(), 1.5f);
    EXPECT_GT(cx.frame_count(window), frames);
}

}  // namespace
