// Isolated views: a notify that reaches only one of them draws it alone, and the window is then
// what a whole frame would draw: the same scene, the rest's listeners, hover, focus, keys and
// keyed state.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

struct Nudge : ActionBase<Nudge> {
    static constexpr std::string_view kName = "isolated::Nudge";
};
struct BoardKey : ActionBase<BoardKey> {
    static constexpr std::string_view kName = "isolated::BoardKey";
};
struct FooterKey : ActionBase<FooterKey> {
    static constexpr std::string_view kName = "isolated::FooterKey";
};

// What one panel alone reads.
struct Clock {
    int second = 0;
};
// What a panel and the board both read.
struct Shared {
    int value = 0;
};

struct ViewLog {
    std::vector<std::string> lines;
    std::vector<std::string> presses;  // from listeners too large to live inside their function
    std::vector<std::string> hovers;
    int next_frame_runs = 0;
};

// A view of its own inside a panel, not isolated: its notify draws the panel around it alone.
struct Badge {
    int count = 0;
    AnyElement render(Window&, Context<Badge>&) {
        return into_any_element(div().id("badge").h(px(10)).child(fmt::format("badge {}", count)));
    }
};

// A panel that shows its clock, counts its clicks, keeps keyed state and can defer a draw.
struct Ticker {
    std::string name;
    Entity<Clock> clock;
    Entity<Shared> shared;
    std::shared_ptr<ViewLog> log;
    FocusHandle focus;
    std::optional<Entity<Badge>> badge;
    bool reads_shared = false;
    bool extra = true;
    bool menu = false;
    bool line_per_second = false;  // its line's id follows the clock, as a tape's rows follow its trades
    int clicks = 0;
    int states_made = 0;  // how often its keyed state was made: the number it shows stays while it lives

    AnyElement render(Window& window, Context<Ticker>& cx) {
        const int second = clock.read(cx).second;
        std::string line = fmt::format("{} t={} clicks={}", name, second, clicks);
        if (reads_shared) line += fmt::format(" shared={}", shared.read(cx).value);
        Div root =
            div()
                .id(ElementId(name))
                .size_full()
                .flex()
                .flex_col()
                .child(line_per_second ? div()
                                             .id(ElementId(fmt::format("line-{}", second)))
                                             .h(px(20))
                                             .hover(StyleRefinement{}.bg(rgb(0x00ff00)))
                                             .child(line)
                                       : div().id("line").h(px(20)).child(line))
                .child(div()
                           .id("button")
                           .h(px(20))
                           .bg(rgb(0x333333))
                           .hover(StyleRefinement{}.bg(rgb(0x00ff00)))
                           .on_mouse_down(MouseButton::Left,
                                          [log = log, name = name](const MouseDownEvent&, Window&, App&) {
                                              log->presses.push_back(name + " press");
                                          })
                           .on_click(cx.listener([](Ticker& t, const ClickEvent&, Window&, Context<Ticker>& c) {
                               ++t.clicks;
                               t.log->lines.push_back(t.name + " click");
                               c.notify();
                           }))
                           .child("press"))
                .child(div().id("keys").h(px(10)).track_focus(focus).key_context("Ticker").on_action<Nudge>(cx.listener(
                    [](Ticker& t, const Nudge&, Window&, Context<Ticker>&) { t.log->lines.push_back(t.name + " nudge"); })));
        if (badge) {
            Div with = std::move(root).child(AnyView(*badge));
            root = std::move(with);
        }
        if (extra) {
            auto kept = window.use_state<int>(ElementId("extra"), [&] { return ++states_made; });
            Div with = std::move(root).child(
                div()
                    .id("extra")
                    .h(px(10))
                    .on_hover(cx.listener([](Ticker& t, const bool& hovered, Window&, Context<Ticker>&) {
                        t.log->hovers.push_back(t.name + (hovered ? " extra enter" : " extra leave"));
                    }))
                    .child(fmt::format("extra #{}", *kept)));
            root = std::move(with);
        }
        if (menu) {
            Div with = std::move(root).child(deferred(div().id("menu").w(px(40)).h(px(40)).bg(rgb(0xff0000))).priority(1));
            root = std::move(with);
        }
        return into_any_element(std::move(root));
    }
};

