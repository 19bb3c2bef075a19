// Cold start of the application object, headless, to the dial tab: a subscriber with 1,000
// contacts (two numbers each, half of them with Chinese names) and 500 calls in the log,
// the operator's API on 127.0.0.1. Each iteration creates the delegate, launches, and runs
// the main loop until the dial tab is on screen; taking the application down is not timed.
// The screen is shown (offscreen) and a start ends with the dial tab drawn.
// The first start of the process (fonts, images and libraries not loaded yet) is reported
// on its own as first_start_ms, with the resident memory right after it as rss_mib (and
// before it, the process with Qt and the seeded stores only, as rss_before_start_mib).
// Those two include the benchmark's own operator server and seeding; the NetPhone program
// itself, started as its own process on the same seeded home against the same operator, is
// measured apart as netphone_rss_mib once its launch has settled.
// Targets: under 300 ms; under 60 MiB.
#include "app/BuiltScreens.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "app/LaunchSettings.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainLoopBridge.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/http/HttpApiServer.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kContacts = 1000;
constexpr int kCalls = 500;
constexpr char kAccount[] = "10001";
constexpr char kPassword[] = "123456";

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
const char* const kLatin[] = {"Anna", "Brian", "Chloe", "David", "Emma", "Frank", "Grace", "Henry"};

std::string mobile(int person, int which) { return "1" + std::to_string(3000000000LL + person * 2 + which); }

void seedAddressBook() {
    auto book = platform::AddressBook::create();
    for (int i = 0; i < kContacts; ++i) {
        auto person = std::make_shared<platform::Person>();
        if (i % 2 == 0) {
            person->lastName = kSurnames[i % std::size(kSurnames)];
            person->firstName = std::string(kGiven[(i / 10) % std::size(kGiven)]) + kGiven[i % std::size(kGiven)];
        } else {
            person->firstName = kLatin[i % std::size(kLatin)];
            person->lastName = std::string(kLatin[(i / 8) % std::size(kLatin)]) + std::to_string(i);
        }
        for (int n = 0; n < 2; ++n) person->phones.push_back({platform::AddressBookLabels::kMobile, mobile(i, n)});
        book->addPerson(person);
    }
    if (!book->save()) std::abort();
}

void seedCallLog() {
    auto& log = DB_CallContacts::instance();
    for (int i = 0; i < kCalls; ++i) {
        if (!log.createCallContactFromAddressString(mobile(i % kContacts, 0), "北京 移动", i % 3, "00:01:05", i % kContacts))
            std::abort();
    }
}

// The subscriber of the benchmark: past the guide, logged in, with contacts and calls.
class Subscriber {
public:
    Subscriber() {
        std::string error;
        if (!server_.start(0, "127.0.0.1", &error)) std::abort();
        CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad);
        CommonFunc::SetLocalDataString(std::string(kAccount), setting_key::zqid);
        CommonFunc::SetLocalDataString(std::string(kPassword), setting_key::zqpsw);
        seedAddressBook();
        seedCallLog();
        installBuiltScreens();
    }
    ~Subscriber() { server_.stop(); }
    std::string serverAddress() const { return server_.baseUrl(); }
    const std::filesystem::path& home() const { return sandbox_.root(); }

private:
    netphone::test::TestSandbox sandbox_;
    operator_sim::HttpApiServer server_;
};

bool dialTabShown() {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    if (app == nullptr || !app->customTabBar()) return false;
    auto* tab = app->customTabBar()->selectedViewController();
    return app->customTabBar()->selectedIndex() == 0 && tab != nullptr && tab->isViewLoaded();
}

