// The main window on the headless test platform: a configuration folder of its own, the account
// double on a free port, no update or agent host to reach, and the main view inside the library's root
// view as the start-up task builds it.
#pragma once

#include "platform/ui/test_platform.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/auth/session_service.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "tests/support/account_fixture.hpp"
#include "tests/support/scoped_env.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>

namespace orvane::ui::testing {

using namespace platform::ui;
namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A layout file in the workspace with one pane of `kind`.
inline void write_layout(const fs::path& folder, const std::string& rel, const std::string& name, const std::string& kind) {
    fs::create_directories((folder / rel).parent_path());
    std::ofstream(folder / rel)
        << R"({"version":1,"name":")" << name << R"(","tree":{"kind":"pane","id":"p-)" << name << R"(","data":{"type":")" << kind
        << R"(","config":{}}},"created_at":"2026-01-01T00:00:00+00:00","updated_at":"2026-01-01T00:00:00+00:00"})";
}

class MainViewTest : public data::testing::AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // A check against a closed loopback port fails at once: no update host is ever reached.
        env.set("ORVANE_VERSION_URL", "https://127.0.0.1:9/alpha/version.json");
        // The workspace's agent overlay asks its provider for models: a closed loopback port too.
        env.set("ORVANE_AI_BASE_URL", "http://127.0.0.1:9/v1");
        quenril::init_component_library(cx.app());
        register_pane_kinds(pane_module_registry(cx.app()));
    }

    // The main window as the start-up task opens it; `skip_update_check` keeps the first frame
    // from starting the update check, whose failure would show in the update banner.
    WindowId open(bool skip_update_check = true, Size<Pixels> size = {px(1280), px(800)}) {
        cx.platform().set_default_window_size(size);
        auto id = cx.app().open_window(WindowOptions{}, [&](Window& w, App& app) {
            // A catalogue of its own, started with the main view as the program's is on its
            // first use: the process's one keeps what an earlier test left in it.
            auto made = MainView::create(app, client(), data::GatewayRegistry::create(data::GatewayServices::system()));
            if (skip_update_check) made.update(app, [](MainView& v, auto&) { v.update_check_started = true; });
            view = made;
            return AnyView(quenril::Root::make(AnyView(made), w, app));
        });
        window = *id;
        cx.run_until_parked();
        return window;
    }

    MainView& main() { return const_cast<MainView&>(view->read(cx.app())); }
    // Signs the double's trader in as the login page does: the password sign-in, then its event.
    bool sign_in() {
        auto client = main().api_client;
        if (!data::login_with_password(client, "trader@example.com", "secret-pw")) return false;
        view->update(cx.app(), [](MainView& v, Context<MainView>& vcx) { v.handle_login_event(LoginEvent::SignedIn, vcx); });
        cx.run_until_parked();
        return true;
    }
    template <typename F>
    void update(F f) {
        view->update(cx.app(), [&](MainView& v, Context<MainView>& vcx) { f(v, vcx); });
        cx.run_until_parked();
    }
    // Runs the UI until `condition` holds; background jobs run on real threads meanwhile.
    template <typename F>
    bool settle(F condition) {
        return platform::ui::eventually([&] {
            cx.run_until_parked();
            return condition();
        });
    }
    // Runs the UI until the loads the main window starts on its own have ended and what they
    // brought is drawn: the exchange catalogue and the agent overlay's model list end on real
    // threads at their own time and redraw once each. A test that counts the frames of a window
    // at rest counts from here.
    bool settle_startup_loads() {
        auto settled = std::make_shared<std::atomic<bool>>(false);
        main().catalogue->when_exchanges_settled([settled] { settled->store(true); });
        const bool done = settle([&] {
            return settled->load() && (!main().overlay_agent || !main().overlay_agent->read(cx.app()).models_loading);
        });
        // The main view's own waiter, called before ours, has queued its redraw for the UI.
        cx.run_until_parked();
        return done;
    }
    bool shows(std::string_view id) {
        for (const auto& element : cx.scene(window).elements())
            if (element.id.display_string() == id) return true;
        return false;
    }
    fs::path layouts() const { return orvane_dir() / "dashboards"; }

    orvane::testing::ScopedEnv env;
    TestAppContext cx;
    std::optional<Entity<MainView>> view;
    WindowId window{};
};

}  // namespace orvane::ui::testing
