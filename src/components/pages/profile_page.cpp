/*
 * Turns the account snapshot, the session and the local settings into the profile page's texts and
 * lays them out as a header above two cards. Data flows one way: render_profile_page calls
 * profile_texts once, which picks each text by a fixed order of fallbacks, and the cards and rows
 * only place the finished strings. Lookups in the snapshot go through value_at, which answers a
 * missing key with a shared null value, so the text code needs no separate branch for absent data.
 */
#include "src/components/pages/profile_page.hpp"

#include "quenril/src/theme/theme.hpp"

namespace orvane::ui {

namespace pui = platform::ui;
namespace json = platform::json;
using pui::px;
using pui::rems;

namespace {

// Stands in for a value that is not there. It lives at namespace scope because value_at and
// profile_texts hand out references to it, which a local null could not outlive.
const json::Value kNull;

// The result refers either into `value` or to kNull, so the caller must keep `value` alive while
// using it; a temporary passed here would leave the reference dangling. With
// {"stats":{"modules":3}}, "stats" and "modules" give the 3, while "stats" and "indicators" give
// kNull.
const json::Value& value_at(const json::Value& value, std::string_view key, std::string_view subkey) {
    const json::Value* outer = value.find(key);
    if (!outer) return kNull;
    const json::Value* inner = outer->find(subkey);
    return inner ? *inner : kNull;
}

// Returns the Div itself and not an AnyElement, because render_profile_page still appends the rows
// to it. The zero minimum width together with flex_1 lets two cards share the row evenly, even
// when a long e-mail address would otherwise widen one of them.
pui::Div profile_card(const char* id, const char* title, std::string subline, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    return std::move(
        pui::div()
            .id(id)
            .min_w(px(0))
            .flex_1()
            .p(px(20))
            .bg(c.group_box)
            .border_1()
            .border_color(c.border)
            .child(pui::div().text_size(rems(1)).font_weight(600).child(title))
            .child(pui::div().mt(px(3)).text_size(rems(0.875f)).text_color(c.muted_foreground).child(std::move(subline))));
}

}  // namespace

std::string json_text_at(const json::Value& value, std::string_view key, std::string_view subkey) {
    const json::Value& found = value_at(value, key, subkey);
    // as_bool gives a pointer, so the test asks whether the value is a flag and not whether it is
    // true; a stored false therefore reads "No" and does not fall through to the later cases.
    if (const bool* b = found.as_bool()) return *b ? "Yes" : "No";
    if (const std::string* s = found.as_string()) return s->empty() ? "—" : *s;
    if (found.is_null()) return "—";
    // Numbers, arrays and objects end here, so a count of 12 reads "12".
    return json::to_text(found);
}

ProfileTexts profile_texts(const ProfileInputs& in) {
    // Both branches are const lvalues, so the snapshot is referred to and not copied; the
    // reference is good as long as the inputs are.
    const json::Value& snapshot = in.account_snapshot ? *in.account_snapshot : kNull;
    ProfileTexts t;
    const json::Value& user_name = value_at(snapshot, "user", "name");
    // An empty name in the snapshot counts as none, so the session's name and then a fixed text
    // get their turn.
    if (const std::string* name = user_name.as_string(); name && !name->empty()) t.display_name = *name;
    else if (in.session && in.session->name) t.display_name = *in.session->name;
    else t.display_name = in.signed_in ? "Your account" : "Guest workspace";

    if (!in.signed_in) t.email_line = "Local preferences only";
    else if (!in.session) t.email_line = "Email unavailable";
    else t.email_line = in.session->email;

    if (in.signed_in) {
        const json::Value& theme = value_at(snapshot, "settings", "theme");
        // A theme that is missing or not a text gets this phrase instead of the dash that
        // json_text_at would give.
        t.theme_name = theme.as_string() ? *theme.as_string() : "Current app theme";
    } else {
        // The JSON tree needs a name of its own: `theme` below points into it, and a temporary
        // would be gone before the text is copied out. Without local settings the defaults supply
        // the theme.
        const json::Value local = (in.local_settings ? *in.local_settings : data::SettingsData::defaults()).to_json_value();
        const json::Value* theme = local.find("theme");
        t.theme_name = theme && theme->as_string() ? *theme->as_string() : "Current app theme";
    }

    // The order decides: loading wins even over a snapshot already held, and a guest never reaches
    // the account texts. A signed-in trader with no snapshot who is not loading gets the last one.
    if (in.loading) t.status = "Syncing latest account data…";
    else if (!in.signed_in) t.status = "Local workspace";
    else if (!snapshot.is_null()) t.status = "Live account snapshot";
    else t.status = "Account data is currently unavailable";

    t.security = json_text_at(snapshot, "security", "mfa_enabled");
    t.dashboards = json_text_at(snapshot, "stats", "modules");
    t.indicators = json_text_at(snapshot, "stats", "indicators");
    return t;
}

pui::AnyElement profile_row(std::string label, std::string value, bool last, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    auto row = pui::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .gap(px(16))
                   .p_y(px(10))
                   .child(pui::div().text_color(c.muted_foreground).child(std::move(label)))
                   .child(pui::div().font_weight(500).text_color(c.foreground).child(std::move(value)));
    if (!last) row.border_b(px(1)).border_color(c.border);
    return pui::into_any_element(std::move(row));
}

pui::AnyElement render_profile_page(const ProfileInputs& inputs, pui::Window&, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    ProfileTexts t = profile_texts(inputs);
    // display_name is copied here and not moved, because the workspace card shows it again as its
    // subline.
    auto header = pui::div().flex().flex_row().items_end().justify_between().gap(px(20)).child(
        pui::div()
            .min_w(px(0))
            .child(pui::div().mb(px(7)).text_size(rems(0.75f)).font_weight(600).text_color(c.primary).child("PROFILE"))
            .child(pui::div().text_size(rems(1.875f)).font_weight(600).child(t.display_name))
            .child(pui::div()
                       .mt(px(5))
                       .text_size(rems(0.875f))
                       .text_color(c.muted_foreground)
                       .child("Your account and the workspace on this device.")));
    auto account = profile_card("profile-account", "Account", t.email_line, app);
    account.child(pui::div()
                      .mt(px(14))
                      .child(profile_row("Security", t.security, false, app))
                      .child(profile_row("Status", t.status, true, app)));
    auto workspace = profile_card("profile-workspace", "Workspace", t.display_name, app);
    workspace.child(pui::div()
                        .mt(px(14))
                        .child(profile_row("Saved dashboards", t.dashboards, false, app))
                        .child(profile_row("Saved indicators", t.indicators, false, app))
                        .child(profile_row("Selected theme", t.theme_name, true, app)));
    // The card row takes the free height, and its zero minimum height lets it shrink in a low
    // window, so the footer line keeps its place. The width limit with automatic side margins
    // centres the content in a wide window.
    return pui::into_any_element(pui::div()
                                     .id("profile-page")
                                     .size_full()
                                     .overflow_hidden()
                                     .bg(c.background)
                                     .text_color(c.foreground)
                                     .child(pui::div()
                                                .size_full()
                                                .max_w(px(1120))
                                                .mx_auto()
                                                .p_y(px(24))
                                                .p_x(px(28))
                                                .flex()
                                                .flex_col()
                                                .gap(px(18))
                                                .child(std::move(header))
                                                .child(pui::div()
                                                           .flex()
                                                           .flex_row()
                                                           .gap(px(12))
                                                           .flex_1()
                                                           .min_h(px(0))
                                                           .child(std::move(account))
                                                           .child(std::move(workspace)))
                                                .child(pui::div()
                                                           .pt(px(2))
                                                           .text_size(rems(0.75f))
                                                           .text_color(c.muted_foreground)
                                                           .child("This page refreshes automatically while open."))));
}

}  // namespace orvane::ui