// Two isolated tickers between a header and a footer of its own.
struct TickerBoard {
    Entity<Ticker> left, right;
    Entity<Shared> shared;
    std::shared_ptr<ViewLog> log;
    FocusHandle footer_focus;
    int clicks = 0;
    int states_made = 0;

    AnyElement render(Window& window, Context<TickerBoard>& cx) {
        const int state = *window.use_state<int>(ElementId("board-state"), [&] { return ++states_made; });
        auto button = [&](const char* id) {
            return div()
                .id(id)
                .h(px(20))
                .hover(StyleRefinement{}.bg(rgb(0x0000ff)))
                .on_mouse_down(MouseButton::Left,
                               [log = log, id = std::string(id)](const MouseDownEvent&, Window&, App&) {
                                   log->presses.push_back(id + " press");
                               })
                .on_click(cx.listener([id = std::string(id)](TickerBoard& b, const ClickEvent&, Window&, Context<TickerBoard>&) {
                    b.log->lines.push_back(id + " click");
                }))
                .child(fmt::format("{} shared={} state #{}", id, shared.read(cx).value, state));
        };
        // Work for the next frame, asked for by every paint, as a text input does.
        auto next_frame_work = canvas([](Bounds<Pixels>, Window&, App&) {},
                                      [log = log](Bounds<Pixels>, Window& w, App&) {
                                          w.on_next_frame([log](Window&, App&) { ++log->next_frame_runs; });
                                      })
                                   .size_full();
        return into_any_element(
            div()
                .id("board")
                .size_full()
                .flex()
                .flex_col()
                .key_context("Board")
                .on_action<BoardKey>(cx.listener(
                    [](TickerBoard& b, const BoardKey&, Window&, Context<TickerBoard>&) { b.log->lines.push_back("board key"); }))
                .child(button("header"))
                .child(div()
                           .flex()
                           .flex_row()
                           .flex_1()
                           .child(div().id("left-box").flex_1().child(isolated(left, StyleRefinement{}.size_full())))
                           .child(div().id("right-box").flex_1().child(isolated(right, StyleRefinement{}.size_full()))))
                .child(button("footer"))
                .child(div().key_context("Footer").child(
                    div()
                        .id("footer-keys")
                        .h(px(4))
                        .track_focus(footer_focus)
                        .on_action<FooterKey>(cx.listener([](TickerBoard& b, const FooterKey&, Window&, Context<TickerBoard>&) {
                            b.log->lines.push_back("footer key");
                        }))
                        .child(std::move(next_frame_work)))));
    }
};

class IsolatedViewTest : public ::testing::Test {
public:  // the case tables act through it
    void SetUp() override {
        std::vector<KeyBinding> bindings;
        bindings.push_back(KeyBinding::make("n", Nudge{}, "Ticker"));
        bindings.push_back(KeyBinding::make("b", BoardKey{}, "Board"));
        bindings.push_back(KeyBinding::make("f", FooterKey{}, "Footer"));
        cx.app().keymap().add_bindings(std::move(bindings));
        auto [w, b] = cx.open_window<TickerBoard>({px(400), px(200)}, [&](Context<TickerBoard>& c) {
            auto shared = c.new_entity<Shared>([](Context<Shared>&) { return Shared{}; });
            auto ticker = [&](std::string name) {
                auto clock = c.new_entity<Clock>([](Context<Clock>&) { return Clock{}; });
                return c.new_entity<Ticker>([&](Context<Ticker>&) { return Ticker{std::move(name), clock, shared, log, {}}; });
            };
            return TickerBoard{ticker("left"), ticker("right"), shared, log};
        });
        window = w;
        board = b;
    }

