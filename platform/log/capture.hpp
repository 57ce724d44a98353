// Test support: collects every record written while a Capture is alive, whatever the filter
// says, so a test can check the lines a component logs. Records still reach standard output
// when they pass the filter.
#pragma once

#include "platform/log/log.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

struct Record {
    std::string target;
    Level level;
    std::string message;
};

class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // True when some record's message contains `text`.
    bool contains(std::string_view text) const;

    // Called by the log for every record while captures exist.
    void add(Record record);

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

}  // namespace platform::log
