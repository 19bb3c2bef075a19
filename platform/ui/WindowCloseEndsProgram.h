#pragma once
// Closing the phone screen's desktop window ends the program the normal way, as an interrupt
// does: Application::terminate(0), so the main loop returns and main() stops the soft phone
// and writes the settings before the exit. Both the window manager's close and the desktop's
// quit shortcut (Ctrl+Q) do it. The close itself is refused: the window goes with the rest of
// the screen when main() takes it down, not before.
#include <QObject>

class QWidget;

namespace platform::ui {

class WindowCloseEndsProgram : public QObject {
public:
    // Owned by the window from then on.
    static void install(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowCloseEndsProgram(QWidget& window);
};

}  // namespace platform::ui
