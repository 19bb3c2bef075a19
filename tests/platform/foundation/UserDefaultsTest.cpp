/*
 * Tests a file-backed key/value store, UserDefaults, by setting values, calling synchronize to
 * write them, and opening a fresh instance on the same path to see what was kept. Each test gets
 * its own TestSandbox folder and a file path inside it from the fixture. LogCapture redirects the
 * shared Logger so a test can check what was reported and how often. The cases cover a round trip
 * of every Value kind, removal, concurrent writers, damaged and unreadable files, writes that fail
 * under a read-only folder or a file-size limit, the sandbox-bound standard store, reload, and
 * removal of leftover temporary files.
 */
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::UserDefaults;
using platform::Value;

namespace {

using netphone::test::readFileBytes;
using netphone::test::writeFileBytes;

// Copies archive bytes into a std::string so they can be written with writeFileBytes and compared
// with readFileBytes, which these tests handle as strings.
std::string asString(const Value::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Collects log lines for the test's lifetime.
struct LogCapture {
    // Every line the sink received, in arrival order; tests compare its size to count how many
    // times something was logged.
    std::vector<std::string> lines;
    // The installed lambda captures this, so the capture object must stay alive for as long as its
    // sink is installed on the shared logger.
    LogCapture() {
        platform::Logger::shared().setSink(
            [this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    // Passes nullptr to setSink when the capture ends, because the installed lambda refers to this
    // object.
    ~LogCapture() { platform::Logger::shared().setSink(nullptr); }
    // True if any captured line contains text as a substring; tests use it with file paths and
    // fixed phrases.
    bool mentions(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// The fixture gives each test its own sandbox, and file sits directly in its root, so set-aside
// and temporary files appear as siblings in the same folder.
class UserDefaultsTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox;
    // sandbox is declared before file, so sandbox.root() is valid when this initializer runs.
    std::filesystem::path file = sandbox.root() / "test.defaults";
};

// Built once as a function-local static, with one entry per kind plus edge values: the smallest
// long long, a double with no fraction, non-ASCII and empty text, bytes that include 0 and 255,
// empty nested containers, and bytes that are themselves an archive.
const Value::Dictionary& everyKind() {
    static const Value::Dictionary values{
        {"flag", true},
        {"off", false},
        {"count", 42},
        {"big", std::numeric_limits<long long>::min()},
        {"ratio", 0.5},
        {"whole double", 3.0},
        {"name", "号码 number"},
        {"empty", ""},
        {"data", Value::Bytes{0, 1, 254, 255}},
        {"list", Value::Array{1, "two", 3.0, Value::Bytes{}, Value::Array{}}},
        {"record", Value::Dictionary{{"payCodeStr", "3"}, {"nested", Value::Dictionary{}}}},
        {"archived", Value(Value::Dictionary{{"moneyStr", "10.5"}}).archive()},
    };
    return values;
}

}  // namespace

// The inner scope destroys the first instance before a second one reads the file back.
TEST_F(UserDefaultsTest, EveryKindSurvivesARestart) {
    {
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.loadStatus(), UserDefaults::LoadStatus::New);
        for (const auto& [key, value] : everyKind()) defaults.setObject(key, value);
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults restarted(file);
    EXPECT_EQ(restarted.loadStatus(), UserDefaults::LoadStatus::Loaded);
    // An equal key count shows that nothing extra was written.
    EXPECT_EQ(restarted.keys().size(), everyKind().size());
    for (const auto& [key, value] : everyKind()) {
        EXPECT_EQ(restarted.objectForKey(key), value) << key;
        // Kind is checked separately as well, so a whole double such as 3.0 must not come back as
        // an integer.
        EXPECT_EQ(restarted.objectForKey(key).kind(), value.kind()) << key;
    }
}

// Covers both ways of deleting a key, setting a null Value and removeObject. Each must drop the
// key from memory and, after synchronize, from the file.
TEST_F(UserDefaultsTest, NullValueRemovesTheEntry) {
    UserDefaults defaults(file);
    defaults.setObject("kept", 1);
    defaults.setObject("gone", "x");
    defaults.setObject("removed", "y");
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject("gone", Value());
    defaults.removeObject("removed");
    EXPECT_TRUE(defaults.objectForKey("gone").isNull());
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults restarted(file);
    EXPECT_EQ(restarted.keys(), std::vector<std::string>{"kept"});
}

// 8 threads each write 200 keys of their own, which makes 1600 distinct keys. Each thread
// synchronizes at i = 0, 40, 80, 120 and 160, and again at the end. Between writes it reads t0-0,
// which may not exist yet.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kKeysEach = 200;
    UserDefaults defaults(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&defaults, t] {
            for (int i = 0; i < kKeysEach; ++i) {
                defaults.setObject("t" + std::to_string(t) + "-" + std::to_string(i), t * 1000 + i);
                if (i % 40 == 0) {
                    EXPECT_TRUE(defaults.synchronize());
                }
                (void)defaults.objectForKey("t0-0");
            }
            EXPECT_TRUE(defaults.synchronize());
        });
    }
    for (auto& writer : writers) writer.join();

    // Every thread synchronised after its last write, so the file holds everything.
    UserDefaults restarted(file);
    // 8 × 200 = 1600 keys must all be present after the restart.
    ASSERT_EQ(restarted.keys().size(), std::size_t(kThreads * kKeysEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeysEach; ++i) {
            EXPECT_EQ(restarted.objectForKey("t" + std::to_string(t) + "-" + std::to_string(i)),
                      Value(t * 1000 + i));
        }
    }
}

TEST_F(UserDefaultsTest, DamagedFileIsSetAsideIntactAndReported) {
    // A valid archive of a two-entry dictionary; the torn case below cuts its last 3 bytes off.
    const auto valid = asString(Value(Value::Dictionary{{"a", 1}, {"b", "two"}}).archive());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"torn", valid.substr(0, valid.size() - 3)},
        {"garbage", "this is not a defaults file"},
        {"empty", ""},
        {"no dictionary", asString(Value(Value::Array{1, 2}).archive())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(file, c.bytes);
        // Created inside the loop so that mentions sees only the lines logged by this case's load.
        LogCapture log;
        UserDefaults defaults(file);
        EXPECT_EQ(defaults.loadStatus(), UserDefaults::LoadStatus::CorruptSetAside);
        const auto aside = defaults.setAsidePath();
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(aside.parent_path(), file.parent_path());
        // rfind with position 0 only matches at the start, so this checks the name begins with the
        // file name plus .corrupt-.
        EXPECT_EQ(aside.filename().string().rfind("test.defaults.corrupt-", 0), 0u);
        EXPECT_EQ(readFileBytes(aside), c.bytes);
        // The damaged file was moved away, not copied, so the original path is free for new
        // writes.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(log.mentions(aside.string()));

        // The store carries on with new settings; the damaged bytes stay untouched.
        defaults.setObject("after", 1);
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(readFileBytes(aside), c.bytes);
        // A temporary instance reads the file back, which shows the new write landed at the
        // original path.
        EXPECT_EQ(UserDefaults(file).objectForKey("after"), Value(1));
        std::filesystem::remove(aside);
    }
}

// Two damaged loads made back to back must get different set-aside names, so the second move never
// overwrites the first file.
TEST_F(UserDefaultsTest, SecondDamagedFileGetsItsOwnSetAsideName) {
    writeFileBytes(file, "first");
    const auto first = UserDefaults(file).setAsidePath();
    writeFileBytes(file, "second");
    const auto second = UserDefaults(file).setAsidePath();
    EXPECT_NE(first, second);
    EXPECT_EQ(readFileBytes(first), "first");
    EXPECT_EQ(readFileBytes(second), "second");
}

TEST_F(UserDefaultsTest, UnreadableFileIsNeverReplaced) {
    std::filesystem::create_directory(file);  // exists, but cannot be read as a file
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.loadStatus(), UserDefaults::LoadStatus::Unreadable);
    defaults.setObject("a", 1);
    // With a load status of Unreadable, synchronize must report failure rather than replace what
    // is at the path.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(UserDefaultsTest, FailedSynchronizeReportsFalseAndKeepsTheOldFile) {
    UserDefaults defaults(file);
    defaults.setObject("version", 1);
    ASSERT_TRUE(defaults.synchronize());
    // Snapshot of the good file, compared after each failed write.
    const auto before = readFileBytes(file);
    defaults.setObject("version", 2);
    // The 8192-byte padding makes the new content larger than before.size(). Under the file-size
    // limit below, which equals the old size, the write cannot fit.
    defaults.setObject("padding", std::string(8192, 'x'));

