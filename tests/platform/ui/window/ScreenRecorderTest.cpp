// The app's --screens folder: one PNG after each change of the screen once it is still,
// named after the front window and controller; bursts of changes and changes that leave the
// picture as it was write nothing more. And the app window's command line.
#include "platform/ui/AppWindowOptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

class FirstScreen : public ViewController {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::whiteColor());
        view()->makeSubview<Label>(Rect{20, 100, 280, 30}, "第一屏");
    }
};

class SecondScreen : public ViewController {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::rgb(200, 230, 200));
        view()->makeSubview<Label>(Rect{20, 100, 280, 30}, "第二屏");
    }
};

std::vector<std::string> names(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.filename().string());
    return out;
}

TEST(ScreenRecorderTest, WritesOnePictureAfterEachChangeOnceTheScreenIsStill) {
    netphone::test::TestSandbox sandbox;
    UiDriver ui;
    ScreenRecorder recorder(sandbox.root() / "screens");
    auto nav = std::make_shared<NavigationController>(std::make_shared<FirstScreen>());
    auto* window = new Window();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    ui.advance(milliseconds(300));
    EXPECT_TRUE(recorder.written().empty()) << "the screen has not been still long enough";
    ui.advance(milliseconds(200));
    ASSERT_EQ(names(recorder.written()), std::vector<std::string>{"0001_Window_FirstScreen.png"});

    // A view that comes and goes again leaves the same picture: nothing new is written.
    auto* flash = window->makeSubview<View>(Rect{0, 0, 10, 10});
    flash->removeFromSuperview().reset();
    ui.advance(milliseconds(1000));
    EXPECT_EQ(recorder.written().size(), 1u);

    // A push slides for 0.3 s: the picture is of the new screen, once it has arrived.
    nav->pushViewController(std::make_shared<SecondScreen>(), true);
    ui.advance(milliseconds(2000));
    ASSERT_EQ(names(recorder.written()),
              (std::vector<std::string>{"0001_Window_FirstScreen.png", "0002_Window_SecondScreen.png"}));
    const QImage written(QString::fromStdString(recorder.written().back().string()));
    EXPECT_EQ(written, Application::shared().grabScreen().toImage().convertToFormat(written.format()));
    EXPECT_TRUE(recorder.error().empty());
}

TEST(AppWindowOptionsTest, ReadsTheToolkitsOptionsAndLeavesTheRest) {
    struct Row {
        std::vector<std::string> args;
        bool ok;
        bool headless;
        double scale;
        bool tall;
        std::string screens;
    };
    const Row rows[] = {
        // 0: no scale given, the desktop decides (headless: 2).
        {{}, true, false, 0, false, ""},
        {{"--headless", "--screens", "out/shots"}, true, true, 0, false, "out/shots"},
        {{"--scale", "2"}, true, false, 2, false, ""},
        {{"--scale", "1", "--tall", "--server", "x"}, true, false, 1, true, ""},
        {{"--scale", "3"}, false, false, 0, false, ""},
        {{"--scale"}, false, false, 0, false, ""},
        {{"--screens"}, false, false, 0, false, ""},
        {{"--screens", "--headless"}, false, false, 0, false, ""},
    };
    for (const Row& row : rows) {
        std::vector<std::string> storage{"app"};
        storage.insert(storage.end(), row.args.begin(), row.args.end());
        std::vector<char*> argv;
        for (auto& s : storage) argv.push_back(s.data());
        std::string error;
        const auto options = AppWindowOptions::parse(static_cast<int>(argv.size()), argv.data(), &error);
        const std::string context = ::testing::PrintToString(row.args);
        ASSERT_EQ(options.has_value(), row.ok) << context;
        if (!options) {
            EXPECT_FALSE(error.empty()) << context;
            continue;
        }
        EXPECT_EQ(options->headless, row.headless) << context;
        EXPECT_EQ(options->scale.value_or(0), row.scale) << context;
        EXPECT_EQ(options->tall, row.tall) << context;
        EXPECT_EQ(options->screensFolder.value_or("").string(), row.screens) << context;
    }
}

// Headless, the screen is still shown and drawn, offscreen: a run without a display paints
// what a person would see (and costs what that costs).
TEST(AppWindowOptionsTest, HeadlessShowsTheScreenOffscreenAndSaysNoWindowOpened) {
    AppWindowOptions options;
    options.headless = true;
    QWidget& screen = Application::shared().screenWidget();
    screen.hide();  // as the program has it before the call (the test driver shows it)
    EXPECT_FALSE(options.showWindow());
    EXPECT_TRUE(screen.isVisible());
    for (int i = 0; i < 500 && !(screen.windowHandle() && screen.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_NE(screen.windowHandle(), nullptr);
    EXPECT_TRUE(screen.windowHandle()->isExposed());
    screen.hide();
}

TEST(AppWindowOptionsTest, HeadlessProgramWritesItsScreensIntoTheFolder) {
    netphone::test::TestSandbox sandbox;
    const auto folder = sandbox.root() / "screens";
    QProcess probe;
    probe.start(APP_WINDOW_PROBE, {"--headless", "--screens", QString::fromStdString(folder.string())});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const std::string out = probe.readAllStandardOutput().toStdString();
    const std::filesystem::path expected = folder / "0001_Window.png";
    EXPECT_NE(out.find("screen " + expected.string()), std::string::npos) << out;
    const QImage shot(QString::fromStdString(expected.string()));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(640, 960));
    // The probe's button sits in the middle of the grey screen.
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(237, 237, 237));
    EXPECT_NE(shot.pixelColor(320, 484), QColor(237, 237, 237));
}

}  // namespace
