// The terminal as a trader starts it, in this process: a configuration folder of its own, every
// outside service played by its double on loopback, the headless platform with the embedded fonts
// only, and the program's own start-up (`init_app`, then the start-up task that opens the main
// window). Steps are driven through the window as a trader would; after each one the frame goes
// through the scene checker. A step that fails prints its name, the element ids on screen and the
// scene, and writes the frame as a PNG.
//
//   TraderSession s;
//   s.start();
//   { auto step = s.step("first start"); ASSERT_TRUE(s.wait_for("candles", [&] { ... })); s.check(); }
#pragma once

#include "platform/time/time.hpp"
#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/root.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/interrupted_saves.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/update_checker.hpp"
#include "src/data/version.hpp"
#include "src/embedded_assets.hpp"
#include "src/http_client.hpp"
#include "src/startup.hpp"
#include "tests/support/scene_checker.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/account-sim/account_sim.hpp"
#include "tools/chat-sim/chat_sim.hpp"
#include "tools/info-sim/info_sim.hpp"
#include "tools/info-sim/sample_wire.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane::session_testing {

using namespace platform::ui;
namespace fs = std::filesystem;

class TraderSession {
public:
    static constexpr Size<Pixels> kWindowSize{px(1440), px(900)};

    TraderSession() {
        ::setenv("APPDATA", config_.path().c_str(), 1);
        // The credential manager answers as one that is not there: nothing of this machine's is read.
        env_.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // A closed loopback port: the update check fails at once and reaches no host.
        env_.set("ORVANE_WS_URL", nullptr);
    }
    ~TraderSession() {
        stop();
        account.stop();
        chat.stop();
        info.stop();
        version_host.stop();
        data::set_update_tls_roots({});
        if (market) market->stop();
        ::unsetenv("APPDATA");
    }
    TraderSession(const TraderSession&) = delete;
    TraderSession& operator=(const TraderSession&) = delete;

