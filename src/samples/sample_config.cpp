#include "src/samples/sample_config.hpp"

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "src/data/settings/service_address.hpp"

namespace orvane::samples {

namespace {
// The samples' configuration folders, removed as the process ends (a sample's background work
// may write into its folder until then).
class SampleFolders {
public:
    static SampleFolders& global() {
        static SampleFolders folders;
        return folders;
    }
    void keep(std::filesystem::path folder) {
        std::lock_guard lock(mutex_);
        folders_.push_back(std::move(folder));
    }
    ~SampleFolders() {
        std::error_code ignored;
        for (const auto& folder : folders_) std::filesystem::remove_all(folder, ignored);
    }

private:
    std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
};
}  // namespace

void use_sample_config_folder() {
    std::string pattern = "/tmp/orvane-render-view-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        SampleFolders::global().keep(pattern);
        ::setenv("APPDATA", pattern.c_str(), 1);
    }
    ::unsetenv("ORVANE_API_URL");
    ::unsetenv("ORVANE_REST_URL");
    orvane::data::reset_api_base_override_for_tests();
}

}  // namespace orvane::samples
