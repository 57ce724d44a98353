// The process-wide copy of the signed-in trader's alert rules, which charts draw as lines.
//
//   SharedAlerts::global().publish(panel_alerts);              // alerts panel, UI thread
//   auto lock = SharedAlerts::global().lock();                 // chart, while drawing
//   if (lock.version() != seen) ...; for (const Alert& a : lock.alerts()) ...
//
// `version` moves only when the list really changed, so a chart that remembers the version it
// drew redraws its alert lines only then. One mutex guards the list and the version; writers
// hold it for the comparison and the swap, readers while they read.
#pragma once

#include "src/data/alerts/alert_records.hpp"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace orvane::data {

class SharedAlerts {
public:
    static SharedAlerts& global();

    // Replaces the list when it differs from the stored one in any field (a NaN price always
    // differs) and then counts the version up by one.
    void publish(std::span<const Alert> alerts);
    // Empties a non-empty list and counts the version up by one.
    void clear();

    class Lock {
    public:
        explicit Lock(const SharedAlerts& shared) : shared_(shared), lock_(shared.mutex_) {}
        const std::vector<Alert>& alerts() const { return shared_.alerts_; }
        std::uint64_t version() const { return shared_.version_; }

    private:
        const SharedAlerts& shared_;
        std::unique_lock<std::mutex> lock_;
    };
    Lock lock() const { return Lock(*this); }

    std::vector<Alert> alerts() const;
    std::uint64_t version() const;

private:
    mutable std::mutex mutex_;
    std::vector<Alert> alerts_;
    std::uint64_t version_ = 0;
};

}  // namespace orvane::data
