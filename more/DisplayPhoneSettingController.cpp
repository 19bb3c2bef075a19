/*
 * Manages a paid caller-ID service and its auto-renewal through one server call type, sending the
 * user id, the password and an operation word. viewDidLoad sends a search, and every reply goes
 * through refreshView. refreshView rebuilds tableArray_ as one section for the main switch and,
 * when status is nonzero, adds sections for the renewal switch and the expiry date; it then sets
 * the explanation footer. A switch tap records its operation in operateType_ before the request
 * goes out. A failed request or a non-zero result flips the touched switch back, and a -1 when
 * opening offers the recharge tab; only one request client exists at a time.
 */
#include "more/DisplayPhoneSettingController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "screens/TabSwitching.h"

using namespace platform::ui;

namespace {

// Indexed by the same operation value as kWords, so both arrays keep the order search, open,
// cancel, stop, recover.
constexpr const char* kProgressTexts[] = {
    "正在查询来电显示状态，请稍候", "正在开通来电显示服务，请稍候", "正在取消自动续费服务，请稍候",
    "正在停止来电显示服务，请稍候", "正在开启自动续费服务，请稍候",
};
constexpr const char* kWords[] = {"search", "open", "cancel", "stop", "recover"};
constexpr char kNetworkError[] = "请检查您的网络后重试";
constexpr double kResultSeconds = 1;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // scanned again. Example: "a%@b%@" with "%@" replaced by "X" gives "aXbX".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string withFee(const std::string& format) {
    return replaceAll(format, "%@", DisplayPhoneSettingController::kServiceFee);
}

}  // namespace

DisplayPhoneSettingController::DisplayPhoneSettingController(TabSwitching& tabs) : tabs_(tabs) {}

// The request goes with the screen: its answer is never delivered to a screen that is gone.
DisplayPhoneSettingController::~DisplayPhoneSettingController() = default;

const char* DisplayPhoneSettingController::operationWord(int operation) {
    // A value outside Search..Recover sends an empty word.
    return operation >= Search && operation <= Recover ? kWords[operation] : "";
}

std::string DisplayPhoneSettingController::explanationA() {
    return withFee(
        "说明：\n1、拨打电话时对方立即识别您的来电。关闭时显示陌生号码。\n2、服务费%@元/月，开通时从Pelmo帐户扣费。默认开通1个月。\n"
        "3、有效期内开关功能不重复计费。");
}

std::string DisplayPhoneSettingController::explanationB() {
    return withFee(
        "说明：\n1、拨打电话时对方立即识别您的来电。关闭时显示陌生号码。\n2、功能费%@元/月，从Pelmo帐户扣费。\n"
        "3、有效期内开关功能不重复计费。\n4、自动续费关闭后，有效期到期将停止服务。");
}

void DisplayPhoneSettingController::viewDidLoad() {
    // Until the search answer arrives, status_ 0 treats the service as not opened and the table
    // has no sections.
    netPhoneServerController_.reset();
    tableArray_.clear();
    status_ = 0;
    setTitle("来电显示");
    const Rect full{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0};
    view()->makeSubview<ImageView>(full, Image::named("background.png"));
    table_ = view()->makeSubview<TableView>(full, TableViewStyle::Grouped);
    table_->setObjectName("displayPhone.table");
    table_->setSeparatorColor(Color::white(194.0 / 255));
    table_->setBackgroundColor(Color::clearColor());
    table_->setBackgroundView(nullptr);
    table_->setScrollEnabled(true);
    auto self = std::static_pointer_cast<DisplayPhoneSettingController>(shared_from_this());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    // The footer starts 150 points high; refreshView later resizes the label to fit its
    // explanation.
    footView_ = new View(Rect{0, 0, 320, 150});
    descriptionLabel_ = footView_->makeSubview<Label>(Rect{20, 0, 280, 150}, "");
    descriptionLabel_->setObjectName("displayPhone.description");
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setBackgroundColor(Color::clearColor());
    descriptionLabel_->setTextAlignment(TextAlignment::Left);
    descriptionLabel_->setShadow(Color::whiteColor(), Point{0, 1});
    descriptionLabel_->setTextColor(Color::rgb(76, 86, 108));
    descriptionLabel_->setFont(Font::systemFontOfSize(14));
    table_->setTableFooterView(footView_);

    // The search is recorded too, so putBackTouchedSwitch flips nothing if the search fails.
    operateType_ = Search;
    request(Search);
}

