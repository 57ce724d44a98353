// A configuration folder of its own for every test: APPDATA points into a fresh temporary
// folder, so the workspace root is <tmp>/orvane/dashboards.
#pragma once

#include "src/data/layout_workspace/workspace_paths.hpp"
#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orvane::data::testing {

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Left empty when the variable was not set, which tells TearDown to remove it rather than
        // restore a value.
        if (const char* old = std::getenv("APPDATA")) saved_appdata_ = old;
        ::setenv("APPDATA", temp_.c_str(), 1);
        // Has to come after APPDATA is changed, or the root would lie in the user's real
        // configuration folder.
        auto root = workspace_root();
        ASSERT_TRUE(root) << root.error().to_string();
        root_ = *root;
    }
    void TearDown() override {
        if (saved_appdata_) ::setenv("APPDATA", saved_appdata_->c_str(), 1);
        else ::unsetenv("APPDATA");
    }

    fs::path config() const { return temp_ / "orvane"; }
    fs::path at(std::string_view rel) const { return root_ / std::string(rel); }
    // Creates missing parent folders and replaces an existing file. Binary mode here and in read()
    // keeps the bytes exactly as given.
    void write(std::string_view rel, std::string_view text) const {
        fs::create_directories(at(rel).parent_path());
        std::ofstream(at(rel), std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Must stay declared above temp_, which is initialised from it. The folder object lives as
    // long as the fixture, so its path holds throughout a test.
    orvane::testing::TempFolder temp_folder_{"orvane-workspace"};
    fs::path temp_ = temp_folder_.path();
    fs::path root_;
    std::optional<std::string> saved_appdata_;
};

}  // namespace orvane::data::testing