    Window& win() { return cx.window(window); }
    const TickerBoard& read_board() { return board->read(cx.app()); }
    Entity<Ticker> ticker(bool left_one) { return left_one ? read_board().left : read_board().right; }
    void tick(bool left_one) {
        ticker(left_one).read(cx.app()).clock.update(cx.app(), [](Clock& c, Context<Clock>& ccx) {
            ++c.second;
            ccx.notify();
        });
        cx.run_until_parked();
    }
    template <typename F>
    void update_ticker(bool left_one, F&& f) {
        ticker(left_one).update(cx.app(), [&](Ticker& t, Context<Ticker>& tcx) {
            f(t);
            tcx.notify();
        });
        cx.run_until_parked();
    }
    // The scene and the records of its elements (their bounds and the primitives they painted).
    std::string picture() {
        std::string out = cx.scene_dump(window);
        const Scene& scene = cx.scene(window);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            const PaintedElement& e = scene.elements()[i];
            out +=
                fmt::format("{} ({}, {}, {}x{}) {}-{}\n", scene.element_path(i), e.bounds.origin.x.value, e.bounds.origin.y.value,
                            e.bounds.size.width.value, e.bounds.size.height.value, e.primitives_begin, e.primitives_end);
        }
        return out;
    }
    // The picture a whole frame draws now; the window then shows that frame.
    std::string whole_frame() {
        win().refresh();
        cx.run_until_parked();
        return picture();
    }

    TestAppContext cx;
    std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
    WindowId window{};
    std::optional<Entity<TickerBoard>> board;
};

