// The CPU side of a frame of the component library's widgets on the headless test platform; the
// goal is under 2 ms for the whole page. `ms_per_frame` is the thread's CPU time per frame.
//   BM_WidgetsPage  a settings-sized page: a 20-tab bar, a sidebar of 50 items (two of them open
//                   on their sub-items), 200 buttons across the variants and states, 100
//                   checkboxes and 100 switches, every one with a handler, the buttons, the
//                   toggles and a column of 100 fills each in a scroll area (the sidebar's
//                   menus scroll in their own); drawn on the fixed-advance fake text system and
//                   shaped with the embedded font
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/checkbox.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/sidebar/sidebar.hpp"
#include "quenril/src/switch.hpp"
#include "quenril/src/tab/tab_bar.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"

namespace {

using namespace platform::ui;
using quenril::ButtonVariant;

// Builds a dense page out of the component library's widgets and times drawing it. The render
// method assembles the tree afresh on each call: the tab bar on top, and below it a row of the
// sidebar, the buttons over the toggles, and the fills. Only the selected tab and the optional
// font family live on between calls, and a click on a tab changes the first of them. The benchmark
// function installs a theme, opens the page in a 1920 by 1080 window and hands that window to the
// shared frame loop.
struct WidgetsPage {
    std::size_t selected_tab = 3;
    // Left empty, the page sets no font family and keeps the inherited one; only the run with the
    // real font fills it.
    std::optional<std::string> font_family;

    AnyElement tab_bar(Context<WidgetsPage>& cx) {
        std::vector<quenril::Tab> tabs;
        // One tab of the twenty, number 7, is disabled; the one selected at the start is number 3,
        // so the two states fall on different tabs.
        for (int i = 0; i < 20; ++i) tabs.push_back(quenril::Tab().label("BTC/USDT " + std::to_string(i)).disabled(i == 7));
        return into_any_element(
            quenril::TabBar("tab-bar")
                .selected_index(selected_tab)
                .children(std::move(tabs))
                .on_click(cx.listener([](WidgetsPage& page, const std::size_t& i, Window&, Context<WidgetsPage>& pcx) {
                    // The new index is stored before the notify, so the render that follows reads
                    // it through selected_tab; without the notify the field would change while the
                    // drawn bar kept the old selection.
                    page.selected_tab = i;
                    pcx.notify();
                })));
    }

    AnyElement sidebar() {
        auto menu = quenril::SidebarMenu();
        for (int i = 0; i < 50; ++i) {
            auto item = quenril::SidebarMenuItem("Settings page " + std::to_string(i)).active(i == 0).disabled(i == 9);
            // Every fifth item has an icon, ten of the 50. The builder calls consume the item, so
            // the result has to be assigned back to it.
            if (i % 5 == 0) item = std::move(item).icon(quenril::Icon::from_name(quenril::IconName::Settings));
            if (i == 2 || i == 20)
                item = std::move(item)
                           .default_open(true)
                           .child(quenril::SidebarMenuItem("Spot"))
                           .child(quenril::SidebarMenuItem("Futures"));
            // Item 30 has a sub-item but no default_open, unlike items 2 and 20, so the menu also
            // holds a parent that is not asked to start open.
            if (i == 30) item = std::move(item).child(quenril::SidebarMenuItem("Closed"));
            menu = std::move(menu).child(std::move(item));
        }
        return into_any_element(quenril::Sidebar().header(into_any_element("Settings")).child(std::move(menu)));
    }

    AnyElement buttons(Context<WidgetsPage>& cx) {
        constexpr ButtonVariant::Kind kinds[] = {ButtonVariant::Kind::Primary, ButtonVariant::Kind::Secondary,
                                                 ButtonVariant::Kind::Danger, ButtonVariant::Kind::Success,
                                                 ButtonVariant::Kind::Ghost};
        auto grid = div().flex().flex_row().flex_wrap().gap(px(4));
        for (int i = 0; i < 200; ++i) {
            // The index in the id keeps the 200 buttons distinct. With i % 5 each variant gets 40
            // buttons; i % 17 selects 12 of them and i % 23 disables 9. Only button 0 is both
            // selected and disabled, as 17 * 23 = 391 lies past the end.
            auto button = quenril::Button(ElementId::named_integer("button", static_cast<std::uint64_t>(i)))
                              .variant(kinds[i % 5])
                              .label("Order " + std::to_string(i))
                              .selected(i % 17 == 0)
                              .disabled(i % 23 == 0)
                              .on_click(cx.listener([](WidgetsPage&, const ClickEvent&, Window&, Context<WidgetsPage>&) {}));
            // 4 and 5 share no factor, so the 50 icons spread evenly: ten buttons of each variant
            // have one.
            if (i % 4 == 0) button = std::move(button).icon(quenril::IconName::Bell);
            // The grid is changed in place here, so the returned value can be dropped, unlike with
            // the button above.
            grid.child(std::move(button));
        }
        return into_any_element(std::move(grid));
    }

