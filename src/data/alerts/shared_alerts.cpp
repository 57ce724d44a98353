/*
 * Hands one rule list between threads: writers change it and its version together under the mutex,
 * and readers get copies.
 */
#include "src/data/alerts/shared_alerts.hpp"

#include <algorithm>

namespace orvane::data {

SharedAlerts& SharedAlerts::global() {
    static SharedAlerts shared;
    return shared;
}

void SharedAlerts::publish(std::span<const Alert> alerts) {
    std::lock_guard lock(mutex_);
    // The early return leaves the version alone, so publishing an identical list gives charts
    // nothing to redraw.
    if (std::ranges::equal(alerts, alerts_)) return;
    alerts_.assign(alerts.begin(), alerts.end());
    ++version_;
}

void SharedAlerts::clear() {
    std::lock_guard lock(mutex_);
    if (alerts_.empty()) return;
    alerts_.clear();
    ++version_;
}

std::vector<Alert> SharedAlerts::alerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
}

std::uint64_t SharedAlerts::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

}  // namespace orvane::data
