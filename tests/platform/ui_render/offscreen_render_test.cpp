// The renderer offscreen: a view drawn through the real text system and read back as pixels.
#include "platform/ui/gpu/offscreen.hpp"

#include <filesystem>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/os/files.hpp"
#include "platform/ui/gpu/renderer.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/ui.hpp"
#include "src/embedded_assets.hpp"
#include "tests/support/temp_folder.hpp"

namespace platform::ui {
namespace {

using Pixel = Image::Pixel;
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

std::unique_ptr<FontTextSystem> jetbrains_mono() {
    auto text = std::make_unique<FontTextSystem>();
    auto regular = orvane::EmbeddedAssets::get("JetBrainsMono/JetBrainsMonoNerdFont-Regular.ttf");
    if (regular) (void)text->add_fonts({regular->bytes});
    text->add_family_alias("JetBrainsMono Nerd Font", "JetBrains Mono");
    return text;
}

// A card: a red box with a blue border and round corners holding black text.
struct CardView {
    AnyElement render(Window&, Context<CardView>&) {
        return into_any_element(div()
                                    .size_full()
                                    .bg(rgb(0xffffff))
                                    .p(px(10))
                                    .font_family("JetBrainsMono Nerd Font")
                                    .child(div()
                                               .size(px(100))
                                               .bg(rgb(0xff0000))
                                               .border(px(4))
                                               .border_color(rgb(0x0000ff))
                                               .rounded(px(20))
                                               .p(px(8))
                                               .text_color(rgb(0x000000))
                                               .text_size(px(20))
                                               .child("Hello")));
    }
};

class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        cx = std::make_unique<TestAppContext>(jetbrains_mono());
        auto made = OffscreenRenderer::create(cx->app().text_system(), &assets);
        if (!made) GTEST_SKIP() << "no offscreen OpenGL here (" << made.error() << "); set EGL_PLATFORM=surfaceless with Mesa";
        renderer = std::move(*made);
    }

    Image render(const Scene& scene, Size<Pixels> size, float scale = 1.0f) {
        auto image = renderer->render(scene, size, scale, Hsla{0, 0, 1, 1});
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : Image{};
    }

    orvane::EmbeddedAssets assets;
    std::unique_ptr<TestAppContext> cx;
    std::unique_ptr<OffscreenRenderer> renderer;
};

int count_dark(const Image& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.at(x, y).r < 100) ++n;
    return n;
}

