/*
 * Shows a news feed in a pane: a header with connection state, keyword filter, category menu and
 * refresh button, above a list of articles. Starting the feed opens a channel and hands its
 * sending end to a fetch task; a poll task and each render drain the receiving end into the
 * article list and the status flags, and the body picks its view from those. The list is
 * deduplicated, sorted and cut after each change. Refreshing stores the keywords in the pane
 * configuration and restarts the feed, while choosing a category only updates that configuration.
 * The size must be kept current, because width selects the layout.
 */
#include "src/components/ui/newsfeed_panel/newsfeed_panel.hpp"

#include "platform/text/unicode.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/feed_watch.hpp"
#include "src/data/settings/service_address.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::Article;
using pui::px;
using pui::rems;

// The first text is the id that is compared with an article's category and written to the pane
// configuration; the second is what the menu shows. The id "latest" stands for no category filter.
const std::array<NewsCategory, 7> kNewsCategories{{
    {"latest", "Latest"},
    {"world", "World"},
    {"politics", "Politics"},
    {"business", "Business"},
    {"science-tech", "Science & technology"},
    {"society", "Society"},
    {"sports", "Sports"},
}};

namespace {

// Bounds how long an update can wait in the channel while nothing else redraws the panel.
constexpr auto kNewsPollPeriod = std::chrono::milliseconds(100);
// Applied after sorting, so the articles that sort last are the ones dropped.
constexpr std::size_t kShownArticles = 50;
constexpr std::size_t kSnapshotArticles = 15;
// Inclusive: an article of priority 60 gets the flash badge, one of 59 does not.
constexpr std::int32_t kFlashPriority = 60;
constexpr std::uint32_t kAmber = 0xF59E0B;

// The width classes of the layout.
bool narrow_header(float width) { return width < 340; }
// Narrower than the header's limit, so the two switch separately: at 330 pixels the header is
// already short while the rows keep their wide form.
bool compact_rows(float width) { return width < 320; }
bool centred_list(float width) { return width >= 900; }

std::string category_label(std::string_view category) {
    std::string label(category);
    // Both spellings are 12 characters long, so the replacement keeps the length and the search
    // resumes right behind it. A category without this id passes through unchanged.
    for (auto at = label.find("science-tech"); at != std::string::npos; at = label.find("science-tech", at + 12))
        label.replace(at, 12, "science/tech");
    return label;
}

// The first `count` characters (not bytes) of a UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
    // Counts a character at its first byte, then steps over the continuation bytes, whose top two
    // bits are 10. Three characters of "éab" take 4 bytes, so a cut cannot split a well-formed
    // character. A shorter text is returned whole.
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

void cut_to_shown(std::vector<Article>& articles) {
    // Must come before the cut: duplicates would otherwise use up places, and the cut would fall
    // in arrival order.
    data::dedup_and_sort_articles(articles);
    if (articles.size() > kShownArticles) articles.resize(kShownArticles);
}

// Folds the needle only; the caller must pass a haystack that is already in lower case.
bool contains_lower(std::string_view haystack_lower, std::string_view needle) {
    return haystack_lower.find(platform::text::to_lower(needle)) != std::string_view::npos;
}

}  // namespace

// Decides whether an article that arrives live belongs in this pane. Snapshots do not pass through
// here, since the category and keywords go with the fetch request. Keywords are tested against the
// cleaned text, the same text a row displays, so markup in the source cannot cause a match.
bool live_article_passes(const Article& article, std::string_view category, std::string_view keyword_text) {
    // An exact comparison: a pane on "sports" refuses an article of "world", while "latest" takes
    // both.
    if (category != "latest" && category != article.category) return false;
    const auto keywords = data::news_keywords(keyword_text);
    // Returns before the title and summary are cleaned and folded, work that only keywords need.
    if (keywords.empty()) return true;
    const auto title = platform::text::to_lower(data::clean_html_text(article.title));
    const auto summary = platform::text::to_lower(article.summary ? data::clean_html_text(*article.summary) : std::string());
    // Each keyword must occur, but not all in one place: "rate" in the title and "bank" in the
    // summary pass together.
    return std::all_of(keywords.begin(), keywords.end(), [&](std::string_view keyword) {
        return contains_lower(title, keyword) || contains_lower(summary, keyword);
    });
}

