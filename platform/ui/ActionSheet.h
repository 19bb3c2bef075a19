#pragma once
// An action sheet: a title and a column of buttons that slides up from the bottom of a view
// over a dimmed screen. Buttons are numbered as the phone toolkit numbers them: the destructive
// button first (when there is one), then the other buttons in the order given, then the cancel
// button last. Buttons added later with addButtonWithTitle follow; a screen that adds its own
// cancel button that way says so with setCancelButtonIndex. However numbered, the destructive
// button is drawn at the top (red) and the cancel button at the bottom (dark), set apart.
//
// What the delegate hears: willPresentActionSheet and didPresentActionSheet on showing; a
// button press gives clickedButtonAtIndex, willDismissWithButtonIndex and
// didDismissWithButtonIndex with the button's index; dismissWithClickedButtonIndex gives the
// two dismiss calls only. The delegate is held weakly.
//
// A shown sheet owns itself (through its overlay window) and is released on the run loop
// after didDismiss; subviews added to it (a picker, buttons of its own) go with it.
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class ActionSheet;
class Button;
class Label;
class OverlayWindow;

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void willPresentActionSheet(ActionSheet& sheet) {}
    virtual void didPresentActionSheet(ActionSheet& sheet) {}
    virtual void clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {}
    virtual void willDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}
    virtual void didDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}
    virtual void actionSheetCancel(ActionSheet& sheet) {}
};

class ActionSheet : public View {
public:
    // Empty titles mean no such button.
    ActionSheet(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                const std::vector<std::string>& otherButtonTitles = {});
    ~ActionSheet() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    ActionSheetStyle style() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle style);

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    // -1 when there is no such button.
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int index);
    // The first button that is neither destructive nor cancel; -1 when there is none.
    int firstOtherButtonIndex() const;

    // Slides the sheet up to the bottom edge of the view (nullptr: of the screen), as wide as
    // the view.
    void showInView(View* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    bool visible() const { return phase_ == Phase::Presenting || phase_ == Phase::Presented; }

    std::string describe() const override;

protected:
    // For sheets with a body of their own between the title and the buttons (the icon sheet):
    // called as the sheet is about to be shown, then to lay the body out from `top` across
    // the width; returns where the buttons start.
    virtual void prepareBody() {}
    virtual double layoutBody(double top, double width) { return top; }
    // Lays the sheet out again at its width, keeping its bottom edge.
    void relayout();
    void drawContent(QPainter& painter) override;

private:
    enum class Phase { New, Presenting, Presented, Dismissing, Dismissed };

    void buttonPressed(int index);
    void dismiss(int index, bool animated);
    void finishDismiss(int index);
    void rebuildButtons();
    // Lays the title and the buttons out for the width; returns the sheet's height.
    double layoutContent(double width);
    std::vector<int> visualOrder() const;
    template <class Call>
    void notify(Call&& call);

    std::string title_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    Label* titleLabel_ = nullptr;
    std::vector<Button*> buttons_;
    QPointer<OverlayWindow> window_;
    Rect shownFrame_;
    Phase phase_ = Phase::New;
};

}  // namespace platform::ui
