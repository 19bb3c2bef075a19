#pragma once
// The feedback-for-reward form ("有奖反馈"): a text view over a placeholder; "提交" or the
// return key sends the typed text as the feedback request (type 21). Success shows
// "put_successed" for 1.5 s and pops the form; a failure shows the error and keeps the text.
// A blank text is not sent.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class FeedbackPrizesViewController : public platform::ui::ViewController,
                                     public platform::ui::TextViewDelegate,
                                     public NetPhoneServerControllerDelegate {
public:
    static constexpr double kScrollHeight = 436;
    static constexpr double kSuccessSeconds = 1.5;

    FeedbackPrizesViewController() = default;
    ~FeedbackPrizesViewController() override;

    platform::ui::ScrollView* contentView() const { return contentView_; }
    platform::ui::Label* placeholderLabel() const { return placeholderLabel_; }
    platform::ui::TextView* textView() const { return textView_; }
    // The placeholder's own text (shown while nothing is typed).
    static std::string placeholderText();

    void confirmAction();

    // Text view.
    bool shouldChangeTextInRange(platform::ui::TextView& view, platform::ui::TextRange range,
                                 const std::string& text) override;
    void textViewDidChange(platform::ui::TextView& view) override;

    // Server answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

protected:
    void viewDidLoad() override;

private:
    void keyboardWillShow(const platform::Value& userInfo);
    void keyboardWillHide(const platform::Value& userInfo);
    void resizeContent(double height, const platform::Value& userInfo);
    platform::ui::View* overlayHost();

    platform::ui::ScrollView* contentView_ = nullptr;
    platform::ui::Label* placeholderLabel_ = nullptr;
    platform::ui::TextView* textView_ = nullptr;
    bool keyboardShowing_ = false;
    platform::ui::KeyboardWillObservers keyboardObservers_;
    std::unique_ptr<NetPhoneServerController> connection_;
    platform::TimerHandle popTimer_;
};