NewsfeedPanel::NewsfeedPanel(std::string pane_id_, std::string category_, std::string keyword_text_,
                             pui::Context<NewsfeedPanel>& cx)
    : category(std::move(category_)), keyword_text(std::move(keyword_text_)), pane_id(std::move(pane_id_)) {
    // The task holds the panel weakly, so polling does not keep a closed panel alive. Nothing is
    // fetched yet: until start_feed has run there is no channel and each poll finds nothing.
    poll_ = cx.spawn([](pui::WeakEntity<NewsfeedPanel> self, pui::AsyncApp acx) {
        return data::run_feed_watch(std::move(self), std::move(acx), kNewsPollPeriod,
                                    [](NewsfeedPanel& panel) { return panel.drain_updates(); });
    });
}

void NewsfeedPanel::start_feed() {
    auto [sender, receiver] = platform::runtime::mpsc::channel<data::NewsfeedUpdate>(data::kNewsfeedChannelCapacity);
    // Replacing the receiving end closes the previous task's channel: it ends at its next send.
    updates_.emplace(std::move(receiver));
    // Takes the category and keywords as they are now, so both must be set before this call. The
    // task is detached because closing its channel, not a handle, is what ends it.
    data::spawn_fetch_newsfeed(category, keyword_text, std::move(sender)).detach();
}

// Empties the channel into the panel's state and tells the caller whether anything was received.
// The result is true even if the only update was an article the filter refused.
bool NewsfeedPanel::drain_updates() {
    if (!updates_) return false;
    bool any = false;
    for (;;) {
        auto next = updates_->try_recv();
        if (!next) break;
        any = true;
        std::visit(
            [&](auto& update) {
                using U = std::decay_t<decltype(update)>;
                if constexpr (std::is_same_v<U, data::NewsfeedUpdate::Snapshot>) {
                    // A snapshot replaces the list outright, including live articles taken before
                    // it arrived.
                    articles = std::move(update.articles);
                    cut_to_shown(articles);
                    // An empty snapshot also ends the loading state, and the body then says that
                    // there are no headlines yet.
                    loading = false;
                    failed = false;
                } else if constexpr (std::is_same_v<U, data::NewsfeedUpdate::ArticleCreated>) {
                    take_article(std::move(update.article));
                } else if constexpr (std::is_same_v<U, data::NewsfeedUpdate::Connection>) {
                    // Changes the header's indicator alone; articles already listed stay when the
                    // connection drops.
                    connected = update.connected;
                } else {
                    // The remaining kind of update ends loading without articles. It counts as a
                    // failure only when the list is empty, so a failed refresh leaves earlier
                    // headlines on screen.
                    loading = false;
                    failed = articles.empty();
                }
            },
            next->value);
    }
    return any;
}

void NewsfeedPanel::take_article(Article article) {
    if (!live_article_passes(article, category, keyword_text)) return;
    // An id already listed keeps its present entry, and the newcomer is discarded.
    if (std::any_of(articles.begin(), articles.end(), [&](const Article& a) { return a.id == article.id; })) return;
    articles.push_back(std::move(article));
    // Sorts the newcomer into place. If the list was full, whichever article now sorts last is
    // dropped, which may be the newcomer itself.
    cut_to_shown(articles);
}

// Stores the current choice in the pane configuration, then fetches again with it. The keys
// "priority" and "filter" are the ones the pane's registration reads back, so they must stay the
// same in both places.
void NewsfeedPanel::restart_feed(pui::Context<NewsfeedPanel>& cx) {
    platform::json::Object patch;
    patch.insert("priority", platform::json::Value(category));
    patch.insert("filter", platform::json::Value(keyword_text));
    update_pane_config_in_home_view(cx, pane_id, platform::json::Value(std::move(patch)));
    // With headlines on screen the loading message is skipped, and the old list stays until the
    // new snapshot replaces it.
    loading = articles.empty();
    failed = false;
    start_feed();
    cx.notify();
}

