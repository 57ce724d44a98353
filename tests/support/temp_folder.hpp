// A fresh folder of its own under /tmp for one test, removed with all it holds when the object
// goes. The name is made by mkdtemp, so tests running at once never share a folder.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::testing {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "orvane-test") {
        std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
        // A test that cannot make its folder would write into someone else's: stop at once.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace orvane::testing
