// Cold start of the client in process, headless, to the dial tab: a subscriber with 1,000
// contacts (two numbers each, half of them with Chinese names) and 500 calls in the log,
// the operator's services on 127.0.0.1, the account stored by an earlier login. Each
// iteration starts the client as the NetPhone program does for that subscriber (ProgramLaunch
// without a login: the store, the built screens, the delegate and its launch; contacts loaded
// below the normal priority) and runs the main loop until the dial tab is on screen; taking
// the client down is not timed.
// The screen is shown (offscreen) and a start ends with the dial tab drawn.
// The first start of the process (fonts, images and libraries not loaded yet) is reported
// on its own as first_start_ms, the mean of the later ones as later_start_ms (the Time column
// is the mean of all ten), with the resident memory right after it as rss_mib (and
// before it, the process with Qt and the seeded stores only, as rss_before_start_mib).
// Those two include the benchmark's own operator server and seeding; the NetPhone program
// itself, started as its own process on the same seeded home against the same operator, is
// measured apart as netphone_rss_mib once its launch has settled.
// OnScreen: the start as a person sees it, on the X display of $DISPLAY (Xvfb): the NetPhone
// program, started as its own process on the seeded home, from exec to the dial tab's first
// frame on screen, against the floor of a minimal Qt Widgets program (bench/app_start/
// StartFloor.cpp) that opens a window of the same size with one label; one start each, in
// one run. The screen is read through the X server every few milliseconds; the dial tab's
// settled frame is the first screen that looks like the one the program settles on (no change
// for 3 s) with nothing moving after it (the dial pad's slide ended). Counters: each
// program's first change and settled look (netphone_first_change_ms, floor_first_change_ms;
// netphone_dial_tab_ms, floor_ms) and ours over the floor's for each (first_change_ratio,
// dial_tab_ratio). The settled look waits for the end of the pad's slide, which the floor has
// not. The slide runs by the clock, ending its set length (0.2 s) after it began whatever the
// load, and it may begin before the window's first frame is on screen: the part of it seen is
// the settled look's last 0.2 s, or all from the first change when that came later
// (netphone_slide_seen_ms). Ours less that part is the settled start without the slide
// (netphone_dial_tab_less_slide_ms; over the floor's settled look: dial_tab_less_slide_ratio).
// Run it alone: scripts/measure-start.
// Targets: under 300 ms; under 60 MiB; on screen no more than 2x the floor.
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/ProgramLaunch.h"
#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "app/LaunchSettings.h"
#include "dial/pad/DialSheetViewController.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/BackgroundPriority.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainLoopBridge.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/operator/OperatorServices.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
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
        if (!services_.start(&error)) std::abort();
        CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad);
        CommonFunc::SetLocalDataString(std::string(kAccount), setting_key::zqid);
        CommonFunc::SetLocalDataString(std::string(kPassword), setting_key::zqpsw);
        seedAddressBook();
        seedCallLog();
    }
    ~Subscriber() { services_.stop(); }
    // Every service's address, as scripts/run gives them: for the application object, and
    // for the NetPhone program's command line.
    DalmoClientAppDelegate::LaunchOptions launchOptions() {
        return {services_.api().baseUrl(), services_.contactBackup().baseUrl(), services_.social().baseUrl()};
    }
    QStringList programArguments() const {
        QStringList arguments;
        for (const std::string& argument : services_.clientArguments()) arguments << QString::fromStdString(argument);
        return arguments;
    }
    const std::filesystem::path& home() const { return sandbox_.root(); }

private:
    netphone::test::TestSandbox sandbox_;
    netphone::test::OperatorServices services_;
};

bool dialTabShown() {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    if (app == nullptr || !app->customTabBar()) return false;
    auto* tab = app->customTabBar()->selectedViewController();
    return app->customTabBar()->selectedIndex() == 0 && tab != nullptr && tab->isViewLoaded();
}