void NewsfeedPanel::on_refresh(pui::Context<NewsfeedPanel>& cx) {
    // Trimmed, so a field of blanks means no keywords. The input is created by the first render,
    // hence the test for its presence.
    keyword_text = filter_input_ ? std::string(platform::text::trim(filter_input_->read(cx).value())) : std::string();
    restart_feed(cx);
}

void NewsfeedPanel::on_filter_event(const quenril::input::InputEvent& event, pui::Context<NewsfeedPanel>& cx) {
    // Typing alone does not refetch; the keywords take effect on Enter or on the refresh button.
    if (event.kind != quenril::input::InputEvent::Kind::PressEnter) return;
    on_refresh(cx);
}

void NewsfeedPanel::set_size(float new_width, float new_height, pui::Context<NewsfeedPanel>& cx) {
    // Ignores changes under half a pixel in both directions, which avoids a redraw for rounding
    // noise. A change of 0.5 or more in either one stores both values.
    if (std::abs(new_width - width) < 0.5f && std::abs(new_height - height) < 0.5f) return;
    width = new_width;
    height = new_height;
    cx.notify();
}

platform::json::Value NewsfeedPanel::snapshot_json() const {
    platform::json::Array shown;
    // Takes the articles from the top of the sorted list, so the snapshot holds the first ones the
    // pane shows.
    for (std::size_t i = 0; i < std::min(articles.size(), kSnapshotArticles); ++i)
        shown.push_back(data::article_to_json(articles[i]));
    platform::json::Object out;
    out.insert("articles", platform::json::Value(std::move(shown)));
    out.insert("loading", platform::json::Value(loading));
    return platform::json::Value(std::move(out));
}

pui::AnyElement NewsfeedPanel::render(pui::Window& window, pui::Context<NewsfeedPanel>& cx) {
    // Takes in what arrived since the last poll, so this frame is current. The result is not
    // needed, as the panel is being drawn already.
    drain_updates();
    // Created here because the input needs the window, which the constructor does not receive. It
    // starts with the configured keywords, and it must exist before header runs, which
    // dereferences it.
    if (!filter_input_) {
        filter_input_ = cx.new_entity<quenril::input::InputState>([&](quenril::input::InputState::Cx& icx) {
            return quenril::input::InputState(window, icx).placeholder_text("Filter keywords").default_value(keyword_text);
        });
        // The subscription is stored in the panel, because the Enter handling depends on it
        // staying alive.
        filter_events_ = cx.subscribe<quenril::input::InputEvent>(
            *filter_input_, [](NewsfeedPanel& panel, const auto&, const quenril::input::InputEvent& event,
                               pui::Context<NewsfeedPanel>& pcx) { panel.on_filter_event(event, pcx); });
    }
    // The zero minimum sizes let the column shrink below its content, so a long list scrolls
    // inside the pane instead of stretching it.
    return pui::into_any_element(pui::div()
                                     .id("newsfeed-panel")
                                     .size_full()
                                     .flex()
                                     .flex_col()
                                     .min_w(px(0))
                                     .min_h(px(0))
                                     .overflow_hidden()
                                     .child(header(window, cx))
                                     .child(body(cx)));
}

