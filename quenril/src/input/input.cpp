/*
 * Turns an input's state into one frame of elements and routes events back to it. Rendering first
 * copies the builder's size and disabled flag into the state, then reads the state to choose
 * bindings, frame and children, so the copy has to stay ahead of the read. Listeners hold a weak
 * handle and run as updates of the state, which does the editing; nothing here changes the text
 * directly. Text is drawn by the state's own view, placed bare in a single-line field and under a
 * scrollbar overlay in a multi-line one.
 */
#include "quenril/src/input/input.hpp"

#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/input/popovers/context_menu.hpp"
#include "quenril/src/input/search_panel.hpp"
#include "quenril/src/scroll/scrollbar.hpp"
#include "quenril/src/spinner.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;

// Heights scale with the rem size while paddings and gaps are fixed pixels. With a rem of 16,
// Large is 44 high with text of 16. A size given in pixels affects only the text: 20 pixels gives
// text of 17.5, and the height stays at 1.5 rem.
InputGeometry input_geometry(ComponentSize size, pui::Pixels rem) {
    switch (size.kind) {
        case ComponentSize::Kind::Pixels: return {rem * 1.5f, px(8), px(4), px(0.875f * size.pixels), px(6)};
        case ComponentSize::Kind::XSmall: return {rem * 1.25f, px(4), px(2), rem * 0.75f, px(6)};
        case ComponentSize::Kind::Small: return {rem * 1.5f, px(8), px(4), rem * 0.875f, px(4)};
        case ComponentSize::Kind::Medium: break;
        case ComponentSize::Kind::Large: return {rem * 2.75f, px(16), px(10), rem, px(8)};
    }
    // Medium breaks out of the switch to land here; with a rem of 16 it is 32 high with text of
    // 14.
    return {rem * 2.0f, px(12), px(8), rem * 0.875f, px(6)};
}

namespace {

using Weak = pui::WeakEntity<InputState>;

// An action listener that runs `f(state, action, window, cx)` as an update of the state.
template <typename A, typename F>
pui::Listener<A> on(const Weak& weak, F f) {
    // `f` is copied into the listener, which can run long after this render returned. The result
    // of the weak update is dropped, so an event for a state that is gone has no effect here.
    return [weak, f](const A& action, pui::Window& window, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { f(s, action, window, cx); });
    };
}

// The unit actions that run one state operation each.
template <typename A>
void bind(pui::Div& root, const Weak& weak, void (InputState::*op)(pui::Window&, InputState::Cx&)) {
    // The action's value is ignored, so this fits only operations that need nothing from it.
    // Enter, which carries `secondary`, and the indent actions, which pass a flag, are bound by
    // hand in `render`.
    root.on_action<A>(on<A>(weak, [op](InputState& s, const A&, pui::Window& w, InputState::Cx& cx) { (s.*op)(w, cx); }));
}

}  // namespace

