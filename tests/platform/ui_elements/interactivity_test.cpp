#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/interactivity.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

struct SelectNext : ActionBase<SelectNext> {
    static constexpr std::string_view kName = "quotes::SelectNext";
};

// A custom element that lays out its rows itself, 100x50, and drives an embedded Interactivity
// the way a virtual list or a text view would: it scrolls its rows vertically.
class RowList final : public Element {
public:
    RowList(ElementId id, std::vector<AnyElement> rows) : id_(std::move(id)), rows_(std::move(rows)) {}
    Interactivity& interactivity() { return interactivity_; }

    const ElementId* element_id() const override { return &id_; }
    LayoutId request_layout(Window& window, App& app) override {
        interactivity_.check_ids(true, false, window);
        gid_ = window.current_global_id();
        std::vector<LayoutId> ids;
        for (auto& r : rows_) ids.push_back(r.request_layout(window, app));
        Style style;
        style.display = Display::Flex;
        style.flex_direction = FlexDirection::Column;
        style.size = {px(100), px(50)};
        return window.request_layout(style, ids);
    }
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override {
        interactivity_.prepaint(bounds, window, {.owner = &gid_, .owner_is_id = true, .scroll_y = true}, rows_);
        // Rows scrolled out of the list are not hovered.
        Window::ContentMaskScope clip(window, ContentMask{bounds});
        Window::ElementOffsetScope offset(window, interactivity_.scroll_offset());
        for (auto& r : rows_) r.prepaint(window, app);
    }
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override {
        interactivity_.begin_paint(window);
        interactivity_.register_mouse_listeners(bounds, window, gid_);
        {
            Window::ContentMaskScope clip(window, ContentMask{bounds});
            Window::ElementOffsetScope offset(window, interactivity_.scroll_offset());
            for (auto& r : rows_) r.paint(window, app);
        }
        interactivity_.end_paint(window);
    }

private:
    ElementId id_;
    std::vector<AnyElement> rows_;
    Interactivity interactivity_;
    GlobalElementId gid_;
};

// Ten rows of 20 px in the 50 px list: the rows scroll by up to 150 px.
struct Quotes {
    FocusHandle focus;
    std::vector<std::string> log;

    AnyElement render(Window&, Context<Quotes>& cx) {
        std::vector<AnyElement> rows;
        for (std::uint64_t i = 0; i < 10; ++i)
            rows.push_back(
                into_any_element(div()
                                     .id(ElementId(i))
                                     .flex_none()
                                     .h(px(20))
                                     .on_click(cx.listener([i](Quotes& q, const ClickEvent&, Window&, Context<Quotes>&) {
                                         q.log.push_back("row " + std::to_string(i));
                                     }))));
        RowList list("quotes", std::move(rows));
        list.interactivity()
            .track_focus(focus)
            .key_context(KeyContext::parse("Quotes"))
            .on_click(cx.listener([](Quotes& q, const ClickEvent&, Window&, Context<Quotes>&) { q.log.push_back("list"); }))
            .on_action<SelectNext>(DispatchPhase::Bubble, cx.listener([](Quotes& q, const SelectNext&, Window&,
                                                                         Context<Quotes>&) { q.log.push_back("next"); }));
        return into_any_element(std::move(list));
    }
};

TEST(Interactivity, CustomElementClicksScrollsFocusesAndTakesActions) {
    TestAppContext cx;
    std::vector<KeyBinding> bindings;
    bindings.push_back(KeyBinding::make("down", SelectNext{}, "Quotes"));
    cx.app().keymap().add_bindings(std::move(bindings));
    auto [window, view] = cx.open_window<Quotes>({px(200), px(100)}, [](Context<Quotes>&) { return Quotes{}; });
    const Quotes& q = view.read(cx.app());
    auto clicked_at = [&](float y) {
        view.update(cx.app(), [](Quotes& v, Context<Quotes>&) { v.log.clear(); });
        cx.simulate_click(window, {px(10), px(y)});
        return q.log;
    };
    auto wheel = [&](float dy) {
        cx.simulate_scroll_wheel(window, {px(10), px(10)}, ScrollDelta{ScrollDelta::Unit::Pixels, {0, dy}});
    };

    // The press focuses the tracked handle; the click reaches the row and then the list.
    EXPECT_EQ(clicked_at(10), (std::vector<std::string>{"row 0", "list"}));
    EXPECT_TRUE(q.focus.is_focused(cx.window(window)));
    // Focused, the list's key context binds the key to its action.
    view.update(cx.app(), [](Quotes& v, Context<Quotes>&) { v.log.clear(); });
    EXPECT_TRUE(cx.simulate_keystrokes(window, "down"));
    EXPECT_EQ(q.log, std::vector<std::string>{"next"});

    // The wheel moves the rows under the pointer, within the rows' extent.
    wheel(-30);
    EXPECT_EQ(clicked_at(10), (std::vector<std::string>{"row 2", "list"}));
    wheel(-1000);
    EXPECT_EQ(clicked_at(45), (std::vector<std::string>{"row 9", "list"}));
    wheel(1000);
    EXPECT_EQ(clicked_at(45), (std::vector<std::string>{"row 2", "list"}));
    // Outside the list nothing is clicked.
    EXPECT_TRUE(clicked_at(80).empty());
}

// A button whose click listener changes from frame to frame (none at version 0); the listener
// holds `token`, so a listener that is still kept shows in its count.
struct Toggle {
    int version = 1;
    std::vector<int> clicked;
    std::shared_ptr<int> token = std::make_shared<int>(0);

    AnyElement render(Window&, Context<Toggle>& cx) {
        auto button = div().id("toggle").w(px(40)).h(px(20));
        if (version > 0)
            button.on_click(cx.listener([v = version, token = token](Toggle& t, const ClickEvent&, Window&, Context<Toggle>&) {
                t.clicked.push_back(v);
            }));
        return into_any_element(std::move(button));
    }
};

TEST(Interactivity, AClickRunsTheListenerOfTheLastFrameAndADroppedListenerIsReleased) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Toggle>({px(100), px(50)}, [](Context<Toggle>&) { return Toggle{}; });
    auto redraw_at = [&](int version) {
        view.update(cx.app(), [version](Toggle& t, Context<Toggle>& c) {
            t.version = version;
            c.notify();
        });
        cx.run_until_parked();
    };
    cx.simulate_click_on(window, "toggle");
    redraw_at(2);
    cx.simulate_click_on(window, "toggle");
    EXPECT_EQ(view.read(cx.app()).clicked, (std::vector<int>{1, 2}));
    redraw_at(0);
    cx.simulate_click_on(window, "toggle");
    EXPECT_EQ(view.read(cx.app()).clicked, (std::vector<int>{1, 2})) << "no listener, no click";
    EXPECT_EQ(view.read(cx.app()).token.use_count(), 1) << "the last listener is not kept";
}

}  // namespace
