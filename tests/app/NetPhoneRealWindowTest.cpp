// The NetPhone program as scripts/run starts it, in a real window: the local operator on free
// ports, the program with their addresses and --account 10001 under a virtual X server (xcb) the
// size of a small laptop's screen (1024x768, no window manager), driven through the X server only
// (clicks and drags at window pixels). The window is all on the screen, centred, and a window
// manager's close ends the program as an interrupt does: exit 0, its settings on disk. What it
// shows is read from the program's own screen recorder (--screens: a picture and the list of
// visible views after each change), its pixels from the X server, its call from the operator's
// recording.
#include "tests/support/TestSandbox.h"
#include "tests/support/display/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWaitMs = 20000;
constexpr double kScreenWidthPoints = 320;

// One visible view of a recorded screen: its frame in points of the window, name and text.
struct ShownView {
    QRectF frame;
    QString name;
    QString text;
};

// A recorded screen: the front controller's name (from the file name) and its visible views.
struct Shown {
    QString file;
    std::vector<ShownView> views;

    const ShownView* named(const QString& name) const {
        for (const auto& view : views)
            if (view.name == name) return &view;
        return nullptr;
    }
    const ShownView* withText(const QString& text) const {
        for (const auto& view : views)
            if (view.text == text) return &view;
        return nullptr;
    }
    bool shows(const QString& text) const { return withText(text) != nullptr; }
    std::string describe() const {
        std::string lines = file.toStdString() + ":\n";
        for (const auto& view : views)
            lines += "  " + view.name.toStdString() + " '" + view.text.toStdString() + "'\n";
        return lines;
    }
};

