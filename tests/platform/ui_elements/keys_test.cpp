/*
 * Checks how a simulated keystroke travels through a view and how a keymap ranks the bindings that
 * match it. The table test builds one tree per scene, installs the same bindings for all of them,
 * focuses the innermost element and compares the log with the expected order: the capture listener
 * first, then bound actions from the inner context outwards, then the bubble listener if no action
 * took the key. A second test stops the key in the capture phase. The keymap tests need no window:
 * they match predicates against a hand-made context stack and read back the ranking.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;

struct MenuCancel : ActionBase<MenuCancel> {
    static constexpr std::string_view kName = "menu::Cancel";
};
struct CloseWindow : ActionBase<CloseWindow> {
    static constexpr std::string_view kName = "window::Close";
};
struct MoveUp : ActionBase<MoveUp> {
    static constexpr std::string_view kName = "input::MoveUp";
};
struct SelectPrev : ActionBase<SelectPrev> {
    static constexpr std::string_view kName = "list::SelectPrev";
};
struct IndentInline : ActionBase<IndentInline> {
    static constexpr std::string_view kName = "input::IndentInline";
};
struct RootTab : ActionBase<RootTab> {
    static constexpr std::string_view kName = "root::Tab";
};
struct InputEscape : ActionBase<InputEscape> {
    static constexpr std::string_view kName = "input::Escape";
};
struct DialogCancel : ActionBase<DialogCancel> {
    static constexpr std::string_view kName = "dialog::Cancel";
};
struct Save : ActionBase<Save> {
    static constexpr std::string_view kName = "editor::Save";
};

enum class Scene { IndicatorMenu, InputInList, InputInRoot, InputInDialog, CodeEditorInFileEditor };

// One view per scene of the key dispatch table. The focused element is always `inner`.
struct Screen {
    Scene scene;
    FocusHandle inner;
    std::vector<std::string> log;

    // Builds an on_action listener for A that logs text. An action listener ends the dispatch
    // unless it calls propagate(), so propagate = true lets the next matching binding run, as when
    // an input hands a key to the list around it.
    template <typename A>
    static auto logs(std::string text, bool propagate = false) {
        return [text = std::move(text), propagate](Screen& s, const A&, Window&, Context<Screen>& cx) {
            s.log.push_back(text);
            if (propagate) cx.propagate();
        };
    }

    AnyElement render(Window&, Context<Screen>& cx) {
        auto key_log = [](std::string text) {
            return [text = std::move(text)](Screen& s, const KeyDownEvent& e, Window&, Context<Screen>&) {
                // key leaves out the modifiers: ctrl-s is logged as "capture s".
                s.log.push_back(text + " " + e.keystroke.key);
            };
        };
        // The capture listener sits on the root and does not stop the key, so each scene's log
        // starts with a capture entry, whatever handles the key later.
        Div root = div().id("root").key_context("Root").size_full().capture_key_down(cx.listener(key_log("capture")));
        // this->inner is the focus handle; the plain name already means the local Div here. The
        // bubble listener runs only when no action has consumed the key, so a missing bubble entry
        // is part of the check.
        Div inner = div().id("inner").track_focus(this->inner).size(px(20)).on_key_down(cx.listener(key_log("bubble")));
        switch (scene) {
            case Scene::IndicatorMenu:
                return into_any_element(std::move(root)
                                            .key_context("IndicatorWindow")
                                            .on_action<CloseWindow>(cx.listener(logs<CloseWindow>("close window")))
                                            .child(std::move(inner)
                                                       .key_context("PopupMenu")
                                                       .on_action<MenuCancel>(cx.listener(logs<MenuCancel>("close menu")))));
            // Input and list bind up to two different actions. Propagating from MoveUp therefore
            // moves on to the next binding for the key, SelectPrev, and not merely to an outer
            // listener of MoveUp.
            case Scene::InputInList:
                return into_any_element(std::move(root).child(div()
                                                                  .key_context("List")
                                                                  .on_action<SelectPrev>(cx.listener(logs<SelectPrev>("list up")))
                                                                  .child(std::move(inner).key_context("Input").on_action<MoveUp>(
                                                                      cx.listener(logs<MoveUp>("input passes up", true))))));
            case Scene::InputInRoot:
                return into_any_element(std::move(root)
                                            .on_action<RootTab>(cx.listener(logs<RootTab>("root tab")))
                                            .child(std::move(inner).key_context("Input").on_action<IndentInline>(
                                                cx.listener(logs<IndentInline>("input passes tab", true)))));
            case Scene::InputInDialog:
                return into_any_element(
                    std::move(root).child(div()
                                              .key_context("Dialog")
                                              .on_action<DialogCancel>(cx.listener(logs<DialogCancel>("close dialog")))
                                              .child(std::move(inner).key_context("Input").on_action<InputEscape>(
                                                  cx.listener(logs<InputEscape>("input passes escape", true))))));
            case Scene::CodeEditorInFileEditor:
                return into_any_element(std::move(root)
                                            .key_context("FileEditor")
                                            .on_action<Save>(cx.listener(logs<Save>("save")))
                                            .child(std::move(inner).key_context("CodeEditor")));
        }
        return into_any_element(empty());
    }
};

void bind_all(App& app) {
    std::vector<KeyBinding> bindings;
    bindings.push_back(KeyBinding::make("escape", CloseWindow{}, "IndicatorWindow"));
    bindings.push_back(KeyBinding::make("escape", MenuCancel{}, "PopupMenu"));
    bindings.push_back(KeyBinding::make("up", SelectPrev{}, "List"));
    bindings.push_back(KeyBinding::make("up", MoveUp{}, "Input"));
    bindings.push_back(KeyBinding::make("tab", RootTab{}, "Root"));
    bindings.push_back(KeyBinding::make("tab", IndentInline{}, "Input"));
    bindings.push_back(KeyBinding::make("escape", DialogCancel{}, "Dialog"));
    // In InputInList this is the sole escape binding that matches, and that tree has no
    // InputEscape listener. The action finds no taker and the key goes on to the bubble listener,
    // as the table's last row expects.
    bindings.push_back(KeyBinding::make("escape", InputEscape{}, "Input"));
    bindings.push_back(KeyBinding::make("ctrl-s", Save{}, "FileEditor"));
    app.keymap().add_bindings(std::move(bindings));
}

TEST(KeyDispatch, Table) {
    struct Case {
        Scene scene;
        const char* keys;
        std::vector<std::string> log;
        // Compared with what simulate_keystrokes returns: true when an action took the key, false
        // when it ran through to the bubble listener, which only logs it.
        bool consumed;
    };
    const Case cases[] = {
        // The open dropdown gets escape first: the menu closes, not the window.
        {Scene::IndicatorMenu, "escape", {"capture escape", "close menu"}, true},
        // "up" in a single-line input inside a list moves the list.
        {Scene::InputInList, "up", {"capture up", "input passes up", "list up"}, true},
        // "tab" in an input reaches the root's focus navigation.
        {Scene::InputInRoot, "tab", {"capture tab", "input passes tab", "root tab"}, true},
        // "escape" in an input inside a dialog closes the dialog.
        {Scene::InputInDialog, "escape", {"capture escape", "input passes escape", "close dialog"}, true},
        // A binding on an outer context acts while an inner element has the focus.
        {Scene::CodeEditorInFileEditor, "ctrl-s", {"capture s", "save"}, true},
        // No binding: bubble listeners get the key, and nothing consumed it.
        {Scene::CodeEditorInFileEditor, "x", {"capture x", "bubble x"}, false},
        // A binding whose every listener passes falls through to the bubble phase.
        {Scene::InputInList, "escape", {"capture escape", "bubble escape"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TestAppContext cx;
        bind_all(cx.app());
        auto [window, view] = cx.open_window<Screen>({px(200), px(200)}, [&](Context<Screen>&) {
            return Screen{c.scene, {}, {}};
        });
        // The focus must be set before the key is sent, because the contexts and listeners are
        // taken from the focused element's path. run_until_parked then lets pending work finish.
        view.update(cx.app(), [&](Screen& s, Context<Screen>&) { s.inner.focus(cx.window(window)); });
        cx.run_until_parked();
        EXPECT_EQ(cx.simulate_keystrokes(window, c.keys), c.consumed);
        EXPECT_EQ(view.read(cx.app()).log, c.log);
    }
}

// A key stopped in the capture phase reaches neither the bound action nor the bubble listener, yet
// it still counts as consumed.
TEST(KeyDispatch, CaptureListenerConsumesTheKey) {
    struct View {
        std::vector<std::string> log;
        FocusHandle focus;
        AnyElement render(Window&, Context<View>& cx) {
            return into_any_element(
                div()
                    .key_context("Root")
                    .capture_key_down(cx.listener([](View& v, const KeyDownEvent&, Window&, Context<View>& cx) {
                        v.log.push_back("capture");
                        cx.stop_propagation();
                    }))
                    .on_action<Save>(cx.listener([](View& v, const Save&, Window&, Context<View>&) { v.log.push_back("save"); }))
                    .child(div().track_focus(focus).on_key_down(
                        cx.listener([](View& v, const KeyDownEvent&, Window&, Context<View>&) { v.log.push_back("bubble"); }))));
        }
    };
    TestAppContext cx;
    std::vector<KeyBinding> b;
    b.push_back(KeyBinding::make("ctrl-s", Save{}, "Root"));
    cx.app().keymap().add_bindings(std::move(b));
    auto [window, view] = cx.open_window<View>({px(100), px(100)}, [](Context<View>&) { return View{}; });
    EXPECT_TRUE(cx.simulate_keystrokes(window, "ctrl-s"));
    EXPECT_EQ(view.read(cx.app()).log, std::vector<std::string>{"capture"});
}

TEST(Keymap, PrecedenceAndPredicates) {
    // Listed from the outermost context to the innermost. Depths count from 1, so Workspace is 1,
    // Editor 2 and Menu 3.
    std::vector<KeyContext> stack = {KeyContext::parse("Workspace"), KeyContext::parse("Editor mode=full"),
                                     KeyContext::parse("Menu")};
    struct Case {
        const char* predicate;
        std::optional<std::size_t> depth;
    };
    // match_depth gives the deepest level at which the predicate holds. (Nothing || Workspace) &&
    // !Editor fails at Menu, which has neither name, and at Editor, then holds at depth 1.
    // Workspace > Menu holds although Editor lies between them, so > accepts an ancestor that is
    // not the direct parent.
    const Case cases[] = {
        {"Menu", 3},
        {"Editor", 2},
        {"Editor && mode == full", 2},
        {"Editor && mode != full", std::nullopt},
        {"!Menu", 2},  // holds at the editor, one level up
        {"Workspace > Menu", 3},
        {"Menu > Workspace", std::nullopt},
        {"(Nothing || Workspace) && !Editor", 1},
        {"Nothing", std::nullopt},
        {"Editor &&", std::nullopt},  // does not parse: never applies
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predicate);
        KeyBinding b = KeyBinding::make("a", Save{}, c.predicate);
        EXPECT_EQ(b.match_depth(stack), c.depth);
    }

    Keymap keymap;
    std::vector<KeyBinding> bindings;
    // Both Menu bindings match at depth 3, so registration order breaks the tie and the later
    // DialogCancel wins. CloseWindow follows them at depth 1, although it was registered between
    // them.
    bindings.push_back(KeyBinding::make("escape", MenuCancel{}, "Menu"));
    bindings.push_back(KeyBinding::make("escape", CloseWindow{}, "Workspace"));
    bindings.push_back(KeyBinding::make("escape", DialogCancel{}, "Menu"));
    bindings.push_back(KeyBinding::make("escape", Save{}));
    keymap.add_bindings(std::move(bindings));
    auto found = keymap.bindings_for_keystroke(*Keystroke::parse("escape"), stack);
    std::vector<std::string_view> names;
    for (auto* b : found) names.push_back(b->action->name());
    // Deepest context first, then the latest registered; a binding without context last.
    EXPECT_EQ(names, (std::vector<std::string_view>{"dialog::Cancel", "menu::Cancel", "window::Close", "editor::Save"}));

    // Lookups for an action: the best on the stack, else the latest binding of the action.
    std::vector<KeyBinding> more;
    // Neither context is on the stack. Both bindings are newer than the escape one, so a lookup
    // that went by age alone would give ctrl-q.
    more.push_back(KeyBinding::make("ctrl-w", CloseWindow{}, "Elsewhere"));
    more.push_back(KeyBinding::make("ctrl-q", CloseWindow{}, "Other"));
    keymap.add_bindings(std::move(more));
    EXPECT_EQ(keymap.highest_precedence_binding_for_action(CloseWindow{}, stack)->keystroke.to_string(), "escape");
    // With an empty stack none of the three CloseWindow predicates holds, and the latest one
    // registered is returned instead.
    EXPECT_EQ(keymap.highest_precedence_binding_for_action(CloseWindow{}, {})->keystroke.to_string(), "ctrl-q");
    // RootTab was never added to this keymap, and that gives a null pointer, so a caller must
    // check before dereferencing.
    EXPECT_EQ(keymap.highest_precedence_binding_for_action(RootTab{}, stack), nullptr);
}

// A modifier with no key after it ends the process inside make(). EXPECT_DEATH runs the call in a
// child process and matches the text against its stderr.
TEST(KeymapDeathTest, KeystrokeThatDoesNotParseAborts) { EXPECT_DEATH(KeyBinding::make("ctrl-", Save{}), "invalid keystroke"); }

}  // namespace
