// A window with one text field at (10, 10), 300 px wide, under the dark theme and the fake text
// system (7 px a character, 20 px lines). The form records the field's events and what reaches
// it from the field: Enter, Escape and Tab that the field passed on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace text_input_test {

namespace pui = platform::ui;
namespace qi = quenril::input;
using pui::px;

// Hosts one text field in a test window and gives tests short helpers to drive and inspect it.
// Form is the root view: its first render creates the input state and subscribes to its events,
// and later renders wrap that same state again. Listeners on the form's outer element record the
// actions that the field let through. Field owns the app context, opens the window, and reaches
// the state through the form. Changes made through update() settle before it returns, so tests can
// read the result at once.
struct Form {
    std::function<qi::InputState(qi::InputState)> configure;
    std::function<qi::Input(qi::Input)> decorate;
    // Another element around the state in place of a plain field (a number input).
    std::function<pui::AnyElement(pui::Entity<qi::InputState>)> element;
    pui::Pixels width = px(300);
    // Empty until the first render. Field::state() dereferences it unchecked, so the form must
    // have rendered before any helper uses it.
    std::optional<pui::Entity<qi::InputState>> state;
    std::vector<pui::Subscription> subscriptions;
    std::vector<qi::InputEvent> events;
    std::vector<qi::NumberInputEvent> steps;
    std::vector<std::string> passed_on;  // actions the field let through
    pui::FocusHandle after;              // a second tab stop

    pui::AnyElement render(pui::Window& window, pui::Context<Form>& cx) {
        // Building the state needs the window, which render receives. The guard keeps text and
        // history across frames and prevents a second round of subscriptions, which would record
        // every event twice.
        if (!state) {
            state = cx.new_entity<qi::InputState>([&](qi::InputState::Cx& c) {
                qi::InputState s(window, c);
                // The state is moved through the function and back, so a configure function can
                // either chain the by-value setters or assign fields and return it.
                if (configure) return configure(std::move(s));
                return s;
            });
            subscriptions.push_back(
                cx.subscribe<qi::InputEvent>(*state, [](Form& f, const pui::Entity<qi::InputState>&, const qi::InputEvent& e,
                                                        pui::Context<Form>&) { f.events.push_back(e); }));
            subscriptions.push_back(cx.subscribe<qi::NumberInputEvent>(
                *state, [](Form& f, const pui::Entity<qi::InputState>&, const qi::NumberInputEvent& e, pui::Context<Form>&) {
                    f.steps.push_back(e);
                }));
            after.tab_stop(true);
        }
        qi::Input input(*state);
        // Runs on every render, because the input element is rebuilt around the state each time.
        if (decorate) input = decorate(std::move(input));
        // When `element` is set it receives the state itself, and the decorated input is
        // discarded.
        pui::AnyElement field = element ? element(*state) : pui::into_any_element(std::move(input));
        return pui::into_any_element(
            pui::div()
                .id("form")
                .key_context("Root")
                .size_full()
                .p(px(10))
                .on_action<qi::Enter>(cx.listener(
                    [](Form& f, const qi::Enter&, pui::Window&, pui::Context<Form>&) { f.passed_on.push_back("enter"); }))
                .on_action<qi::Escape>(cx.listener(
                    [](Form& f, const qi::Escape&, pui::Window&, pui::Context<Form>&) { f.passed_on.push_back("escape"); }))
                .on_scroll_wheel(cx.listener([](Form& f, const pui::ScrollWheelEvent&, pui::Window&, pui::Context<Form>&) {
                    f.passed_on.push_back("wheel");
                }))
                .on_action<quenril::root::Tab>(
                    cx.listener([](Form& f, const quenril::root::Tab&, pui::Window& w, pui::Context<Form>&) {
                        f.passed_on.push_back("tab");
                        // Moving the focus here makes a passed-on Tab really leave the field, as
                        // it would in an application window.
                        w.focus_next();
                    }))
                .child(pui::div().w(width).child(std::move(field)))
                .child(pui::div().id("after").track_focus(after).h(px(20))));
    }
};