double startToDialTab(ProgramLaunch& program, const DalmoClientAppDelegate::LaunchOptions& servers) {
    const auto begin = std::chrono::steady_clock::now();
    program.launch(servers);
    platform::ui::MainLoopBridge::drain();
    while (!dialTabShown()) {
        std::this_thread::yield();
        platform::ui::MainLoopBridge::drain();
    }
    // The start ends with the dial tab drawn: its pictures decoded, its texts laid out.
    platform::ui::Application::shared().screenWidget().repaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void takeDown(ProgramLaunch& program) {
    program.end();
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
    double later = 0;
    double rss = 0;
    // As the program's main chooses before its launch.
    platform::background_priority::enable(true);
    for (auto _ : state) {
        ProgramLaunch program;
        const double seconds = startToDialTab(program, subscriber.launchOptions());
        state.SetIterationTime(seconds);
        if (first < 0) {
            first = seconds * 1000;
            rss = residentMiB();
        } else {
            later += seconds * 1000;
        }
        takeDown(program);
    }
    state.counters["first_start_ms"] = first;
    state.counters["later_start_ms"] = state.iterations() > 1 ? later / static_cast<double>(state.iterations() - 1) : 0;
    state.counters["rss_mib"] = rss;
    state.counters["rss_before_start_mib"] = before;
}
BENCHMARK(BM_ColdStartToDialTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The NetPhone program as a subscriber runs it: headless, its account given on the command
// line with the password in the environment, the benchmark's seeded home and operator. Ended
// with SIGTERM, which it answers by closing down cleanly.
class NetPhoneProgram {
public:
    NetPhoneProgram(const std::filesystem::path& home, const QStringList& services) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NETPHONE_HOME", QString::fromStdString(home.string()));
        environment.insert("NETPHONE_ACCOUNT_PASSWORD", kPassword);
        // On Wi-Fi whatever the host's routes say: on a machine with loopback alone the
        // program would start into its no-network alert, and that start is not the one measured.
        environment.insert("NETPHONE_NETWORK", "wifi");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(NETPHONE_PROGRAM, QStringList{"--headless", "--seconds", "120", "--account", kAccount} + services);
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
        NetPhoneProgram program(subscriber.home(), subscriber.programArguments());
        rss = settledResidentMiB(program);
    }
    if (rss == 0) state.SkipWithError("the NetPhone program ended before its launch settled");
    state.counters["netphone_rss_mib"] = rss;
}
BENCHMARK(BM_NetPhoneProgramResident)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the start as a person sees it ----

// The root window of the X display, read as it shows.
class ScreenReader {
public:
    ScreenReader() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        ok_ = true;
    }
    ~ScreenReader() { xcb_disconnect(connection_); }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The screen's pixels, 0x00RRGGBB, row by row; empty when the server did not answer.
    std::vector<std::uint32_t> read() {
        const auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0,
                                          static_cast<std::uint16_t>(width_),
                                          static_cast<std::uint16_t>(height_), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection_, cookie, nullptr), &std::free);
        if (!reply) return {};
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
        const int length = xcb_get_image_data_length(reply.get()) / 4;
        if (length < width_ * height_) return {};
        std::vector<std::uint32_t> pixels(data, data + width_ * height_);
        for (auto& pixel : pixels) pixel &= 0x00FFFFFF;
        return pixels;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool ok_ = false;
};

// A screen reduced to the mean grey of 16 x 16 pixel blocks: close enough to tell one screen
// from another, small enough to keep every reading of a start.
std::vector<float> blocksOf(const std::vector<std::uint32_t>& pixels, int width, int height) {
    constexpr int kBlock = 16;
    const int columns = width / kBlock;
    const int rows = height / kBlock;
    std::vector<float> blocks(static_cast<std::size_t>(columns * rows), 0.f);
    for (int y = 0; y < rows * kBlock; ++y) {
        for (int x = 0; x < columns * kBlock; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * width + x)];
            const float grey = static_cast<float>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.f;
            blocks[static_cast<std::size_t>((y / kBlock) * columns + x / kBlock)] += grey;
        }
    }
    for (auto& block : blocks) block /= kBlock * kBlock;
    return blocks;
}