// Consumes the builder: the prefix and suffix elements are moved into the tree, so one `Input` can
// be rendered once.
pui::AnyElement Input::render(pui::Window& window, pui::App& app) && {
    state_.update(app, [&](InputState& s, InputState::Cx&) {
        s.disabled = disabled_;
        s.size = size_;
    });
    const InputState& state = state_.read(app);
    const auto& theme = Theme::global(app);
    const bool focused = state.is_focused(window);
    const bool multi = state.is_multi_line();
    const bool disabled = state.disabled;
    pui::Hsla background = theme.colors.background;
    // Disabled wins over the highlight theme's editor background, so a disabled code editor is
    // muted like other fields.
    if (disabled) background = theme.colors.muted;
    else if (state.mode.is_code_editor() && theme.highlight_theme && theme.highlight_theme->style.editor_background)
        background = *theme.highlight_theme->style.editor_background;
    // The clean button needs text to clear, and gives way to the spinner while loading. Multi-line
    // fields never get it, even when cleanable.
    const bool clean = cleanable_ && !state.loading && !state.text.empty() && !multi;
    // Without this test an empty suffix area would still be a flex child and take up one gap of
    // the row.
    const bool suffix_shown = suffix_ || mask_toggle_ || state.loading || clean;
    const InputGeometry g = input_geometry(size_, window.rem_size());
    const Weak weak = state_.downgrade();

    // The id comes from the state's entity, not from this builder, so it stays the same from one
    // frame to the next although the elements are built anew.
    auto root = pui::div().id(pui::ElementId::named_integer("input", state_.entity_id().value)).key_context("Input");
    // The state is read as const here, so the tab index is set on a copy of the handle, and that
    // copy is the one tracked.
    auto focus = state.focus_handle;
    focus.tab_index(tab_index_);
    root.track_focus(focus);
    // Actions that change the text are bound only while the field is enabled. The moves,
    // selections, copy and search further down stay outside this test, so a disabled field can
    // still be read, selected and copied from.
    if (!disabled) {
        bind<Backspace>(root, weak, &InputState::backspace);
        bind<Delete>(root, weak, &InputState::delete_forward);
        bind<DeleteToBeginningOfLine>(root, weak, &InputState::delete_to_beginning_of_line);
        bind<DeleteToEndOfLine>(root, weak, &InputState::delete_to_end_of_line);
        bind<DeleteToPreviousWordStart>(root, weak, &InputState::delete_to_previous_word_start);
        bind<DeleteToNextWordEnd>(root, weak, &InputState::delete_to_next_word_end);
        root.on_action<Enter>(on<Enter>(
            weak, [](InputState& s, const Enter& a, pui::Window& w, InputState::Cx& cx) { s.enter(a.secondary, w, cx); }));
        bind<Paste>(root, weak, &InputState::paste);
        bind<Cut>(root, weak, &InputState::cut);
        bind<Undo>(root, weak, &InputState::undo);
        bind<Redo>(root, weak, &InputState::redo);
        // A single-line field leaves the indent actions unbound. An auto-growing one binds them,
        // but `indent` and `outdent` then propagate the action instead of editing.
        if (multi) {
            bind<IndentInline>(root, weak, &InputState::indent_inline);
            // The flag is `block`: false here lets an empty selection touch just the cursor's
            // line, while `Indent` and `Outdent` pass true and work on whole lines.
            root.on_action<OutdentInline>(on<OutdentInline>(
                weak, [](InputState& s, const auto&, pui::Window& w, InputState::Cx& cx) { s.outdent(false, w, cx); }));
            root.on_action<Indent>(
                on<Indent>(weak, [](InputState& s, const auto&, pui::Window& w, InputState::Cx& cx) { s.indent(true, w, cx); }));
            root.on_action<Outdent>(on<Outdent>(
                weak, [](InputState& s, const auto&, pui::Window& w, InputState::Cx& cx) { s.outdent(true, w, cx); }));
        }
        bind<ToggleCodeActions>(root, weak, &InputState::show_code_actions);
    }
    bind<Escape>(root, weak, &InputState::escape);
    bind<MoveLeft>(root, weak, &InputState::move_left);
    bind<MoveRight>(root, weak, &InputState::move_right);
    bind<ui::SelectLeft>(root, weak, &InputState::select_left);
    bind<ui::SelectRight>(root, weak, &InputState::select_right);
    // Vertical moves and go to definition are bound for multi-line fields only, so in a
    // single-line field these actions are not handled by this element.
    if (multi) {
        bind<MoveUp>(root, weak, &InputState::move_up);
        bind<MoveDown>(root, weak, &InputState::move_down);
        bind<ui::SelectUp>(root, weak, &InputState::select_up);
        bind<ui::SelectDown>(root, weak, &InputState::select_down);
        bind<MovePageUp>(root, weak, &InputState::move_page_up);
        bind<MovePageDown>(root, weak, &InputState::move_page_down);
        bind<GoToDefinition>(root, weak, &InputState::go_to_definition);
    }
    bind<SelectAll>(root, weak, &InputState::select_all);
    bind<SelectToStartOfLine>(root, weak, &InputState::select_to_start_of_line);
    bind<SelectToEndOfLine>(root, weak, &InputState::select_to_end_of_line);
    bind<SelectToPreviousWordStart>(root, weak, &InputState::select_to_previous_word_start);
    bind<SelectToNextWordEnd>(root, weak, &InputState::select_to_next_word_end);
    bind<MoveHome>(root, weak, &InputState::move_home);
    bind<MoveEnd>(root, weak, &InputState::move_end);
    bind<MoveToStart>(root, weak, &InputState::move_to_start);
    bind<MoveToEnd>(root, weak, &InputState::move_to_end);
    bind<MoveToPreviousWord>(root, weak, &InputState::move_to_previous_word);
    bind<MoveToNextWord>(root, weak, &InputState::move_to_next_word);
    bind<SelectToStart>(root, weak, &InputState::select_to_start);
    bind<SelectToEnd>(root, weak, &InputState::select_to_end);
    bind<ShowCharacterPalette>(root, weak, &InputState::show_character_palette);
    bind<Copy>(root, weak, &InputState::copy);
    bind<Search>(root, weak, &InputState::search);

    // Key, mouse and wheel handlers are attached whether or not the field is disabled, so the
    // state's methods are called in both cases.
    root.capture_key_down([weak](const pui::KeyDownEvent& e, pui::Window& w, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.on_key_down(e, w, cx); });
    });
    // Left and right share the same handlers; the whole event is passed on to the state.
    for (auto button : {pui::MouseButton::Left, pui::MouseButton::Right}) {
        root.on_mouse_down(button, [weak](const pui::MouseDownEvent& e, pui::Window& w, pui::App& app) {
            (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.on_mouse_down(e, w, cx); });
        });
        root.on_mouse_up(button, [weak](const pui::MouseUpEvent& e, pui::Window& w, pui::App& app) {
            (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.on_mouse_up(e, w, cx); });
        });
    }
    root.on_mouse_move([weak](const pui::MouseMoveEvent& e, pui::Window& w, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.on_mouse_move(e, w, cx); });
    });
    root.on_scroll_wheel([weak](const pui::ScrollWheelEvent& e, pui::Window& w, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.on_scroll_wheel(e, w, cx); });
    });

    // The line height ignores the field's size: with a rem of 16 it is 20 pixels for small and
    // large text alike.
    root.w_full().p_x(g.padding_x).p_y(g.padding_y).text_size(g.text_size).line_height(window.rem_size() * 1.25f);
    root.flex().items_center().gap(g.gap);
    // An explicit height wins for both kinds of field. Without one, only a single-line field gets
    // the height of its size; a multi-line field is given none here.
    if (height_) root.h(*height_);
    else if (!multi) root.h(g.height);
    // Turning appearance off drops the background, corners, border and shadow together, so
    // `bordered_` and `focus_bordered_` matter only while it is on.
    if (appearance_) {
        root.rounded(px(theme.radius)).bg(background);
        if (bordered_) {
            root.border_1().border_color(focus_bordered_ && focused ? theme.colors.ring : theme.colors.input_border);
            if (theme.shadow) root.shadow({pui::BoxShadow{pui::hsla(0, 0, 0, 0.05f), {px(0), px(1)}, px(2), px(0)}});
        }
    }
    // The caller's style comes after the defaults above so that it can override them; applied
    // earlier, it would be overwritten by them.
    root.refine_style(style_);

    // Child order is layout order in this flex row: prefix, text, suffix.
    if (prefix_) root.child(std::move(*prefix_));
    if (multi) {
        auto column = pui::div().flex().flex_col().size_full();
        // The search panel sits above the text in the same column, so opening it takes height from
        // the text body.
        if (state.search_panel) column.child(pui::AnyView(*state.search_panel));
        root.child(std::move(column).child(text_body(state, g)));
    } else root.child(pui::AnyView(state_));
    if (suffix_shown) root.child(suffix_area(state, clean, app));
    if (state.mouse_context_menu) root.child(state.mouse_context_menu->read(app).render(window, app));
    return pui::into_any_element(std::move(root));
}

