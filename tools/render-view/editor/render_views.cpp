// The code editor's companions for tools/render-view: the search panel with its replace row, the
// completion menu with documentation, the hover and diagnostic popovers over a definition link,
// and the code-action menu, all over a JSON file with the language-service doubles installed.
#include <memory>
#include <string>

#include "platform/ui/ui.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "tools/editor-providers/providers.hpp"

namespace {

using namespace platform::ui;
namespace qi = quenril::input;
namespace lsp = quenril::input::lsp;

// The scenes find their places by searching this text for its first match, so an edit that adds an
// earlier "order_book" or "scalper" moves the pointer. "BTC/USDT" occurs three times, which gives
// the search scene several matches. The closing newline leaves an empty last line for the
// completion scene to type on.
constexpr const char* kWorkspace = R"({
  "layout": "scalper",
  "panels": [
    {"kind": "chart", "symbol": "BTC/USDT", "interval": 60, "accent": "#26a69a"},
    {"kind": "order_book", "symbol": "BTC/USDT", "depth": 25, "grouped": true},
    {"kind": "trades", "symbol": "BTC/USDT", "limit": 200, "accent": "#ef5350"}
  ],
  "hotkeys": {"buy_market": "ctrl-b", "sell_market": "ctrl-s", "flatten": null}
}
)";

// Builds the editor on the first draw, because the input state needs the window, and keeps the
// entity so that later draws show the same text, caret and selection. Until that draw `editor` is
// empty.
struct EditorPage {
    std::optional<Entity<qi::InputState>> editor;
    AnyElement render(Window& window, Context<EditorPage>& cx) {
        if (!editor) {
            editor = cx.new_entity<qi::InputState>([&](qi::InputState::Cx& icx) {
                qi::InputState s = qi::InputState(window, icx).code_editor("json").default_value(kWorkspace);
                auto words = std::make_shared<editor_providers::WordCompletionProvider>();
                // Each tuple deduces to three `const char*`, so literals of different lengths
                // still form one list. All three labels begin with "s", the letter the completion
                // scene types.
                for (const auto& [label, detail, doc] :
                     {std::tuple{"symbol", "string", "The market, as **BASE/QUOTE**.\nUpper case, one slash."},
                      std::tuple{"size", "number", "Order size in the base asset."},
                      std::tuple{"side", "\"buy\" | \"sell\"", "Which side of the book."}})
                    words->items.push_back(
                        lsp::CompletionItem{.label = label, .detail = detail, .documentation = std::string(doc)});
                s.lsp.completion_provider = words;
                s.lsp.hover_provider = std::make_shared<editor_providers::WordHover>();
                auto definitions = std::make_shared<editor_providers::FixedDefinitions>();
                definitions->links = {editor_providers::link_to("https://docs.example/panels", {{3, 14}, {3, 21}})};
                s.lsp.definition_provider = definitions;
                s.lsp.document_color_provider = std::make_shared<editor_providers::HexColors>();
                // Two providers, with two titles and one, so that the actions come from more than
                // one source.
                s.lsp.code_action_providers = {std::make_shared<editor_providers::ListedCodeActions>(
                                                   "json", std::vector<std::string>{"Sort keys", "Format document"}),
                                               std::make_shared<editor_providers::ListedCodeActions>(
                                                   "panels", std::vector<std::string>{"Extract panel to a template"})};
                return s;
            });
        }
        // Read on every draw instead of being kept with the editor, so the colours and font are
        // those of the theme in force.
        const auto& theme = quenril::Theme::global(cx);
        return into_any_element(div()
                                    .size_full()
                                    .p(px(16))
                                    .bg(theme.colors.background)
                                    .text_color(theme.colors.foreground)
                                    .font_family(theme.font_family)
                                    .child(qi::Input(*editor).height(relative(1.0f))));
    }
};

// Opens the page for all four views, not just the search one; what sets them apart is their size
// and the steps run afterwards.
WindowId open_search_editor(TestAppContext& cx, Size<Pixels> size) {
    return quenril::open_in_root<EditorPage>(cx, size, [](Context<EditorPage>&) { return EditorPage{}; }).first;
}

// Dereferences the optional that `render` fills, so the page must have been drawn once before this
// is called.
Entity<qi::InputState> editor_of(TestAppContext& cx, WindowId window) {
    return *quenril::view_in_root<EditorPage>(cx, window)->read(cx.app()).editor;
}

// Runs `f` inside the editor's update with its window and context, then lets the queued work
// finish, so the next step of a scene meets the editor with the change already applied.
template <typename F>
void on_editor(TestAppContext& cx, WindowId window, F f) {
    editor_of(cx, window).update(cx.app(), [&](qi::InputState& s, qi::InputState::Cx& icx) { f(s, cx.window(window), icx); });
    cx.run_until_parked();
}

