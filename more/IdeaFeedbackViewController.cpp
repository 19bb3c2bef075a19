/*
 * Runs the feedback form. viewDidLoad builds a scroll view with a type button, a text view with a
 * gray placeholder label, and a send item that starts disabled; it also fills the four picker
 * choices. Tapping the type button opens an action sheet with a picker and three buttons, and done
 * copies the picked row into the button's label. Each text change updates the placeholder and the
 * send item. Sending joins the label and the text, posts them through a new server controller and
 * shows a progress overlay; on acceptance the reply pops the screen after two seconds.
 */
#include "more/IdeaFeedbackViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SuggestionRequest.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"

#include <QString>

using namespace platform::ui;

namespace {

constexpr double kSectionLabelFontSize = 15;
// One color for the two section headings, one for the borders of the type button and the text
// view.
const Color kSectionColor = Color::rgb(59, 164, 238);
const Color kFieldBorder = Color::rgb(200, 200, 200);


}  // namespace

IdeaFeedbackViewController::IdeaFeedbackViewController() = default;

// Stops the pending two-second leave timer, if one was scheduled by an accepted reply.
IdeaFeedbackViewController::~IdeaFeedbackViewController() {
    if (leaveTimer_) leaveTimer_->invalidate();
}

void IdeaFeedbackViewController::viewDidLoad() {
    setTitle("意见反馈");
    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    // Callbacks capture only a weak reference, so the bar item and the buttons do not keep the
    // controller alive; each does nothing once the controller is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    sendItem_ = std::make_shared<BarButtonItem>("发送", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<IdeaFeedbackViewController>(weak.lock())) self->sendFeedbackBN();
    });
    // Stays disabled until textViewDidChange counts at least kMinimumLength characters.
    sendItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(sendItem_);

    mainScrollView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0});
    mainScrollView_->setBackgroundColor(Color::clearColor());

    // Places a blue heading at the given y in the scroll view; both section titles use it.
    auto sectionLabel = [this](double y, const char* text) {
        auto* label = mainScrollView_->makeSubview<Label>(Rect{10, y, 140, 20}, text);
        label->setBackgroundColor(Color::clearColor());
        label->setFont(Font::systemFontOfSize(kSectionLabelFontSize));
        label->setTextColor(kSectionColor);
    };
    sectionLabel(10, "反馈类型");

    ideaSelecteButton_ = mainScrollView_->makeSubview<Button>(Rect{10, 35, 300, 40});
    ideaSelecteButton_->setBackgroundColor(Color::whiteColor());
    ideaSelecteButton_->setTitleFont(Font::systemFontOfSize(14));
    ideaSelecteButton_->setBorder(1, kFieldBorder);
    ideaSelecteButton_->setCornerRadius(5);
    ideaSelecteButton_->setObjectName("feedback.type");
    // The button and its arrow share this handler, so a tap on either opens the picker.
    auto openPicker = [weak](Control&) {
        if (auto self = std::static_pointer_cast<IdeaFeedbackViewController>(weak.lock())) self->ideaSelectAction();
    };
    ideaSelecteButton_->addTarget(TouchUpInside, openPicker);
    auto* arrow = ideaSelecteButton_->makeSubview<Button>(Rect{280, 15, 8, 11});
    arrow->setBackgroundImage(Image::named("checkButton.png"));
    arrow->addTarget(TouchUpInside, openPicker);
    // Holds the chosen type and starts on the first choice; feedbackContent reads its text. It
    // ignores touches so taps reach the button beneath it.
    selectLable_ = ideaSelecteButton_->makeSubview<Label>(Rect{10, 10, 140, 20}, "问题反馈");
    selectLable_->setBackgroundColor(Color::clearColor());
    selectLable_->setFont(Font::systemFontOfSize(15));
    selectLable_->setTextColor(Color::blackColor());
    selectLable_->setUserInteractionEnabled(false);

    sectionLabel(95, "反馈内容");

    feebTextView_ = mainScrollView_->makeSubview<TextView>(Rect{10, 120, 300, 110});
    feebTextView_->setBackgroundColor(Color::whiteColor());
    feebTextView_->setTextColor(Color::blackColor());
    feebTextView_->setKeyboardType(KeyboardType::Default);
    feebTextView_->setReturnKeyType(ReturnKeyType::Done);
    feebTextView_->setFont(Font::systemFontOfSize(15));
    feebTextView_->setBorder(1, kFieldBorder);
    feebTextView_->setCornerRadius(5);
    feebTextView_->setObjectName("feedback.text");
    // The controller is the text view's delegate; shared_from_this requires the controller to be
    // owned by a shared_ptr when viewDidLoad runs.
    feebTextView_->setDelegate(std::static_pointer_cast<TextViewDelegate>(
        std::static_pointer_cast<IdeaFeedbackViewController>(shared_from_this())));

    // Acts as a placeholder inside the text view: hidden when editing starts, shown again by
    // textViewDidChange whenever the text is empty.
    grayTextLable_ = feebTextView_->makeSubview<Label>(Rect{10, 10, 300, 40},
                                                       "请告诉我们您的使用感受，我们会努力做\n到更好！");
    grayTextLable_->setBackgroundColor(Color::clearColor());
    grayTextLable_->setNumberOfLines(0);
    grayTextLable_->setFont(Font::systemFontOfSize(15));
    grayTextLable_->setTextColor(Color::lightGrayColor());
    grayTextLable_->setUserInteractionEnabled(false);

    // Picker rows index this list and doneAction copies the selected entry into the label, so the
    // order matters; the first entry matches the label's initial text.
    pickerViewArray_ = {"问题反馈", "修改建议", "功能疑问", "其他"};
}