pui::AnyElement NewsfeedPanel::header(pui::Window&, pui::Context<NewsfeedPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const bool narrow = narrow_header(width);
    auto status = pui::div()
                      .id("news-status")
                      .flex()
                      .flex_row()
                      .flex_none()
                      .items_center()
                      .gap(px(5))
                      .text_size(px(10))
                      .font_weight(700)
                      .text_color(c.foreground)
                      .whitespace_nowrap()
                      .child(pui::div().size(px(5)).bg(connected ? c.primary : c.muted_foreground));
    // A narrow header keeps only the coloured dot as its connection indicator.
    if (!narrow) status.child(connected ? "LIVE WIRE" : "CONNECTING");

    const std::string upper = platform::text::to_upper(category);
    // A narrow header shortens the label to three characters, so "latest" reads "LAT". The menu
    // works on copies of the pane id and category and does not reach back into the panel.
    auto category_button =
        quenril::Button("news-category")
            .label(narrow ? platform::text::to_upper(first_characters(category, 3)) : upper)
            .variant(quenril::ButtonVariant::Kind::Ghost)
            .size(quenril::ComponentSize::xsmall())
            .dropdown_caret(true)
            .dropdown_menu(pui::Corner::TopRight, [pane = pane_id, current = category](quenril::menu::PopupMenu menu,
                                                                                       pui::Window&,
                                                                                       pui::Context<quenril::menu::PopupMenu>&) {
                for (const auto& choice : kNewsCategories)
                    menu = std::move(menu).item(
                        quenril::menu::PopupMenuItem::item(std::string(choice.label))
                            .with_checked(choice.id == current)
                            .on_click([pane, id = choice.id](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                // Deferred so that the home view is updated after the click has
                                // been handled, not in the middle of it. The panel's own category
                                // is left alone here; the choice goes to the pane configuration.
                                app.defer([pane, id](pui::App& app) { newsfeed_home_view_update(app, pane, std::string(id)); });
                            }));
                return menu;
            });
    auto refresh = quenril::Button("news-refresh")
                       .label(narrow ? "↻" : "REFRESH")
                       .variant(quenril::ButtonVariant::Kind::Ghost)
                       .size(quenril::ComponentSize::xsmall())
                       .on_click(cx.listener([](NewsfeedPanel& panel, const pui::ClickEvent&, pui::Window&,
                                                pui::Context<NewsfeedPanel>& pcx) { panel.on_refresh(pcx); }));
    // The filter takes the free width up to 280 pixels and may shrink to nothing, leaving room for
    // the two buttons.
    auto controls =
        pui::div()
            .flex_1()
            .min_w(px(0))
            .flex()
            .flex_row()
            .items_center()
            .justify_end()
            .gap(px(4))
            .child(
                pui::div()
                    .id("news-filter")
                    .flex_grow()
                    .min_w(px(0))
                    .max_w(px(280))
                    .child(quenril::input::Input(*filter_input_).size(quenril::ComponentSize::small()).cleanable(true).w_full()))
            .child(std::move(category_button))
            .child(std::move(refresh));
    return pui::into_any_element(pui::div()
                                     .id("news-header")
                                     .w_full()
                                     .h(px(32))
                                     .flex_none()
                                     .flex()
                                     .flex_row()
                                     .items_center()
                                     .justify_between()
                                     .gap(px(6))
                                     .p_x(px(8))
                                     .bg(c.muted.opacity(0.18f))
                                     .border_b()
                                     .border_color(c.border)
                                     .child(std::move(status))
                                     .child(std::move(controls)));
}

pui::AnyElement NewsfeedPanel::body(const pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    auto area = pui::div().id("news-body").flex_1().w_full().min_h(px(0)).flex().flex_col();
    // Moves the area into the result, so it can be used once per call of body; each use returns at
    // once.
    auto centred = [&](pui::Div content) {
        return pui::into_any_element(
            std::move(area).items_center().justify_center().p_x(px(12)).text_center().child(std::move(content)));
    };
    // The order of these tests matters: without a configured service the loading flag is ignored,
    // because the hint about Settings is more useful than a wait that has no source.
    if (service_configured && loading)
        return centred(std::move(pui::div().text_sm().text_color(c.muted_foreground).child("Loading headlines")));
    // One layout serves two cases, and each text is chosen by whether a service is configured: a
    // failed load, or a guest session without an address.
    if (!service_configured || failed) {
        return centred(std::move(
            pui::div()
                .flex()
                .flex_col()
                .items_center()
                .gap(rems(0.25f))
                .child(pui::div()
                           .text_sm()
                           .font_weight(500)
                           .text_color(c.muted_foreground)
                           .child(service_configured ? "Unable to load headlines" : "No data fetched"))
                .child(pui::div()
                           .text_xs()
                           .text_color(c.muted_foreground.opacity(0.6f))
                           .child(service_configured ? "Failed to fetch headlines from news feed"
                                                     : "Guest session: configure API URL in Settings to stream news"))));
    }
    // Reached with a configured service, loading finished and no failure, so an empty list here
    // really means that nothing matched or arrived.
    if (articles.empty())
        return centred(std::move(pui::div().text_sm().text_color(c.muted_foreground).child("No headlines yet")));
    return pui::into_any_element(std::move(area).child(article_list(app)));
}

