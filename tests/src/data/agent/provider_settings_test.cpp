/*
 * Covers where the agent's base URL, key and model are loaded from and saved to. A readable JSON
 * file decides first, and the environment values stand in when there is none. On saving, the key
 * goes to the keyring, or to an owner-only file when the keyring is unavailable. Each call gets a
 * new settings object, so what one saves reaches the next through the folder, the keyring and the
 * shared environment.
 */
#include "src/data/agent/provider_settings.hpp"

#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <random>
#include <vector>

namespace orvane::data::agent {
namespace {

namespace fs = std::filesystem;
using platform::credentials::MemoryKeyring;

class ProviderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "orvane"); }

    AgentProviderSettings settings() { return AgentProviderSettings(root, keyring, environment); }
    fs::path file() const { return root / "orvane" / "agent_config.json"; }
    void write(std::string_view text) { std::ofstream(file(), std::ios::binary) << text; }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    orvane::testing::TempFolder temp{"orvane-agent-config"};
    // temp must stay declared above root, because members are initialized in declaration order and
    // root takes its path from it.
    fs::path root = temp.path();
    std::shared_ptr<MemoryKeyring> keyring = std::make_shared<MemoryKeyring>();
    AgentEnvironment environment{{std::string("https://env.example/v1"), std::string("env-key"), std::string("env-model")}};
};

TEST_F(ProviderSettingsTest, AReadableFileWinsOverTheEnvironment) {
    write(R"({"base_url": "", "api_key": "", "model": null})");
    EXPECT_EQ(settings().load_agent_config(), (LocalConfig{"", "", std::nullopt}));
    // An empty key in the file sends the lookup to the keyring; a key written in the file, as
    // below, wins over the stored one.
    ASSERT_TRUE(keyring->set_password("orvane", "agent-api-key", "kept"));
    EXPECT_EQ(settings().load_agent_config().api_key, "kept");
    write(R"({"base_url": "b", "api_key": "in-file", "extra": 1})");
    EXPECT_EQ(settings().load_agent_config().api_key, "in-file");
}

TEST_F(ProviderSettingsTest, WithoutAReadableFileTheEnvironmentStandsIn) {
    // Without api_key the file does not count as readable, whereas a missing model or an extra
    // field was accepted in the test above.
    write(R"({"base_url": "b"})");
    EXPECT_EQ(settings().load_agent_config(), (LocalConfig{"https://env.example/v1", "env-key", "env-model"}));
    // The broken file is set aside before any save could overwrite it.
    EXPECT_FALSE(fs::exists(file()));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(root / "orvane")) {
        if (entry.path().filename().string().starts_with("agent_config.json.corrupt-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read(aside[0]), R"({"base_url": "b"})");

    // The file is gone by now, so these loads see the environment: an empty base URL is kept, an
    // absent one gets the default, and a blank model counts as none although m1 keeps its spaces.
    environment.set_values({std::string(""), std::nullopt, std::string("   ")});
    EXPECT_EQ(settings().load_agent_config(), (LocalConfig{"", "", std::nullopt}));
    environment.set_values({std::nullopt, std::nullopt, std::string(" m1 ")});
    EXPECT_EQ(settings().load_agent_config(), (LocalConfig{std::string(kDefaultAgentBaseUrl), "", " m1 "}));
}

TEST_F(ProviderSettingsTest, SavingKeepsTheKeyOutOfTheFile) {
    // No file exists yet, so the save starts from the environment: its key is stored in the
    // keyring and the written JSON holds an empty api_key.
    environment.set_values({std::nullopt, std::string("sk-env"), std::nullopt});
    ASSERT_TRUE(settings().save_agent_model("auto/best-chat"));
    EXPECT_EQ(read(file()), "{\n  \"base_url\": \"" + std::string(kDefaultAgentBaseUrl) +
                                "\",\n  \"api_key\": \"\",\n  \"model\": \"auto/best-chat\"\n}");
    EXPECT_EQ(keyring->get_password("orvane", "agent-api-key").value(), "sk-env");
    EXPECT_EQ(settings().load_agent_config().api_key, "sk-env");
}

TEST_F(ProviderSettingsTest, WithoutACredentialManagerTheKeyGoesToAnOwnerOnlyFile) {
    keyring->set_unavailable(true);
    // Widening the folder first proves that the save itself narrows it to 0700.
    fs::permissions(root / "orvane", fs::perms(0755));
    ASSERT_TRUE(settings().save_agent_config({"u", "sk-secret", std::nullopt}));
    const fs::path key_file = root / "orvane" / "agent_api_key";
    EXPECT_EQ(read(key_file), "sk-secret");
    struct stat info {};
    ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((root / "orvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder of a secret is owner-only whichever secret comes first";
    EXPECT_EQ(settings().load_agent_config().api_key, "sk-secret");
    EXPECT_EQ(read(file()).find("sk-secret"), std::string::npos);

    keyring->set_unavailable(false);
    // A reachable keyring that refuses the write makes the save fail, unlike an unavailable one.
    keyring->set_write_fails(true);
    EXPECT_FALSE(settings().save_agent_config({"u", "other", std::nullopt}));
    EXPECT_EQ(AgentProviderSettings(std::nullopt, keyring, environment).save_agent_config({}).error(),
              "Local configuration directory unavailable");
}

TEST_F(ProviderSettingsTest, SettingsPageSaveKeepsAnUneditedKeyAndUpdatesTheStandIns) {
    ASSERT_TRUE(settings().save_agent_config({"old", "sk-1", std::string("m")}));
    // nullopt means the key was not edited, so sk-1 survives, as does the model. An empty string,
    // as used below, clears the key and removes its keyring entry.
    settings().save_agent_settings("https://new.example/v1", std::nullopt);
    EXPECT_EQ(settings().load_agent_config(), (LocalConfig{"https://new.example/v1", "sk-1", "m"}));
    EXPECT_EQ(environment.values().base_url, "https://new.example/v1");
    EXPECT_EQ(environment.values().api_key, "sk-1");
    settings().save_agent_settings("https://new.example/v1", std::string(""));
    EXPECT_EQ(settings().load_agent_config().api_key, "");
    EXPECT_FALSE(keyring->get_password("orvane", "agent-api-key"));
}

TEST(AgentModelPresets, Table) {
    using List = std::vector<std::string>;
    // An empty list offers the two built-in presets minus the current model.
    EXPECT_EQ(agent_model_presets({}, "auto/best-fast"), (List{"auto/best-coding"}));
    EXPECT_EQ(agent_model_presets({}, "m"), (List{"auto/best-fast", "auto/best-coding"}));
    // Names without the auto/ prefix are dropped, best-fast moves to the front, and zeta, which
    // has no rank of its own, goes last.
    EXPECT_EQ(agent_model_presets({"m1", "auto/best-chat", "auto/zeta", "auto/best-fast"}, "m1"),
              (List{"auto/best-fast", "auto/best-chat", "auto/zeta"}));
    EXPECT_EQ(agent_model_presets({"a", "b"}, "a"), List{});
    // Six candidates yield four: fast, coding, free and chat are ranked in that order, and
    // reasoning and deepseek are cut.
    EXPECT_EQ(agent_model_presets({"auto/best-reasoning", "auto/deepseek", "auto/best-chat", "auto/best-free", "auto/best-coding",
                                   "auto/best-fast"},
                                  "x"),
              (List{"auto/best-fast", "auto/best-coding", "auto/best-free", "auto/best-chat"}));
    EXPECT_EQ(agent_model_presets({"auto/", "m"}, "m"), (List{"auto/"}));
}

}  // namespace
}  // namespace orvane::data::agent
