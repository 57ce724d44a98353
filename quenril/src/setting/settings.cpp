/*
 * Builds the settings screen by filtering the owner's pages with the search text, drawing the
 * selected page, and then drawing the sidebar from the same filtered list. Both halves share one
 * `SettingsState` entity: a sidebar click writes the selection through `select`, which asks for a
 * redraw, and the next `render` reads it back. Page and group numbers are positions in the
 * filtered list, so the sidebar and the content must be built from the same `pages` vector.
 */
#include "quenril/src/setting/settings.hpp"

#include <limits>

#include "platform/text/unicode.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/resizable/resizable_panel_group.hpp"
#include "quenril/src/sidebar/sidebar.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;

// Call order is display order: pages appear in the sidebar as they were added, and the first one
// added is position 0, the initial selection.
Settings Settings::page(SettingPage page) && {
    pages_.push_back(std::move(page));
    return std::move(*this);
}
Settings Settings::size(ComponentSize size) && {
    size_ = size;
    return std::move(*this);
}
Settings Settings::sidebar_width(pui::Pixels width) && {
    sidebar_width_ = width;
    return std::move(*this);
}
Settings Settings::group_variant(GroupBoxVariant variant) && {
    group_variant_ = variant;
    return std::move(*this);
}

namespace {

// Selects and redraws.
void select(const pui::WeakEntity<SettingsState>& state, std::size_t page, std::optional<std::size_t> group, pui::App& app) {
    (void)state.update(app, [&](SettingsState& s, pui::Context<SettingsState>& cx) {
        // Both fields are written together, so a page click, which passes no group, also clears
        // the group chosen earlier.
        s.selected_page = page;
        s.selected_group = group;
        // A page click leaves `scroll_to_group` as it is; only a group click asks for a scroll.
        if (group) s.scroll_to_group = group;
        cx.notify();
    });
}

}  // namespace

pui::AnyElement Settings::sidebar(const std::vector<SettingPage>& pages, const pui::Entity<SettingsState>& state,
                                  pui::App& app) const {
    const SettingsState& s = state.read(app);
    // The click handlers outlive this call, so they hold a weak handle and do not keep the state
    // alive.
    const auto weak = state.downgrade();
    SidebarMenu menu;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const SettingPage& page = pages[p];
        // A page entry is highlighted only while no group is selected, so a page and one of its
        // groups are not highlighted together.
        auto item =
            SidebarMenuItem(page.title())
                .active(p == s.selected_page && !s.selected_group)
                .default_open(page.is_default_open())
                .on_click([weak, p](const pui::ClickEvent&, pui::Window&, pui::App& a) { select(weak, p, std::nullopt, a); });
        if (page.groups().size() >= 2) {
            for (std::size_t g = 0; g < page.groups().size(); ++g) {
                const auto& title = page.groups()[g].title_text();
                // Untitled groups get no entry but still count. With titles A, none, C, the entry
                // for C carries g = 2, its real position in the page.
                if (!title) continue;
                item = std::move(item).child(
                    SidebarMenuItem(*title)
                        .active(p == s.selected_page && s.selected_group == g)
                        .on_click([weak, p, g](const pui::ClickEvent&, pui::Window&, pui::App& a) { select(weak, p, g, a); }));
            }
        }
        menu = std::move(menu).child(std::move(item));
    }
    auto search =
        pui::div().w_full().h(px(30)).min_w(px(0)).child(input::Input(s.search_input)
                                                             .size(ComponentSize::medium())
                                                             .prefix(pui::into_any_element(Icon::from_name(IconName::Search)))
                                                             .w_full());
    // Kept expanded, because a collapsed sidebar hides the labels and the group entries under each
    // page.
    Sidebar sidebar =
        Sidebar(Sidebar::Side::Left).collapsed(false).header(pui::into_any_element(std::move(search))).child(std::move(menu));
    sidebar.w_full().min_w(px(0));
    // Applied after the full width set above, so the owner's style wins. `Sidebar::render` then
    // lays the result over its own 255 px width, which lets the sidebar fill its resizable panel.
    sidebar.refine_style(style_);
    return pui::into_any_element(std::move(sidebar));
}

pui::AnyElement Settings::render(pui::Window& window, pui::App& app) && {
    // The lambda supplies the first state for this id; its values are positional and must follow
    // the field order of `SettingsState`. `id_` is used again below for the content and the panel
    // group, so it must not be moved from here.
    auto state = window.use_keyed_entity<SettingsState>(id_, app, [&](pui::Context<SettingsState>& cx) {
        return SettingsState{std::nullopt, 0, std::nullopt, cx.new_entity<input::InputState>([&](input::InputState::Cx& icx) {
                                 return input::InputState(window, icx).placeholder_text(translate("Settings.search_placeholder"));
                             })};
    });
    const std::string query = platform::text::to_lower(state.read(app).search_input.read(app).value());
    std::vector<SettingPage> pages;
    // `matching` gives a page to keep or nothing, so pages without a match drop out and later ones
    // move up.
    for (const auto& page : pages_)
        if (auto kept = page.matching(query)) pages.push_back(std::move(*kept));

    const std::size_t selected = state.read(app).selected_page;
    pui::AnyElement content = pui::into_any_element(pui::div());
    // The stored selection may lie past the end of a narrowed list. With page 3 selected and two
    // pages left, 3 < 2 fails and the content stays an empty div; the selection itself is not
    // changed, so it applies again once the list grows.
    if (selected < pages.size()) {
        SettingRenderOptions options;
        options.size = size_;
        options.page_index = selected;
        options.group_variant = group_variant_;
        // Under the component's id: two settings screens in one window keep their own lists.
        content = window.with_element_id(&id_, [&] { return pages[selected].render(state, options, window, app); });
    }

    return ResizablePanelGroup(id_)
        .axis(pui::Axis::Horizontal)
        .child(ResizablePanel().size(sidebar_width_).size_range({260.0f, 360.0f}).visible(true).child(sidebar(pages, state, app)))
        .child(ResizablePanel()
                   .size_range({0.0f, std::numeric_limits<float>::max()})
                   .visible(true)
                   .child(pui::div().w_full().h_full().min_w(px(0)).flex_1().child(std::move(content))))
        .render(window, app);
}

}  // namespace quenril
