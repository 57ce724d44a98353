// The agent pane: header, notice, the conversation and the input row; and the pieces of a
// conversation the workspace overlay draws the same way (finished and pending replies, trade
// cards, receipts).
#include "src/components/ui/agent_panel/agent_panel.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/menu/popup_menu.hpp"
#include "quenril/src/text/text_view.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/data/agent/trade_directives.hpp"
#include "src/data/newsfeed.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>

namespace orvane::ui {

namespace pui = platform::ui;
namespace agent = data::agent;
using pui::px;

namespace {

// The box of a trade or UI receipt, edged in its status colour.
pui::Div receipt_card(std::string id, pui::Hsla status, const quenril::ThemeColor& c) {
    // Callers append their own rows to the box returned. The status colour is used at 35 % for the
    // edge alone, so the text inside keeps its own colours. The id must be unique among the cards
    // on screen.
    return std::move(pui::div()
                         .id(std::move(id))
                         .w_full()
                         .flex()
                         .flex_col()
                         .p(px(8))
                         .rounded(px(6))
                         .gap(px(4))
                         .bg(c.muted.opacity(0.25f))
                         .border_1()
                         .border_color(status.opacity(0.35f)));
}

// Gives a reference into the app's theme rather than a copy. The renderers fetch it anew on each
// call, so a changed theme shows at the next render.
const quenril::ThemeColor& colors(const pui::App& app) { return quenril::Theme::global(app).colors; }
const std::string& mono_font(const pui::App& app) { return quenril::Theme::global(app).mono_font_family; }

// Tests for the two special actions and takes whatever is left as an order to place; a further
// kind of action would need its own test here or it would carry that title.
std::string_view trade_title(const data::TradeAction& action) {
    if (std::holds_alternative<data::TradeAction::CancelOrder>(action.action)) return "Cancel order";
    if (std::holds_alternative<data::TradeAction::ClosePosition>(action.action)) return "Close position";
    return "Place order";
}

// The mode reported in the receipt wins over the one asked for. Before that, only an order to
// place has a mode to go by, so a cancel or a close shows as PAPER until a receipt says "live".
bool is_live_book(const agent::TradeSegment& segment) {
    if (segment.receipt && segment.receipt->mode) return *segment.receipt->mode == "live";
    const auto* place = std::get_if<data::TradeAction::PlaceOrder>(&segment.action.action);
    return place && agent::is_live_mode(place->mode);
}

// Draws one of three states: no receipt yet (a waiting line), an accepted receipt (the figures it
// carries) and a refused one (its message). The header is built the same way for all three, from
// whichever receipt fields are set.
pui::AnyElement trade_card(std::size_t number, const agent::TradeSegment& segment, const pui::App& app) {
    const auto& c = colors(app);
    const auto& receipt = segment.receipt;
    // Only a receipt that is not ok turns the card bearish; a card still waiting for its receipt
    // already has the bullish edge.
    const pui::Hsla status_color = receipt && !receipt->ok ? c.bearish : c.bullish;
    // The receipt's own status text comes first, even for a refused order. REJECTED covers a
    // refusal without a status, and PENDING covers the rest, including a card with no receipt.
    const std::string status = receipt && receipt->status ? *receipt->status
                               : receipt && !receipt->ok  ? std::string("REJECTED")
                                                          : std::string("PENDING");
    auto header = pui::div().w_full().flex().flex_row().flex_wrap().items_center().gap(px(5));
    header.child(is_live_book(segment) ? render_badge("LIVE", c.danger, c.danger.opacity(0.18f))
                                       : render_badge("PAPER", c.primary, c.primary.opacity(0.15f)));
    header.child(pui::div().text_xs().font_weight(700).text_color(c.foreground).child(std::string(trade_title(segment.action))));
    // The side is compared with lower-case "buy" exactly; any other value gets the bearish colour.
    // The badge shows it in capitals.
    if (receipt && receipt->side) {
        const pui::Hsla side_color = *receipt->side == "buy" ? c.bullish : c.bearish;
        header.child(render_badge(platform::text::ascii_upper(*receipt->side), side_color, side_color.opacity(0.18f)));
    }
    if (receipt && receipt->symbol)
        header.child(pui::div().text_xs().font_weight(700).text_color(c.foreground).child(*receipt->symbol));
    header.child(render_badge(status, status_color, status_color.opacity(0.18f)));
    if (receipt && receipt->order_id)
        header.child(
            pui::div().text_xs().font_family(mono_font(app)).text_color(c.muted_foreground).child("#" + *receipt->order_id));

    auto body = pui::div().w_full().flex().flex_col().gap(px(3));
    if (!receipt) {
        body.child(pui::div().text_xs().text_color(c.muted_foreground).child("Executing…"));
    } else if (receipt->ok) {
        // Each figure appears only if the receipt carries it, and the row wraps, so a narrow card
        // shows them on several lines rather than cutting them.
        auto stats = pui::div().w_full().flex().flex_row().flex_wrap().items_center().gap(px(12));
        if (receipt->price) stats.child(render_trade_stat("Fill", format_card_fill_price(*receipt->price), app));
        if (receipt->quantity) stats.child(render_trade_stat("Qty", format_card_quantity(*receipt->quantity), app));
        if (receipt->notional) stats.child(render_trade_stat("Notional", format_notional(*receipt->notional), app));
        // A leverage of 1 is left out, as it says nothing about the trade; 5 shows as "5x".
        if (receipt->leverage && *receipt->leverage > 1)
            stats.child(render_trade_stat("Lev", fmt::format("{}x", *receipt->leverage), app));
        // Built by hand instead of through render_trade_stat, because the value needs its own id
        // and a colour that depends on its sign.
        if (receipt->pnl) {
            stats.child(pui::div()
                            .flex()
                            .flex_row()
                            .items_baseline()
                            .gap(px(4))
                            .child(pui::div().text_xs().text_color(c.muted_foreground).child("PnL"))
                            .child(pui::div()
                                       .id("agent-trade-pnl")
                                       .text_xs()
                                       .font_family(mono_font(app))
                                       .text_color(platform::text::reads_negative(*receipt->pnl, 2) ? c.bearish : c.bullish)
                                       .child(format_pnl(*receipt->pnl))));
        }
        body.child(std::move(stats));
    } else {
        body.child(pui::div().text_xs().text_color(c.bearish).child(receipt->message));
    }
    // The number is the caller's base plus exchange times 1000 plus segment, which keeps the cards
    // of one conversation apart by id.
    return pui::into_any_element(
        receipt_card(fmt::format("agent-trade-{}", number), status_color, c).child(std::move(header)).child(std::move(body)));
}

// The band of the list that a reply's text view builds, from the view's top: the exchange's band
// moved by where the view lay below the exchange's top when both were last painted.
std::optional<std::pair<float, float>> band_in_view(const quenril::TextView& view, const ExchangeLayouts::ShownBand& shown,
                                                    const pui::App& app) {
    // No band means that no part of the list has been singled out, and the empty result is passed
    // on to the view as it is.
    if (!shown.band) return std::nullopt;
    const auto& bounds = view.state().read(app).bounds;
    // A view that has not been painted yet has no height, and its origin says nothing about where
    // it lies.
    if (bounds.size.height.value <= 0) return std::nullopt;
    // Both tops come from the last paint, so the scroll position cancels out. With the exchange's
    // top at 100 and the view's at 160, the view lies 60 below, and a band of 200 to 900 becomes
    // 140 to 840 from the view's own top.
    const float below = bounds.origin.y.value - shown.painted_top;
    return std::pair{shown.band->first - below, shown.band->second - below};
}

}  // namespace

// ---- Formats ----

std::string format_card_fill_price(double price) {
    // More decimals for smaller prices, so that cheap coins keep meaningful digits: 2 from 1000, 4
    // from 1 and 6 below that. Both bounds are inclusive, so exactly 1000 gets 2.
    return platform::text::figure_text("${}", price, price >= 1000 ? 2 : price >= 1 ? 4 : 6);
}
// Runs the other way from a price in meaning but uses the same bounds: 1 decimal from 1000, 4 from
// 1, else 6. A quantity of 2500 gets one decimal, 0.015 gets six.
std::string format_card_quantity(double quantity) {
    return platform::text::fixed_figure(quantity, quantity >= 1000 ? 1 : quantity >= 1 ? 4 : 6);
}
std::string format_notional(double value) { return platform::text::figure_text("${}", value, 2); }
// The explicit sign marks a gain as clearly as a loss. The two decimals must stay the same as in
// trade_card's colour test, so that the colour agrees with the digits shown.
std::string format_pnl(double value) { return platform::text::fixed_figure(value, 2, {.sign = platform::text::Sign::Plus}); }

// Either side being too small is enough, and the bounds themselves are not compact: 360 by 260 is
// normal, 359 by 800 is compact.
bool agent_pane_is_compact(float width, float height) { return width < 360 || height < 260; }

// ---- Pieces ----

pui::AnyElement render_badge(std::string label, pui::Hsla foreground, pui::Hsla background) {
    // The caller chooses both colours; in the trade cards the background is the text colour at a
    // low opacity.
    return pui::into_any_element(pui::div()
                                     .p_x(px(5))
                                     .p_y(px(1))
                                     .rounded(px(3))
                                     .bg(background)
                                     .text_xs()
                                     .font_weight(700)
                                     .text_color(foreground)
                                     .child(std::move(label)));
}

// Label and value stand on one baseline although only the value is in the monospaced font, which
// keeps figures of different cards easy to compare.
pui::AnyElement render_trade_stat(std::string_view label, std::string value, const pui::App& app) {
    const auto& c = colors(app);
    return pui::into_any_element(
        pui::div()
            .flex()
            .flex_row()
            .items_baseline()
            .gap(px(4))
            .child(pui::div().text_xs().text_color(c.muted_foreground).child(std::string(label)))
            .child(pui::div().text_xs().font_family(mono_font(app)).text_color(c.foreground).child(std::move(value))));
}

// Serves the UI, terminal and file receipts alike, since all three lists hold the same result
// type. The number must differ between them, because each card takes the id "agent-ui-" with that
// number; render_agent_reply keeps the lists apart by offsets.
pui::AnyElement render_directive_receipt(std::size_t number, const agent::UiActionResult& receipt, const pui::App& app) {
    const auto& c = colors(app);
    const pui::Hsla status = receipt.ok ? c.bullish : c.bearish;
    auto row = pui::div()
                   .w_full()
                   .flex()
                   .flex_row()
                   .flex_wrap()
                   .items_center()
                   .gap(px(6))
                   .child(pui::div()
                              .p_x(px(5))
                              .p_y(px(1))
                              .rounded(px(3))
                              .bg(status.opacity(0.18f))
                              .text_xs()
                              .font_family(mono_font(app))
                              .text_color(status)
                              .child(receipt.ok ? "APPLIED" : "FAILED"))
                   .child(pui::div().text_xs().font_family(mono_font(app)).text_color(c.foreground).child(receipt.action));
    // The dashboard and the pane are optional and independent of each other, so a receipt may name
    // both, one or neither.
    if (receipt.dashboard) row.child(pui::div().text_xs().text_color(c.muted_foreground).child("on " + *receipt.dashboard));
    if (receipt.pane)
        row.child(pui::div().text_xs().font_family(mono_font(app)).text_color(c.muted_foreground).child("pane " + *receipt.pane));
    return pui::into_any_element(
        receipt_card(fmt::format("agent-ui-{}", number), status, c)
            .child(std::move(row))
            .child(pui::div().text_xs().text_color(receipt.ok ? c.muted_foreground : c.bearish).child(receipt.message)));
}

// Shared by the pane and the overlay for a reply still on its way. It changes from a status line
// to the growing text as soon as there is something other than white space to show and a layout to
// draw it with.
pui::AnyElement render_pending_reply(std::string_view text, const std::shared_ptr<LongTextLayout>& layout,
                                     const std::optional<std::string>& progress, const pui::App& app) {
    const auto& c = colors(app);
    // Both tests are needed: blank text would leave an empty box with a lone cursor, and long_text
    // needs a layout. The progress message is preferred, with "Thinking…" when none is set.
    if (platform::text::trim(text).empty() || !layout)
        return pui::into_any_element(
            pui::div().id("agent-pending").text_xs().text_color(c.muted_foreground).child(progress ? *progress : "Thinking…"));
    // The caller's layout object is passed in rather than made here, so it outlives this one
    // render while the text grows. The block character marks where the text ends for now.
    return pui::into_any_element(
        pui::div().id("agent-pending").w_full().text_sm().text_color(c.foreground).child(long_text(layout, text).cursor("▍")));
}

// Lays out a finished reply from top to bottom: its segments in their own order, then the UI,
// terminal and file receipts. The prefix keeps the ids of texts and charts apart between surfaces,
// and the base does so for the numbered cards. A null shown builds each Markdown text whole;
// otherwise only the part near the band is built.
pui::AnyElement render_agent_reply(std::string_view prefix, std::size_t base, std::size_t m, const agent::ChatMessage& message,
                                   const std::vector<agent::ReplySegment>& segments,
                                   const std::vector<std::shared_ptr<LongTextLayout>>& long_texts, const ChartViews& charts,
                                   pui::Window& window, pui::App& app, const ExchangeLayouts::ShownBand* shown) {
    const auto& c = colors(app);
    auto column = pui::div().w_full().flex().flex_col().gap(px(6)).text_sm().text_color(c.foreground);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        std::visit(
            [&](const auto& segment) {
                using T = std::decay_t<decltype(segment)>;
                // Chosen at compile time for each segment type. The last branch takes every type
                // not named before it, so a new segment type needs its own branch here or it is
                // handed to trade_card.
                if constexpr (std::is_same_v<T, agent::TextSegment>) {
                    // Leaves only the lambda, so the loop goes on with the next segment. A blank
                    // text between two cards would otherwise add an empty child and with it a
                    // second 6 px gap.
                    if (platform::text::trim(segment.text).empty()) return;
                    // The layouts are matched to the segments by index, but the vector may be
                    // shorter and may hold nulls; in both cases the text is drawn as Markdown
                    // instead. A text with a layout is drawn by long_text and needs no band.
                    if (s < long_texts.size() && long_texts[s]) {
                        column.child(pui::div()
                                         .id(fmt::format("{}-msg-{}-{}", prefix, m, s))
                                         .w_full()
                                         .child(long_text(long_texts[s], segment.text)));
                        return;
                    }
                    // The id must stay the same from frame to frame: band_in_view reads the bounds
                    // of the last paint from the state behind this newly made view.
                    auto view = quenril::TextView::markdown(fmt::format("{}-msg-{}-{}", prefix, m, s), segment.text, window, app);
                    if (!shown) {
                        column.child(std::move(view).render(window, app));
                        return;
                    }
                    // Worked out before the view is moved from in the next statement. On the first
                    // frame the view has no painted height, so the band is empty.
                    const auto band = band_in_view(view, *shown, app);
                    column.child(std::move(view).build_near(band).render(window, app));
                } else if constexpr (std::is_same_v<T, agent::ChartSegment>) {
                    // The key joins exchange, segment and request, so the same market asked for
                    // twice gets two cards, and a changed request doesn't find the old one. It
                    // must be formed exactly as where the chart views are stored. A chart without
                    // a view yet adds nothing.
                    auto found = charts.find(fmt::format("{}:{}:{}", m, s, agent::chart_cache_key(segment.request)));
                    // Named like the text beside it, so two cards of one reply stay apart.
                    if (found != charts.end())
                        column.child(pui::div()
                                         .id(fmt::format("{}-chart-{}-{}", prefix, m, s))
                                         .w_full()
                                         .min_w(px(0))
                                         .child(found->second));
                } else {
                    // For exchange 3, segment 2 this gives 3002 in the pane and 1003002 in the
                    // overlay. The scheme counts on fewer than 1000 segments to an exchange.
                    column.child(trade_card(base + m * 1000 + s, segment, app));
                }
            },
            segments[s]);
    }
    // The three receipt lists share one run of 1000 numbers per exchange: UI receipts from 0,
    // terminal ones from 500, file ones from 900. The ids stay distinct while the lists hold at
    // most 500, 400 and 100 entries. For exchange 2 in the pane they start at 2000, 2500 and 2900.
    // Trade cards use another id prefix, so they may reuse these numbers.
    for (std::size_t i = 0; i < message.ui_receipts.size(); ++i)
        column.child(render_directive_receipt(base + m * 1000 + i, message.ui_receipts[i], app));
    for (std::size_t i = 0; i < message.terminal_receipts.size(); ++i)
        column.child(render_directive_receipt(base + 500 + m * 1000 + i, message.terminal_receipts[i], app));
    for (std::size_t i = 0; i < message.file_receipts.size(); ++i)
        column.child(render_directive_receipt(base + 900 + m * 1000 + i, message.file_receipts[i], app));
    return pui::into_any_element(std::move(column));
}

