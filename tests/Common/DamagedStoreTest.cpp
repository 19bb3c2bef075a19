// Every SQLite store of the client, opened on a file SQLite reports damaged: the file is kept
// as "<file>.corrupt-<time>", the log says which and why, and a fresh store works.
#include "Common/DB_SystemMessage.h"
#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "platform/addressbook/AddressBookFile.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using netphone::test::readFileBytes;
using netphone::test::writeFileBytes;

using Bytes = DB_UnComfirmIAPOrderForm::Bytes;
// Every damage and size check is counted in pages of this size.
constexpr std::size_t kPage = 4096;  // SQLite's default page size

// The files beside `file` whose names begin with "<file name>.corrupt-".
std::vector<std::filesystem::path> keptCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    const std::string prefix = file.filename().string() + ".corrupt-";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        // Only the copy of the main database file counts; the copy's -wal and -shm files are left
        // out.
        if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
};

// Damage at four depths: the opening bytes of the header, a file that is text throughout, page 1
// zeroed after its 100-byte header, and the second page overwritten.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> all{
        {"garbled header", [](std::string& b) { b.replace(0, 16, std::string(16, 'x')); }},
        {"text instead of a database",
         [](std::string& b) { b = std::string(3 * kPage, 'a') + "not a database"; }},
        {"zeroed schema page",
         [](std::string& b) { b.replace(100, kPage - 100, std::string(kPage - 100, '\0')); }},
        {"garbled second page",
         [](std::string& b) { b.replace(kPage, kPage, std::string(kPage, '\xab')); }},
    };
    return all;
}

// Collects every log line while it lives and removes the sink when destroyed. Copying is deleted
// because the sink captures this object.
class LogLines {
public:
    LogLines() {
        platform::Logger::shared().setSink(
            [this](platform::LogLevel, const std::string& line) { lines_.push_back(line); });
    }
    ~LogLines() { platform::Logger::shared().setSink(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    int count(const std::string& part) const {
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
            return line.find(part) != std::string::npos;
        }));
    }
    std::string all() const {
        std::string text;
        for (const auto& line : lines_) text += line + "\n";
        return text;
    }

private:
    std::vector<std::string> lines_;
};

// One store: how to fill it, and whether a freshly opened one works.
struct Store {
    const char* name;
    std::function<std::filesystem::path()> file;
    std::function<void()> fill;
    std::function<bool()> worksFresh;
};

class DamagedStoreTest : public ::testing::Test {
protected:
    DamagedStoreTest() { reset(); }
    ~DamagedStoreTest() override { reset(); }
    // Drops the shared instances so that the next access opens the file from disk again; a handle
    // left open would never see the bytes damaged on disk.
    static void reset() {
        DB_SystemMessage::resetInstance();
        DB_UnComfirmIAPOrderForm::resetSharedInstance();
    }
    static std::filesystem::path documents() { return platform::Sandbox::current().documents(); }

    std::vector<Store> stores() {
        return {
            {"system messages", [] { return documents() / DB_SystemMessage::kFileName; },
             [] {
                 ASSERT_TRUE(DB_SystemMessage::instance().insertData("hello", "2026-01-01", "t", "1", "1"));
                 DB_SystemMessage::resetInstance();
             },
             [] {
                 auto& store = DB_SystemMessage::instance();
                 const auto before = store.getAllData();
                 return before && before->empty() && store.insertData("again", "2026-01-02", "t", "2", "1") &&
                        store.getAllData()->size() == 1;
             }},
            {"receipts", [] { return documents() / DB_UnComfirmIAPOrderForm::kFileName; },
             [] {
                 DB_UnComfirmIAPOrderForm store(documents() / DB_UnComfirmIAPOrderForm::kFileName);
                 ASSERT_EQ(store.insertReceip(Bytes{1, 2, 3}, "vaso", "credit10", 1, "T-1", "10001"), 1);
             },
             [] {
                 DB_UnComfirmIAPOrderForm store(documents() / DB_UnComfirmIAPOrderForm::kFileName);
                 IAPReceiptRecord record;
                 return !store.getRecord(record) &&
                        store.insertReceip(Bytes{4}, "vaso", "credit20", 1, "T-9", "10001") > 0;
             }},
            {"address book", [] { return documents() / "AddressBook.sqlite3"; },
             [] { ASSERT_NE(platform::AddressBookFile::open(documents() / "AddressBook.sqlite3"), nullptr); },
             [] {
                 auto file = platform::AddressBookFile::open(documents() / "AddressBook.sqlite3");
                 const auto snapshot = file ? file->read() : std::nullopt;
                 return snapshot && snapshot->people.empty();
             }},
        };
    }

    netphone::test::TestSandbox sandbox;
};

// For each store and each damage: clear earlier copies, write a good file, damage it, then open it
// again while the log is captured.
TEST_F(DamagedStoreTest, ADamagedStoreIsKeptAsideReportedAndStartedAfresh) {
    for (const Store& store : stores()) {
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(std::string(store.name) + ": " + damage.name);
            const auto file = store.file();
            for (const auto& copy : keptCopies(file)) std::filesystem::remove(copy);
            std::filesystem::remove(file);
            store.fill();
            reset();
            std::string bytes = readFileBytes(file);
            // Two pages are needed so that every replacement stays inside the file.
            ASSERT_GE(bytes.size(), 2 * kPage);
            damage.apply(bytes);
            writeFileBytes(file, bytes);

            LogLines log;
            EXPECT_TRUE(store.worksFresh()) << log.all();
            reset();
            const auto copies = keptCopies(file);
            ASSERT_EQ(copies.size(), 1u) << log.all();
            // The kept copy must hold the damaged bytes exactly as they were written.
            EXPECT_EQ(readFileBytes(copies[0]), bytes);  // kept exactly as it was found
            EXPECT_EQ(log.count(file.string() + " is damaged ("), 1) << log.all();
            EXPECT_EQ(log.count("moved to " + copies[0].string()), 1) << log.all();
            // A line break inside an entry would split the reason off its line, so the log must
            // contain none.
            EXPECT_EQ(log.count("\n"), 0) << "one entry a line, the reason included:\n" << log.all();
        }
    }
}

