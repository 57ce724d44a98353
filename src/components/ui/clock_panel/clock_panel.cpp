#include "src/components/ui/clock_panel/clock_panel.hpp"

#include "platform/text/ascii.hpp"
#include "platform/time/time.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;

namespace {

std::string city_of(std::string_view timezone) {
    const auto slash = timezone.rfind('/');
    std::string city(slash == std::string_view::npos ? timezone : timezone.substr(slash + 1));
    std::replace(city.begin(), city.end(), '_', ' ');
    return city;
}

std::string offset_text(std::int64_t offset_seconds) {
    const auto magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
    return fmt::format("UTC{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

// Redraws on every second of the wall clock, and ends once the panel is gone.
pui::Task<void> clock_refresh_task(pui::WeakEntity<ClockPanel> panel, pui::AsyncApp cx) {
    for (;;) {
        co_await cx.foreground_executor().tick(std::chrono::seconds(1));
        auto redrawn = panel.update(cx, [](ClockPanel&, pui::Context<ClockPanel>& pcx) { pcx.notify(); });
        if (!redrawn) co_return;
    }
}

pui::Div text_group(float gap) { return std::move(pui::div().flex().flex_row().items_center().gap(px(gap))); }

}  // namespace

ClockTexts clock_texts(std::string_view timezone, std::int64_t unix_ms) {
    const auto zone = platform::time::Zone::by_name(timezone);
    const auto shown = zone ? *zone : platform::time::Zone::utc();
    return {shown.format(unix_ms, "%d %b %Y"), shown.format(unix_ms, "%H:%M:%S"),
            zone ? offset_text(zone->offset_seconds(unix_ms)) : std::string("UTC"),
            platform::text::ascii_upper(shown.format(unix_ms, "%A")), city_of(timezone)};
}

bool clock_is_compact(float width, float height) { return height < 95 || (height < 140 && width / std::max(height, 1.0f) > 3); }

ClockPanel::ClockPanel(std::string timezone_, pui::Context<ClockPanel>& cx) : timezone(std::move(timezone_)) {
    refresh_ = cx.spawn(clock_refresh_task);
}

void ClockPanel::set_timezone(std::string name) {
    if (name != timezone) timezone = std::move(name);
}

void ClockPanel::set_size(float new_width, float new_height) {
    if (std::abs(new_width - width) < 0.5f && std::abs(new_height - height) < 0.5f) return;
    width = new_width;
    height = new_height;
}

pui::AnyElement ClockPanel::render(pui::Window& window, pui::Context<ClockPanel>& cx) {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    auto texts = clock_texts(timezone, cx.app().wall_clock_ms());
    const bool compact = clock_is_compact(width, height);
    const auto measured = [&](const std::string& family, float size, std::uint16_t weight, std::string_view text) {
        return window.line_width(text, pui::Font{family, weight}, px(size));
    };
    // The time is never clipped, as "14:05:09" cut at the pane's edge would read "14:0": where it
    // does not fit (inside the row's padding, or across a stacked pane) its seconds give way, and
    // where even "14:05" does not, it is left out whole. A row too narrow for all three groups
    // leaves out the zone, then the date, before the seconds.
    const float compact_time = std::clamp(0.4f * height, 15.0f, 32.0f);
    const float compact_label = std::clamp(0.42f * compact_time, 9.0f, 12.0f);
    const float stacked_time = std::clamp(std::min(0.16f * width, 0.28f * height), 18.0f, 64.0f);
    const float room = compact ? width - 2 * 14 : width;
    const float time_size = compact ? compact_time : stacked_time;
    const float time_width = measured(theme.mono_font_family, time_size, 700, texts.time);
    if (time_width > room) {
        texts.time.resize(std::min<std::size_t>(texts.time.size(), 5));  // "14:05" of "14:05:09"
        if (measured(theme.mono_font_family, time_size, 700, texts.time) > room) texts.time.clear();
    }
    bool shows_date = true, shows_zone = true;
    if (compact) {
        const float l = compact_label;
        const float date_width = measured(theme.font_family, l, 600, texts.weekday) + 8 + measured(theme.font_family, l, 400, texts.date);
        const float zone_width =
            measured(theme.font_family, l, 500, texts.city) + 2 * 6 + 6 + measured(theme.font_family, l - 1, 400, texts.offset);
        shows_date = time_width + date_width <= room;
        shows_zone = shows_date && time_width + date_width + zone_width <= room;
    }
    auto time = pui::div().id("clock-time").font_family(theme.mono_font_family).font_weight(700).text_color(c.foreground);
    auto weekday = pui::div().id("clock-weekday").font_weight(600).text_color(c.primary).child(std::move(texts.weekday));
    auto date = pui::div().id("clock-date").text_color(c.muted_foreground).child(std::move(texts.date));
    auto city =
        pui::div().id("clock-city").font_weight(500).text_color(c.foreground).bg(c.muted).p_y(px(2)).child(std::move(texts.city));
    auto offset = pui::div().id("clock-offset").text_color(c.muted_foreground).child(std::move(texts.offset));
    // Texts keep to one line: a narrow pane clips them rather than breaking the date or city.
    auto root =
        pui::div().id("clock-panel").size_full().flex().items_center().overflow_hidden().whitespace_nowrap().bg(c.background);

    if (compact) {
        const float t = compact_time;
        const float l = compact_label;
        root.flex_row().p_x(px(14));
        if (shows_date) {
            root.justify_between().child(
                text_group(8).child(std::move(weekday).text_size(px(l))).child(std::move(date).text_size(px(l))));
        } else {
            root.justify_center();
        }
        if (!texts.time.empty()) root.child(std::move(time).text_size(px(t)).child(std::move(texts.time)));
        if (shows_zone) {
            root.child(
                text_group(6).child(std::move(city).p_x(px(6)).text_size(px(l))).child(std::move(offset).text_size(px(l - 1))));
        }
        return pui::into_any_element(std::move(root));
    }
    const float t = stacked_time;
    const float s = std::clamp(0.32f * t, 10.0f, 15.0f);
    const float b = std::clamp(0.28f * t, 9.0f, 13.0f);
    root.flex_col()
        .justify_center()
        .gap(px(std::clamp(0.02f * height, 2.0f, 10.0f)))
        .child(text_group(6).child(std::move(weekday).text_size(px(s))).child(std::move(date).text_size(px(s))));
    if (!texts.time.empty()) root.child(std::move(time).text_size(px(t)).child(std::move(texts.time)));
    return pui::into_any_element(
        std::move(root)
            .child(text_group(6)
                       .child(std::move(city)
                                  .bg(c.muted.opacity(0.8f))
                                  .border_1()
                                  .border_color(c.border.opacity(0.5f))
                                  .p_x(px(8))
                                  .text_size(px(b)))
                       .child(std::move(offset).text_size(px(b)))));
}

pui::Entity<ClockPanel> create_clock_panel(pui::App& app, std::string timezone, float width, float height) {
    auto panel = app.new_entity<ClockPanel>([&](pui::Context<ClockPanel>& cx) { return ClockPanel(std::move(timezone), cx); });
    panel.update(app, [&](ClockPanel& p, pui::Context<ClockPanel>&) { p.set_size(width, height); });
    return panel;
}

void register_clock_pane(PaneModuleRegistry& registry) {
    registry.add({.name = "clock",
                  .types = {"time", "clock"},
                  .create = [](const PaneModuleContext& context, pui::App& app) -> pui::AnyView {
                      return create_clock_panel(app, context.zone, context.width, context.height);
                  },
                  .update =
                      [](PanelRecord& record, const PaneModuleContext& context, pui::App& app) {
                          record.view.downcast<ClockPanel>()->update(
                              app, [&](ClockPanel& panel, pui::Context<ClockPanel>&) { panel.set_timezone(context.zone); });
                      },
                  .resize =
                      [](PanelRecord& record, pui::App& app) {
                          record.view.downcast<ClockPanel>()->update(app, [&](ClockPanel& panel, pui::Context<ClockPanel>&) {
                              panel.set_size(record.width, record.height);
                          });
                      }});
}

}  // namespace orvane::ui
