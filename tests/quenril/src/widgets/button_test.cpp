/*
 * Draws a Button in a test window and checks what reaches the scene: its colours, its size, where
 * clicks and focus go, its focus ring and its tooltip. A test passes a factory rather than a
 * finished button, because the panel builds a new one each time it renders. The open helper sets
 * the dark theme, opens the window on such a panel and returns the window id, used to read the
 * scene, and the view, used to read the click counts. Expected colours are taken from the theme
 * instead of being written out as numbers.
 */
#include <gtest/gtest.h>

#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/button/button.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::Button;
using quenril::ButtonVariant;
using Kind = quenril::ButtonVariant::Kind;

// A button inside a clickable panel that counts the clicks reaching it, beside a
// focusable field.
struct Panel {
    // Called on every render, since the button it returns is moved into the element tree and can't
    // be used twice.
    std::function<Button()> make;
    int panel_clicks = 0;
    int button_clicks = 0;
    // Keeps its default when open builds the panel; the click test gives it the focus to see
    // whether a press takes it away.
    pui::FocusHandle field;
    pui::AnyElement render(pui::Window&, pui::Context<Panel>& cx) {
        // The handler is added here, whatever state the case has set, so a disabled or loading
        // button has one too and a count of 0 means the click was held back.
        Button button = make().on_click(
            cx.listener([](Panel& p, const pui::ClickEvent&, pui::Window&, pui::Context<Panel>&) { ++p.button_clicks; }));
        // The flex row around the button lets it keep its natural width instead of stretching
        // across the panel, which the width checks in Sizes depend on.
        return pui::into_any_element(pui::div()
                                         .id("panel")
                                         .size_full()
                                         .p(px(10))
                                         .on_click(cx.listener([](Panel& p, const pui::ClickEvent&, pui::Window&,
                                                                  pui::Context<Panel>&) { ++p.panel_clicks; }))
                                         .child(pui::div().flex().child(std::move(button)))
                                         .child(pui::div().id("field").track_focus(field).size(px(10))));
    }
};

struct Opened {
    pui::WindowId window;
    pui::Entity<Panel> view;
};

// The theme goes in before the window opens, so nothing is drawn without it. The factory ends up
// inside the panel and may be called long after this function has returned, so it must not refer
// to locals of its caller that die earlier.
Opened open(pui::TestAppContext& cx, std::function<Button()> make) {
    use_dark_theme(cx.app());
    // Only make is given a value; the counts start at 0 by their default initialisers. Capturing
    // make by reference holds because the builder has to run before open_window can return the
    // view.
    auto [window, view] = cx.open_window<Panel>({px(300), px(200)}, [&](pui::Context<Panel>&) { return Panel{std::move(make)}; });
    return {window, view};
}

// The button's own box (every button here is "b").
std::optional<pui::Quad> button_quad(pui::TestAppContext& cx, pui::WindowId window) { return box_of(cx, window, "b"); }