// ---- Shared by the pane and the overlay ----

bool AgentPanel::follow_end() {
    // The offset runs from 0 at the top down to minus the maximum at the end, so the sum is the
    // distance left to scroll. With a maximum of 300, an offset of -299 leaves 1 px and follows;
    // -250 leaves 50 and the reader's place is kept. The 2 px allow for rounding.
    if (scroll.max_offset().y.value + scroll.offset().y.value > 2.0f) return false;
    scroll.scroll_to_bottom();
    return true;
}

// Run by both surfaces at the start of a render, before any exchange is built: it settles whether
// to follow the end, which exchanges to build and which chart views exist. The reference returned
// is to the panel's own member, so the next call changes what it shows.
const ExchangeLayouts& AgentPanel::prepare_exchanges(ExchangeLayouts::Geometry geometry, pui::Window& window, Cx& cx) {
    // The text sizes and fonts an exchange's height depends on, with the surface's own key.
    const auto& theme = quenril::Theme::global(cx);
    // Each part is folded in by a multiplication followed by an exclusive or, so the order of the
    // parts counts and swapping the two font names gives another key. Anything new that changes
    // the height of a text belongs in this list as well.
    std::size_t key = std::hash<std::string>{}(theme.font_family);
    for (const std::size_t part : {std::hash<float>{}(theme.font_size), std::hash<std::string>{}(theme.mono_font_family),
                                   std::hash<float>{}(theme.mono_font_size), std::hash<float>{}(window.rem_size().value),
                                   static_cast<std::size_t>(geometry.style_key)})
        key = key * 1'099'511'628'211ULL ^ part;
    // The geometry was passed by value, so the caller's key is replaced only in this copy.
    geometry.style_key = key;
    // Asked before the layouts are prepared, because prepare takes the answer along with the
    // scroll handle. The test therefore rests on the scroll range as it stood before this frame's
    // changes.
    const bool following = follow_end();
    exchange_layouts_.prepare(messages, scroll, following, geometry, window.now());
    // Comes after prepare, as it works from the segments that prepare has brought up to date, and
    // before the replies are drawn, which look their charts up in chart_views.
    sync_chart_views(exchange_layouts_.segments(), window, cx);
    return exchange_layouts_;
}

