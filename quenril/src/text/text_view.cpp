/*
 * Shows a Markdown text as elements, with mouse selection, copying and optional scrolling. A
 * `TextView` lives for one render; the parsed document, selection and list position stay in a
 * `TextViewState` entity keyed by the view's id. `markdown()` passes new text to a started state,
 * or holds it until `render()` starts the state, so a style set in between reaches the first
 * parse. Long texts and later changes are parsed in the background. A document is replaced whole,
 * and its pointer tells whether finished work still belongs to what is shown. `TextViewFrame`
 * feeds bounds and mouse events back to the state while painting.
 */
#include "quenril/src/text/text_view.hpp"

#include <fmt/format.h>

#include <limits>

#include "platform/expected/try.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/bounds_watch.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/global_state.hpp"
#include "quenril/src/scroll/scrollbar.hpp"
#include "quenril/src/text/format/html.hpp"
#include "quenril/src/text/format/markdown.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::Pixels;

// Takes all its input as arguments and touches no view state, so the same function serves the
// direct parse in `start` and the job on the background executor. A parse error comes back as the
// unexpected value, which `apply_parsed` turns into `Failed`.
tl::expected<ParsedContent, std::string> parse_source(TextViewFormat format, std::string_view source, TextViewStyle style,
                                                      HighlightThemeHandle highlight_theme,
                                                      std::shared_ptr<const CodeBlockActions> code_block_actions,
                                                      CodeHighlighting highlighting) {
    NodeContext context{std::move(style), {}, std::move(code_block_actions)};
    if (!highlight_theme) highlight_theme = HighlightTheme::default_light();
    // With `Later` the Markdown parser gets a null theme, and `parse_in_background` adds the code
    // colours after the document is already on screen.
    const HighlightTheme* code_theme = highlighting == CodeHighlighting::AtOnce ? highlight_theme.get() : nullptr;
    ORVANE_TRY_BIND(TextNode root,
                    format == TextViewFormat::Html ? parse_html(source) : parse_markdown(source, context, code_theme));
    // The entries are taken while `root` is still whole; the next statement moves it away.
    std::vector<ListEntry> entries = list_entries(root);
    return ParsedContent{std::move(root), std::move(context), std::move(entries)};
}

// ---- state ---------------------------------------------------------------------------------

const ParsedContent* TextViewState::parsed() const {
    // Null both before the first result and after a failed parse. The pointer is borrowed from
    // `parse_`, so it must not be held across anything that replaces the document, such as
    // `apply_parsed` or `apply_code_styles`.
    const auto* doc = std::get_if<std::shared_ptr<const ParsedContent>>(&parse_);
    return doc ? doc->get() : nullptr;
}

// Gives the state its source and runs the first parse. A text of exactly `kParseAtOnceBytes` still
// counts as short and is parsed before this returns, so the same render can show it; a longer one
// leaves the view empty until the background result arrives.
void TextViewState::start(TextViewFormat format, SharedText text, TextViewStyle style, HighlightThemeHandle theme,
                          std::shared_ptr<const CodeBlockActions> actions, pui::Context<TextViewState>& cx) {
    started_ = true;
    format_ = format;
    text_ = std::move(text);
    style_ = std::move(style);
    theme_ = std::move(theme);
    actions_ = std::move(actions);
    if (text_->size() <= kParseAtOnceBytes) {
        apply_parsed(parse_source(format_, *text_, style_, theme_, actions_), cx);
    } else {
        parse_in_background(platform::ui::Duration::zero(), cx);
    }
}

void TextViewState::update_text(SharedText text, pui::Context<TextViewState>& cx) {
    // Views hand over their text again whenever they are rebuilt, so an unchanged text must not
    // start a parse. The pointer test comes first because it spares comparing the characters.
    // `text` must not be null here; `TextView::markdown` puts an empty string in place of a null
    // one.
    if (text_ && (text == text_ || *text == *text_)) return;
    text_ = std::move(text);
    schedule_reparse(cx);
}

