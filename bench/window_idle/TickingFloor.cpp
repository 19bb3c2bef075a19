// The floor of a window that waits while it shows a countdown: the least a Qt Widgets program
// does to redraw one label once a second, a window of the given size holding that label.
//   ticking_floor WIDTH HEIGHT
// The label counts down from 30:00, one step a second, as a trial's notice does.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace {

QString minutesAndSeconds(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 320;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    QWidget window;
    window.setFixedSize(width > 0 ? width : 320, height > 0 ? height : 480);
    auto* layout = new QVBoxLayout(&window);
    int left = 30 * 60;
    auto* label = new QLabel(minutesAndSeconds(left), &window);
    layout->addWidget(label, 0, Qt::AlignCenter);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, label, [label, &left] {
        left = left > 0 ? left - 1 : 30 * 60;
        label->setText(minutesAndSeconds(left));
    });
    tick.start(1000);
    window.show();
    return QApplication::exec();
}