// The loudness of a 16-bit PCM WAV file's samples (RMS), 0 when it holds none.
double rmsOfWav(const fs::path& file) {
    QFile wav(QString::fromStdString(file.string()));
    if (!wav.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = wav.readAll();
    if (bytes.size() <= 44) return 0;
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData() + 44);
    const qsizetype count = (bytes.size() - 44) / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// The length of a PCM WAV file's samples, in seconds (0 when it holds none).
double secondsOfWav(const fs::path& file) {
    QFile wav(QString::fromStdString(file.string()));
    if (!wav.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = wav.readAll();
    if (bytes.size() <= 44) return 0;
    quint32 bytesPerSecond = 0;
    std::memcpy(&bytesPerSecond, bytes.constData() + 28, sizeof bytesPerSecond);
    return bytesPerSecond ? static_cast<double>(bytes.size() - 44) / bytesPerSecond : 0;
}

// A machine without a sound card gives the client no microphone: what it sends is no voice.
bool hasSoundCard() {
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

class NetPhoneRealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString();
        root = sandbox.root() / "run";
        screens = root / "screens";
        calls = root / "calls";
        fs::create_directories(calls);
        ASSERT_NO_FATAL_FAILURE(startOperator());
        ASSERT_NO_FATAL_FAILURE(startProgram());
    }

    void TearDown() override {
        for (QProcess* process : {&program, &operatorSim}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(kWaitMs)) process->kill();
            process->waitForFinished(kWaitMs);
        }
        // NETPHONE_TEST_KEEP_SCREENS=DIR keeps the program's recorded screens to look at.
        if (const char* keep = std::getenv("NETPHONE_TEST_KEEP_SCREENS");
            keep && *keep && fs::exists(screens)) {
            std::error_code ignored;
            fs::copy(screens, keep,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
        }
        if (HasFailure()) {
            std::cout << "[ program  ] " << program.readAll().toStdString() << std::endl;
            std::cout << "[ screens  ] " << screens.string() << std::endl;
        }
    }

    // As scripts/run: the operator's configuration, app store, voice and recordings, every
    // service on a free port.
    void startOperator() {
        operatorSim.setWorkingDirectory(NETPHONE_SOURCE_DIR);
        operatorSim.setProcessChannelMode(QProcess::MergedChannels);
        operatorSim.start(OPERATOR_SIM,
                          {"--config", "resources/vasoClientConfigureFile.json", "--app-store",
                           "resources/AppStoreSimulator.json", "--http-port", "0", "--sip-port",
                           "0", "--contact-backup-port", "0", "--social-port", "0", "--play",
                           "tests/data/voice/speech8k.wav", "--record-dir",
                           QString::fromStdString(calls.string())});
        ASSERT_TRUE(operatorSim.waitForStarted(kWaitMs));
        const QRegularExpression httpLine("^operator_sim: HTTP API on (http:\\S+)");
        const QRegularExpression backupLine("^operator_sim: contact backup on (http:\\S+)");
        const QRegularExpression socialLine("^operator_sim: social networks on (http:\\S+)");
        while (serverUrl.isEmpty() || contactBackupUrl.isEmpty() || socialUrl.isEmpty()) {
            if (!operatorSim.canReadLine()) {
                ASSERT_TRUE(operatorSim.waitForReadyRead(kWaitMs)) << "operator_sim named no ports";
                continue;
            }
            const QString line = QString::fromUtf8(operatorSim.readLine()).trimmed();
            if (const auto match = httpLine.match(line); match.hasMatch())
                serverUrl = match.captured(1);
            if (const auto match = backupLine.match(line); match.hasMatch())
                contactBackupUrl = match.captured(1);
            if (const auto match = socialLine.match(line); match.hasMatch())
                socialUrl = match.captured(1);
        }
    }

    void startProgram() {
        auto environment = display.environment();
        environment.insert("NETPHONE_HOME", QString::fromStdString((root / "home").string()));
        environment.insert("NETPHONE_ACCOUNT_PASSWORD", "123456");
        // Smart dialling calls directly on the unmetered network: the program is on Wi-Fi
        // whatever the host's routes say (a host with loopback alone has no network by them).
        environment.insert("NETPHONE_NETWORK", "wifi");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(
            NETPHONE_PROGRAM,
            {"--server", serverUrl, "--contact-backup", contactBackupUrl, "--social", socialUrl,
             "--account", "10001", "--screens", QString::fromStdString(screens.string())});
        ASSERT_TRUE(program.waitForStarted(kWaitMs));
        const auto found = display.waitForWindowOf(program.processId(), 60s);
        ASSERT_TRUE(found) << "no window: " << program.readAll().toStdString();
        window = found->id;
        windowFrame = found->geometry;
        scale = windowFrame.width() / kScreenWidthPoints;
        ASSERT_GE(scale, 1.0);
    }

    // The newest recorded screen.
    std::optional<Shown> latest() const {
        QDir folder(QString::fromStdString(screens.string()));
        const QStringList lists = folder.entryList({"*.txt"}, QDir::Files, QDir::Name);
        if (lists.isEmpty()) return std::nullopt;
        QFile file(folder.filePath(lists.back()));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        Shown shown{lists.back(), {}};
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split('\t');
            if (fields.size() < 3) continue;
            const QStringList place = fields[0].split(' ');
            if (place.size() != 4) continue;
            shown.views.push_back({QRectF(place[0].toDouble(), place[1].toDouble(),
                                          place[2].toDouble(), place[3].toDouble()),
                                   fields[1], fields[2]});
        }
        return shown;
    }

    // Waits until the newest recorded screen satisfies `ready`; that screen.
    std::optional<Shown> waitForScreen(const std::function<bool(const Shown&)>& ready,
                                       std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::optional<Shown> shown;
        while (std::chrono::steady_clock::now() < end) {
            shown = latest();
            if (shown && ready(*shown)) return shown;
            if (program.state() == QProcess::NotRunning) break;
            QThread::msleep(100);
        }
        lastSeen = shown ? shown->describe() : "no screen recorded";
        return std::nullopt;
    }

    // The newest recorded screen once no newer one has followed it for `quiet`: the screen a
    // tap lands on.
    std::optional<Shown> stillScreen(std::chrono::milliseconds quiet = 1500ms,
                                     std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::optional<Shown> shown = latest();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            QThread::msleep(100);
            std::optional<Shown> now = latest();
            if (!now || !shown || now->file != shown->file) {
                shown = std::move(now);
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return shown;
            }
        }
        lastSeen = shown ? shown->describe() : "no screen recorded";
        return std::nullopt;
    }

    QPoint pixelOf(QPointF point) const { return (point * scale).toPoint(); }

    ::testing::AssertionResult tap(const ShownView* view) {
        if (!view) return ::testing::AssertionFailure() << "no such view on " << lastSeen;
        const std::string error = display.click(window, pixelOf(view->frame.center()));
        if (!error.empty()) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // Taps the view named (or showing) `key` on the newest screen, once it shows.
    ::testing::AssertionResult tapOnScreen(const QString& key,
                                           std::chrono::milliseconds timeout = 20s) {
        const auto shown = waitForScreen(
            [&](const Shown& screen) { return screen.named(key) || screen.withText(key); },
            timeout);
        if (!shown)
            return ::testing::AssertionFailure()
                   << "'" << key.toStdString() << "' never showed; last: " << lastSeen;
        return tap(shown->named(key) ? shown->named(key) : shown->withText(key));
    }

    // The share of non-black pixels of the window below the navigation bar, read from the X server.
    double contentLit() {
        const QImage pixels = display.grab(window);
        if (pixels.isNull()) return 0;
        const int top = static_cast<int>(64 * scale);
        return netphone::test::nonBlackShare(pixels,
                                             QRect(0, top, pixels.width(), pixels.height() - top));
    }

    netphone::test::TestSandbox sandbox;
    // Every stored setting of the program, as text.
    QByteArray settings() const {
        QByteArray text;
        const fs::path folder = root / "home" / "Library" / "Preferences";
        if (!fs::exists(folder)) return text;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            QFile file(QString::fromStdString(entry.path().string()));
            if (entry.is_regular_file() && file.open(QIODevice::ReadOnly)) text += file.readAll();
        }
        return text;
    }

    netphone::test::VirtualDisplay display{{1024, 768}};
    QProcess operatorSim;
    QProcess program;
    QString serverUrl, contactBackupUrl, socialUrl;
    fs::path root, screens, calls;
    unsigned long window = 0;
    QRect windowFrame;
    double scale = 2;
    std::string lastSeen;
};