    // Starts every double and points the program at them as `make run` does.
    void start_doubles() {
        auto sim = tools::MarketSim::start();
        ASSERT_TRUE(sim) << sim.error();
        market = std::move(*sim);
        account.add_user({"user-1", "trader@example.com", "sim-password", "Sim Trader"});
        ASSERT_TRUE(account.start());
        ASSERT_TRUE(chat.start());
        tools::load_sample_wire(info, platform::time::now_ms() / 1000);
        ASSERT_TRUE(info.start());
        // The update host over TLS, offering the running version: no update, no error.
        const std::string certs = std::string(ORVANE_TEST_FIXTURES) + "/update/";
        const std::string offer = R"({"version":")" + std::string(data::APP_VERSION) +
                                  R"(","downloads":{"linux":null,"windows":null},"checksums":{"linux":null}})";
        for (const char* channel : {"latest", "beta", "alpha"})
            version_host.set_response("/" + std::string(channel) + "/version.json", {.body = offer});
        ASSERT_TRUE(version_host.start(certs + "test-cert.pem", certs + "test-key.pem"));
        env_.set("ORVANE_VERSION_URL", version_host.base_url() + "/alpha/version.json");
        env_.set("ORVANE_UPDATE_CA_FILE", certs + "test-cert.pem");
        env_.set("ORVANE_API_URL", account.base_url());
        env_.set("ORVANE_REST_URL", market->base_url());
        const std::string info_ws = "ws://" + info.base_url().substr(std::string("http://").size());
        env_.set("ORVANE_NEWS_API_URL", info.base_url());
        env_.set("ORVANE_NEWS_WS_URL", info_ws + "/ws");
        env_.set("ORVANE_CAP_URL", info.base_url() + "/api/market-caps?limit=50");
        env_.set("ORVANE_CAP_WS_URL", info_ws + "/ws/market-caps");
        env_.set("ORVANE_FNG_URL", info.base_url() + "/fng/?limit=1");
        env_.set("ORVANE_AI_BASE_URL", chat.base_url());
        env_.set("ORVANE_AI_MODEL", "sim-large");
        data::reset_api_base_override_for_tests();
    }

    // The program's start-up on the configuration folder: the main window opens and draws.
    void start() {
        // What the program's entry does before the application starts.
        if (auto roots = std::getenv("ORVANE_UPDATE_CA_FILE")) data::set_update_tls_roots(roots);
        (void)data::remove_interrupted_saves(orvane_dir());
        auto http = create_http_client();
        cx_ = std::make_unique<TestAppContext>(std::make_unique<FontTextSystem>(FontTextSystem::Options{.system_fonts = false}),
                                               std::make_shared<EmbeddedAssets>(), http);
        http->set_foreground_executor(cx_->app().foreground_executor());
        cx_->platform().set_default_window_size(kWindowSize);
        cx_->platform().set_appearance(appearance_);
        init_app(cx_->app());
        auto started = std::make_shared<std::optional<tl::expected<void, std::string>>>();
        cx_->app().foreground_executor().spawn_detached(
            [started, async = cx_->app().to_async()]() -> Task<void> { *started = co_await run_startup_task({}, async); });
        cx_->run_until_parked();
        ASSERT_TRUE(*started && **started) << (*started ? (*started)->error() : "the start-up task did not end");
        ASSERT_EQ(cx_->app().windows().size(), 1u);
        window_ = cx_->app().windows().front();
    }

    // Closes the main window as its close button does and lets the program end.
    void stop() {
        if (!cx_) return;
        if (std::find(cx_->app().windows().begin(), cx_->app().windows().end(), window_) != cx_->app().windows().end()) {
            cx_->app().update([&] { cx_->app().remove_window(window_); });
        }
        cx_->run_until_parked();
        // The renderer draws with the text system of the App that goes.
        renderer_.reset();
        cx_.reset();
    }

    TestAppContext& cx() { return *cx_; }
    App& app() { return cx_->app(); }
    WindowId window() const { return window_; }
    const fs::path& config_folder() const { return config_.path(); }
    fs::path orvane_dir() const { return config_.path() / "orvane"; }

    ui::MainView& main() {
        auto view = quenril::Root::read(cx_->window(window_), cx_->app()).view().downcast<ui::MainView>();
        return const_cast<ui::MainView&>(view->read(cx_->app()));
    }

    // The grid of the dashboard on screen.
    Entity<ui::PaneGridRenderer> grid() { return main().active_dashboard_view->read(app()).grid; }
    // The ids of the panes of the dashboard on screen, in the tree's order, with their kinds.
    std::vector<std::pair<std::string, std::string>> panes() {
        std::vector<std::pair<std::string, std::string>> out;
        const auto& renderer = grid().read(app());
        const auto& tree = renderer.grid.read(app()).model.layout();
        if (!tree) return out;
        for (const auto& pane : data::collect_panes(*tree))
            out.emplace_back(*pane.id, renderer.module_kind_of(*pane.id, app()).value_or(""));
        return out;
    }
    // The first pane of `kind`; empty when there is none.
    std::string pane_of(std::string_view kind) {
        for (const auto& [id, k] : panes())
            if (k == kind) return id;
        return {};
    }
    // The live chart panel of a pane.
    std::optional<Entity<ui::ChartPanel>> chart_panel(std::string_view pane_id) {
        const auto* record = grid().read(app()).panel_for(pane_id);
        if (!record) return std::nullopt;
        return record->view.downcast<ui::ChartPanel>();
    }

    // The panel of a pane, as its kind's view; none before it is built or for another kind.
    template <typename V>
    std::optional<Entity<V>> panel(std::string_view pane_id) {
        const auto* record = grid().read(app()).panel_for(pane_id);
        if (!record) return std::nullopt;
        return record->view.downcast<V>();
    }

    // The messages of the notifications on screen.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& n : quenril::Root::read(cx_->window(window_), app()).notification_list().read(app()).notifications())
            out.push_back(n.read(app()).message().value_or(""));
        return out;
    }
    // Where each notification is drawn, oldest first.
    std::vector<Bounds<Pixels>> notice_bounds() {
        std::vector<Bounds<Pixels>> out;
        for (const auto& n : quenril::Root::read(cx_->window(window_), app()).notification_list().read(app()).notifications())
            out.push_back(cx_->bounds_of(window_, n.read(app()).key().id.name()));
        return out;
    }

    // ---- what is on screen --------------------------------------------------------------------
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        std::set<std::string> seen;
        const auto& scene = cx_->scene(window_);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            std::string path = scene.element_path(i);
            if (!path.empty() && seen.insert(path).second) out.push_back(std::move(path));
        }
        return out;
    }
    // Elements whose own id (the last part of the path) starts with `prefix`.
    std::vector<std::string> ids_starting(std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto& element : cx_->scene(window_).elements()) {
            std::string id = element.id.display_string();
            const auto slash = id.rfind('/');
            std::string own = slash == std::string::npos ? id : id.substr(slash + 1);
            if (own.starts_with(prefix) && std::find(out.begin(), out.end(), own) == out.end()) out.push_back(own);
        }
        return out;
    }
    bool shows(std::string_view tail) {
        const auto& scene = cx_->scene(window_);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            const std::string path = scene.element_path(i);
            if (path == tail || (path.ends_with(tail) && path.size() > tail.size() && path[path.size() - tail.size() - 1] == '/'))
                return true;
        }
        return false;
    }
    // The texts inside an element; empty while no element has the id.
    std::string text(std::string_view id) { return shows(id) ? cx_->text_of(window_, id) : std::string(); }
    std::string dump() { return cx_->scene_dump(window_); }

    // ---- waiting --------------------------------------------------------------------------------
    // Runs the program until `condition` holds: the UI's queued work, the virtual clock moved on in
    // steps (its timers fire), and real time for the doubles and the runtime's threads. False when
    // it still does not hold after `limit` of real time.
    bool wait_for(std::string_view what, const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            cx_->run_until_parked();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cx_->advance_clock(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "waited " << limit.count() << " ms for " << what;
        return false;
    }
    // Lets the program run for a little real and virtual time (animations, fades).
    void settle(std::chrono::milliseconds virtual_time = std::chrono::milliseconds(400)) {
        for (auto t = std::chrono::milliseconds(0); t < virtual_time; t += std::chrono::milliseconds(50)) {
            cx_->advance_clock(std::chrono::milliseconds(50));
            cx_->run_until_parked();
        }
    }

    // ---- input ----------------------------------------------------------------------------------
    void click(std::string_view id) { cx_->simulate_click_on(window_, id); }
    // Clicks the item of the open popup menu whose text is `text`; false when none shows it.
    bool click_menu_item(std::string_view text, std::optional<WindowId> in = std::nullopt) {
        const WindowId w = in.value_or(window_);
        const auto& scene = cx_->scene(w);
        std::string offered;
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            const std::string path = scene.element_path(i);
            const auto items = path.rfind("/popup-menu/items/");
            if (items == std::string::npos) continue;
            const std::string shown = cx_->text_of(w, path);
            if (shown != text) {
                offered += " \"" + shown + "\"";
                continue;
            }
            cx_->simulate_click_on(w, path);
            return true;
        }
        ADD_FAILURE() << "no menu item \"" << text << "\"; the menu offers" << offered;
        return false;
    }
    // The windows open beside the main window (tool windows, dialogs), oldest first.
    std::vector<WindowId> other_windows() {
        auto all = cx_->app().windows();
        std::erase(all, window_);
        return all;
    }
    // A press and a release at the middle of an element that acts on the press (and may be gone
    // by the release).
    void press_and_release(std::string_view id) {
        const auto at = cx_->center_of(window_, id);
        cx_->simulate_mouse_move(window_, at);
        cx_->simulate_mouse_down(window_, at);
        cx_->simulate_mouse_up(window_, at);
    }
    void type(std::string_view text) { cx_->simulate_input(window_, text); }
    bool keys(std::string_view keystrokes) { return cx_->simulate_keystrokes(window_, keystrokes); }

    // ---- checking -------------------------------------------------------------------------------
    // The scene checker on the last frame, with `regions` whose primitives must stay inside them.
    void check(std::vector<std::string> regions = {}, std::optional<WindowId> in = std::nullopt) {
        cx_->run_until_parked();
        auto breaches =
            orvane::testing::check_scene(cx_->scene(in.value_or(window_)), cx_->app().text_system(), {std::move(regions)});
        std::erase_if(breaches, [&](const orvane::testing::SceneBreach& breach) {
            for (const auto& known : known_faults_) {
                if (breach.element.find(known.element) == std::string::npos || !breach.text.starts_with(known.text)) continue;
                std::fprintf(stderr, "KNOWN FAULT, not mended yet (%s), in step \"%s\": %s\n", known.why.c_str(),
                             step_name_.c_str(), breach.to_string().c_str());
                return true;
            }
            return false;
        });
        EXPECT_THAT(breaches, ::testing::IsEmpty()) << "in step \"" << step_name_ << "\"";
    }

    // A breach the scene checker finds that is known and waits for its mend: it is printed at
    // every check instead of failing the step. `element` is a piece of the element's path,
    // `text` the start of the run.
    struct KnownFault {
        std::string element, text, why;
    };
    void expect_known_fault(KnownFault fault) { known_faults_.push_back(std::move(fault)); }

    // Draws the last frame and writes it as a PNG (in ORVANE_SESSION_PNGS, else the temporary
    // folder); returns where.
    fs::path write_png(const std::string& name) {
        const char* dir = std::getenv("ORVANE_SESSION_PNGS");
        const fs::path folder = dir && *dir ? fs::path(dir) : fs::temp_directory_path();
        fs::path out = folder / ("session-" + name + ".png");
        if (!renderer_) {
            auto made = OffscreenRenderer::create(cx_->app().text_system(), &assets_);
            if (!made) {
                ADD_FAILURE() << "no offscreen renderer for " << out << ": " << made.error();
                return out;
            }
            renderer_ = std::move(*made);
        }
        const Hsla clear = is_dark(appearance_) ? Hsla{0, 0, 0, 1} : Hsla{0, 0, 1, 1};
        auto image = renderer_->render(cx_->scene(window_), cx_->window(window_).viewport_size(), 1.0f, clear);
        if (!image) {
            ADD_FAILURE() << "the frame was not drawn: " << image.error();
            return out;
        }
        fs::create_directories(folder);
        if (auto written = platform::ui::write_png(out, *image); !written) ADD_FAILURE() << written.error();
        return out;
    }

    void set_appearance(WindowAppearance appearance) {
        appearance_ = appearance;
        if (cx_) cx_->platform().set_appearance(appearance);
    }

    // A named step: its name goes with every failure inside it, and when it ends with a failure the
    // ids on screen, the scene and a PNG of the frame are printed.
    class Step {
    public:
        Step(TraderSession& session, std::string name)
            : session_(session), trace_(__FILE__, __LINE__, "step: " + name), failed_before_(::testing::Test::HasFailure()) {
            session_.step_name_ = std::move(name);
        }
        ~Step() {
            if (failed_before_ || !::testing::Test::HasFailure() || !session_.cx_) return;
            std::string ids;
            for (const auto& id : session_.ids()) ids += "  " + id + "\n";
            std::string slug;
            for (char c : session_.step_name_) slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
            const fs::path png = session_.write_png("failed-" + slug);
            std::fprintf(stderr, "==== step \"%s\" failed\n---- ids on screen\n%s---- scene\n%s---- frame: %s\n",
                         session_.step_name_.c_str(), ids.c_str(), session_.dump().c_str(), png.c_str());
        }

    private:
        TraderSession& session_;
        ::testing::ScopedTrace trace_;
        bool failed_before_;
    };
    Step step(std::string name) { return Step(*this, std::move(name)); }

    std::unique_ptr<tools::MarketSim> market;
    tools::AccountSim account;
    tools::ChatSim chat;
    tools::InfoSim info;
    tools::InfoSim version_host;

private:
    orvane::testing::TempFolder config_{"orvane-session"};
    orvane::testing::ScopedEnv env_;
    std::unique_ptr<TestAppContext> cx_;
    WindowId window_{};
    WindowAppearance appearance_ = WindowAppearance::Dark;
    EmbeddedAssets assets_;
    std::unique_ptr<OffscreenRenderer> renderer_;
    std::string step_name_;
    std::vector<KnownFault> known_faults_;
};

}  // namespace orvane::session_testing
