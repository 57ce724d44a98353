// A configuration folder of its own, an in-memory credential manager, and the account double on
// a free loopback port, for every account test. The process-wide list of stored files set aside
// starts and ends each test empty: a file an earlier test broke in its own folder is not told in
// a later test's window.
#pragma once

#include "platform/credentials/credentials.hpp"
#include "src/data/client.hpp"
#include "src/data/session_store.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/unreadable_files.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/account-sim/account_sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace orvane::data::testing {

namespace fs = std::filesystem;

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("APPDATA", root.c_str(), 1);
        ::unsetenv("ORVANE_API_URL");
        ::unsetenv("ORVANE_REST_URL");
        reset_api_base_override_for_tests();
        (void)take_unreadable_files();
        sim.add_user({"user-1", "trader@example.com", "secret-pw", "Sim Trader"});
        ASSERT_TRUE(sim.start());
    }
    void TearDown() override {
        sim.stop();
        reset_api_base_override_for_tests();
        (void)take_unreadable_files();
        ::unsetenv("APPDATA");
    }

    ApiClient client_at(const std::string& base) { return ApiClient::create(base, {.store = store}); }
    ApiClient client() { return client_at(sim.base_url()); }

    fs::path orvane_dir() const { return root / "orvane"; }
    void write_file(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static AuthSession session(std::string access = "acc", std::string refresh = "ref",
                               std::optional<std::int64_t> expires_at = std::nullopt) {
        return AuthSession{"user-1",   "trader@example.com", std::move(access), std::move(refresh),
                           expires_at, "Sim Trader",         std::nullopt};
    }

    orvane::testing::TempFolder temp{"orvane-account"};
    fs::path root = temp.path();
    std::shared_ptr<platform::credentials::MemoryKeyring> keyring = std::make_shared<platform::credentials::MemoryKeyring>();
    std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(SessionStore::Options{root, keyring});
    tools::AccountSim sim;
};

}  // namespace orvane::data::testing
