/*
 * Shows a fear and greed index as a number, a class badge and a coloured gauge. Creating a panel
 * sets its size and starts a load; the load awaits the fetch off the UI and hands the result to
 * `apply_result`, which updates the shared state and asks for a redraw. Rendering reads only that
 * state: a loading text, an error text, or one of two layouts chosen from the stored width and
 * height. The pane registration at the end ties creation, resizing and snapshots to the pane grid.
 */
#include "src/components/ui/fear_greed_panel/fear_greed_panel.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/runtime_join.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;

namespace {

struct Band {
    float percent;  // of the gauge's width
    std::uint32_t rgb;
};
// The widths add up to 100, and their running totals 25, 45, 55 and 75 are the limits used by
// `fear_greed_band_color`. Widths and colours must change in both places together, or the marker
// would stand over a band of another colour than the number.
constexpr std::array<Band, 5> kBands{{{25, 0xE85D38}, {20, 0xF18545}, {10, 0x9CA3AF}, {20, 0x8BC34A}, {25, 0x28A745}}};
constexpr std::uint32_t kErrorRgb = 0xEF4444;

// One load of the index, on the runtime; a failed runtime task gives its own text.
pui::Task<void> fear_greed_load_task(pui::WeakEntity<FearGreedPanel> panel, pui::AsyncApp cx) {
    // The panel is held weakly, so a pending fetch does not keep a closed pane alive.
    auto job = data::spawn_fetch_fear_greed_index(data::fear_greed_index_url(), data::FearGreedFetchOptions{});
    auto waiting = pui::join_on_ui(cx.foreground_executor(), std::move(job));
    auto joined = co_await waiting;
    // There are two layers of failure: the task itself may fail, or it may finish with a fetch
    // error. Both end up as the error text of one result, so `apply_result` has a single case to
    // handle.
    tl::expected<data::FngResponse, std::string> result = joined ? std::move(*joined) : tl::unexpected(joined.error().message);
    (void)panel.update(cx, [&](FearGreedPanel& p, pui::Context<FearGreedPanel>& pcx) { p.apply_result(result, pcx); });
}

// Shared by the loading and error views, which add their own id, colour and text.
pui::Div centred(const quenril::ThemeColor& c) {
    return std::move(pui::div().size_full().flex().items_center().justify_center().bg(c.background).text_sm());
}

pui::AnyElement gauge(float fraction) {
    // The bar is 8 high and starts 4 down in a box of 16, so the marker, which is as high as the
    // box, stands out by 4 above and below it.
    auto bar = pui::div().absolute().top(px(4)).left(px(0)).w_full().h(px(8)).overflow_hidden().flex().flex_row();
    for (const auto& band : kBands) bar.child(pui::div().h_full().w(pui::relative(band.percent / 100)).bg(pui::rgb(band.rgb)));
    const auto black = [](float alpha) { return pui::rgb(0x000000).opacity(alpha); };
    // The left edge is placed at the fraction and pulled back by 4, half the marker's width, so
    // its centre marks the value. On a gauge 200 wide a value of 50 puts it from 96 to 104. At
    // either end half of it reaches past the bar, which is why only the bar clips its content.
    auto marker = pui::div()
                      .id("fear-greed-marker")
                      .absolute()
                      .top(px(0))
                      .left(pui::relative(fraction))
                      .ml(px(-4))
                      .w(px(8))
                      .h(px(16))
                      .bg(pui::rgb(0xFFFFFF))
                      .border_1()
                      .border_color(pui::rgba(0x00000044))
                      .shadow({{black(0.1f), {px(0), px(4)}, px(6), px(-1)}, {black(0.1f), {px(0), px(2)}, px(4), px(-2)}});
    return pui::into_any_element(
        pui::div().id("fear-greed-gauge").relative().w_full().h(px(16)).child(std::move(bar)).child(std::move(marker)));
}

// Each label keeps one line at its place, the ends at the gauge's ends and "Neutral" centred
// between them in the room they leave (it takes no room of its own). Where the row is too narrow
// for all three, "Neutral" gives way first (it ends in "…"); where it is too narrow even for the
// two ends, they shrink with it and end in "…" too, so that no label runs into another or is cut
// at the pane's side.
pui::AnyElement label_row(float size) {
    // The zero minimum width lets a label shrink below the width of its text; without it the
    // truncation would not take effect in a narrow row.
    auto label = [&](const char* id, const char* text, std::uint32_t rgb) {
        return pui::div().id(id).min_w(px(0)).truncate().font_weight(700).text_size(px(size)).text_color(pui::rgb(rgb)).child(text);
    };
    return pui::into_any_element(pui::div()
                                     .w_full()
                                     .flex()
                                     .flex_row()
                                     .gap(px(4))
                                     .overflow_hidden()
                                     .child(label("fear-greed-label-fear", "Ext. Fear", 0xE85D38))
                                     .child(label("fear-greed-label-neutral", "Neutral", 0x9CA3AF)
                                                .flex_basis(px(0))
                                                .flex_grow(1)
                                                .text_center())
                                     .child(label("fear-greed-label-greed", "Ext. Greed", 0x28A745)));
}

}  // namespace

