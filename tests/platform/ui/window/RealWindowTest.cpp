// The one test with a real window: a virtual X server (Xvfb) is started, the probe program
// opens its window there at scale 2 (640x960 display pixels), and a click made through the X
// server (xdotool) at the button's place reaches the button.
#include "tests/support/display/VirtualDisplay.h"

#include <QProcess>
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
    void SetUp() override { ASSERT_TRUE(display.error().isEmpty()) << display.error().toStdString(); }
    void TearDown() override {
        if (probe_.state() != QProcess::NotRunning) {
            probe_.kill();
            probe_.waitForFinished(kWaitMs);
        }
    }

    netphone::test::VirtualDisplay display;
    QProcess probe_;
};

TEST_F(RealWindowTest, ClickThroughTheXServerReachesTheButton) {
    probe_.setProcessEnvironment(display.environment());
    probe_.setProcessChannelMode(QProcess::SeparateChannels);
    probe_.start(APP_WINDOW_PROBE, {"--scale", "2"});
    ASSERT_TRUE(probe_.waitForStarted(kWaitMs));
    const auto window = readLine(probe_, "window");
    ASSERT_TRUE(window && window->size() == 4u) << probe_.readAllStandardError().toStdString();
    EXPECT_EQ((*window)[2], 640) << "the 320-point screen at scale 2";
    EXPECT_EQ((*window)[3], 960);
    const auto button = readLine(probe_, "button");
    ASSERT_TRUE(button && button->size() == 2u);

    EXPECT_TRUE(display.click({(*button)[0], (*button)[1]}));

    EXPECT_TRUE(readLine(probe_, "tapped")) << "the button never heard the click";
    ASSERT_TRUE(probe_.waitForFinished(kWaitMs));
    EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe_.exitCode(), 0) << probe_.readAllStandardError().toStdString();
}

}  // namespace
