/*
 * Checks which error kind a keyring reports when no service answers, when an entry is absent and
 * when a fault is switched on.
 */
#include "platform/credentials/credentials.hpp"
#include "tests/support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform::credentials {
namespace {

using orvane::testing::ScopedEnv;


TEST(SecretServiceKeyring, WithoutASessionBusNobodyAnswers) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // Changed as well as the address, because D-Bus clients can also look for the session bus
    // socket in the runtime folder.
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent-orvane-runtime");
    auto keyring = system_keyring();
    auto read = keyring->get_password("orvane", "api-credentials-key");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ErrorKind::unavailable);
    auto write = keyring->set_password("orvane", "api-credentials-key", "x");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, ErrorKind::unavailable);
}

TEST(MemoryKeyring, EntriesAndFaults) {
    MemoryKeyring keyring;
    EXPECT_EQ(keyring.get_password("s", "a").error().kind, ErrorKind::no_entry);
    ASSERT_TRUE(keyring.set_password("s", "a", "secret"));
    EXPECT_EQ(keyring.get_password("s", "a").value(), "secret");
    EXPECT_EQ(keyring.get_password("s", "b").error().kind, ErrorKind::no_entry);
    keyring.set_read_fails(true);
    EXPECT_EQ(keyring.get_password("s", "a").error().kind, ErrorKind::failure);
    keyring.set_unavailable(true);
    // The read fault is still on here, yet the answer is `unavailable`.
    EXPECT_EQ(keyring.delete_password("s", "a").error().kind, ErrorKind::unavailable);
    keyring.set_unavailable(false);
    // The read fault stops reads only, so the deletion succeeds; a second one finds no entry.
    ASSERT_TRUE(keyring.delete_password("s", "a"));
    EXPECT_EQ(keyring.delete_password("s", "a").error().kind, ErrorKind::no_entry);
}

}  // namespace
}  // namespace platform::credentials