void TextViewState::update_style(TextViewStyle style, pui::Context<TextViewState>& cx) {
    if (style == style_) return;
    style_ = std::move(style);
    schedule_reparse(cx);
}

// Each call replaces the waiting task and so starts the delay afresh: a run of quick changes leads
// to one parse, of the last text. Short texts take this path too once the view has started.
void TextViewState::schedule_reparse(pui::Context<TextViewState>& cx) { parse_in_background(kReparseDelay, cx); }

void TextViewState::parse_in_background(pui::Duration delay, pui::Context<TextViewState>& cx) {
    // Replacing the task cancels a wait or a highlighting still running: the parse follows the
    // last change.
    HighlightThemeHandle theme = theme_ ? theme_ : HighlightTheme::default_light();
    // The task works on copies of the source and holds the state weakly, because the state may
    // change or go away during any wait. After each wait, `weak.update` is the way back to it.
    reparse_ = cx.spawn([text = text_, style = style_, format = format_, theme = std::move(theme), actions = actions_, delay](
                            pui::WeakEntity<TextViewState> weak, pui::AsyncApp async) mutable -> pui::Task<void> {
        if (delay > pui::Duration::zero()) {
            auto timer = async.foreground_executor().timer(delay);
            co_await timer;
        }
        // Decided from the captured text, by the same limit as in `start`: a short text is
        // coloured within its parse, while a long one is shown plain first so that colouring does
        // not hold it back.
        const CodeHighlighting highlighting =
            text->size() > kParseAtOnceBytes ? CodeHighlighting::Later : CodeHighlighting::AtOnce;
        auto job = async.background_executor().spawn(
            [text, style = std::move(style), format, theme, actions = std::move(actions), highlighting] {
                return parse_source(format, *text, style, theme, actions, highlighting);
            });
        auto result = co_await job;
        std::shared_ptr<const ParsedContent> shown;
        std::vector<ListEntry> near_view;
        (void)weak.update(async, [&](TextViewState& state, pui::Context<TextViewState>& scx) {
            state.apply_parsed(std::move(result), scx);
            // Document and nearby entries are taken in the same update that applies the result, so
            // the entry positions belong to this very document. `shown` stays null if the parse
            // failed or the view is gone.
            if (const auto* doc = std::get_if<std::shared_ptr<const ParsedContent>>(&state.parse_)) shown = *doc;
            near_view = state.entries_near_view();
        });
        if (!shown || highlighting == CodeHighlighting::AtOnce) co_return;
        // The code in view first: a long code's whole parse takes far longer than its start's.
        auto first = async.background_executor().spawn(
            [shown, theme, near_view] { return highlight_code_in_view(shown->root, near_view, *theme); });
        auto first_styles = co_await first;
        if (!first_styles.empty()) {
            std::shared_ptr<const ParsedContent> coloured;
            (void)weak.update(async, [&](TextViewState& state, pui::Context<TextViewState>& scx) {
                // The coloured copy becomes the new `shown`. The later pass has to name that copy,
                // since `apply_code_styles` turns down a document that is no longer the one in
                // `parse_`.
                coloured = state.apply_code_styles(shown, std::move(first_styles), scx);
            });
            // Another document shown meanwhile, or the view gone: the rest is not coloured.
            shown = std::move(coloured);
            if (!shown) co_return;
        }
        // The second pass goes over the code blocks of the whole document, starting from the copy
        // that already has the first colours if there were any.
        auto colouring = async.background_executor().spawn(
            [shown, theme = std::move(theme)] { return highlight_code_blocks(shown->root, *theme); });
        auto styles = co_await colouring;
        (void)weak.update(async, [&](TextViewState& state, pui::Context<TextViewState>& scx) {
            state.apply_code_styles(shown, std::move(styles), scx);
        });
    });
}

