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
#include "tools/render-view/view_registry.hpp"

namespace {

using namespace platform::ui;
using orvane::testing::SceneBreach;
using orvane::testing::SceneRule;

// Breaches that other changes under way mend: the watchlist of a grid narrower than its window
// (the grid sizes its panes from the window's viewport). Each goes
// once it is mended; one that no longer happens fails the test so that it is removed.
struct ExpectedBreach {
    std::string_view view;
    std::string_view element;  // a part of the breach's element path
    SceneRule rule;
    std::string_view text;     // how the run's text begins
};
const std::vector<ExpectedBreach> kExpectedBreaches{
    {"main-window-signed-in", "watchlist-panel/sort-volume", SceneRule::ClippedFigure, "24H VOL"},
};

bool expected(std::string_view view, const SceneBreach& breach, const ExpectedBreach& e) {
    return e.view == view && e.rule == breach.rule && breach.element.find(e.element) != std::string::npos &&
           breach.text.starts_with(e.text);
}

std::string appearance_name(WindowAppearance appearance) { return is_dark(appearance) ? "dark" : "light"; }

// The texts drawn in a family other than the theme's: every sample is drawn in the program's faces
// ("monospace" is one of their names).
std::vector<std::string> foreign_fonts(const Scene& scene, const quenril::Theme& theme) {
    std::vector<std::string> out;
    for (const auto& primitive : scene.primitives())
        if (const auto* run = std::get_if<GlyphRun>(&primitive);
            run && run->font.family != theme.font_family && run->font.family != theme.mono_font_family &&
            run->font.family != "monospace")
            out.push_back("\"" + run->text + "\" in \"" + run->font.family + "\"");
    return out;
}

// One line per primitive, each element id left out: ids that a sample's data draws at random
// (order ids) are not what it shows.
std::string shown(const Scene& scene) {
    std::string out;
    for (std::string_view line : std::views::split(scene.dump(), '\n') | std::views::transform([](auto r) {
                                     return std::string_view(r.begin(), r.end());
                                 })) {
        const std::size_t id = line.rfind(" id ");
        out += line.substr(0, id);
        out += '\n';
    }
    return out;
}

class Gallery : public ::testing::TestWithParam<std::string> {};

TEST_P(Gallery, DrawsEveryFigureWholeInItsFaces) {
    const render_view::RenderView& view = *render_view::find_view(GetParam());
    std::vector<ExpectedBreach> unseen;
    for (const ExpectedBreach& e : kExpectedBreaches)
        if (e.view == view.name) unseen.push_back(e);
    for (const WindowAppearance appearance : {WindowAppearance::Dark, WindowAppearance::Light}) {
        SCOPED_TRACE(view.name + " (" + appearance_name(appearance) + ")");
        auto cx = render_view::sample_context(appearance, false);
        const WindowId window = render_view::open_view(*cx, view, view.size);
        for (const SceneBreach& breach : orvane::testing::check_scene(*cx, window)) {
            const auto known = std::find_if(kExpectedBreaches.begin(), kExpectedBreaches.end(),
                                            [&](const ExpectedBreach& e) { return expected(view.name, breach, e); });
            if (known == kExpectedBreaches.end()) {
                ADD_FAILURE() << view.name << " (" << appearance_name(appearance) << "): " << breach;
                continue;
            }
            std::erase_if(unseen, [&](const ExpectedBreach& e) { return expected(view.name, breach, e); });
        }
        for (const std::string& text : foreign_fonts(cx->scene(window), quenril::Theme::global(cx->app())))
            ADD_FAILURE() << view.name << ": " << text << " is not in the theme's font";
    }
    for (const ExpectedBreach& e : unseen)
        ADD_FAILURE() << view.name << ": the expected breach at " << e.element << " (" << orvane::testing::rule_name(e.rule)
                      << ") no longer happens: remove it from the list";
}

TEST_P(Gallery, DrawsTheSameSceneTwice) {
    const render_view::RenderView& view = *render_view::find_view(GetParam());
    std::string first;
    for (int run = 0; run < 2; ++run) {
        auto cx = render_view::sample_context(WindowAppearance::Dark, false);
        const WindowId window = render_view::open_view(*cx, view, view.size);
        const std::string scene = shown(cx->scene(window));
        if (run == 0) first = scene;
        else EXPECT_EQ(scene, first) << view.name << " drew another scene the second time";
    }
}

std::vector<std::string> view_names() {
    std::vector<std::string> names;
    for (const auto& view : render_view::registered_views()) names.push_back(view.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Samples, Gallery, ::testing::ValuesIn(view_names()), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

}  // namespace
