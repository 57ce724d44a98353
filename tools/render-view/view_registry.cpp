/*
 * Keeps a name-sorted table of views, filled by static initialisers, and sets up what drawing one
 * needs. A caller looks a view up by name, makes a context, then opens the view in it, which also
 * runs the view's simulated input. Sample configuration folders are handed over through the
 * process's environment, so the latest one made applies to the whole process.
 */
#include "tools/render-view/view_registry.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/ui/fatal.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/embedded_assets.hpp"
#include "src/startup.hpp"

namespace render_view {

using namespace platform::ui;

namespace {
// A function-local table: registrations run as static initialisers of other files.
std::vector<RenderView>& table() {
    static std::vector<RenderView> views;
    return views;
}
// The samples' configuration folders, removed as the process ends (a sample's background work
// may write into its folder until then).
class SampleFolders {
public:
    static SampleFolders& global() {
        static SampleFolders folders;
        return folders;
    }
    void keep(std::filesystem::path folder) {
        std::lock_guard lock(mutex_);
        folders_.push_back(std::move(folder));
    }
    ~SampleFolders() {
        // The error_code overload reports a failed removal instead of throwing from the
        // destructor, and the loop goes on to the next folder.
        std::error_code ignored;
        for (const auto& folder : folders_) std::filesystem::remove_all(folder, ignored);
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
};
}  // namespace

bool register_views(std::vector<RenderView> views) {
    auto& all = table();
    for (auto& view : views) {
        // Finds the first name not less than the new one, so inserting there keeps the table
        // sorted in whatever order files register: with "a" and "c" present, "b" goes to index 1.
        // An equal name could only sit at this spot.
        auto at = std::lower_bound(all.begin(), all.end(), view.name, [](const RenderView& v, const std::string& name) { return v.name < name; });
        if (at != all.end() && at->name == view.name) fatal("render-view: the view \"{}\" is registered twice", view.name);
        all.insert(at, std::move(view));
    }
    return true;
}

const std::vector<RenderView>& registered_views() { return table(); }

// The pointer aims into the table's vector, so it holds only until the next registration, which
// may move the elements.
const RenderView* find_view(std::string_view name) {
    for (const auto& view : registered_views())
        if (view.name == name) return &view;
    return nullptr;
}

std::unique_ptr<TestAppContext> sample_context(WindowAppearance appearance, bool system_fonts) {
    auto cx = std::make_unique<TestAppContext>(std::make_unique<FontTextSystem>(FontTextSystem::Options{.system_fonts = system_fonts}),
                                               std::make_shared<orvane::EmbeddedAssets>());
    cx->platform().set_appearance(appearance);
    orvane::init_app(cx->app());
    return cx;
}

void use_sample_config_folder() {
    std::string pattern = "/tmp/orvane-render-view-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards `pattern` is the real path; on failure
    // APPDATA keeps its earlier value.
    if (::mkdtemp(pattern.data())) {
        SampleFolders::global().keep(pattern);
        ::setenv("APPDATA", pattern.c_str(), 1);
    }
    ::unsetenv("ORVANE_API_URL");
    ::unsetenv("ORVANE_REST_URL");
    orvane::data::reset_api_base_override_for_tests();
}

WindowId open_view(TestAppContext& cx, const RenderView& view, Size<Pixels> size) {
    const WindowId window = view.open(cx, size);
    cx.run_until_parked();
    if (view.before_frame) view.before_frame(cx, window);
    cx.run_until_parked();
    return window;
}

}  // namespace render_view
