// A fresh configuration folder and a version host over TLS whose test certificate the update
// requests trust.
#pragma once

#include "src/data/update_checker.hpp"
#include "src/data/version.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace update_test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so check that it exists where the
// difference matters.
inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of its statement, so the text can be read back once
// this returns.
inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Tests call serve_manifest with the text from manifest, under the segment last given to
// use_channel_path; SetUp chooses "alpha".
class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("APPDATA", root_.c_str(), 1);
        const std::string certs = std::string(ORVANE_TEST_FIXTURES) + "/update/";
        orvane::data::set_update_tls_roots(certs + "test-cert.pem");
        // The host must be running before use_channel_path, which builds the address from its
        // base_url.
        ASSERT_TRUE(sim_.start(certs + "test-cert.pem", certs + "test-key.pem"));
        use_channel_path("alpha");
    }
    void TearDown() override {
        sim_.stop();
        // The address, the roots and the cached channel outlast the fixture object, so they are
        // cleared for the next test.
        unsetenv("ORVANE_VERSION_URL");
        orvane::data::set_update_tls_roots({});
        orvane::data::reset_update_channel_cache_for_tests();
    }

    // Points the version address at the host's version file under "/<segment>/".
    void use_channel_path(const std::string& segment) {
        setenv("ORVANE_VERSION_URL", (sim_.base_url() + "/" + segment + "/version.json").c_str(), 1);
        // Drops what was cached under the former address.
        orvane::data::reset_update_channel_cache_for_tests();
    }

    void serve_manifest(const std::string& segment, const std::string& body) {
        sim_.set_response("/" + segment + "/version.json", {.body = body});
    }

    // A version file offering `version` with an artifact served at "/files/<name>".
    std::string manifest(const std::string& version, const std::string& artifact,
                         std::optional<std::string> build_id = std::nullopt) {
        // The checksum is taken from the same bytes that are served, so the two agree. For a
        // mismatch, call manifest_for with a checksum of your own.
        sim_.set_file("/files/orvane-" + version, artifact);
        return manifest_for(version, sim_.base_url() + "/files/orvane-" + version, orvane::tools::sha256_hex(artifact), build_id);
    }

    static std::string manifest_for(const std::string& version, const std::string& url, const std::string& checksum,
                                    std::optional<std::string> build_id = std::nullopt) {
        // In a raw string \n stays two characters, which JSON reads as a line feed. Arguments are
        // pasted in unescaped, so they must not contain quotes or backslashes.
        std::string text = R"({"version":")" + version + R"(","changelog":"Faster charts\nFixes",)";
        if (build_id) text += R"("build_id":")" + *build_id + R"(",)";
        text += R"("downloads":{"linux":")" + url + R"(","windows":null},"checksums":{"linux":")" + checksum + R"("}})";
        return text;
    }

    fs::path update_folder() const { return root_ / "orvane"; }

    // Must stay above root_, which copies its path: members are initialised in the order they are
    // declared.
    orvane::testing::TempFolder temp_{"orvane-update"};
    fs::path root_ = temp_.path();
    orvane::tools::InfoSim sim_;
};

}  // namespace update_test