TEST_F(OffscreenTest, DrawsAViewWithBordersCornersAndText) {
    auto [window, view] = cx->open_window<CardView>({px(200), px(120)}, [](Context<CardView>&) { return CardView{}; });
    const Scene& scene = cx->scene(window);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Image image = render(scene, {px(200), px(120)}, scale);
        ASSERT_EQ(image.width, static_cast<int>(200 * scale));
        auto at = [&](float x, float y) { return image.at(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
        EXPECT_EQ(at(190, 110), kWhite);  // background
        EXPECT_EQ(at(12, 60), kBlue);     // left border
        EXPECT_EQ(at(60, 107), kBlue);    // bottom border
        EXPECT_EQ(at(11, 11), kWhite);    // outside the rounded corner
        EXPECT_EQ(at(60, 90), kRed);      // inside, below the text
        // "Hello" in black from (22, 22): its glyphs darken a good share of the line.
        int dark = count_dark(image, static_cast<int>(22 * scale), static_cast<int>(22 * scale), static_cast<int>(90 * scale),
                              static_cast<int>(50 * scale));
        EXPECT_GT(dark, static_cast<int>(60 * scale * scale));
        EXPECT_EQ(count_dark(image, static_cast<int>(22 * scale), static_cast<int>(60 * scale), static_cast<int>(90 * scale),
                             static_cast<int>(100 * scale)),
                  0);
    }
}

TEST_F(OffscreenTest, DashedBordersPathsAndMasks) {
    const ContentMask all{{{px(0), px(0)}, {px(100), px(100)}}};
    Scene scene;
    Quad dashed{{{px(10), px(10)}, {px(80), px(20)}}, all, Hsla{}, Rgba::from_u32(0x0000ff).to_hsla(), Edges<Pixels>::all(px(2))};
    dashed.border_style = BorderStyle::Dashed;
    scene.insert(dashed);
    PathPrimitive triangle;
    triangle.color = Rgba::from_u32(0xff0000).to_hsla();
    triangle.content_mask = all;
    triangle.commands = {{PathPrimitive::Verb::MoveTo, {{px(10), px(90)}}},
                         {PathPrimitive::Verb::LineTo, {{px(50), px(40)}}},
                         {PathPrimitive::Verb::LineTo, {{px(90), px(90)}}},
                         {PathPrimitive::Verb::Close, {}}};
    scene.insert(triangle);
    // A quad clipped by its mask to its left half.
    scene.insert(Quad{{{px(0), px(92)}, {px(100), px(8)}},
                      ContentMask{{{px(0), px(0)}, {px(50), px(100)}}},
                      Rgba::from_u32(0x00ff00).to_hsla()});
    Image image = render(scene, {px(100), px(100)});

    // The top border alternates dashes and gaps of twice its width.
    int on = 0, off = 0;
    for (int x = 12; x < 88; ++x) (image.at(x, 10) == kBlue ? on : off) += 1;
    EXPECT_GT(on, 20);
    EXPECT_GT(off, 20);
    EXPECT_EQ(image.at(50, 20), kWhite);  // no fill inside

    EXPECT_EQ(image.at(50, 80), kRed);
    EXPECT_EQ(image.at(20, 50), kWhite);
    // The slanted edge is anti-aliased: some pixel along it is between the two colours.
    bool partial = false;
    for (int x = 20; x < 40; ++x) {
        auto p = image.at(x, 70);
        partial |= p.g > 20 && p.g < 235;
    }
    EXPECT_TRUE(partial);

    EXPECT_EQ(image.at(25, 96), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(image.at(75, 96), kWhite);
}

TEST_F(OffscreenTest, FillRunsUnderTheBorder) {
    const ContentMask all{{{px(0), px(0)}, {px(100), px(40)}}};
    Scene scene;
    // A red box with a transparent 4 px border, and one whose border is blue at half alpha.
    scene.insert(
        Quad{{{px(10), px(10)}, {px(30), px(20)}}, all, Rgba::from_u32(0xff0000).to_hsla(), Hsla{}, Edges<Pixels>::all(px(4))});
    scene.insert(Quad{{{px(60), px(10)}, {px(30), px(20)}},
                      all,
                      Rgba::from_u32(0xff0000).to_hsla(),
                      Rgba::from_u32(0x0000ff).to_hsla().alpha(0.5f),
                      Edges<Pixels>::all(px(4))});
    Image image = render(scene, {px(100), px(40)});
    EXPECT_EQ(image.at(11, 20), kRed);
    EXPECT_EQ(image.at(25, 20), kRed);
    const Pixel blended = image.at(61, 20);
    EXPECT_NEAR(blended.r, 128, 2);
    EXPECT_EQ(blended.g, 0);
    EXPECT_NEAR(blended.b, 128, 2);
    EXPECT_EQ(image.at(75, 20), kRed);
}

TEST_F(OffscreenTest, DashedBordersKeepRoundedCornersWholeAndLeaveNoSlivers) {
    // 120 × 60 at (10, 10), corners of 12 px, a dashed 2 px border.
    const ContentMask all{{{px(0), px(0)}, {px(140), px(80)}}};
    Scene scene;
    Quad card{{{px(10), px(10)}, {px(120), px(60)}}, all, Hsla{}, Rgba::from_u32(0x0000ff).to_hsla(), Edges<Pixels>::all(px(2))};
    card.border_style = BorderStyle::Dashed;
    card.corner_radii = Corners<Pixels>::all(px(12));
    scene.insert(card);
    Image image = render(scene, {px(140), px(80)});
    auto on = [&](int x, int y) {
        auto p = image.at(x, y);
        return p.b > 150 && p.r < 150;
    };

    // Each corner's arc is drawn whole, along the middle of the border.
    const struct {
        float cx, cy, sx, sy;
    } corners[] = {{22, 22, -1, -1}, {118, 22, 1, -1}, {118, 58, 1, 1}, {22, 58, -1, 1}};
    for (const auto& c : corners) {
        for (int degrees = 0; degrees <= 90; degrees += 5) {
            const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
            const int x = static_cast<int>(c.cx + c.sx * 11.0f * std::cos(a)),
                      y = static_cast<int>(c.cy + c.sy * 11.0f * std::sin(a));
            EXPECT_TRUE(on(x, y)) << "corner at (" << c.cx << ", " << c.cy << "), " << degrees << " degrees: (" << x << ", " << y
                                  << ")";
        }
    }
    // Along each straight stretch: dashes and gaps of even length, a dash at each end, none cut
    // to a sliver.
    auto runs = [&](bool horizontal, int fixed, int from, int to) {
        std::vector<std::pair<bool, int>> found;
        for (int i = from; i < to; ++i) {
            const bool lit = horizontal ? on(i, fixed) : on(fixed, i);
            if (found.empty() || found.back().first != lit) found.push_back({lit, 0});
            ++found.back().second;
        }
        return found;
    };
    for (auto [horizontal, fixed, from, to] : {std::tuple{true, 11, 22, 118}, std::tuple{true, 68, 22, 118},
                                               std::tuple{false, 11, 22, 58}, std::tuple{false, 128, 22, 58}}) {
        SCOPED_TRACE(testing::Message() << (horizontal ? "row " : "column ") << fixed);
        auto found = runs(horizontal, fixed, from, to);
        ASSERT_GE(found.size(), 3u);
        EXPECT_TRUE(found.front().first);
        EXPECT_TRUE(found.back().first);
        for (std::size_t i = 1; i + 1 < found.size(); ++i) EXPECT_GE(found[i].second, 3) << "run " << i;
    }
}

TEST_F(OffscreenTest, ShadowsFadeOutAndStrokesDraw) {
    const ContentMask all{{{px(0), px(0)}, {px(100), px(100)}}};
    Scene scene;
    scene.insert(Shadow{{{px(20), px(20)}, {px(60), px(30)}}, all, Corners<Pixels>::all(px(4)), Hsla{0, 0, 0, 1}, px(6)});
    PathPrimitive line;
    line.color = Hsla{0, 0, 0, 1};
    line.stroke_width = px(4);
    line.content_mask = all;
    line.commands = {{PathPrimitive::Verb::MoveTo, {{px(10), px(80)}}}, {PathPrimitive::Verb::LineTo, {{px(90), px(80)}}}};
    scene.insert(line);
    Image image = render(scene, {px(100), px(100)});
    EXPECT_LT(image.at(50, 35).r, 20);                                   // the shadow's middle
    EXPECT_GT(image.at(50, 20).r, 40);                                    // its edge is soft
    EXPECT_LT(image.at(50, 20).r, 230);
    EXPECT_EQ(image.at(50, 5), kWhite);                                   // far outside
    EXPECT_EQ(image.at(50, 80), (Pixel{0, 0, 0, 255}));                   // the stroke
    EXPECT_EQ(image.at(50, 86), kWhite);
}

// Icons take the colour they are painted with; a missing icon keeps its place and draws nothing.
struct IconsView {
    AnyElement render(Window&, Context<IconsView>&) {
        return into_any_element(div()
                                    .size_full()
                                    .flex()
                                    .flex_row()
                                    .bg(rgb(0xffffff))
                                    .text_color(rgb(0x00c000))
                                    .child(svg().path("icons/bell.svg").size(px(40)).flex_none())
                                    .child(svg().path("icons/no-such-icon.svg").size(px(40)).flex_none())
                                    .child(svg().path("icons/bell.svg").size(px(40)).flex_none().text_color(rgb(0x0000ff))));
    }
};

TEST_F(OffscreenTest, IconsAreTintedAndMissingOnesDrawNothing) {
    auto [window, view] = cx->open_window<IconsView>({px(120), px(40)}, [](Context<IconsView>&) { return IconsView{}; });
    Image image = render(cx->scene(window), {px(120), px(40)}, 2.0f);
    auto count = [&](int x0, int x1, auto pred) {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = x0; x < x1; ++x) n += pred(image.at(x, y)) ? 1 : 0;
        return n;
    };
    auto green = [](Pixel p) { return p.g > p.r + 80 && p.g > p.b + 80; };
    auto blue = [](Pixel p) { return p.b > p.r + 80 && p.b > p.g + 80; };
    auto not_white = [](Pixel p) { return !(p == Pixel{255, 255, 255, 255}); };
    EXPECT_GT(count(0, 80, green), 300);
    EXPECT_EQ(count(0, 80, blue), 0);
    EXPECT_EQ(count(80, 160, not_white), 0);
    EXPECT_GT(count(160, 240, blue), 300);
    EXPECT_EQ(count(160, 240, green), 0);
}

// Rounded quads and text batch across each other where they do not overlap; plain fills are
// drawn with the text, in one batch; a quad of either kind painted over text still covers it.
TEST_F(OffscreenTest, BatchesWithoutBreakingPaintOrder) {
    const ContentMask all{{{px(0), px(0)}, {px(200), px(100)}}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1}, red = Rgba::from_u32(0xff0000).to_hsla();
    const auto quad = [&](Bounds<Pixels> bounds, Hsla colour, bool rounded) {
        Quad q{bounds, all, colour};
        if (rounded) q.corner_radii = Corners<Pixels>::all(px(3));
        return q;
    };
    for (const bool rounded : {true, false}) {
        SCOPED_TRACE(rounded ? "rounded quads" : "plain fills");
        Scene apart;
        for (int i = 0; i < 4; ++i) {
            float y = 20.0f + static_cast<float>(i) * 20.0f;
            apart.insert(GlyphRun{{px(10), px(y)}, "text", font, px(14), black, all});
            apart.insert(quad({{px(120), px(y - 12)}, {px(40), px(12)}}, red, rounded));
        }
        Image image = render(apart, {px(200), px(100)});
        EXPECT_EQ(renderer->renderer().last_draw_calls(), rounded ? 2 : 1);
        EXPECT_GT(count_dark(image, 10, 5, 60, 95), 40);

        // A table: each row's background starts just below the text of the row above, descenders
        // and all, and so joins the pending quads.
        const Hsla light = Rgba::from_u32(0xe0e0e0).to_hsla(), white = Rgba::from_u32(0xffffff).to_hsla();
        Scene rows;
        for (int i = 0; i < 5; ++i) {
            const float top = static_cast<float>(i) * 20.0f;
            rows.insert(quad({{px(0), px(top)}, {px(200), px(20)}}, i % 2 ? light : white, rounded));
            rows.insert(GlyphRun{{px(10), px(top + 14)}, "Ag qy", font, px(14), black, all});
        }
        image = render(rows, {px(200), px(100)});
        EXPECT_EQ(renderer->renderer().last_draw_calls(), rounded ? 2 : 1);
        for (int i = 0; i < 5; ++i) EXPECT_GT(count_dark(image, 0, i * 20, 200, i * 20 + 20), 20) << "row " << i;

        Scene covered;
        covered.insert(GlyphRun{{px(10), px(30)}, "Hidden", font, px(20), black, all});
        covered.insert(quad({{px(0), px(0)}, {px(200), px(60)}}, red, rounded));
        covered.insert(GlyphRun{{px(10), px(90)}, "Shown", font, px(20), black, all});
        image = render(covered, {px(200), px(100)});
        EXPECT_EQ(count_dark(image, 0, 0, 200, 60), 0);
        EXPECT_GT(count_dark(image, 0, 65, 200, 100), 40);
    }
}

// A kept picture repainted where scenes differ shows what a whole frame of the new scene shows,
// and paints no more than the part that changed.
TEST_F(OffscreenTest, RepaintingOnlyTheChangesMatchesAWholeFrame) {
    const Size<Pixels> size{px(300), px(160)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1}, red = Rgba::from_u32(0xff0000).to_hsla(), blue = Rgba::from_u32(0x0000ff).to_hsla();
    // A second clock sits on an opaque tag over the line, as a chart's countdown does, under a
    // see-through veil.
    const Bounds<Pixels> tag{{px(200), px(92)}, {px(80), px(22)}};
    auto scene_of = [&](std::string clock, float box_x, bool with_line, Hsla line_colour, std::string tag_clock = "59s") {
        Scene scene;
        scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
        scene.insert(Shadow{{{px(box_x), px(20)}, {px(40), px(40)}}, all, {}, Hsla{0, 0, 0, 0.5f}, px(6)});
        scene.insert(Quad{{{px(box_x), px(20)}, {px(40), px(40)}}, all, red});
        if (with_line) {
            PathPrimitive line;
            line.color = line_colour;
            line.stroke_width = px(2);
            line.content_mask = all;
            line.commands = {{PathPrimitive::Verb::MoveTo, {{px(10), px(150)}}},
                             {PathPrimitive::Verb::LineTo, {{px(290), px(90)}}}};
            scene.insert(std::move(line));
        }
        scene.insert(GlyphRun{{px(200), px(130)}, std::move(clock), font, px(14), black, all});
        scene.insert(Quad{tag, all, Rgba::from_u32(0x22aa55).to_hsla()});
        scene.insert(GlyphRun{{px(206), px(107)}, std::move(tag_clock), font, px(12), black, all});
        scene.insert(Quad{{{px(190), px(85)}, {px(100), px(40)}}, all, Hsla{0.6f, 0.5f, 0.5f, 0.4f}});
        return scene;
    };
    struct Step {
        const char* what;
        Scene scene;
        bool paints;
        int widest;  // device pixels the painted part may span at most
        bool on_tag = false;  // the part painted lies on the tag: only the tag, its clock and the veil are drawn
        std::size_t parts = 0;  // rectangles painted, when the step says
    };
    std::vector<Step> steps;
    steps.push_back({"first frame: everything", scene_of("24m:46s", 20, true, blue), true, 300});
    steps.push_back({"nothing changed", scene_of("24m:46s", 20, true, blue), false, 0});
    steps.push_back({"the clock ticks", scene_of("24m:45s", 20, true, blue), true, 110});
    steps.push_back({"the clock on the tag ticks", scene_of("24m:45s", 20, true, blue, "58s"), true, 80, true});
    steps.push_back({"the box moves under the line", scene_of("24m:45s", 60, true, blue, "58s"), true, 120});
    steps.push_back({"the box moves back as the tag's clock ticks: two parts apart", scene_of("24m:45s", 20, true, blue, "57s"),
                     true, 300, false, 2});
    steps.push_back({"the line changes colour", scene_of("24m:45s", 60, true, red, "58s"), true, 300});
    steps.push_back({"the line goes", scene_of("24m:45s", 60, false, red, "58s"), true, 300});

    std::vector<Image> whole;
    for (const auto& step : steps) whole.push_back(render(step.scene, size));
    SceneDamage damage;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        std::vector<DeviceRect> parts;
        auto image = renderer->render_changes(steps[i].scene, size, 1.0f, Hsla{0, 0, 1, 1}, damage, &parts);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(!parts.empty(), steps[i].paints);
        DeviceRect painted;
        for (const DeviceRect& part : parts) painted = union_of(painted, part);
        EXPECT_LE(painted.width, steps[i].widest);
        if (steps[i].parts) {
            EXPECT_EQ(parts.size(), steps[i].parts);
            std::int64_t area = 0;
            for (const DeviceRect& part : parts) area += part.area();
            EXPECT_LT(area, painted.area() / 2) << "the parts cover much less than the box around them";
        }
        if (steps[i].on_tag) {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_GE(painted.x, 200);
            EXPECT_GE(painted.y, 92);
            EXPECT_LE(painted.x + painted.width, 280);
            EXPECT_LE(painted.y + painted.height, 114);
            EXPECT_EQ(renderer->renderer().last_draw_calls(), 1)
                << "the tag's fill, the clock's glyphs and the veil in one batch, not the line below";
        }
        EXPECT_TRUE(image->rgba == whole[i].rgba);
    }

    // Another background repaints everything.
    std::vector<DeviceRect> parts;
    ASSERT_TRUE(renderer->render_changes(steps.back().scene, size, 1.0f, Hsla{0, 0, 0.5f, 1}, damage, &parts));
    EXPECT_EQ(parts, (std::vector<DeviceRect>{{0, 0, 300, 160}}));
}