// Checks resting colours through the scene, one new app per case, then asks the variants directly
// for their hover and pressed styles, and last hovers a selected button in a real window.
TEST(Button, LooksPerVariantAndState) {
    // Lives to the end of the test because theme and c below are references into it, and the style
    // checks after the loop still use them.
    pui::TestAppContext probe;
    use_dark_theme(probe.app());
    const quenril::Theme& theme = quenril::Theme::global(probe.app());
    const auto& c = theme.colors;
    struct Case {
        const char* name;
        std::function<Button()> make;
        // Expected colours of the box, its border and the first run of text, in that order.
        pui::Hsla bg, border, fg;
    };
    // Disabling fades a success button's fill to 15 %, while a secondary one keeps its full fill
    // and fades only its text. A disabled outline drops its variant's colour as well: the warning
    // case expects the neutral border at half strength. Loading instead keeps the variant's
    // colours at 80 %.
    const Case cases[] = {
        {"primary", [] { return Button("b").label("Buy").variant(Kind::Primary); }, c.primary, c.primary, c.primary_foreground},
        {"primary outline", [] { return Button("b").label("Buy").variant(Kind::Primary).outline(); }, c.background, c.primary,
         c.primary},
        {"secondary outline", [] { return Button("b").label("Buy").outline(); }, c.background, c.border, c.secondary_foreground},
        {"danger selected", [] { return Button("b").label("Sell").variant(Kind::Danger).selected(true); }, c.danger_active,
         c.danger_active, c.danger_foreground},
        {"ghost", [] { return Button("b").label("x").variant(Kind::Ghost); }, theme.transparent, theme.transparent,
         c.secondary_foreground},
        {"disabled success", [] { return Button("b").label("x").variant(Kind::Success).disabled(true); },
         c.success.opacity(0.15f), c.success.opacity(0.15f), c.muted_foreground.opacity(0.5f)},
        {"disabled secondary keeps its background", [] { return Button("b").label("x").disabled(true); }, c.secondary,
         c.secondary, c.muted_foreground.opacity(0.5f)},
        {"disabled outline", [] { return Button("b").label("x").variant(Kind::Warning).outline().disabled(true); },
         theme.transparent, c.border.opacity(0.5f), c.muted_foreground.opacity(0.5f)},
        {"loading", [] { return Button("b").label("x").variant(Kind::Info).loading(true); }, c.info.opacity(0.8f),
         c.info.opacity(0.8f), c.info_foreground.opacity(0.8f)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        pui::TestAppContext cx;
        auto [window, view] = open(cx, k.make);
        auto quad = button_quad(cx, window);
        // With nothing visible to paint there may be no quad at all, so a missing quad and one
        // with a clear background both pass. Background and border must both be clear to come
        // here; an outline with a clear background is still compared in full.
        if (k.bg.a == 0 && k.border.a == 0) {
            EXPECT_FALSE(quad && quad->background.a > 0);
        } else {
            // Stops the case here, as the next two lines dereference the quad.
            ASSERT_TRUE(quad);
            EXPECT_EQ(quad->background, k.bg);
            EXPECT_EQ(quad->border_color, k.border);
        }
        auto runs = primitives_of<pui::GlyphRun>(cx.scene(window));
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0].color, k.fg);
    }
    // The hover and pressed looks, and none for a selected button.
    const ButtonVariant primary = ButtonVariant::of(Kind::Primary);
    // The last argument changes the answer for the same variant: false gives the primary's own
    // hover colour, true the secondary hover colour, and true when pressed gives the active colour
    // at 10 %.
    EXPECT_EQ(primary.hover_style(theme, false).bg, c.primary_hover);
    EXPECT_EQ(primary.hover_style(theme, true).bg, c.secondary_hover);
    EXPECT_EQ(primary.active_style(theme, true).bg, c.primary_active.opacity(0.1f));
    EXPECT_EQ(ButtonVariant::of(Kind::Link).hover_style(theme, false).fg, c.link_hover);
    EXPECT_EQ(ButtonVariant::of(Kind::Text).active_style(theme, false).fg, c.foreground.opacity(0.7f));
    // The ghost's hover is lighter in dark mode and darker in light mode.
    quenril::Theme moded = quenril::Theme::from_colors(c);
    for (auto [mode, factor] : {std::pair{quenril::ThemeMode::Dark, 1.1f}, {quenril::ThemeMode::Light, 0.9f}}) {
        // Only the mode changes between the two rounds; the colours stay the same, so the
        // different factor, 1.1 or 0.9, comes from the mode alone.
        moded.mode = mode;
        EXPECT_EQ(ButtonVariant::of(Kind::Ghost).hover_style(moded, false).bg, c.secondary.scale_lightness(factor).opacity(0.8f));
    }
    pui::TestAppContext cx;
    auto [window, view] = open(cx, [] { return Button("b").label("Tab").variant(Kind::Primary).selected(true); });
    cx.simulate_mouse_move(window, cx.center_of(window, "b"));
    // A selected button under the pointer must still show its active colour and not primary_hover.
    EXPECT_EQ(button_quad(cx, window)->background, c.primary_active);
}

