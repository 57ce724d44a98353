/*
 * Turns the updater's current status into a one-line strip, or into an empty placeholder element
 * when there is nothing to report. Each draw reads the status from the shared manager, picks the
 * branch for the state it holds, and fills one row with that state's colours, texts and buttons. A
 * click travels back the other way: the button's handler calls the emit callback, which re-emits
 * the event from the banner entity for its subscribers. Nothing here changes the update itself.
 */
#include "src/components/ui/update_banner.hpp"

#include "quenril/src/button/button.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::UpdateStatus;

namespace {

// The banner's colours are fixed: they mean the same in every theme.
struct StateColors {
    // Both are packed 0xRRGGBB values, turned into a colour by `hex` only when the row is
    // finished.
    std::uint32_t background, border;
};

pui::Hsla hex(std::uint32_t rgb) { return pui::rgb(rgb); }

// A flexible one-line text cut with "…".
pui::Div flexible_line(std::string text, float size_rem, std::uint32_t color) {
    // The zero basis and zero minimum width let the text shrink below its natural width; without
    // them a long changelog or error message would push the buttons out of the row instead of
    // being cut.
    return std::move(pui::div()
                         .flex_grow(1)
                         .flex_shrink(1)
                         .flex_basis(pui::px(0))
                         .min_w(pui::px(0))
                         .overflow_hidden()
                         .truncate()
                         .text_size(pui::rems(size_rem))
                         .text_color(hex(color))
                         .child(std::move(text)));
}

pui::Div fixed_text(std::string text, float size_rem, std::uint32_t color) {
    // Never shrinks or wraps, so a version or percentage stays whole and the flexible parts of the
    // row give up the space.
    return std::move(pui::div()
                         .flex_shrink_0()
                         .whitespace_nowrap()
                         .text_size(pui::rems(size_rem))
                         .text_color(hex(color))
                         .child(std::move(text)));
}

}  // namespace