// Each limit belongs to the band above it: 24.9 takes the first colour and 25 the second, while
// 45, 55 and 75 start the next three. Values below 0 or above 100 fall into the end bands.
pui::Hsla fear_greed_band_color(float value) {
    if (value < 25) return pui::rgb(0xE85D38);
    if (value < 45) return pui::rgb(0xF18545);
    if (value < 55) return pui::rgb(0x9CA3AF);
    if (value < 75) return pui::rgb(0x8BC34A);
    return pui::rgb(0x28A745);
}

// Below 140 high the panel is compact at any width. From 140 up to 190 it is compact only when at
// least 320 wide, so 160 high is compact at 320 wide but not at 319. From 190 on it is never
// compact.
bool fear_greed_is_compact(float width, float height) { return height < 140 || (height < 190 && width >= 320); }

std::string fear_greed_updated_text(std::int64_t unix_ms) {
    const auto zone = platform::time::Zone::local();
    // The day is taken from the civil date as a number, so it has no leading zero, while the hour
    // is padded: "Mar 5, 02:30 PM". All three parts use the local time zone.
    return fmt::format("{} {}, {}", zone.format(unix_ms, "%b"), zone.to_civil(unix_ms).day, zone.format(unix_ms, "%I:%M %p"));
}

// The task is kept in a member, so a later call replaces the earlier one. The state is not touched
// here: what is on screen stays until a result arrives.
void FearGreedPanel::load(pui::Context<FearGreedPanel>& cx) { load_ = cx.spawn(fear_greed_load_task); }

void FearGreedPanel::apply_result(const tl::expected<data::FngResponse, std::string>& result, pui::Context<FearGreedPanel>& cx) {
    data::apply_fear_greed_result(state, result);
    cx.notify();
}

// A change is ignored only when both sides move by less than half a pixel. The comparison is with
// the last stored size, so small steps still add up: from 300, a width of 300.4 is ignored but
// 300.8 is stored. No redraw is requested here.
void FearGreedPanel::set_size(float width, float height) {
    if (std::abs(width - state.width) < 0.5f && std::abs(height - state.height) < 0.5f) return;
    state.width = width;
    state.height = height;
}

pui::AnyElement FearGreedPanel::render(pui::Window&, pui::Context<FearGreedPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // Loading is tested before the error, and the error before the value, so an error left in the
    // state stays hidden while loading is set.
    if (state.loading)
        return pui::into_any_element(centred(c).id("fear-greed-panel").text_color(c.muted_foreground).child("Loading index..."));
    if (state.error)
        return pui::into_any_element(centred(c).id("fear-greed-panel").text_color(pui::rgb(kErrorRgb)).child(*state.error));
    return value_view(cx);
}

