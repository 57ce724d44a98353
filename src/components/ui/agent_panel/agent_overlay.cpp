// The workspace overlay of the agent: the conversation panel at the top right and the composer
// at the bottom centre of the box the main view places them in, over the overlay's own panel.
#include "src/components/ui/agent_panel/agent_panel.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ui {

namespace pui = platform::ui;
namespace agent = data::agent;
using pui::px;

namespace {

// Added to the numbers that name trade cards and receipts, so that the overlay's ids differ from
// those the pane makes from base 0 for the same conversation. Segment 3 of exchange 2 is 2003 in
// the pane and 1002003 here.
constexpr std::size_t kOverlayIdBase = 1'000'000;

// Two layers of the same 10 % black, the wider one set 10 px down and the tighter one 4 px down.
// The panel and the composer share it, so they look raised by the same amount.
std::vector<pui::BoxShadow> large_shadow() {
    const auto black = pui::rgb(0x000000).opacity(0.1f);
    return {{black, {px(0), px(10)}, px(15), px(-3)}, {black, {px(0), px(4)}, px(6), px(-4)}};
}

// Stands in for a closed panel or composer, since the render methods must return some element.
// Being absolute and empty, it takes no room in the box around it.
pui::AnyElement nothing() { return pui::into_any_element(pui::div().absolute()); }

// The overlay's small text buttons share this look; the caller adds its own click handler to the
// returned button. The id must be unique within the overlay.
quenril::Button ghost(std::string id, std::string label) {
    return quenril::Button(std::move(id))
        .label(std::move(label))
        .variant(quenril::ButtonVariant::Kind::Ghost)
        .size(quenril::ComponentSize::xsmall());
}

}  // namespace

// A little over half the window's height, held between 220 and 560 px. A window 800 px high gives
// 440; one of 300 px would give 165 and gets 220; one of 1200 px would give 660 and gets 560.
float agent_overlay_list_height(float viewport_height) { return std::clamp(0.55f * viewport_height, 220.0f, 560.0f); }

// Draws the same messages, scroll handle and chart views as the pane, through the same
// prepare_exchanges and reply renderer; only the boxes, ids and spacing differ. A conversation
// that is open but has no messages draws nothing, so the panel first shows with the first
// exchange.
pui::AnyElement AgentPanel::render_overlay(pui::Window& window, Cx& cx) {
    ensure_input(window, cx);
    if (!conversation_open || messages.empty()) return nothing();
    const auto& c = quenril::Theme::global(cx).colors;
    // The figures repeat the list built below: two list children for an exchange (prompt row and
    // reply row), 10 px of padding and 8 px of gap. Change them together with the list's own
    // padding and gap, or the worked-out places of the exchanges no longer match what is painted.
    const auto& exchanges = prepare_exchanges({2, 10.0f, 10.0f, 8.0f}, window, cx);
    const auto& segments = exchanges.segments();
    const float list_height = agent_overlay_list_height(window.viewport_size().height.value);
    // A title of nothing but white space counts as none and reads "Agent"; any other title is
    // shown as stored, not trimmed.
    const std::string heading = platform::text::trim(title).empty() ? std::string("Agent") : title;

    // The zero minimum height lets the list shrink and scroll inside a panel that is shorter than
    // its content. It tracks the handle that follow_end reads to tell whether the reader is at the
    // end.
    auto list = pui::div()
                    .id("agent-overlay-bubbles")
                    .w_full()
                    .min_h(px(0))
                    .max_h(px(list_height))
                    .flex()
                    .flex_col()
                    .overflow_y_scroll()
                    .track_scroll(scroll)
                    .gap(px(8))
                    .p(px(10));
    // The exchanges must go in by rising index, placeholders included, because each one's place
    // follows from what stands above it. An exchange that isn't built this frame still holds its
    // room through its placeholders, so the scroll range stays whole.
    for (std::size_t m = 0; m < messages.size(); ++m) {
        if (!exchanges.builds(m)) {
            exchanges.add_placeholders(list, m);
            continue;
        }
        const auto& message = messages[m];
        auto prompt = pui::div()
                          .id(fmt::format("agent-overlay-prompt-{}", m))
                          .max_w(px(320))
                          .p(px(10))
                          .rounded(px(8))
                          .border_1()
                          .bg(c.secondary)
                          .border_color(c.primary.opacity(0.35f))
                          .text_sm()
                          .text_color(c.foreground)
                          .child(message.prompt);
        // The exchange's first list child, whose place the reply's text view builds its blocks from.
        list.child(exchanges.recording_top(
            m, pui::into_any_element(pui::div().w_full().flex().flex_row().justify_end().child(std::move(prompt)))));
        // A failed reply keeps the same box and padding and changes only its colours, so failing
        // doesn't move the exchanges below it by itself.
        auto reply = pui::div()
                         .id(fmt::format("agent-overlay-reply-{}", m))
                         .w_full()
                         .p(px(10))
                         .rounded(px(8))
                         .border_1()
                         .bg(message.failed ? c.popover : c.muted)
                         .border_color(message.failed ? c.danger : c.border);
        // Without a reveal there is no layout to draw the text with; the null passed here makes
        // render_pending_reply fall back to the progress line.
        if (message.pending) {
            reply.child(render_pending_reply(pending_text(m), reveal_ ? reveal_->layout : nullptr, progress, cx));
        } else {
            // Lives on the stack and is handed over by address; render_agent_reply reads it only
            // during the call.
            const ExchangeLayouts::ShownBand shown = exchanges.shown_band(m);
            reply.child(render_agent_reply("agent-overlay", kOverlayIdBase, m, message, segments[m], exchanges.long_texts(m),
                                           chart_views, window, cx, &shown));
        }
        list.child(pui::div().w_full().flex().flex_row().justify_start().child(std::move(reply)));
    }

    // The header doesn't shrink when the panel is squeezed; the list gives way instead. Within it
    // the heading may shrink to nothing and is cut short, so a long title can't push the two
    // buttons out.
    auto header = pui::div()
                      .w_full()
                      .flex_none()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .gap(px(6))
                      .p_x(px(10))
                      .p_y(px(7))
                      .border_b(px(1))
                      .border_color(c.border)
                      .child(pui::div()
                                 .id("agent-overlay-heading")
                                 .flex_1()
                                 .min_w(px(0))
                                 .truncate()
                                 .text_xs()
                                 .font_weight(600)
                                 .text_color(c.foreground)
                                 .child(heading))
                      .child(pui::div()
                                 .flex()
                                 .flex_row()
                                 .items_center()
                                 .gap(px(2))
                                 .child(ghost("agent-overlay-new", "New")
                                            .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window&,
                                                                     Cx& pcx) { p.new_conversation(pcx); })))
                                 .child(ghost("agent-overlay-hide", "—")
                                            .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window&,
                                                                     Cx& pcx) { p.hide_conversation(pcx); }))));

    // The height limit comes from the window, and the zero minimum lets a shorter surrounding box
    // press the panel below that limit. The hidden overflow keeps the list within the rounded
    // corners.
    auto panel = pui::div()
                     .id("agent-overlay-panel")
                     .w(px(kOverlayPanelWidth))
                     .min_h(px(0))
                     .max_h(px(agent_overlay_panel_height(window.viewport_size().height.value)))
                     .flex()
                     .flex_col()
                     .rounded(px(12))
                     .border_1()
                     .border_color(c.border)
                     .bg(c.popover)
                     .shadow(large_shadow())
                     .overflow_hidden()
                     // Clicks and wheel turns over the panel stay with it, as over the composer.
                     .occlude()
                     .child(std::move(header))
                     .child(std::move(list));
    // Down to the box's bottom, so that a box shorter than the panel holds it shorter.
    return pui::into_any_element(pui::div()
                                     .absolute()
                                     .top(px(kOverlayPanelTop))
                                     .right(px(kOverlayPanelRight))
                                     .bottom(px(0))
                                     .flex()
                                     .flex_col()
                                     .child(std::move(panel)));
}

