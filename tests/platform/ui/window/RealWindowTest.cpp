// The one test with a real window: a virtual X server (Xvfb) is started, the probe program
// opens its window there at scale 2 (640x960 display pixels), and a click made through the X
// server (xdotool) at the button's place reaches the button.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

// Reads the probe's lines until one starts with `key`; its numbers, or nullopt when the probe
// ended or said nothing more in time.
std::optional<std::vector<int>> readLine(QProcess& process, const QString& key) {
    while (process.state() != QProcess::NotRunning || process.canReadLine()) {
        if (!process.canReadLine() && !process.waitForReadyRead(kWaitMs)) return std::nullopt;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.value(0) != key) continue;
        std::vector<int> numbers;
        for (int i = 1; i < parts.size(); ++i) numbers.push_back(parts[i].toInt());
        return numbers;
    }
    return std::nullopt;
}

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
                << tool << " is missing; scripts/setup installs it";
        }
        // Xvfb picks a free display itself and names it on the descriptor it is given.
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        ASSERT_TRUE(xvfb_.waitForStarted(kWaitMs));
        ASSERT_TRUE(xvfb_.waitForReadyRead(kWaitMs)) << "Xvfb named no display";
        const QString number = QString::fromUtf8(xvfb_.readLine()).trimmed();
        ASSERT_FALSE(number.isEmpty());
        display_ = ":" + number;
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", display_);
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.remove("QT_SCALE_FACTOR");
        env_.remove("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        if (probe_.state() != QProcess::NotRunning) {
            probe_.kill();
            probe_.waitForFinished(kWaitMs);
        }
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(kWaitMs)) xvfb_.kill();
    }

    QProcess xvfb_;
    QProcess probe_;
    QString display_;
    QProcessEnvironment env_;
};

TEST_F(RealWindowTest, ClickThroughTheXServerReachesTheButton) {
    probe_.setProcessEnvironment(env_);
    probe_.setProcessChannelMode(QProcess::SeparateChannels);
    probe_.start(APP_WINDOW_PROBE, {"--scale", "2"});
    ASSERT_TRUE(probe_.waitForStarted(kWaitMs));
    const auto window = readLine(probe_, "window");
    ASSERT_TRUE(window && window->size() == 4u) << probe_.readAllStandardError().toStdString();
    EXPECT_EQ((*window)[2], 640) << "the 320-point screen at scale 2";
    EXPECT_EQ((*window)[3], 960);
    const auto button = readLine(probe_, "button");
    ASSERT_TRUE(button && button->size() == 2u);

    QProcess click;
    click.setProcessEnvironment(env_);
    click.start("xdotool", {"mousemove", "--sync", QString::number((*button)[0]), QString::number((*button)[1]),
                            "click", "1"});
    ASSERT_TRUE(click.waitForFinished(kWaitMs));
    EXPECT_EQ(click.exitCode(), 0) << click.readAllStandardError().toStdString();

    EXPECT_TRUE(readLine(probe_, "tapped")) << "the button never heard the click";
    ASSERT_TRUE(probe_.waitForFinished(kWaitMs));
    EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe_.exitCode(), 0) << probe_.readAllStandardError().toStdString();
}

}  // namespace