pui::AnyElement FearGreedPanel::value_view(const pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    // A missing value is drawn as 0, at the far left in the first colour, with "UNKNOWN" as its
    // class if that is missing too.
    const float value = state.value.value_or(0);
    // Clamped so that a value outside 0 to 100 keeps the marker at an end of the gauge; the number
    // itself is shown unclamped.
    const float fraction = std::clamp(value / 100, 0.0f, 1.0f);
    const auto color = fear_greed_band_color(value);
    const float width = state.width;
    const float height = state.height;
    // The number and the badge are built once and moved into whichever layout is chosen, which
    // adds the text size. Only one of the branches below may use them.
    auto number =
        pui::div().id("fear-greed-value").font_weight(700).text_color(color).child(platform::text::fixed_figure(value, 0));
    auto badge = pui::div()
                     .id("fear-greed-class")
                     .font_weight(700)
                     .text_color(color)
                     .child(platform::text::ascii_upper(state.classification.value_or("Unknown")));
    // Reads the time without checking it, so both callers test `updated_at_ms` first.
    auto updated = [&](float size) {
        return pui::div()
            .id("fear-greed-updated")
            .text_size(px(size))
            .text_color(c.muted_foreground)
            .child(fmt::format("Updated {}", fear_greed_updated_text(*state.updated_at_ms)));
    };

    // The compact layout puts the number beside the gauge in a fixed column 90 wide. The number's
    // size follows the height within 24 to 42: 100 high gives 32, and anything under 75 stays at
    // 24.
    if (fear_greed_is_compact(width, height)) {
        auto right = pui::div().flex_1().min_w(px(0)).flex().flex_col().gap(px(5)).child(gauge(fraction)).child(label_row(9));
        if (state.updated_at_ms) right.child(updated(9));
        return pui::into_any_element(
            pui::div()
                .id("fear-greed-panel")
                .size_full()
                .flex()
                .flex_row()
                .items_center()
                .p_x(px(14))
                .gap(px(14))
                .bg(c.background)
                .child(pui::div()
                           .w(px(90))
                           .flex_none()
                           .flex()
                           .flex_col()
                           .items_center()
                           .justify_center()
                           .child(std::move(number).text_size(px(std::clamp(0.32f * height, 24.0f, 42.0f))))
                           .child(std::move(badge).text_size(px(10)).bg(color.opacity(0.15f)).p_x(px(6)).p_y(px(1.5f))))
                .child(std::move(right)));
    }
    // `k` is the space above the gauge and `s` the number's size; the badge takes its size from
    // `s`. At 400 by 200, `k` is 12, `s` is the smaller of 48 and 64, so 48, and the badge would
    // be 14.4 but is held at 13.
    const float k = std::clamp(0.06f * height, 8.0f, 18.0f);
    const float s = std::clamp(std::min(0.24f * height, 0.16f * width), 26.0f, 54.0f);
    auto column = pui::div()
                      .id("fear-greed-panel")
                      .size_full()
                      .flex()
                      .flex_col()
                      .items_center()
                      .justify_center()
                      .p(px(std::clamp(std::min(0.06f * height, 0.06f * width), 8.0f, 20.0f)))
                      .bg(c.background)
                      .child(pui::div()
                                 .flex()
                                 .flex_col()
                                 .items_center()
                                 .gap(px(4))
                                 .child(std::move(number).text_size(px(s)))
                                 .child(std::move(badge)
                                            .text_size(px(std::clamp(0.3f * s, 10.0f, 13.0f)))
                                            .bg(color.opacity(0.14f))
                                            .p_x(px(8))
                                            .p_y(px(2))))
                      .child(pui::div()
                                 .w_full()
                                 .max_w(px(320))
                                 .mt(px(k))
                                 .flex()
                                 .flex_col()
                                 .gap(px(6))
                                 .child(gauge(fraction))
                                 .child(label_row(10)));
    // Below 170 high the time is left out to make room. That happens only in panes narrower than
    // 320, as wider ones of that height are compact and show the time at any height.
    if (state.updated_at_ms && height >= 170) column.child(updated(10).mt(px(0.8f * k)));
    return pui::into_any_element(std::move(column));
}

pui::Entity<FearGreedPanel> create_fear_greed_panel(pui::App& app, float width, float height) {
    auto panel = app.new_entity<FearGreedPanel>([](pui::Context<FearGreedPanel>&) { return FearGreedPanel{}; });
    // Size and load are set in one update. The size comes first, so the layout is known before any
    // result can arrive.
    panel.update(app, [&](FearGreedPanel& p, pui::Context<FearGreedPanel>& cx) {
        p.set_size(width, height);
        p.load(cx);
    });
    return panel;
}

void register_fear_greed_pane(PaneModuleRegistry& registry) {
    // The pane type is written without an underscore, unlike the module name and the snapshot
    // names, so they cannot be used for one another.
    registry.add({.name = "fear_greed",
                  .types = {"feargreed"},
                  .create = [](const PaneModuleContext& context, pui::App& app) -> pui::AnyView {
                      return create_fear_greed_panel(app, context.width, context.height);
                  },
                  .resize =
                      [](PanelRecord& record, pui::App& app) {
                          // The downcast is dereferenced directly, which relies on the record
                          // holding the view made by `create` above. The same holds for the
                          // snapshot below.
                          record.view.downcast<FearGreedPanel>()->update(
                              app, [&](FearGreedPanel& panel, pui::Context<FearGreedPanel>&) {
                                  panel.set_size(record.width, record.height);
                              });
                      },
                  .snapshot_array = "fear_greed",
                  .snapshot_type = "fear_greed",
                  .snapshot = [](const PanelRecord& record,
                                 pui::App& app) { return record.view.downcast<FearGreedPanel>()->read(app).snapshot_json(); }});
}

}  // namespace orvane::ui