// The menu is built from copies of the model list and the selection, taken when the button is
// rendered. It holds the panel weakly, so an open menu neither keeps a closed panel alive nor acts
// on it.
pui::AnyElement AgentPanel::model_button(std::string id, Cx& cx) const {
    // The label is cut to 16 characters to fit the row, so the tooltip carries the full name.
    return pui::into_any_element(
        quenril::Button(std::move(id))
            .label(models_loading ? std::string("Loading…") : data::truncate_with_ellipsis(selected_model, 16))
            .tooltip(selected_model)
            .dropdown_menu(
                pui::Corner::TopLeft, [weak = cx.weak_entity(), models = models, selected = selected_model](
                                          quenril::menu::PopupMenu menu, pui::Window&, pui::Context<quenril::menu::PopupMenu>&) {
                    menu.max_width = px(420);
                    menu.max_height = px(420);
                    menu.scrollable = true;
                    // Item text is cut at 42, but the handler captures the whole model name, and
                    // that is what select_model receives. Adding an item consumes the menu and
                    // returns it, hence the assignment back on each turn.
                    for (const auto& model : models)
                        menu = std::move(menu).item(
                            quenril::menu::PopupMenuItem::item(data::truncate_with_ellipsis(model, 42))
                                .with_checked(model == selected)
                                .on_click([weak, model](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                    (void)weak.update(app, [&](AgentPanel& p, Cx& pcx) { p.select_model(model, pcx); });
                                }));
                    return menu;
                }));
}

