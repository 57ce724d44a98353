/*
 * Draws a settings page and keeps its list's scroll position although the page is a new value on
 * every frame. A search replaces the page with the copy that matching() returns, and the header,
 * the reset and the list then see only the groups and items in that copy. The list state stays in
 * the window: render() hands it the current groups and options, corrects its count, serves a
 * pending scroll request, and the list calls back for each group it lays out.
 */
#include "quenril/src/setting/page.hpp"

#include <memory>

#include "platform/ui/div.hpp"
#include "platform/ui/list.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/label.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/setting/settings.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

SettingPage SettingPage::description(std::string description) && {
    description_ = std::move(description);
    return std::move(*this);
}
SettingPage SettingPage::resettable(bool on) && {
    resettable_ = on;
    return std::move(*this);
}
SettingPage SettingPage::default_open(bool on) && {
    default_open_ = on;
    return std::move(*this);
}
SettingPage SettingPage::group(SettingGroup group) && {
    groups_.push_back(std::move(group));
    return std::move(*this);
}

// The copy carries the page's settings as well as the groups, so a filtered page keeps its
// description and its reset behaviour. If a page has three groups and only the last holds a match,
// the copy has one group, at index 0.
std::optional<SettingPage> SettingPage::matching(std::string_view lowered_query) const {
    SettingPage copy(title_);
    copy.description_ = description_;
    copy.resettable_ = resettable_;
    copy.default_open_ = default_open_;
    for (const auto& group : groups_)
        if (SettingGroup kept = group.matching(lowered_query); !kept.items().empty()) copy.groups_.push_back(std::move(kept));
    if (copy.groups_.empty()) return std::nullopt;
    return copy;
}

// Stops at the first modified item. Element items are passed over because their field() is null.
bool SettingPage::any_modified(pui::App& app) const {
    for (const auto& group : groups_)
        for (const auto& item : group.items())
            if (!item.is_element() && item.field()->is_modified(app)) return true;
    return false;
}

void SettingPage::reset_all(pui::App& app) const {
    for (const auto& group : groups_)
        for (const auto& item : group.items())
            if (!item.is_element()) item.field()->reset(app);
}

pui::AnyElement SettingPage::header(pui::App& app) const {
    // The "Reset All" button's size, whose height the title row keeps.
    const ComponentSize reset_size = ComponentSize::small();
    const auto& c = Theme::global(app).colors;
    auto title_row = pui::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .w_full()
                         .min_w(px(0))
                         .justify_between()
                         .gap(rems(0.5f))
                         // As tall as the "Reset All" button, so the page below does not move when it
                         // comes and goes, nor between pages that show it and pages that do not.
                         .min_h(icon_button_side(reset_size))
                         .child(pui::div().flex_1().min_w(px(0)).truncate().child(pui::text(title_)));
    // The order matters for cost: a page that is not resettable skips the walk through its fields,
    // which otherwise runs on every render.
    if (resettable_ && any_modified(app)) {
        // The handler holds the page as shown: under a query, only the items that match are reset.
        // The focus leaves the field being typed in, so that every field shows its reset value.
        title_row.child(Button("reset")
                            .icon(IconName::Undo2)
                            .variant(ButtonVariant::Kind::Ghost)
                            .size(reset_size)
                            .tooltip(translate("Settings.Reset All"))
                            .on_click([page = *this](const pui::ClickEvent&, pui::Window& w, pui::App& a) {
                                // The handler owns a copy of the page, since the page it was made
                                // from is gone by the time of the click.
                                w.blur();
                                page.reset_all(a);
                            }));
    }
    auto header = pui::div()
                      .flex()
                      .flex_col()
                      .w_full()
                      .min_w(px(0))
                      .p(rems(1.0f))
                      .gap(rems(0.75f))
                      .border_b(px(1))
                      .border_color(c.border)
                      .child(std::move(title_row));
    if (description_)
        header.child(
            pui::div().w_full().min_w(px(0)).child(Label(*description_).text_size(rems(0.875f)).text_color(c.muted_foreground)));
    return pui::into_any_element(std::move(header));
}

namespace {

// The page's group list, kept by the window; `groups` is refreshed on every render and read by the
// list when it lays out its entries in the same frame.
struct PageList {
    struct Shown {
        std::vector<SettingGroup> groups;
        SettingRenderOptions options;
    };
    // Declared before `list`, whose initializer captures it; members are initialized in this
    // order. The callback holds the shared pointer and not the PageList, so it stays valid when
    // the PageList is moved into the window's state.
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    pui::ListState list{0, pui::ListAlignment::Top, px(100), [shown = shown](std::size_t i, pui::Window& w, pui::App& a) {
                            // An index beyond the current groups gives an empty box instead of
                            // reading past the end of the vector.
                            if (i >= shown->groups.size()) return pui::into_any_element(pui::div());
                            return shown->groups[i].render(i, shown->options, w, a);
                        }};
};

}  // namespace

pui::AnyElement SettingPage::render(const pui::Entity<SettingsState>& state, const SettingRenderOptions& options,
                                    pui::Window& window, pui::App& app) const {
    // The lambda runs only when the window holds no state under this key, so the list outlives the
    // page value.
    auto page_list =
        window.use_state<PageList>(pui::ElementId(fmt::format("list-state:{}", options.page_index)), [] { return PageList{}; });
    // Filled in before the list is laid out, as its callback draws from these copies and not from
    // the page.
    page_list->shown->groups = groups_;
    page_list->shown->options = options;
    // Reset only when the count changes, for example when a search leaves one group of three; on
    // other frames the list keeps its scroll position.
    if (page_list->list.item_count() != groups_.size()) page_list->list.reset(groups_.size());
    // Served after the count is set, so the index refers to the groups now shown.
    if (auto group = state.read(app).scroll_to_group) {
        // Cleared once taken; otherwise each later frame would scroll back to the group and the
        // user could not scroll away from it.
        state.update(app, [](SettingsState& s, pui::Context<SettingsState>&) { s.scroll_to_group.reset(); });
        page_list->list.scroll_to_reveal_item(*group);
    }

    auto body = pui::div()
                    .id("body")
                    .p_x(rems(1.0f))
                    .relative()
                    .flex_1()
                    .w_full()
                    .min_w(px(0))
                    .overflow_hidden()
                    .child(pui::list(page_list->list).size_full());
    return pui::into_any_element(
        pui::div()
            .id(options.page_index)
            .flex()
            .flex_col()
            .size_full()
            .min_w(px(0))
            .child(header(app))
            .child(Scrollable::attach_scrollbar_layer(std::move(body), page_list->list, ScrollAxes::Vertical)));
}

}  // namespace quenril
