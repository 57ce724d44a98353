// The text view: a Markdown text shown as a document, with mouse selection and Ctrl+C. The
// document and the selection live in a `TextViewState` entity the window keeps under the view's id;
// the `TextView` value is built anew every frame by its owner. The first render parses a short
// text at once; a long one, and a later change of text or style (200 ms after the last change, a
// UI-thread timer), is parsed on the background executor and applied on the UI thread, which
// clears the selection. A long text is shown as soon as it is parsed, its code blocks plain, and
// they are coloured when their highlights, worked out on the background executor too, arrive:
// first those of the code in view and next to it, then all of it.
#pragma once

#include "quenril/src/text/node.hpp"
#include "quenril/src/text/render.hpp"

#include <tl/expected.hpp>

#include "platform/ui/div.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window_types.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quenril {

enum class TextViewFormat : uint8_t { Markdown, Html };

using SharedText = std::shared_ptr<const std::string>;

// A parsed document: its root, the context built for it and the entries of a scrolling view.
struct ParsedContent {
    TextNode root;
    NodeContext context;
    std::vector<ListEntry> entries;
};

// Whether a parse highlights the code blocks or leaves them awaiting their styles.
enum class CodeHighlighting : uint8_t { AtOnce, Later };

// The single entry point from source text to document, used for the first parse and for every
// re-parse. Code blocks are highlighted with `highlight_theme` (the default light one when null),
// or later through `highlight_code_blocks`. Fails with the parser's text.
tl::expected<ParsedContent, std::string> parse_source(TextViewFormat format, std::string_view source, TextViewStyle style,
                                                      HighlightThemeHandle highlight_theme,
                                                      std::shared_ptr<const CodeBlockActions> code_block_actions = {},
                                                      CodeHighlighting highlighting = CodeHighlighting::AtOnce);

class TextViewState {
public:
    using Point = platform::ui::Point<platform::ui::Pixels>;
    struct NotParsed {};
    struct Failed {
        std::string error;
    };
    using ParseState = std::variant<NotParsed, Failed, std::shared_ptr<const ParsedContent>>;

    static constexpr platform::ui::Duration kReparseDelay = std::chrono::milliseconds(200);
    // A longer text is parsed off the UI thread even on the first render, and its code coloured later.
    static constexpr std::size_t kParseAtOnceBytes = 16 * 1024;

    const ParseState& parse() const { return parse_; }
    // The shown document, none before the first parse or after a failed one.
    const ParsedContent* parsed() const;
    bool started() const { return started_; }

    // The first parse, done at once for a short text; later text and styles go through
    // `update_text` and `update_style`.
    void start(TextViewFormat format, SharedText text, TextViewStyle style, HighlightThemeHandle theme,
               std::shared_ptr<const CodeBlockActions> actions, platform::ui::Context<TextViewState>& cx);
    // A text or style that differs from the current one is parsed 200 ms after the last change. The
    // current text handed over again is known equal without reading it.
    void update_text(SharedText text, platform::ui::Context<TextViewState>& cx);
    void update_style(TextViewStyle style, platform::ui::Context<TextViewState>& cx);
    // A new document (or error) replaces the shown one and clears the selection.
    void apply_parsed(tl::expected<ParsedContent, std::string> result, platform::ui::Context<TextViewState>& cx);
    // The styles of the code blocks of `document` awaiting them; ignored once another document is
    // shown. Keeps the selection. Returns the document shown afterwards when it is `document` or
    // its coloured copy, else null.
    std::shared_ptr<const ParsedContent> apply_code_styles(const std::shared_ptr<const ParsedContent>& document,
                                                           std::vector<CodeStyles> styles,
                                                           platform::ui::Context<TextViewState>& cx);

    void start_selection(Point window_point, platform::ui::Context<TextViewState>& cx);
    void update_selection(Point window_point, platform::ui::Context<TextViewState>& cx);
    void end_selection(platform::ui::Context<TextViewState>& cx);
    void clear_selection(platform::ui::Context<TextViewState>& cx);
    // Records where the view was painted; a new size clears the selection. Notifies only on a change.
    void sync_bounds(platform::ui::EntityId owner, platform::ui::Bounds<platform::ui::Pixels> bounds, bool selectable,
                     platform::ui::Context<TextViewState>& cx);

    // Ctrl+C: the selected text, or with nothing selected the whole document, trimmed; an empty
    // text leaves the clipboard alone.
    void copy_selection(platform::ui::App& app) const;
    void copy_document(platform::ui::App& app) const;

