/*
 * Times opening the message centre over a store filled to DB_SystemMessage::kMaxMessages messages.
 * Each iteration makes a new MessageViewController on the same store, loads its view and lays out
 * its table, so the time covers reading the store, estimating the bubbles and laying out the
 * visible rows. The store is filled once, outside timing, in a folder named after the process ID.
 */
#include "Common/DB_SystemMessage.h"
#include "more/MessageViewController.h"
#include "platform/ui/TableView.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A message as the operator writes them: coloured runs, a picture, a link, some lines.
std::string message(int i) {
    return "<font color='red' strokeColor='blue'>充值优惠第" + std::to_string(i) +
           "期</font>：即日起充值100元送50元，<font color='black'>详情请见</font> http://127.0.0.1/promo/" +
           std::to_string(i) + " <img src='gift.png' width='20' height='20'>\n活动时间有限，先到先得。";
}

class FullStore {
public:
    FullStore()
        : folder_(std::filesystem::temp_directory_path() / ("message_centre_bench_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        store_ = std::make_unique<DB_SystemMessage>(folder_ / DB_SystemMessage::kFileName);
        for (int i = 0; i < DB_SystemMessage::kMaxMessages; ++i) {
            store_->insertData(message(i), "2013-05-02 10:00:00", "系统通知", std::to_string(i), "1");
        }
    }
    ~FullStore() {
        // The store is released before its folder is removed, so its file is closed first.
        store_.reset();
        std::filesystem::remove_all(folder_);
    }
    DB_SystemMessage& store() { return *store_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<DB_SystemMessage> store_;
};

void BM_OpenMessageCentre(benchmark::State& state) {
    // Built before the loop, so filling the store is not timed.
    FullStore full;
    for (auto _ : state) {
        auto centre = std::make_shared<MessageViewController>(full.store(), nullptr);
        centre->view();  // loads: reads the store, estimates every bubble
        centre->chatTableView()->layoutIfNeeded();  // the rows on screen: parse and lay out
        benchmark::DoNotOptimize(centre->chatArray().size());
    }
}
BENCHMARK(BM_OpenMessageCentre)->Unit(benchmark::kMillisecond);

}  // namespace
