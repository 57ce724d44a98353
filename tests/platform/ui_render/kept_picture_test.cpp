// A window's frames painted into its kept picture: after one panel's data changed, only that
// panel is drawn and only its rectangle painted, and the picture is what a whole frame paints.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/gpu/picture_check.hpp"
#include "platform/ui/gpu/renderer.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "src/embedded_assets.hpp"

namespace platform::ui {
namespace {

constexpr Size<Pixels> kWindowSize{px(300), px(160)};

std::unique_ptr<FontTextSystem> mono_font() {
    auto text = std::make_unique<FontTextSystem>();
    if (auto regular = orvane::EmbeddedAssets::get("JetBrainsMono/JetBrainsMonoNerdFont-Regular.ttf"))
        (void)text->add_fonts({regular->bytes});
    text->add_family_alias("JetBrainsMono Nerd Font", "JetBrains Mono");
    return text;
}

// What one panel shows: its latest trades.
struct Trades {
    int last = 100;
};

// A tape: rows of prices on alternating stripes, the newest on top, a hover on each row.
struct Tape {
    std::string name;
    Entity<Trades> trades;
    AnyElement render(Window&, Context<Tape>& cx) {
        const int last = trades.read(cx).last;
        auto rows = div().id(ElementId(name)).size_full().flex().flex_col().bg(rgb(0x202830)).p(px(4)).gap(px(2));
        for (int i = 0; i < 5; ++i)
            rows.child(div()
                           .id(ElementId("row", static_cast<std::uint64_t>(i)))
                           .h(px(16))
                           .rounded(px(3))
                           .bg(i % 2 ? rgb(0x2a3440) : rgb(0x303c48))
                           .hover(StyleRefinement{}.bg(rgb(0x4060a0)))
                           .text_color(i == 0 ? rgb(0x40e080) : rgb(0xe0e0e0))
                           .child(fmt::format("{}.{:02}", last - i * 3, (last * 7 + i) % 100)));
        return into_any_element(std::move(rows));
    }
};

// A header with a button the pointer can hover, two isolated tapes side by side below it.
struct Desk {
    Entity<Tape> left, right;
    AnyElement render(Window&, Context<Desk>&) {
        return into_any_element(
            div()
                .id("desk")
                .size_full()
                .flex()
                .flex_col()
                .bg(rgb(0x101418))
                .font_family("JetBrainsMono Nerd Font")
                .text_size(px(12))
                .child(div().id("header").h(px(24)).flex().items_center().p_x(px(6)).child(
                    div()
                        .id("button")
                        .w(px(80))
                        .h(px(18))
                        .rounded(px(4))
                        .bg(rgb(0x334455))
                        .hover(StyleRefinement{}.bg(rgb(0x5577aa)))
                        .text_color(rgb(0xffffff))
                        .child("Orders")))
                .child(div()
                           .flex()
                           .flex_row()
                           .flex_1()
                           .gap(px(4))
                           .child(div().id("left-box").flex_1().child(isolated(left, StyleRefinement{}.size_full())))
                           .child(div().id("right-box").flex_1().child(isolated(right, StyleRefinement{}.size_full())))));
    }
};

DeviceRect device_rect(Bounds<Pixels> b) {
    return {static_cast<int>(b.origin.x.value), static_cast<int>(b.origin.y.value), static_cast<int>(b.size.width.value),
            static_cast<int>(b.size.height.value)};
}

bool holds(DeviceRect outer, DeviceRect inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

class KeptPicture : public ::testing::Test {
protected:
    void SetUp() override {
        cx = std::make_unique<TestAppContext>(mono_font());
        auto made = OffscreenRenderer::create(cx->app().text_system(), &assets);
        if (!made) GTEST_SKIP() << "no offscreen OpenGL here (" << made.error() << "); set EGL_PLATFORM=surfaceless with Mesa";
        renderer = std::move(*made);
        auto [w, d] = cx->open_window<Desk>(kWindowSize, [](Context<Desk>& c) {
            auto tape = [&](std::string name) {
                auto trades = c.new_entity<Trades>([](Context<Trades>&) { return Trades{}; });
                return c.new_entity<Tape>([&](Context<Tape>&) { return Tape{std::move(name), trades}; });
            };
            return Desk{tape("left"), tape("right")};
        });
        window = w;
        desk = d;
    }

    void trade(bool left_one) {
        const Desk& d = desk->read(cx->app());
        (left_one ? d.left : d.right).read(cx->app()).trades.update(cx->app(), [](Trades& t, Context<Trades>& tcx) {
            t.last += 1;
            tcx.notify();
        });
        cx->run_until_parked();
    }
    void trade_on_both() {
        const Desk& d = desk->read(cx->app());
        for (const auto& tape : {d.left, d.right})
            tape.read(cx->app()).trades.update(cx->app(), [](Trades& t, Context<Trades>& tcx) {
                t.last += 2;
                tcx.notify();
            });
        cx->run_until_parked();
    }

    // Paints the window's scene into the kept picture and checks it against a whole frame of the
    // same scene; returns the parts painted.
    std::vector<DeviceRect> present() {
        const Size<Pixels> size = cx->window(window).viewport_size();
        std::vector<DeviceRect> painted;
        auto kept = renderer->render_changes(cx->scene(window), size, 1.0f, background, damage, &painted);
        EXPECT_TRUE(kept) << kept.error();
        // The whole frame is drawn into the same picture: it shows the same, so the next frame
        // goes on from what the kept one showed.
        auto whole = renderer->render(cx->scene(window), size, 1.0f, background);
        EXPECT_TRUE(whole) << whole.error();
        if (kept && whole) {
            EXPECT_EQ(kept->width, whole->width);
            EXPECT_TRUE(kept->rgba == whole->rgba) << "the kept picture differs from a whole frame";
        }
        return painted;
    }

    orvane::EmbeddedAssets assets;
    std::unique_ptr<TestAppContext> cx;
    std::unique_ptr<OffscreenRenderer> renderer;
    WindowId window{};
    std::optional<Entity<Desk>> desk;
    SceneDamage damage;
    const Hsla background{0, 0, 0, 1};
};

TEST_F(KeptPicture, ATradeRedrawsItsPanelAloneAndPaintsOnlyItsRectangle) {
    ASSERT_EQ(present(), (std::vector<DeviceRect>{{0, 0, 300, 160}}));
    struct Step {
        const char* what;
        std::function<void()> act;
        // Drawn alone, each part painted within one of them; none: the window is drawn whole (a
        // hover outside the panels, a resize), painted where it changed.
        std::vector<const char*> panels;
    };
    const Step steps[] = {
        {"a trade on the left", [&] { trade(true); }, {"left"}},
        {"a trade on the right", [&] { trade(false); }, {"right"}},
        {"two trades on the left", [&] { trade(true), trade(true); }, {"left"}},
        {"trades on both sides in one frame", [&] { trade_on_both(); }, {"left", "right"}},
        {"the pointer over a row on the right",
         [&] {
             cx->simulate_mouse_move(window, {px(200), px(40)});
         },
         {"right"}},
        {"the pointer to the next row",
         [&] {
             cx->simulate_mouse_move(window, {px(200), px(58)});
         },
         {"right"}},
        {"the pointer over the header's button",
         [&] {
             cx->simulate_mouse_move(window, {px(20), px(12)});
         },
         {}},
        {"a trade on the right with the pointer on the button", [&] { trade(false); }, {"right"}},
        {"the window resized",
         [&] {
             cx->platform_window(window).resize({px(360), px(180)});
             cx->window(window).refresh();
             cx->run_until_parked();
         },
         {}},
        {"a trade on the left at the new size", [&] { trade(true); }, {"left"}},
        {"trades on both sides at the new size", [&] { trade_on_both(); }, {"left", "right"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto alone = cx->window(window).frames_drawn_alone();
        const auto frames = cx->window(window).frame_count();
        step.act();
        ASSERT_GT(cx->window(window).frame_count(), frames);
        const std::vector<DeviceRect> painted = present();
        ASSERT_FALSE(painted.empty());
        if (step.panels.empty()) continue;
        EXPECT_EQ(cx->window(window).frames_drawn_alone() - alone, cx->window(window).frame_count() - frames)
            << "every frame draws the panels alone";
        // Within the panels (side by side, one rectangle may hold both) and no more than them.
        DeviceRect around;
        std::int64_t panels_area = 0, painted_area = 0;
        for (const char* name : step.panels) {
            const DeviceRect panel = device_rect(cx->bounds_of(window, name));
            around = union_of(around, panel);
            panels_area += panel.area();
        }
        for (const DeviceRect& part : painted) {
            painted_area += part.area();
            EXPECT_TRUE(holds(around, part))
                << fmt::format("painted {},{} {}x{} outside the panels", part.x, part.y, part.width, part.height);
        }
        EXPECT_LE(painted_area, panels_area);
    }
    // Nothing changed: nothing is painted.
    cx->window(window).refresh();
    cx->run_until_parked();
    EXPECT_TRUE(present().empty());
}


// A chart beside a tape, drawn as a dashboard draws them: the chart's plot keeps its candles' wicks
// and its dashed last-price line (which starts on the plot's left edge) to its mask; the tape's
// rows are opaque over its panel, cut by its body's mask where they are scrolled, and its badges
// are translucent.
struct Market {
    Size<Pixels> window{px(480), px(260)};
    float price_y = 120.49f;  // the last-price line's row
    float wick_low = 236;     // the newest wick's low, below the plot
    int trades = 0;           // the tape's rows move down one with each
    bool first_candle_up = true;  // the colour of the candle beside the plot's left edge
    int hovered_row = -1;
    float scroll = 0;  // the tape's rows scrolled up by
};

constexpr Bounds<Pixels> kChartCard{{px(8), px(8)}, {px(300), px(244)}};
constexpr Bounds<Pixels> kPlot{{px(10), px(30)}, {px(296), px(200)}};
constexpr Bounds<Pixels> kTapePanel{{px(316), px(8)}, {px(156), px(244)}};
constexpr Bounds<Pixels> kTapeBody{{px(316), px(30)}, {px(156), px(200)}};

Scene market_scene(const Market& m) {
    const ContentMask all{{{px(0), px(0)}, m.window}};
    const ContentMask plot{kPlot}, body{kTapeBody};
    const Font font{"JetBrainsMono Nerd Font"};
    const Hsla ink = Rgba::from_u32(0x202020).to_hsla();
    Scene scene;
    scene.insert(Quad{{{px(0), px(0)}, m.window}, all, Rgba::from_u32(0xf0f0f0).to_hsla()});

    Quad card{kChartCard, all, Hsla{0, 0, 1, 1}};
    card.border_widths = {px(1), px(1), px(1), px(1)};
    card.border_color = Rgba::from_u32(0xd0d0d0).to_hsla();
    scene.insert(std::move(card));
    scene.insert(GlyphRun{{px(14), px(24)}, "BTC/USDT 1m", font, px(12), ink, all});
    scene.insert(Quad{kPlot, all, Hsla{0, 0, 1, 1}});
    PathPrimitive wicks;
    wicks.stroke_width = px(1);
    wicks.color = Rgba::from_u32(0x22c55e).to_hsla();
    wicks.content_mask = plot;
    for (int i = 0; i < 12; ++i) {
        const float x = 12.5f + 24.0f * static_cast<float>(i), low = i == 11 ? m.wick_low : 180.0f + 4.0f * static_cast<float>(i);
        wicks.commands.push_back({PathPrimitive::Verb::MoveTo, {{px(x), px(140 - 3.0f * static_cast<float>(i))}}});
        wicks.commands.push_back({PathPrimitive::Verb::LineTo, {{px(x), px(low)}}});
    }
    scene.insert(std::move(wicks));
    scene.insert(
        Quad{{{px(11), px(100)}, {px(8), px(60)}}, plot, Rgba::from_u32(m.first_candle_up ? 0x22c55e : 0xef4444).to_hsla()});
    PathPrimitive last_price;
    last_price.commands.push_back({PathPrimitive::Verb::MoveTo, {{kPlot.origin.x, px(m.price_y)}}});
    last_price.commands.push_back({PathPrimitive::Verb::LineTo, {{kPlot.origin.x + kPlot.size.width, px(m.price_y)}}});
    last_price.stroke_width = px(1.5f);
    last_price.dash_pattern = {px(6), px(4)};
    last_price.color = Rgba::from_u32(0xef4444).to_hsla().alpha(0.8f);
    last_price.content_mask = plot;
    scene.insert(std::move(last_price));

    scene.insert(Quad{kTapePanel, all, Hsla{0, 0, 1, 1}});
    scene.insert(GlyphRun{{px(322), px(24)}, "Trades", font, px(12), ink, all});
    constexpr float kRow = 17.2f;  // rows of a height that is no whole number of pixels
    for (int i = 0; i < 13; ++i) {
        const float y = kTapeBody.origin.y.value + kRow * static_cast<float>(i) - m.scroll;
        const int trade = m.trades - i;
        const Hsla stripe = Rgba::from_u32(i == m.hovered_row ? 0xdde6f5 : trade % 2 ? 0xffffff : 0xf6f7f9).to_hsla();
        scene.insert(Quad{{{px(316), px(y)}, {px(156), px(kRow)}}, body, stripe});
        scene.insert(GlyphRun{{px(322), px(y + 13)},
                              fmt::format("65 3{:02}.{}0", (trade * 37) % 100, trade % 10),
                              font,
                              px(11),
                              trade % 3 ? Rgba::from_u32(0x16a34a).to_hsla() : Rgba::from_u32(0xdc2626).to_hsla(),
                              body});
        if (trade % 4 == 0) {
            Quad badge{{{px(430), px(y + 3)}, {px(38), px(11)}}, body, Rgba::from_u32(0xf59e0b).to_hsla().alpha(0.3f)};
            badge.corner_radii = Corners<Pixels>::all(px(3));
            scene.insert(std::move(badge));
        }
    }
    return scene;
}

class KeptScene : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override {
        cx = std::make_unique<TestAppContext>(mono_font());
        auto made = OffscreenRenderer::create(cx->app().text_system());
        if (!made) GTEST_SKIP() << "no offscreen OpenGL here (" << made.error() << "); set EGL_PLATFORM=surfaceless with Mesa";
        renderer = std::move(*made);
    }

    DeviceRect device_rect(Bounds<Pixels> b) const {
        const float s = GetParam();
        const int x0 = static_cast<int>(std::floor(b.origin.x.value * s)),
                  y0 = static_cast<int>(std::floor(b.origin.y.value * s));
        const int x1 = static_cast<int>(std::ceil((b.origin.x + b.size.width).value * s));
        const int y1 = static_cast<int>(std::ceil((b.origin.y + b.size.height).value * s));
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Paints the market into the kept picture and checks it against a whole frame of it, drawn into
    // the same picture (so the next frame goes on from what a whole one showed); the parts painted.
    std::vector<DeviceRect> present(const Market& m) {
        const Scene scene = market_scene(m);
        std::vector<DeviceRect> painted;
        auto kept = renderer->render_changes(scene, m.window, GetParam(), background, damage, &painted);
        auto whole = renderer->render(scene, m.window, GetParam(), background);
        EXPECT_TRUE(kept && whole);
        if (kept && whole) {
            const PictureDifference d = difference(*kept, *whole, painted);
            EXPECT_EQ(d.pixels, 0) << fmt::format(
                "the kept picture differs from a whole frame in {} pixels ({} outside the parts painted) within {},{} {}x{}",
                d.pixels, d.outside_painted, d.around.x, d.around.y, d.around.width, d.around.height);
        }
        return painted;
    }

    std::unique_ptr<TestAppContext> cx;
    std::unique_ptr<OffscreenRenderer> renderer;
    SceneDamage damage;
    const Hsla background{0, 0, 0, 1};
};

// Ticks move the dashed line's end on the plot's edge and a wick across its lower edge, trades move
// the tape's rows (opaque, cut into bands) and badges while the pointer is over a row, the tape is
// scrolled and the window resized: after each, the kept picture equals a whole frame, and what
// changed in one panel is painted within that panel alone, in rectangles that do not overlap (a
// translucent badge painted twice shows darker).
TEST_P(KeptScene, EveryFrameEqualsAWholeFrameAndPaintsItsPanelAlone) {
    Market m;
    ASSERT_EQ(present(m).size(), 1u);
    struct Step {
        const char* what;
        std::function<void(Market&)> act;
        const Bounds<Pixels>* panel;  // none: the whole window
    };
    const Step steps[] = {
        {"the last price a fraction lower", [](Market& s) { s.price_y += 0.4f; }, &kChartCard},
        {"the last price three rows higher", [](Market& s) { s.price_y -= 3.1f; }, &kChartCard},
        {"the first candle and the last price at once", [](Market& s) { s.first_candle_up = false, s.price_y = 130.3f; },
         &kChartCard},
        {"the newest wick lower, past the plot", [](Market& s) { s.wick_low += 5; }, &kChartCard},
        {"the newest wick back inside the plot", [](Market& s) { s.wick_low = 224; }, &kChartCard},
        {"the pointer over a row", [](Market& s) { s.hovered_row = 3; }, &kTapePanel},
        {"a trade with the pointer on the row", [](Market& s) { ++s.trades; }, &kTapePanel},
        {"two trades", [](Market& s) { s.trades += 2; }, &kTapePanel},
        {"the tape scrolled by a fraction of a row", [](Market& s) { s.scroll = 5.6f; }, &kTapePanel},
        {"a trade and a tick at once", [](Market& s) { ++s.trades, s.price_y += 1.3f; }, nullptr},
        {"the window resized",
         [](Market& s) {
             s.window = {px(520), px(280)};
         },
         nullptr},
        {"the last price at the new size", [](Market& s) { s.price_y -= 0.7f; }, &kChartCard},
        {"a trade at the new size", [](Market& s) { ++s.trades; }, &kTapePanel},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(m);
        const std::vector<DeviceRect> painted = present(m);
        ASSERT_FALSE(painted.empty());
        for (std::size_t i = 0; i < painted.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(intersection(painted[i], painted[j]).empty()) << "parts overlap";
        if (!step.panel) continue;
        const DeviceRect panel = device_rect(*step.panel);
        std::int64_t area = 0;
        for (const DeviceRect& part : painted) {
            area += part.area();
            EXPECT_TRUE(holds(panel, part)) << fmt::format("painted {},{} {}x{} outside the panel", part.x, part.y, part.width,
                                                           part.height);
        }
        EXPECT_LT(area, panel.area());
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, KeptScene, ::testing::Values(1.0f, 1.5f));

// A label the kept picture shows, drawn again in a whole frame after the glyph atlas started
// again, shows the same pixels: another label of the face a hair larger or smaller (a ticker's
// exchange chip, sized by its pane, beside a tape's filter), new in the frame that made the atlas
// start again and drawn before it, has glyphs of its own, however near the two sizes lie.
TEST(KeptGlyphs, ALabelShowsItsOwnGlyphsAfterTheAtlasStartsAgain) {
    TestAppContext cx(mono_font());
    const Size<Pixels> size{px(1000), px(700)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Hsla paper = Rgba::from_u32(0xfafafa).to_hsla(), ink = Rgba::from_u32(0x71717a).to_hsla();
    const Font font{"JetBrainsMono Nerd Font"};
    struct Case {
        const char* what;
        float label, neighbour;  // their sizes
        float scale;
    };
    const Case cases[] = {
        {"a filter's label and an exchange chip a hair smaller", 9.5f, 9.48f, 1.0f},
        {"a hair larger, at one and a half", 9.5f, 9.51f, 1.5f},
        {"a larger label, the other a hair smaller", 12.0f, 11.98f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each with an atlas of its own, at its first size.
        auto made = OffscreenRenderer::create(cx.app().text_system());
        if (!made) GTEST_SKIP() << "no offscreen OpenGL here (" << made.error() << ")";
        OffscreenRenderer& renderer = **made;
        // Far from what the next frame changes: no part of it reaches the label.
        const GlyphRun label{{px(850), px(650)}, "WHALES", font, px(c.label), ink, all};
        Scene before;
        before.insert(Quad{{{px(0), px(0)}, size}, all, paper});
        before.insert(GlyphRun(label));
        // Lines of large glyphs fill the atlas past its first size; the other label comes after them.
        Scene after;
        after.insert(Quad{{{px(0), px(0)}, size}, all, paper});
        for (int i = 0; i < 9; ++i)
            after.insert(GlyphRun{{px(4), px(80 + 37 * static_cast<float>(i))},
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                                  font,
                                  px(22 + static_cast<float>(i)),
                                  ink,
                                  all});
        // From a whole pixel as the label is: its glyphs take the label's sub-pixel positions.
        after.insert(GlyphRun{{px(20), px(30)}, "WHALES", font, px(c.neighbour), ink, all});
        after.insert(GlyphRun(label));

        SceneDamage damage;
        ASSERT_TRUE(renderer.render_changes(before, size, c.scale, paper, damage));
        std::vector<DeviceRect> painted;
        auto kept = renderer.render_changes(after, size, c.scale, paper, damage, &painted);
        auto whole = renderer.render(after, size, c.scale, paper);
        ASSERT_TRUE(kept && whole);
        const DeviceRect label_rect{static_cast<int>(840 * c.scale), static_cast<int>(630 * c.scale),
                                    static_cast<int>(80 * c.scale), static_cast<int>(30 * c.scale)};
        for (const DeviceRect& part : painted) ASSERT_TRUE(intersection(part, label_rect).empty()) << "the label was painted";
        const PictureDifference d = difference(*kept, *whole, painted);
        EXPECT_EQ(d.pixels, 0) << fmt::format(
            "the kept picture differs from a whole frame in {} pixels ({} outside the parts painted) within {},{} {}x{}",
            d.pixels, d.outside_painted, d.around.x, d.around.y, d.around.width, d.around.height);
    }
}

// A path in a part lands on the samples it covers in a whole frame, wherever the part lies: a wide
// window of wicks at fractions of a pixel, a translucent marker over them changing so that the
// part starts at a few places (where, placed through float arithmetic, a wick's edge went a
// sample aside).
// A frame's parts gathered into fewer rectangles (the copies out to the screen): near ones become
// their union, far ones stay apart, past the most allowed the cheapest union is made, and every
// pixel of every part is held by one of them.
TEST(JoinedRectangles, HoldEveryPartInAtMostTheRectanglesAllowed) {
    struct Case {
        const char* what;
        std::vector<DeviceRect> parts;
        std::int64_t near;
        std::size_t most;
        std::vector<DeviceRect> joined;
    };
    const Case cases[] = {
        {"two rows of a list", {{10, 10, 300, 12}, {10, 30, 300, 12}}, 256 * 256, 4, {{10, 10, 300, 32}}},
        {"panels far apart", {{0, 0, 300, 300}, {900, 500, 300, 300}}, 256 * 256, 4, {{0, 0, 300, 300}, {900, 500, 300, 300}}},
        {"a third joining what two made", {{0, 0, 10, 10}, {100, 0, 10, 10}, {10, 0, 90, 10}}, 0, 4, {{0, 0, 110, 10}}},
        {"one too many", {{0, 0, 10, 10}, {500, 0, 10, 10}, {0, 500, 10, 10}, {520, 0, 10, 10}}, 0, 3,
         {{0, 0, 10, 10}, {0, 500, 10, 10}, {500, 0, 30, 10}}},
        {"empty ones", {{5, 5, 0, 10}, {1, 1, 2, 2}}, 0, 4, {{1, 1, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DeviceRect> joined;
        for (const DeviceRect& r : c.parts) add_joined(joined, r, c.near, c.most);
        auto by_place = [](const DeviceRect& a, const DeviceRect& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); };
        std::sort(joined.begin(), joined.end(), by_place);
        std::vector<DeviceRect> expected = c.joined;
        std::sort(expected.begin(), expected.end(), by_place);
        EXPECT_EQ(joined, expected);
        for (const DeviceRect& r : c.parts)
            EXPECT_TRUE(r.empty() || std::any_of(joined.begin(), joined.end(), [&](const DeviceRect& j) { return intersection(j, r) == r; }));
    }
}

TEST(KeptPaths, AWickInAPartCoversTheSamplesItCoversInAWholeFrame) {
    TestAppContext cx(mono_font());
    auto made = OffscreenRenderer::create(cx.app().text_system());
    if (!made) GTEST_SKIP() << "no offscreen OpenGL here (" << made.error() << ")";
    OffscreenRenderer& renderer = **made;
    const Size<Pixels> size{px(1100), px(700)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Hsla white{0, 0, 1, 1};
    for (const int left : {290, 325, 353}) {
        SCOPED_TRACE(left);
        auto scene_of = [&](float marker) {
            Scene scene;
            scene.insert(Quad{{{px(0), px(0)}, size}, all, white});
            PathPrimitive wicks;
            for (int i = 0; i < 240; ++i) {
                const float x = 20.0f + 4.3713f * static_cast<float>(i), top = 20.0f + static_cast<float>((i * 37) % 80) * 0.713f;
                wicks.commands.push_back({PathPrimitive::Verb::MoveTo, {{px(x), px(top)}}});
                wicks.commands.push_back(
                    {PathPrimitive::Verb::LineTo, {{px(x + 0.37f * static_cast<float>(i % 5)), px(top + 150)}}});
            }
            wicks.stroke_width = px(1);
            wicks.color = Rgba::from_u32(0x22c55e).to_hsla();
            wicks.content_mask = all;
            scene.insert(std::move(wicks));
            scene.insert(
                Quad{{{px(static_cast<float>(left) + 1), px(41)}, {px(200), px(60)}}, all, Hsla{0.3f, 0.5f, 0.5f, marker}});
            return scene;
        };
        SceneDamage damage;
        ASSERT_TRUE(renderer.render_changes(scene_of(0.1f), size, 1.0f, white, damage));
        std::vector<DeviceRect> painted;
        auto kept = renderer.render_changes(scene_of(0.2f), size, 1.0f, white, damage, &painted);
        auto whole = renderer.render(scene_of(0.2f), size, 1.0f, white);
        ASSERT_TRUE(kept && whole);
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted[0].x, left);
        const PictureDifference d = difference(*kept, *whole, painted);
        EXPECT_EQ(d.pixels, 0) << fmt::format("{} pixels differ from a whole frame, the first at {},{}", d.pixels, d.first_x,
                                              d.first_y);
    }
}

// A path paints within its mask, whole or in a part: the pane's border beside a plot keeps its
// pixels where a dashed line starts on the plot's left edge, and a sparkline and its fill over a
// mask that ends a fraction into a pixel leave the row and the column outside it alone. A frame
// painting the path in a part (the path new in it) shows what a whole frame shows.
TEST(KeptPaths, APathPaintsNothingOutsideItsMask) {
    TestAppContext cx(mono_font());
    auto made = OffscreenRenderer::create(cx.app().text_system());
    if (!made) GTEST_SKIP() << "no offscreen OpenGL here (" << made.error() << ")";
    OffscreenRenderer& renderer = **made;
    const Size<Pixels> size{px(400), px(300)};
    const ContentMask all{{{px(0), px(0)}, size}};
    const Hsla white{0, 0, 1, 1};
    struct Case {
        const char* what;
        Bounds<Pixels> mask;
        bool filled;  // a closed shape under the line, as a sparkline's area
        float scale;
    };
    const Case cases[] = {
        {"a dashed line from the left edge", {{px(58), px(81)}, {px(227.5f), px(189.667f)}}, false, 1.0f},
        {"a sparkline and its fill", {{px(186.5f), px(54.678f)}, {px(165.5f), px(129.989f)}}, true, 1.0f},
        {"a sparkline at one and a half", {{px(86.5f), px(34.678f)}, {px(135.5f), px(129.989f)}}, true, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x0 = c.mask.origin.x.value, y0 = c.mask.origin.y.value;
        const float x1 = x0 + c.mask.size.width.value, y1 = y0 + c.mask.size.height.value;
        auto scene_of = [&](bool with_path) {
            Scene scene;
            scene.insert(Quad{{{px(0), px(0)}, size}, all, white});
            // A pane's border of two pixels right around the mask, the plot inside it.
            Quad pane{{{px(x0 - 2), px(y0 - 2)}, {px(x1 - x0 + 4), px(y1 - y0 + 4)}}, all, white};
            pane.border_widths = {px(2), px(2), px(2), px(2)};
            pane.border_color = Rgba::from_u32(0xe5e5e5).to_hsla();
            scene.insert(std::move(pane));
            scene.insert(Quad{c.mask, all, white});
            if (!with_path) return scene;
            const ContentMask mask{c.mask};
            const Hsla green = Rgba::from_u32(0x22c55e).to_hsla();
            auto line_through = [&](PathPrimitive& p) {
                for (int i = 0; i <= 40; ++i) {
                    const float x = x0 + (x1 - x0) * static_cast<float>(i) / 40.0f;
                    const float y = i % 2 ? y1 : y0 + (y1 - y0) * 0.5f;
                    p.commands.push_back({i ? PathPrimitive::Verb::LineTo : PathPrimitive::Verb::MoveTo, {{px(x), px(y)}}});
                }
            };
            if (c.filled) {
                PathPrimitive fill;
                line_through(fill);
                fill.commands.push_back({PathPrimitive::Verb::LineTo, {{px(x1), px(y1 + 4)}}});
                fill.commands.push_back({PathPrimitive::Verb::LineTo, {{px(x0 - 4), px(y1 + 4)}}});
                fill.commands.push_back({PathPrimitive::Verb::Close, {}});
                fill.color = green.alpha(0.25f);
                fill.content_mask = mask;
                scene.insert(std::move(fill));
                PathPrimitive line;
                line.commands.push_back({PathPrimitive::Verb::MoveTo, {{px(x0 - 4), px(y0 + 10)}}});
                line_through(line);
                line.stroke_width = px(2);
                line.color = green;
                line.content_mask = mask;
                scene.insert(std::move(line));
            } else {
                PathPrimitive last_price;
                last_price.commands.push_back({PathPrimitive::Verb::MoveTo, {{px(x0), px(y0 + 108.376f)}}});
                last_price.commands.push_back({PathPrimitive::Verb::LineTo, {{px(x1), px(y0 + 108.376f)}}});
                last_price.commands.push_back({PathPrimitive::Verb::MoveTo, {{px(x0 + 20), px(y1)}}});
                last_price.commands.push_back({PathPrimitive::Verb::LineTo, {{px(x0 + 20), px(y0)}}});
                last_price.stroke_width = px(1.5f);
                last_price.dash_pattern = {px(6), px(4)};
                last_price.color = green.alpha(0.8f);
                last_price.content_mask = mask;
                scene.insert(std::move(last_price));
            }
            return scene;
        };
        auto bare = renderer.render(scene_of(false), size, c.scale, white);
        auto whole = renderer.render(scene_of(true), size, c.scale, white);
        ASSERT_TRUE(bare && whole);
        // The mask's pixels: those it covers, in part or whole.
        const int mx0 = static_cast<int>(std::floor(x0 * c.scale)), my0 = static_cast<int>(std::floor(y0 * c.scale));
        const int mx1 = static_cast<int>(std::ceil(x1 * c.scale)), my1 = static_cast<int>(std::ceil(y1 * c.scale));
        const DeviceRect inside{mx0, my0, mx1 - mx0, my1 - my0};
        const PictureDifference outside = difference(*bare, *whole, std::span(&inside, 1));
        EXPECT_GT(outside.pixels, 0) << "the path paints nothing at all";
        EXPECT_EQ(outside.outside_painted, 0) << fmt::format("the path paints {} pixels outside its mask", outside.outside_painted);
        SceneDamage damage;
        ASSERT_TRUE(renderer.render_changes(scene_of(false), size, c.scale, white, damage));
        std::vector<DeviceRect> painted;
        auto kept = renderer.render_changes(scene_of(true), size, c.scale, white, damage, &painted);
        ASSERT_TRUE(kept);
        const PictureDifference d = difference(*kept, *whole, painted);
        EXPECT_EQ(d.pixels, 0) << fmt::format("{} pixels differ from a whole frame, the first at {},{}: kept {:02x}{:02x}{:02x}, "
                                              "whole {:02x}{:02x}{:02x}",
                                              d.pixels, d.first_x, d.first_y, d.kept.r, d.kept.g, d.kept.b, d.whole.r,
                                              d.whole.g, d.whole.b);
    }
}

}  // namespace
}  // namespace platform::ui