// ---- The pane ----

pui::AnyElement AgentPanel::render(pui::Window& window, Cx& cx) {
    // Must come first, since input_row dereferences the input. The settings are reloaded next,
    // ahead of the parts that draw the notice and the model button.
    ensure_input(window, cx);
    reload_provider_settings(cx);
    const auto& c = colors(cx);
    // Judged by the size last given to the panel through set_view_size, not by the window, so a
    // small pane in a large window is compact.
    const bool compact = agent_pane_is_compact(view_width, view_height);
    const auto spacing = [compact](float small, float normal) { return px(compact ? small : normal); };

    const float padding = compact ? 6.0f : 12.0f;
    const float list_padding = compact ? 5.0f : 8.0f;
    // These figures must match the padding and gap that conversation gives the list, with a single
    // list child for each exchange. The compact flag goes along because it also changes the gap
    // inside an exchange, and so its height.
    const auto& exchanges = prepare_exchanges({1, list_padding, list_padding, compact ? 10.0f : 16.0f, compact}, window, cx);

    auto root = pui::div()
                    .id("agent-pane")
                    .size_full()
                    .min_w(px(0))
                    .min_h(px(0))
                    .flex()
                    .flex_col()
                    .p(px(padding))
                    .gap(spacing(4, 10))
                    .overflow_hidden()
                    .bg(c.background);
    // An untitled conversation has no header at all, which also leaves out its "New conversation"
    // button.
    if (!title.empty()) root.child(title_row(window.rem_size(), cx));
    // The test guards notice_bar, which dereferences the notice without checking it.
    if (notice) root.child(notice_bar(cx));
    root.child(conversation(exchanges, list_padding, compact, window, cx));
    // The row gets the width inside the root's padding on both sides: a pane 400 px wide passes
    // 376, a compact one of 200 px passes 188.
    root.child(input_row(view_width - 2 * padding, cx));
    return pui::into_any_element(std::move(root));
}