    AnyElement toggles(Context<WidgetsPage>& cx) {
        auto grid = div().flex().flex_row().flex_wrap().gap(px(8));
        // Each call makes a new listener, so the 200 toggles get a handler each rather than
        // sharing one. It holds cx by reference and must not outlive this call.
        auto ignore = [&] { return cx.listener([](WidgetsPage&, const bool&, Window&, Context<WidgetsPage>&) {}); };
        for (int i = 0; i < 100; ++i) {
            grid.child(div().w(px(140)).child(quenril::Checkbox(ElementId::named_integer("check", static_cast<std::uint64_t>(i)))
                                                  .label("Column " + std::to_string(i))
                                                  .checked(i % 2 == 0)
                                                  .on_click(ignore())));
            // Checkbox and switch use the same index i, so the different id names keep the pair
            // apart. Of the switches 34 are on (0, 3, ... 99), of the checkboxes 50.
            grid.child(quenril::Switch(ElementId::named_integer("switch", static_cast<std::uint64_t>(i)))
                           .label("Alert " + std::to_string(i))
                           .checked(i % 3 == 0)
                           .on_click(ignore()));
        }
        return into_any_element(std::move(grid));
    }

    AnyElement fills() {
        auto column = div().flex().flex_col().p(px(8));
        // The values run from 64000 to 64693 in steps of 7, so each row has its own text to shape.
        for (int i = 0; i < 100; ++i)
            column.child(div()
                             .flex()
                             .flex_row()
                             .justify_between()
                             .child("Fill " + std::to_string(i))
                             .child(std::to_string(64000 + i * 7)));
        return into_any_element(quenril::Scrollable(std::move(column), quenril::ScrollAxes::Vertical));
    }

    // As a default argument, the source location is taken where the caller stands. The two calls
    // in render are on separate lines and so pass on different locations; taken inside this
    // function, it would be the same for both.
    static AnyElement scrolled(AnyElement content, std::source_location where = std::source_location::current()) {
        return into_any_element(
            quenril::Scrollable(std::move(div().child(std::move(content))), quenril::ScrollAxes::Vertical, where));
    }

    AnyElement render(Window&, Context<WidgetsPage>& cx) {
        // The theme is looked up as a global of the app, so it must be set before the first
        // render.
        const auto& c = quenril::Theme::global(cx).colors;
        auto page = div().size_full().flex().flex_col().bg(c.background).text_color(c.foreground).text_size(px(14));
        if (font_family) page.font_family(*font_family);
        // The body takes the height left under the tab bar. The zero minimum heights let it and
        // the two scroll areas shrink below the height of their content; with the automatic
        // minimum of flex layout the content would push them taller instead of scrolling.
        auto body = div()
                        .flex()
                        .flex_row()
                        .flex_1()
                        .min_h(px(0))
                        .child(sidebar())
                        .child(div()
                                   .flex()
                                   .flex_col()
                                   .flex_1()
                                   .gap(px(12))
                                   .p(px(12))
                                   .overflow_hidden()
                                   .child(div().flex_1().min_h(px(0)).child(scrolled(buttons(cx))))
                                   .child(div().flex_1().min_h(px(0)).child(scrolled(toggles(cx)))))
                        .child(div().w(px(240)).h_full().child(fills()));
        return into_any_element(std::move(page).child(tab_bar(cx)).child(std::move(body)));
    }
};

void BM_WidgetsPage(benchmark::State& state) {
    const bool font = state.range(0) != 0;
    TestAppContext cx(frame_budget::text_system(font ? frame_budget::Text::font : frame_budget::Text::fake));
    // Set before the window opens, because render reads this global.
    cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    auto [window, view] = cx.open_window<WidgetsPage>({px(1920), px(1080)}, [font](Context<WidgetsPage>&) {
        WidgetsPage page;
        if (font) page.font_family = "JetBrains Mono";
        return page;
    });
    frame_budget::draw_frames(state, cx.window(window));
    frame_budget::report_2ms_goal(state);
}
// Runs twice: font 0 uses the fake text system, font 1 the real font, so the difference between
// them shows what text shaping costs.
BENCHMARK(BM_WidgetsPage)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
