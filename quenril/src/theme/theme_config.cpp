/*
 * Reads the mode, colour table and highlight style of a theme from JSON, and finds colour fields
 * by key. One table pairs each colour key with its field: the array form walks it in table order,
 * while the object form and ThemeConfigColors::find search it through a name-sorted index built on
 * first use. The codecs peek at the kind of the next value, choose a branch, and then consume that
 * value. A failure returns early through the ORVANE macros. The templates are defined here, so the
 * instantiations at the end make them available to other sources.
 */
#include "quenril/src/theme/theme_config.hpp"

#include "quenril/src/theme/theme_json.hpp"

#include "platform/expected/try.hpp"

#include <algorithm>

namespace quenril {

namespace json = platform::json;

// Row order carries meaning: element i of the array form goes to the field in row i, so moving a
// row changes how existing arrays are read. The rows must stay in step with the field order of
// ThemeConfigColors. Lookup by name doesn't depend on the order, as it sorts positions separately.
const std::array<ThemeConfigColorKey, ThemeConfigColors::kCount> kThemeConfigColorKeys = {{
    {"accent.background", &ThemeConfigColors::accent_background},
    {"accent.foreground", &ThemeConfigColors::accent_foreground},
    {"accordion.background", &ThemeConfigColors::accordion_background},
    {"accordion.hover.background", &ThemeConfigColors::accordion_hover_background},
    {"background", &ThemeConfigColors::background},
    {"border", &ThemeConfigColors::border},
    {"group_box.background", &ThemeConfigColors::group_box_background},
    {"group_box.foreground", &ThemeConfigColors::group_box_foreground},
    {"group_box.title.foreground", &ThemeConfigColors::group_box_title_foreground},
    {"caret", &ThemeConfigColors::caret},
    {"chart.1", &ThemeConfigColors::chart_1},
    {"chart.2", &ThemeConfigColors::chart_2},
    {"chart.3", &ThemeConfigColors::chart_3},
    {"chart.4", &ThemeConfigColors::chart_4},
    {"chart.5", &ThemeConfigColors::chart_5},
    {"danger.background", &ThemeConfigColors::danger_background},
    {"danger.active.background", &ThemeConfigColors::danger_active_background},
    {"danger.foreground", &ThemeConfigColors::danger_foreground},
    {"danger.hover.background", &ThemeConfigColors::danger_hover_background},
    {"description_list.label.background", &ThemeConfigColors::description_list_label_background},
    {"description_list.label.foreground", &ThemeConfigColors::description_list_label_foreground},
    {"drag.border", &ThemeConfigColors::drag_border},
    {"drop_target.background", &ThemeConfigColors::drop_target_background},
    {"foreground", &ThemeConfigColors::foreground},
    {"info.background", &ThemeConfigColors::info_background},
    {"info.active.background", &ThemeConfigColors::info_active_background},
    {"info.foreground", &ThemeConfigColors::info_foreground},
    {"info.hover.background", &ThemeConfigColors::info_hover_background},
    {"input.border", &ThemeConfigColors::input_border},
    {"link", &ThemeConfigColors::link},
    {"link.active", &ThemeConfigColors::link_active},
    {"link.hover", &ThemeConfigColors::link_hover},
    {"list.background", &ThemeConfigColors::list_background},
    {"list.active.background", &ThemeConfigColors::list_active_background},
    {"list.active.border", &ThemeConfigColors::list_active_border},
    {"list.even.background", &ThemeConfigColors::list_even_background},
    {"list.head.background", &ThemeConfigColors::list_head_background},
    {"list.hover.background", &ThemeConfigColors::list_hover_background},
    {"muted.background", &ThemeConfigColors::muted_background},
    {"muted.foreground", &ThemeConfigColors::muted_foreground},
    {"popover.background", &ThemeConfigColors::popover_background},
    {"popover.foreground", &ThemeConfigColors::popover_foreground},
    {"primary.background", &ThemeConfigColors::primary_background},
    {"primary.active.background", &ThemeConfigColors::primary_active_background},
    {"primary.foreground", &ThemeConfigColors::primary_foreground},
    {"primary.hover.background", &ThemeConfigColors::primary_hover_background},
    {"progress.bar.background", &ThemeConfigColors::progress_bar_background},
    {"ring", &ThemeConfigColors::ring},
    {"scrollbar.background", &ThemeConfigColors::scrollbar_background},
    {"scrollbar.thumb.background", &ThemeConfigColors::scrollbar_thumb_background},
    {"scrollbar.thumb.hover.background", &ThemeConfigColors::scrollbar_thumb_hover_background},
    {"secondary.background", &ThemeConfigColors::secondary_background},
    {"secondary.active.background", &ThemeConfigColors::secondary_active_background},
    {"secondary.foreground", &ThemeConfigColors::secondary_foreground},
    {"secondary.hover.background", &ThemeConfigColors::secondary_hover_background},
    {"selection.background", &ThemeConfigColors::selection_background},
    {"sidebar.background", &ThemeConfigColors::sidebar_background},
    {"sidebar.accent.background", &ThemeConfigColors::sidebar_accent_background},
    {"sidebar.accent.foreground", &ThemeConfigColors::sidebar_accent_foreground},
    {"sidebar.border", &ThemeConfigColors::sidebar_border},
    {"sidebar.foreground", &ThemeConfigColors::sidebar_foreground},
    {"sidebar.primary.background", &ThemeConfigColors::sidebar_primary_background},
    {"sidebar.primary.foreground", &ThemeConfigColors::sidebar_primary_foreground},
    {"skeleton.background", &ThemeConfigColors::skeleton_background},
    {"slider.background", &ThemeConfigColors::slider_background},
    {"slider.thumb.background", &ThemeConfigColors::slider_thumb_background},
    {"success.background", &ThemeConfigColors::success_background},
    {"success.foreground", &ThemeConfigColors::success_foreground},
    {"success.hover.background", &ThemeConfigColors::success_hover_background},
    {"success.active.background", &ThemeConfigColors::success_active_background},
    {"bullish.background", &ThemeConfigColors::bullish_background},
    {"bearish.background", &ThemeConfigColors::bearish_background},
    {"switch.background", &ThemeConfigColors::switch_background},
    {"switch.thumb.background", &ThemeConfigColors::switch_thumb_background},
    {"tab.background", &ThemeConfigColors::tab_background},
    {"tab.active.background", &ThemeConfigColors::tab_active_background},
    {"tab.active.foreground", &ThemeConfigColors::tab_active_foreground},
    {"tab_bar.background", &ThemeConfigColors::tab_bar_background},
    {"tab_bar.segmented.background", &ThemeConfigColors::tab_bar_segmented_background},
    {"tab.foreground", &ThemeConfigColors::tab_foreground},
    {"table.background", &ThemeConfigColors::table_background},
    {"table.active.background", &ThemeConfigColors::table_active_background},
    {"table.active.border", &ThemeConfigColors::table_active_border},
    {"table.even.background", &ThemeConfigColors::table_even_background},
    {"table.head.background", &ThemeConfigColors::table_head_background},
    {"table.head.foreground", &ThemeConfigColors::table_head_foreground},
    {"table.hover.background", &ThemeConfigColors::table_hover_background},
    {"table.row.border", &ThemeConfigColors::table_row_border},
    {"title_bar.background", &ThemeConfigColors::title_bar_background},
    {"title_bar.border", &ThemeConfigColors::title_bar_border},
    {"tiles.background", &ThemeConfigColors::tiles_background},
    {"warning.background", &ThemeConfigColors::warning_background},
    {"warning.active.background", &ThemeConfigColors::warning_active_background},
    {"warning.hover.background", &ThemeConfigColors::warning_hover_background},
    {"warning.foreground", &ThemeConfigColors::warning_foreground},
    {"overlay", &ThemeConfigColors::overlay},
    {"window.border", &ThemeConfigColors::window_border},
    {"base.blue", &ThemeConfigColors::base_blue},
    {"base.blue.light", &ThemeConfigColors::base_blue_light},
    {"base.cyan", &ThemeConfigColors::base_cyan},
    {"base.cyan.light", &ThemeConfigColors::base_cyan_light},
    {"base.green", &ThemeConfigColors::base_green},
    {"base.green.light", &ThemeConfigColors::base_green_light},
    {"base.magenta", &ThemeConfigColors::base_magenta},
    {"base.magenta.light", &ThemeConfigColors::base_magenta_light},
    {"base.red", &ThemeConfigColors::base_red},
    {"base.red.light", &ThemeConfigColors::base_red_light},
    {"base.yellow", &ThemeConfigColors::base_yellow},
    {"base.yellow.light", &ThemeConfigColors::base_yellow_light},
}};

namespace {

// Positions in kThemeConfigColorKeys, sorted by key for the lookup of each key read.
const std::array<std::uint8_t, ThemeConfigColors::kCount>& keys_by_name() {
    // Sorted once, on the first call; later calls return the same array, and the language makes
    // that first initialisation thread-safe.
    static const auto sorted = [] {
        std::array<std::uint8_t, ThemeConfigColors::kCount> order{};
        // A position fits in a byte because kCount is 109; a table of more than 256 rows would
        // need a wider type here and in both comparators.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
        // Sorts positions rather than rows, which leaves the table in array-form order. For
        // example, sorted slot 5 holds position 97: "base.blue" follows "background" by name but
        // stands near the end of the table.
        std::sort(order.begin(), order.end(),
                  [](std::uint8_t a, std::uint8_t b) { return kThemeConfigColorKeys[a].key < kThemeConfigColorKeys[b].key; });
        return order;
    }();
    return sorted;
}

// Binary search over the sorted positions. The result is a position in kThemeConfigColorKeys, not
// in the sorted order, so callers can index the table and their own per-key arrays with it.
std::optional<std::size_t> color_key_index(std::string_view key) {
    const auto& order = keys_by_name();
    // The comparison must order keys exactly as the sort in keys_by_name does, or the search could
    // miss keys that exist.
    auto found = std::lower_bound(order.begin(), order.end(), key,
                                  [](std::uint8_t i, std::string_view k) { return kThemeConfigColorKeys[i].key < k; });
    // lower_bound gives the first key not less than the wanted one, which need not be equal:
    // "accent" lands on "accent.background" and is refused here, and "zzz" lands on the end, which
    // must not be dereferenced.
    if (found == order.end() || kThemeConfigColorKeys[*found].key != key) return std::nullopt;
    return *found;
}

// ThemeModeCodec::write indexes this array, so light must stay at 0 and dark at 1. The
// unknown-variant error also takes its list of names from here.
constexpr std::array<std::string_view, 2> kModeNames = {"light", "dark"};

// Serves both forms of a mode. The match is exact, so "Dark" is an error and does not fall back to
// a default.
template <typename Src>
json::Result<ThemeMode> mode_named(Src& src, std::string_view name) {
    if (name == "light") return ThemeMode::Light;
    if (name == "dark") return ThemeMode::Dark;
    return src.error(json::text::unknown_variant(name, kModeNames));
}

// One colour value: null leaves the key unset, a string is kept as written.
template <typename Src>
json::Result<void> read_color_text(Src& src, std::optional<std::string>& out) {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::null) return src.null();
    if (kind != json::Kind::string) return json::type_error(src, "a string");
    ORVANE_TRY_BIND(auto text, src.string());
    // Constructs a std::string inside the field, so the configuration owns its text. The text
    // isn't checked to be a colour, and an empty string still counts as set.
    out.emplace(text);
    return {};
}

}  // namespace

