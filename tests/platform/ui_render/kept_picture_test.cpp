// A window's frames painted into its kept picture: after one panel's data changed, only that
// panel is drawn and only its rectangle painted, and the picture is what a whole frame paints.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gpu/offscreen.hpp"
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

}  // namespace
}  // namespace platform::ui
