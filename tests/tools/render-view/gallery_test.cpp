// Every sample render, in the dark and the light theme, drawn as render-view draws it but with the
// embedded faces alone (a machine without installed fonts), passed through the scene checker; and
// drawn twice, the same scene.
#include <algorithm>
#include <cctype>
#include <ranges>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quenril/src/theme/theme.hpp"
#include "tests/support/scene_checker.hpp"
#include "tools/render-view/sample_context.hpp"

namespace {

using namespace platform::ui;
using orvane::testing::SceneBreach;

std::string appearance_name(WindowAppearance appearance) { return is_dark(appearance) ? "dark" : "light"; }

// The texts drawn in a family other than the theme's: every sample is drawn in the program's faces
// ("monospace" is one of their names).
std::vector<std::string> foreign_fonts(const Scene& scene, const quenril::Theme& theme) {
    std::vector<std::string> out;
    for (const auto& primitive : scene.primitives())
        if (const auto* run = std::get_if<GlyphRun>(&primitive); run && run->font.family != theme.font_family &&
                                                                 run->font.family != theme.mono_font_family &&
                                                                 run->font.family != "monospace")
            out.push_back("\"" + run->text + "\" in \"" + run->font.family + "\"");
    return out;
}

// One line per primitive, each element id left out: ids that a sample's data draws at random
// (order ids) are not what it shows.
std::string shown(const Scene& scene) {
    std::string out;
    for (std::string_view line : std::views::split(scene.dump(), '\n') |
                                     std::views::transform([](auto r) { return std::string_view(r.begin(), r.end()); })) {
        const std::size_t id = line.rfind(" id ");
        out += line.substr(0, id);
        out += '\n';
    }
    return out;
}

class Gallery : public ::testing::TestWithParam<std::string> {};

TEST_P(Gallery, DrawsEveryFigureWholeInItsFaces) {
    const quenril::RenderView& view = *quenril::find_view(GetParam());
    for (const WindowAppearance appearance : {WindowAppearance::Dark, WindowAppearance::Light}) {
        SCOPED_TRACE(view.name + " (" + appearance_name(appearance) + ")");
        auto cx = render_view::sample_context(appearance, false);
        const WindowId window = render_view::open_view(*cx, view, view.size);
        for (const SceneBreach& breach : orvane::testing::check_scene(*cx, window))
            ADD_FAILURE() << view.name << " (" << appearance_name(appearance) << "): " << breach;
        for (const std::string& text : foreign_fonts(cx->scene(window), quenril::Theme::global(cx->app())))
            ADD_FAILURE() << view.name << ": " << text << " is not in the theme's font";
    }
}

TEST_P(Gallery, DrawsTheSameSceneTwice) {
    const quenril::RenderView& view = *quenril::find_view(GetParam());
    std::string first;
    for (int run = 0; run < 2; ++run) {
        auto cx = render_view::sample_context(WindowAppearance::Dark, false);
        const WindowId window = render_view::open_view(*cx, view, view.size);
        const std::string scene = shown(cx->scene(window));
        if (run == 0) first = scene;
        else EXPECT_EQ(scene, first) << view.name << " drew another scene the second time";
    }
}

// The samples of prose with figures in it ("bids between 63 750 and 63 900"), drawn at widths
// other than their own: wherever their rows break, each figure stays whole on one row and the
// scene stays clean.
class Prose : public ::testing::TestWithParam<std::string> {};

TEST_P(Prose, KeepsEveryFigureOnOneRowAtEachWidth) {
    const quenril::RenderView& view = *quenril::find_view(GetParam());
    for (float width = 200; width <= 640; width += 20) {
        auto cx = render_view::sample_context(WindowAppearance::Dark, false);
        const WindowId window = render_view::open_view(*cx, view, {px(width), view.size.height});
        for (const SceneBreach& breach : orvane::testing::check_scene(*cx, window))
            ADD_FAILURE() << view.name << " at " << width << " px: " << breach;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Prose, ::testing::Values("agent-pane", "agent-pane-typing", "textview-markdown"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The samples of tables whose columns give way in a narrow pane, drawn from a sliver to a wide
// pane: each figure whole or left out at every width.
class Columns : public ::testing::TestWithParam<std::string> {};

TEST_P(Columns, DrawEveryFigureWholeAtEachWidth) {
    const quenril::RenderView& view = *quenril::find_view(GetParam());
    for (float width = 8; width <= 600; width += 4) {
        auto cx = render_view::sample_context(WindowAppearance::Dark, false);
        const WindowId window = render_view::open_view(*cx, view, {px(width), view.size.height});
        for (const SceneBreach& breach : orvane::testing::check_scene(*cx, window))
            ADD_FAILURE() << view.name << " at " << width << " px: " << breach;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Columns, ::testing::Values("watchlist", "watchlist-search"), [](const auto& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

std::vector<std::string> view_names() {
    std::vector<std::string> names;
    for (const auto& view : quenril::registered_views()) names.push_back(view.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Samples, Gallery, ::testing::ValuesIn(view_names()), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

}  // namespace
