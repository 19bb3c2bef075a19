#pragma once
// The feedback form ("意见反馈"): a type picked from four, a text of at least 10 characters,
// sent to the operator as request type 21 with the account's id and password digest. Nothing
// in the menus opens it; it is kept for a menu that adds the row.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class IdeaFeedbackViewController : public platform::ui::ViewController,
                                   public platform::ui::TextViewDelegate,
                                   public platform::ui::PickerViewDataSource,
                                   public platform::ui::PickerViewDelegate,
                                   public NetPhoneServerControllerDelegate {
public:
    // A feedback text needs this many characters (UTF-16 units) before it can be sent.
    static constexpr int kMinimumLength = 10;

    IdeaFeedbackViewController();
    ~IdeaFeedbackViewController() override;

    const std::vector<std::string>& pickerViewArray() const { return pickerViewArray_; }
    platform::ui::Label* selectLable() const { return selectLable_; }
    platform::ui::TextView* feebTextView() const { return feebTextView_; }
    platform::ui::PickerView* selectPicker() const { return selectPicker_.data(); }
    platform::ui::BarButtonItem* sendButton() const { return sendItem_.get(); }

    void sendFeedbackBN();
    void ideaSelectAction();
    void doneAction();
    void nextBNAction();
    void previousBNAction();
    void backToPrevious();

    // The content as the server receives it, before escaping.
    std::string feedbackContent() const;

    // Picker.
    int numberOfComponentsInPickerView(platform::ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(platform::ui::PickerView&, int) override;
    std::string titleForRow(platform::ui::PickerView&, int row, int component) override;
    double widthForComponent(platform::ui::PickerView&, int component) override { return component == 0 ? 320 : 0; }
    double rowHeightForComponent(platform::ui::PickerView&, int) override { return 40; }

    // Text view.
    void textViewDidBeginEditing(platform::ui::TextView& view) override;
    void textViewDidChange(platform::ui::TextView& view) override;
    bool shouldChangeTextInRange(platform::ui::TextView& view, platform::ui::TextRange range,
                                 const std::string& text) override;
    bool textViewShouldEndEditing(platform::ui::TextView&) override { return true; }
    void textViewDidEndEditing(platform::ui::TextView& view) override;

    // Server answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

protected:
    void viewDidLoad() override;

private:
    platform::ui::Button* addSheetButton(platform::ui::View& sheet, double x, const char* title,
                                         const char* normal, const char* highlighted, void (IdeaFeedbackViewController::*action)());
    platform::ui::View* overlayHost();
    void moveSelection(int step);

    std::vector<std::string> pickerViewArray_;
    std::shared_ptr<platform::ui::BarButtonItem> sendItem_;
    platform::ui::ScrollView* mainScrollView_ = nullptr;
    platform::ui::Button* ideaSelecteButton_ = nullptr;
    platform::ui::Label* selectLable_ = nullptr;
    platform::ui::TextView* feebTextView_ = nullptr;
    platform::ui::Label* grayTextLable_ = nullptr;
    QPointer<platform::ui::ActionSheet> selectFeebView_;
    QPointer<platform::ui::PickerView> selectPicker_;
    std::unique_ptr<NetPhoneServerController> feedbackNetServerCon_;
    // Earlier sends, kept until the screen goes (which cancels any still in flight).
    std::vector<std::unique_ptr<NetPhoneServerController>> earlierFeedbackRequests_;
    platform::TimerHandle leaveTimer_;
};
