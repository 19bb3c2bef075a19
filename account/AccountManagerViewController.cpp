/*
 * The More tab's account menu, built from arrayDataModel_: two SectionNode sections of two rows
 * each, whose texts and image names share indices. Each row maps to a flat index section * 2 +
 * row. The row tap, the arrow button on every row and the value buttons of the first section all
 * end in selectCellAtIndex, AccountSetAction or BindNewPhoneAction. viewWillAppear rebuilds the
 * model and reloads the table, so the account id and phone read from local data are fresh each
 * time the menu shows. Pushed screens that take one receive shell_.
 */
#include "account/AccountManagerViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountSettingKeys.h"
#include "account/AccountSettingViewController.h"
#include "account/BindMobileViewController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/ModifyPWDViewController.h"
#include "screens/MoreCellView.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"

using namespace platform::ui;

namespace {
const Color kText = Color::rgb(48, 48, 48);
const Color kHeader = Color::rgb(17, 158, 211);
// This must match the row count buildDataModel gives each section, or the flat indices below
// shift.
constexpr int kRowsPerSection = 2;

}  // namespace

std::shared_ptr<AccountManagerViewController> AccountManagerViewController::make(AccountShell* shell) {
    return std::make_shared<AccountManagerViewController>(shell);
}

AccountManagerViewController::AccountManagerViewController(AccountShell* shell) : shell_(shell) {}

void AccountManagerViewController::buildDataModel() {
    // The model is cleared first because it is rebuilt on every viewWillAppear; without this the
    // sections would repeat.
    arrayDataModel_.clear();
    SectionNode current;
    current.setTitle(PublicFunc::isAccountCHN() ? "当前账号（支持ID/手机号登录）" : "当前账号（支持ID/邮箱登录）");
    current.addChild(platform::Value("Tuvo ID : "));
    // Each childImage follows its addChild, so image names line up with row texts by index.
    current.childImage("DalMo_ID.png");
    current.addChild(platform::Value("绑定手机号 : "));
    current.childImage("blindPhone.png");
    SectionNode security;
    security.setTitle("账号安全");
    security.addChild(platform::Value("修改密码"));
    security.childImage("modifyPassword.png");
    security.addChild(platform::Value("忘记密码"));
    security.childImage("forgetPassword.png");
    arrayDataModel_.push_back(std::move(current));
    arrayDataModel_.push_back(std::move(security));
}

void AccountManagerViewController::viewDidLoad() {
    setTitle("账号管理");
    if (NavigationController* navigation = navigationController()) navigation->tabBarItem().setTitle(" ");
    buildDataModel();
    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    // The table is 504 points high on a tall screen and 416 otherwise; scrolling is off below.
    utv_ = view()->makeSubview<TableView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0},
                                          TableViewStyle::Grouped);
    utv_->setObjectName("manager.table");
    utv_->setBackgroundColor(Color::clearColor());
    utv_->setBackgroundView(nullptr);
    utv_->setScrollEnabled(false);
    auto self = std::static_pointer_cast<AccountManagerViewController>(shared_from_this());
    utv_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    utv_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    // The note is a subview of the screen's view laid over the table's area, not a part of the
    // table.
    auto* note = view()->makeSubview<Label>(Rect{15, 255, 290, 36}, kNote);
    note->setObjectName("manager.note");
    note->setFont(Font::systemFontOfSize(14));
    note->setTextColor(kText);
    note->setBackgroundColor(Color::clearColor());
    note->setNumberOfLines(0);
    // Two lines of this font need a little more than the 36 points given.
    const double needed = note->sizeThatFits(Size{290, 1000}).height;
    if (needed > 36) note->setFrame(Rect{15, 255, 290, needed});
}

void AccountManagerViewController::viewWillAppear(bool) {
    // The flag is cleared each time the menu appears, not only the first time.
    CommonFunc::SetLocalDataBoolen(false, account_key::show_tip_modify_password);
    buildDataModel();
    utv_->setFrame(Rect{0, 0, 320, 416});
    utv_->reloadData();
}

int AccountManagerViewController::numberOfSections(TableView&) { return static_cast<int>(arrayDataModel_.size()); }

int AccountManagerViewController::numberOfRowsInSection(TableView&, int section) {
    // at() throws for a section outside the model rather than reading past it.
    return static_cast<int>(arrayDataModel_.at(section).getChild().size());
}

// Section 0 gets 42 points against 30, matching its title placed at y 16 instead of 6.
double AccountManagerViewController::heightForHeaderInSection(TableView&, int section) { return section == 0 ? 42 : 30; }

