/*
 * Tests the encrypted store of exchange credentials against a temporary folder and an in-memory
 * keyring. The store turns the list into JSON, seals it with AES-256-GCM under a key kept in the
 * keyring, and writes an envelope of version, algorithm, nonce and ciphertext. The tests save a
 * list or write a file by hand, load it again, and compare the records, the logged text and what
 * is left in the folder. Other tests cover creation of the key, migration of plaintext files,
 * lookup by exchange and its aliases, and the lists of exchange names. Stores built on the same
 * folder see each other's file, but can read it only with the same key.
 */
#include "src/data/api_management.hpp"

#include "platform/crypto/crypto.hpp"
#include "tests/support/temp_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace orvane::data {
namespace {

namespace fs = std::filesystem;

// Evaluates `expr` once and reads its error only when it failed. ASSERT_TRUE returns from the
// enclosing function, so this fits only functions that return void. The do/while makes the macro a
// single statement, also after an if without braces.
#define ASSERT_OK(expr)                                      \
    do {                                                     \
        auto result_ = (expr);                               \
        ASSERT_TRUE(result_) << result_.error().to_string(); \
    } while (0)
using platform::credentials::MemoryKeyring;

// Gives the bytes unchanged. A file that cannot be opened reads as an empty string, not as an
// error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the folder first, because a test may write a file before any save has made it. The
// stream is a temporary that closes at the end of the statement, so the text is on disk before the
// next load.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// All fields are set to fixed values, including the time, so a loaded record can be compared with
// the saved one as a whole.
ExchangeCredential credential(std::string id, std::string exchange, std::string key = "key", std::string secret = "secret") {
    return ExchangeCredential{.id = std::move(id),
                              .label = "Label",
                              .exchange = std::move(exchange),
                              .api_key = std::move(key),
                              .api_secret = std::move(secret),
                              .passphrase = "",
                              .is_testnet = false,
                              .created_at = 1700000000};
}

class CredentialStoreTest : public ::testing::Test {
protected:
    // Each store made here shares the fixture's folder and keyring. It also initializes the
    // `store` member, so it may use only members declared before that one.
    ApiCredentialStore make_store() { return ApiCredentialStore({root, keyring}); }
    fs::path file() const { return root / "orvane" / "api_providers.json"; }
    // Runs `action`, returning what it logged.
    template <typename F>
    std::string logged(F&& action) {
        ::testing::internal::CaptureStdout();
        // Only one capture of stdout can be open at a time, so `action` must not call logged()
        // itself.
        action();
        return ::testing::internal::GetCapturedStdout();
    }
    // Fetches the key as the store left it in the keyring, where it is kept as base64 text. It
    // needs a save or load that has already created the key.
    std::vector<std::uint8_t> stored_key() {
        auto text = keyring->get_password("orvane", "api-credentials-key");
        return platform::crypto::base64_decode(text.value()).value();
    }
    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(root / "orvane")) out.push_back(entry.path().filename());
        // A directory is listed in no fixed order. Sorted, "api_providers.json" comes before the
        // same name with a ".corrupt-" ending, and tests rely on that when they index the result.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The order of these members matters: the folder must exist before its path is taken, and the
    // store needs both the path and the keyring.
    orvane::testing::TempFolder temp{"orvane-credentials"};
    fs::path root = temp.path();
    std::shared_ptr<MemoryKeyring> keyring = std::make_shared<MemoryKeyring>();
    ApiCredentialStore store = make_store();
};

TEST_F(CredentialStoreTest, FirstUpsertCreatesAnOwnerOnlyEnvelope) {
    // A missing file is the normal first start, so it reads as empty and logs nothing.
    std::string log = logged([&] { EXPECT_TRUE(store.load().empty()); });
    EXPECT_EQ(log, "");
    // The id, label and creation time are left out on purpose; upsert has to fill them in.
    ExchangeCredential fresh{.exchange = "okx", .api_key = "k", .api_secret = "s"};
    ASSERT_OK(store.upsert(fresh));
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"api_providers.json"}) << "no temporary file remains";
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 for the file
    // and 0700 for its folder, both for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    auto list = store.load();
    ASSERT_EQ(list.size(), 1u);
    // The form of a random UUID: the third group starts with the version digit 4 and the fourth
    // with the variant digit 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(list[0].id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(list[0].label, "OKX Account");
    EXPECT_TRUE(list[0].created_at.has_value());
    // The quotes are part of the search. A bare k may well turn up in base64 text, while the
    // quoted one would be the key in plain JSON.
    EXPECT_EQ(read_file(file()).find("\"k\""), std::string::npos) << "nothing in the clear";
}

