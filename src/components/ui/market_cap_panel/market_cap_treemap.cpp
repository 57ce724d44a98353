// The treemap mode of the market capitalisation pane: one absolutely placed tile per asset of the
// squarified layout, placed by fractions of the area so that the tiles fill the element whatever
// size it is measured at.
#include "src/components/ui/market_cap_panel/market_cap_panel.hpp"

#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;
using Size = TreemapTileLook::Size;

// Picks the size class, fonts and colours from plain numbers alone; render_tile calls it once per
// tile. Both sides count: a tile of 200 by 25 px is Small despite its width, because it misses the
// 30 px height of Medium.
TreemapTileLook treemap_tile_look(float w, float h, std::string_view symbol, double change) {
    TreemapTileLook look;
    look.size = w >= 90 && h >= 70 ? Size::Large : (w >= 55 && h >= 30 ? Size::Medium : Size::Small);
    // These limits lie below those of Medium, so a Medium or Large tile has its symbol shown,
    // while a Small one may not: 50 by 40 px is Small with a symbol, 40 by 40 px is Small without
    // one.
    look.symbol_shown = w >= 42 && h >= 26;
    // The length is the divisor in each font formula below, so an empty symbol counts as one
    // character. It is a count of bytes, not of glyphs.
    const float n = symbol.empty() ? 1.0f : static_cast<float>(symbol.size());
    // The font is the usable width divided by an estimated glyph width per font pixel, then
    // clamped. An 8-character symbol in a Large tile 90 px wide gets (90 - 16) / (8 * 0.6), about
    // 15.4 px; a 3-character one would get 41 px and is held at 22. At the lower bound the text
    // can be wider than the tile, which the truncation in render_tile takes care of.
    switch (look.size) {
        case Size::Large: look.symbol_font = std::clamp((w - 16) / (n * 0.6f), 13.0f, 22.0f); break;
        case Size::Medium: look.symbol_font = std::clamp((w - 12) / (n * 0.7f), 10.5f, 14.5f); break;
        case Size::Small: look.symbol_font = std::clamp((w - 8) / (n * 0.75f), 8.0f, 11.0f); break;
    }
    // Dark shades from a 5 % move carry light text; light shades dark text; no move is slate.
    constexpr std::uint32_t kLight = 0xF8FAFC, kDark = 0x020617;
    // The strong steps must be tested before the plain signs, or 5.62 would match "above 0" and
    // get the light green. The limits are inclusive on both sides: exactly 5 and exactly -5 take
    // the dark shades.
    if (change >= 5) look.background = 0x16A34A, look.text = kLight;
    else if (change > 0) look.background = 0x86EFAC, look.text = kDark;
    else if (change <= -5) look.background = 0xDC2626, look.text = kLight;
    else if (change < 0) look.background = 0xFCA5A5, look.text = kDark;
    else look.background = 0x475569, look.text = kLight;
    return look;
}

pui::AnyElement MarketCapPanel::treemap(const std::vector<data::MarketCapAsset>& shown, const pui::App& app) const {
    // At least one pixel each way, because render_tile divides by both sides; a panel not yet
    // sized, or one no taller than its header, would otherwise divide by zero.
    const float area_width = std::max(width, 1.0f);
    const float area_height = std::max(height - header_height(), 1.0f);
    const auto tiles = data::squarify_treemap(shown, area_width, area_height);
    auto element = pui::div()
                       .id("market-cap-treemap")
                       .relative()
                       .flex_1()
                       .min_h(px(0))
                       .w_full()
                       .overflow_hidden()
                       .bg(quenril::Theme::global(app).colors.background);
    // The index goes along for the tile's element id, and the area because the tile's pixels mean
    // something only relative to the rectangle they were laid out in.
    for (std::size_t i = 0; i < tiles.size(); ++i) element.child(render_tile(tiles[i], i, area_width, area_height));
    return pui::into_any_element(std::move(element));
}

pui::AnyElement MarketCapPanel::render_tile(const data::TreemapTile& tile, std::size_t index, float area_width,
                                            float area_height) const {
    // One parsed number feeds both the colours and the printed percentage, so an absent change
    // gives a slate tile reading "+0.00%".
    const double change = change_value(tile.asset);
    const auto look = treemap_tile_look(tile.w, tile.h, tile.asset.symbol, change);
    const auto text = pui::rgb(look.text);
    // In a tile too small for all its lines the figures give way whole, line by line, and the
    // symbol ends in "…": a tile never shows a cut figure.
    auto content = pui::fit_column().size_full();
    if (look.symbol_shown)
        content.item(2, pui::div()
                            .w_full()
                            .min_w(px(0))
                            .truncate()
                            .font_weight(700)
                            .text_size(px(look.symbol_font))
                            .text_color(text)
                            .child(tile.asset.symbol));
    const std::string change_text = format_change_percent(change);
    if (look.size == Size::Large) {
        // The second line of a Large tile follows the symbol's font at 0.72 of its size: 15 px
        // gives 10.8, while 22 px gives 15.84 and is held at 13. The amount shown is
        // market_cap_size_key, not a cap read from the asset separately.
        content.item(1, pui::fit_row()
                            .w_full()
                            .gap(px(3))
                            .font_weight(600)
                            .text_size(px(std::clamp(0.72f * look.symbol_font, 9.5f, 13.0f)))
                            .text_color(text.opacity(0.95f))
                            .item(0, fmt::format("{} ·", data::format_usd_compact(data::market_cap_size_key(tile.asset))))
                            .item(1, change_text));
    } else if (look.symbol_shown) {
        // Smaller tiles have room for the change alone. A tile without its symbol gets no figure
        // either and stays a plain coloured box, since a percentage with no name would say
        // nothing.
        content.item(1, pui::fit_row()
                            .w_full()
                            .font_weight(500)
                            .text_size(px(look.size == Size::Medium ? 8.5f : 7.5f))
                            .text_color(text.opacity(0.9f))
                            .item(0, change_text));
    }
    // The font formulas already leave room for this inset: a Large tile loses 2 * 6 px here and 2
    // * 1 px to the outer padding, 14 of the 16 px subtracted there. Raise an inset and that
    // margin has to be checked too.
    const float inset = look.size == Size::Large ? 6 : (look.size == Size::Medium ? 3 : 0);
    // The outer box holds the position and the inner one the colour, so the outer 1 px of padding
    // shows as a 2 px gap between neighbours. With an area 600 px wide, x = 150 becomes 0.25 and
    // lands at 160 if the element measures 640. The index in the id keeps two assets with the same
    // symbol apart.
    return pui::into_any_element(pui::div()
                                     .id(fmt::format("tile-{}-{}", tile.asset.symbol, index))
                                     .absolute()
                                     .left(pui::relative(tile.x / area_width))
                                     .top(pui::relative(tile.y / area_height))
                                     .w(pui::relative(tile.w / area_width))
                                     .h(pui::relative(tile.h / area_height))
                                     .p(px(1))
                                     .child(pui::div()
                                                .id("tile-box")
                                                .size_full()
                                                .overflow_hidden()
                                                .p(px(inset))
                                                .bg(pui::rgb(look.background))
                                                .hover(pui::StyleRefinement{}.opacity(0.88f))
                                                .child(std::move(content))));
}

}  // namespace orvane::ui
