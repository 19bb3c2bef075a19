/*
 * Tests a secret store that keeps named binary values in its own file, apart from the user
 * defaults file, and keeps that file readable by its owner only. Each test runs in a fresh sandbox
 * and uses the secrets file in its library folder, where the shared store also writes. The tests
 * also check that a file that cannot be parsed is renamed aside with its bytes intact. A path that
 * cannot be written keeps values in memory and leaves whatever is at that path untouched.
 */
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

using platform::SecretStore;

namespace {

using netphone::test::readFileBytes;

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    // Keeps the permission, setuid, setgid and sticky bits, and returns 0 when stat fails.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class SecretStoreTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox;
    std::filesystem::path file = platform::Sandbox::current().library() / "secrets";
};

}  // namespace

TEST_F(SecretStoreTest, SecretsPersistInAnOwnerOnlyFile) {
    const mode_t oldMask = ::umask(0);  // a careless umask must not widen the file
    {
        SecretStore store(file);
        EXPECT_FALSE(store.get("password"));
        // Five bytes, including a NUL and 0xff, so the store must keep exact lengths and raw
        // bytes.
        ASSERT_TRUE(store.set("password", std::string("p\0ss\xff", 5)));
        EXPECT_EQ(modeOf(file), 0600u);
        ::chmod(file.c_str(), 0644);
        ASSERT_TRUE(store.set("sipKey", "k"));
        EXPECT_EQ(modeOf(file), 0600u);  // every write puts the mode back
        ASSERT_TRUE(store.remove("sipKey"));
        EXPECT_EQ(modeOf(file), 0600u);
    }
    ::umask(oldMask);
    ::chmod(file.c_str(), 0644);
    SecretStore restarted(file);
    EXPECT_EQ(modeOf(file), 0600u);  // and so does loading
    EXPECT_EQ(restarted.get("password"), std::string("p\0ss\xff", 5));
    EXPECT_FALSE(restarted.get("sipKey"));
}

TEST_F(SecretStoreTest, SecretsNeverReachTheDefaultsFile) {
    const std::string secret = "Zq-7f3e9a1c-unlikely";
    ASSERT_TRUE(SecretStore::shared().set("password", secret));
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject("account", "13800138000");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFileBytes(defaults.file()).find(secret), std::string::npos);
    EXPECT_NE(readFileBytes(file).find(secret), std::string::npos);

    // Dropping the shared instance makes the next get load the secret back from the file.
    SecretStore::resetShared();
    EXPECT_EQ(SecretStore::shared().get("password"), secret);
}

TEST_F(SecretStoreTest, DamagedFileIsSetAsideNotOverwritten) {
    std::ofstream(file, std::ios::binary) << "damaged";
    SecretStore store(file);
    EXPECT_FALSE(store.get("password"));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        // The damaged file keeps its bytes under a name that starts with secrets.corrupt- instead
        // of being deleted.
        if (entry.path().filename().string().rfind("secrets.corrupt-", 0) == 0) {
            found = true;
            EXPECT_EQ(readFileBytes(entry.path()), "damaged");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(store.set("password", "new"));
}

TEST_F(SecretStoreTest, UnreadableFileIsNeverReplaced) {
    // A directory sits where the file should be, so the store cannot write its file there.
    std::filesystem::create_directory(file);
    SecretStore store(file);
    EXPECT_FALSE(store.set("password", "x"));
    EXPECT_EQ(store.get("password"), "x");  // kept in memory for this run
    EXPECT_TRUE(std::filesystem::is_directory(file));
}