// An unset colour still yields a pointer, to an empty optional; null means only that the key is
// unknown. The pointer refers into this object and is valid no longer than it.
std::optional<std::string>* ThemeConfigColors::find(std::string_view key) {
    auto index = color_key_index(key);
    return index ? &(this->*kThemeConfigColorKeys[*index].field) : nullptr;
}

// Same lookup for a const table; the member pointer applied to a const object gives a const field.
const std::optional<std::string>* ThemeConfigColors::find(std::string_view key) const {
    auto index = color_key_index(key);
    return index ? &(this->*kThemeConfigColorKeys[*index].field) : nullptr;
}

// A mode is its name, or an object holding its name as the only key with the value null.
template <typename Src>
json::Result<void> ThemeModeCodec::read(Src& src, ThemeMode& out) const {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::string) {
        ORVANE_TRY_BIND(auto name, src.string());
        ORVANE_TRY_BIND(auto mode, mode_named(src, name));
        // Assigned only after the name is recognised, so a failed read leaves the caller's mode as
        // it was.
        out = mode;
        return {};
    }
    if (kind != json::Kind::object) return src.error("expected value");
    ORVANE_TRY(src.begin_object());
    std::string_view key;
    ORVANE_TRY_BIND(const bool has_key, src.next_key(key));
    // An empty object names no mode and is refused.
    if (!has_key) return src.error("expected value");
    // The name must be resolved before the second next_key call below, which reuses key.
    ORVANE_TRY_BIND(auto mode, mode_named(src, key));
    ORVANE_TRY_BIND(auto value_kind, src.peek());
    if (value_kind != json::Kind::null) return json::type_error(src, "unit");
    ORVANE_TRY(src.null());
    // Asking for another key proves that the object ends here. {"dark": null} gives Dark, while
    // {"dark": null, "light": null} fails at this point.
    ORVANE_TRY_BIND(const bool second_key, src.next_key(key));
    if (second_key) return src.error("expected value");
    out = mode;
    return {};
}

