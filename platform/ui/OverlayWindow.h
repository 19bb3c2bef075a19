#pragma once
// The window an alert or an action sheet lives in while it is on the screen: above every other
// window (the call screens' 50 and the guide's 60 included), dimming what lies below and taking
// every touch, so nothing behind the box can be tapped. The window exists for one view, its
// content: when the content goes (released, or taken out of the window), the window goes too,
// so whoever ends the box never has a dim screen left behind.
#include "platform/ui/Window.h"

class QChildEvent;

namespace platform::ui {

class OverlayWindow : public Window {
public:
    static constexpr double kLevelAlert = 1000;
    // The dim of the 2012 phone's alerts and sheets.
    static constexpr double kDimAlpha = 0.4;

    explicit OverlayWindow(double dimAlpha = kDimAlpha);

    // The black layer below the content, at the dim's alpha; a sheet fades it in on its own
    // while the sheet itself slides.
    View* dimView() const { return dim_; }
    double dimAlpha() const { return dimAlpha_; }

    View* content() const { return content_; }
    // Adds the view to the window; from then on the window ends with it.
    void setContent(View* content);
    // Hides the window and releases it, with its content, on the run loop.
    void close();
    bool closing() const { return closing_; }

protected:
    void childEvent(QChildEvent* event) override;
    // The dim takes every touch, so the screens below never see one.
    bool touchesBegan(Point) override { return true; }

private:
    View* dim_ = nullptr;
    double dimAlpha_;
    QPointer<View> content_;
    const QObject* contentAddress_ = nullptr;  // only compared, never followed
    bool closing_ = false;
};

}  // namespace platform::ui
