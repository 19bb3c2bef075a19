// One frame of a busy screen: 50 tiles, each a view holding an image and a label, built into
// a window and drawn as the whole screen at scale 2 offscreen (Application::grabScreen), the
// way a screen change is drawn. Target: under 5 ms per frame.
//
//   BM_BuildAndDrawScreen  makes the 150 views, then draws the screen
//   BM_DrawScreen          draws a screen built once
//
// Run from the build tree (the bundle's generated images are found there), or point
// NETPHONE_BUNDLE / NETPHONE_GENERATED_BUNDLE at them.
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QPointer>
#include <array>

namespace {

using namespace platform::ui;

constexpr int kColumns = 5;
constexpr int kRows = 10;
constexpr Size kTile{64, 46};

const std::array<const char*, 6> kImages = {"contact_default_head.png", "pb_phone_call_nor.png", "share_weixin.png",
                                            "icon_prize.png",           "sign_icon.png",         "free_call.png"};
const std::array<const char*, 6> kNames = {"张三", "李四 13800138000", "Wang Wu", "赵六", "钱七", "孙八 (home)"};

Window& benchWindow() {
    static QPointer<Window> window;
    if (!window) {
        window = new Window();  // the application's screen owns it
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        Application::shared().showScreen();
    }
    return *window;
}

View* buildScreen(Window& window) {
    const Rect area = Screen::main().applicationFrame();
    auto* page = window.makeSubview<View>(area);
    page->setBackgroundColor(Color::rgb(215, 220, 228));
    for (int i = 0; i < kColumns * kRows; ++i) {
        const double x = (i % kColumns) * kTile.width;
        const double y = (i / kColumns) * kTile.height;
        auto* tile = page->makeSubview<View>(Rect{x, y, kTile.width, kTile.height});
        tile->setBackgroundColor(Color::whiteColor());
        tile->setBorder(0.5, Color::rgb(200, 200, 200));
        tile->makeSubview<ImageView>(Rect{20, 3, 24, 24}, Image::named(kImages[i % kImages.size()]));
        auto* label = tile->makeSubview<Label>(Rect{2, 28, kTile.width - 4, 16}, kNames[i % kNames.size()]);
        label->setFont(Font::systemFontOfSize(11));
        label->setTextAlignment(TextAlignment::Center);
    }
    return page;
}

// Takes the screen down and lets Qt's loop run as it would between frames: the events that
// making widgets posts (polish, layout, update requests) pile up in Qt's queue otherwise, and
// each later post then scans the whole queue, which no running app sees.
void tearDown(View* page) {
    page->removeFromSuperview().reset();  // released on the run loop
    MainLoopBridge::drain();
}

void BM_BuildAndDrawScreen(benchmark::State& state) {
    Window& window = benchWindow();
    for (auto _ : state) {
        View* page = buildScreen(window);
        QPixmap frame = Application::shared().grabScreen(2);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        tearDown(page);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndDrawScreen)->Unit(benchmark::kMillisecond);

void BM_DrawScreen(benchmark::State& state) {
    Window& window = benchWindow();
    View* page = buildScreen(window);
    MainLoopBridge::drain();  // the screen as it stands after its first frame
    for (auto _ : state) {
        QPixmap frame = Application::shared().grabScreen(2);
        benchmark::DoNotOptimize(frame);
    }
    tearDown(page);
}
BENCHMARK(BM_DrawScreen)->Unit(benchmark::kMillisecond);

}  // namespace