// The multi-line text with its scrollbar laid over it, out to the field's top, right and bottom
// edges and, in the code editor, right of the gutter.
pui::AnyElement Input::text_body(const InputState& state, const InputGeometry& g) {
    auto body = pui::div().relative().flex_grow().size_full().child(pui::AnyView(state_));
    // Until a first layout is recorded there is no gutter width to place the scrollbar by, so none
    // is added.
    if (state.last_layout) {
        const pui::Pixels gutter = state.last_layout->line_number_width;
        // With a padding of 12 and a gutter of 40 the overlay starts at 42; with no gutter it
        // starts at 0.
        const pui::Pixels left = gutter > px(0) ? g.padding_x + gutter - px(10) : px(0);
        // The scrolled width is shortened by `left`, as the overlay does not cover the gutter:
        // padding 12, content 800 and left 42 give 12 + 800 - 42 + 10 = 780. Soft-wrapped text
        // gets the vertical bar only.
        body.child(
            pui::div()
                .absolute()
                .top(-g.padding_y)
                .right(-g.padding_x)
                .bottom(-g.padding_y)
                .left(left)
                .child(Scrollbar(state.scroll_handle)
                           .id("scrollbar")
                           .axes(state.soft_wrap ? ScrollAxes::Vertical : ScrollAxes::Both)
                           .scroll_size({g.padding_x + state.scroll_size.width - left + px(10), state.scroll_size.height})));
    }
    return pui::into_any_element(std::move(body));
}