pui::AnyElement NewsfeedPanel::article_list(const pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    auto column = pui::div().id("news-column").w_full().flex().flex_col();
    auto list = pui::div().w_full().flex().flex_col();
    // At 900 pixels and above the column is limited to 1100 and centred: a pane 1500 wide leaves
    // 200 free on each side. Below that limit it fills the width.
    if (centred_list(width)) {
        column.max_w(px(1100));
        list.items_center();
    }
    // Positions count from 1 and give each row its own hover group name.
    for (std::size_t i = 0; i < articles.size(); ++i) column.child(article_row(articles[i], i + 1, app));
    // The scroll area takes its content's own style for its frame, so the centring sits one
    // level further in.
    return pui::into_any_element(quenril::Scrollable(std::move(pui::div()
                                                                   .id("news-list")
                                                                   .flex_1()
                                                                   .w_full()
                                                                   .min_h(px(0))
                                                                   .bg(c.background)
                                                                   .child(std::move(list).child(std::move(column)))),
                                                     quenril::ScrollAxes::Vertical)
                                     .track_scroll(list_scroll_));
}

pui::AnyElement NewsfeedPanel::article_row(const Article& article, std::size_t position, const pui::App& app) const {
    const auto& theme = quenril::Theme::global(app);
    const auto& c = theme.colors;
    const bool compact = compact_rows(width);
    // Picks between two pixel values by the row's width class, the compact one first.
    const auto size = [&](float compact_px, float wide_px) { return px(compact ? compact_px : wide_px); };
    const std::string label = category_label(article.category);
    // A name unique within the list, so hovering over one row colours that row's title and no
    // other.
    const std::string group = fmt::format("news_row_{}", position);

    auto left = pui::div()
                    .flex_1()
                    .min_w(px(0))
                    .overflow_hidden()
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(size(5, 6))
                    .child(pui::div()
                               .flex_none()
                               .text_size(size(9.5f, 10))
                               .font_weight(700)
                               .text_color(c.muted_foreground)
                               .font_family(theme.mono_font_family)
                               .child(data::format_article_time(article.published_at, time_zone)))
                    .child(pui::div()
                               .id("news-source")
                               .min_w(px(0))
                               .text_size(size(9.5f, 10))
                               .font_weight(700)
                               .text_color(c.primary)
                               .truncate()
                               .child(data::format_source_label(article.source, label)));
    // The badge joins the left group, next to the source, so the category chip stays at the right
    // edge.
    if (article.priority >= kFlashPriority) {
        const auto amber = pui::rgb(kAmber);
        left.child(pui::div()
                       .id("news-flash")
                       .flex_none()
                       .text_size(size(8, 8.5f))
                       .font_weight(700)
                       .text_color(amber)
                       .bg(amber.opacity(46.0f / 255))
                       .border_1()
                       .border_color(amber.opacity(115.0f / 255))
                       .p_x(size(3, 3.5f))
                       .p_y(px(0.5f))
                       .child("FLASH"));
    }
    auto top = pui::div()
                   .w_full()
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .gap(size(6, 8))
                   .whitespace_nowrap()
                   .child(std::move(left))
                   .child(pui::div()
                              .id("news-category-chip")
                              .flex_none()
                              .text_size(size(8.5f, 9))
                              .font_weight(500)
                              .text_color(c.muted_foreground)
                              .bg(c.muted.opacity(0.35f))
                              .border_1()
                              .border_color(c.border.opacity(0.6f))
                              .p_x(size(4, 5))
                              .p_y(size(0.5f, 1))
                              .child(platform::text::to_upper(label)));
    // The line height follows from the size: 12 × 1.28 gives 15.36 pixels in a compact row, 13 ×
    // 1.3 gives 16.9 in a wide one.
    const float title_size = compact ? 12 : 13;
    auto title = pui::div()
                     .id("news-title")
                     .pt(size(3, 4))
                     .w_full()
                     .text_size(px(title_size))
                     .line_height(px(title_size * (compact ? 1.28f : 1.3f)))
                     .font_weight(600)
                     .text_color(c.foreground)
                     .child(data::clean_html_text(article.title));
    // Works together with the group set on the row further down; both use the same width test,
    // since the title's hover style needs that group to exist.
    if (!compact) title.group_hover(group, pui::StyleRefinement{}.text_color(c.primary));
    // The element id comes from the article, not from its position, so a row keeps its identity
    // when newer articles push it down. The click handler holds its own copy of the address,
    // because the list may change before the click.
    auto row = pui::div()
                   .id(fmt::format("news-{}", article.id))
                   .w_full()
                   .flex()
                   .flex_col()
                   .p_x(size(8, 10))
                   .p_y(size(7, 8))
                   .border_b()
                   .border_color(c.border.opacity(0.45f))
                   .cursor_pointer()
                   .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.45f)))
                   .on_click([url = article.url](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                       // Only http and https open; a refused or failed link does nothing.
                       (void)app.open_url(url);
                   })
                   .child(std::move(top))
                   .child(std::move(title));
    if (!compact) row.group(group);
    // Tested after cleaning, so a summary that is missing, or that holds nothing but markup, adds
    // no empty block to the row.
    if (const auto summary = article.summary ? data::clean_html_text(*article.summary) : std::string(); !summary.empty()) {
        const float summary_size = compact ? 10.5f : 11;
        row.child(pui::div()
                      .id("news-summary")
                      .pt(px(3))
                      .w_full()
                      .text_size(px(summary_size))
                      .line_height(px(summary_size * (compact ? 1.3f : 1.32f)))
                      .text_color(c.foreground.opacity(0.75f))
                      .line_clamp(3)
                      .child(summary));
    }
    return pui::into_any_element(std::move(row));
}

