#include "platform/foundation/FileChangeWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

using namespace std::chrono_literals;

namespace {

class FileChangeWatchTest : public ::testing::Test {
protected:
    FileChangeWatchTest() {
        std::string name = (std::filesystem::temp_directory_path() / "file_change_watch_test.XXXXXX").string();
        const char* made = ::mkdtemp(name.data());
        folder_ = made ? made : "";
    }
    ~FileChangeWatchTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::unique_ptr<platform::FileChangeWatch> watch(std::set<std::string> names) {
        return platform::FileChangeWatch::start(folder_, std::move(names), [this] {
            std::lock_guard lock(mutex_);
            ++calls_;
            called_.notify_all();
        });
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
    // Waits up to `limit` for more than `seen` callbacks; the count it saw.
    int waitPast(int seen, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        called_.wait_for(lock, limit, [&] { return calls_ > seen; });
        return calls_;
    }

    std::filesystem::path folder_;

private:
    std::mutex mutex_;
    std::condition_variable called_;
    int calls_ = 0;
};

// The folder holds other programs' files too (the address book's folder its own journals): a
// write to one of them must not wake the watcher.
TEST_F(FileChangeWatchTest, OnlyTheWatchedNamesAreTold) {
    ASSERT_FALSE(folder_.empty());
    const auto watching = watch({"book", "book-wal"});
    ASSERT_TRUE(watching);
    write("other", "x");
    write("book-walx", "x");
    std::filesystem::rename(folder_ / "other", folder_ / "other2");
    // A wrongly told write is told at once; a watch that keeps to its names lets the time pass.
    EXPECT_EQ(waitPast(0, 300ms), 0);
    write("book-wal", "x");
    EXPECT_GE(waitPast(0, 10s), 1);  // its creation and its write may come apart
}

// A file written elsewhere and moved in under a watched name is told; so is one moved away.
TEST_F(FileChangeWatchTest, AFileMovedInOrOutIsTold) {
    ASSERT_FALSE(folder_.empty());
    const auto watching = watch({"book"});
    ASSERT_TRUE(watching);
    write("incoming", "new");
    EXPECT_EQ(waitPast(0, 300ms), 0);
    std::filesystem::rename(folder_ / "incoming", folder_ / "book");
    const int afterMoveIn = waitPast(0, 10s);
    EXPECT_GE(afterMoveIn, 1);
    std::filesystem::rename(folder_ / "book", folder_ / "gone");
    EXPECT_GT(waitPast(afterMoveIn, 10s), afterMoveIn);
}

}  // namespace
