/*
 * Builds the fixed-width panel as a column of a header and a body that takes the height left over.
 * The panel value picks both the header text and the body: either the element handed in by the
 * caller, or a list built from the constant tables below. Rows are made by their own functions,
 * which read colours from the global theme on each call, so a rebuilt panel follows a theme
 * change. Nothing is kept between calls, and the handed-in element is used up by the call that
 * receives it.
 */
#include "src/components/ui/secondary_sidebar.hpp"

#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/title_bar.hpp"

#include <fmt/format.h>

#include <array>
#include <string>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// The accents keep their meaning in every theme.
constexpr std::uint32_t kPositive = 0x22c55e;
// Used for the left edge of an activity row whose flag is false.
constexpr std::uint32_t kNegative = 0xef4444;
// A fixed colour as well, so the hover shade of a settings row does not follow the theme as its
// resting background does.
constexpr std::uint32_t kSectionHover = 0x3a3a4e;

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and needs no copies.
struct ActivityRow {
    std::string_view pair, message, age;
    bool positive;
};
// The array order is the display order. Each pair appears once, which matters because the row's
// element id is made from it.
constexpr std::array<ActivityRow, 3> kActivityRows{{
    {"BTC/USDT", "Large buy order detected", "2 min ago", true},
    {"ETH/USDT", "Price alert triggered", "5 min ago", false},
    {"SOL/USDT", "Volume spike detected", "12 min ago", true},
}};

// One settings row: the title is both the visible heading and the source of the element id.
struct SectionRow {
    std::string_view title, subtitle;
};
// Titles must stay distinct, since two equal ones would give two rows in the same list the same
// element id.
constexpr std::array<SectionRow, 4> kSectionRows{{
    {"General", "Theme, language, and display"},
    {"Exchange Keys", "Manage API keys for exchanges"},
    {"Trading", "Order defaults and risk management"},
    {"Notifications", "Alert preferences and sounds"},
}};

// Shared muted line for list intros and row descriptions. The setters change the div in place and
// hand back a reference, so the result is moved into the return value; the text is copied into a
// string the element owns, and the caller's view may end afterwards.
pui::Div subtitle(std::string_view text, const quenril::ThemeColor& c) {
    return std::move(pui::div().text_size(pui::rems(0.875f)).text_color(c.muted_foreground).child(std::string(text)));
}

}  // namespace

// Settings leaves the switch and meets the final return, so a value outside the enumerators also
// gets a title. There is no default label, which lets a compiler warn when a new panel is added
// without a case.
std::string_view secondary_panel_title(SecondaryPanel panel) {
    switch (panel) {
        case SecondaryPanel::Layouts: return "Layouts";
        case SecondaryPanel::Feeds: return "Feeds";
        case SecondaryPanel::Alerts: return "Alerts";
        case SecondaryPanel::Settings: break;
    }
    return "Settings";
}

// The id carries the pair, for example "feed-activity-BTC/USDT", so rows in one list need
// different pairs. The flag only chooses the colour of the 2 px left edge; the texts are drawn the
// same either way.
pui::AnyElement render_feed_activity_row(std::string_view pair, std::string_view message, std::string_view age, bool positive,
                                         pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    return pui::into_any_element(
        pui::div()
            .id(fmt::format("feed-activity-{}", pair))
            .flex()
            .flex_col()
            .p(pui::px(12))
            .bg(c.sidebar_accent)
            .border_l(pui::px(2))
            .border_color(pui::rgb(positive ? kPositive : kNegative))
            .child(pui::div().text_size(pui::rems(0.75f)).text_color(c.muted_foreground).child(std::string(age)))
            .child(pui::div()
                       .text_size(pui::rems(0.875f))
                       .font_weight(600)
                       .text_color(c.sidebar_foreground)
                       .child(std::string(pair)))
            .child(subtitle(message, c)));
}

// The last text parameter is not called subtitle because that name would hide the helper function
// called at the end of the chain. The title gives the id, as in "settings-section-Trading".
pui::AnyElement render_settings_section_row(std::string_view title, std::string_view subtitle_text, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    return pui::into_any_element(pui::div()
                                     .id(fmt::format("settings-section-{}", title))
                                     .flex()
                                     .flex_col()
                                     .p(pui::px(12))
                                     .bg(c.sidebar_accent)
                                     .hover(pui::StyleRefinement{}.bg(pui::rgb(kSectionHover)))
                                     .child(pui::div()
                                                .text_size(pui::rems(0.875f))
                                                .font_weight(600)
                                                .text_color(c.sidebar_foreground)
                                                .child(std::string(title)))
                                     .child(subtitle(subtitle_text, c)));
}

// Takes the hosted element by value so that it can be moved into the tree. For Feeds and Settings
// it is ignored and destroyed on return, so a caller needs to build it just for the other two
// panels.
pui::AnyElement render_secondary_sidebar(SecondaryPanel panel, std::optional<pui::AnyElement> hosted, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    // A zero basis with grow 1 gives the body the height the header leaves. The zero minimum
    // height lets it become shorter than its content, and the hidden overflow then clips the
    // excess instead of stretching the panel.
    auto body = pui::div()
                    .id("secondary-sidebar-body")
                    .flex()
                    .flex_col()
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(pui::px(0))
                    .min_h(pui::px(0))
                    .overflow_hidden();
    switch (panel) {
        case SecondaryPanel::Layouts:
        case SecondaryPanel::Alerts:
            // The optional is tested before it is dereferenced; child changes the body in place,
            // so its result need not be kept.
            if (hosted) body.child(std::move(*hosted));
            break;
        case SecondaryPanel::Feeds: {
            auto list = pui::div()
                            .flex()
                            .flex_col()
                            .gap(pui::px(12))
                            .p(pui::px(16))
                            .child(subtitle("Real-time market feeds and updates", c));
            // Rows are appended after the intro line in table order, and the list's 12 px gap
            // separates them.
            for (const auto& row : kActivityRows)
                list.child(render_feed_activity_row(row.pair, row.message, row.age, row.positive, app));
            body.child(std::move(list));
            break;
        }
        case SecondaryPanel::Settings: {
            auto list = pui::div()
                            .flex()
                            .flex_col()
                            .gap(pui::px(12))
                            .p(pui::px(16))
                            .child(subtitle("Configure your trading preferences", c));
            for (const auto& row : kSectionRows) list.child(render_settings_section_row(row.title, row.subtitle, app));
            body.child(std::move(list));
            break;
        }
    }
    // The panel must not shrink when the window narrows, or its set width would give way to its
    // neighbours. The header is given the title bar's height, so the two use one constant and
    // change together.
    return pui::into_any_element(pui::div()
                                     .id("secondary-sidebar")
                                     .flex()
                                     .flex_col()
                                     .flex_shrink_0()
                                     .w(pui::px(kSecondarySidebarWidth))
                                     .h_full()
                                     .bg(c.sidebar)
                                     .border_r(pui::px(1))
                                     .border_color(c.sidebar_border)
                                     .child(pui::div()
                                                .id("secondary-sidebar-header")
                                                .flex()
                                                .items_center()
                                                .flex_shrink_0()
                                                .h(pui::px(kTitleBarHeight))
                                                .pl(pui::px(16))
                                                .pr(pui::px(16))
                                                .border_b(pui::px(1))
                                                .border_color(c.border)
                                                .child(pui::div()
                                                           .text_size(pui::px(13))
                                                           .font_weight(600)
                                                           .text_color(c.foreground)
                                                           .child(std::string(secondary_panel_title(panel)))))
                                     .child(std::move(body)));
}

}  // namespace orvane::ui
