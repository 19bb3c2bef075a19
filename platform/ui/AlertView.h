#pragma once
// An alert: a rounded box with a title, a message and buttons, in an overlay window above every
// other window. Buttons are numbered as the phone toolkit numbers them: the cancel button, when
// there is one, is index 0 and the others follow in the order given.
//
// Alerts wait their turn: show() puts the alert in one queue for the whole process, and an
// alert is presented only after the one before it has been dismissed (didDismiss called).
//
// What the delegate hears:
//   show():                           willPresentAlertView, didPresentAlertView (once it is up)
//   a button press:                   clickedButtonAtIndex, willDismissWithButtonIndex,
//                                     didDismissWithButtonIndex, all with the button's index
//   dismissWithClickedButtonIndex():  willDismissWithButtonIndex, didDismissWithButtonIndex
// The delegate is held weakly: one that is gone by the time of a call hears nothing, and the
// alert goes on as if it had none.
//
// Ownership: a shown alert owns itself (through its overlay window) and is released on the
// run loop after didDismiss, so `(new AlertView(...))->show()` is the whole of showing one and
// a screen that keeps a pointer to it keeps a QPointer. An alert never shown belongs to
// whoever made it. Ending a shown alert some other way takes it off the screen without any
// delegate call and lets the next one in.
//
// willPresentAlertView may change the box's frame or centre and add subviews (a progress
// label, an activity indicator); the title, the message and the buttons are laid out again
// inside the new frame, the buttons along its bottom.
#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class AlertView;
class Button;
class Label;
class OverlayWindow;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void willPresentAlertView(AlertView& alert) {}
    virtual void didPresentAlertView(AlertView& alert) {}
    virtual void clickedButtonAtIndex(AlertView& alert, int buttonIndex) {}
    virtual void willDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
    // The system cancelling an alert (nothing in this program does; kept for delegates that
    // implement it).
    virtual void alertViewCancel(AlertView& alert) {}
};

class AlertView : public View {
public:
    // The box's width, as on the phone; willPresentAlertView may set another frame.
    static constexpr double kWidth = 284;

    // An empty cancel title means no cancel button.
    AlertView(const std::string& title, const std::string& message,
              std::weak_ptr<AlertViewDelegate> delegate, const std::string& cancelButtonTitle,
              const std::vector<std::string>& otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Centred by default; release notes read better left-aligned.
    void setMessageAlignment(TextAlignment alignment);

    // Appends a button; returns its index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    // Empty for an index without a button.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    // -1 when there are no buttons besides the cancel button.
    int firstOtherButtonIndex() const;

    // Puts the alert in the queue; it appears at once when no other alert is up.
    void show();
    // Takes the alert away as if the button had been chosen, without clickedButtonAtIndex.
    // An alert still waiting in the queue leaves it without ever appearing.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // On the screen (from willPresent until it is dismissed).
    bool visible() const { return phase_ == Phase::Presenting || phase_ == Phase::Presented; }

    // The alert on the screen now, and the ones waiting behind it, for tests and logs.
    static AlertView* visibleAlert();
    static std::vector<AlertView*> queuedAlerts();

    void setFrame(const Rect& frame) override;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    enum class Phase { New, Queued, Presenting, Presented, Dismissing, Dismissed };

    static void presentNext();
    void present();
    void buttonPressed(int index);
    void dismiss(int index, bool animated);
    void finishDismiss(int index);
    void rebuildButtons();
    void layoutContent();
    // The default box: kWidth wide, as high as its content, centred on the screen.
    Rect fittingFrame() const;
    double contentHeight(double width, double* messageHeight) const;
    std::vector<Rect> buttonFrames(double width, double height) const;
    template <class Call>
    void notify(Call&& call);

    std::string title_;
    std::string message_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    std::weak_ptr<AlertViewDelegate> delegate_;
    Label* titleLabel_ = nullptr;
    Label* messageLabel_ = nullptr;
    std::vector<Button*> buttons_;
    QPointer<OverlayWindow> window_;
    Phase phase_ = Phase::New;
};

}  // namespace platform::ui
