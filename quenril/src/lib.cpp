#include "quenril/src/lib.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/log/log.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/global_state.hpp"
#include "quenril/src/select.hpp"
#include "quenril/src/text/text_view.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

constexpr std::string_view kQuenrilLog = "quenril";

constexpr std::array<std::string_view, 16> kInterfaceFonts{
    "JetBrainsMono/JetBrainsMonoNerdFont-Regular.ttf",      "JetBrainsMono/JetBrainsMonoNerdFont-Bold.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFont-Medium.ttf",       "JetBrainsMono/JetBrainsMonoNerdFont-Light.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFont-SemiBold.ttf",     "JetBrainsMono/JetBrainsMonoNerdFont-ExtraBold.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFont-Thin.ttf",         "JetBrainsMono/JetBrainsMonoNerdFont-Italic.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFont-BoldItalic.ttf",   "JetBrainsMono/JetBrainsMonoNerdFont-MediumItalic.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFontMono-Regular.ttf",  "JetBrainsMono/JetBrainsMonoNerdFontMono-Bold.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFontMono-Medium.ttf",   "JetBrainsMono/JetBrainsMonoNerdFontMono-Light.ttf",
    "JetBrainsMono/JetBrainsMonoNerdFontMono-SemiBold.ttf", "JetBrainsMono/JetBrainsMonoNerdFontMono-ExtraBold.ttf",
};

// The name the embedded faces carry themselves.
constexpr std::string_view kFacesOwnFamily = "JetBrains Mono";

// The symbols the interface faces lack (the shield, the pause sign, the stars, ...): registered
// after them, so that the text system takes it before any of the system's fonts.
constexpr std::string_view kSymbolFont = "Symbola/Symbola.ttf";

// The faces the asset source has, in table order, each once: the "Mono" paths may lend the very
// bytes of the others, and a face registered twice only shadows itself. A path the source lacks or
// fails to load is skipped without a word.
std::vector<std::span<const std::byte>> load_interface_fonts(const pui::AssetSource& assets) {
    std::vector<std::span<const std::byte>> fonts;
    for (std::string_view path : kInterfaceFonts) {
        auto loaded = assets.load(path);
        if (!loaded || !*loaded) continue;
        const std::span<const std::byte> bytes = **loaded;
        const bool seen = std::any_of(fonts.begin(), fonts.end(), [&](std::span<const std::byte> font) {
            return font.size() == bytes.size() &&
                   (font.data() == bytes.data() || std::equal(font.begin(), font.end(), bytes.begin()));
        });
        if (!seen) fonts.push_back(bytes);
    }
    return fonts;
}

void register_interface_fonts(pui::App& app) {
    auto fonts = load_interface_fonts(app.asset_source());
    if (fonts.empty()) return;
    if (auto added = app.text_system().add_fonts(std::move(fonts)); !added)
        platform::log::warn(kQuenrilLog, "Failed to load JetBrains fonts: {}", added.error());
    if (auto* font_system = dynamic_cast<pui::FontTextSystem*>(&app.text_system())) {
        font_system->add_family_alias(std::string(kDefaultFontFamily), std::string(kFacesOwnFamily));
        // Texts set in the generic monospaced family (the keys page's masked key) take the
        // embedded monospaced faces, which every machine has, like the rest of the interface.
        font_system->add_family_alias("monospace", std::string(kFacesOwnFamily));
    }
    auto symbols = app.asset_source().load(kSymbolFont);
    if (!symbols || !*symbols) return;
    if (auto added = app.text_system().add_fonts({**symbols}); !added)
        platform::log::warn(kQuenrilLog, "Failed to load the symbol font: {}", added.error());
}

}  // namespace

void init_component_library(pui::App& app) {
    register_actions();
    register_interface_fonts(app);
    ThemeRegistry::init_default(app);
    Theme::init_from_registry(nullptr, app);
    Theme::global_mut(app).scrollbar_mode =
        app.should_auto_hide_scrollbars() ? ScrollbarMode::WhileScrolling : ScrollbarMode::OnHover;
    app.set_global(GlobalState{});
    // The order decides between bindings of one keystroke in equally deep contexts.
    bind_root_keys(app);
    bind_date_picker_keys(app);
    bind_color_picker_keys(app);
    bind_sheet_keys(app);
    Select::bind_keys(app);
    bind_input_keys(app);
    bind_list_keys(app);
    bind_dialog_keys(app);
    bind_popover_keys(app);
    bind_app_menu_bar_keys(app);
    bind_popup_menu_keys(app);
    bind_table_keys(app);
    TextView::bind_keys(app);
    bind_tree_keys(app);
}

}  // namespace quenril