// Lays out, in this order, the spinner, mask toggle, clean button and the caller's suffix. `clean`
// is decided by `render`, which also uses it to tell whether this area is needed at all.
pui::AnyElement Input::suffix_area(const InputState& state, bool clean, pui::App& app) {
    const auto& theme = Theme::global(app);
    const Weak weak = state_.downgrade();
    // The rem passed here is arbitrary: only the gap is used, and gaps do not depend on it.
    auto area = pui::div().id("suffix").flex().items_center().gap(input_geometry(size_, px(16)).gap);
    if (appearance_) area.bg(state.disabled ? theme.colors.muted : theme.colors.background);
    if (state.loading)
        area.child(Spinner::make()
                       .icon(Icon::from_name(IconName::Loader))
                       .size(ComponentSize::medium())
                       .speed(std::chrono::milliseconds(800))
                       .color(theme.colors.muted_foreground));
    // Press and release are handled on a div around the button, because a click handler would
    // report only the completed click and not the two moments needed.
    if (mask_toggle_) {
        // The text shows only while the button is held.
        area.child(
            pui::div()
                .on_mouse_down(pui::MouseButton::Left,
                               [weak](const pui::MouseDownEvent&, pui::Window&, pui::App& app) {
                                   (void)weak.update(app, [](InputState& s, InputState::Cx& cx) { s.unmask(cx); });
                               })
                .on_mouse_up(pui::MouseButton::Left,
                             [weak](const pui::MouseUpEvent&, pui::Window&, pui::App& app) {
                                 (void)weak.update(app, [](InputState& s, InputState::Cx& cx) { s.mask(cx); });
                             })
                .child(
                    Button("toggle-mask").icon(IconName::Eye).variant(ButtonVariant::Kind::Ghost).size(ComponentSize::small())));
    }
    if (clean) {
        area.child(Button("clean")
                       .icon(Icon::from_name(IconName::CircleX).with_text_color(theme.colors.muted_foreground))
                       .variant(ButtonVariant::Kind::Ghost)
                       .size(ComponentSize::small())
                       .on_click([weak](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                           (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.clean(w, cx); });
                       }));
    }
    // Moves the element out of the optional, leaving `suffix_` engaged but spent; `render` has
    // tested it before this point.
    if (suffix_) area.child(std::move(*suffix_));
    return pui::into_any_element(std::move(area));
}

}  // namespace quenril::input