TEST_F(CredentialStoreTest, SavedListReadsBackAndTheFileHasTheEnvelopeForm) {
    // The three records differ where writing JSON could go wrong: quotes inside a passphrase, a
    // flag that is true and a missing creation time.
    std::vector<ExchangeCredential> list = {credential("a", "binance"), credential("b", "okx"), credential("c", "bybit")};
    list[1].passphrase = "phrase \"quoted\"";
    list[1].is_testnet = true;
    list[2].created_at.reset();
    ASSERT_OK(store.save(list));
    const std::string first = read_file(file());
    EXPECT_EQ(store.load(), list);

    std::smatch match;
    // regex_match has to cover the whole file, so the field order, the indentation and the missing
    // newline at the end are all part of the form.
    ASSERT_TRUE(std::regex_match(first, match,
                                 std::regex("\\{\n  \"version\": 1,\n  \"alg\": \"AES-256-GCM\",\n"
                                            "  \"nonce\": \"([A-Za-z0-9+/=]{16})\",\n"
                                            "  \"ciphertext\": \"([A-Za-z0-9+/=]+)\"\n\\}")))
        << first;
    // Twelve bytes of nonce become exactly 16 base64 characters without padding, which is the
    // length the pattern above asks for.
    EXPECT_EQ(platform::crypto::base64_decode(match[1].str())->size(), 12u);
    const auto sealed = platform::crypto::base64_decode(match[2].str()).value();
    const std::string nonce_text = match[1].str();
    auto nonce = platform::crypto::base64_decode(nonce_text).value();
    // Opens the payload without the store, so the key, the nonce and the associated-data label are
    // each checked as part of the format.
    auto plain =
        platform::crypto::aes256gcm_open(stored_key(), nonce, sealed, platform::crypto::as_bytes("orvane/api-credentials/"));
    ASSERT_TRUE(plain);
    const std::string compact(plain->begin(), plain->end());
    // AES-GCM keeps the length of the plaintext, and the 16 further bytes are its authentication
    // tag.
    EXPECT_EQ(sealed.size(), compact.size() + 16);
    // Both sides are cut to 150 characters, which covers the whole first record and the first few
    // characters of the second. This fixes the field order and the absence of spaces.
    EXPECT_EQ(compact.substr(0, 150),
              std::string(R"([{"id":"a","label":"Label","exchange":"binance","api_key":"key","api_secret":"secret",)"
                          R"("passphrase":"","is_testnet":false,"created_at":1700000000},{"id":"b")")
                  .substr(0, 150));
    // A missing creation time is written as null and not left out. The closing brace shows that it
    // is the last field of its record.
    EXPECT_NE(compact.find(R"("created_at":null})"), std::string::npos);

    ASSERT_OK(store.save(list));
    EXPECT_NE(read_file(file()), first) << "a new nonce on every save";
    EXPECT_EQ(store.load(), list);
}

