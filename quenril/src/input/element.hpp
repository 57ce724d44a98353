// TextElement: lays out and paints an input's text. Prepaint shapes the visible lines only
// (row by row where they wrap), with the placeholder or the mask when they show, the
// line-number gutter, the cursor rectangle and the scroll offset that keeps the cursor in view,
// the selection and indent-guide paths, and what the editor's companions add: search matches in
// view, the hovered range, document colours, the definition link's underline and clickable area,
// and an inline suggestion after the cursor. Paint draws them in a fixed order, registers the
// platform text input, writes the frame's layout back into the state and installs the drag
// listener.
//
// Built by the state's view every frame; lives for that frame. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/last_layout.hpp"

namespace quenril::input {

class InputState;

struct TextPrepaintState {
    std::optional<std::size_t> current_row;
    std::optional<platform::ui::PathPrimitive> selection_path;
    // The search matches in view, each flagged when it is the current one.
    std::vector<std::pair<platform::ui::PathPrimitive, bool>> search_match_paths;
    std::optional<platform::ui::PathPrimitive> hover_path;
    // Filled in their own colours behind the text.
    std::vector<platform::ui::PathPrimitive> document_color_paths;
    // The definition link's clickable area, from the previous frame's layout.
    std::optional<platform::ui::Hitbox> definition_hitbox;
    // A suggestion's first line, drawn right of the cursor, and its further lines, drawn as
    // rows below the cursor's line.
    std::optional<platform::ui::ShapedLine> inline_completion_first_line;
    std::vector<platform::ui::ShapedLine> inline_completion_lines;
    platform::ui::Pixels inline_completion_height;
    std::optional<platform::ui::PathPrimitive> indent_guides_path;
    // One list of rows per visible line: its number on the first row, empty rows below.
    std::optional<std::vector<std::vector<platform::ui::ShapedLine>>> line_numbers;
    LastLayout last_layout;
    platform::ui::Size<platform::ui::Pixels> scroll_size;
    platform::ui::Point<platform::ui::Pixels> cursor_scroll_offset;
    platform::ui::Bounds<platform::ui::Pixels> bounds;  // the element's, moved by the scroll offset
    std::optional<platform::ui::Bounds<platform::ui::Pixels>> cursor_bounds;
    Range selection;  // as read at prepaint
};

// The vertical margin kept around the cursor, the cursor's width and the right margin of the
// text area.
inline constexpr float kCursorWidth = 1.5f;
inline constexpr float kRightMargin = 10.0f;

class TextElement final : public platform::ui::Element {
public:
    TextElement(platform::ui::Entity<InputState> state, std::string placeholder)
        : state_(std::move(state)), placeholder_(std::move(placeholder)) {}

    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void prepaint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                  platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

    // The filled shape over a byte range of the visible text (in display offsets), moved to
    // `origin`; none for an empty range or one outside the visible text.
    static std::optional<platform::ui::PathPrimitive> layout_range_path(Range range, const LastLayout& layout,
                                                                        platform::ui::Point<platform::ui::Pixels> origin);

private:
    void paint_clipped(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app);

    platform::ui::Entity<InputState> state_;
    std::string placeholder_;
    std::optional<TextPrepaintState> prepainted_;
};

// The digit places the line-number gutter reserves for a text of `line_count` lines.
std::size_t line_number_digits(std::size_t line_count);

}  // namespace quenril::input