// Picks the entries to colour first: up to `kColourFirstAbove` before the scroll position, then
// those from it on until the entry limit, the limit on code pieces or the end of the document is
// reached. Without a list state the position counts as 0.
std::vector<ListEntry> TextViewState::entries_near_view() const {
    const ParsedContent* doc = parsed();
    if (!doc) return {};
    const std::size_t top = list_state ? list_state->logical_scroll_top().item_ix : 0;
    // Subtracting the smaller of the two keeps the unsigned value from wrapping: with `top` at 2
    // and a `kColourFirstAbove` of 4, for example, `from` is 0 rather than a huge number.
    const std::size_t from = top - std::min(top, kColourFirstAbove);
    std::size_t to = std::min(top, doc->entries.size());
    // The size test must stay first. While it holds, `to` is at least `top`, so `to - top` cannot
    // wrap; if `top` lies past the end, the test fails before the subtraction is made.
    for (std::size_t pieces = 0; to < doc->entries.size() && to - top < kColourFirstEntries && pieces < kColourFirstPieces;
         ++to) {
        pieces += doc->entries[to].piece.has_value();
    }
    // The list may still hold a position from a longer document. With 10 entries, `top` at 50 and
    // a `kColourFirstAbove` of 4, `from` is 46 and `to` is 10, which would be no valid range.
    if (from >= to) return {};
    return {doc->entries.begin() + static_cast<std::ptrdiff_t>(from), doc->entries.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Returns the document now shown: a new one with the colours, `document` itself if there were no
// styles, or null if another document or a failure has taken its place. Null tells the caller to
// stop colouring.
std::shared_ptr<const ParsedContent> TextViewState::apply_code_styles(const std::shared_ptr<const ParsedContent>& document,
                                                                      std::vector<CodeStyles> styles,
                                                                      pui::Context<TextViewState>& cx) {
    const auto* shown = std::get_if<std::shared_ptr<const ParsedContent>>(&parse_);
    if (!shown || *shown != document) return nullptr;
    if (styles.empty()) return document;
    // The shown document is const and background jobs may be reading it, so colours go into a new
    // one. The entries are carried over as they are, which relies on colouring leaving blocks and
    // pieces in place. Unlike `apply_parsed`, this keeps the selection. `blocks_near` sees a new
    // pointer and measures its blocks again.
    parse_ = std::make_shared<const ParsedContent>(
        ParsedContent{with_code_styles(document->root, std::move(styles)), document->context, document->entries});
    if (owner_view) cx.app().notify(*owner_view);
    cx.notify();
    return std::get<std::shared_ptr<const ParsedContent>>(parse_);
}

// Replaces whatever was shown, so a failure hides the earlier document too. The selection is
// dropped because its points were positions over the old layout and would cover other text in the
// new one.
void TextViewState::apply_parsed(tl::expected<ParsedContent, std::string> result, pui::Context<TextViewState>& cx) {
    if (result) parse_ = std::make_shared<const ParsedContent>(std::move(*result));
    else parse_ = Failed{std::move(result.error())};
    selection_start.reset();
    selection_end.reset();
    selecting = false;
    // `owner_view` is the view that last painted this state, and is unset until the first paint.
    // It is notified besides the state itself, as it is the one that builds the `TextView`.
    if (owner_view) cx.app().notify(*owner_view);
    cx.notify();
}

void TextViewState::start_selection(Point window_point, pui::Context<TextViewState>& cx) {
    // Pieces scrolled out of the view are not painted, so they would keep an earlier selection.
    if (const ParsedContent* doc = parsed()) doc->root.clear_selection();
    // Points are stored relative to the view's origin, so a selection stays on its text when the
    // view moves. A press at (130, 250) in a view painted at (100, 200) is stored as (30, 50).
    const Point at = window_point - bounds.origin;
    selection_start = at;
    selection_end = at;
    selecting = true;
    cx.notify();
}

void TextViewState::update_selection(Point window_point, pui::Context<TextViewState>& cx) {
    if (!selection_start || !selection_end) return;
    selection_end = window_point - bounds.origin;
    cx.notify();
}

void TextViewState::end_selection(pui::Context<TextViewState>& cx) {
    // Both points stay set, so the finished selection can still be shown and copied; only the
    // dragging ends.
    selecting = false;
    cx.notify();
}

void TextViewState::clear_selection(pui::Context<TextViewState>& cx) {
    if (const ParsedContent* doc = parsed()) doc->root.clear_selection();
    selection_start.reset();
    selection_end.reset();
    selecting = false;
    cx.notify();
}

void TextViewState::sync_bounds(pui::EntityId owner, pui::Bounds<Pixels> new_bounds, bool is_selectable,
                                pui::Context<TextViewState>& cx) {
    owner_view = owner;
    bool changed = new_bounds != bounds || is_selectable != selectable;
    // A new size can wrap the text differently, which would put the stored points over other
    // words. A mere move keeps the selection, as the points are relative to the origin. The
    // comparison needs the old `bounds`, so it comes before the assignment below.
    if (new_bounds.size != bounds.size && (selection_start || selection_end || selecting)) {
        selection_start.reset();
        selection_end.reset();
        selecting = false;
        changed = true;
    }
    bounds = new_bounds;
    selectable = is_selectable;
    // Painting calls this every frame: a notify without a change would redraw for ever.
    if (changed) cx.notify();
}

void TextViewState::copy_selection(pui::App& app) const {
    const ParsedContent* doc = parsed();
    if (!doc) return;
    const std::string selected{platform::text::trim(doc->root.selected_text())};
    // A selection of nothing but white space is empty after trimming and counts as none, so the
    // whole document is copied instead.
    if (selected.empty()) return copy_document(app);
    app.write_to_clipboard(selected);
}

void TextViewState::copy_document(pui::App& app) const {
    const ParsedContent* doc = parsed();
    if (!doc) return;
    const std::string whole{platform::text::trim(doc->root.plain_text())};
    // An empty document leaves the clipboard as it was.
    if (!whole.empty()) app.write_to_clipboard(whole);
}

// ---- view ----------------------------------------------------------------------------------

TextView TextView::markdown(pui::ElementId id, std::string text, pui::Window& window, pui::App& app) {
    return markdown(std::move(id), std::make_shared<const std::string>(std::move(text)), window, app);
}

TextView TextView::markdown(pui::ElementId id, SharedText text, pui::Window& window, pui::App& app) {
    if (!text) text = std::make_shared<const std::string>();
    TextView view;
    // The key is built from the view's id, so the state is found again in later frames under the
    // same id, and views that share an id share the state. This has to come before `id` is moved
    // into the view.
    view.state_ = window.use_keyed_entity<TextViewState>(pui::ElementId(fmt::format("{}/state", id.display_string())), app,
                                                         [](pui::Context<TextViewState>&) { return TextViewState(); });
    if (view.state_.read(app).started()) {
        view.state_.update(app, [&](TextViewState& s, pui::Context<TextViewState>& cx) { s.update_text(std::move(text), cx); });
    } else {
        // Parsing is put off until `render`: a style given through `style()` can still join the
        // source here, and no parse with the default style is wasted.
        view.source_ = Source{std::move(text), TextViewStyle{}, Theme::global(app).highlight_theme};
    }
    view.id_ = std::move(id);
    return view;
}

TextView&& TextView::style(TextViewStyle style) && {
    if (source_) source_->style = std::move(style);
    else pending_style_ = std::move(style);
    // For a state already started the style waits in `pending_style_`, and `render` passes it to
    // `update_style`, which ignores one equal to the current style.
    return std::move(*this);
}

namespace {

// The blocks of `doc` that meet `band` and those not yet laid out at the last width, each other
// block an empty box of its height; `stood_in` gets the spans of those boxes.
pui::AnyElement blocks_near(const std::shared_ptr<const ParsedContent>& doc, const std::optional<std::pair<float, float>>& band,
                            TextViewState::BlockHeights& heights, const std::shared_ptr<TextViewState::BlockHeights>& shared,
                            std::vector<std::pair<float, float>>& stood_in, pui::Window& window, pui::App& app) {
    // The caller must have checked that the root is a `TextNode::Root`; the result of `get_if` is
    // used without a test.
    const auto& blocks = doc->root.get_if<TextNode::Root>()->children;
    if (heights.of != doc) {
        heights.of = doc;
        // Measurements hold for one document. NaN marks a block not yet measured, so after a
        // change of document the first pass builds all the blocks.
        heights.heights.assign(blocks.size(), std::numeric_limits<float>::quiet_NaN());
        heights.widths.assign(blocks.size(), std::numeric_limits<float>::quiet_NaN());
    }
    auto out = pui::div().id("div");
    // Where a block lies is known while every block above it has a height at the last width.
    bool placed = true;
    float top = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const float height = heights.heights[i];
        // NaN differs from itself, so `height == height` is false for an unmeasured block. Once
        // `placed` turns false it stays false for the rest of the loop, because `top` can no
        // longer be trusted; those blocks are then built whatever the band.
        placed = placed && height == height && heights.widths[i] == heights.last_width;
        // With heights 100, 200 and 300 and a band from 320 to 400, the first two blocks span
        // 0-100 and 100-300 and become boxes, while the third, 300-600, is built. A block that
        // merely touches the band's edge is left out. Without a band, all are built.
        if (band && placed && (top + height <= band->first || top >= band->second)) {
            out.child(pui::div().h(pui::px(height)));
            stood_in.emplace_back(top, top + height);
        } else {
            // Block i records the height and width it is laid out at.
            out.child(pui::watch_bounds(render_node(blocks[i], block_flags(i, blocks.size()), doc->context, window, app),
                                        [shared, i](const pui::Bounds<Pixels>& bounds) {
                                            shared->heights[i] = bounds.size.height.value;
                                            shared->widths[i] = bounds.size.width.value;
                                            // After a change of width, the blocks just laid out
                                            // set the new `last_width`. Blocks measured at the old
                                            // width then no longer match it and are built again in
                                            // the next pass.
                                            shared->last_width = bounds.size.width.value;
                                        }));
        }
        if (placed) top += height;
    }
    return pui::into_any_element(std::move(out));
}

// The view's outer element: records where the view is painted, publishes its state to the text
// pieces while they paint, and selects with the mouse when the view is selectable.
class TextViewFrame final : public pui::Element {
public:
    TextViewFrame(pui::Entity<TextViewState> state, bool selectable, pui::AnyElement child,
                  std::vector<std::pair<float, float>> stood_in = {})
        : state_(std::move(state)), selectable_(selectable), child_(std::move(child)), stood_in_(std::move(stood_in)) {}

    pui::LayoutId request_layout(pui::Window& window, pui::App& app) override { return child_.request_layout(window, app); }
    void prepaint(pui::Bounds<Pixels>, pui::Window& window, pui::App& app) override { child_.prepaint(window, app); }
    void paint(pui::Bounds<Pixels> bounds, pui::Window& window, pui::App& app) override {
        const pui::EntityId owner = window.current_view().value_or(pui::EntityId{});
        // The bounds are recorded before the child paints, so that text pieces reading the state
        // during their paint find this frame's origin and not the last one's.
        state_.update(app,
                      [&](TextViewState& s, pui::Context<TextViewState>& cx) { s.sync_bounds(owner, bounds, selectable_, cx); });
        // The state is on top of the stack just while the child paints, so pieces inside find
        // their own view, also when one view is nested in another. Push and pop must stay paired
        // around this call.
        GlobalState::global_mut(app).text_view_state_stack.push_back(state_);
        child_.paint(window, app);
        GlobalState::global_mut(app).text_view_state_stack.pop_back();
        // A block stood in for where the window shows it (its owner's band was off): the next
        // frame, with the view's place known again, builds it.
        const pui::Bounds<Pixels> shown = window.content_mask().bounds;
        // The spans count from the top of the view, so its origin is added. In a view at y 100,
        // the box 0-80 covers 100-180; if the window shows 150-600 there, the box is visible and
        // one notify is enough for all. This runs before the test of `selectable_` because
        // unselectable views use boxes too.
        for (const auto& [top, bottom] : stood_in_) {
            if (bounds.origin.y.value + bottom > shown.origin.y.value &&
                bounds.origin.y.value + top < (shown.origin.y + shown.size.height).value) {
                state_.update(app, [](TextViewState&, pui::Context<TextViewState>& cx) { cx.notify(); });
                break;
            }
        }
        if (!selectable_) return;

        const TextViewState& s = state_.read(app);
        // The handlers hold the state weakly, so a registered handler does not keep it alive.
        auto update = [weak = state_.downgrade()](pui::App& a, pui::Window& w, auto f) {
            (void)weak.update(a, [&](TextViewState& st, pui::Context<TextViewState>& cx) { f(st, cx); });
            w.refresh();
        };
        window.on_mouse_event<pui::MouseDownEvent>(
            [update, bounds](const pui::MouseDownEvent& e, pui::DispatchPhase phase, pui::Window& w, pui::App& a) {
                if (phase != pui::DispatchPhase::Bubble || !bounds.contains_inclusive(e.position)) return;
                update(a, w, [&](TextViewState& st, auto& cx) { st.start_selection(e.position, cx); });
            });
        // Moves and releases matter during a drag alone. They are not tested against the bounds,
        // so a drag can go on outside the view and a release out there still ends it. The redraw
        // asked for after the press is what brings these handlers in.
        if (s.selecting) {
            window.on_mouse_event<pui::MouseMoveEvent>(
                [update](const pui::MouseMoveEvent& e, pui::DispatchPhase phase, pui::Window& w, pui::App& a) {
                    if (phase != pui::DispatchPhase::Bubble) return;
                    update(a, w, [&](TextViewState& st, auto& cx) { st.update_selection(e.position, cx); });
                });
            window.on_mouse_event<pui::MouseUpEvent>(
                [update](const pui::MouseUpEvent&, pui::DispatchPhase phase, pui::Window& w, pui::App& a) {
                    if (phase != pui::DispatchPhase::Bubble) return;
                    update(a, w, [&](TextViewState& st, auto& cx) { st.end_selection(cx); });
                });
        }
        // A press outside drops the selection; one inside is left to the handler above, which
        // starts a new one. After a plain click both points are equal, so there is nothing to
        // clear.
        if (s.selection_start && s.selection_end && *s.selection_start != *s.selection_end) {
            window.on_mouse_event<pui::MouseDownEvent>(
                [update, bounds](const pui::MouseDownEvent& e, pui::DispatchPhase, pui::Window& w, pui::App& a) {
                    if (bounds.contains_inclusive(e.position)) return;
                    update(a, w, [&](TextViewState& st, auto& cx) { st.clear_selection(cx); });
                });
        }
    }

private:
    pui::Entity<TextViewState> state_;
    bool selectable_;
    pui::AnyElement child_;
    std::vector<std::pair<float, float>> stood_in_;
};

}  // namespace

pui::AnyElement TextView::render(pui::Window& window, pui::App& app) && {
    if (source_) {
        state_.update(app, [&](TextViewState& s, pui::Context<TextViewState>& cx) {
            // Two views with the same id may both have been made before either was rendered; the
            // first to render starts the state, and the other's source is then left unused.
            if (!s.started())
                s.start(TextViewFormat::Markdown, std::move(source_->text), std::move(source_->style), std::move(source_->theme),
                        actions_, cx);
        });
    } else if (pending_style_) {
        state_.update(app,
                      [&](TextViewState& s, pui::Context<TextViewState>& cx) { s.update_style(std::move(*pending_style_), cx); });
    }

    // The list state is made once and kept, since it holds the scroll position, which would be
    // lost if each render made a new one.
    if (scrollable_ && !state_.read(app).list_state) {
        state_.update(app, [&](TextViewState& s, pui::Context<TextViewState>&) {
            // Blocks within 1000 px of the view are laid out too, so a scroll shows them measured.
            s.list_state = pui::ListState(0, pui::ListAlignment::Top, pui::px(1000),
                                          [weak = state_.downgrade()](std::size_t i, pui::Window& w, pui::App& a) {
                                              auto strong = weak.upgrade();
                                              const ParsedContent* doc = strong ? strong->read(a).parsed() : nullptr;
                                              if (!doc) return pui::into_any_element(pui::div());
                                              if (i >= doc->entries.size()) return pui::into_any_element(pui::div());
                                              return render_entry(doc->root, doc->entries[i], doc->context, w, a);
                                          });
        });
    }
    const TextViewState& s = state_.read(app);
    auto content = pui::div().flex().flex_col().w_full();
    std::vector<std::pair<float, float>> stood_in;
    const auto* shown = std::get_if<std::shared_ptr<const ParsedContent>>(&s.parse());
    if (const auto* failed = std::get_if<TextViewState::Failed>(&s.parse())) {
        content.child(pui::div()
                          .flex()
                          .flex_col()
                          .gap(pui::rems(0.25f))
                          .child(pui::text("Failed to parse content"))
                          .child(pui::text(failed->error)));
    } else if (shown && *shown && keeps_block_heights_ && !scrollable_ && (*shown)->root.is<TextNode::Root>()) {
        // Heights are passed twice: by reference for use now, and as a shared pointer for the
        // bounds callbacks, which run after this call. Scrolling views do not come here, as their
        // list picks the entries to build.
        content.child(blocks_near(*shown, band_, *s.block_heights, s.block_heights, stood_in, window, app));
    } else if (const ParsedContent* doc = s.parsed()) {
        content.child(
            render_children(doc->root, doc->entries, scrollable_ ? &*s.list_state : nullptr, doc->context, window, app));
    }
    if (scrollable_) content.h_full();

    // The key context is the name `bind_keys` binds under, so ctrl-c arrives here as `input::Copy`
    // when the focus is in this view.
    auto outer = pui::div()
                     .id(id_)
                     .key_context("TextView")
                     .track_focus(s.focus_handle)
                     .w_full()
                     .relative()
                     .on_action<input::Copy>(
                         [state = state_](const input::Copy&, pui::Window&, pui::App& a) { state.read(a).copy_selection(a); })
                     .refine_style(refinement_)
                     .child(std::move(content));
    if (scrollable_) {
        // Absolutely placed and added after the content, the scrollbar lies over the text and
        // takes no width from it.
        outer.h_full().child(pui::div()
                                 .id("scrollbar_layer")
                                 .absolute()
                                 .inset(pui::px(0))
                                 .child(Scrollbar::new_for_list_handle(*s.list_state).id("scrollbar")));
    }
    if (selectable_) outer.cursor(pui::CursorStyle::IBeam);
    // The frame goes outermost, so the bounds it records are those of the whole styled view.
    return pui::AnyElement::make<TextViewFrame>(state_, selectable_, pui::into_any_element(std::move(outer)), std::move(stood_in));
}

void TextView::bind_keys(platform::ui::App& app) { BindingSet("TextView").bind("ctrl-c", input::Copy{}).add_to(app); }

}  // namespace quenril