// Writes the plain string form, which read accepts through its string branch; the object form is
// never produced.
void ThemeModeCodec::write(json::Writer& w, ThemeMode mode) const { w.string(kModeNames[mode == ThemeMode::Dark ? 1 : 0]); }

// Accepts an object with any subset of the keys or an array with exactly kCount elements. Both
// fill a local table that replaces out only on success, so an error leaves out untouched, and a
// key missing from the object ends up unset instead of keeping its earlier value.
template <typename Src>
json::Result<void> ThemeConfigColorsCodec::read(Src& src, ThemeConfigColors& out) const {
    ORVANE_TRY_BIND(auto kind, src.peek());
    ThemeConfigColors colors;
    if (kind == json::Kind::object) {
        ORVANE_TRY(src.begin_object());
        // Tracked apart from the fields because a null value leaves a field empty: {"border":
        // null, "border": "red"} must still fail as a duplicate.
        std::array<bool, ThemeConfigColors::kCount> seen{};
        std::string_view key;
        for (;;) {
            ORVANE_TRY_BIND(auto more, src.next_key(key));
            if (!more) break;
            auto index = color_key_index(key);
            if (!index) {
                // An unknown key is tolerated, but its value has to be consumed before the next
                // key can be read. Such keys aren't tracked, so this loop doesn't reject their
                // repetition.
                ORVANE_TRY(src.skip());
                continue;
            }
            const ThemeConfigColorKey& entry = kThemeConfigColorKeys[*index];
            // Decided on the key alone: a repeated key fails whatever value follows it.
            if (seen[*index]) return src.error(json::text::duplicate_field(entry.key));
            seen[*index] = true;
            ORVANE_TRY(read_color_text(src, colors.*entry.field));
        }
    } else if (kind == json::Kind::array) {
        ORVANE_TRY(src.begin_array());
        // Element i belongs to table row i, so element 3 sets accordion.hover.background. A null
        // keeps its place in the array and leaves that colour unset.
        for (std::size_t i = 0; i < ThemeConfigColors::kCount; ++i) {
            ORVANE_TRY_BIND(auto more, src.next_element());
            if (!more) {
                // i equals the number of elements already read, so an array of 3 fails with length
                // 3.
                return src.error(json::text::invalid_length(
                    i, json::text::with_elements("struct ThemeConfigColors", ThemeConfigColors::kCount)));
            }
            ORVANE_TRY(read_color_text(src, colors.*kThemeConfigColorKeys[i].field));
        }
        // One more request after the last row tells a complete array from one that is too long.
        ORVANE_TRY_BIND(auto more, src.next_element());
        if (more) return src.extra_elements(ThemeConfigColors::kCount);
    } else {
        return json::type_error(src, "struct ThemeConfigColors");
    }
    out = std::move(colors);
    return {};
}