TEST_F(CredentialStoreTest, FilesThatDoNotOpenReadAsEmptyAndSayWhy) {
    ASSERT_OK(store.save({credential("a", "binance")}));
    const std::string good = read_file(file());
    auto envelope = Envelope::check(good).value();
    const auto key = stored_key();

    // Swaps one character for another valid base64 character. The text still decodes to the same
    // length, so the failure has to come from authentication and not from decoding.
    auto flip = [](std::string text) {
        text[2] = text[2] == 'A' ? 'B' : 'A';
        return text;
    };
    // Writes the fields on one line and not in the layout that save uses. The altered envelopes
    // still get as far as decryption, so the layout is not what decides.
    auto with = [&](const Envelope& e) {
        return fmt::format("{{\"version\": {}, \"alg\": \"{}\", \"nonce\": \"{}\", \"ciphertext\": \"{}\"}}", e.version, e.alg,
                           e.nonce, e.ciphertext);
    };
    // Seals with the correct key, so a case can change the label alone, or keep the right label
    // and give a plaintext that decrypts but is not a list.
    auto sealed_with_label = [&](std::string_view label, std::string_view plaintext = "[]") {
        std::vector<std::uint8_t> nonce(12, 3);
        auto sealed = platform::crypto::aes256gcm_seal(key, nonce, platform::crypto::as_bytes(plaintext),
                                                       platform::crypto::as_bytes(label));
        Envelope e = envelope;
        e.nonce = platform::crypto::base64_encode(nonce);
        e.ciphertext = platform::crypto::base64_encode(*sealed);
        return with(e);
    };
    const std::string tampered =
        "failed to decrypt API credentials: credential decryption failed (wrong key, or the file was tampered with)";
    const std::string unknown =
        fmt::format("API credential file {} is neither encrypted nor a recognised legacy format", file().string());
    Envelope changed_ciphertext = envelope;
    changed_ciphertext.ciphertext = flip(envelope.ciphertext);
    Envelope changed_nonce = envelope;
    changed_nonce.nonce = flip(envelope.nonce);
    Envelope version_two = envelope;
    version_two.version = 2;
    Envelope lower_alg = envelope;
    lower_alg.alg = "aes-256-gcm";
    Envelope short_nonce = envelope;
    // Eight bytes are valid base64 but not the twelve a nonce needs, so this case fails on length
    // before any decryption.
    short_nonce.nonce = platform::crypto::base64_encode(std::string(8, 'n'));
    Envelope bad_payload = envelope;
    bad_payload.ciphertext = "not*base64";

    struct Case {
        const char* name;
        std::string file;
        std::string log;
    };
    // Each case names a text that must occur in the log. A wrong version or algorithm is refused
    // before decryption and reported like a file of unknown form, while altered data is reported
    // as a decryption failure.
    const Case cases[] = {
        {"one character of the ciphertext", with(changed_ciphertext), tampered},
        {"one character of the nonce", with(changed_nonce), tampered},
        {"another associated-data label", sealed_with_label("another label of 23 b."), tampered},
        {"version 2", with(version_two), unknown},
        {"algorithm in lower case", with(lower_alg), unknown},
        {"short nonce", with(short_nonce), "failed to decrypt API credentials: encrypted credential nonce has the wrong length"},
        {"payload not base64", with(bad_payload),
         "failed to decrypt API credentials: encrypted credential payload is not valid base64: "},
        {"plaintext of the envelope is no list", sealed_with_label("orvane/api-credentials/", "{}"),
         "decrypted API credentials are malformed: "},
        {"not JSON", "garbage", unknown},
    };
    for (const auto& c : cases) {
        write_file(file(), c.file);
        // Starts with a record in the list, so an empty result can only come from load.
        std::vector<ExchangeCredential> list{credential("x", "x")};
        std::string log = logged([&] { list = store.load(); });
        EXPECT_TRUE(list.empty()) << c.name;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << "\n" << log;
        EXPECT_FALSE(fs::exists(file())) << c.name << ": kept aside, not left for the next save to replace";
        const auto entries = folder_entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        // The file set aside has the same bytes as before, so nothing is lost by moving it.
        EXPECT_EQ(read_file(root / "orvane" / entries[0]), c.file) << c.name;
        // Removes the file set aside, so that the next case again counts exactly one entry.
        fs::remove(root / "orvane" / entries[0]);
    }

    // Without the key the file may be sound: it stays where it is.
    write_file(file(), good);
    keyring->set_unavailable(true);
    // A new store is needed here, since the fixture's store already holds the key from its first
    // save and would not ask the keyring again.
    ApiCredentialStore keyless({root, keyring});
    EXPECT_TRUE(keyless.load().empty());
    EXPECT_EQ(read_file(file()), good);
}

