// A fresh folder under /tmp for one test, removed with everything in it when dropped.
#pragma once

#include <stdlib.h>

#include <filesystem>

namespace orvane::testing {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/orvane-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace orvane::testing