View* AccountManagerViewController::viewForHeaderInSection(TableView&, int section) {
    auto* header = new View(Rect{0, 0, 320, 24});
    header->setBackgroundColor(Color::clearColor());
    auto* title = header->makeSubview<Label>(Rect{15, section == 0 ? 16.0 : 6.0, 300, 16},
                                            arrayDataModel_.at(section).title());
    title->setObjectName("manager.section" + std::to_string(section));
    title->setFont(Font::systemFontOfSize(17));
    title->setTextColor(kHeader);
    title->setBackgroundColor(Color::clearColor());
    return header;
}

TableViewCell* AccountManagerViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const SectionNode& section = arrayDataModel_.at(indexPath.section);
    auto* cell = tableView.makeCell<MoreCellView>(TableViewCellStyle::Default);
    cell->textLable()->setText(section.getChild().at(indexPath.row).asText());
    cell->IconView()->setImage(Image::named(section.gechildImageName().at(indexPath.row)));
    cell->setBackgroundColor(Color::whiteColor());
    // Flat index example: section 1, row 0 gives 2, change password; the section 0 rows give 0 and
    // 1.
    const int index = indexPath.section * kRowsPerSection + indexPath.row;
    // Only the first section shows a stored value and a button.
    if (indexPath.section == 0) addAccountValue(cell, index);

    auto* arrow = cell->contentView()->makeSubview<Button>(Rect{285, 15, 8, 11});
    arrow->setObjectName("manager.arrow" + std::to_string(index));
    arrow->setBackgroundImage(Image::named("checkButton.png"));
    // The tag carries the index: a tap on tag 58 gives 58 - 55 = 3, recover password, which the
    // handler reads back from the sender.
    arrow->setTag(kArrowTagBase + index);
    // A weak pointer keeps the handler from holding the screen alive; a tap after the screen is
    // gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    arrow->addTarget(TouchUpInside, [weak](Control& sender) {
        if (auto self = std::static_pointer_cast<AccountManagerViewController>(weak.lock()))
            self->selectCellAtIndex(sender.tag() - kArrowTagBase);
    });
    return cell;
}

void AccountManagerViewController::addAccountValue(TableViewCell* cell, int index) {
    // Index 0 is the account id row and index 1 the phone row.
    const bool idRow = index == 0;
    // The phone value starts further right (145 against 115). Its text is read from local storage
    // each time the cell is made.
    auto* value = cell->makeSubview<Label>(Rect{idRow ? 115.0 : 145.0, 11, 150, 16},
                                           CommonFunc::GetLocalDataText(idRow ? setting_key::zqid : account_key::phone));
    value->setObjectName(idRow ? "manager.uid" : "manager.phone");
    value->setTextColor(kText);
    value->setBackgroundColor(Color::clearColor());
    value->setTextAlignment(TextAlignment::Left);
    value->setFont(Font::systemFontOfSize(16));

    auto* button = cell->makeSubview<Button>(Rect{250, 11, 40, 20});
    button->setObjectName(idRow ? "manager.switch" : "manager.rebind");
    button->setTitle(idRow ? "切换" : "修改");
    button->setTitleColor(kText);
    button->setTitleFont(Font::systemFontOfSize(13));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // idRow is captured by value, so each button keeps its own row's action.
    button->addTarget(TouchUpInside, [weak, idRow](Control&) {
        auto self = std::static_pointer_cast<AccountManagerViewController>(weak.lock());
        if (!self) return;
        if (idRow) self->AccountSetAction();
        else self->BindNewPhoneAction();
    });
}

void AccountManagerViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    selectCellAtIndex(indexPath.section * kRowsPerSection + indexPath.row);
}

void AccountManagerViewController::selectCellAtIndex(int index) {
    static const char* const kEvents[] = {"ClickQHZHOnAccoutManage", "ClickBandPhoneOnAccountManage",
                                          "ClickChangePwdOnAccountManage", "ClickFindPwdOnAccountManage"};
    // Indices outside 0 to 3 return before any analytics event or push.
    if (index < 0 || index > 3) return;
    // kEvents is in the same order as the switch cases below.
    platform::AnalyticsKit::shared().event(kEvents[index]);
    switch (index) {
    case 0: return AccountSetAction();
    case 1: return BindNewPhoneAction();
    case 2: return push(std::make_shared<ModifyPWDViewController>(shell_));
    default: return push(std::make_shared<FindMyPassWordViewController>());
    }
}

void AccountManagerViewController::AccountSetAction() { push(std::make_shared<AccountSettingViewController>(shell_)); }

void AccountManagerViewController::BindNewPhoneAction() { push(std::make_shared<BindMobileViewController>()); }

void AccountManagerViewController::push(std::shared_ptr<ViewController> screen) {
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}