// Null clears the style, and any other value is handed to the highlight reader as a tree. out
// changes only on null or after a successful conversion.
template <typename Src>
json::Result<void> HighlightStyleCodec::read(Src& src, std::optional<HighlightThemeStyle>& out) const {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::null) {
        out.reset();
        return src.null();
    }
    // The highlight reader works on a value tree; repeated keys are kept so that it can refuse them.
    ORVANE_TRY_BIND(auto value, src.value(json::Duplicates::keep));
    auto style = read_highlight_theme_style(value);
    // The highlight reader works on the tree without src, so its error is raised again through src
    // to become this reader's own result.
    if (!style) return src.error(std::move(style).error());
    out = std::move(*style);
    return {};
}

// Runs the codec directly for callers that have a bare colour table and no surrounding
// configuration.
template <typename Src>
json::Result<ThemeConfigColors> read_theme_config_colors(Src& src) {
    ThemeConfigColors out;
    ORVANE_TRY(ThemeConfigColorsCodec{}.read(src, out));
    return out;
}

// Elements are read by the json_schema of ThemeConfig in theme_json.hpp, which sends the mode,
// colors and highlight fields to the codecs above.
template <typename Src>
json::Result<std::vector<ThemeConfig>> read_theme_config_list(Src& src) {
    std::vector<ThemeConfig> out;
    ORVANE_TRY(json::read_value(src, out));
    return out;
}

// The header only declares these templates, so a source type not instantiated here would fail at
// link time. A new reader template needs a line in this macro, and a new source type needs another
// use of it.
#define QUENRIL_THEME_CONFIG_READERS(Src)                                                                        \
    template json::Result<void> ThemeModeCodec::read<Src>(Src&, ThemeMode&) const;                               \
    template json::Result<void> ThemeConfigColorsCodec::read<Src>(Src&, ThemeConfigColors&) const;               \
    template json::Result<void> HighlightStyleCodec::read<Src>(Src&, std::optional<HighlightThemeStyle>&) const; \
    template json::Result<ThemeConfigColors> read_theme_config_colors<Src>(Src&);                                \
    template json::Result<std::vector<ThemeConfig>> read_theme_config_list<Src>(Src&);

QUENRIL_THEME_CONFIG_READERS(json::Reader)
QUENRIL_THEME_CONFIG_READERS(json::ValueReader)

}  // namespace quenril