double startToDialTab(const std::string& server) {
    const auto begin = std::chrono::steady_clock::now();
    auto& app = DalmoClientAppDelegate::create({server});
    if (!app.didFinishLaunchingWithOptions()) std::abort();
    platform::ui::MainLoopBridge::drain();
    while (!dialTabShown()) {
        std::this_thread::yield();
        platform::ui::MainLoopBridge::drain();
    }
    // The start ends with the dial tab drawn: its pictures decoded, its texts laid out.
    platform::ui::Application::shared().screenWidget().repaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void takeDown() {
    DalmoClientAppDelegate::destroy();
    platform::ui::MainLoopBridge::drain();
    SoftPhoneController::share().reset();
    ContactDataCollection::resetShare();
    DB_CallContacts::resetInstance();
}

// VmRSS of a process ("self" or a process id); 0 once the process is gone.
double residentMiB(const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

void BM_ColdStartToDialTab(benchmark::State& state) {
    Subscriber subscriber;
    // Shown on the offscreen platform, the screen is painted as a window's would be.
    platform::ui::Application::shared().showScreen();
    const double before = residentMiB();
    double first = -1;
    double rss = 0;
    for (auto _ : state) {
        const double seconds = startToDialTab(subscriber.serverAddress());
        state.SetIterationTime(seconds);
        if (first < 0) {
            first = seconds * 1000;
            rss = residentMiB();
        }
        takeDown();
    }
    state.counters["first_start_ms"] = first;
    state.counters["rss_mib"] = rss;
    state.counters["rss_before_start_mib"] = before;
}
BENCHMARK(BM_ColdStartToDialTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The NetPhone program as a subscriber runs it: headless, its account given on the command
// line with the password in the environment, the benchmark's seeded home and operator. Ended
// with SIGTERM, which it answers by closing down cleanly.
class NetPhoneProgram {
public:
    NetPhoneProgram(const std::filesystem::path& home, const std::string& server) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NETPHONE_HOME", QString::fromStdString(home.string()));
        environment.insert("NETPHONE_ACCOUNT_PASSWORD", kPassword);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(NETPHONE_PROGRAM, {"--headless", "--seconds", "120", "--server", QString::fromStdString(server),
                                          "--account", kAccount});
        process_.waitForStarted();
    }
    ~NetPhoneProgram() {
        if (running()) ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        process_.waitForFinished(60000);
    }
    NetPhoneProgram(const NetPhoneProgram&) = delete;
    NetPhoneProgram& operator=(const NetPhoneProgram&) = delete;

    bool running() const { return process_.state() == QProcess::Running; }
    double residentMiB() const { return ::residentMiB(std::to_string(process_.processId())); }

private:
    QProcess process_;
};

// The launch sends requests, fills the address list on its own thread and draws the dial
// tab, all in the first second or so; nothing signals the end of all of it from outside
// the program, so the memory is read once it has stopped growing for a while.
constexpr auto kSample = std::chrono::milliseconds(100);
constexpr auto kQuiet = std::chrono::seconds(2);
constexpr auto kSettleLimit = std::chrono::seconds(60);
constexpr double kQuietGrowthMiB = 0.25;

// The program's resident memory once it has grown by less than kQuietGrowthMiB over kQuiet;
// 0 when it ended before that.
double settledResidentMiB(const NetPhoneProgram& program) {
    const std::size_t window = kQuiet / kSample;
    std::deque<double> samples;
    const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
    while (program.running() && std::chrono::steady_clock::now() < limit) {
        samples.push_back(program.residentMiB());
        if (samples.size() > window) {
            if (samples.back() - samples.front() < kQuietGrowthMiB) return samples.back();
            samples.pop_front();
        }
        std::this_thread::sleep_for(kSample);
    }
    return program.running() && !samples.empty() ? samples.back() : 0;
}

void BM_NetPhoneProgramResident(benchmark::State& state) {
    Subscriber subscriber;
    double rss = 0;
    for (auto _ : state) {
        NetPhoneProgram program(subscriber.home(), subscriber.serverAddress());
        rss = settledResidentMiB(program);
    }
    if (rss == 0) state.SkipWithError("the NetPhone program ended before its launch settled");
    state.counters["netphone_rss_mib"] = rss;
}
BENCHMARK(BM_NetPhoneProgramResident)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
