// The news pane: a live wire of at most 50 articles ordered by priority, under a header with the
// stream's state, a keyword filter, the category menu and a refresh button. Its news task
// (newsfeed.hpp) runs on the runtime and reaches the panel only through a bounded channel, which
// the panel drains at each render and every 100 ms. A new category or filter is stored in the
// pane's configuration through the home page, and the pane grid then builds a fresh panel. A
// click on a row opens the article's link (http and https only). UI thread only.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "src/data/newsfeed.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

class PaneModuleRegistry;

struct NewsCategory {
    std::string_view id;
    std::string_view label;
};
extern const std::array<NewsCategory, 7> kNewsCategories;

// Whether a live article belongs on a panel of `category` ("latest": every one) and keyword text
// (every keyword in the cleaned title or summary, in any letter case).
bool live_article_passes(const data::Article& article, std::string_view category, std::string_view keyword_text);

struct NewsfeedPanel {
    // Starts the poll of the channel; `start_feed` starts the news task (`create_newsfeed_panel`
    // does both).
    NewsfeedPanel(std::string pane_id, std::string category, std::string keyword_text, platform::ui::Context<NewsfeedPanel>& cx);

    std::vector<data::Article> articles;  // at most 50, highest priority first
    std::string category;                 // "latest" for every category
    std::string keyword_text;             // comma-separated
    std::string pane_id;
    std::string time_zone = "UTC";
    float width = 320;
    float height = 300;
    bool loading = true;
    bool connected = false;
    bool failed = false;  // the service was unavailable while nothing was listed
    // Whether a service address was configured when the panel was made (else the body shows the
    // guest message); read once, since reading the settings files every frame would cost a file
    // read per frame.
    bool service_configured = false;

    // A new channel and news task for the current category and keywords; the previous task ends
    // at its next delivery.
    void start_feed();
    // Applies what the task sent; true when anything arrived.
    bool drain_updates();
    // Stores category and keywords in the pane's configuration and restarts the task.
    void restart_feed(platform::ui::Context<NewsfeedPanel>& cx);
    void on_refresh(platform::ui::Context<NewsfeedPanel>& cx);
    void on_filter_event(const quenril::input::InputEvent& event, platform::ui::Context<NewsfeedPanel>& cx);
    // Ignores changes below half a pixel.
    void set_size(float new_width, float new_height, platform::ui::Context<NewsfeedPanel>& cx);
    // {"articles": the first 15, "loading"}.
    platform::json::Value snapshot_json() const;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<NewsfeedPanel>& cx);

private:
    void take_article(data::Article article);
    platform::ui::AnyElement header(platform::ui::Window& window, platform::ui::Context<NewsfeedPanel>& cx);
    platform::ui::AnyElement body(const platform::ui::App& app) const;
    platform::ui::AnyElement article_list(const platform::ui::App& app) const;
    platform::ui::AnyElement article_row(const data::Article& article, std::size_t position, const platform::ui::App& app) const;

    std::optional<platform::runtime::mpsc::Receiver<data::NewsfeedUpdate>> updates_;
    std::optional<platform::ui::Entity<quenril::input::InputState>> filter_input_;
    platform::ui::Subscription filter_events_;
    platform::ui::Task<void> poll_;
    // The list's offset, kept by the panel: it stays where the trader left it in another window.
    platform::ui::ScrollHandle list_scroll_;
};

platform::ui::Entity<NewsfeedPanel> create_newsfeed_panel(platform::ui::App& app, std::string pane_id, std::string category,
                                                          std::string keyword_text, float width, float height);

// The category menu's deferred work: stores the chosen category in the pane's configuration.
void newsfeed_home_view_update(platform::ui::App& app, std::string pane_id, std::string category);

// The "newsfeed" kind, rebuilt when the pane's "priority" or "filter" changes, with its agent
// snapshot.
void register_newsfeed_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