// The title's least room: "Conversation: " and three characters of the title, with its "…". In
// rems, as the title's text size is (132 px at the usual 16 px), so that it holds them at any
// font size the theme sets.
constexpr float kTitleRoomRems = 8.25f;

// In a narrow pane "New conversation" gives way whole rather than show part of its label, and
// before the title beside it is cut to less than its least room; the title, cut with "…", takes
// the room the button leaves.
pui::FitStack AgentPanel::title_row(pui::Pixels rem, Cx& cx) const {
    // The least room scales with the rem size passed in: at 20 px it is 165 px. The title is the
    // growing item, and its zero minimum width lets it be cut rather than overflow.
    const auto& c = colors(cx);
    return pui::fit_row()
        .id("agent-header")
        .w_full()
        .p_x(px(4))
        .pb(px(2))
        .growing_item(px(kTitleRoomRems * rem.value), pui::div()
                                 .id("agent-title")
                                 .w_full()
                                 .min_w(px(0))
                                 .truncate()
                                 .text_xs()
                                 .text_color(c.muted_foreground)
                                 .child("Conversation: " + title))
        .item(0, quenril::Button("agent-new-chat-btn")
                     .label("New conversation")
                     .variant(quenril::ButtonVariant::Kind::Ghost)
                     .compact()
                     .on_click(cx.listener(
                         [](AgentPanel& p, const pui::ClickEvent&, pui::Window&, Cx& pcx) { p.new_conversation(pcx); })));
}

