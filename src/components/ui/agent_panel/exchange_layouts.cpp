#include "src/components/ui/agent_panel/exchange_layouts.hpp"

#include "platform/ui/bounds_watch.hpp"

#include <algorithm>
#include <functional>
#include <limits>

namespace orvane::ui {

namespace pui = platform::ui;
namespace agent = data::agent;

namespace {

bool same_message_exchange(const agent::ChatMessage& a, const agent::ChatMessage& b) {
    return a.pending == b.pending && static_cast<const agent::ChatMessageRecord&>(a) == b;
}

// The list width and style a height was measured at; never 0, which means "not measured".
std::uint64_t measure_key(float width, std::uint64_t style_key) {
    std::uint64_t key = style_key ^ (std::hash<float>{}(width) + 0x9e3779b97f4a7c15ULL + (style_key << 6) + (style_key >> 2));
    return key | 1;
}

}  // namespace

void ExchangeLayouts::prepare(const std::vector<agent::ChatMessage>& messages, const pui::ScrollHandle& scroll,
                              bool following_end, const Geometry& geometry, pui::TimePoint now) {
    const std::size_t per = std::max<std::size_t>(geometry.children_per_exchange, 1);
    // The heights of the exchanges the last frame built, unless its children were others.
    if (per == children_per_exchange_) take_measures(scroll);
    children_per_exchange_ = per;
    style_key_ = geometry.style_key;

    // An exchange that changed since the last frame is split again and measured again.
    exchanges_.resize(std::min(exchanges_.size(), messages.size()));
    segments_.resize(exchanges_.size());
    long_texts_.resize(exchanges_.size());
    for (std::size_t m = 0; m < messages.size(); ++m) {
        if (m == exchanges_.size()) {
            exchanges_.push_back({{}, {}, 0, std::nullopt});
            segments_.emplace_back();
            long_texts_.emplace_back();
            // Seen as the opposite of what it is, so that the steps below take it in as changed.
            exchanges_[m].seen.pending = !messages[m].pending;
        }
        auto& exchange = exchanges_[m];
        // A pending exchange is built in full every frame and split only once it is finished:
        // its growing reply is neither copied nor compared frame after frame.
        if (messages[m].pending) {
            if (!exchange.seen.pending) {
                exchange.seen = {};
                exchange.seen.pending = true;
                exchange.measured_at = 0;
                split(m, exchange.seen);
            }
            continue;
        }
        if (same_message_exchange(exchange.seen, messages[m])) continue;
        // Only a finished reply that the last frame showed has text views that keep showing the
        // old text for a while; every other one parses its text at once.
        if (builds(m) && !exchange.seen.pending) exchange.changed_at = now;
        exchange.seen = messages[m];
        exchange.measured_at = 0;
        split(m, exchange.seen);
    }

    // Where each exchange lies in the list. An exchange without a height is built this frame, so
    // its stand-in height only places the ones after it.
    const float gap = geometry.gap;
    std::vector<float>& tops = tops_;
    tops.assign(messages.size() + 1, 0.0f);
    float y = geometry.padding_top;
    for (std::size_t m = 0; m < messages.size(); ++m) {
        tops[m] = y;
        for (std::size_t c = 0; c < per; ++c) y += height_of(m, c) + gap;
    }
    tops[messages.size()] = y;
    const float content = (messages.empty() ? y : y - gap) + geometry.padding_bottom;

    const float view = scroll.bounds().size.height.value;
    const float reach = std::max(content - view, 0.0f);
    const float view_top = std::clamp(following_end ? reach : -scroll.offset().y.value, 0.0f, reach);
    const float low = view_top - kMargin;
    const float high = view_top + view + kMargin;
    const std::uint64_t current = measure_key(scroll.bounds().size.width.value, style_key_);

    now_ = now;
    band_low_ = low;
    band_high_ = high;
    current_key_ = current;
    built_before_ = built_;
    built_before_.resize(messages.size(), false);
    // What the last frame painted stays readable until this frame paints.
    auto& painted = *painted_tops_;
    painted.resize(messages.size(), std::numeric_limits<float>::quiet_NaN());
    for (std::size_t m = 0; m < messages.size(); ++m)
        if (!built_before_[m]) painted[m] = std::numeric_limits<float>::quiet_NaN();
    built_.assign(messages.size(), false);
    for (std::size_t m = 0; m < messages.size(); ++m) {
        const auto& exchange = exchanges_[m];
        const bool settled = !exchange.changed_at || now - *exchange.changed_at >= kSettleTime;
        const bool near = tops[m + 1] - gap >= low && tops[m] <= high;
        built_[m] = view <= 0 || near || messages[m].pending || exchange.measured_at != current || !settled;
    }
    children_drawn_ = messages.size() * per;
}

ExchangeLayouts::ShownBand ExchangeLayouts::shown_band(std::size_t m) const {
    ShownBand shown;
    if (m >= exchanges_.size() || m >= painted_tops_->size()) return shown;
    shown.painted_top = (*painted_tops_)[m];
    const auto& exchange = exchanges_[m];
    const bool settled = !exchange.changed_at || now_ - *exchange.changed_at >= kSettleTime;
    if (!built_before_[m] || shown.painted_top != shown.painted_top || exchange.measured_at != current_key_ || !settled)
        return shown;
    shown.band = std::pair{band_low_ - tops_[m], band_high_ - tops_[m]};
    return shown;
}

pui::AnyElement ExchangeLayouts::recording_top(std::size_t m, pui::AnyElement child) const {
    // An exchange's first list child, recording where it is painted.
    return pui::watch_bounds(std::move(child), [tops = painted_tops_, m](const pui::Bounds<pui::Pixels>& bounds) {
        if (m < tops->size()) (*tops)[m] = bounds.origin.y.value;
    });
}

void ExchangeLayouts::split(std::size_t m, const agent::ChatMessage& message) {
    segments_[m].clear();
    long_texts_[m].clear();
    if (message.pending) return;
    segments_[m] = agent::split_reply_segments(message.response, message.trade_receipts);
    for (const auto& segment : segments_[m]) {
        const auto* text = std::get_if<agent::TextSegment>(&segment);
        long_texts_[m].push_back(text && text->text.size() > kMarkdownTextLimit ? std::make_shared<LongTextLayout>() : nullptr);
    }
}

void ExchangeLayouts::take_measures(const pui::ScrollHandle& scroll) {
    if (scroll.item_count() != children_drawn_) return;
    const std::uint64_t key = measure_key(scroll.bounds().size.width.value, style_key_);
    const std::size_t per = children_per_exchange_;
    for (std::size_t m = 0; m < exchanges_.size() && m < built_.size(); ++m) {
        if (!built_[m]) continue;
        auto& exchange = exchanges_[m];
        exchange.heights.resize(per);
        for (std::size_t c = 0; c < per; ++c) {
            const auto bounds = scroll.bounds_for_item(m * per + c);
            exchange.heights[c] = bounds ? bounds->size.height.value : 0.0f;
        }
        exchange.measured_at = key;
    }
}

float ExchangeLayouts::height_of(std::size_t m, std::size_t c) const {
    const auto& heights = exchanges_[m].heights;
    return c < heights.size() ? heights[c] : kStandInHeight;
}

void ExchangeLayouts::add_placeholders(pui::Div& list, std::size_t m) const {
    for (std::size_t c = 0; c < children_per_exchange_; ++c)
        list.child(pui::div().w_full().flex_none().h(pui::px(height_of(m, c))));
}

}  // namespace orvane::ui