TEST_F(CredentialStoreTest, AnUnreadableFileIsSetAsideBeforeTheNextSave) {
    write_file(file(), "{ not json");
    std::string log = logged([&] { EXPECT_TRUE(store.load().empty()); });
    EXPECT_NE(log.find("could not be read"), std::string::npos) << log;
    ASSERT_OK(store.upsert(credential("n", "okx")));
    auto entries = folder_entries();
    // The save creates a new file next to the one set aside, so the folder holds both and the old
    // bytes survive.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "api_providers.json");
    EXPECT_TRUE(std::regex_match(entries[1].string(), std::regex(R"(api_providers\.json\.corrupt-\d+)")));
    EXPECT_EQ(read_file(root / "orvane" / entries[1]), "{ not json");
    ASSERT_EQ(store.load().size(), 1u);
}

TEST_F(CredentialStoreTest, LegacyPlaintextFilesAreMigrated) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<ExchangeCredential> expected;
    };
    // A missing id is built from the lower-case exchange and the position counted from 1, as in
    // "binance-1". For the provider form the exchange comes from base_url, or from the name if
    // that is empty: "Main" gives "main-1", while the second record gives "okx-2" and the label
    // "OKX Key".
    const Case cases[] = {
        {"credential array with the required keys only",
         R"([{"exchange":"binance","api_key":"k","api_secret":"s","unknown":1}])",
         {{"binance-1", "BINANCE Account", "binance", "k", "s", "", false, std::nullopt}}},
        {"empty array", "[]", {}},
        {"providers",
         R"([{"name":"Main","kind":"x","base_url":"","api_key":"k1","api_secret":"s1"},)"
         R"({"name":"","kind":"y","base_url":"okx","api_key":"k2","api_secret":"s2","passphrase":"p"}])",
         {{"main-1", "Main", "main", "k1", "s1", "", false, std::nullopt},
          {"okx-2", "OKX Key", "okx", "k2", "s2", "p", false, std::nullopt}}},
    };
    for (const auto& c : cases) {
        write_file(file(), c.file);
        std::vector<ExchangeCredential> list;
        std::string log = logged([&] { list = store.load(); });
        EXPECT_EQ(list, c.expected) << c.name;
        EXPECT_NE(log.find("migrating plaintext API credentials to encrypted storage"), std::string::npos) << c.name;
        EXPECT_TRUE(Envelope::check(read_file(file()))) << c.name << ": rewritten as an envelope";
        // This second load reads the envelope and must give the same list, so the migration has
        // kept the ids and labels it filled in.
        EXPECT_EQ(store.load(), c.expected) << c.name;
    }

    // A record without an exchange does not pass as the legacy form, so this file is reported as
    // unknown and not migrated.
    write_file(file(), R"([{"exchange":"","api_key":"k","api_secret":"s"}])");
    std::string log = logged([&] { EXPECT_TRUE(store.load().empty()); });
    EXPECT_NE(log.find("is neither encrypted nor a recognised legacy format"), std::string::npos) << log;
}

TEST_F(CredentialStoreTest, FailedMigrationKeepsThePlaintextAndStillAnswers) {
    keyring->set_unavailable(true);
    const std::string legacy = R"([{"exchange":"okx","api_key":"k","api_secret":"s"}])";
    write_file(file(), legacy);
    std::vector<ExchangeCredential> list;
    std::string log = logged([&] { list = store.load(); });
    EXPECT_EQ(list.size(), 1u);
    EXPECT_NE(log.find("failed to encrypt migrated API credentials: OS keyring is unavailable; cannot access the "
                       "credential key: no credential manager is running"),
              std::string::npos)
        << log;
    // The plaintext file is still the only copy on disk, so it must not be touched until an
    // envelope can be written.
    EXPECT_EQ(read_file(file()), legacy);
}