// What is drawn alone and what whole, and that each frame drawn alone shows what a whole frame
// shows: the first and the last panel, in turn, so the records after and before one move on.
TEST_F(IsolatedViewTest, APanelsOwnNotifyDrawsItAloneAndTheSceneIsAWholeFramesScene) {
    struct Case {
        const char* what;
        std::function<void(IsolatedViewTest&)> act;
        bool alone;
    };
    const Case cases[] = {
        {"the left clock ticks", [](IsolatedViewTest& t) { t.tick(true); }, true},
        {"the right clock ticks", [](IsolatedViewTest& t) { t.tick(false); }, true},
        {"the left panel grows a line",
         [](IsolatedViewTest& t) { t.update_ticker(true, [](Ticker& k) { k.reads_shared = true; }); }, true},
        {"the right clock again", [](IsolatedViewTest& t) { t.tick(false); }, true},
        {"the left panel loses an element",
         [](IsolatedViewTest& t) { t.update_ticker(true, [](Ticker& k) { k.extra = false; }); }, true},
        {"so the right one's records move back", [](IsolatedViewTest& t) { t.tick(false); }, true},
        {"the right panel loses one too", [](IsolatedViewTest& t) { t.update_ticker(false, [](Ticker& k) { k.extra = false; }); },
         true},
        {"the left one's before it stay", [](IsolatedViewTest& t) { t.tick(true); }, true},
        {"and both grow them back",
         [](IsolatedViewTest& t) {
             t.update_ticker(true, [](Ticker& k) { k.extra = true; });
             t.update_ticker(false, [](Ticker& k) { k.extra = true; });
         },
         true},
        {"what the left panel and the board read",
         [](IsolatedViewTest& t) {
             t.read_board().shared.update(t.cx.app(), [](Shared& s, Context<Shared>& scx) {
                 ++s.value;
                 scx.notify();
             });
             t.cx.run_until_parked();
         },
         false},
        {"both clocks at once",
         [](IsolatedViewTest& t) {
             for (bool left_one : {true, false})
                 t.ticker(left_one).read(t.cx.app()).clock.update(t.cx.app(), [](Clock& c, Context<Clock>& ccx) {
                     ++c.second;
                     ccx.notify();
                 });
             t.cx.run_until_parked();
         },
         true},
        {"the board itself",
         [](IsolatedViewTest& t) {
             t.board->update(t.cx.app(), [](TickerBoard& b, Context<TickerBoard>& bcx) {
                 ++b.clicks;
                 bcx.notify();
             });
             t.cx.run_until_parked();
         },
         false},
        {"a refresh",
         [](IsolatedViewTest& t) {
             t.win().refresh();
             t.cx.run_until_parked();
         },
         false},
        {"the left clock after all that", [](IsolatedViewTest& t) { t.tick(true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto alone_before = win().frames_drawn_alone();
        const auto frames_before = win().frame_count();
        c.act(*this);
        const auto frames = win().frame_count() - frames_before;
        EXPECT_EQ(win().frames_drawn_alone() - alone_before, c.alone ? frames : 0u);
        EXPECT_GE(frames, 1u);
        const std::string drawn = picture();
        EXPECT_EQ(drawn, whole_frame());
    }
    EXPECT_EQ(cx.text_of(window, "left/line"), "left t=4 clicks=0 shared=1");
    EXPECT_EQ(cx.text_of(window, "right/line"), "right t=4 clicks=0");
}

// After a frame drawn alone, before any other: presses reach the rest's listeners (moved over from
// the frame before) and the panel's own (drawn anew), hover shows, and the rest's keyed state and
// next-frame work are there.
TEST_F(IsolatedViewTest, TheRestOfTheWindowKeepsItsListenersAndWork) {
    for (const char* target : {"footer", "header", "right/button", "left/button"}) {
        SCOPED_TRACE(target);
        log->lines.clear();
        const Point<Pixels> at = cx.center_of(window, target);
        cx.simulate_mouse_move(window, at);
        const auto alone_before = win().frames_drawn_alone();
        const auto frames_before = win().frame_count();
        tick(false);
        // That frame alone: the pointer hovers what it hovered, nothing asked for a whole one.
        ASSERT_EQ(win().frames_drawn_alone(), alone_before + 1);
        ASSERT_EQ(win().frame_count(), frames_before + 1);
        cx.simulate_mouse_down(window, at);
        cx.simulate_mouse_up(window, at);
        const std::string name(target);
        const std::string expected =
            name.find('/') != std::string::npos ? name.substr(0, name.find('/')) + " click" : name + " click";
        EXPECT_EQ(log->lines, std::vector<std::string>{expected});
    }
    // Hovered while the right panel draws alone: the left button keeps its hover look.
    cx.simulate_mouse_move(window, cx.center_of(window, "left/button"));
    const auto frames_before = win().frame_count();
    tick(false);
    EXPECT_EQ(win().frame_count(), frames_before + 1);
    EXPECT_NE(cx.scene_dump(window).find("#00ff00"), std::string::npos);

    // The next-frame work the board's last whole frame asked for waits for the next whole frame.
    const int runs = log->next_frame_runs;
    tick(true);
    tick(false);
    EXPECT_EQ(log->next_frame_runs, runs);
    whole_frame();
    EXPECT_EQ(log->next_frame_runs, runs + 1);
}

// Frames drawn alone one after another hand the rest's listeners on each time, the window's two
// frames taking turns: they still answer as they did.
TEST_F(IsolatedViewTest, ListenersStayThroughManyFramesDrawnAlone) {
    const auto alone_before = win().frames_drawn_alone();
    for (int i = 0; i < 5; ++i) tick(i % 2 == 0);
    ASSERT_EQ(win().frames_drawn_alone(), alone_before + 5);
    for (const char* target : {"footer", "header", "left/button"}) {
        SCOPED_TRACE(target);
        log->lines.clear();
        log->presses.clear();
        const Point<Pixels> at = cx.center_of(window, target);
        cx.simulate_mouse_down(window, at);
        cx.simulate_mouse_up(window, at);
        const std::string name = std::string(target) == "left/button" ? "left" : target;
        EXPECT_EQ(log->lines, std::vector<std::string>{name + " click"});
        EXPECT_EQ(log->presses, std::vector<std::string>{name + " press"});
        tick(false);
        tick(true);
    }
}

// Both panels notified at once draw alone one after the other in one window frame; ids that the
// second one's new draw no longer has are given back, however many frames run so: the window
// boxes no more ids after many such frames than after the first few.
TEST_F(IsolatedViewTest, IdsGoneFromViewsDrawnAloneInOneFrameAreGivenBack) {
    for (bool left_one : {true, false}) update_ticker(left_one, [](Ticker& t) { t.line_per_second = true; });
    auto tick_both = [&] {
        for (bool left_one : {true, false})
            ticker(left_one).read(cx.app()).clock.update(cx.app(), [](Clock& c, Context<Clock>& ccx) {
                ++c.second;
                ccx.notify();
            });
        cx.run_until_parked();
    };
    for (int i = 0; i < 3; ++i) tick_both();
    const std::size_t made = win().kept_ids_made();
    const auto alone_before = win().frames_drawn_alone();
    const auto frames_before = win().frame_count();
    for (int i = 0; i < 200; ++i) tick_both();
    ASSERT_EQ(win().frames_drawn_alone() - alone_before, 200u);
    ASSERT_EQ(win().frame_count() - frames_before, 200u);
    EXPECT_EQ(win().kept_ids_made(), made);
    EXPECT_EQ(picture(), whole_frame());
    EXPECT_EQ(cx.text_of(window, "left/line-203"), "left t=203 clicks=0");
}

// A view inside a panel notifies, and the pointer rests on the panel's own button while it ticks:
// both draw the panel alone, the badge's new text and the button's hover look in it.
TEST_F(IsolatedViewTest, AViewInsideAPanelAndThePointerOverItDrawThePanelAlone) {
    Entity<Badge> badge = ticker(false).update(cx.app(), [](Ticker& t, Context<Ticker>& tcx) {
        t.badge = tcx.new_entity<Badge>([](Context<Badge>&) { return Badge{}; });
        tcx.notify();
        return *t.badge;
    });
    cx.run_until_parked();
    for (int count = 1; count <= 2; ++count) {
        const auto alone = win().frames_drawn_alone();
        badge.update(cx.app(), [](Badge& b, Context<Badge>& bcx) {
            ++b.count;
            bcx.notify();
        });
        cx.run_until_parked();
        EXPECT_EQ(win().frames_drawn_alone(), alone + 1);
        const std::string drawn = picture();
        EXPECT_NE(drawn.find(fmt::format("\"badge {}\"", count)), std::string::npos);
        EXPECT_EQ(drawn, whole_frame());
    }

    cx.simulate_mouse_move(window, cx.center_of(window, "right/button"));
    cx.run_until_parked();
    const auto alone = win().frames_drawn_alone();
    tick(false);
    EXPECT_EQ(win().frames_drawn_alone(), alone + 1);
    const std::string drawn = picture();
    EXPECT_NE(drawn.find("#00ff00"), std::string::npos);
    EXPECT_EQ(drawn, whole_frame());
    // The pointer leaves it between two ticks: the look goes with the next whole frame.
    cx.simulate_mouse_move(window, cx.center_of(window, "header"));
    cx.run_until_parked();
    tick(false);
    EXPECT_EQ(cx.scene_dump(window).find("#00ff00"), std::string::npos);
}

// The pointer rests on a panel's element that its next frame, drawn alone, no longer draws: the
// panel hears once that the pointer left, whether it is drawn alone first or after another one.
TEST_F(IsolatedViewTest, AnElementGoneFromAPanelDrawnAloneIsToldThePointerLeft) {
    for (const bool left_one : {true, false}) {
        SCOPED_TRACE(left_one ? "left" : "right");
        const std::string name = left_one ? "left" : "right";
        update_ticker(left_one, [](Ticker& k) { k.extra = true; });
        cx.simulate_mouse_move(window, cx.center_of(window, name + "/extra"));
        cx.run_until_parked();
        log->hovers.clear();
        const auto alone = win().frames_drawn_alone();
        // In one frame: the other panel's clock ticks, and this one drops the element.
        ticker(!left_one).read(cx.app()).clock.update(cx.app(), [](Clock& c, Context<Clock>& ccx) {
            ++c.second;
            ccx.notify();
        });
        ticker(left_one).update(cx.app(), [](Ticker& k, Context<Ticker>& kcx) {
            k.extra = false;
            kcx.notify();
        });
        cx.run_until_parked();
        EXPECT_EQ(win().frames_drawn_alone(), alone + 1);
        win().refresh();
        cx.run_until_parked();
        cx.simulate_mouse_move(window, cx.center_of(window, "header"));
        EXPECT_EQ(log->hovers, std::vector<std::string>{name + " extra leave"});
    }
}

TEST_F(IsolatedViewTest, KeyedStateLivesAsItWouldWithWholeFrames) {
    // The panel's state lives on through frames drawn alone.
    EXPECT_EQ(cx.text_of(window, "left/extra"), "extra #1");
    tick(true);
    EXPECT_EQ(cx.text_of(window, "left/extra"), "extra #1");
    // Gone in a frame drawn alone, its state goes with it: it is made again when it comes back.
    update_ticker(true, [](Ticker& t) { t.extra = false; });
    update_ticker(true, [](Ticker& t) { t.extra = true; });
    EXPECT_EQ(cx.text_of(window, "left/extra"), "extra #2");
    // The other panel's and the board's state were not touched by those frames, and are kept.
    whole_frame();
    EXPECT_EQ(cx.text_of(window, "right/extra"), "extra #1");
    EXPECT_EQ(cx.text_of(window, "footer"), "footer shared=0 state #1");
    EXPECT_EQ(cx.text_of(window, "left/extra"), "extra #2");
}

TEST_F(IsolatedViewTest, FocusAndKeysFollowTheDispatchTreeThroughFramesDrawnAlone) {
    win().focus(ticker(false).read(cx.app()).focus);
    cx.run_until_parked();
    for (int i = 0; i < 2; ++i) {
        tick(true);
        tick(false);
    }
    log->lines.clear();
    // The panel's own binding, and the board's around it, along the focus path.
    EXPECT_TRUE(cx.simulate_keystrokes(window, "n"));
    EXPECT_TRUE(cx.simulate_keystrokes(window, "b"));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"right nudge", "board key"}));
    EXPECT_TRUE(ticker(false).read(cx.app()).focus.is_focused(win()));

    // Focus after both panels, on a node whose parent comes after them too: the left panel
    // grows and shrinks alone, and the path from the footer still reaches its context and the
    // board's.
    win().focus(read_board().footer_focus);
    cx.run_until_parked();
    update_ticker(true, [](Ticker& t) { t.extra = false; });
    update_ticker(true, [](Ticker& t) { t.menu = false; });
    log->lines.clear();
    EXPECT_TRUE(cx.simulate_keystrokes(window, "f"));
    EXPECT_TRUE(cx.simulate_keystrokes(window, "b"));
    EXPECT_FALSE(cx.simulate_keystrokes(window, "n"));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"footer key", "board key"}));
}

