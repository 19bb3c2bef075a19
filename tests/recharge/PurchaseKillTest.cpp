// An in-app purchase whose client is killed (SIGKILL) at each point of its delivery: a helper
// process runs the client headless against the local operator and buys from the local app
// store, and is killed before the receipt is recorded, after its row is committed but before
// the store's transaction is finished, while the operator holds the upload's answer, and
// after the operator credited the purchase but before the row is deleted. The client then
// starts again and runs one resubmission tick: the purchase is credited exactly once, the
// store keeps no unfinished transaction and no receipt row is left.
#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/storekit/AppStoreSimulator.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/operator/OperatorServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using operator_sim::HttpServerReply;

constexpr char kProduct[] = "com.local.netphone.iap6";
constexpr char kPurchaseKillTestReceiptRoute[] = "/common_interface/order/ios_charge";

struct KillPoint {
    const char* name;
    // The helper stops itself at its first log line holding this text and is killed there;
    // nullptr: the operator holds the receipt upload's answer and the helper is killed once
    // the upload has arrived.
    const char* stopAt;
    // What the kill leaves behind.
    int receiptRows;
    int unfinishedTransactions;
    int creditedTransactions;
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

const KillPoint kKillPoints[] = {
    {"BeforeTheReceiptIsRecorded", "purchased: com.local.netphone.iap6", 0, 1, 0},
    {"AfterTheRowIsCommittedBeforeTheTransactionIsFinished", "kept as receipt", 1, 1, 0},
    {"WhileTheOperatorHoldsTheUpload", nullptr, 1, 0, 0},
    {"AfterTheCreditBeforeTheRowIsDeleted", "receipt 1 accepted", 1, 0, 1},
};

class PurchaseKillTest : public ::testing::TestWithParam<KillPoint> {
protected:
    void SetUp() override {
        // The operator knows the local store a plain run buys from.
        const auto store = platform::Bundle::main().textForResource("AppStoreSimulator", "json");
        ASSERT_TRUE(store);
        std::string error;
        ASSERT_TRUE(server.dataSet().setAppStore(*store, &error)) << error;
        ASSERT_TRUE(services.start(&error)) << error;
    }
    void TearDown() override {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }

    // Starts the helper with these arguments after its home and every service's address.
    void start(const std::vector<std::string>& arguments) {
        std::vector<std::string> texts{RECHARGE_PURCHASE_RUN, "--home", home().string()};
        const auto addresses = services.clientArguments();
        texts.insert(texts.end(), addresses.begin(), addresses.end());
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        // Headless, whatever display this test has.
        std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen"};
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("DISPLAY=", 0) != 0 &&
                text.rfind("WAYLAND_DISPLAY=", 0) != 0)
                variables.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& text : variables) envp.push_back(text.data());
        envp.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&child_, RECHARGE_PURCHASE_RUN, nullptr, nullptr, argv.data(), envp.data()), 0);
    }
    // Waits until the helper stopped itself or the condition holds, then kills it; true when
    // it died of that kill.
    bool killWhen(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + 120s;
        int status = 0;
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < end) {
            const pid_t changed = ::waitpid(child_, &status, WNOHANG | WUNTRACED);
            if (changed == child_ && !WIFSTOPPED(status)) {
                ADD_FAILURE() << "the helper ended before the kill point, status " << status;
                child_ = -1;
                return false;
            }
            reached = changed == child_ || (condition && condition());
            if (!reached) std::this_thread::sleep_for(5ms);
        }
        if (!reached) ADD_FAILURE() << "the helper never reached the kill point";
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
        child_ = -1;
        return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The helper's exit code, or -1 when it did not end normally in time.
    int finish() {
        const auto end = std::chrono::steady_clock::now() + 120s;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the restarted helper did not end";
        return -1;
    }

    std::filesystem::path home() const { return sandbox.root() / "home"; }
    // Read straight from the file, so the reading does not return handed-out rows to waiting
    // as the client's own store does at its first use.
    int receiptRows() const {
        const auto file = home() / "Documents" / DB_UnComfirmIAPOrderForm::kFileName;
        if (!std::filesystem::exists(file)) return 0;
        SqliteDatabase database;
        if (!database.open(file) || !database.tableExists("receip")) return 0;
        SqliteStatement count = database.prepare("SELECT COUNT(*) FROM receip");
        return count.step() == SqliteStatement::StepResult::Row ? static_cast<int>(count.columnInt(0)) : -1;
    }
    int unfinishedTransactions() const {
        auto& store = platform::storekit::AppStoreSimulator::shared();
        store.setStateFile(home() / "AppStoreSimulator" / "transactions.json");
        const auto count = static_cast<int>(store.unfinishedTransactions().size());
        store.setStateFile({});
        return count;
    }
    bool uploadArrived() const {
        for (const auto& request : server.requests())
            if (request.route == kPurchaseKillTestReceiptRoute) return true;
        return false;
    }

    netphone::test::TestSandbox sandbox;
    netphone::test::OperatorServices services;
    operator_sim::HttpApiServer& server = services.api();
    pid_t child_ = -1;
};

TEST_P(PurchaseKillTest, ARestartAndOneTickCreditThePurchaseExactlyOnce) {
    const KillPoint& point = GetParam();
    if (point.stopAt) {
        start({"--buy", kProduct, "--stop-at", point.stopAt});
        ASSERT_TRUE(killWhen(nullptr));
    } else {
        server.scriptOnce(kPurchaseKillTestReceiptRoute, HttpServerReply::neverAnswer());
        start({"--buy", kProduct});
        ASSERT_TRUE(killWhen([&] { return uploadArrived(); }));
    }
    EXPECT_EQ(receiptRows(), point.receiptRows);
    EXPECT_EQ(unfinishedTransactions(), point.unfinishedTransactions);
    EXPECT_EQ(server.dataSet().creditedStoreTransactions().size(), static_cast<std::size_t>(point.creditedTransactions));

    start({"--tick"});
    ASSERT_EQ(finish(), 0);
    EXPECT_EQ(server.dataSet().creditedStoreTransactions().size(), 1u);
    EXPECT_EQ(server.dataSet().account().basicBalance, "18.50") << "the 6 yuan product, credited once";
    EXPECT_EQ(unfinishedTransactions(), 0);
    EXPECT_EQ(receiptRows(), 0);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, PurchaseKillTest, ::testing::ValuesIn(kKillPoints),
                         netphone::test::RowName{});

}  // namespace