View* DisplayPhoneSettingController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void DisplayPhoneSettingController::request(int operation) {
    // Any overlay still shown, such as a previous result, is removed first so that overlays do not
    // pile up.
    ProgressOverlay::hideForView(overlayHost(), false);
    ProgressOverlay* overlay = ProgressOverlay::showInView(overlayHost(), kProgressTexts[operation]);
    overlay->setDimsBackground(true);

    // A new client replaces the old one, whose answer is then never delivered.
    netPhoneServerController_ = std::make_unique<NetPhoneServerController>();
    platform::Value::Dictionary info;
    info["kShowPhoneAccount"] = PublicFunc::GetUserID();
    info["kShowPhonePwd"] = PublicFunc::GetUserPwd();
    info["kShowPhoneOperate"] = std::string(operationWord(operation));
    netPhoneServerController_->setDelegate(this);
    netPhoneServerController_->requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeShowNumber,
                                                     platform::Value(std::move(info)));
}

Switch* DisplayPhoneSettingController::mainSwitch() const {
    // The switches are found by tag on every call because the cells are rebuilt on each reload;
    // when no switch is found the result is null.
    return table_ ? dynamic_cast<Switch*>(table_->viewWithTag(kMainSwitchTag)) : nullptr;
}

Switch* DisplayPhoneSettingController::renewalSwitch() const {
    return table_ ? dynamic_cast<Switch*>(table_->viewWithTag(kRenewalSwitchTag)) : nullptr;
}

void DisplayPhoneSettingController::flip(Switch* control) {
    if (control) control->setOn(!control->isOn(), true);
}

// Undoes the user's flip: open and stop came from the main switch, cancel and recover from the
// renewal switch.
void DisplayPhoneSettingController::putBackTouchedSwitch() {
    switch (operateType_) {
    case Open:
    case Stop: flip(mainSwitch()); break;
    case Cancel:
    case Recover: flip(renewalSwitch()); break;
    default: break;
    }
}

// Runs after the switch has already changed, so isOn is the state the user asked for.
void DisplayPhoneSettingController::clickQDSwitch() {
    Switch* control = mainSwitch();
    if (!control) return;
    if (!control->isOn()) {
        operateType_ = Stop;
        request(Stop);
    } else if (status_ != 0) {
        // Within the paid period: no fee again.
        operateType_ = Open;
        request(Open);
    } else {
        // A first opening costs the fee, so it waits for the confirm alert, whose answer arrives
        // in clickedButtonAtIndex.
        showAlert(withFee("尊敬的客户，您是否开通%@元/月来电显示业务，系统将从您的Pelmo钱包扣费？"), kOpenConfirmTag);
    }
}

void DisplayPhoneSettingController::clickXFSwitch() {
    Switch* control = renewalSwitch();
    if (!control) return;
    // On means the user wants renewal back; off cancels it.
    operateType_ = control->isOn() ? Recover : Cancel;
    request(operateType_);
}

void DisplayPhoneSettingController::showAlert(const std::string& text, int tag) {
    auto* alert = new AlertView("", text,
                                std::static_pointer_cast<AlertViewDelegate>(
                                    std::static_pointer_cast<DisplayPhoneSettingController>(shared_from_this())),
                                "取消", {"确认"});
    alert->setTag(tag);
    alert->show();
}

void DisplayPhoneSettingController::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    // Button 1 is "确认": the stack returns to its root before the recharge tab is chosen.
    if (alert.tag() == kLowBalanceTag) {
        if (buttonIndex != 1) return;
        if (NavigationController* navigation = navigationController()) navigation->popToRootViewController(false);
        tabs_.selectTab(kRechargeTab);
        return;
    }
    // For the other alerts the tag is taken as the operation, and only the open confirmation acts
    // on it; cancelling that alert turns the main switch off again, since no request was sent.
    operateType_ = alert.tag();
    if (operateType_ != Open) return;
    if (buttonIndex == 1) {
        request(Open);
    } else if (Switch* control = mainSwitch()) {
        control->setOn(false, true);
    }
}

void DisplayPhoneSettingController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                                const std::string& returnString, int) {
    refreshView(reply, returnString);
}

