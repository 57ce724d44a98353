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

// Below this the time does not read.
constexpr float kLeastTimeSize = 9.0f;

// The size at which `time` ("14:05:09") is drawn in `room`, from the layout's `size`: where the
// whole time does not fit, `time` keeps its hours and minutes; where those do not fit either the
// size shrinks, in half pixels, until they do, and `time` is emptied below the least size.
// `width_at(size, text)` measures a text.
template <typename Measure>
float fitted_time_size(std::string& time, float size, float room, Measure width_at) {
    if (width_at(size, time) <= room) return size;
    time.resize(std::min<std::size_t>(time.size(), 5));  // "14:05" of "14:05:09"
    if (const float whole = width_at(size, time); whole > room) {
        size = room > 0 ? std::floor(2 * size * room / whole) / 2 : 0;
        while (size >= kLeastTimeSize && width_at(size, time) > room) size -= 0.5f;
    }
    if (size < kLeastTimeSize) time.clear();
    return size;
}

// Which of a stacked row's two texts show in `room`: both side by side, else alone the one that
// tells more, else the other one, else neither.
struct RowFit {
    bool first = false, second = false;
};
RowFit fit_row(float first, float second, float gap, float room, bool first_tells_more) {
    if (first + gap + second <= room) return {true, true};
    const float more = first_tells_more ? first : second, less = first_tells_more ? second : first;
    const bool keeps_more = more <= room, keeps_less = !keeps_more && less <= room;
    return first_tells_more ? RowFit{keeps_more, keeps_less} : RowFit{keeps_less, keeps_more};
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
    // Nothing is cut at the pane's edge, as "14:05:09" cut would read "14:0": the time comes first
    // and gives up its seconds where it does not fit (inside the row's padding, or across a stacked
    // pane); where even "14:05" does not fit at the layout's size it shrinks until it does, and
    // only below the least legible size is it left out. A row too narrow for all three groups
    // leaves out the zone, then the date, before the seconds; a stacked pane keeps of its date and
    // zone rows the texts that fit.
    const float compact_time = std::clamp(0.4f * height, 15.0f, 32.0f);
    const float compact_label = std::clamp(0.42f * compact_time, 9.0f, 12.0f);
    const float stacked_time = std::clamp(std::min(0.16f * width, 0.28f * height), 18.0f, 64.0f);
    // Inside the row's padding, or a stacked pane's width less a little slack, so that a text
    // that fits does not touch the pane's edges.
    const float room = compact ? width - 2 * 14 : width - 2 * 4;
    const float layout_time = compact ? compact_time : stacked_time;
    // The whole time at the row's size, before it is fitted: the row leaves out its zone and date by it.
    const float time_width = compact ? measured(theme.mono_font_family, layout_time, 700, texts.time) : 0.0f;
    const float time_size = fitted_time_size(texts.time, layout_time, room, [&](float size, std::string_view text) {
        return measured(theme.mono_font_family, size, 700, text);
    });
    bool shows_date = true, shows_zone = true;
    if (compact) {
        const float l = compact_label;
        const float date_width = measured(theme.font_family, l, 600, texts.weekday) + 8 + measured(theme.font_family, l, 400, texts.date);
        const float zone_width =
            measured(theme.font_family, l, 500, texts.city) + 2 * 6 + 6 + measured(theme.font_family, l - 1, 400, texts.offset);
        shows_date = time_width + date_width <= room;
        shows_zone = shows_date && time_width + date_width + zone_width <= room;
    }
    const float s = std::clamp(0.32f * stacked_time, 10.0f, 15.0f);
    const float b = std::clamp(0.28f * stacked_time, 9.0f, 13.0f);
    RowFit date_row, zone_row;
    if (!compact) {
        date_row = fit_row(measured(theme.font_family, s, 600, texts.weekday), measured(theme.font_family, s, 400, texts.date), 6,
                           room, false);
        zone_row = fit_row(measured(theme.font_family, b, 500, texts.city) + 2 * 8 + 2,
                           measured(theme.font_family, b, 400, texts.offset), 6, room, true);
    }
    auto time = pui::div().id("clock-time").font_family(theme.mono_font_family).font_weight(700).text_color(c.foreground);
    auto weekday = pui::div().id("clock-weekday").font_weight(600).text_color(c.primary).child(std::move(texts.weekday));
    auto date = pui::div().id("clock-date").text_color(c.muted_foreground).child(std::move(texts.date));
    auto city =
        pui::div().id("clock-city").font_weight(500).text_color(c.foreground).bg(c.muted).p_y(px(2)).child(std::move(texts.city));
    auto offset = pui::div().id("clock-offset").text_color(c.muted_foreground).child(std::move(texts.offset));
    // Texts keep to one line, never breaking the date or city: what does not fit is left out above.
    auto root =
        pui::div().id("clock-panel").size_full().flex().items_center().overflow_hidden().whitespace_nowrap().bg(c.background);

    if (compact) {
        const float l = compact_label;
        root.flex_row().p_x(px(14));
        if (shows_date) {
            root.justify_between().child(
                text_group(8).child(std::move(weekday).text_size(px(l))).child(std::move(date).text_size(px(l))));
        } else {
            root.justify_center();
        }
        if (!texts.time.empty()) root.child(std::move(time).text_size(px(time_size)).child(std::move(texts.time)));
        if (shows_zone) {
            root.child(
                text_group(6).child(std::move(city).p_x(px(6)).text_size(px(l))).child(std::move(offset).text_size(px(l - 1))));
        }
        return pui::into_any_element(std::move(root));
    }
    root.flex_col().justify_center().gap(px(std::clamp(0.02f * height, 2.0f, 10.0f)));
    if (date_row.first || date_row.second) {
        auto row = text_group(6);
        if (date_row.first) row.child(std::move(weekday).text_size(px(s)));
        if (date_row.second) row.child(std::move(date).text_size(px(s)));
        root.child(std::move(row));
    }
    if (!texts.time.empty()) root.child(std::move(time).text_size(px(time_size)).child(std::move(texts.time)));
    if (zone_row.first || zone_row.second) {
        auto row = text_group(6);
        if (zone_row.first)
            row.child(std::move(city)
                          .bg(c.muted.opacity(0.8f))
                          .border_1()
                          .border_color(c.border.opacity(0.5f))
                          .p_x(px(8))
                          .text_size(px(b)));
        if (zone_row.second) row.child(std::move(offset).text_size(px(b)));
        root.child(std::move(row));
    }
    return pui::into_any_element(std::move(root));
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