// Call only while a notice is set. The text may shrink and wrap, while the dismiss mark keeps its
// size, so a long message can't push it out of the pane. Dismissing acts on the press of the left
// button, not on its release.
pui::Div AgentPanel::notice_bar(Cx& cx) const {
    const auto& c = colors(cx);
    return pui::div()
        .id("agent-notice")
        .w_full()
        .min_w(px(0))
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(px(6))
        .p_x(px(8))
        .p_y(px(4))
        .rounded(px(4))
        .bg(c.danger.opacity(0.12f))
        .border_1()
        .border_color(c.danger.opacity(0.35f))
        .child(pui::div().id("agent-notice-text").flex_1().min_w(px(0)).text_xs().text_color(c.danger).child(*notice))
        .child(pui::div()
                   .id("agent-notice-dismiss")
                   .flex_none()
                   .cursor_pointer()
                   .text_xs()
                   .text_color(c.danger.opacity(0.8f))
                   .hover(pui::StyleRefinement{}.text_color(c.danger))
                   .on_mouse_down(pui::MouseButton::Left, cx.listener([](AgentPanel& p, const pui::MouseDownEvent&, pui::Window&,
                                                                         Cx& pcx) { p.dismiss_notice(pcx); }))
                   .child("✕"));
}

// Takes the height that the header, notice and input row leave, and scrolls within it; the zero
// minimum height is what lets it become smaller than its content. The scroll handle is the panel's
// own, as in the overlay.
pui::Div AgentPanel::conversation(const ExchangeLayouts& exchanges, float list_padding, bool compact, pui::Window& window,
                                  Cx& cx) {
    const auto& c = colors(cx);
    auto list = pui::div()
                    .id("agent-response")
                    .w_full()
                    .min_w(px(0))
                    .min_h(px(0))
                    .flex_1()
                    .flex()
                    .flex_col()
                    .overflow_y_scroll()
                    .track_scroll(scroll)
                    .p(px(list_padding))
                    .gap(px(compact ? 10.0f : 16.0f));
    // The hint shows only in an empty conversation, where the loop below has nothing to add.
    if (messages.empty()) {
        list.child(pui::div()
                       .id("agent-hint")
                       .text_sm()
                       .text_color(c.muted_foreground)
                       .child("Ask the Agent to analyse markets, arrange dashboards, or control Orvane, e.g. “Chart "
                              "BTC/USDT on 1h”."));
    }
    for (std::size_t m = 0; m < messages.size(); ++m) {
        // An exchange outside the part being built is replaced by placeholders at the same
        // position, so the later ones and the scroll bar stay where they were.
        if (!exchanges.builds(m)) {
            exchanges.add_placeholders(list, m);
            continue;
        }
        // The whole exchange is one list child here, so the recorded top is that of its prompt.
        // That top is the painted_top from which band_in_view measures how far down a text lies.
        list.child(exchanges.recording_top(m, pui::into_any_element(exchange(m, exchanges, compact, window, cx))));
    }
    return list;
}

