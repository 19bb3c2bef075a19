// A tiny program of the toolkit for the real-window test: opens the screen as a desktop
// window the way the app does (AppWindowOptions), with one button in it. Once the window is
// on the display it prints where the button's centre and the window are, in the display's
// own pixels:
//   window <x> <y> <width> <height>
//   button <x> <y>
// and "tapped" when the button gets a tap, then ends with 0. Without a tap for 30 seconds it
// ends with 1. With --headless --screens DIR it draws offscreen instead, prints
// "screen <file>" once the recorder has written the first picture, and ends with 0.
#include "platform/ui/AppWindowOptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <iostream>

int main(int argc, char** argv) {
    using namespace platform::ui;
    std::string error;
    auto options = AppWindowOptions::parse(argc, argv, &error);
    if (!options) {
        std::cerr << "app_window_probe: " << error << "\nusage: app_window_probe " << AppWindowOptions::usage() << "\n";
        return 2;
    }
    options->applyBeforeApplication();
    QtApplicationScope scope(argc, argv);
    options->applyToApplication();

    auto* window = new Window();  // the screen owns it
    window->setBackgroundColor(Color::rgb(237, 237, 237));
    auto* button = window->makeSubview<Button>(Rect{110, 220, 100, 44}, ButtonType::RoundedRect);
    button->setTitle("按我");
    button->addTarget(TouchUpInside, [](Control&) {
        std::cout << "tapped" << std::endl;
        QApplication::exit(0);
    });
    window->makeKeyAndVisible();
    const auto recorder = options->makeScreenRecorder();
    if (options->headless && recorder) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&recorder] {
            if (recorder->written().empty()) return;
            std::cout << "screen " << recorder->written().front().string() << std::endl;
            QApplication::exit(0);
        });
        poll.start(50);
        QTimer::singleShot(30000, [] { QApplication::exit(1); });
        return QApplication::exec();
    }
    if (!options->showWindow()) {
        std::cerr << "app_window_probe: no display to open a window on\n";
        return 3;
    }

    QWidget& screen = Application::shared().screenWidget();
    QElapsedTimer waited;
    waited.start();
    while (!(screen.windowHandle() && screen.windowHandle()->isExposed()) && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    if (!screen.windowHandle() || !screen.windowHandle()->isExposed()) {
        std::cerr << "app_window_probe: the window never showed\n";
        return 4;
    }
    const double ratio = screen.windowHandle()->devicePixelRatio();
    const QPoint origin = screen.mapToGlobal(QPoint(0, 0));
    const QPoint centre = button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2));
    std::cout << "window " << int(origin.x() * ratio) << " " << int(origin.y() * ratio) << " "
              << int(screen.width() * ratio) << " " << int(screen.height() * ratio) << "\n"
              << "button " << int(centre.x() * ratio) << " " << int(centre.y() * ratio) << std::endl;

    QTimer::singleShot(30000, [] { QApplication::exit(1); });
    return QApplication::exec();
}
