#include "platform/ui/OverlayWindow.h"

#include <QChildEvent>

namespace platform::ui {

OverlayWindow::OverlayWindow(double dimAlpha) : dimAlpha_(dimAlpha) {
    setWindowLevel(kLevelAlert);
    setObjectName(QStringLiteral("overlay.window"));
    dim_ = makeSubview<View>(bounds());
    dim_->setBackgroundColor(Color::blackColor());
    dim_->setAlpha(dimAlpha);
}

void OverlayWindow::setContent(View* content) {
    content_ = content;
    contentAddress_ = content;
    if (content) addSubview(content);
}

void OverlayWindow::close() {
    if (closing_) return;
    closing_ = true;
    setVisible(false);
    deleteLater();
}

void OverlayWindow::childEvent(QChildEvent* event) {
    Window::childEvent(event);
    // Qt sends no ChildRemoved while the window itself deletes its children, so this is the
    // content ending (or leaving) on its own. By then a QPointer to an ending object is
    // already null: compare addresses.
    if (event->removed() && contentAddress_ && event->child() == contentAddress_) {
        contentAddress_ = nullptr;
        close();
    }
}

}  // namespace platform::ui
