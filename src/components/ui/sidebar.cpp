/*
 * Draws the narrow left bar from the values held in a wrapper object: a logo cell and navigation
 * buttons at the top, a flexible gap, and the avatar button at the foot. A navigation click passes
 * its item to the selection callback, while the avatar opens a menu whose entries run the other
 * callbacks. The presence of an e-mail decides which menu entries appear; the avatar's look is
 * decided separately from the picture URL, name and e-mail. Handlers own copies of the callbacks
 * because they run after the wrapper has been consumed.
 */
#include "src/components/ui/sidebar.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/image.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/title_bar.hpp"

#include <array>
#include <vector>

namespace orvane::ui {

namespace pui = platform::ui;
namespace utf8 = platform::rope::utf8;

namespace {

// Ties an item to its element id and icon path. Both pointers refer to string literals, so the
// constant table owns nothing.
struct NavButton {
    SidebarItem item;
    const char* id;
    const char* glyph;
};

// Display order, top to bottom.
constexpr std::array<NavButton, 3> kNavButtons{{
    {SidebarItem::Dashboard, "dashboard", "icons/layout-dashboard.svg"},
    {SidebarItem::Alerts, "alerts", "icons/alarm-clock.svg"},
    {SidebarItem::Feeds, "feeds", "icons/megaphone.svg"},
}};

// The first character of `text`, upper-cased; empty for an empty text.
std::string first_capital(std::string_view text) {
    // An empty text has no character to decode, so it returns before the decoder is called.
    if (text.empty()) return {};
    std::size_t end = 0;
    // Moves end past the first character, which may take several bytes: for "éa" in UTF-8 it goes
    // from 0 to 2.
    utf8::decode(text, end);
    // The cut is limited to the text's own length. Upper-casing works on the whole piece rather
    // than a single code point, so the result may be longer than one letter: "ß" becomes "SS".
    return platform::text::to_upper(text.substr(0, std::min(end, text.size())));
}

// Splits at Unicode whitespace and drops empty pieces. The results are views into the given text,
// which must outlive them. For "ab  cd" the first blank closes the word at 0 to 2, the second
// finds no open word and is skipped, and "cd" starts at 4.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0, start = std::string_view::npos;
    while (at < text.size()) {
        // The decoder advances the position, so the character's own start is saved first; it is
        // where a word begins or where the one before it ends.
        const std::size_t here = at;
        const bool blank = platform::text::is_whitespace(utf8::decode(text, at));
        if (blank && start != std::string_view::npos) {
            out.push_back(text.substr(start, here - start));
            start = std::string_view::npos;
        } else if (!blank && start == std::string_view::npos) {
            start = here;
        }
    }
    // A word that runs to the end of the text meets no blank to close it, so it is added here.
    if (start != std::string_view::npos) out.push_back(text.substr(start));
    return out;
}

// Any URL that is present selects the picture, and the initials are then not worked out at all.
// Both forms are 28 px squares with 6 px corners that refuse to shrink, so switching between them
// does not move the layout.
pui::AnyElement avatar(const SidebarWrapper& bar, const quenril::ThemeColor& c) {
    if (bar.avatar_url) {
        return pui::into_any_element(pui::div()
                                         .id("avatar-img-container")
                                         .w(pui::px(28))
                                         .h(pui::px(28))
                                         .rounded(pui::px(6))
                                         .overflow_hidden()
                                         .flex_shrink_0()
                                         .bg(c.sidebar_accent)
                                         .child(pui::div()
                                                    .id("avatar-img")
                                                    .size_full()
                                                    .child(pui::img(pui::ImageSource::url(*bar.avatar_url))
                                                               .object_fit(pui::ObjectFit::Cover)
                                                               .w(pui::px(28))
                                                               .h(pui::px(28))
                                                               .rounded(pui::px(6)))));
    }
    return pui::into_any_element(pui::div()
                                     .id("avatar-initials-container")
                                     .w(pui::px(28))
                                     .h(pui::px(28))
                                     .rounded(pui::px(6))
                                     .overflow_hidden()
                                     .flex_shrink_0()
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .bg(c.sidebar_primary)
                                     .text_color(c.sidebar_primary_foreground)
                                     .text_size(pui::px(11))
                                     .font_weight(700)
                                     .child(avatar_initials(bar.name, bar.email)));
}

}  // namespace