TEST_F(CredentialStoreTest, FilledDefaultsAreNotWrittenBackUntilASave) {
    // An id of blanks counts as missing. save stores the record as given, and the gaps are filled
    // only when it is loaded.
    ExchangeCredential unnamed = credential("  ", "Binance");
    unnamed.label = "";
    ASSERT_OK(store.save({credential("a", "okx"), unnamed}));
    const std::string before = read_file(file());
    auto list = store.load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].id, "binance-2");
    EXPECT_EQ(list[1].label, "BINANCE Account");
    // The filled id depends on the exchange and the position alone, so it is the same on each load
    // as long as the list keeps its order.
    EXPECT_EQ(store.load(), list);
    EXPECT_EQ(read_file(file()), before);
    // The stored record still has a blank id, so upsert has to match it by its filled id.
    // Otherwise the list would grow to three records.
    ASSERT_OK(store.upsert(list[1]));
    EXPECT_EQ(store.load(), list) << "the filled id now stored, in place";
}

TEST_F(CredentialStoreTest, UpsertAndDelete) {
    ASSERT_OK(store.save({credential("a", "okx"), credential("b", "okx"), credential("c", "okx")}));
    ExchangeCredential replacement = credential("c", "bybit");
    // The id "c" exists, so the whole record is replaced at its old place, index 2, even though
    // the exchange differs.
    ASSERT_OK(store.upsert(replacement));
    // An id of white space matches no record. It gets a new UUID of 32 hex digits and four
    // hyphens, 36 characters, and goes to the end.
    ExchangeCredential blank_id = credential(" \t", "kucoin");
    ASSERT_OK(store.upsert(blank_id));
    auto list = store.load();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2], replacement);
    EXPECT_EQ(list[3].id.size(), 36u);

    const std::string before = read_file(file());
    // Ids are compared with regard to case, so "A" does not delete "a". Deleting an unknown id
    // succeeds, and the file changes only because the same list is sealed again.
    ASSERT_OK(store.delete_credential("A"));
    EXPECT_NE(read_file(file()), before) << "rewritten even when nothing matched";
    EXPECT_EQ(store.load(), list);
    ASSERT_OK(store.delete_credential("a"));
    EXPECT_EQ(store.load().size(), 3u);
    EXPECT_EQ(store.load().front().id, "b");
}

TEST_F(CredentialStoreTest, LookupsByExchangeAndAliasGroup) {
    // The list holds both exact names and aliases of them, so the lookups can show which kind
    // wins.
    ASSERT_TRUE(store.save({credential("1", "BinanceUSDM"), credential("2", "binance"), credential("3", "Okex"),
                            credential("4", "okx"), credential("5", "binancecoinm")}));
    auto ids = [](const std::vector<ExchangeCredential>& list) {
        std::string out;
        for (const auto& c : list) out += c.id;
        return out;
    };
    // Case and surrounding blanks are ignored. An exact match leaves the aliases out: records 2
    // and 5 belong to the same group but are not returned.
    EXPECT_EQ(ids(store.for_exchange("binanceUSDM")), "1");
    EXPECT_EQ(ids(store.for_exchange(" okx ")), "4");
    EXPECT_EQ(ids(store.for_exchange("okex")), "3");
    EXPECT_EQ(ids(store.for_exchange("kraken")), "");
    EXPECT_EQ(store.find_for_exchange("  OKX")->id, "4");
    EXPECT_EQ(store.find_for_exchange("3")->id, "3") << "a record id is a key too";
    // "binanceus" is a group of its own, so the other Binance records do not answer for it.
    EXPECT_FALSE(store.find_for_exchange("binanceus"));
    EXPECT_FALSE(store.find_for_exchange("kucoin"));

    ASSERT_OK(store.save({credential("1", "BinanceUSDM"), credential("2", "binance"), credential("9", "okx")}));
    // The first match in stored order is returned and not the first in alias order. The group
    // starts with "binance", which is record 2, yet record 1 is found.
    EXPECT_EQ(store.find_for_exchange("binancecoinm")->id, "1") << "falls back to the alias group";
    EXPECT_EQ(ids(store.for_exchange("binancecoinm")), "12");
    EXPECT_EQ(store.find_for_exchange(" okex ")->id, "9");
}