// Stacks the prompt at the right over the reply at the left, in one column that the list treats as
// a single child. The message, its segments and its long texts are all found by the same index m,
// which must be one that the layouts were prepared for.
pui::Div AgentPanel::exchange(std::size_t m, const ExchangeLayouts& exchanges, bool compact, pui::Window& window, Cx& cx) {
    const auto& c = colors(cx);
    const auto& message = messages[m];
    auto reply = pui::div()
                     .id(fmt::format("agent-reply-{}", m))
                     .w_full()
                     .p(px(8))
                     .rounded(px(6))
                     .border_1()
                     .bg(message.failed ? c.bearish.opacity(0.10f) : c.muted.opacity(0.30f))
                     .border_color(message.failed ? c.bearish.opacity(0.40f) : c.border.opacity(0.40f));
    // While pending, the text comes from pending_text rather than from the segments; once
    // finished, the segments are drawn by the renderer shared with the overlay, with base 0 for
    // the card numbers.
    if (message.pending) reply.child(render_pending_reply(pending_text(m), reveal_ ? reveal_->layout : nullptr, progress, cx));
    else {
        // Kept in a local because only its address is passed; it has to last no longer than the
        // call below.
        const ExchangeLayouts::ShownBand shown = exchanges.shown_band(m);
        reply.child(render_agent_reply("agent", 0, m, message, exchanges.segments()[m], exchanges.long_texts(m), chart_views,
                                       window, cx, &shown));
    }
    // The prompt's bubble is as wide as its text up to 720 px, while the reply takes the full
    // width. The gap between them differs in compact mode, which is one reason why
    // prepare_exchanges must know of that mode.
    return pui::div()
        .w_full()
        .flex()
        .flex_col()
        .gap(px(compact ? 4.0f : 6.0f))
        .child(pui::div().w_full().flex().flex_row().justify_end().child(pui::div()
                                                                             .id(fmt::format("agent-prompt-{}", m))
                                                                             .max_w(px(720))
                                                                             .p(px(8))
                                                                             .rounded(px(6))
                                                                             .border_1()
                                                                             .bg(c.primary.opacity(0.12f))
                                                                             .border_color(c.primary.opacity(0.30f))
                                                                             .text_sm()
                                                                             .text_color(c.foreground)
                                                                             .child(message.prompt)))
        .child(pui::div().w_full().flex().flex_row().justify_start().child(std::move(reply)));
}