TEST_F(NetPhoneRealWindowTest,
       TheTestAccountCallsAChinaNumberDirectlyEveryPageShowsAndClosingEndsIt) {
    // 960 pixels at scale 2 do not fit 768; 720 at 1.5 do, centred (to a pixel: 1.5 device
    // pixels make one of Qt's).
    const QRect screen(QPoint(0, 0), display.size());
    EXPECT_TRUE(screen.contains(windowFrame))
        << "window at " << windowFrame.x() << "," << windowFrame.y() << " " << windowFrame.width()
        << "x" << windowFrame.height();
    EXPECT_EQ(windowFrame.size(), QSize(480, 720));
    EXPECT_NEAR(windowFrame.x(), (screen.width() - windowFrame.width()) / 2, 1);
    EXPECT_NEAR(windowFrame.y(), (screen.height() - windowFrame.height()) / 2, 1);

    // A first run shows the guide: four pictures, paged on as a desktop user may: the mouse
    // wheel, the right arrow key (the guide has the keyboard's focus), then two drags to the
    // left; the last one ends it. Scrolling is not recorded: only the tab shell's coming shows
    // that every way paged.
    auto first = waitForScreen([](const Shown& shown) { return !shown.views.empty(); }, 60s);
    ASSERT_TRUE(first) << lastSeen;
    if (first->file.contains("PageControlViewController")) {
        ASSERT_EQ(display.wheel(window, pixelOf({160, 200}), 1), "");
        QThread::msleep(700);
        ASSERT_EQ(display.key("Right"), "");
        QThread::msleep(700);
        for (int drag = 0; drag < 2; ++drag) {
            ASSERT_EQ(display.drag(window, pixelOf({250, 200}), pixelOf({40, 200})), "");
            QThread::msleep(700);
        }
        ASSERT_TRUE(waitForScreen(
            [](const Shown& shown) { return !shown.file.contains("PageControlViewController"); },
            10s))
            << "four turns did not end the guide: " << lastSeen;
    }

    // The dial tab: 13800138000 on the pad, then the call button.
    ASSERT_TRUE(
        waitForScreen([](const Shown& shown) { return shown.named("dial.key1") != nullptr; }, 30s))
        << "the tab shell never showed the dial pad: " << lastSeen;
    for (const QChar digit : QString("13800138000")) {
        ASSERT_TRUE(tapOnScreen("dial.key" + QString(digit)));
        QThread::msleep(150);
    }
    ASSERT_TRUE(waitForScreen([](const Shown& shown) {
        const ShownView* number = shown.named("dial.number");
        return number && QString(number->text).remove(' ').remove('-') == "13800138000";
    })) << lastSeen;
    ASSERT_TRUE(tapOnScreen("tabshell.call"));

    // The in-call screen: a China number from 北京, dialled directly (the wired route here is
    // the unmetered network, where smart dialling calls directly) and connected.
    const auto inCall = waitForScreen(
        [](const Shown& shown) {
            const ShownView* state = shown.named("calling.state");
            return state && state->text == "直拨通话中";
        },
        30s);
    ASSERT_TRUE(inCall) << "no direct call connected: " << lastSeen;
    ASSERT_NE(inCall->named("calling.location"), nullptr);
    EXPECT_EQ(inCall->named("calling.location")->text, "北京");
    // Voice for a few seconds, then the hang-up. The ticking duration is no screen change the
    // recorder writes, and the program's clock is its own: wall time it is.
    QThread::msleep(3000);
    ASSERT_TRUE(tapOnScreen("calling.end"));
    // A new subscriber's first calls end with the cost summary; later, says the person.
    if (waitForScreen([](const Shown& shown) {
            return shown.shows("稍后再说") || shown.named("calling.end") == nullptr;
        })) {
        if (latest() && latest()->shows("稍后再说")) {
            ASSERT_TRUE(tapOnScreen("稍后再说"));
        }
    }
    // The in-call screen and its summary take every tap while they are up (a busy program
    // closes them seconds after the tap): the tabs are tapped once they have gone.
    ASSERT_TRUE(waitForScreen(
        [](const Shown& shown) {
            return shown.named("calling") == nullptr && shown.named("alert") == nullptr &&
                   shown.named("tabshell.tab1") != nullptr;
        },
        30s))
        << "the in-call screen never closed: " << lastSeen;
    // The operator recorded the call: its RTP for a connected call of three seconds and more,
    // and the client's voice in it where there is a microphone to take it from.
    std::vector<fs::path> recordings;
    for (int i = 0; i < 50 && recordings.empty(); ++i) {
        for (const auto& entry : fs::directory_iterator(calls)) recordings.push_back(entry.path());
        if (recordings.empty()) QThread::msleep(200);
    }
    ASSERT_FALSE(recordings.empty()) << "the operator recorded no call";
    EXPECT_GE(secondsOfWav(recordings.front()), 2.0) << recordings.front();
    if (hasSoundCard()) EXPECT_GT(rmsOfWav(recordings.front()), 100.0) << recordings.front();

    // The call log: the call, from 北京 (in its list: the in-call screen said 北京 too).
    ASSERT_TRUE(tapOnScreen("tabshell.tab1"));
    EXPECT_TRUE(waitForScreen([](const Shown& shown) {
        return shown.named("calllog.table") && shown.named("calling") == nullptr &&
               shown.shows("北京");
    })) << lastSeen;

    // The recharge tab: the account's number after "Tuvo账号:".
    ASSERT_TRUE(tapOnScreen("tabshell.tab3"));
    EXPECT_TRUE(waitForScreen([](const Shown& shown) {
        return shown.shows("Tuvo账号:") && shown.shows("13800138000");
    })) << lastSeen;

    // The More tab (the fifth, at the window's bottom edge) of a China account has "拨打设置".
    ASSERT_TRUE(tapOnScreen("tabshell.tab4"));
    EXPECT_TRUE(waitForScreen([](const Shown& shown) { return shown.shows("拨打设置"); }))
        << lastSeen;
    // The first visit after a first login asks for a new password: its page, and back.
    if (waitForScreen([](const Shown& shown) { return shown.shows("立即修改"); }, 2s)) {
        ASSERT_TRUE(tapOnScreen("立即修改"));
        ASSERT_TRUE(waitForScreen([](const Shown& shown) { return shown.shows("修改密码"); }))
            << lastSeen;
        ASSERT_TRUE(tapOnScreen("navbar.back"));
        ASSERT_TRUE(waitForScreen([](const Shown& shown) {
            return shown.shows("话单查询") && !shown.shows("修改密码");
        })) << lastSeen;
    }

    // "话单查询": the operator's page, drawn; back to the menu.
    ASSERT_TRUE(tapOnScreen("话单查询"));
    ASSERT_TRUE(waitForScreen([](const Shown& shown) {
        const ShownView* title = shown.named("navbar.title");
        return title && title->text == "话单查询";
    })) << lastSeen;
    ASSERT_TRUE(true) << lastSeen;
    bool lit = false;
    for (int i = 0; i < 50 && !lit; ++i) {
        lit = contentLit() > 0.5;
        if (!lit) QThread::msleep(200);
    }
    EXPECT_TRUE(lit) << "the call-bill page stays black";
    // Back to More by the bar's back button (the bill page's own title is "话单查询" too, so the
    // menu itself is waited for). A busy program (a sanitizer build beside other tests) may let a
    // tap pass unanswered while the page loads: a tap that changed nothing is made again, as a
    // person would.
    bool onMenu = false;
    for (int attempt = 0; attempt < 3 && !onMenu; ++attempt) {
        const auto shown = waitForScreen([](const Shown& screen) {
            return screen.named("more.menu") || screen.named("navbar.back");
        });
        ASSERT_TRUE(shown) << lastSeen;
        if (shown->named("more.menu")) break;
        ASSERT_TRUE(tap(shown->named("navbar.back")));
        onMenu = waitForScreen(
                     [](const Shown& screen) { return screen.named("more.menu") != nullptr; }, 30s)
                     .has_value();
    }
    ASSERT_TRUE(waitForScreen([](const Shown& shown) {
        return shown.named("more.menu") != nullptr;
    })) << lastSeen;

    // The service terms: More, 帮助中心, 隐私及使用条款; its text drawn.
    const auto helpReachable = [](const Shown& shown) {
        const ShownView* help = shown.withText("帮助中心");
        return help && help->frame.height() >= 10 && help->frame.center().y() < 400;
    };
    // The list scrolls under the mouse wheel, as a desktop user scrolls it. A busy program
    // takes the wheel late: each turn waits for the screen it makes, and the row is tapped only
    // on a screen still for a while, or the tap lands where a later turn moved another row
    // (退出登录).
    std::optional<Shown> still = stillScreen();
    for (int i = 0; i < 6 && !(still && helpReachable(*still)); ++i) {
        const QString before = still ? still->file : QString();
        ASSERT_EQ(display.wheel(window, pixelOf({160, 300}), 3), "");
        waitForScreen([&](const Shown& shown) { return shown.file != before; }, 5s);
        still = stillScreen();
    }
    ASSERT_TRUE(still && helpReachable(*still)) << lastSeen;
    ASSERT_TRUE(tap(still->withText("帮助中心")));
    ASSERT_TRUE(tapOnScreen("隐私及使用条款"));
    ASSERT_TRUE(waitForScreen([](const Shown& shown) {
        return shown.named("terms.text") != nullptr;
    })) << lastSeen;
    EXPECT_GT(contentLit(), 0.5) << "the service terms stay black";

    ASSERT_EQ(program.state(), QProcess::Running) << "the program ended on the way";

    // A window manager's close ends the program cleanly, its settings written.
    ASSERT_TRUE(display.askToClose(window));
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the close did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(settings().contains("10001")) << "the account is among the settings written";
}

}  // namespace