TEST_F(IsolatedViewTest, ADeferredDrawOrAResizeDrawsTheWholeWindow) {
    // The menu is deferred: the frame that opens it and those after draw the window whole.
    update_ticker(true, [](Ticker& t) { t.menu = true; });
    const auto alone = win().frames_drawn_alone();
    tick(true);
    EXPECT_EQ(win().frames_drawn_alone(), alone);
    std::string drawn = picture();
    EXPECT_EQ(drawn, whole_frame());
    update_ticker(true, [](Ticker& t) { t.menu = false; });
    tick(true);
    EXPECT_EQ(win().frames_drawn_alone(), alone + 1);

    // A resize after frames drawn alone: the panels get their new bounds.
    cx.platform_window(window).resize({px(600), px(300)});
    win().refresh();
    cx.run_until_parked();
    tick(false);
    drawn = picture();
    EXPECT_EQ(drawn, whole_frame());
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "right").size.width.value, 300.0f);
}

// Dropped, a panel drawn alone so far lets go of its entity: the frame keeps no hold on it.
TEST_F(IsolatedViewTest, AFrameHoldsNoPanelAlive) {
    tick(true);
    WeakEntity<Ticker> weak = ticker(true).downgrade();
    board->update(cx.app(), [&](TickerBoard& b, Context<TickerBoard>& bcx) {
        b.left = bcx.new_entity<Ticker>([&](Context<Ticker>&) {
            return Ticker{"new", bcx.new_entity<Clock>([](Context<Clock>&) { return Clock{}; }), b.shared, b.log, {}};
        });
        bcx.notify();
    });
    cx.run_until_parked();
    EXPECT_FALSE(weak.upgrade().has_value());
    EXPECT_EQ(cx.text_of(window, "new/line"), "new t=0 clicks=0");
}

