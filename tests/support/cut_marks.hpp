// The texts and icons of a drawn scene that their content mask cuts across: a label shown in part
// ("LIV", "1" of "15m") or an icon sliced at a pane's edge. Unlike the scene checker's clipped
// figure, this holds for any text, so a view asks for it over the part it lays out to give way
// whole (a title bar, a header). A text ending in "…" was shortened on purpose and is not a cut.
//
//   EXPECT_THAT(cut_marks(cx, window, "titlebar-p"), ::testing::IsEmpty());
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/scene_checker.hpp"

namespace orvane::testing {

// Within every element whose path ends in `element` (the whole scene when empty), the text or
// icon path of each glyph run and icon shown in part across.
inline std::vector<std::string> cut_marks(platform::ui::TestAppContext& cx, platform::ui::WindowId window,
                                          std::string_view element = {}) {
    using namespace scene_check_detail;
    const platform::ui::Scene& scene = cx.scene(window);
    std::vector<std::string> out;
    auto look_at = [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t i = begin; i < end && i < scene.size(); ++i) {
            const auto& primitive = scene.primitives()[i];
            if (!std::holds_alternative<platform::ui::GlyphRun>(primitive) &&
                !std::holds_alternative<platform::ui::SvgPrimitive>(primitive))
                continue;
            const auto [extent, what] = extent_of(primitive, cx.app().text_system());
            if (!extent || what.ends_with("\u2026")) continue;
            const auto shown = extent->intersect(mask_of(primitive).bounds);
            if (shown.is_empty()) continue;
            if (std::abs(shown.size.width.value - extent->size.width.value) > kTolerance)
                out.push_back(fmt::format("{} ({:.1f} of {:.1f} px shown)", what, shown.size.width.value,
                                          extent->size.width.value));
        }
    };
    if (element.empty()) {
        look_at(0, static_cast<std::uint32_t>(scene.size()));
        return out;
    }
    for (std::uint32_t e = 0; e < scene.elements().size(); ++e)
        if (path_ends_with(scene, e, element)) look_at(scene.elements()[e].primitives_begin, scene.elements()[e].primitives_end);
    return out;
}

}  // namespace orvane::testing
