// The value lists the candlestick paint computes its scales from, the pane-area test that gates
// the crosshair, and the order in which alert labels claim their places. Pure; called inside the
// paint on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quenril {

// The positive gaps between neighbouring timestamps; fewer than two bars give none.
std::vector<std::int64_t> bar_intervals(std::span<const std::int64_t> timestamps);

// Open, high, low and close of every bar through the accessors, four values per bar.
template <class Bar, class Open, class High, class Low, class Close>
std::vector<double> all_price_values(std::span<const Bar> bars, Open open, High high, Low low, Close close) {
    std::vector<double> values;
    values.reserve(bars.size() * 4);
    for (const Bar& bar : bars) {
        values.insert(values.end(), {open(bar), high(bar), low(bar), close(bar)});
    }
    return values;
}

template <class Bar, class Volume>
std::vector<double> bar_volumes(std::span<const Bar> bars, Volume volume) {
    std::vector<double> values;
    values.reserve(bars.size());
    for (const Bar& bar : bars) values.push_back(volume(bar));
    return values;
}

// The pane area is the plot down to the element height less the 18 px time axis.
bool in_pane_area(float origin_x, float origin_y, float plot_width, float element_height, float x, float y);

struct AlertLabel {
    std::size_t alert_index = 0;
    float label_y = 0.0f;

    friend bool operator==(const AlertLabel&, const AlertLabel&) = default;
};

namespace detail {

struct AlertLabelKey {
    AlertLabel label;
    bool active = false;
};

void sort_alert_label_keys(std::vector<AlertLabelKey>& keys, std::optional<float> reference_y);

}  // namespace detail

// Active alerts first; then nearer to `reference_y` (the last close's y) first; then the smaller
// index. An equal or NaN distance falls back to the index. Stable. Insertion sort for up to 20
// labels, merges above, never out of bounds even when NaN distances make the order partial.
// `Alert` is any record with an `active` flag, indexed by `alert_index`.
template <class Alert>
void sort_alert_labels(std::vector<AlertLabel>& labels, std::span<const Alert> alerts, std::optional<float> reference_y) {
    std::vector<detail::AlertLabelKey> keys;
    keys.reserve(labels.size());
    for (const AlertLabel& label : labels) {
        keys.push_back({label, label.alert_index < alerts.size() && alerts[label.alert_index].active});
    }
    detail::sort_alert_label_keys(keys, reference_y);
    for (std::size_t i = 0; i < keys.size(); ++i) labels[i] = keys[i].label;
}

}  // namespace quenril