TEST_F(CredentialStoreTest, KeyringEntryStates) {
    // No entry: the first use creates one; an existing envelope sealed under another key then
    // fails to open until a save replaces it.
    auto other = std::make_shared<MemoryKeyring>();
    // Seals the file under a key that lives only in `other`. The fixture's own keyring is still
    // empty when its store loads the same file.
    ApiCredentialStore first({root, other});
    ASSERT_OK(first.save({credential("a", "okx")}));
    std::string log = logged([&] { EXPECT_TRUE(store.load().empty()); });
    EXPECT_NE(log.find("credential decryption failed (wrong key, or the file was tampered with)"), std::string::npos);
    EXPECT_EQ(stored_key().size(), 32u) << "a new key was stored";

    struct Case {
        const char* name;
        std::function<void(MemoryKeyring&)> prepare;
        std::string error;
    };
    // The first four cases break creating or decoding the key and the last one breaks reading it.
    // Each must give its own message, so a user can tell a missing keyring from a damaged key.
    const Case cases[] = {
        {"unavailable", [](MemoryKeyring& k) { k.set_unavailable(true); },
         "OS keyring is unavailable; cannot access the credential key"},
        {"not base64", [](MemoryKeyring& k) { (void)k.set_password("orvane", "api-credentials-key", "%%%"); },
         "credential key in the OS keyring is corrupt"},
        {"16 bytes",
         [](MemoryKeyring& k) {
             (void)k.set_password("orvane", "api-credentials-key", platform::crypto::base64_encode(std::string(16, 'k')));
         },
         "credential key in the OS keyring has the wrong length"},
        {"store fails", [](MemoryKeyring& k) { k.set_write_fails(true); },
         "failed to store the credential key in the OS keyring"},
        {"read fails", [](MemoryKeyring& k) { k.set_read_fails(true); },
         "failed to read the credential key from the OS keyring: the credential manager refused the read"},
    };
    for (const auto& c : cases) {
        // Each case has its own keyring and store, which hide the fixture's. A key remembered from
        // an earlier success would otherwise mask the failure.
        auto keyring = std::make_shared<MemoryKeyring>();
        c.prepare(*keyring);
        ApiCredentialStore store({root, keyring});
        const std::string before = read_file(file());
        auto saved = store.upsert(credential("z", "okx"));
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error().message, c.error) << c.name;
        EXPECT_EQ(read_file(file()), before) << c.name << ": file unchanged";
        const int calls = keyring->calls();
        EXPECT_FALSE(store.upsert(credential("z", "okx")));
        // The second attempt has to reach the keyring again, so a store can recover once the
        // keyring works, without being created anew.
        EXPECT_GT(keyring->calls(), calls) << c.name << ": failures are not cached";
    }
}

TEST_F(CredentialStoreTest, TheKeyIsAskedForOncePerStore) {
    // Even an empty list is sealed, so this save is enough to make the store obtain its key.
    ASSERT_OK(store.save({}));
    const int calls = keyring->calls();
    for (int i = 0; i < 3; ++i) store.load();
    EXPECT_EQ(keyring->calls(), calls);
}

TEST(CredentialKeyTest, ConcurrentFirstUsesCreateOneKey) {
    auto keyring = std::make_shared<MemoryKeyring>();
    CredentialKey key(keyring);
    // Sized before the threads start, so the references they hold stay valid. Each thread writes
    // only its own slot, which needs no lock.
    std::vector<CredentialKeyBytes> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&key, &slot] { slot = key.load_or_create().value(); });
    }
    // The slots may be read only after all threads have been joined.
    for (auto& thread : threads) thread.join();
    for (const auto& k : seen) EXPECT_EQ(k, seen.front());
    // The whole step of reading, creating and storing has to run for one thread at a time.
    // Otherwise several threads could find no entry, and a later write would replace a key that
    // another thread already uses.
    EXPECT_EQ(keyring->calls(), 2) << "one read that found nothing, one write";
    // Comes after the count is checked, because reads of the keyring are counted too.
    EXPECT_EQ(platform::crypto::base64_decode(keyring->get_password("orvane", "api-credentials-key").value()).value(),
              std::vector<std::uint8_t>(seen.front().begin(), seen.front().end()));
}

TEST_F(CredentialStoreTest, NoConfigurationDirectory) {
    // Without a folder there is nothing to load, which counts as empty, but a save must report the
    // failure so that the user does not take the credential as stored.
    ApiCredentialStore nowhere({std::nullopt, keyring});
    EXPECT_TRUE(nowhere.load().empty());
    EXPECT_EQ(nowhere.upsert(credential("a", "okx")).error().message, "Local configuration directory unavailable");
}

