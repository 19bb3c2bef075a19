/*
 * Tests that UserFolder turns only plain user ids into folders under the sandbox's documents
 * folder. The cases accept ASCII letters, digits, underscore and hyphen, up to 64 characters. They
 * refuse empty ids, dot names, separators, spaces, non-ASCII text and an embedded NUL. A refused
 * id yields no folder and creates nothing. ensureForCurrentUser applies the same rule to the id
 * stored under setting_key::zqid.
 */
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/UserFolder.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UserFolderTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox;
};

TEST_F(UserFolderTest, OnlyPlainNamesBecomeFolders) {
    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"10001", true},
        {"user_name-01", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"..", false},
        {".", false},
        {"../x", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {"a b", false},
        {"用户", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserFolder::isValidUserId(c.id), c.valid) << c.id;
        // ensureForUser is called for every case, including invalid ones, so the directory scan
        // below can show that the refused ids created nothing.
        const auto folder = UserFolder::ensureForUser(c.id);
        EXPECT_EQ(folder.has_value(), c.valid) << c.id;
        if (folder) {
            EXPECT_EQ(*folder, platform::Sandbox::current().documents() / c.id);
            EXPECT_TRUE(std::filesystem::is_directory(*folder));
        }
    }
    // Nothing was made outside the documents folder or beside the user folders.
    std::size_t entries = 0;
    // Every entry in the documents folder must itself be a valid id, so no odd name was created
    // there.
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::Sandbox::current().documents())) {
        EXPECT_TRUE(UserFolder::isValidUserId(entry.path().filename().string()));
        ++entries;
    }
    // Exactly three cases are valid and their names differ, so three folders. This count holds
    // only if the documents folder starts empty.
    EXPECT_EQ(entries, 3u);
    // This checks the sandbox root for an "x" that "../x" could have produced if it had been
    // accepted.
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::current().root() / "x"));
}

TEST_F(UserFolderTest, FollowsTheStoredUserId) {
    // No id is stored yet, so there is no folder.
    EXPECT_FALSE(UserFolder::ensureForCurrentUser());
    CommonFunc::SetLocalDataString("77", setting_key::zqid);
    EXPECT_EQ(UserFolder::ensureForCurrentUser(), platform::Sandbox::current().documents() / "77");
    // A stored id containing a separator is refused in the same way as one passed in directly.
    CommonFunc::SetLocalDataString("a/b", setting_key::zqid);
    EXPECT_FALSE(UserFolder::ensureForCurrentUser());
}

}  // namespace
