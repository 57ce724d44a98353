/*
 * Checks the library's actions from three sides: built by name from JSON, triggered by keys
 * through the default bindings, and turned back into a key label. What a key does depends on the
 * key contexts around the focus, so a probe view puts a focused element inside a chosen context
 * and logs the actions that reach it. The tests with a window bind the library's sets in a fresh
 * app, open the probe and then send keys or ask for labels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/kbd.hpp"
#include "quenril/src/lib.hpp"

namespace {

namespace pui = platform::ui;
using pui::px;

// Every set, as the library's start-up adds them.
void bind_library_sets(pui::App& app) { quenril::init_component_library(app); }

TEST(Actions, BuiltByNameFromAnyJson) {
    quenril::register_actions();
    quenril::register_actions();  // a second App's start-up registers nothing twice
    auto& registry = pui::ActionRegistry::global();
    // These actions carry no data, so the JSON does not matter to them: null, an object with
    // unknown keys and a bare 42 all build the same action.
    for (const char* json : {"null", "{}", "{\"secondary\": true, \"x\": 1}", "42"}) {
        SCOPED_TRACE(json);
        for (const char* name : {"root::Tab", "ui::SelectUp", "table::SelectNextColumn", "tiles::Redo", "input::Delete"}) {
            auto built = registry.build(name, json);
            ASSERT_TRUE(built) << name;
            EXPECT_EQ((*built)->name(), name);
        }
        auto tab = registry.build("root::Tab", json);
        EXPECT_TRUE((*tab)->partial_eq(quenril::root::Tab{}));
        // Confirm carries a flag and refuses JSON altogether, even the text that holds
        // "secondary": true. It has to be made in code.
        auto confirm = registry.build("ui::Confirm", json);
        ASSERT_FALSE(confirm);
        EXPECT_EQ(confirm.error(), "ui::Confirm cannot be built from JSON");
    }
}

TEST(Actions, ConfirmComparesItsFlag) {
    const quenril::ui::Confirm plain(false), secondary(true);
    EXPECT_FALSE(plain.partial_eq(secondary));
    EXPECT_TRUE(secondary.partial_eq(quenril::ui::Confirm(true)));
    // Comparing two different action types gives false; it is not an error.
    EXPECT_FALSE(plain.partial_eq(quenril::ui::Cancel{}));
    EXPECT_TRUE(quenril::ui::Cancel{}.partial_eq(quenril::ui::Cancel{}));
    // The clone is held without its concrete type, so the downcast shows that both the type and
    // the flag survive copying.
    auto copy = secondary.boxed_clone();
    ASSERT_NE(copy->downcast<quenril::ui::Confirm>(), nullptr);
    EXPECT_TRUE(copy->downcast<quenril::ui::Confirm>()->secondary);
}

// A focused element inside one key context that logs every action of the library reaching it.
struct Probe {
    std::string context;
    pui::FocusHandle focus;
    std::vector<std::string> log;

    template <typename A>
    static auto logs() {
        return [](Probe& p, const A& a, pui::Window&, pui::Context<Probe>&) {
            std::string entry(a.name());
            // This branch is compiled only for Confirm, whose flag it reads. The suffix lets the
            // log tell the two kinds of Confirm apart.
            if constexpr (std::is_same_v<A, quenril::ui::Confirm>) entry += a.secondary ? " secondary" : "";
            p.log.push_back(entry);
        };
    }
    // Adds one logging listener per type in A, from left to right. Each on_action consumes the
    // element and returns it, so d is assigned again at every step.
    template <typename... A>
    pui::Div listening(pui::Div d, pui::Context<Probe>& cx) {
        ((d = std::move(d).on_action<A>(cx.listener(logs<A>()))), ...);
        return d;
    }

    pui::AnyElement render(pui::Window&, pui::Context<Probe>& cx) {
        using namespace quenril;
        // The listeners sit on the outermost element, so an action has to travel up from the
        // focused one to be logged. An action missing from this list leaves no entry, so a table
        // row that expects another action needs it added here.
        auto outer = listening<root::Tab, root::TabPrev, ui::Confirm, ui::Cancel, ui::SelectUp, ui::SelectDown, ui::SelectLeft,
                               ui::SelectRight, table::SelectPrevColumn, table::SelectNextColumn, input::Delete, input::Copy>(
            pui::div().key_context("Root").size_full(), cx);
        // From the outside in, the path is Root, the context under test, then the focused element.
        // Bindings for either context can therefore match.
        return pui::into_any_element(std::move(outer).child(
            pui::div().key_context(context).child(pui::div().id("inner").track_focus(focus).size(px(20)))));
    }
};

TEST(Actions, DefaultBindingsPerContext) {
    struct Case {
        const char* context;
        const char* keys;
        std::vector<std::string> log;
    };
    // Keys are pressed in the order written, and the log keeps that order; an empty log means that
    // no listed action arrived. The same key changes meaning with the context: left is
    // SelectPrevColumn in Table but SelectLeft in Tree, and secondary-enter gives a Confirm in
    // List and Select but nothing in Dialog. Tab works inside "Anything" too, so it does not
    // depend on the inner context.
    const Case cases[] = {
        {"Dialog", "enter", {"ui::Confirm"}},
        {"Dialog", "secondary-enter", {}},
        {"PopupMenu", "secondary-enter", {}},
        {"DatePicker", "secondary-enter", {}},
        {"List", "secondary-enter", {"ui::Confirm secondary"}},
        {"List", "enter up down", {"ui::Confirm", "ui::SelectUp", "ui::SelectDown"}},
        {"Sheet", "escape", {"ui::Cancel"}},
        {"Popover", "escape", {"ui::Cancel"}},
        {"ColorPicker", "escape", {"ui::Cancel"}},
        {"AppMenuBar", "escape left right", {"ui::Cancel", "ui::SelectLeft", "ui::SelectRight"}},
        {"DatePicker", "delete backspace enter", {"input::Delete", "input::Delete", "ui::Confirm"}},
        {"PopupMenu", "left right", {"ui::SelectLeft", "ui::SelectRight"}},
        {"Table", "left right up", {"table::SelectPrevColumn", "table::SelectNextColumn", "ui::SelectUp"}},
        {"Tree", "left right", {"ui::SelectLeft", "ui::SelectRight"}},
        {"Tree", "escape", {}},
        {"Select",
         "up down enter secondary-enter escape",
         {"ui::SelectUp", "ui::SelectDown", "ui::Confirm", "ui::Confirm secondary", "ui::Cancel"}},
        {"TextView", "ctrl-c", {"input::Copy"}},
        {"Anything", "tab shift-tab", {"root::Tab", "root::TabPrev"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context) + ": " + c.keys);
        pui::TestAppContext cx;
        bind_library_sets(cx.app());
        auto [window, view] = cx.open_window<Probe>({px(100), px(100)}, [&](pui::Context<Probe>&) {
            return Probe{c.context, {}, {}};
        });
        // Keystrokes follow the path to the focused element, so the context under test counts only
        // once the focus is inside it. The app then runs until idle before any key is sent.
        view.update(cx.app(), [&](Probe& p, pui::Context<Probe>&) { p.focus.focus(cx.window(window)); });
        cx.run_until_parked();
        cx.simulate_keystrokes(window, c.keys);
        EXPECT_EQ(view.read(cx.app()).log, c.log);
    }
}

TEST(Actions, KbdForAction) {
    pui::TestAppContext cx;
    bind_library_sets(cx.app());
    auto [window, view] = cx.open_window<Probe>({px(100), px(100)}, [&](pui::Context<Probe>&) { return Probe{"Table", {}, {}}; });
    auto& w = cx.window(window);
    struct Case {
        // Each row binds this reference to a temporary. Brace initialization of an aggregate
        // extends the life of those temporaries to that of the array; with a constructor in Case
        // they would be gone after the initialization, and the loop would read dangling
        // references.
        const pui::Action& action;
        std::optional<std::string_view> context;
        std::optional<std::string> label;
    };
    // Confirm(true) has a label in List and none in Dialog, in line with the key table of the
    // previous test. Its "Ctrl+Enter" shows `secondary` standing for Ctrl here. ToggleZoom has no
    // binding, so there is no label for it at all.
    const Case cases[] = {
        {quenril::ui::Cancel{}, std::nullopt, "Esc"},
        {quenril::ui::SelectLeft{}, "Tree", "Left"},
        {quenril::ui::Confirm(true), "List", "Ctrl+Enter"},
        {quenril::ui::Confirm(true), "Dialog", std::nullopt},
        // An empty context text is no context: the window's highest-precedence binding.
        {quenril::root::TabPrev{}, "", "Shift+Tab"},
        {quenril::dock::ToggleZoom{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action.name()) + " in " + std::string(c.context.value_or("-")));
        auto kbd = quenril::Kbd::for_action(c.action, c.context, w);
        // Stops the test when only one side has a value, so the label can be dereferenced below.
        ASSERT_EQ(kbd.has_value(), c.label.has_value());
        if (kbd) {
            EXPECT_EQ(quenril::Kbd::format(kbd->keystroke), *c.label);
        }
    }
    // On the focus path inside "Table", left is the column move, not a plain selection.
    auto focus = view.read(cx.app()).focus;
    // Here the contexts come from where the handle sits in the window, not from a text argument.
    auto column = quenril::Kbd::for_action_in(quenril::table::SelectPrevColumn{}, focus, w);
    ASSERT_TRUE(column);
    EXPECT_EQ(quenril::Kbd::format(column->keystroke), "Left");
}

}  // namespace