// A name with no words in it, empty or all blanks, matches neither size test and falls through to
// the e-mail, just as a missing name does. Middle words are skipped: "ann b cole" gives "AC".
std::string avatar_initials(const std::optional<std::string>& name, const std::optional<std::string>& email) {
    if (name) {
        const auto parts = words(*name);
        if (parts.size() == 1) return first_capital(parts.front());
        if (parts.size() > 1) return first_capital(parts.front()) + first_capital(parts.back());
    }
    // The e-mail is not split into words; its very first character is used, and an empty one falls
    // through to the fixed letter.
    if (email && !email->empty()) return first_capital(*email);
    return "G";
}

// The menu comes in by value and goes back out; each item call consumes it and yields the menu to
// go on with, hence the repeated move and reassignment. The order of the calls is the order of the
// entries.
quenril::menu::PopupMenu build_avatar_menu(quenril::menu::PopupMenu menu, const SidebarActions& actions, bool signed_in) {
    using quenril::menu::PopupMenuItem;
    // Wraps a callback in the signature a menu click needs. The callback is copied into the
    // handler, so the menu may outlive the actions it was built from. The test matters because
    // calling an empty std::function throws.
    auto run = [](const std::function<void(pui::App&)>& action) {
        return [action](const pui::ClickEvent&, pui::Window&, pui::App& app) {
            if (action) action(app);
        };
    };
    // One icon serves both branches below; just one of them runs, so it is moved from once.
    auto user = quenril::Icon::from_name(quenril::IconName::User);
    if (signed_in) {
        menu = std::move(menu).item(
            PopupMenuItem::item("Profile").with_icon(std::move(user)).on_click(run(actions.show_profile_page)));
    } else {
        menu = std::move(menu).item(
            PopupMenuItem::item("Sign In").with_icon(std::move(user)).on_click(run(actions.show_login_page)));
    }
    menu = std::move(menu).item(PopupMenuItem::item("Settings")
                                    .with_icon(quenril::Icon::from_name(quenril::IconName::Settings))
                                    .on_click(run(actions.show_settings_page)));
    // The separator belongs to this branch, so a signed-out menu does not end in a stray line
    // after Settings.
    if (signed_in) {
        menu = std::move(menu).separator().item(PopupMenuItem::item("Sign Out")
                                                    .with_icon(quenril::Icon::blank().with_path("icons/log-out.svg"))
                                                    .on_click(run(actions.sign_out)));
    }
    return menu;
}