// Measures the box that is drawn, border included, and the icon inside it. A medium button without
// a label is 32 px square whether it holds an icon, is loading or is empty.
TEST(Button, Sizes) {
    struct Case {
        const char* name;
        std::function<Button()> make;
        // Every case needs a real height, since that check always runs; a width of 0 skips the
        // width, for labelled buttons whose width depends on the text.
        float width, height;  // 0: not checked
        // Side of the one icon drawn, or 0 to skip the check. It grows with the button: 12 px in a
        // 20 px button, 16 in 32, and 30 in one set to 40 px, three quarters of it.
        float icon = 0;
    };
    // An xsmall button is 20 px high with only an icon but 24 px with a label, so the two need
    // separate cases.
    const Case cases[] = {
        {"icon only medium", [] { return Button("b").icon(quenril::IconName::Plus); }, 32, 32, 16},
        {"empty is square", [] { return Button("b"); }, 32, 32},
        {"loading icon only stays square", [] { return Button("b").icon(quenril::IconName::Plus).loading(true); }, 32, 32, 16},
        {"xsmall icon only", [] { return Button("b").icon(quenril::IconName::Plus).size(quenril::ComponentSize::xsmall()); }, 20,
         20, 12},
        {"pixels icon only", [] { return Button("b").icon(quenril::IconName::Plus).size(quenril::ComponentSize::px(40)); }, 40,
         40, 30},
        {"xsmall label height", [] { return Button("b").label("x").size(quenril::ComponentSize::xsmall()); }, 0, 24},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        pui::TestAppContext cx;
        auto [window, view] = open(cx, k.make);
        auto quad = button_quad(cx, window);
        ASSERT_TRUE(quad);
        if (k.width) {
            EXPECT_FLOAT_EQ(quad->bounds.size.width.value, k.width);
        }
        EXPECT_FLOAT_EQ(quad->bounds.size.height.value, k.height);
        if (k.icon) {
            auto svgs = primitives_of<pui::SvgPrimitive>(cx.scene(window));
            // Exactly one, also while loading: the loading state must not draw a second mark
            // beside the icon.
            ASSERT_EQ(svgs.size(), 1u);
            EXPECT_FLOAT_EQ(svgs[0].bounds.size.width.value, k.icon);
        }
    }
    // A labelled Size(px) button gets only a fifth of px on each side; Link keeps its natural size.
    pui::TestAppContext cx;
    auto [window, view] = open(cx, [] { return Button("b").label("x").size(quenril::ComponentSize::px(40)); });
    auto runs = primitives_of<pui::GlyphRun>(cx.scene(window));
    ASSERT_FALSE(runs.empty());
    // The text starts after the 1 px border and 40 / 5 = 8 px of padding, so 9 px from the
    // button's left edge.
    EXPECT_FLOAT_EQ(runs[0].baseline_origin.x.value, cx.bounds_of(window, "b").origin.x.value + 1 + 8);
}

// Chained setters hand the same button on, and a button assigned one of its own keeps what it had.
TEST(Button, AssignedItsOwnSetterKeepsItsParts) {
    pui::TestAppContext cx;
    auto [window, view] = open(cx, [] {
        Button b = Button("b").icon(quenril::IconName::Plus);
        // Source and target of this assignment are the same object, so a move that emptied its
        // target first would lose the icon set one line above.
        b = std::move(b).child(pui::into_any_element(pui::div().size(px(8)).bg(pui::Hsla{0.5f, 1.0f, 0.5f, 1.0f})));
        b = std::move(b).label("Buy");
        return b;
    });
    EXPECT_EQ(primitives_of<pui::SvgPrimitive>(cx.scene(window)).size(), 1u);
    EXPECT_FALSE(primitives_of<pui::GlyphRun>(cx.scene(window)).empty());
    int children = 0;
    // The child is known by its 8 by 8 px size, as the scene's quads are not looked up by id here.
    // Each comparison adds 0 or 1 to the count.
    for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
        children += q.bounds.size.width.value == 8 && q.bounds.size.height.value == 8;
    EXPECT_EQ(children, 1);
}