// The largest difference of one block's grey between two readings.
float differenceOf(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

struct StartOnScreen {
    double firstChangeMs = -1;  // the first reading that differs from the screen before
    double settledLookMs = -1;  // the first reading that looks like the settled screen, nothing moving
    double lastChangeMs = -1;   // the last change before the screen settled
    int readings = 0;           // screen readings taken
    int width = 0;              // of the region the program changed, settled
    int height = 0;
};

constexpr auto kScreenSettled = std::chrono::seconds(3);
constexpr auto kScreenLimit = std::chrono::seconds(40);
constexpr auto kScreenPace = std::chrono::milliseconds(2);
constexpr float kSameLook = 12.f;  // of 255: a text or clock that changes within a block
// A slide (the dial pad's takes 0.2 s) draws a new frame every 16 ms or so, and its last
// frames already look like the settled screen within kSameLook: a reading counts as settled
// only when no change follows it for this long.
constexpr auto kStill = std::chrono::milliseconds(100);

// Starts `program` with `arguments` and reads the screen until it has not changed for
// kScreenSettled; the program is then ended with SIGTERM.
std::optional<StartOnScreen> watchStart(ScreenReader& screen, const QString& program, const QStringList& arguments,
                                        const QProcessEnvironment& environment) {
    const std::vector<std::uint32_t> before = screen.read();
    if (before.empty()) return std::nullopt;
    const std::vector<float> beforeBlocks = blocksOf(before, screen.width(), screen.height());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    struct Reading {
        double ms;
        std::vector<float> blocks;
        bool changed;  // from the reading before
    };
    std::vector<Reading> readings;
    std::vector<std::uint32_t> last;
    const auto begin = std::chrono::steady_clock::now();
    process.start(program, arguments);
    if (!process.waitForStarted()) return std::nullopt;
    const auto pid = static_cast<pid_t>(process.processId());
    auto lastChange = begin;
    bool changed = false;
    for (;;) {
        std::vector<std::uint32_t> pixels = screen.read();
        const auto now = std::chrono::steady_clock::now();
        if (pixels.empty()) break;
        const double ms = std::chrono::duration<double, std::milli>(now - begin).count();
        std::vector<float> blocks = blocksOf(pixels, screen.width(), screen.height());
        const bool changedNow = readings.empty() || differenceOf(blocks, readings.back().blocks) > 0.01f;
        if (changedNow) {
            lastChange = now;
            changed = changed || differenceOf(blocks, beforeBlocks) > 0.01f;
        }
        readings.push_back({ms, std::move(blocks), changedNow});
        last = std::move(pixels);
        if ((changed && now - lastChange > kScreenSettled) || now - begin > kScreenLimit) break;
        std::this_thread::sleep_for(kScreenPace);
    }
    if (pid > 0) ::kill(pid, SIGTERM);
    if (!process.waitForFinished(20000) && pid > 0) {
        ::kill(pid, SIGKILL);
        process.waitForFinished(5000);
    }
    if (!changed || readings.empty()) return std::nullopt;

    StartOnScreen result;
    result.lastChangeMs = std::chrono::duration<double, std::milli>(lastChange - begin).count();
    result.readings = static_cast<int>(readings.size());
    const std::vector<float>& settled = readings.back().blocks;
    // The time of the next change after each reading (none after the last: it is settled).
    std::vector<double> nextChangeMs(readings.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = readings.size() - 1; i > 0; --i) {
        nextChangeMs[i - 1] = readings[i].changed ? readings[i].ms : nextChangeMs[i];
    }
    const double stillMs = std::chrono::duration<double, std::milli>(kStill).count();
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading& reading = readings[i];
        if (result.firstChangeMs < 0 && differenceOf(reading.blocks, beforeBlocks) > 0.01f) result.firstChangeMs = reading.ms;
        if (result.settledLookMs < 0 && differenceOf(reading.blocks, settled) < kSameLook &&
            nextChangeMs[i] - reading.ms >= stillMs) {
            result.settledLookMs = reading.ms;
        }
    }
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y * screen.width() + x);
            if (last[at] == before[at]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right >= left) {
        result.width = right - left + 1;
        result.height = bottom - top + 1;
    }
    return result;
}

QProcessEnvironment onScreenEnvironment() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
}

void BM_StartOnScreen(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display in $DISPLAY (scripts/measure-start starts Xvfb)");
        return;
    }
    ScreenReader screen;
    if (!screen.ok()) {
        state.SkipWithError("the X display of $DISPLAY cannot be opened");
        return;
    }
    Subscriber subscriber;
    std::optional<StartOnScreen> netphone, floor;
    for (auto _ : state) {
        auto environment = onScreenEnvironment();
        environment.insert("NETPHONE_HOME", QString::fromStdString(subscriber.home().string()));
        environment.insert("NETPHONE_NETWORK", "wifi");  // as the headless start above
        netphone = watchStart(screen, NETPHONE_PROGRAM, subscriber.programArguments(),
                              environment);
        if (!netphone) break;
        floor = watchStart(screen, START_FLOOR_PROGRAM,
                           {QString::number(netphone->width), QString::number(netphone->height)}, onScreenEnvironment());
    }
    if (!netphone || !floor) {
        state.SkipWithError("a program showed nothing on screen");
        return;
    }
    state.counters["netphone_dial_tab_ms"] = netphone->settledLookMs;
    state.counters["netphone_first_change_ms"] = netphone->firstChangeMs;
    state.counters["floor_ms"] = floor->settledLookMs;
    state.counters["floor_first_change_ms"] = floor->firstChangeMs;
    state.counters["dial_tab_ratio"] = floor->settledLookMs > 0 ? netphone->settledLookMs / floor->settledLookMs : 0;
    const double lessSlideMs = std::max(netphone->firstChangeMs,
                                        netphone->settledLookMs - DialSheetViewController::kSlideSeconds * 1000);
    state.counters["netphone_slide_seen_ms"] = netphone->settledLookMs - lessSlideMs;
    state.counters["netphone_dial_tab_less_slide_ms"] = lessSlideMs;
    state.counters["dial_tab_less_slide_ratio"] = floor->settledLookMs > 0 ? lessSlideMs / floor->settledLookMs : 0;
    state.counters["first_change_ratio"] =
        floor->firstChangeMs > 0 ? netphone->firstChangeMs / floor->firstChangeMs : 0;
    state.counters["window_width"] = netphone->width;
    state.counters["window_height"] = netphone->height;
    state.counters["floor_width"] = floor->width;
    state.counters["netphone_last_change_ms"] = netphone->lastChangeMs;
    state.counters["netphone_readings"] = netphone->readings;
    state.counters["floor_last_change_ms"] = floor->lastChangeMs;
    state.counters["floor_readings"] = floor->readings;
}
BENCHMARK(BM_StartOnScreen)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
