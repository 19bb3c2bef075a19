// Setting a damaged store aside takes its journal files along: a fresh store beside them
// would replay them, and the kept copy without them would not be the store as it was.
#include "platform/foundation/DamagedDatabase.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using netphone::test::readFileBytes;
using netphone::test::writeFileBytes;

TEST(DamagedDatabaseTest, TheJournalFilesFollowTheDamagedFileAside) {
    struct Case {
        const char* what;
        std::vector<std::string> sidecars;
    };
    const Case cases[] = {
        {"write-ahead log and its index", {"-wal", "-shm"}},
        {"rollback journal", {"-journal"}},
        {"all three", {"-wal", "-shm", "-journal"}},
        {"none", {}},
    };
    const std::vector<std::string> all{"-wal", "-shm", "-journal"};
    netphone::test::TestSandbox sandbox;
    for (const auto& [what, sidecars] : cases) {
        SCOPED_TRACE(what);
        const auto folder = sandbox.root() / what;
        std::filesystem::create_directories(folder);
        const auto file = folder / "store.sqlite3";
        writeFileBytes(file, "damaged content");
        for (const auto& suffix : sidecars) writeFileBytes(file.string() + suffix, "journal" + suffix);

        std::vector<std::string> lines;
        platform::Logger::shared().setSink(
            [&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
        const auto kept = platform::DamagedDatabase::setAside("Test", file, "file is not a database");
        platform::Logger::shared().setSink(nullptr);

        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(readFileBytes(*kept), "damaged content");
        EXPECT_FALSE(std::filesystem::exists(file));
        for (const auto& suffix : all) {
            const bool had = std::find(sidecars.begin(), sidecars.end(), suffix) != sidecars.end();
            EXPECT_FALSE(std::filesystem::exists(file.string() + suffix)) << suffix << " stayed behind";
            EXPECT_EQ(std::filesystem::exists(kept->string() + suffix), had) << suffix;
            if (had) EXPECT_EQ(readFileBytes(kept->string() + suffix), "journal" + suffix);
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file.string() + " is damaged (file is not a database); moved to " +
                                kept->string()),
                  std::string::npos)
            << lines[0];
    }
}

}  // namespace
