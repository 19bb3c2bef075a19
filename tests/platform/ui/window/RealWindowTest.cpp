// The toolkit's real window: a virtual X server (Xvfb) is started, the probe program opens its
// window there, and a click made through the X server (xdotool) at the button's place reaches
// the button. Without --scale the window takes the largest scale at which it fits the screen,
// centred, and a window manager's close or Ctrl+Q ends the program with 0.
#include "tests/support/display/VirtualDisplay.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
    void TearDown() override {
        if (probe_.state() != QProcess::NotRunning) {
            probe_.kill();
            probe_.waitForFinished(kWaitMs);
        }
    }
    // Starts the probe on a new virtual screen of that size.
    void startProbe(QSize screen, const QStringList& arguments) {
        display_ = std::make_unique<netphone::test::VirtualDisplay>(screen);
        ASSERT_TRUE(display_->error().isEmpty()) << display_->error().toStdString();
        probe_.setProcessEnvironment(display_->environment());
        probe_.setProcessChannelMode(QProcess::SeparateChannels);
        probe_.start(APP_WINDOW_PROBE, arguments);
        ASSERT_TRUE(probe_.waitForStarted(kWaitMs));
    }

    std::unique_ptr<netphone::test::VirtualDisplay> display_;
    QProcess probe_;
};

TEST_F(RealWindowTest, ClickThroughTheXServerReachesTheButton) {
    ASSERT_NO_FATAL_FAILURE(startProbe({1280, 1024}, {"--scale", "2"}));
    const auto window = readLine(probe_, "window");
    ASSERT_TRUE(window && window->size() == 4u) << probe_.readAllStandardError().toStdString();
    EXPECT_EQ((*window)[2], 640) << "the 320-point screen at scale 2";
    EXPECT_EQ((*window)[3], 960);
    const auto button = readLine(probe_, "button");
    ASSERT_TRUE(button && button->size() == 2u);

    EXPECT_EQ(display_->click({(*button)[0], (*button)[1]}), "");

    EXPECT_TRUE(readLine(probe_, "tapped")) << "the button never heard the click";
    ASSERT_TRUE(probe_.waitForFinished(kWaitMs));
    EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe_.exitCode(), 0) << probe_.readAllStandardError().toStdString();
}

TEST_F(RealWindowTest, WithoutAScaleTheWindowFitsTheScreenCentredAndClosingItEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startProbe({1024, 768}, {}));
    const auto window = readLine(probe_, "window");
    ASSERT_TRUE(window && window->size() == 4u) << probe_.readAllStandardError().toStdString();
    // 960 pixels at 2 are more than 768; 720 at 1.5 fit.
    EXPECT_EQ((*window)[2], 480);
    EXPECT_EQ((*window)[3], 720);
    const auto shown = display_->waitForWindowOf(probe_.processId(), std::chrono::milliseconds(kWaitMs));
    ASSERT_TRUE(shown);
    // Centred as the X server has it (to a pixel: 1.5 device pixels make one of Qt's).
    EXPECT_EQ(shown->geometry.size(), QSize(480, 720));
    EXPECT_NEAR(shown->geometry.x(), (1024 - 480) / 2, 1);
    EXPECT_NEAR(shown->geometry.y(), (768 - 720) / 2, 1);

    ASSERT_TRUE(display_->askToClose(shown->id));
    ASSERT_TRUE(probe_.waitForFinished(kWaitMs)) << "the close did not end the program";
    EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe_.exitCode(), 0) << probe_.readAllStandardError().toStdString();
}

TEST_F(RealWindowTest, CtrlQEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startProbe({1024, 768}, {}));
    ASSERT_TRUE(readLine(probe_, "window")) << probe_.readAllStandardError().toStdString();
    const auto shown = display_->waitForWindowOf(probe_.processId(), std::chrono::milliseconds(kWaitMs));
    ASSERT_TRUE(shown);
    // Without a window manager the keyboard follows the pointer: a click on the window's top
    // edge, far from the button.
    ASSERT_EQ(display_->click(shown->id, {shown->geometry.width() / 2, 5}), "");
    ASSERT_EQ(display_->key("ctrl+q"), "");
    ASSERT_TRUE(probe_.waitForFinished(kWaitMs)) << "Ctrl+Q did not end the program";
    EXPECT_EQ(probe_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe_.exitCode(), 0) << probe_.readAllStandardError().toStdString();
}

}  // namespace