// An isolated view inside another, with a panel after both: each drawn alone in turn, the
// enclosing one's record and the one after it follow.
TEST(IsolatedViews, OneInsideAnotherDrawsAloneInTurn) {
    struct Outer {
        Entity<Clock> clock;
        Entity<Ticker> inner;
        AnyElement render(Window&, Context<Outer>& cx) {
            return into_any_element(
                div()
                    .id("outer")
                    .size_full()
                    .flex()
                    .flex_col()
                    .child(div().id("outer-line").h(px(20)).child(fmt::format("outer t={}", clock.read(cx).second)))
                    .child(div().flex_1().child(isolated(inner, StyleRefinement{}.size_full()))));
        }
    };
    struct Pair {
        Entity<Outer> outer;
        Entity<Ticker> after;
        AnyElement render(Window&, Context<Pair>&) {
            return into_any_element(div()
                                        .size_full()
                                        .flex()
                                        .flex_row()
                                        .child(div().flex_1().child(isolated(outer, StyleRefinement{}.size_full())))
                                        .child(div().flex_1().child(isolated(after, StyleRefinement{}.size_full()))));
        }
    };
    TestAppContext cx;
    auto log = std::make_shared<ViewLog>();
    std::vector<Entity<Clock>> clocks;  // the outer, the inner and the last one's
    auto [window, pair] = cx.open_window<Pair>({px(300), px(200)}, [&](Context<Pair>& c) {
        auto clock = [&] { return clocks.emplace_back(c.new_entity<Clock>([](Context<Clock>&) { return Clock{}; })); };
        auto shared = c.new_entity<Shared>([](Context<Shared>&) { return Shared{}; });
        auto ticker = [&](std::string name) {
            auto own = clock();
            return c.new_entity<Ticker>([&](Context<Ticker>&) { return Ticker{std::move(name), own, shared, log, {}}; });
        };
        auto outer_clock = clock();
        auto inner = ticker("inner");
        auto outer = c.new_entity<Outer>([&](Context<Outer>&) { return Outer{outer_clock, inner}; });
        return Pair{outer, ticker("after")};
    });
    Window& w = cx.window(window);
    // One clock at a time, then two at once: the inner and the last panel drawn alone in turn, or
    // the outer one with the inner inside it.
    const std::vector<std::vector<std::size_t>> ticks = {{1}, {0}, {2}, {1}, {0}, {2}, {1, 2}, {2, 1}, {0, 1}, {1, 0, 2}};
    for (const auto& ticked : ticks) {
        SCOPED_TRACE(fmt::format("clocks {}", fmt::join(ticked, ",")));
        const auto alone = w.frames_drawn_alone();
        for (std::size_t clock : ticked)
            clocks[clock].update(cx.app(), [](Clock& c, Context<Clock>& ccx) {
                ++c.second;
                ccx.notify();
            });
        cx.run_until_parked();
        EXPECT_EQ(w.frames_drawn_alone(), alone + 1);
        const std::string drawn = cx.scene_dump(window);
        w.refresh();
        cx.run_until_parked();
        EXPECT_EQ(drawn, cx.scene_dump(window));
    }
    EXPECT_EQ(cx.text_of(window, "outer-line"), "outer t=4");
    EXPECT_EQ(cx.text_of(window, "inner/line"), "inner t=6 clicks=0");
    EXPECT_EQ(cx.text_of(window, "after/line"), "after t=5 clicks=0");
}

}  // namespace