// Callable just on an rvalue, which marks the wrapper as used up by drawing. Whatever must run
// later has to be copied out of it, not reached through this.
pui::AnyElement SidebarWrapper::render(pui::Window&, pui::App& app) && {
    const auto& c = quenril::Theme::global(app).colors;

    auto nav = pui::div().flex().flex_col().items_center().gap(pui::px(4)).pt(pui::px(8)).pb(pui::px(8));
    for (const NavButton& button : kNavButtons) {
        // Comparing an empty optional with a value gives false, so with nothing selected no button
        // is highlighted.
        const bool is_selected = selected == button.item;
        auto cell = pui::div()
                        .id(button.id)
                        .w(pui::px(28))
                        .h(pui::px(28))
                        .flex()
                        .items_center()
                        .justify_center()
                        .rounded(pui::px(6))
                        .cursor_pointer()
                        .hover(pui::StyleRefinement{}.bg(c.sidebar_accent))
                        .on_click([select = actions.select_item, item = button.item](const pui::ClickEvent&, pui::Window&,
                                                                                     pui::App& app) {
                            // An unset callback makes the click do nothing instead of throwing.
                            // The handler holds its own copies of the callback and the item, since
                            // the wrapper does not last until the click.
                            if (select) select(item, app);
                        })
                        .child(quenril::Icon::blank()
                                   .with_path(button.glyph)
                                   .size(pui::rems(1))
                                   .text_color(is_selected ? c.sidebar_foreground : c.muted_foreground));
        // The selected button rests on the same background that the others get on hover; its icon
        // colour was already chosen above.
        if (is_selected) cell.bg(c.sidebar_accent);
        nav.child(std::move(cell));
    }

    // The e-mail alone decides this. A name or picture without an e-mail still gives the
    // signed-out menu, even though the avatar shows them.
    const bool signed_in = email.has_value();
    auto avatar_button = quenril::Button("avatar-menu")
                             .variant(quenril::ButtonVariant::Kind::Ghost)
                             .rounded(quenril::ButtonRounded{quenril::ButtonRounded::Kind::Pixels, 6})
                             .child(avatar(*this, c));
    // Sized through the style before the button is moved into the menu wrapper; with zero padding
    // the 28 px avatar fits the button exactly.
    avatar_button.style().w(pui::px(28)).h(pui::px(28)).p(pui::px(0));
    // The menu is built by the callback when it is asked for, so the actions are captured by copy
    // together with the sign-in state. They stay as they were at this render; a new state reaches
    // the menu through the next rebuild.
    auto menu =
        std::move(avatar_button)
            .dropdown_menu(pui::Corner::BottomLeft, [actions = actions, signed_in](quenril::menu::PopupMenu menu, pui::Window&,
                                                                                   pui::Context<quenril::menu::PopupMenu>&) {
                return build_avatar_menu(std::move(menu), actions, signed_in);
            });

    // The empty child with grow 1 between the top and bottom groups takes all spare height and so
    // keeps the avatar at the foot. Just the logo header is marked as a drag area, leaving the
    // buttons below free to take clicks.
    return pui::into_any_element(
        pui::div()
            .flex()
            .flex_col()
            .w(pui::px(kSidebarWidth))
            .h_full()
            .flex_shrink_0()
            .bg(c.sidebar)
            .border_r(pui::px(1))
            .border_color(c.sidebar_border)
            .child(pui::div()
                       .flex()
                       .flex_col()
                       .items_center()
                       .child(pui::div()
                                  .id("sidebar-logo-header")
                                  .w_full()
                                  .h(pui::px(kTitleBarHeight))
                                  .flex()
                                  .items_center()
                                  .justify_center()
                                  .border_b(pui::px(1))
                                  .border_color(c.sidebar_border)
                                  .window_control_area(pui::WindowControlArea::Drag)
                                  .child(pui::div()
                                             .w(pui::px(28))
                                             .h(pui::px(28))
                                             .flex()
                                             .items_center()
                                             .justify_center()
                                             .bg(c.sidebar_primary)
                                             .rounded(pui::px(4))
                                             .child(quenril::Icon::blank()
                                                        .with_path("icons/bull-mark.svg")
                                                        .size(pui::rems(1.5f))
                                                        .text_color(c.sidebar_primary_foreground))))
                       .child(std::move(nav)))
            .child(pui::div().flex_grow(1).flex_shrink(1).flex_basis(pui::px(0)))
            .child(
                pui::div()
                    .flex()
                    .flex_col()
                    .items_center()
                    .gap(pui::px(4))
                    .pt(pui::px(8))
                    .pb(pui::px(8))
                    .child(pui::div().w(pui::px(24)).h(pui::px(1)).mx_auto().mt(pui::px(4)).mb(pui::px(4)).bg(c.sidebar_border))
                    .child(
                        pui::div().w(pui::px(28)).h(pui::px(28)).flex().items_center().justify_center().child(std::move(menu)))));
}

}  // namespace orvane::ui