    struct Failure {
        const char* name;
        std::function<bool()> apply;  // false: cannot be arranged here
        std::function<void()> undo;
    };
    const auto folder = file.parent_path();
    rlimit oldLimit{};
    // The current limit is saved so the disk-full undo can restore it.
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const Failure failures[] = {
        {"read-only folder",
         [&] {
             ::chmod(folder.c_str(), 0500);
             return ::access(folder.c_str(), W_OK) != 0;  // root writes anyway
         },
         [&] { ::chmod(folder.c_str(), 0700); }},
        {"disk full",
         [&] {
             // Going past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default.
             // Ignoring it makes the oversized write fail with an error instead.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = oldLimit;
             small.rlim_cur = before.size();
             return setrlimit(RLIMIT_FSIZE, &small) == 0;
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &oldLimit);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        const bool arranged = failure.apply();
        // synchronize only runs when the failure could be set up; otherwise written is never
        // checked.
        const bool written = arranged ? defaults.synchronize() : false;
        // The undo runs before the checks, even if apply failed, so the checks read the file under
        // normal permissions and limits.
        failure.undo();
        if (!arranged) continue;
        EXPECT_FALSE(written);
        EXPECT_EQ(readFileBytes(file), before);
        EXPECT_EQ(UserDefaults(file).objectForKey("version"), Value(1));
        // A failed write must not leave a temporary file, one with .tmp- in its name, in the
        // folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    // With the conditions lifted, the same pending changes (version 2 and the padding) now write
    // out.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file).objectForKey("version"), Value(2));
}

TEST_F(UserDefaultsTest, StandardStoreFollowsTheSandbox) {
    const auto first = sandbox.root() / "first";
    const auto second = sandbox.root() / "second";
    // The standard store must follow the sandbox root after each resetStandard. Its file lives
    // under Library/Preferences in that root.
    platform::Sandbox::useRoot(first);
    UserDefaults::resetStandard();
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(standard.file(), first / "Library" / "Preferences" / "standard.defaults");
    standard.setObject("where", "first");
    ASSERT_TRUE(standard.synchronize());

    platform::Sandbox::useRoot(second);
    UserDefaults::resetStandard();
    // Switching to the second root is expected to create its Documents folder.
    EXPECT_TRUE(std::filesystem::is_directory(second / "Documents"));
    // The second root has no stored file, so "where" is unset there.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("where").isNull());

    platform::Sandbox::useRoot(first);
    UserDefaults::resetStandard();
    EXPECT_EQ(&UserDefaults::standard(), &standard);  // kept references stay valid
    // Back on the first root, the shared object shows the value that was synchronized there
    // earlier.
    EXPECT_EQ(standard.objectForKey("where"), Value("first"));
}

TEST_F(UserDefaultsTest, ReloadDropsUnsynchronisedChanges) {
    UserDefaults defaults(file);
    defaults.setObject("a", 1);
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject("a", 2);
    // reload reads the file again and drops the unsynchronized value 2.
    defaults.reload();
    EXPECT_EQ(defaults.objectForKey("a"), Value(1));
}

TEST_F(UserDefaultsTest, UnfinishedWritesOfAKilledRunAreRemovedAtStart) {
    {
        UserDefaults first(file);
        first.setObject("kept", 1);
        ASSERT_TRUE(first.synchronize());
    }
    const auto folder = file.parent_path();
    struct Entry {
        std::string name;
        bool removed;
    };
    // Only names of the form test.defaults.tmp- followed by exactly six letters or digits must be
    // removed. Shorter or longer suffixes, another store's prefix, and corrupt set-aside files
    // must stay.
    const Entry entries[] = {
        {"test.defaults.tmp-a1B2c3", true},
        {"test.defaults.tmp-ZZZZZZ", true},
        {"test.defaults.tmp-000000", true},
        {"test.defaults.tmp-short", false},     // not a name a write makes
        {"test.defaults.tmp-toolong1", false},
        {"other.defaults.tmp-a1B2c3", false},   // another store's
        {"test.defaults.corrupt-20260101-000000", false},
    };
    for (const auto& entry : entries) writeFileBytes(folder / entry.name, "half written");
    LogCapture log;
    UserDefaults restarted(file);
    EXPECT_EQ(restarted.objectForKey("kept"), Value(1));
    for (const auto& entry : entries)
        EXPECT_EQ(std::filesystem::exists(folder / entry.name), !entry.removed) << entry.name;
    // The count 3 matches the three entries marked removed.
    EXPECT_TRUE(log.mentions("removed 3 unfinished write(s)"));
}

TEST_F(UserDefaultsTest, AFullDiskIsLoggedOnceUntilItsReasonChanges) {
    UserDefaults defaults(file);
    // 4096 bytes of padding against a 1024-byte file-size limit makes every disk-full write fail.
    defaults.setObject("padding", std::string(4096, 'x'));
    ASSERT_TRUE(defaults.synchronize());
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    auto fillDisk = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = oldLimit;
        small.rlim_cur = 1024;
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    };
    auto freeDisk = [&] {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, SIG_DFL);
    };
    LogCapture log;
    // Each step: is the disk full, and how many lines the log holds after it.
    const std::pair<bool, std::size_t> steps[] = {
        {true, 1}, {true, 1}, {true, 1}, {true, 1},  // many changes, one line
        {false, 1},                                    // written again: nothing to say
        {true, 2},                                     // full again: said again, once
        {true, 2},
    };
    // The expected line counts trace as follows: steps 0 to 3 fail but log only one line, step 4
    // succeeds and logs nothing, and step 5 fails after that success, bringing the count to 2.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto [full, lines] = steps[i];
        defaults.setObject("step", static_cast<int>(i));
        // The limit is applied only on full steps. The test stops if the limit cannot be set,
        // since the expected counts would be meaningless.
        ASSERT_TRUE(!full || fillDisk());
        const bool written = defaults.synchronize();
        // The limit is lifted right after the write, so the checks and the next step run without
        // it.
        if (full) freeDisk();
        EXPECT_EQ(written, !full) << "step " << i;
        EXPECT_EQ(log.lines.size(), lines) << "step " << i;
    }
}
