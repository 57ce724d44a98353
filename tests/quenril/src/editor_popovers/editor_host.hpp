// A JSON code editor filling most of the text-field host (dark theme, fake text system: 7 px a character,
// 20 px lines), with the reads the editor companions' tests share.
#pragma once

#include <string>

#include "quenril/src/actions.hpp"
#include "quenril/src/global_state.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "tests/quenril/src/text_input/field_host.hpp"

namespace editor_test {

using namespace text_input_test;

struct Editor : Field {
    explicit Editor(std::string_view initial, std::function<qi::InputState(qi::InputState)> extra = {},
                    pui::Size<pui::Pixels> size = {px(600), px(400)})
        : Field(
              [extra](qi::InputState s) {
                  s = std::move(s).code_editor("json");
                  return extra ? extra(std::move(s)) : std::move(s);
              },
              [height = size.height - px(60)](qi::Input input) { return std::move(input).height(height); }, size,
              size.width - px(40)) {
        quenril::bind_list_keys(cx.app());
        cx.app().set_global(quenril::GlobalState{});  // the popovers' Markdown views keep theirs there
        focus();
        set(initial);
    }
    bool focused(const pui::Entity<qi::InputState>& input) { return input.read(cx.app()).is_focused(cx.window(window)); }
    // The middle of the character at byte `offset` (its row's top-left from the last layout).
    pui::Point<pui::Pixels> point_of(std::size_t offset) {
        const auto at = qi::window_position_of(read(), offset);
        EXPECT_TRUE(at);
        return at ? pui::Point<pui::Pixels>{at->x + px(3), at->y + px(10)} : pui::Point<pui::Pixels>{};
    }
    void move_to_offset(std::size_t offset, pui::Modifiers modifiers = {}) {
        cx.simulate_mouse_move(window, point_of(offset), std::nullopt, modifiers);
    }
    bool shows(std::string_view id) {
        for (const auto& e : cx.scene(window).elements())
            if (e.id.display_string() == id) return true;
        return false;
    }
};

}  // namespace editor_test