// A glyph run the kept picture's last frame had is painted again from the sprites placed then: a
// cell whose background changes under its unchanged price shapes nothing, a new price is placed
// once (where it reaches and what it paints), and a glyph that makes the atlas grow in the middle
// of a frame moves every kept sprite, so those are placed anew. Each frame equals a whole one.
TEST_F(OffscreenTest, KeptTextIsPaintedFromTheSpritesPlacedBefore) {
    const Size<Pixels> size{px(300), px(160)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1};
    auto scene_of = [&](std::uint32_t cell, const char* last, bool large) {
        Scene scene;
        scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
        Quad marker{{{px(16), px(20)}, {px(110), px(24)}}, all, Rgba::from_u32(cell).to_hsla()};
        marker.corner_radii = Corners<Pixels>::all(px(4));
        scene.insert(std::move(marker));
        scene.insert(GlyphRun{{px(20.25f), px(37)}, "63 412.50", font, px(14), black, all});
        scene.insert(GlyphRun{{px(160), px(37)}, last, font, px(14), black, all});
        // Larger than the atlas the renderer starts with.
        if (large) scene.insert(GlyphRun{{px(20), px(150)}, "W", font, px(400), black, all});
        return scene;
    };
    struct Step {
        const char* what;
        Scene scene;
        std::optional<int> placed;  // none: as many as the atlas' growth made the frame place
    };
    std::vector<Step> steps;
    steps.push_back({"first frame: each run placed once", scene_of(0xe8f0ff, "0.0125", false), 2});
    steps.push_back({"the cell under the price changes", scene_of(0xcc3344, "0.0125", false), 0});
    steps.push_back({"the other price changes", scene_of(0xcc3344, "0.0130", false), 1});
    steps.push_back({"the atlas grows in the frame", scene_of(0xe8f0ff, "0.0130", true), std::nullopt});
    steps.push_back({"after it grew every run is placed again", scene_of(0xcc3344, "0.0130", true), 3});
    steps.push_back({"then none", scene_of(0xe8f0ff, "0.0130", true), 0});

    // The whole frames after the kept ones: drawn first, they would have grown the atlas.
    SceneDamage damage;
    std::vector<Image> kept;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        auto image = renderer->render_changes(step.scene, size, 1.0f, Hsla{0, 0, 1, 1}, damage);
        ASSERT_TRUE(image) << image.error();
        if (step.placed) {
            EXPECT_EQ(renderer->renderer().last_runs_placed(), *step.placed);
        }
        kept.push_back(std::move(*image));
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_TRUE(kept[i].rgba == render(steps[i].scene, size).rgba);
    }
    EXPECT_GT(count_dark(kept.back(), 0, 60, 300, 160), 2000) << "the large glyph is drawn";
}