// Builds the panel in two steps: the constructor sets the fields and the poll task, then an update
// gives it its size, finds out whether a service is configured and starts the first fetch.
pui::Entity<NewsfeedPanel> create_newsfeed_panel(pui::App& app, std::string pane_id, std::string category,
                                                 std::string keyword_text, float width, float height) {
    auto panel = app.new_entity<NewsfeedPanel>([&](pui::Context<NewsfeedPanel>& cx) {
        return NewsfeedPanel(std::move(pane_id), std::move(category), std::move(keyword_text), cx);
    });
    panel.update(app, [&](NewsfeedPanel& p, pui::Context<NewsfeedPanel>& cx) {
        p.set_size(width, height, cx);
        // An address of blanks counts as none. The flag is set here at creation, and body relies
        // on it to choose between a guest hint and a load failure.
        p.service_configured = !platform::text::trim(data::resolve_rest_base_url()).empty();
        p.start_feed();
    });
    return panel;
}

// Patches the category alone, so the pane's stored filter stays as it is.
void newsfeed_home_view_update(pui::App& app, std::string pane_id, std::string category) {
    update_pane_config_in_home_view(app, std::move(pane_id), config_patch("priority", std::move(category)));
}

void register_newsfeed_pane(PaneModuleRegistry& registry) {
    registry.add({.name = "newsfeed",
                  .types = {"newsfeed"},
                  .reuse_key =
                      [](const PaneModuleContext& context) {
                          // Uses the same two settings and the same defaults as the creation
                          // below. They must stay in step, so that equal keys mean panels showing
                          // the same feed.
                          return std::vector{context.text("priority", "latest"), context.text("filter", "")};
                      },
                  .create = [](const PaneModuleContext& context, pui::App& app) -> pui::AnyView {
                      return create_newsfeed_panel(app, context.pane_id, context.text("priority", "latest"),
                                                   context.text("filter", ""), context.width, context.height);
                  },
                  .resize =
                      [](PanelRecord& record, pui::App& app) {
                          // The downcast relies on the record holding a view that this module
                          // created.
                          record.view.downcast<NewsfeedPanel>()->update(
                              app, [&](NewsfeedPanel& panel, pui::Context<NewsfeedPanel>& cx) {
                                  panel.set_size(record.width, record.height, cx);
                              });
                      },
                  .snapshot_array = "news",
                  .snapshot_type = "newsfeed",
                  .snapshot = [](const PanelRecord& record,
                                 pui::App& app) { return record.view.downcast<NewsfeedPanel>()->read(app).snapshot_json(); }});
}

}  // namespace orvane::ui
