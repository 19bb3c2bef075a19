// Stores and account values used from several threads at once.
#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// 120 receipts picked by 6 threads at once.
constexpr int kReceipts = 120;
constexpr int kThreads = 6;

class StoresThreads : public ::testing::Test {
protected:
    // Resets the shared store and the account country so that no state carries over between tests.
    StoresThreads() {
        DB_UnComfirmIAPOrderForm::resetSharedInstance();
        PublicFunc::resetAccountCountry();
    }
    ~StoresThreads() override {
        DB_UnComfirmIAPOrderForm::resetSharedInstance();
        PublicFunc::resetAccountCountry();
    }

    // Every thread picks until nothing waits; returns the record ids in pick order per thread.
    static std::vector<std::string> pickAll(const std::vector<DB_UnComfirmIAPOrderForm*>& stores) {
        std::mutex lock;
        std::vector<std::string> picked;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Threads are spread round robin over the given stores, so with two stores three
            // threads share each store.
            DB_UnComfirmIAPOrderForm* store = stores[t % stores.size()];
            threads.emplace_back([store, &lock, &picked] {
                IAPReceiptRecord record;
                while (store->getRecord(record)) {
                    // The bytes must match the record's own id, which shows that fields from
                    // different rows are not mixed when picks overlap.
                    EXPECT_EQ(std::string(record.receip.begin(), record.receip.end()),
                              "receipt-" + record.record_id);
                    // Only the shared result vector is locked; the picks themselves run
                    // concurrently.
                    std::lock_guard<std::mutex> guard(lock);
                    picked.push_back(record.record_id);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        return picked;
    }

    static void insertReceipts(DB_UnComfirmIAPOrderForm& store) {
        for (int i = 1; i <= kReceipts; ++i) {
            const std::string text = "receipt-" + std::to_string(i);
            // Ids are expected to run 1 to 120 in insert order, and each text carries its id for
            // the check in pickAll.
            ASSERT_EQ(store.insertReceip({text.begin(), text.end()}, "b", "p", 1, "t", "u"), i);
        }
    }

    // 120 picks with 120 distinct ids means no receipt was lost and none was handed out twice.
    static void expectEachExactlyOnce(const std::vector<std::string>& picked) {
        EXPECT_EQ(picked.size(), static_cast<std::size_t>(kReceipts));
        const std::set<std::string> distinct(picked.begin(), picked.end());
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kReceipts));
    }

    netphone::test::TestSandbox sandbox;
};

TEST_F(StoresThreads, ConcurrentPickersGetEachReceiptOnce) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    insertReceipts(store);
    expectEachExactlyOnce(pickAll({&store}));
}

TEST_F(StoresThreads, PickersOnTwoConnectionsGetEachReceiptOnce) {
    const auto file = platform::Sandbox::current().documents() / DB_UnComfirmIAPOrderForm::kFileName;
    DB_UnComfirmIAPOrderForm first(file);
    DB_UnComfirmIAPOrderForm second(file);
    insertReceipts(first);
    // Both have started up (and recovered) before anybody picks.
    EXPECT_FALSE(second.updateRecharge_resultWithRecordID(-1, 0));
    expectEachExactlyOnce(pickAll({&first, &second}));
}

TEST_F(StoresThreads, TheUserFolderIsCreatedOnceForConcurrentCallers) {
    CommonFunc::SetLocalDataString("10001", setting_key::zqid);
    std::vector<std::thread> threads;
    std::mutex lock;
    std::set<std::string> paths;
    for (int t = 0; t < kThreads; ++t) {
        // All threads ask for the user folder at the same moment; they must get one path, and the
        // folder must exist.
        threads.emplace_back([&] {
            const std::string path = PublicFunc::GetUserPath();
            std::lock_guard<std::mutex> guard(lock);
            paths.insert(path);
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(*paths.begin()));
}

TEST_F(StoresThreads, AccountValuesReadFromBackgroundThreads) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            // Readers run while the main thread keeps switching the country, so each read must
            // give one of the two values that were set.
            while (!stop) {
                const std::string code = PublicFunc::GetAccountCountryCode();
                EXPECT_TRUE(code == "+86" || code == "+852") << code;
                const std::string number = PublicFunc::DealWithPhoneNumber("+86 138 0013 8000");
                // Either form of the number is accepted because the country may change between one
                // read and the next.
                EXPECT_TRUE(number == "13800138000" || number == "+8613800138000") << number;
                PublicFunc::GetAccountCountryName();
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        // Alternates between two code and name pairs, setting each code together with its name.
        PublicFunc::SetAccountCountryCodeAndName(i % 2 ? "+852" : "+86", i % 2 ? "香港" : "中国");
    }
    stop = true;
    for (auto& reader : readers) reader.join();
}

}  // namespace