// Changes in several places apart, no path among them, are painted in one run of draws, each part
// keeping to its own pixels: a card and a translucent veil under and over all the parts, text cut
// by a mask whose edge lies inside a part at a fraction of a pixel. The kept picture equals a whole
// frame, at whole and fractional scales.
TEST_F(OffscreenTest, ChangesApartArePaintedInOneRunOfDraws) {
    const Size<Pixels> size{px(400), px(200)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const ContentMask cut{{{px(30.5f), px(0)}, {px(100.25f), px(200)}}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1};
    auto scene_of = [&](std::array<const char*, 4> labels, std::uint32_t marker) {
        Scene scene;
        scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
        Quad card{{{px(20), px(20)}, {px(360), px(160)}}, all, Rgba::from_u32(0xe8f0ff).to_hsla()};
        card.corner_radii = Corners<Pixels>::all(px(12));
        card.border_widths = {px(2), px(2), px(2), px(2)};
        card.border_color = black;
        scene.insert(std::move(card));
        for (int k = 0; k < 4; ++k) {
            const float y = 38.0f + 35.0f * static_cast<float>(k);
            scene.insert(GlyphRun{{px(40), px(y + 12)}, labels[k], font, px(14), black, cut});
            Quad mark{{{px(300), px(y)}, {px(40), px(14)}}, all, Rgba::from_u32(k == 1 ? marker : 0x22aa55).to_hsla()};
            mark.corner_radii = Corners<Pixels>::all(px(3));
            scene.insert(std::move(mark));
        }
        scene.insert(Quad{{{px(10), px(10)}, {px(380), px(180)}}, all, Hsla{0.6f, 0.5f, 0.5f, 0.2f}});
        return scene;
    };
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        SceneDamage damage;
        ASSERT_TRUE(renderer->render_changes(scene_of({"63 412.50", "0.0125", "1 204", "18:30:07"}, 0x22aa55), size, scale,
                                             Hsla{0, 0, 1, 1}, damage));
        const Scene changed = scene_of({"63 413.25", "0.0125", "1 204", "18:30:08 Buy"}, 0xcc3344);
        std::vector<DeviceRect> parts;
        auto kept = renderer->render_changes(changed, size, scale, Hsla{0, 0, 1, 1}, damage, &parts);
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(parts.size(), 3u) << "two labels and a mark, apart";
        EXPECT_EQ(renderer->renderer().last_draw_calls(), 3)
            << "for all the parts together: the background's fill, the card's and marks' quads, the glyphs and the veil";
        EXPECT_TRUE(kept->rgba == render(changed, size, scale).rgba);
    }
}