// --- Type picker -------------------------------------------------------------------------

Button* IdeaFeedbackViewController::addSheetButton(View& sheet, double x, const char* title, const char* normal,
                                                   const char* highlighted, void (IdeaFeedbackViewController::*action)()) {
    // Puts a 60 by 30 button on the sheet's top strip at the given x. The action is a member
    // pointer, called on the controller only if it still exists, so this one helper serves done,
    // next and previous.
    auto* button = sheet.makeSubview<Button>(Rect{x, 8, 60, 30});
    button->setTitle(platform::localized(title));
    button->setTitleFont(Font::systemFontOfSize(14));
    button->setTitleColor(Color::blackColor());
    button->setBackgroundImage(Image::named(normal));
    button->setBackgroundImage(Image::named(highlighted), StateHighlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTarget(TouchUpInside, [weak, action](Control&) {
        if (auto self = std::static_pointer_cast<IdeaFeedbackViewController>(weak.lock())) ((*self).*action)();
    });
    return button;
}

void IdeaFeedbackViewController::ideaSelectAction() {
    platform::AnalyticsKit::shared().event("ClickTypeOnYiJianFanKui");
    // The empty lines of the title make the room the picker stands in (the screen is upright).
    auto* sheet = new ActionSheet(std::string(13, '\n'), {}, "", "");
    sheet->setFrame(Rect{0, 0, 320, 250});
    sheet->setActionSheetStyle(ActionSheetStyle::Default);
    sheet->showInView(view());
    // The sheet and the picker are held in QPointer fields, and moveSelection and doneAction check
    // them before use.
    selectFeebView_ = sheet;

    // From left to right the buttons are previous at x 10, next at 65 and done at 250.
    addSheetButton(*sheet, 250, "完成", "completeBnormal.png", "completeBselected.png",
                   &IdeaFeedbackViewController::doneAction);
    addSheetButton(*sheet, 65, "后一项", "nextBnormal.png", "nextBselected.png", &IdeaFeedbackViewController::nextBNAction);
    addSheetButton(*sheet, 10, "前一项", "previousBNnormal.png", "previousBselected.png",
                   &IdeaFeedbackViewController::previousBNAction);

    // The picker sits below the button strip; the controller is its delegate and data source, so
    // its rows come from pickerViewArray_.
    auto* picker = sheet->makeSubview<PickerView>(Rect{0, 45, 320, 230});
    auto self = std::static_pointer_cast<IdeaFeedbackViewController>(shared_from_this());
    picker->setDelegate(std::static_pointer_cast<PickerViewDelegate>(self));
    picker->setDataSource(std::static_pointer_cast<PickerViewDataSource>(self));
    picker->setShowsSelectionIndicator(true);
    // Each opening starts at row 0, whatever the label currently shows.
    picker->selectRow(0, 0, true);
    selectPicker_ = picker;
}

// Steps the selection and wraps around; adding count before the modulo keeps the result
// non-negative for a step of -1. With four choices, previous from row 0 gives (0 - 1 + 4) % 4 = 3,
// and next from row 3 gives (3 + 1 + 4) % 4 = 0.
void IdeaFeedbackViewController::moveSelection(int step) {
    if (!selectPicker_ || pickerViewArray_.empty()) return;
    const int count = static_cast<int>(pickerViewArray_.size());
    const int row = (selectPicker_->selectedRowInComponent(0) + step + count) % count;
    selectPicker_->selectRow(row, 0, true);
}

void IdeaFeedbackViewController::previousBNAction() { moveSelection(-1); }

void IdeaFeedbackViewController::nextBNAction() { moveSelection(1); }

// Copies the choice into the label only when the picker reports a non-negative row, and at() still
// checks the upper bound. The sheet is dismissed in either case.
void IdeaFeedbackViewController::doneAction() {
    if (selectPicker_) {
        const int row = selectPicker_->selectedRowInComponent(0);
        if (row >= 0) selectLable_->setText(pickerViewArray_.at(static_cast<std::size_t>(row)));
    }
    if (selectFeebView_) selectFeebView_->dismissWithClickedButtonIndex(0, true);
}

int IdeaFeedbackViewController::numberOfRowsInComponent(PickerView&, int) {
    return static_cast<int>(pickerViewArray_.size());
}

// Only component 0 has titles; an out-of-range row or component gets an empty string instead of an
// index past the list.
std::string IdeaFeedbackViewController::titleForRow(PickerView&, int row, int component) {
    if (component != 0 || row < 0 || row >= static_cast<int>(pickerViewArray_.size())) return {};
    return pickerViewArray_[static_cast<std::size_t>(row)];
}

// --- Text --------------------------------------------------------------------------------

void IdeaFeedbackViewController::textViewDidBeginEditing(TextView&) {
    // Hides the placeholder as soon as editing starts, before any character is typed.
    grayTextLable_->setVisible(false);
    // On a short screen the form scrolls up 40 points while editing; textViewDidEndEditing scrolls
    // it back to 0.
    if (!Screen::main().isTall()) mainScrollView_->setContentOffset(Point{0, 40}, true);
}

bool IdeaFeedbackViewController::shouldChangeTextInRange(TextView& view, TextRange, const std::string& text) {
    // The return key ends editing and never adds a line break.
    if (text == "\n") {
        view.resignFirstResponder();
        return false;
    }
    return true;
}

void IdeaFeedbackViewController::textViewDidChange(TextView& view) {
    if (&view != feebTextView_) return;
    // QString counts UTF-16 units, so ten Chinese characters reach the minimum of 10 just as ten
    // ASCII letters do, while the UTF-8 std::string holds three bytes for each of those Chinese
    // characters.
    const QString text = QString::fromStdString(view.text());
    const bool hasText = !text.isEmpty();
    grayTextLable_->setVisible(!hasText);
    // Nine characters keep send disabled, the tenth enables it, and deleting back to nine disables
    // it again.
    sendItem_->setEnabled(hasText && text.size() >= kMinimumLength);
    // The bar shows an item's state as it was set: setting it again redraws it.
    navigationItem().setRightBarButtonItem(sendItem_);
}

// Resets the offset that textViewDidBeginEditing may have set on a short screen.
void IdeaFeedbackViewController::textViewDidEndEditing(TextView& view) {
    view.resignFirstResponder();
    mainScrollView_->setContentOffset(Point{0, 0}, true);
}

// --- Sending -----------------------------------------------------------------------------

std::string IdeaFeedbackViewController::feedbackContent() const {
    // Example: with type 修改建议 and text "abc" the result is 反馈类型：修改建议具体反馈内容：abc, with no separator
    // between the parts.
    return "反馈类型：" + selectLable_->text() + "具体反馈内容：" + feebTextView_->text();
}

// The overlay goes on the navigation controller's view when there is one, so it covers the bar
// too. Both reply handlers look the overlay up on this same host.
View* IdeaFeedbackViewController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void IdeaFeedbackViewController::sendFeedbackBN() {
    platform::AnalyticsKit::shared().event("ClickSendOnYiJianFanKui");
    feebTextView_->resignFirstResponder();
    // A send still in flight goes on: its reply is handled like the new one's.
    if (feedbackNetServerCon_) earlierFeedbackRequests_.push_back(std::move(feedbackNetServerCon_));
    // Each send gets a new controller with this screen as its delegate. It sends a GET of the
    // suggestion type with the user id and password from PublicFunc and the joined content.
    feedbackNetServerCon_ = std::make_unique<NetPhoneServerController>();

    feedbackNetServerCon_->setDelegate(this);
    feedbackNetServerCon_->requestHttpServerType(
        NetPhoneHttpTypeGet, NetPhoneServerTypeSubmitSuggestion,
        suggestion_request::info(PublicFunc::GetUserID(), PublicFunc::GetUserPwd(), feedbackContent()));

    // Dims the screen while the request runs; the finish and failure handlers find this overlay
    // again through overlayForView.
    ProgressOverlay* overlay = ProgressOverlay::showInView(overlayHost(), "数据提交中，请稍候");
    overlay->setDimsBackground(true);
}

void IdeaFeedbackViewController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                             const std::string& returnString, int) {
    // overlayForView may return none, so every use below checks it first.
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost());
    // Only 0 is an acceptance; a reply without one keeps the form.
    if (!server_answer::accepted(reply)) {
        if (overlay) overlay->showError(returnString, 2);
        return;
    }
    // An acceptance shows the server's text for two seconds. A timer with a weak capture then pops
    // the screen, and it is kept in leaveTimer_ so the destructor can stop it.
    if (overlay) overlay->showSuccess(returnString, 2);
    std::weak_ptr<ViewController> weak = weak_from_this();
    leaveTimer_ = platform::RunLoop::main().schedule(std::chrono::seconds(2), [weak] {
        if (auto self = std::static_pointer_cast<IdeaFeedbackViewController>(weak.lock())) self->backToPrevious();
    });
}

// A failed request shows a fixed network message for one second and leaves the form as it was, so
// the user can send again.
void IdeaFeedbackViewController::requestNetPhoneServerFailed(int) {
    if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost())) {
        overlay->showError("请检查您的网络后重试", 1);
    }
}

// Does nothing when the screen is not on a navigation stack.
void IdeaFeedbackViewController::backToPrevious() {
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}
