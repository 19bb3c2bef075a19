// The NetPhone program in a real window on a virtual X server the size of a small laptop's
// screen (1024x768, no window manager): the window is chosen a scale at which all of it is on
// the screen, centred, and a click on the last tab through the X server opens that tab.
// Closing the window - as a window manager does, or with Ctrl+Q - ends the program as an
// interrupt does: exit 0, its settings on disk.
#include "app/LaunchSettings.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/display/VirtualDisplay.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using netphone::test::VirtualDisplay;

constexpr int kWaitMs = 60000;
constexpr double kPoints[] = {320, 480};
constexpr double kTabBarHeight = 49;

class NetPhoneWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString();
        ASSERT_TRUE(server.start());
        // A later run: the first one's settings are there (this process and the client share
        // the sandbox), so the tab shell opens, not the guide.
        launch::storeFirstRunDefaults();
    }
    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(kWaitMs);
    }

    // Starts the client logged in, writing its screens, and waits for its window.
    VirtualDisplay::ShownWindow open() {
        auto env = display.environment();
        env.insert("NETPHONE_HOME", QString::fromStdString(home().string()));
        env.insert("NETPHONE_ACCOUNT_PASSWORD", "123456");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(NETPHONE_PROGRAM, {"--server", QString::fromStdString(server.baseUrl()), "--account", "10001",
                                         "--screens", QString::fromStdString(shots().string())});
        EXPECT_TRUE(program.waitForStarted(kWaitMs));
        const auto window = display.waitForWindow("NetPhone", kWaitMs);
        EXPECT_TRUE(window) << "no NetPhone window: " << program.readAll().toStdString();
        return window.value_or(VirtualDisplay::ShownWindow{});
    }

    // The recorder writes a picture per screen change, named after the front controller. The
    // client is another process: its clock cannot be driven, so the folder is looked at.
    bool waitForScreen(const std::string& controller) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMs && program.state() == QProcess::Running) {
            if (fs::exists(shots())) {
                for (const auto& entry : fs::directory_iterator(shots())) {
                    if (entry.path().filename().string().find(controller) != std::string::npos) return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }

    // Waits for the client to end; its exit code, or -1 when it did not end cleanly in time.
    int ended() {
        if (!program.waitForFinished(kWaitMs) || program.exitStatus() != QProcess::NormalExit) return -1;
        return program.exitCode();
    }

    // Every stored setting of the client, as text.
    QByteArray settings() {
        QByteArray text;
        const fs::path folder = home() / "Library" / "Preferences";
        if (!fs::exists(folder)) return text;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            QFile file(QString::fromStdString(entry.path().string()));
            if (entry.is_regular_file() && file.open(QIODevice::ReadOnly)) text += file.readAll();
        }
        return text;
    }

    fs::path home() const { return sandbox.root(); }
    fs::path shots() const { return sandbox.root() / "shots"; }

    netphone::test::TestSandbox sandbox;
    operator_sim::HttpApiServer server;
    VirtualDisplay display{{1024, 768}};
    QProcess program;
};

TEST_F(NetPhoneWindowTest, TheWholeWindowIsOnTheScreenAndTheLastTabTakesAClick) {
    const auto window = open();
    const QRect screen(QPoint(0, 0), display.size());
    ASSERT_TRUE(screen.contains(window.geometry)) << "window at " << window.geometry.x() << "," << window.geometry.y()
                                                  << " " << window.geometry.width() << "x" << window.geometry.height();
    // 960 pixels at scale 2 do not fit 768; 720 at 1.5 do.
    EXPECT_EQ(window.geometry.size(), QSize(480, 720));
    // Centred, to a pixel (1.5 device pixels make one of Qt's).
    EXPECT_NEAR(window.geometry.x(), (screen.width() - window.geometry.width()) / 2, 1);
    EXPECT_NEAR(window.geometry.y(), (screen.height() - window.geometry.height()) / 2, 1);
    ASSERT_TRUE(waitForScreen("DialViewController")) << program.readAll().toStdString();

    const double scale = window.geometry.width() / kPoints[0];
    const QPoint lastTab(window.geometry.x() + static_cast<int>(std::lround(288 * scale)),
                         window.geometry.y() + static_cast<int>(std::lround((kPoints[1] - kTabBarHeight / 2) * scale)));
    ASSERT_TRUE(display.click(lastTab));
    EXPECT_TRUE(waitForScreen("MoreViewController")) << "the click did not reach the fifth tab";

    ASSERT_TRUE(display.askToClose(window.id));
    EXPECT_EQ(ended(), 0) << program.readAll().toStdString();
    EXPECT_TRUE(settings().contains("10001")) << "the account is among the settings written";
}

TEST_F(NetPhoneWindowTest, CtrlQEndsTheProgramCleanly) {
    const auto window = open();
    ASSERT_TRUE(waitForScreen("DialViewController")) << program.readAll().toStdString();
    // The keyboard follows the pointer (there is no window manager): over the status bar.
    ASSERT_TRUE(display.click(window.geometry.topLeft() + QPoint(window.geometry.width() / 2, 5)));
    ASSERT_TRUE(display.key("ctrl+q"));
    EXPECT_EQ(ended(), 0) << program.readAll().toStdString();
    EXPECT_TRUE(settings().contains("10001"));
}

}  // namespace