// The glyph atlas starts small and grows as texts fill it: what was drawn before it grew is drawn
// alike after, from its new place (sprites read the atlas at its new size), and a glyph larger
// than the first atlas draws.
TEST_F(OffscreenTest, TextDrawnAfterTheAtlasGrewShowsWhatItShowedBefore) {
    const Size<Pixels> size{px(600), px(500)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1};
    Scene label;
    label.insert(GlyphRun{{px(12.25f), px(40)}, "63 412.50 BTC/USDT", font, px(15), black, all});
    label.insert(GlyphRun{{px(12), px(90)}, "Order book", font, px(22), black, all});
    const Image before = render(label, size);

    Scene large;
    large.insert(GlyphRun{{px(10), px(420)}, "W", font, px(400), black, all});
    EXPECT_GT(count_dark(render(large, size), 0, 0, 600, 500), 20000) << "a glyph larger than the first atlas";
    // Every printable character at many sizes and four places between pixels: more than the
    // largest atlas holds, so it also starts again.
    std::string printable;
    for (char c = '!'; c <= '~'; ++c) printable += c;
    for (int step = 0; step < 24; ++step) {
        Scene filler;
        const float font_size = 9.0f + static_cast<float>(step);
        for (int line = 0; line < 16; ++line) {
            const std::size_t from = static_cast<std::size_t>(line % 4) * 24;
            const Point<Pixels> at{px(4.0f + 0.25f * static_cast<float>(line / 4)), px(30.0f * static_cast<float>(line + 1))};
            filler.insert(GlyphRun{at, printable.substr(from, 24), font, px(font_size), black, all});
        }
        (void)render(filler, size);
    }

    const Image after = render(label, size);
    ASSERT_EQ(before.rgba.size(), after.rgba.size());
    EXPECT_TRUE(before.rgba == after.rgba);
    EXPECT_GT(count_dark(after, 0, 0, 600, 120), 200);
}

