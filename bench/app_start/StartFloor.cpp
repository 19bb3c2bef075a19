// The floor of a start as a person sees it: the least a Qt Widgets program does to put a
// window on screen, a window of the given size holding one label.
//   start_floor WIDTH HEIGHT
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 320;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    QWidget window;
    window.setFixedSize(width > 0 ? width : 320, height > 0 ? height : 480);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("NetPhone", &window), 0, Qt::AlignCenter);
    window.show();
    return QApplication::exec();
}