    // Relative to the view's origin.
    std::optional<Point> selection_start;
    std::optional<Point> selection_end;
    platform::ui::FocusHandle focus_handle;
    std::optional<platform::ui::EntityId> owner_view;
    platform::ui::Bounds<platform::ui::Pixels> bounds{};
    bool selecting = false;
    bool selectable = false;
    // The entries of a scrolling view: the document's blocks (made by its first scrolling render).
    std::optional<platform::ui::ListState> list_state;
    // The height and width of each block of the document `of` as last laid out (NaN for one never
    // laid out), kept for a view that builds only the blocks near a band (`TextView::build_near`).
    struct BlockHeights {
        std::shared_ptr<const ParsedContent> of;
        std::vector<float> heights;
        std::vector<float> widths;
        float last_width = 0;  // the width of the blocks laid out last
    };
    std::shared_ptr<BlockHeights> block_heights = std::make_shared<BlockHeights>();

    // The entries of the document coloured first: a few above the top of the view, and from the
    // top on as many as fill a view and more, counted in pieces of a long code (whose parse is
    // what costs) and in entries of any kind.
    static constexpr std::size_t kColourFirstAbove = 2;
    static constexpr std::size_t kColourFirstPieces = 8;
    static constexpr std::size_t kColourFirstEntries = 32;

private:
    // The entries of the shown document around the top of the view (its start when the view does
    // not scroll), whose code is coloured first.
    std::vector<ListEntry> entries_near_view() const;
    void schedule_reparse(platform::ui::Context<TextViewState>& cx);
    void parse_in_background(platform::ui::Duration delay, platform::ui::Context<TextViewState>& cx);

    ParseState parse_ = NotParsed{};
    bool started_ = false;
    TextViewFormat format_ = TextViewFormat::Markdown;
    SharedText text_;
    TextViewStyle style_;
    HighlightThemeHandle theme_;
    std::shared_ptr<const CodeBlockActions> actions_;
    platform::ui::Task<void> reparse_;
};

// The view value, built by its owner every frame.
class TextView {
public:
    // The view for `text` whose state the window keeps under "{id}/state". An owner of a long text
    // hands over the same shared text every frame, which is then neither copied nor compared.
    static TextView markdown(platform::ui::ElementId id, SharedText text, platform::ui::Window& window, platform::ui::App& app);
    static TextView markdown(platform::ui::ElementId id, std::string text, platform::ui::Window& window, platform::ui::App& app);

    TextView&& style(TextViewStyle style) &&;
    TextView&& selectable(bool on = true) && {
        selectable_ = on;
        return std::move(*this);
    }
    TextView&& scrollable(bool on = true) && {
        scrollable_ = on;
        return std::move(*this);
    }
    TextView&& code_block_actions(std::shared_ptr<const CodeBlockActions> actions) && {
        actions_ = std::move(actions);
        return std::move(*this);
    }
    // Of a view that does not scroll: builds only the blocks that meet `band` (from the view's top,
    // in pixels), and stands every other block as an empty box of the height it was last laid out
    // at, at the width of the last layout. An owner that knows where the window shows the view
    // thus spends nothing on the blocks out of sight; with no band every block is built. Either
    // way the blocks' heights are kept for later frames, and a frame that shows a block it stood
    // in for draws again.
    TextView&& build_near(std::optional<std::pair<float, float>> band) && {
        keeps_block_heights_ = true;
        band_ = band;
        return std::move(*this);
    }
    // Laid over the view's outer element.
    TextView&& refine_style(platform::ui::StyleRefinement refinement) && {
        refinement_ = std::move(refinement);
        return std::move(*this);
    }

    platform::ui::Entity<TextViewState> state() const { return state_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

    // The "TextView" binding set, added once by the library's start-up.
    static void bind_keys(platform::ui::App& app);

private:
    struct Source {
        SharedText text;
        TextViewStyle style;
        HighlightThemeHandle theme;
    };
    platform::ui::ElementId id_;
    platform::ui::StyleRefinement refinement_;
    std::optional<Source> source_;  // until the state has parsed once
    std::optional<TextViewStyle> pending_style_;  // for a running state
    platform::ui::Entity<TextViewState> state_;
    std::shared_ptr<const CodeBlockActions> actions_;
    std::optional<std::pair<float, float>> band_;
    bool keeps_block_heights_ = false;
    bool selectable_ = false;
    bool scrollable_ = false;
};

}  // namespace quenril