// A cell's opaque fill that changes repaints just its own bounds: when its whole pixels hold the
// part and its mask keeps their centres, nothing beneath it is painted again (the card and the
// slanted line under it would take the shaders and the multisampled scratch), however close to the
// part's edges the bounds and the mask lie; a mask cutting a centre off leaves that pixel to what
// lies beneath. Either way the kept picture equals a whole frame.
TEST_F(OffscreenTest, ACellsFillHidesWhatLiesBeneathItsOwnPixels) {
    const Size<Pixels> size{px(300), px(120)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1};
    struct Case {
        const char* what;
        float mask_left;
        bool hides;
    };
    const Case cases[] = {
        {"the mask is the cell", 100.0f, true},
        {"the mask's edge a fraction inside the first pixel, short of its centre", 100.4f, true},
        {"the mask's edge on the first pixel's centre", 100.5f, true},
        {"the mask's edge past the first pixel's centre", 100.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContentMask cell_mask{{{px(c.mask_left), px(40)}, {px(180 - c.mask_left), px(20)}}};
        auto scene_of = [&](std::uint32_t cell_colour) {
            Scene scene;
            scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
            Quad card{{{px(20), px(10)}, {px(260), px(100)}}, all, Rgba::from_u32(0xe8f0ff).to_hsla()};
            card.corner_radii = Corners<Pixels>::all(px(12));
            card.border_widths = {px(2), px(2), px(2), px(2)};
            card.border_color = black;
            scene.insert(std::move(card));
            PathPrimitive line;
            line.color = black;
            line.stroke_width = px(2);
            line.content_mask = all;
            line.commands = {{PathPrimitive::Verb::MoveTo, {{px(30), px(100)}}},
                             {PathPrimitive::Verb::LineTo, {{px(270), px(20)}}}};
            scene.insert(std::move(line));
            scene.insert(Quad{{{px(100), px(40)}, {px(80), px(20)}}, cell_mask, Rgba::from_u32(cell_colour).to_hsla()});
            scene.insert(GlyphRun{{px(104), px(55)}, "63 412.5", font, px(12), black, cell_mask});
            return scene;
        };
        SceneDamage damage;
        ASSERT_TRUE(renderer->render_changes(scene_of(0x22aa55), size, 1.0f, Hsla{0, 0, 1, 1}, damage));
        const Scene changed = scene_of(0xcc3344);
        std::vector<DeviceRect> parts;
        auto kept = renderer->render_changes(changed, size, 1.0f, Hsla{0, 0, 1, 1}, damage, &parts);
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(parts, (std::vector<DeviceRect>{{100, 40, 80, 20}}));
        if (c.hides) EXPECT_EQ(renderer->renderer().last_draw_calls(), 1) << "the cell's fill and its glyphs, nothing beneath";
        else EXPECT_GT(renderer->renderer().last_draw_calls(), 1) << "the pixels the mask leaves show the card and the line";
        EXPECT_TRUE(kept->rgba == render(changed, size).rgba);
    }
}

// A table's rows repainted over their whole width are painted from each row's own fill: the
// panel's shadow beneath them (the quad shader's) is not drawn again where the rows hide it, and
// is where a gap between two rows shows it. Either way the kept picture equals a whole
// frame.
TEST_F(OffscreenTest, RowsOverTheirWholeWidthHideWhatLiesBeneathThem) {
    const Size<Pixels> size{px(300), px(140)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1};
    for (const float gap : {0.0f, 1.0f}) {
        SCOPED_TRACE(gap);
        auto scene_of = [&](std::array<const char*, 4> prices) {
            Scene scene;
            scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
            scene.insert(
                Shadow{{{px(24), px(24)}, {px(252), px(100)}}, all, Corners<Pixels>::all(px(6)), Hsla{0, 0, 0, 0.4f}, px(8)});
            for (int k = 0; k < 4; ++k) {
                const float y = 30.0f + (20.0f + gap) * static_cast<float>(k);
                scene.insert(
                    Quad{{{px(30), px(y)}, {px(240), px(20)}}, all, Rgba::from_u32(k % 2 ? 0xffffff : 0xf4f4f4).to_hsla()});
                scene.insert(GlyphRun{{px(40), px(y + 15)}, prices[k], font, px(12), black, all});
            }
            return scene;
        };
        SceneDamage damage;
        ASSERT_TRUE(renderer->render_changes(scene_of({"63 412.50", "63 411.75", "63 410.00", "63 409.25"}), size, 1.0f,
                                             Hsla{0, 0, 1, 1}, damage));
        const Scene changed = scene_of({"63 413.25", "63 412.50", "63 411.75", "63 410.00"});
        auto kept = renderer->render_changes(changed, size, 1.0f, Hsla{0, 0, 1, 1}, damage);
        ASSERT_TRUE(kept) << kept.error();
        if (gap == 0) EXPECT_EQ(renderer->renderer().last_draw_calls(), 1) << "the rows' fills and glyphs alone";
        else EXPECT_GT(renderer->renderer().last_draw_calls(), 1) << "the shadow between the rows";
        EXPECT_TRUE(kept->rgba == render(changed, size).rgba);
    }
}

// What an opaque fill lies over is not painted where it hides it; where its mask leaves a pixel
// (its centre outside), what lies beneath must show as it would without the fill. Every pixel of
// the picture is either the fill's colour, where the fill paints it, or what the scene without it
// shows: layers beneath it of every kind (a fill wholly covered, one it covers a part of, a clear
// one, a translucent one, a bordered box, text), at mask edges on and beside pixel centres, at
// whole and fractional scales, in a whole frame and in one that repaints only what changed.
TEST_F(OffscreenTest, AnOpaqueFillShowsWhatLiesBeneathItWhereverItsMaskLeavesAPixel) {
    const Size<Pixels> size{px(240), px(120)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1}, blue = Rgba::from_u32(0x2040c0).to_hsla();
    auto beneath = [&](Scene& scene) {
        scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
        scene.insert(Quad{{{px(70), px(30)}, {px(60), px(40)}}, all, Rgba::from_u32(0x00ff00).to_hsla()});
        scene.insert(Quad{{{px(20), px(20)}, {px(200), px(80)}}, all, Rgba::from_u32(0xff0000).to_hsla()});
        scene.insert(Quad{{{px(30), px(25)}, {px(180), px(30)}}, all, Hsla{0, 0, 0, 0}});
        Quad box{{{px(40), px(60)}, {px(70), px(30)}}, all, Rgba::from_u32(0xe8f0ff).to_hsla()};
        box.corner_radii = Corners<Pixels>::all(px(6));
        box.border_widths = {px(2), px(2), px(2), px(2)};
        box.border_color = black;
        scene.insert(std::move(box));
        scene.insert(Quad{{{px(10), px(40)}, {px(220), px(30)}}, all, Hsla{0.3f, 0.6f, 0.5f, 0.5f}});
        scene.insert(GlyphRun{{px(50), px(52)}, "63 412.50", font, px(14), black, all});
    };
    struct Case {
        const char* what;
        float left, right;  // the fill's mask, across
    };
    const Case cases[] = {
        {"the mask is the fill", 60.0f, 180.0f},
        {"the mask's edges short of the pixels' centres", 60.4f, 179.6f},
        {"the mask's edges on the pixels' centres", 60.5f, 179.5f},
        {"the mask's edges past the pixels' centres", 60.6f, 179.4f},
    };
    for (const float scale : {1.0f, 1.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            const Bounds<Pixels> fill{{px(60), px(10)}, {px(120), px(70)}};
            const ContentMask mask{{{px(c.left), px(0)}, {px(c.right - c.left), size.height}}};
            Scene without;
            beneath(without);
            Scene with;
            beneath(with);
            with.insert(Quad{fill, mask, blue});
            const Image under = render(without, size, scale), over = render(with, size, scale);
            ASSERT_EQ(under.rgba.size(), over.rgba.size());
            const auto painted = [&](int x, int y) {
                const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                return cx >= std::round(60 * scale) && cx < std::round(180 * scale) && cy >= std::round(10 * scale) &&
                       cy < std::round(80 * scale) && cx >= c.left * scale && cx <= c.right * scale;
            };
            const Pixel colour = over.at(static_cast<int>(120 * scale), static_cast<int>(40 * scale));
            int wrong = 0, shown = 0;
            for (int y = 0; y < over.height; ++y)
                for (int x = 0; x < over.width; ++x) {
                    const bool fill_here = painted(x, y);
                    shown += fill_here ? 0 : 1;
                    wrong += over.at(x, y) == (fill_here ? colour : under.at(x, y)) ? 0 : 1;
                }
            EXPECT_EQ(wrong, 0) << "pixels that are neither the fill nor what lies beneath it";
            EXPECT_GT(shown, 0);

            // Moved by a pixel and repainted alone, the kept picture equals a whole frame.
            SceneDamage damage;
            ASSERT_TRUE(renderer->render_changes(with, size, scale, Hsla{0, 0, 1, 1}, damage));
            Scene moved;
            beneath(moved);
            moved.insert(Quad{{{px(61), px(11)}, fill.size}, mask, blue});
            auto kept = renderer->render_changes(moved, size, scale, Hsla{0, 0, 1, 1}, damage);
            ASSERT_TRUE(kept) << kept.error();
            EXPECT_TRUE(kept->rgba == render(moved, size, scale).rgba);
        }
    }
}

// Text cut by its mask shows, in the pixels whose centres the mask keeps, what it shows whole,
// and nothing elsewhere: the mask's edges through the glyphs, between pixels and on their centres.
TEST_F(OffscreenTest, TextCutByItsMaskShowsWhatItShowsWholeWhereTheMaskKeepsAPixel) {
    const Size<Pixels> size{px(160), px(60)};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla ink = Rgba::from_u32(0x203060).to_hsla();
    const auto text = [&](const ContentMask& mask) {
        Scene scene;
        scene.insert(GlyphRun{{px(10), px(36)}, "W@q8%&Mj", font, px(22), ink, mask});
        return scene;
    };
    struct Case {
        const char* what;
        float left, top, right, bottom;  // the mask's edges
    };
    const Case cases[] = {
        {"whole pixels through the glyphs", 31, 22, 97, 40},
        {"short of the pixels' centres", 31.4f, 22.4f, 96.6f, 39.6f},
        {"on the pixels' centres", 31.5f, 22.5f, 96.5f, 39.5f},
        {"past the pixels' centres", 31.6f, 22.6f, 96.4f, 39.4f},
        {"a glyph's width", 54.2f, 0, 66.9f, 60},
        {"none of it", 200, 0, 260, 60},
        {"all of it, from past the integers' range", -3e9f, -3e9f, 3e9f, 3e9f},
    };
    for (const float scale : {1.0f, 1.5f}) {
        const Image whole = render(text(ContentMask{{{}, size}}), size, scale);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            const Image cut = render(text(ContentMask{{{px(c.left), px(c.top)}, {px(c.right - c.left), px(c.bottom - c.top)}}}),
                                     size, scale);
            ASSERT_EQ(cut.rgba.size(), whole.rgba.size());
            int wrong = 0, inked = 0;
            for (int y = 0; y < cut.height; ++y)
                for (int x = 0; x < cut.width; ++x) {
                    const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                    const float left = c.left * scale, top = c.top * scale;
                    const bool kept = cx >= left && cx <= left + (c.right - c.left) * scale && cy >= top &&
                                      cy <= top + (c.bottom - c.top) * scale;
                    const Pixel expected = kept ? whole.at(x, y) : kWhite;
                    wrong += cut.at(x, y) == expected ? 0 : 1;
                    inked += kept && expected != kWhite ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0);
            if (c.left < 160) {
                EXPECT_GT(inked, 20);
            }
        }
    }
}

