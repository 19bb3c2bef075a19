#include "platform/ui/WindowCloseEndsProgram.h"

#include "platform/ui/Application.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace platform::ui {

void WindowCloseEndsProgram::install(QWidget& window) {
    static constexpr char kInstalled[] = "netphoneCloseEndsProgram";
    if (window.property(kInstalled).toBool()) return;
    window.setProperty(kInstalled, true);
    new WindowCloseEndsProgram(window);  // the window owns it
}

WindowCloseEndsProgram::WindowCloseEndsProgram(QWidget& window) : QObject(&window) {
    window.installEventFilter(this);
    // The desktop's quit key where its theme names one, else Ctrl+Q; from any of the
    // program's windows (an alert in front included).
    const auto quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    auto* quit = new QShortcut(quitKeys.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quitKeys.front(), &window);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, [] { Application::shared().terminate(0); });
}

bool WindowCloseEndsProgram::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || watched != parent()) return QObject::eventFilter(watched, event);
    event->ignore();
    Application::shared().terminate(0);
    return true;
}

}  // namespace platform::ui
