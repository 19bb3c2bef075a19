#pragma once
// The dial tab's 12-key pad: the number display with its delete button above four rows of
// three keys. It keeps the typed text, plays a click per key, types "+" for a long press on
// "0", takes a desktop keyboard's digits, "*", "#", "+", Backspace and Enter (the call) as
// taps while the pad could be tapped, shows the placeholder "固话前加拨区号" while nothing is
// typed, and reports every change
// of the text to its delegate (the dial tab), which searches and calls. It slides in from
// the bottom of the area above the tab bar and out again, on the run loop's clock.
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class GestureRecognizer;
class Label;
}  // namespace platform::ui

class DialSheetViewControllerDelegate {
public:
    virtual ~DialSheetViewControllerDelegate() = default;
    // The label's text after the change and the tag of what changed it.
    virtual void buttonsAction(const std::string& text, std::int32_t tag) = 0;
    virtual void deleteButtonLongPress() = 0;
};

class DialSheetViewController : public platform::ui::ViewController {
public:
    // Tags as the delegate receives them: 0-9 the digits, and these.
    static constexpr std::int32_t kTagStar = 10;  // also "+" (long press on "0")
    static constexpr std::int32_t kTagHash = 12;
    static constexpr std::int32_t kTagDial = 13;
    static constexpr std::int32_t kTagAddContact = 14;
    static constexpr std::int32_t kTagDelete = 100;
    static constexpr char kPlaceholder[] = "固话前加拨区号";
    static constexpr double kPlaceholderFontSize = 18;
    static constexpr double kNumberFontSize = 34;
    static constexpr double kSlideSeconds = 0.2;

    DialSheetViewController();
    ~DialSheetViewController() override;

    void setDelegate(platform::ui::DelegatePointer<DialSheetViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    platform::ui::Label* numberUL() const { return numberUL_; }

    std::int32_t searchKeyCount() const { return searchKeyCount_; }
    // Every change is announced to the observers ("searchKeyCount").
    void setSearchKeyCount(std::int32_t count);
    using CountObserver = std::function<void(std::int32_t count)>;
    void addSearchKeyCountObserver(CountObserver observer);

    // Key actions (touch up inside, touch down), the long presses, delete.
    void dialAction(platform::ui::Button& key);
    void keyTouchDown(platform::ui::Button& key);
    void longPressZero(platform::ui::GestureRecognizer& recognizer);
    void delAction();
    void longPressDelete();
    // Deletes one character (the dial tab's clearNumber).
    void clearNum();
    // The typed text with tag 13 (call) or 14 (add contact); nothing when nothing is typed.
    void dialNumber();
    void addContact();

    // The visible height above the tab bar and the shown top: 411/154, or 499/242 on the
    // tall screen.
    static double visibleHeight();
    static double shownTop();
    void slideIn();
    void slideOut();
    bool slidingOut() const { return slidingOut_; }

protected:
    void viewDidLoad() override;

private:
    void makeKeys(platform::ui::View& root, platform::ui::Button& del);
    // "+" (a long press on "0", or the desktop's "+").
    void typePlus();
    void observeValueForKeyPath(const std::string& keyPath);
    void beginTyping();
    void showPlaceholder();
    void report(std::int32_t tag);
    void animationDidStop(const std::string& animationID, bool finished);

    platform::ui::Label* numberUL_ = nullptr;
    std::int32_t searchKeyCount_ = 0;
    std::vector<CountObserver> countObservers_;
    platform::ui::DelegatePointer<DialSheetViewControllerDelegate> delegate_;
    bool slidingOut_ = false;
    int slideGeneration_ = 0;
};