// Runs ensure_input before anything else because the composer dereferences the input further down.
// The provider settings are reloaded even while the composer is closed, as that call stands before
// the early return.
pui::AnyElement AgentPanel::render_overlay_composer(pui::Window& window, Cx& cx) {
    ensure_input(window, cx);
    reload_provider_settings(cx);
    if (!composer_open) return nothing();
    const auto& c = quenril::Theme::global(cx).colors;

    // As wide as the wrapper, so that the boxes' "at most 94 %" is of the wrapper's width: a
    // column sized by its content would take the boxes' 640 px and let them run past a narrower
    // window's edges.
    auto column = pui::div().w_full().flex().flex_col().items_center().gap(px(4));
    // Sits above the composer in the same column and takes the same width limits, so the two boxes
    // line up at any window width.
    if (notice) {
        column.child(pui::div()
                         .id("agent-overlay-notice")
                         .w(px(640))
                         .max_w(pui::relative(0.94f))
                         .p_x(px(10))
                         .p_y(px(5))
                         .rounded(px(6))
                         .border_1()
                         .bg(c.popover)
                         .border_color(c.danger)
                         .text_xs()
                         .text_color(c.danger)
                         .child(*notice));
    }
    // One place in the row serves both actions: Stop while a reply is running, Send otherwise.
    // Each has its own id, so the two count as different elements when busy flips. Send also needs
    // the window, which Stop does not.
    auto send_button =
        busy ? quenril::Button("agent-overlay-stop")
                   .label("Stop")
                   .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window&, Cx& pcx) { p.stop(pcx); }))
             : quenril::Button("agent-overlay-send")
                   .label("Send")
                   .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window& w, Cx& pcx) { p.send(w, pcx); }));
    // 640 px wide, but at most 94 % of the wrapper, a limit that takes hold below about 681 px: a
    // wrapper of 600 px gives 564. The empty growing child in the button row pushes Send and close
    // to the right end.
    column.child(pui::div()
                     .id("agent-overlay-composer")
                     .w(px(640))
                     .max_w(pui::relative(0.94f))
                     .flex()
                     .flex_col()
                     .gap(px(6))
                     .p(px(8))
                     .rounded(px(12))
                     .border_1()
                     .border_color(c.border)
                     .bg(c.popover)
                     .shadow(large_shadow())
                     .occlude()
                     .child(pui::div().w_full().child(quenril::input::Input(*input)))
                     .child(pui::div()
                                .w_full()
                                .flex()
                                .flex_row()
                                .items_center()
                                .gap(px(6))
                                .child(pui::div().w(px(210)).overflow_hidden().child(model_button("agent-overlay-model", cx)))
                                .child(ghost("agent-overlay-history", "Chat")
                                           .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window&,
                                                                    Cx& pcx) { p.show_conversation(pcx); })))
                                .child(pui::div().flex_1())
                                .child(std::move(send_button))
                                .child(ghost("agent-overlay-close", "×")
                                           .on_click(cx.listener([](AgentPanel& p, const pui::ClickEvent&, pui::Window&,
                                                                    Cx& pcx) { p.close_composer(pcx); })))));
    // Pinned to both side edges, the wrapper spans the whole box and centres the column in it, 20
    // px above the bottom.
    return pui::into_any_element(
        pui::div().absolute().bottom(px(20)).left(px(0)).right(px(0)).flex().flex_row().justify_center().child(
            std::move(column)));
}

}  // namespace orvane::ui
