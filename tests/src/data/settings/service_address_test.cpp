/*
 * Checks which service addresses are accepted and which source supplies the one in use. The first
 * test applies the rule to plain text. The second sets up sources and watches resolution pass over
 * unusable ones, in the order override, ORVANE_API_URL, then the cloud, guest and local settings
 * files. Environment variables belong to the whole process, so that test unsets them at its end.
 * The last test saves, damages and reloads the guest settings file.
 */
#include "tests/support/account_fixture.hpp"

#include "src/data/settings/settings_files.hpp"

namespace orvane::data::testing {
namespace {

// What is accepted, and what the settings page says beside a typed address that is not.
TEST(ServiceAddress, AcceptanceRule) {
    constexpr const char* kNoAddress = "Not saved: enter a full address starting with http:// or https://.";
    struct Case {
        const char* text;
        std::optional<std::string> accepted;
        // Blank input leaves both this and `accepted` empty: nothing typed is no address, but no
        // mistake to report either.
        std::optional<std::string> problem;
    };
    // Outer spaces go, including Unicode ones such as U+00A0 and U+3000, and so do trailing
    // slashes, while letter case and a query are kept. A lone "/" is still reported, unlike blank
    // text. The web site's host is matched whatever its case, port or path, but a subdomain of it
    // is accepted.
    const Case cases[] = {
        {"  https://api.example.com/v2///  ", "https://api.example.com/v2", std::nullopt},
        {"HTTPS://API.Example.COM:8443/", "HTTPS://API.Example.COM:8443", std::nullopt},
        {"http://127.0.0.1:9000?x=1", "http://127.0.0.1:9000?x=1", std::nullopt},
        {"\u00a0https://a.example\u3000", "https://a.example", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"/", std::nullopt, kNoAddress},
        {"////", std::nullopt, kNoAddress},
        {"ftp://files.example.com", std::nullopt, kNoAddress},
        {"ws://stream.example.com", std::nullopt, kNoAddress},
        {"api.example.com:8080", std::nullopt, kNoAddress},
        {"not a url", std::nullopt, kNoAddress},
        {"http://", std::nullopt, kNoAddress},
        {"https://vandrel.app", std::nullopt, "Not saved: vandrel.app is the web site, not the API service."},
        {"http://WWW.Vandrel.App:8080/api", std::nullopt, "Not saved: WWW.Vandrel.App is the web site, not the API service."},
        {"https://api.vandrel.app", "https://api.vandrel.app", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_api_base_url(c.text), c.accepted) << c.text;
        EXPECT_EQ(service_address_problem(c.text), c.problem) << c.text;
    }
}

class ServiceAddressResolution : public AccountTest {};

TEST_F(ServiceAddressResolution, SourcesInOrder) {
    // With no source set, the result is an empty string and not a default service.
    EXPECT_EQ(resolve_api_base_url(), "");
    EXPECT_EQ(resolve_rest_base_url(), "");

    write_file(orvane_dir() / "cloud_settings.json", R"({"serverUrl":"ftp://nope"})");
    write_file(orvane_dir() / "guest_settings.json", R"({"serverUrl":"https://guest.example/"})");
    write_file(orvane_dir() / "local_settings.json", R"({"serverUrl":"https://local.example"})");
    EXPECT_EQ(resolve_api_base_url(), "https://guest.example") << "an unusable cloud address passes to the guest file";

    fs::remove(orvane_dir() / "guest_settings.json");
    EXPECT_EQ(resolve_api_base_url(), "https://local.example");
    // The text "60" is no valid number for maxFPS, and that fails the whole record, so its good
    // address is not used either.
    write_file(orvane_dir() / "local_settings.json", R"({"serverUrl":"https://local.example","maxFPS":"60"})");
    EXPECT_EQ(resolve_api_base_url(), "") << "a file that is no settings record is skipped";

    ::setenv("ORVANE_API_URL", "ftp://rejected", 1);
    write_file(orvane_dir() / "guest_settings.json", R"({"serverUrl":"https://guest.example"})");
    EXPECT_EQ(resolve_api_base_url(), "https://guest.example") << "a rejected variable falls through";
    ::setenv("ORVANE_API_URL", "https://env.example/", 1);
    EXPECT_EQ(resolve_api_base_url(), "https://env.example");

    set_api_base_override("https://override.example");
    EXPECT_EQ(resolve_api_base_url(), "https://override.example");
    ::setenv("ORVANE_REST_URL", "https://rest.example", 1);
    // This variable affects REST calls alone, and there it wins even over the override.
    EXPECT_EQ(resolve_rest_base_url(), "https://rest.example");
    EXPECT_EQ(resolve_api_base_url(), "https://override.example") << "account calls keep their own address";
    ::setenv("ORVANE_REST_URL", "nope", 1);
    // A rejected REST address falls back to whatever the account calls resolve to, here the
    // override.
    EXPECT_EQ(resolve_rest_base_url(), "https://override.example");
    ::unsetenv("ORVANE_API_URL");
    ::unsetenv("ORVANE_REST_URL");
}

TEST_F(ServiceAddressResolution, GuestSettingsFileIsWrittenWholeAndSetAsideWhenDamaged) {
    SettingsData record;
    record.theme = "winter";
    record.serverUrl = "https://guest.example";
    ASSERT_TRUE(save_settings_file(SettingsFile::guest, record));
    EXPECT_EQ(load_settings_file(SettingsFile::guest), record);
    EXPECT_FALSE(load_settings_file(SettingsFile::cloud)) << "no file is no record";

    // The -1 does not fit an unsigned field, so the whole record is refused although its theme is
    // valid.
    write_file(orvane_dir() / "guest_settings.json", R"({"theme":"winter","maxFPS":-1})");
    EXPECT_FALSE(load_settings_file(SettingsFile::guest));
    // Moving the damaged file away frees its name, so the save below writes a new file without
    // destroying the old text.
    EXPECT_FALSE(fs::exists(orvane_dir() / "guest_settings.json"));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(orvane_dir())) {
        if (entry.path().filename().string().starts_with("guest_settings.json.corrupt-")) ++aside;
    }
    EXPECT_EQ(aside, 1) << "the damaged text is kept beside the file";
    ASSERT_TRUE(save_settings_file(SettingsFile::guest, record));
    EXPECT_EQ(load_settings_file(SettingsFile::guest), record);
}

}  // namespace
}  // namespace orvane::data::testing
