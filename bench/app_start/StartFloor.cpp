// The floor a window program is set against: the least a Qt Widgets program does to put a
// window on screen, a window of the given size holding one label.
//   start_floor WIDTH HEIGHT [--tick]
// --tick: the ticking floor of a window that waits while it shows a countdown; the label
// counts down from 30:00, redrawn once a second, as a trial's notice does.
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace {

constexpr int kCountdownSeconds = 30 * 60;

QString minutesAndSeconds(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 320;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    const bool ticking = argc > 3 && QString::fromLocal8Bit(argv[3]) == QStringLiteral("--tick");
    QWidget window;
    window.setFixedSize(width > 0 ? width : 320, height > 0 ? height : 480);
    auto* layout = new QVBoxLayout(&window);
    int left = kCountdownSeconds;
    auto* label = new QLabel(ticking ? minutesAndSeconds(left) : QStringLiteral("NetPhone"), &window);
    layout->addWidget(label, 0, Qt::AlignCenter);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, label, [label, &left] {
        left = left > 0 ? left - 1 : kCountdownSeconds;
        label->setText(minutesAndSeconds(left));
    });
    if (ticking) tick.start(1000);
    window.show();
    return QApplication::exec();
}