// In a narrow pane the model button gives way first, whole (a sliver of its label tells nothing,
// and its tooltip and menu need the button itself), so that the prompt keeps room to show what is
// typed; the prompt then takes the button's room up to Send. Where even that room and Send do not
// fit side by side, Send (or Stop) moves below the prompt, at the row's end, so that it always
// stays in the pane.
// The prompt's least room: its padding and some five characters of what is typed.
constexpr float kPromptRoom = 64.0f;
// Used both between the prompt and the model button and between that pair and Send. Send stays
// beside the prompt as long as the row holds 64 + 6 px plus the width of Send.
constexpr float kRowGap = 6.0f;
// A row narrower than this (a pane of a tenth of a small window) holds Send only with the button's
// compact padding.
constexpr float kTinyRow = 100.0f;

// The width is used only to choose the button's padding; the wrapping itself is left to the
// layout. Needs the input to exist, which render sees to before calling this.
pui::Div AgentPanel::input_row(float width, Cx& cx) const {
    // With the compact padding of 6 px on each side, a pane of 110 px leaves 98 and is tiny, while
    // one of 112 px leaves exactly 100 and is not.
    const bool tiny = width < kTinyRow;
    // Send and Stop share one place and the same padding rule, chosen by busy at each render.
    // Their ids differ, so the two are separate elements.
    auto send_button =
        busy ? quenril::Button("agent-stop")
                   .compact(tiny)
                   .label("Stop")
                   .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window&, Cx& pcx) { p.stop(pcx); }))
             : quenril::Button("agent-send")
                   .compact(tiny)
                   .label("Send")
                   .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window& w, Cx& pcx) { p.send(w, pcx); }));
    // The prompt and the model button wrap as one: the pair asks for the prompt's room beside Send
    // and grows from there; within it the button shows only beside the prompt's room.
    auto prompt_and_model = pui::fit_row()
                                .flex_grow(1)
                                .flex_shrink(1)
                                .flex_basis(px(kPromptRoom))
                                .min_w(px(0))
                                .gap(px(kRowGap))
                                .growing_item(px(kPromptRoom),
                                              pui::div().id("agent-prompt-field").w_full().child(quenril::input::Input(*input)))
                                .item(0, model_button("agent-model-select", cx));
    // Wrapping is what moves Send below when the pair's 64 px basis doesn't fit beside it, and
    // justify_end then keeps it at the right. Send is held at its full size, so it is the pair
    // that takes up or gives back the spare width.
    return pui::div()
        .id("agent-input-row")
        .min_w(px(0))
        .flex()
        .flex_row()
        .flex_wrap()
        .justify_end()
        .items_center()
        .gap(px(kRowGap))
        .child(std::move(prompt_and_model))
        .child(pui::div().flex_none().child(std::move(send_button)));
}

}  // namespace orvane::ui