// A picture larger than one multisampled scratch is painted in pieces, and a frame's changes side
// by side in it: moved by whole pixels, every piece of a scene must show what it showed elsewhere,
// and a slanted line keep its anti-aliased edge.
TEST_F(OffscreenTest, PiecesOfALargePictureJoinWithoutSeams) {
    const Size<Pixels> size{px(1200), px(700)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1}, blue = Rgba::from_u32(0x0000ff).to_hsla();
    auto scene_of = [&](float dx, float dy, std::string label) {
        const auto at = [&](float x, float y) { return Point<Pixels>{px(x + dx), px(y + dy)}; };
        Scene scene;
        scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
        // Across the scratch's edges (every 1024 device pixels across, 128 down): rounded boxes, a
        // shadow, text.
        Quad box{{at(400, 380), {px(260), px(200)}}, all, Rgba::from_u32(0x22aa55).to_hsla()};
        box.corner_radii = {px(16), px(16), px(16), px(16)};
        box.border_widths = {px(2), px(2), px(2), px(2)};
        box.border_color = black;
        scene.insert(Shadow{{at(400, 380), {px(260), px(200)}}, all, {}, Hsla{0, 0, 0, 0.5f}, px(8)});
        scene.insert(std::move(box));
        scene.insert(GlyphRun{at(470, 520), std::move(label), font, px(18), black, all});
        PathPrimitive line;
        line.color = blue;
        line.stroke_width = px(2);
        line.content_mask = all;
        line.commands = {{PathPrimitive::Verb::MoveTo, {at(20, 620)}}, {PathPrimitive::Verb::LineTo, {at(1060, 40)}}};
        scene.insert(std::move(line));
        scene.insert(Quad{{at(980, 300), {px(90), px(90)}}, all, Hsla{0.6f, 0.5f, 0.5f, 0.4f}});
        return scene;
    };
    const Image placed = render(scene_of(0, 0, "63 412.50"), size);
    const Image moved = render(scene_of(37, 21, "63 412.50"), size);
    int differ = 0, soft_edges = 0;
    for (int y = 0; y + 21 < 700; ++y)
        for (int x = 0; x + 37 < 1200; ++x) {
            const Pixel a = placed.at(x, y);
            if (!(a == moved.at(x + 37, y + 21))) ++differ;
            if (a.b > 0 && a.b < 255 && a.r < 200 && a.r > 20) ++soft_edges;
        }
    EXPECT_EQ(differ, 0) << "pixels that changed with the scene's place";
    EXPECT_GT(soft_edges, 500) << "the line's edge pixels blend it with what lies under";

    // Two changes apart, each painted into the scratch beside the other: the picture equals a whole frame.
    SceneDamage damage;
    ASSERT_TRUE(renderer->render_changes(scene_of(0, 0, "63 412.50"), size, 1.0f, Hsla{0, 0, 1, 1}, damage));
    Scene changed = scene_of(0, 0, "63 412.75");
    changed.insert(Quad{{{px(1100), px(620)}, {px(30), px(30)}}, all, Rgba::from_u32(0xff0000).to_hsla()});
    std::vector<DeviceRect> parts;
    auto kept = renderer->render_changes(changed, size, 1.0f, Hsla{0, 0, 1, 1}, damage, &parts);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(parts.size(), 2u);
    EXPECT_TRUE(kept->rgba == render(changed, size).rgba);
}

// Only pieces a path reaches go through the samples; the others are painted straight into the
// picture and must show what the samples would have: the same scene with an invisible path over
// all of it (every piece through the samples) gives the same pixels, at whole and fractional
// scales, with edges, text and icons across the pieces' seams (every 128 device pixels down).
TEST_F(OffscreenTest, PiecesNoPathReachesShowWhatTheSamplesWould) {
    const Size<Pixels> size{px(800), px(470)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla black{0, 0, 0, 1}, blue = Rgba::from_u32(0x0000ff).to_hsla();
    auto scene_of = [&](bool veiled_by_a_path) {
        Scene scene;
        scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
        for (int i = 0; i < 6; ++i) {
            const float x = 300.3f + 61.7f * static_cast<float>(i), y = 260.6f + 19.1f * static_cast<float>(i);
            Quad box{{{px(x), px(y)}, {px(90.4f), px(70.2f)}}, all, Rgba::from_u32(0x22aa55 + 0x1020 * i).to_hsla()};
            box.corner_radii = Corners<Pixels>::all(px(3.5f * static_cast<float>(i)));
            box.border_widths = {px(1), px(2), px(1.5f), px(3)};
            box.border_color = black;
            box.border_style = i % 2 ? BorderStyle::Dashed : BorderStyle::Solid;
            scene.insert(Shadow{box.bounds, all, box.corner_radii, Hsla{0, 0, 0, 0.4f}, px(2.5f * static_cast<float>(i))});
            scene.insert(std::move(box));
            scene.insert(GlyphRun{{px(x + 4.37f), px(y + 30.5f)}, "63 412.50", font, px(13 + i), black, all});
            scene.insert(Underline{{px(x + 4), px(y + 34.5f)}, px(60.3f), px(1), blue, false, all});
        }
        scene.insert(SvgPrimitive{{{px(335.5f), px(330.25f)}, {px(24), px(24)}}, "icons/bell.svg", blue, {}, all});
        scene.insert(Quad{{{px(480), px(300)}, {px(80), px(80)}}, all, Hsla{0.6f, 0.5f, 0.5f, 0.4f}});
        // A line in the bottom right corner alone.
        PathPrimitive line;
        line.color = blue;
        line.stroke_width = px(2);
        line.content_mask = all;
        line.commands = {{PathPrimitive::Verb::MoveTo, {{px(700), px(450)}}},
                         {PathPrimitive::Verb::LineTo, {{px(790), px(380)}}}};
        scene.insert(std::move(line));
        if (veiled_by_a_path) {
            PathPrimitive veil;
            veil.color = Hsla{0, 0, 0, 0};
            veil.content_mask = all;
            veil.commands = {{PathPrimitive::Verb::MoveTo, {{px(0), px(0)}}},
                             {PathPrimitive::Verb::LineTo, {{size.width, px(0)}}},
                             {PathPrimitive::Verb::LineTo, {{px(0), size.height}}},
                             {PathPrimitive::Verb::LineTo, {{size.width, size.height}}},
                             {PathPrimitive::Verb::Close, {}}};
            scene.insert(std::move(veil));
        }
        return scene;
    };
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const Image direct = render(scene_of(false), size, scale);
        const Image sampled = render(scene_of(true), size, scale);
        ASSERT_EQ(direct.rgba.size(), sampled.rgba.size());
        int differ = 0;
        for (int y = 0; y < direct.height; ++y)
            for (int x = 0; x < direct.width; ++x) differ += direct.at(x, y) == sampled.at(x, y) ? 0 : 1;
        EXPECT_EQ(differ, 0) << "pixels painted without samples that differ from their samples' resolve";
    }
}