// A click on an enabled button runs its handler and goes on to the panel, so both counts are 1. A
// disabled or loading button also keeps the click from the panel: both stay 0, and nothing behind
// the button reacts.
TEST(Button, ClicksAndFocus) {
    struct Case {
        const char* name;
        std::function<Button()> make;
        int button_clicks, panel_clicks;
    };
    const Case cases[] = {
        {"enabled", [] { return Button("b").label("Buy"); }, 1, 1},
        {"disabled", [] { return Button("b").label("Buy").disabled(true); }, 0, 0},
        {"loading", [] { return Button("b").label("Buy").loading(true); }, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        pui::TestAppContext cx;
        auto [window, view] = open(cx, k.make);
        // The field gets the focus before the click; without that, the last check could not tell
        // whether the press had moved it.
        view.update(cx.app(), [&](Panel& p, pui::Context<Panel>&) { p.field.focus(cx.window(window)); });
        cx.run_until_parked();
        cx.simulate_click_on(window, "b");
        EXPECT_EQ(view.read(cx.app()).button_clicks, k.button_clicks);
        EXPECT_EQ(view.read(cx.app()).panel_clicks, k.panel_clicks);
        // A press keeps the focus where it was.
        EXPECT_TRUE(view.read(cx.app()).field.is_focused(cx.window(window)));
    }
}

TEST(Button, TabFocusesAndRingsIt) {
    pui::TestAppContext cx;
    auto [window, view] = open(cx, [] { return Button("b").label("Buy").disabled(false); });
    // Counts the quads with a 1.5 px top border, the width that marks a focus ring; the button's
    // own border is 1 px. The exact comparison works because 1.5 has an exact float value.
    auto rings = [&] {
        int n = 0;
        for (const auto& q : primitives_of<pui::Quad>(cx.scene(window))) n += q.border_widths.top.value == 1.5f;
        return n;
    };
    EXPECT_EQ(rings(), 0);
    // The button must be the first stop: a single step from no focus has to bring up its ring.
    cx.window(window).focus_next();
    cx.run_until_parked();
    ASSERT_EQ(rings(), 1);
    const auto button = cx.bounds_of(window, "b");
    for (const auto& q : primitives_of<pui::Quad>(cx.scene(window))) {
        if (q.border_widths.top.value != 1.5f) continue;
        // 1.5 px beyond the button's 1 px border.
        EXPECT_FLOAT_EQ(q.bounds.origin.x.value, button.origin.x.value - 1.5f);
    }
}

// After the hover delay the tooltip shows its text and the keystroke of its action.
TEST(Button, TooltipShowsTheActionsKey) {
    pui::TestAppContext cx;
    // The button is given an action and a context but no key, so Esc can reach the tooltip only
    // through a binding. The actions and the dialog keys are therefore set up before the window
    // opens.
    quenril::register_actions();
    quenril::bind_dialog_keys(cx.app());
    auto [window, view] = open(cx, [] {
        return Button("close").icon(quenril::IconName::Close).tooltip("Close", std::make_shared<quenril::ui::Cancel>(), "Dialog");
    });
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& run : primitives_of<pui::GlyphRun>(cx.scene(window))) out.push_back(run.text);
        return out;
    };
    cx.simulate_mouse_move(window, cx.center_of(window, "close"));
    // Tests both sides of the 500 ms delay: nothing at 499 ms, and the tooltip 1 ms later.
    cx.advance_clock(std::chrono::milliseconds(499));
    cx.run_until_parked();
    EXPECT_FALSE(cx.window(window).tooltip_view());
    cx.advance_clock(std::chrono::milliseconds(1));
    cx.run_until_parked();
    ASSERT_TRUE(cx.window(window).tooltip_view());
    auto shown = texts();
    // The button draws only an icon and the panel has no text, so both strings must come from the
    // tooltip.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Close"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Esc"), shown.end());
}

}  // namespace