// Opens the form; `configure` sets the field's options before it is shown.
struct Field {
    // The declaration order matters: members are initialised in it, open() uses cx, and form is
    // looked up through window.
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<Form> form;

    // A default window is 400 by 300 px with a 300 px field. Empty functions leave the state and
    // the element as they are.
    explicit Field(std::function<qi::InputState(qi::InputState)> configure = {},
                   std::function<qi::Input(qi::Input)> decorate = {}, pui::Size<pui::Pixels> size = {px(400), px(300)},
                   pui::Pixels width = px(300), std::function<pui::AnyElement(pui::Entity<qi::InputState>)> element = {})
        : window(open(size, std::move(configure), std::move(decorate), width, std::move(element))),
          form(*cx.window(window).root<Form>()) {}

    pui::WindowId open(pui::Size<pui::Pixels> size, std::function<qi::InputState(qi::InputState)> configure,
                       std::function<qi::Input(qi::Input)> decorate, pui::Pixels width,
                       std::function<pui::AnyElement(pui::Entity<qi::InputState>)> element) {
        // Actions, key bindings and the theme are all in place before the window opens, so the
        // first frame already has them.
        quenril::register_actions();
        quenril::bind_root_keys(cx.app());
        quenril::bind_input_keys(cx.app());
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        auto [id, view] = cx.open_window<Form>(size, [&](pui::Context<Form>&) {
            Form f;
            // The lambda moves from open()'s own parameters through references, so it may run only
            // once and must finish before open() returns.
            f.configure = std::move(configure);
            f.decorate = std::move(decorate);
            f.width = width;
            f.element = std::move(element);
            return f;
        });
        return id;
    }

    pui::Entity<qi::InputState> state() { return *form.read(cx.app()).state; }
    const qi::InputState& read() { return state().read(cx.app()); }
    std::string text() { return read().value(); }
    quenril::Range selection() { return read().selected_range; }
    const Form& host() { return form.read(cx.app()); }

    // Runs `f(state, window, cx)` as an update of the state, then lets the frame settle.
    template <typename F>
    void update(F&& f) {
        // The window is looked up inside the update, so `f` gets the state, window and context
        // together. Without the settling step below, a test could read bounds or events from
        // before the change.
        state().update(cx.app(), [&](qi::InputState& s, qi::InputState::Cx& c) { f(s, cx.window(window), c); });
        cx.run_until_parked();
    }
    void focus() {
        update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) { s.focus(w, c); });
    }
    void set(std::string_view text) {
        update([&](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) { s.set_value(text, w, c); });
    }
    void select(std::size_t start, std::size_t end, bool reversed = false) {
        // Writes the selection directly, with no clamping or character check, so callers must pass
        // offsets that fit the text, with start not above end. notify() is called by hand because
        // no state method runs to do it. Setting `reversed` puts the cursor at the start.
        update([&](qi::InputState& s, pui::Window&, qi::InputState::Cx& c) {
            s.selected_range = {start, end};
            s.selection_reversed = reversed;
            c.notify();
        });
    }
    bool keys(std::string_view keystrokes) { return cx.simulate_keystrokes(window, keystrokes); }
    void type(std::string_view text) { cx.simulate_input(window, text); }
    pui::Bounds<pui::Pixels> text_bounds() { return cx.bounds_of(window, "input-state"); }
    // A point on the text: `column` characters in and `row` display rows down from its top-left.
    pui::Point<pui::Pixels> at(float column, float row = 0) {
        // Uses the fixed 7 px by 20 px cells of the fake text system. at(8) is 56 px right and 10
        // px down, the vertical middle of the first row; at(0, 1) is 30 px down.
        auto b = text_bounds();
        return {b.origin.x + px(7 * column), b.origin.y + px(20 * row + 10)};
    }
};

using widgets_test::primitives_of;

// True if any SVG in the drawn scene has exactly this path; a scene without icons gives false.
inline bool shows_icon(const pui::Scene& scene, std::string_view path) {
    for (const auto& svg : primitives_of<pui::SvgPrimitive>(scene))
        if (svg.path == path) return true;
    return false;
}

}  // namespace text_input_test