// The pointer over the middle of the character at a byte offset.
Point<Pixels> point_of(TestAppContext& cx, WindowId window, std::size_t offset) {
    // The 3 and 9 pixels are fixed steps in from the character's position, so a much different
    // font size would need others. An offset that has no position gives a default point.
    const auto at = qi::window_position_of(editor_of(cx, window).read(cx.app()), offset);
    return at ? Point<Pixels>{at->x + px(3), at->y + px(9)} : Point<Pixels>{};
}

// Byte offset of an occurrence, counted from 0. It searches the original text and not the
// editor's, so the result fits only while a scene has typed nothing before that place. `what` must
// occur, since a miss gives npos.
std::size_t offset_of(std::string_view what, std::size_t nth = 0) {
    std::size_t at = std::string_view(kWorkspace).find(what);
    while (nth-- > 0) at = std::string_view(kWorkspace).find(what, at + 1);
    return at;
}

void focus_editor(TestAppContext& cx, WindowId window) {
    on_editor(cx, window, [](qi::InputState& s, Window& w, qi::InputState::Cx& icx) { s.focus(w, icx); });
}

// The views are registered by this constant's initialiser. Nothing outside can name it, so the
// object file must be linked in its own right; a linker may leave it out of a static library. Each
// entry gives the name, the default size, the opener and the steps that bring the window to the
// state drawn.
const bool editor_views = quenril::register_views({
    {"editor-search",
     {px(760), px(360)},
     open_search_editor,
     [](TestAppContext& cx, WindowId window) {
         focus_editor(cx, window);
         cx.simulate_keystrokes(window, "ctrl-f");
         // Typed input names only the window, so the order of steps decides which field receives
         // it: the query follows ctrl-f, and the replacement follows the click on the replace
         // toggle.
         cx.simulate_input(window, "BTC/USDT");
         cx.simulate_click_on(window, "replace-mode");
         cx.simulate_input(window, "BTC/USDC");
         cx.simulate_click_on(window, "next");
         cx.advance_clock(std::chrono::seconds(1));
     }},
    {"editor-completion",
     {px(820), px(420)},
     open_search_editor,
     [](TestAppContext& cx, WindowId window) {
         focus_editor(cx, window);
         on_editor(cx, window, [](qi::InputState& s, Window&, qi::InputState::Cx& icx) {
             // With the caret at the end, the typed quote and "s" land on the last line and leave
             // the JSON above as it was.
             s.move_to(s.text.len(), qi::Direction::None, icx);
         });
         cx.simulate_input(window, "  \"s");
         cx.advance_clock(std::chrono::milliseconds(300));
     }},
    {"editor-hover",
     {px(760), px(360)},
     open_search_editor,
     [](TestAppContext& cx, WindowId window) {
         focus_editor(cx, window);
         // A warning on the second panel's kind, with the definition link drawn over it.
         on_editor(cx, window, [](qi::InputState& s, Window&, qi::InputState::Cx&) {
             const std::size_t at = offset_of("order_book");
             // The range is half open and "order_book" is 10 bytes long, so it covers the word
             // without its quotes.
             s.mode.code_editor()->diagnostics->insert(
                 quenril::Diagnostic{{at, at + 10},
                                     quenril::DiagnosticSeverity::Warning,
                                     "Unknown panel kind **order_book**: did you mean `orderbook`?"});
         });
         // The pointer rests first on "scalper", which has no diagnostic, and then moves to the
         // marked word. Control is held only for the second move, and the clock is advanced after
         // each so that delayed popovers can appear.
         cx.simulate_mouse_move(window, point_of(cx, window, offset_of("scalper") + 2));
         cx.advance_clock(std::chrono::milliseconds(200));
         cx.simulate_mouse_move(window, point_of(cx, window, offset_of("order_book") + 3), std::nullopt,
                                Modifiers{.control = true});
         cx.advance_clock(std::chrono::milliseconds(300));
     }},
    {"editor-code-actions",
     {px(760), px(360)},
     open_search_editor,
     [](TestAppContext& cx, WindowId window) {
         focus_editor(cx, window);
         on_editor(cx, window, [](qi::InputState& s, Window&, qi::InputState::Cx& icx) {
             const std::size_t at = offset_of("\"hotkeys\"");
             // The caret is set first because the selection extends from it; 9 bytes take in the
             // seven letters and both quotes. The selection has to stand before the keystroke that
             // asks for the actions.
             s.move_to(at, qi::Direction::None, icx);
             s.select_to(at + 9, icx);
         });
         cx.simulate_keystrokes(window, "ctrl-.");
         cx.advance_clock(std::chrono::milliseconds(300));
     }},
});

}  // namespace