TEST_F(OffscreenTest, WritesAPng) {
    Scene scene;
    Image image = render(scene, {px(8), px(4)});
    auto path = std::filesystem::temp_directory_path() / "orvane-offscreen-test.png";
    ASSERT_TRUE(write_png(path, image));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::filesystem::remove(path);
    EXPECT_FALSE(write_png(path, Image{}));
}


// The shader programs kept as the GL's binaries: a renderer over an empty folder links them and
// keeps them there, the next loads every one and paints what linked programs paint; a kept file
// that is damaged or holds another program's binary is linked again and replaced.
TEST_F(OffscreenTest, ProgramsKeptAsBinariesPaintWhatLinkedOnesPaint) {
    const Size<Pixels> size{px(320), px(200)};
    const ContentMask all{{{px(0), px(0)}, size}};
    Scene scene;
    scene.insert(Quad{{{px(0), px(0)}, size}, all, Hsla{0, 0, 0.95f, 1}});
    Quad box{{{px(20.5f), px(30.25f)}, {px(180), px(120)}}, all, Rgba::from_u32(0x22aa55).to_hsla()};
    box.corner_radii = Corners<Pixels>::all(px(12));
    box.border_widths = {px(2), px(2), px(2), px(2)};
    box.border_color = Hsla{0, 0, 0, 1};
    scene.insert(Shadow{{{px(20.5f), px(30.25f)}, {px(180), px(120)}}, all, {}, Hsla{0, 0, 0, 0.5f}, px(6)});
    scene.insert(std::move(box));
    scene.insert(GlyphRun{{px(40), px(90)}, "63 412.50", Font{"JetBrainsMono Nerd Font"}, px(18), Hsla{0, 0, 0, 1}, all});
    scene.insert(
        SvgPrimitive{{{px(240.5f), px(40.25f)}, {px(24), px(24)}}, "icons/bell.svg", Hsla{0.6f, 0.8f, 0.5f, 1}, {}, all});
    PathPrimitive line;
    line.color = Rgba::from_u32(0x0000ff).to_hsla();
    line.stroke_width = px(2);
    line.content_mask = all;
    line.commands = {{PathPrimitive::Verb::MoveTo, {{px(10), px(190)}}}, {PathPrimitive::Verb::LineTo, {{px(310), px(12)}}}};
    scene.insert(std::move(line));
    const Scene without_picture = scene;
    auto picture = std::make_shared<RenderImage>(
        RenderImage{7001, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}});
    scene.insert(ImagePrimitive{{{px(220.5f), px(110.25f)}, {px(80), px(60)}}, all, Corners<Pixels>::all(px(8)), picture});
    const Image linked = render(scene, size, 1.5f);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) GTEST_SKIP() << "this GL keeps no program binaries (its shader cache is off)";

    orvane::testing::TempFolder folder{"orvane-programs"};
    const auto kept_files = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto painted_with_kept = [&](int loaded) {
        auto made = OffscreenRenderer::create(cx->app().text_system(), &assets, folder.path());
        ASSERT_TRUE(made) << made.error();
        auto image = (*made)->render(scene, size, 1.5f, Hsla{0, 0, 1, 1});
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ((*made)->renderer().programs_loaded(), loaded);
        EXPECT_TRUE(image->rgba == linked.rgba) << "the picture of programs with " << loaded << " loaded differs";
    };

    {
        // A renderer that draws no picture neither links nor keeps the picture program.
        orvane::testing::TempFolder plain{"orvane-programs-plain"};
        auto made = OffscreenRenderer::create(cx->app().text_system(), &assets, plain.path());
        ASSERT_TRUE(made) << made.error();
        ASSERT_TRUE((*made)->render(without_picture, size, 1.5f, Hsla{0, 0, 1, 1}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(plain.path()), std::filesystem::directory_iterator()), 4);
    }

    painted_with_kept(0);
    const std::vector<std::filesystem::path> files = kept_files();
    ASSERT_EQ(files.size(), 5u);
    painted_with_kept(5);

    // One cut short with a byte flipped, one holding another program's binary, one naming a
    // format the GL does not have (given to the GL, it is an error, which must not fail the
    // renderer's start).
    auto kept = platform::os::read_file(files[0]);
    ASSERT_TRUE(kept);
    std::string damaged = kept->substr(0, kept->size() - 7);
    damaged[damaged.size() / 2] = static_cast<char>(~damaged[damaged.size() / 2]);
    ASSERT_TRUE(platform::os::write_file_atomically(files[0], damaged));
    ASSERT_TRUE(platform::os::write_file_atomically(files[1], platform::os::read_file(files[2]).value()));
    std::string other_format = platform::os::read_file(files[3]).value();
    other_format[8 + 32] = static_cast<char>(other_format[8 + 32] + 1);  // after the magic and the key
    ASSERT_TRUE(platform::os::write_file_atomically(files[3], other_format));
    painted_with_kept(2);
    EXPECT_EQ(kept_files(), files);
    EXPECT_NE(platform::os::read_file(files[0]).value(), damaged) << "the damaged file is replaced";
    painted_with_kept(5);
}
}  // namespace
}  // namespace platform::ui