void DisplayPhoneSettingController::requestNetPhoneServerFailed(int) {
    // No answer: the server's state is unknown, so the switch shows what was last confirmed.
    putBackTouchedSwitch();
    if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost())) {
        overlay->showError(kNetworkError, kResultSeconds);
    }
}

void DisplayPhoneSettingController::refreshView(const platform::Value& reply, const std::string& returnString) {
    // The server's message is shown with "去电" replaced by "来电".
    const std::string reason = replaceAll(returnString, "去电", "来电");
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost());
    // Only 0 is a success: a body that is no JSON object carries none.
    const std::optional<std::int64_t> result = server_answer::resultOf(reply);
    // An empty result also differs from 0, so it takes the failure path.
    if (result != 0) {
        putBackTouchedSwitch();
        // Only an open answered with -1 gets the low-balance alert, which replaces the error
        // overlay.
        if (operateType_ == Open && result == -1) {
            if (overlay) overlay->hide(false);
            showAlert("您的基本账户余额不足以开通此功能，建议您先去充值。", kLowBalanceTag);
            return;
        }
        if (overlay) overlay->showError(reason, kResultSeconds);
        return;
    }

    // A nonzero status means the service is within a paid period: clickQDSwitch then opens without
    // the fee alert, and the renewal and expiry sections appear.
    status_ = static_cast<int>(reply["status"].asInt());
    if (overlay) overlay->showSuccess(reason, kResultSeconds);
    // Renewal shows as on only when flag is 2.
    const bool renewal = reply["flag"].asInt() == 2;
    tableArray_.clear();
    tableArray_.push_back({{{"来电显示", status_ == 1, ""}}});
    if (status_ != 0) {
        tableArray_.push_back({{{"自动续费", renewal, ""}}});
        tableArray_.push_back({{{"有效期", false, reply["renewal_time"].asText()}}});
    }
    table_->reloadData();

    descriptionLabel_->setText(status_ == 0 ? explanationA() : explanationB());
    // The height is measured at the label's 280-point width with a practically unbounded height,
    // so the whole explanation fits.
    const Size fits = descriptionLabel_->sizeThatFits(Size{280, 100000});
    descriptionLabel_->setFrame(Rect{20, 0, 280, fits.height});
}

int DisplayPhoneSettingController::numberOfRowsInSection(TableView&, int section) {
    // Sections outside tableArray_ have no rows.
    if (section < 0 || section >= static_cast<int>(tableArray_.size())) return 0;
    return static_cast<int>(tableArray_[static_cast<std::size_t>(section)].children.size());
}

TableViewCell* DisplayPhoneSettingController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const DisplayPhoneRowNode& node =
        tableArray_.at(static_cast<std::size_t>(indexPath.section)).children.at(static_cast<std::size_t>(indexPath.row));
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Subtitle);
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->textLabel()->setText(node.nodeTitle);
    cell->detailTextLabel()->setFont(Font::systemFontOfSize(13));
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);

    std::weak_ptr<ViewController> weak = weak_from_this();
    // Sections 0 and 1 get switches whose tags let mainSwitch and renewalSwitch find them; section
    // 2 shows the expiry text in a label.
    if (indexPath.section == 0 || indexPath.section == 1) {
        const bool main = indexPath.section == 0;
        auto* control = cell->makeSubview<Switch>(Rect{200, 10, 0, 0});
        control->setTag(main ? kMainSwitchTag : kRenewalSwitchTag);
        control->setObjectName(main ? "displayPhone.switch" : "displayPhone.renewal");
        control->setOn(node.nodeState);
        // A weak reference keeps the switch from holding the screen alive; after the screen is
        // gone, a change does nothing.
        control->addTarget(ValueChanged, [weak, main](Control&) {
            auto self = std::static_pointer_cast<DisplayPhoneSettingController>(weak.lock());
            if (!self) return;
            if (main) {
                self->clickQDSwitch();
            } else {
                self->clickXFSwitch();
            }
        });
    } else {
        auto* end = cell->makeSubview<Label>(Rect{200, 10, 100, 20}, node.nodeEndTime);
        end->setObjectName("displayPhone.endTime");
        end->setBackgroundColor(Color::clearColor());
    }
    return cell;
}