TEST(CredentialHelpers, AliasGroups) {
    using V = std::vector<std::string>;
    // The group comes in a fixed order whichever member is asked for, and the name is trimmed and
    // lowered before it is looked up.
    EXPECT_EQ(exchange_id_aliases(" BinanceCoinM "), (V{"binance", "binanceusdm", "binancecoinm"}));
    EXPECT_EQ(exchange_id_aliases("huobi"), (V{"htx", "huobi"}));
    EXPECT_EQ(exchange_id_aliases("gateio"), (V{"gate", "gateio"}));
    EXPECT_EQ(exchange_id_aliases("MXC"), (V{"mexc", "mxc"}));
    EXPECT_EQ(exchange_id_aliases("kucoinfutures"), (V{"kucoin", "kucoinfutures"}));
    // A name outside the known groups gives a group of one, in its cleaned form.
    EXPECT_EQ(exchange_id_aliases(" BinanceUS"), (V{"binanceus"}));
}

TEST(CredentialHelpers, LegacyProviders) {
    const std::vector<ApiProvider> providers = {
        {"Binance", "cex", "", "k1", "s1", ""}, {"", "cex", "okx", "k2", "s2", "p2"}, {"", "cex", "", "k3", "s3", ""}};
    auto credentials = credentials_from_legacy_providers(providers);
    ASSERT_EQ(credentials.size(), 3u);
    EXPECT_EQ(credentials[0], (ExchangeCredential{"binance-1", "Binance", "binance", "k1", "s1", "", false, {}}));
    EXPECT_EQ(credentials[1], (ExchangeCredential{"okx-2", "OKX Key", "okx", "k2", "s2", "p2", false, {}}));
    // With neither a name nor a base_url the exchange stays empty, and the id and label are built
    // around the gap. The record is kept, so the results stay in line with the input.
    EXPECT_EQ(credentials[2].exchange, "");
    EXPECT_EQ(credentials[2].id, "-3");
    EXPECT_EQ(credentials[2].label, " Key");
}

TEST(CredentialHelpers, ExchangeChoicesAndIds) {
    auto choices = supported_exchange_choices({"okx", "kraken", "binance", "binanceusdm"});
    using P = std::pair<std::string, std::string>;
    // "kraken" is not among the supported choices and is dropped. The result has its own order and
    // does not follow the input.
    EXPECT_EQ(choices, (std::vector<P>{{"binance", "BINANCE"}, {"binanceusdm", "BINANCEUSDM"}, {"okx", "OKX"}}));

    ExchangeIdSources no_session{.has_stored_session = [] { return false; }};
    // Without a stored session the loaded catalogue is not used, and the built-in list answers
    // instead.
    auto builtin = supported_exchange_ids(no_session);
    ASSERT_EQ(builtin.size(), 105u);
    EXPECT_TRUE(std::is_sorted(builtin.begin(), builtin.end()));
    EXPECT_EQ(builtin.front(), "alpaca");
    EXPECT_EQ(supported_exchange_ids(), builtin) << "no session service installed";

    ExchangeIdSources catalogue{
        .has_stored_session = [] { return true; },
        .loaded_exchanges =
            [] {
                return std::optional<std::vector<std::string>>({" OKX", "okx", "Binance", " "});
            },
        .exchanges = [] { return std::vector<std::string>{"kraken"}; },
    };
    // The loaded names are trimmed, lowered, freed of blanks and duplicates, and sorted, so four
    // entries become two. "kraken" is absent because the second source is not used when the first
    // has an answer.
    EXPECT_EQ(supported_exchange_ids(catalogue), (std::vector<std::string>{"binance", "okx"}));
    // An empty optional means that nothing has been loaded yet, and only then is the `exchanges`
    // source used.
    catalogue.loaded_exchanges = [] { return std::optional<std::vector<std::string>>(); };
    EXPECT_EQ(supported_exchange_ids(catalogue), (std::vector<std::string>{"kraken"}));
}

}  // namespace
}  // namespace orvane::data