std::string changelog_summary(const std::optional<std::string>& changelog) {
    // Only an absent changelog gets the stock sentence; one that is present but empty gives an
    // empty string.
    if (!changelog) return "Bug fixes and improvements";
    std::string out;
    std::string_view rest = *changelog;
    // Takes at most two lines: "Fix A\r\nFix B\nFix C" becomes "Fix A Fix B". A changelog ending
    // right after its first newline stops early, so no space is added at its end.
    for (int line = 0; line < 2 && !rest.empty(); ++line) {
        const auto end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        // Drops the carriage return of Windows line ends, which `find` leaves at the end of the
        // line.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (line > 0) out += ' ';
        out += text;
        // The last line has no newline, and `end + 1` would wrap to 0 here, so the loop must leave
        // before the prefix is removed.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

int progress_percent(double progress) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives 0.
    if (!(progress > 0)) return 0;
    // Truncation keeps 0.999 at 99, so 100 does not show before the download is complete. There is
    // no upper limit here: 1.25 gives 125.
    return static_cast<int>(std::trunc(progress * 100.0));
}

bool update_banner_shown(const UpdateStatus& status) {
    // Names the hidden states rather than the shown ones, so a newly added status takes room by
    // default and needs its own branch in `render_update_banner`.
    return !status.is<UpdateStatus::Idle>() && !status.is<UpdateStatus::Checking>();
}

pui::AnyElement UpdateBanner::render(pui::Window&, pui::Context<UpdateBanner>& cx) {
    // The handler holds only a weak handle, so a button does not keep the banner alive; the result
    // of the update is dropped on purpose, as a click has nobody to report to. The inner `cx`
    // hides the outer one and is the context valid at click time.
    return render_update_banner(manager->status(), [weak = cx.weak_entity()](UpdateBannerEvent event, pui::App& app) {
        (void)weak.update(app, [&](UpdateBanner&, pui::Context<UpdateBanner>& cx) { cx.emit(std::move(event)); });
    });
}

pui::AnyElement render_update_banner(const UpdateStatus& status, UpdateBannerEmit emit) {
    if (!update_banner_shown(status)) return pui::into_any_element(pui::div().id("update-banner-idle"));

    // `emit` is borrowed only while the strip is built. The returned handler copies both the
    // callback and the event, because it runs after this function has returned.
    auto emitter = [&emit](UpdateBannerEvent event) {
        return [emit, event](const pui::ClickEvent&, pui::Window&, pui::App& app) { emit(event, app); };
    };
    // The strip's colours are fixed and dark, so its buttons are too, whatever the theme: the
    // primary one light on the strip (a light theme's dark primary would vanish into it), a ghost
    // one in the state's text colour with a tint of it under the pointer (not a light theme's
    // pale hover under a pale label).
    std::uint32_t ghost_text = 0xFFFFFF;
    // Captures `ghost_text` by reference and reads it at each call, so a branch must set that
    // colour before it builds its buttons.
    auto button = [&](const char* id, const char* label, bool primary, UpdateBannerEvent event) {
        const pui::Hsla ghost = hex(ghost_text);
        const auto look =
            primary ? quenril::ButtonCustomVariant{hex(0xFAFAFA), hex(0x171717), hex(0xFAFAFA), hex(0xE5E5E5), hex(0xD4D4D4)}
                    : quenril::ButtonCustomVariant{pui::transparent(), ghost, pui::transparent(), ghost.opacity(0.15f),
                                                   ghost.opacity(0.25f)};
        return quenril::Button(id)
            .label(label)
            .variant(quenril::ButtonVariant::with_custom(look))
            .size(quenril::ComponentSize::small())
            .on_click(emitter(std::move(event)));
    };
    // The fold adds the buttons in argument order, left to right.
    auto buttons = [](auto... items) {
        auto group = pui::div().flex().flex_row().items_center().gap(pui::px(8)).flex_shrink_0();
        (group.child(std::move(items)), ...);
        return group;
    };

    // Black stands in until a branch sets the colours; a shown status without a branch would draw
    // an empty black strip.
    StateColors colors{0, 0};
    auto row = pui::div();
    if (const auto* available = status.get<UpdateStatus::Available>()) {
        colors = {0x1A3A2A, 0x22543D};
        ghost_text = 0x4ADE80;
        row.child(fixed_text(fmt::format("Update v{} available", available->info.version), 0.875f, 0x4ADE80).font_weight(500))
            .child(flexible_line(changelog_summary(available->info.changelog), 0.75f, 0x86EFAC))
            .child(buttons(button("download-update", "Download", true, {UpdateBannerEvent::Download{}}),
                           button("dismiss-update", "Dismiss", false, {UpdateBannerEvent::Dismiss{}})));
    } else if (const auto* downloading = status.get<UpdateStatus::Downloading>()) {
        colors = {0x1A2A3A, 0x1E3A5F};
        // The bar's width is limited to the track, while the percentage text beside it is made
        // from the unlimited value. This state has no buttons, so `ghost_text` keeps its default.
        const float fraction = static_cast<float>(std::clamp(downloading->progress, 0.0, 1.0));
        row.child(fixed_text(fmt::format("Downloading v{}...", downloading->version), 0.875f, 0x60A5FA))
            .child(pui::div()
                       .id("update-progress-track")
                       .flex_grow(1)
                       .flex_shrink(1)
                       .flex_basis(pui::px(0))
                       .min_w(pui::px(0))
                       .h(pui::px(4))
                       .bg(hex(0x1E293B))
                       .rounded(pui::px(2))
                       .overflow_hidden()
                       .child(pui::div().id("update-progress-fill").h_full().w(pui::relative(fraction)).bg(hex(0x3B82F6))))
            .child(fixed_text(fmt::format("{}%", progress_percent(downloading->progress)), 0.75f, 0x93C5FD));
    } else if (const auto* ready = status.get<UpdateStatus::ReadyToInstall>()) {
        colors = {0x2A1A3A, 0x3B1F5E};
        ghost_text = 0xC084FC;
        // Neither the text nor the buttons grow, so the empty stretching element between them
        // pushes the buttons to the right edge.
        row.child(fixed_text(fmt::format("v{} ready to install", ready->version), 0.875f, 0xC084FC))
            .child(pui::div().flex_grow(1).flex_shrink(1).flex_basis(pui::px(0)).min_w(pui::px(0)))
            .child(buttons(button("install-update", "Install Now", true, {UpdateBannerEvent::Install{ready->path}}),
                           button("dismiss-install", "Later", false, {UpdateBannerEvent::Dismiss{}})));
    } else if (const auto* installed = status.get<UpdateStatus::Installed>()) {
        colors = {0x1A3A2A, 0x22543D};
        ghost_text = 0x4ADE80;
        row.child(flexible_line(fmt::format("v{} installed! Restart application to apply changes.", installed->version), 0.875f,
                                0x4ADE80))
            .child(buttons(button("restart-app", "Restart Now", true, {UpdateBannerEvent::Restart{}}),
                           button("dismiss-restart", "Later", false, {UpdateBannerEvent::Dismiss{}})));
    } else if (const auto* error = status.get<UpdateStatus::Error>()) {
        colors = {0x3A1A1A, 0x5F1E1E};
        ghost_text = 0xFCA5A5;
        // Both buttons are ghosts here, so neither choice stands out after a failure.
        row.child(flexible_line(error->message, 0.75f, 0xFCA5A5))
            .child(buttons(button("retry-update", "Retry", false, {UpdateBannerEvent::Retry{}}),
                           button("dismiss-error", "Dismiss", false, {UpdateBannerEvent::Dismiss{}})));
    }
    return pui::into_any_element(std::move(row)
                                     .id("update-banner")
                                     .flex()
                                     .flex_row()
                                     .items_center()
                                     .w_full()
                                     .pt(pui::px(8))
                                     .pb(pui::px(8))
                                     .pl(pui::px(16))
                                     .pr(pui::px(16))
                                     .gap(pui::px(12))
                                     .border_b(pui::px(1))
                                     .bg(hex(colors.background))
                                     .border_color(hex(colors.border)));
}

}  // namespace orvane::ui