// A receipt store holding two receipts (on page 2; page 3 holds the id sequence), and its
// bytes as written.
void writeTwoReceipts(const std::filesystem::path& file, std::string& bytes) {
    {
        DB_UnComfirmIAPOrderForm store(file);
        ASSERT_EQ(store.insertReceip(Bytes{1}, "vaso", "credit10", 1, "T-1", "10001"), 1);
        ASSERT_EQ(store.insertReceip(Bytes{2}, "vaso", "credit20", 2, "T-2", "10002"), 2);
    }
    bytes = readFileBytes(file);
    ASSERT_GE(bytes.size(), 3 * kPage);
}

// Garbling page 3 still leaves the receipts on page 2 readable in the kept copy, so the log must
// name each one and give their count.
TEST_F(DamagedStoreTest, TheLogNamesTheReceiptsThatWaitInTheKeptCopy) {
    const auto file = documents() / DB_UnComfirmIAPOrderForm::kFileName;
    std::string bytes;
    ASSERT_NO_FATAL_FAILURE(writeTwoReceipts(file, bytes));
    // Page 3 garbled: the receipts on page 2 stay readable.
    bytes.replace(2 * kPage, kPage, std::string(kPage, '\x5a'));
    writeFileBytes(file, bytes);

    LogLines log;
    DB_UnComfirmIAPOrderForm store(file);
    IAPReceiptRecord record;
    EXPECT_FALSE(store.getRecord(record));  // the fresh store holds none
    const auto copies = keptCopies(file);
    ASSERT_EQ(copies.size(), 1u) << log.all();
    EXPECT_EQ(log.count("record 1, transaction T-1, product credit10, account 10001"), 1) << log.all();
    EXPECT_EQ(log.count("record 2, transaction T-2, product credit20, account 10002"), 1) << log.all();
    EXPECT_EQ(log.count("2 receipt(s) wait in " + copies[0].string()), 1) << log.all();

    // A copy too damaged to read is named as such.
    std::filesystem::remove(copies[0]);
    // The shared instance is dropped so that the next open reads the file again; with its header
    // garbled, the copy it keeps cannot be read at all.
    DB_UnComfirmIAPOrderForm::resetSharedInstance();
    bytes.replace(0, 16, std::string(16, 'x'));
    writeFileBytes(file, bytes);
    LogLines again;
    DB_UnComfirmIAPOrderForm secondStore(file);
    EXPECT_FALSE(secondStore.getRecord(record));
    EXPECT_EQ(again.count("cannot be read"), 1) << again.all();
}

// The receipts' cells lie in the last 56 bytes of page 2: the page still claims two cells, but
// neither can be read, so the log reports where reading stopped and counts both receipts as
// unreadable, never as zero waiting.
TEST_F(DamagedStoreTest, ReceiptsThatCannotBeReadInTheKeptCopyAreCountedAsWaiting) {
    const auto file = documents() / DB_UnComfirmIAPOrderForm::kFileName;
    std::string bytes;
    ASSERT_NO_FATAL_FAILURE(writeTwoReceipts(file, bytes));
    // The receipts' cells lie at the end of page 2: garbled, the page still says it holds
    // two of them but neither reads.
    bytes.replace(2 * kPage - 56, 56, std::string(56, '\x5a'));
    writeFileBytes(file, bytes);

    LogLines log;
    DB_UnComfirmIAPOrderForm store(file);
    IAPReceiptRecord record;
    EXPECT_FALSE(store.getRecord(record));
    const auto copies = keptCopies(file);
    ASSERT_EQ(copies.size(), 1u) << log.all();
    EXPECT_EQ(log.count("reading the receipts in " + copies[0].string() + " stopped"), 1) << log.all();
    EXPECT_EQ(log.count("2 receipt(s) wait in " + copies[0].string() + ", 2 of them cannot be read"), 1)
        << log.all();
    EXPECT_EQ(log.count("0 receipt(s) wait"), 0) << log.all();
}

// Every other store is replaced by two pages of 'z' and must recover, while the receipt file,
// which is never touched, keeps its receipt and gains no kept copy.
TEST_F(DamagedStoreTest, AReceiptInAReadableStoreSurvivesDamageToTheOthers) {
    const auto receipts = documents() / DB_UnComfirmIAPOrderForm::kFileName;
    {
        DB_UnComfirmIAPOrderForm store(receipts);
        ASSERT_EQ(store.insertReceip(Bytes{7, 7}, "vaso", "credit10", 1, "T-7", "10001"), 1);
    }
    for (const Store& store : stores()) {
        if (std::string(store.name) == "receipts") continue;
        store.fill();
        reset();
        writeFileBytes(store.file(), std::string(2 * kPage, 'z'));
        LogLines log;
        EXPECT_TRUE(store.worksFresh()) << store.name << "\n" << log.all();
    }
    reset();
    DB_UnComfirmIAPOrderForm store(receipts);
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.transactionID, "T-7");
    EXPECT_EQ(record.receip, (Bytes{7, 7}));
    EXPECT_TRUE(keptCopies(receipts).empty());
}

}  // namespace
