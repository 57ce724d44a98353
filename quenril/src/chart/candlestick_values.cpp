#include "quenril/src/chart/candlestick_values.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

std::vector<std::int64_t> bar_intervals(std::span<const std::int64_t> timestamps) {
    std::vector<std::int64_t> gaps;
    if (timestamps.size() < 2) return gaps;
    gaps.reserve(timestamps.size() - 1);
    for (std::size_t i = 0; i + 1 < timestamps.size(); ++i) {
        // Unsigned, so that timestamps at opposite ends of the range cannot overflow.
        const auto a = static_cast<std::uint64_t>(timestamps[i]);
        const auto b = static_cast<std::uint64_t>(timestamps[i + 1]);
        const std::uint64_t diff = timestamps[i] <= timestamps[i + 1] ? b - a : a - b;
        const auto gap = static_cast<std::int64_t>(std::min<std::uint64_t>(diff, INT64_MAX));
        if (gap > 0) gaps.push_back(gap);
    }
    return gaps;
}

bool in_pane_area(float origin_x, float origin_y, float plot_width, float element_height, float x, float y) {
    const float dx = x - origin_x;
    const float dy = y - origin_y;
    return dx >= 0.0f && dx <= plot_width && dy >= 0.0f && dy <= element_height - 18.0f;
}

namespace {

constexpr std::size_t insertion_sort_limit = 20;

using detail::AlertLabelKey;

struct AlertLabelOrder {
    std::optional<float> reference_y;

    bool operator()(const AlertLabelKey& a, const AlertLabelKey& b) const {
        if (a.active != b.active) return a.active;
        if (reference_y) {
            const float da = std::abs(a.label.label_y - *reference_y);
            const float db = std::abs(b.label.label_y - *reference_y);
            if (da < db) return true;
            if (db < da) return false;
        }
        return a.label.alert_index < b.label.alert_index;
    }
};

// Guarded by the range start, so a partial order cannot walk off the front.
void insertion_sort(std::span<AlertLabelKey> labels, const AlertLabelOrder& before) {
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const AlertLabelKey moving = labels[i];
        std::size_t j = i;
        for (; j > 0 && before(moving, labels[j - 1]); --j) labels[j] = labels[j - 1];
        labels[j] = moving;
    }
}

}  // namespace

void detail::sort_alert_label_keys(std::vector<AlertLabelKey>& labels, std::optional<float> reference_y) {
    const AlertLabelOrder before{reference_y};
    const std::size_t n = labels.size();
    for (std::size_t run = 0; run < n; run += insertion_sort_limit) {
        insertion_sort(std::span(labels).subspan(run, std::min(insertion_sort_limit, n - run)), before);
    }
    if (n <= insertion_sort_limit) return;
    // Bottom-up merges of the sorted runs; std::merge takes from the left run on ties, which
    // keeps the sort stable, and its loops are bounded by the run ends whatever the order says.
    std::vector<AlertLabelKey> buffer(n);
    for (std::size_t width = insertion_sort_limit; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t middle = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::merge(labels.begin() + left, labels.begin() + middle, labels.begin() + middle, labels.begin() + right,
                       buffer.begin() + left, before);
        }
        labels.swap(buffer);
    }
}

}  // namespace quenril
