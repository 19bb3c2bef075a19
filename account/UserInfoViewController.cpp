/*
 * Runs the editable profile screen: a grouped table whose header is a UserInfoHeadView and whose
 * seven rows come from kUserInfoRows. The sex, birthday and location rows show labels filled
 * through action sheets, and the other four rows hold text fields. Chosen values live in string
 * members and typed values in the fields, reached through QPointer members that each rebuilt cell
 * replaces, so rows scrolled away and back keep their contents. The controller is delegate for the
 * table, the fields, the sheets and both pickers. It also slides the table above the keyboard,
 * driven by the notifications it subscribes to in viewDidLoad.
 */
#include "account/UserInfoViewController.h"

#include "Common/PublicFunc.h"
#include "account/AccountFormCells.h"
#include "account/LoginAlerts.h"
#include "account/PictureViewController.h"
#include "account/RegionTable.h"
#include "account/UserInfoHeadView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <array>
#include <chrono>

using namespace platform::ui;

namespace {

constexpr const char* kSampleName = "李明";
constexpr const char* kSignature = "爱工作，爱生活";
constexpr double kSheetButtonWidth = 50;
constexpr double kSheetButtonHeight = 25;

// Which control a row carries; cellForRowAtIndexPath switches on it to choose between a value
// label and a text field.
enum class RowControl { SexLabel, BirthdayLabel, LocationLabel, EmailField, SchoolField, CompanyField, ProfessionField };

struct ProfileRow {
    const char* caption;
    RowControl control;
    const char* placeholder;
    const char* objectName;
};

// Row order is part of the contract: didSelectRowAtIndexPath opens sheets by index, 0 for sex, 1
// for birthday and 5 for location.
constexpr std::array<ProfileRow, 7> kUserInfoRows = {{
    {"性别", RowControl::SexLabel, "请选择性别", "userInfo.sex"},
    {"生日", RowControl::BirthdayLabel, "请选择生日", "userInfo.birthday"},
    {"邮箱", RowControl::EmailField, "请输入邮箱地址", "userInfo.email"},
    {"学校", RowControl::SchoolField, "请输入学校", "userInfo.school"},
    {"公司", RowControl::CompanyField, "请输入公司名字", "userInfo.company"},
    {"所在地", RowControl::LocationLabel, "请选择所在地", "userInfo.location"},
    {"职业", RowControl::ProfessionField, "请输入职业", "userInfo.profession"},
}};

Color placeholderGrey() { return Color::lightGrayColor(); }

}  // namespace

UserInfoViewController::UserInfoViewController(AccountShell* shell) : shell_(shell) {}

void UserInfoViewController::viewDidLoad() {
    setTitle("个人资料");
    account_form::paintBackground(view());
    auto self = std::static_pointer_cast<UserInfoViewController>(shared_from_this());
    userInfoTable_ = account_form::addGroupedTable(view(), kTableFrame, self);
    userInfoTable_->setObjectName("userInfo.table");
    userInfoTable_->setSectionHeaderHeight(20);
    // The header is built with the sample name and signature, editable and without the push
    // button.
    headView_ = new UserInfoHeadView(Rect{0, 0, 320, 500}, "defaultPhoto.png", kSampleName, kSignature, true, false,
                                     shell_);
    userInfoTable_->setTableHeaderView(headView_);

    // The show and hide handlers keep keyboardIsShowing_ and the keyboard's end frame current for
    // hiddenKeyBoard and slideFrame.
    keyboardObservers_ = KeyboardWillObservers([this](const platform::Value& info) { keyboardWillShow(info); },
                                                [this](const platform::Value& info) { keyboardWillHide(info); });
}

// --- Table -------------------------------------------------------------------------------

TableViewCell* UserInfoViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // A fresh cell is made on every call, with no reuse, so the member pointers below are
    // reassigned on each build.
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Value2);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // at throws for a row past the seven entries.
    const ProfileRow& row = kUserInfoRows.at(static_cast<std::size_t>(indexPath.row));
    cell->textLabel()->setText(row.caption);
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));

    // Sex uses a 100-point label that keeps its font size; birthday and location use 200 points
    // and may shrink the font to fit.
    auto addValueLabel = [&](QPointer<Label>& member, const std::string& value, double width, bool shrinks) {
        auto* label = cell->contentView()->makeSubview<Label>(Rect{100, 12, width, 16});
        label->setObjectName(row.objectName);
        label->setFont(Font::systemFontOfSize(16));
        label->setBackgroundColor(Color::clearColor());
        label->setNumberOfLines(1);
        label->setAdjustsFontSizeToFitWidth(shrinks);
        // A row built again keeps what was chosen; the placeholder only until then.
        label->setText(value.empty() ? row.placeholder : value);
        label->setTextColor(value.empty() ? placeholderGrey() : Color::blackColor());
        // The member now points at this cell's label, which showValue updates when a sheet returns
        // a value.
        member = label;
    };
    auto addTextField = [&](QPointer<TextField>& member) {
        // The email field sits one point higher than the other fields.
        const double y = row.control == RowControl::EmailField ? 9 : 10;
        auto* field = account_form::addField(cell->contentView(), Rect{100, y, 200, 21}, row.objectName,
                                             std::static_pointer_cast<TextFieldDelegate>(
                                                 std::static_pointer_cast<UserInfoViewController>(shared_from_this())));
        field->setBorderStyle(TextBorderStyle::None);
        field->setClearButtonMode(TextFieldViewMode::Never);
        field->setPlaceholder(row.placeholder);
        // A row built again keeps what was typed.
        if (member) field->setText(member->text());
        // Reading the old field before the pointer is replaced is what carries typed text over; a
        // QPointer whose field was destroyed reads as null, and the new field then starts empty.
        member = field;
    };

    switch (row.control) {
    case RowControl::SexLabel: addValueLabel(pLabelSex_, pStrSex_, 100, false); break;
    case RowControl::BirthdayLabel: addValueLabel(pLabelBirthday_, pStrBirthday_, 200, true); break;
    case RowControl::LocationLabel: addValueLabel(pLabelLocation_, pStrLocation_, 200, true); break;
    case RowControl::EmailField: addTextField(pTextFiledEmail_); break;
    case RowControl::SchoolField: addTextField(pTextFiledSchool_); break;
    case RowControl::CompanyField: addTextField(pTextFiledCompany_); break;
    case RowControl::ProfessionField: addTextField(pTextFiledProfession_); break;
    }
    return cell;
}

void UserInfoViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    switch (indexPath.row) {
    // Each sheet first ends editing, so the keyboard does not stay over it.
    case 0: hiddenKeyBoard(); return openSexSheet();
    case 1: hiddenKeyBoard(); return openPickerSheet(kBirthdaySheet);
    case 5: hiddenKeyBoard(); return openPickerSheet(kLocationSheet);
    default: return;
    }
}

bool UserInfoViewController::textFieldShouldReturn(TextField& field) {
    // Return only closes the keyboard; focus does not move to the next row's field.
    field.resignFirstResponder();
    return true;
}

void UserInfoViewController::hiddenKeyBoard() {
    // Ends editing only while the keyboard notifications report it as shown.
    if (keyboardIsShowing_) Responder::endEditing(view(), true);
}

// --- Sheets ------------------------------------------------------------------------------

void UserInfoViewController::openSexSheet() {
    // Buttons 0 and 1 are 男 and 女; the tag routes the answer in clickedButtonAtIndex.
    auto* sheet = new ActionSheet("请选择性别",
                                  std::static_pointer_cast<ActionSheetDelegate>(
                                      std::static_pointer_cast<UserInfoViewController>(shared_from_this())),
                                  "", "", {"男", "女"});
    sheet->setTag(kSexSheet);
    sheet->showInView(view());
}

void UserInfoViewController::openPickerSheet(int sheetID) {
    // The empty lines of the title make the room the picker stands in.
    const bool landscape = Screen::main().bounds().width() > Screen::main().bounds().height();
    // A screen wider than tall counts as landscape and gets 9 blank lines instead of 13.
    auto* sheet = new ActionSheet(std::string(landscape ? 9 : 13, '\n'), {}, "", "");
    sheet->setActionSheetStyle(ActionSheetStyle::Default);
    sheet->setTag(sheetID);
    // pickerDoneAction reads this to know whether a date or a place is being picked.
    nCurrentActionSheetID_ = sheetID;
    NavigationController* navigation = navigationController();
    // The sheet is shown in the navigation controller's view when there is one, otherwise in this
    // view.
    sheet->showInView(navigation ? navigation->view() : view());
    pActionSheetPicker_ = sheet;

    std::weak_ptr<ViewController> weak = weak_from_this();
    auto addButton = [&](double x, const std::string& title, const char* objectName,
                         void (UserInfoViewController::*action)()) {
        auto* button = sheet->makeSubview<Button>(Rect{x, 10, kSheetButtonWidth, kSheetButtonHeight},
                                                  ButtonType::RoundedRect);
        button->setObjectName(objectName);
        button->setTitle(title);
        button->setTitleFont(Font::systemFontOfSize(14));
        // The buttons hold the controller weakly, so a tap after it is gone does nothing.
        button->addTarget(TouchUpInside, [weak, action](Control&) {
            if (auto self = std::static_pointer_cast<UserInfoViewController>(weak.lock())) ((*self).*action)();
        });
    };
    // Done is placed at the right edge and Cancel at the left, both across the top of the sheet
    // above the picker.
    addButton(260, LoginAlerts::localized("完成"), "userInfo.pickerDone", &UserInfoViewController::pickerDoneAction);
    addButton(10, LoginAlerts::localized("取消"), "userInfo.pickerCancel", &UserInfoViewController::pickerCancelAction);

    const Rect pickerFrame{0, 45, 320, 216};
    if (sheetID == kBirthdaySheet) {
        auto* picker = sheet->makeSubview<DatePicker>(pickerFrame);
        picker->setObjectName("userInfo.datePicker");
        picker->setDatePickerMode(DatePickerMode::Date);
        // The latest selectable birthday is today, by the shared clock's wall time.
        picker->setMaximumDate(DatePicker::localDate(platform::Clock::shared()->wallNow()));
        // The first of January 1990 as a calendar day, whatever the machine's time zone.
        picker->setDate(std::chrono::year{1990} / std::chrono::January / 1);
        pDatePicker_ = picker;
        return;
    }
    auto* picker = sheet->makeSubview<PickerView>(pickerFrame);
    picker->setObjectName("userInfo.locationPicker");
    auto self = std::static_pointer_cast<UserInfoViewController>(shared_from_this());
    // The location picker asks this controller for its provinces and cities.
    picker->setDelegate(std::static_pointer_cast<PickerViewDelegate>(self));
    picker->setDataSource(std::static_pointer_cast<PickerViewDataSource>(self));
    picker->setShowsSelectionIndicator(true);
    pPickerLocation_ = picker;
}

void UserInfoViewController::pickerDoneAction() {
    // The open sheet's kind decides which picker is read.
    if (nCurrentActionSheetID_ == kBirthdaySheet && pDatePicker_) {
        const auto date = pDatePicker_->date();
        // For example, 1 March 1990 becomes "1990年3月1日", with month and day written without
        // leading zeros.
        showValue(pLabelBirthday_, pStrBirthday_,
                  std::to_string(static_cast<int>(date.year())) + "年" +
                      std::to_string(static_cast<unsigned>(date.month())) + "月" +
                      std::to_string(static_cast<unsigned>(date.day())) + "日");
    } else if (nCurrentActionSheetID_ == kLocationSheet && pPickerLocation_) {
        const int province = selectedProvince();
        const int city = pPickerLocation_->selectedRowInComponent(1);
        // A negative row in either column stores nothing and leaves the label as it was.
        if (province >= 0 && city >= 0) {
            const Region& region = regionTable().at(static_cast<std::size_t>(province));
            // Stored as the province name, one space, then the city name.
            showValue(pLabelLocation_, pStrLocation_,
                      region.province + " " + region.cities.at(static_cast<std::size_t>(city)));
        }
    }
    // Done then closes the sheet the same way Cancel does.
    pickerCancelAction();
}

void UserInfoViewController::pickerCancelAction() {
    if (pActionSheetPicker_) pActionSheetPicker_->dismissWithClickedButtonIndex(0, true);
}

void UserInfoViewController::showValue(Label* label, std::string& member, const std::string& value) {
    // The value is kept even when the row's label is gone, so the row built later shows it instead
    // of the placeholder.
    member = value;
    if (!label) return;
    label->setText(value);
    label->setTextColor(Color::blackColor());
}

void UserInfoViewController::clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kSexSheet) {
        // Button 0 gives 男; any other index gives 女.
        showValue(pLabelSex_, pStrSex_, buttonIndex == 0 ? "男" : "女");
        return;
    }
    // Only the photo sheet's buttons act beyond this: 0 opens the camera, 1 the photo library, and
    // 2 shows Head.jpg from the user's folder.
    if (sheet.tag() != kPhotoSheet) return;
    switch (buttonIndex) {
    case 0: return ModifyHeadByCamera();
    case 1: return ModifyHeadByChoose();
    case 2:
        if (NavigationController* navigation = navigationController())
            navigation->pushViewController(
                std::make_shared<PictureViewController>(PublicFunc::GetUserPath() + "/Head.jpg"), true);
        return;
    default: return;
    }
}

// --- Photo -------------------------------------------------------------------------------

void UserInfoViewController::ModifyHeadByCamera() { openImagePicker(platform::ImagePickerSourceType::Camera); }

void UserInfoViewController::ModifyHeadByChoose() {
    openImagePicker(platform::ImagePickerSourceType::PhotoLibrary);
}

void UserInfoViewController::openImagePicker(platform::ImagePickerSourceType source) {
    // The image picker reports back to this controller, which must be shared-owned for
    // shared_from_this to work.
    auto picker = std::make_shared<platform::ImagePickerController>(source);
    picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(
        std::static_pointer_cast<UserInfoViewController>(shared_from_this())));
    presentViewController(std::move(picker), true);
}

// --- Location picker ---------------------------------------------------------------------

int UserInfoViewController::selectedProvince() const {
    return pPickerLocation_ ? pPickerLocation_->selectedRowInComponent(0) : -1;
}

int UserInfoViewController::numberOfRowsInComponent(PickerView& picker, int component) {
    if (component == 0) return static_cast<int>(regionTable().size());
    // With no province selected (-1), the city column uses the first province's cities.
    const int province = std::max(0, picker.selectedRowInComponent(0));
    return static_cast<int>(regionTable().at(static_cast<std::size_t>(province)).cities.size());
}

std::string UserInfoViewController::titleForRow(PickerView& picker, int row, int component) {
    const auto& table = regionTable();
    // A row out of range in either column gets an empty title instead of throwing.
    if (row < 0) return {};
    if (component == 0) return row < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(row)].province : "";
    const int province = std::max(0, picker.selectedRowInComponent(0));
    const auto& cities = table.at(static_cast<std::size_t>(province)).cities;
    return row < static_cast<int>(cities.size()) ? cities[static_cast<std::size_t>(row)] : "";
}

void UserInfoViewController::didSelectRow(PickerView& picker, int, int component) {
    // Only a province change matters: it reloads the city column for the new province and moves
    // the city back to the first row.
    if (component != 0) return;
    picker.reloadAllComponents();
    picker.selectRow(0, 1, true);
}

// --- Keyboard ----------------------------------------------------------------------------

void UserInfoViewController::keyboardWillShow(const platform::Value& userInfo) {
    keyboardIsShowing_ = true;
    keyboardEndFrame_ = Keyboard::frameFromUserInfo(userInfo);
    // A missing curve reads as 0 and a missing duration as the keyboard's default duration.
    slideFrame(true, static_cast<int>(userInfo[Keyboard::kAnimationCurveUserInfoKey].asDouble(0)),
               userInfo[Keyboard::kAnimationDurationUserInfoKey].asDouble(Keyboard::kAnimationDuration));
}

void UserInfoViewController::keyboardWillHide(const platform::Value& userInfo) {
    keyboardIsShowing_ = false;
    keyboardEndFrame_ = Keyboard::frameFromUserInfo(userInfo);
    slideFrame(false, static_cast<int>(userInfo[Keyboard::kAnimationCurveUserInfoKey].asDouble(0)),
               userInfo[Keyboard::kAnimationDurationUserInfoKey].asDouble(Keyboard::kAnimationDuration));
}

// Our animations have one curve (ease in and out), the keyboard's.
void UserInfoViewController::slideFrame(bool up, int, double duration) {
    // There is nothing to move before viewDidLoad has built the table.
    if (!userInfoTable_) return;
    auto editing = [](const QPointer<TextField>& field) { return field && field->isFirstResponder(); };
    View::animate(duration, [&] {
        // On hide the table returns to its full frame, whichever field was edited.
        if (!up) {
            userInfoTable_->setFrame(kTableFrame);
            return;
        }
        // The offset goes first: shortening the table first would take the edited row off the
        // table for a moment, and the row built again would lose the keyboard.
        if (editing(pTextFiledProfession_)) {
            // The profession row, the lowest field, scrolls 220 points; email, school and company
            // scroll 160.
            userInfoTable_->setContentOffset(Point{0, 220});
        } else if (editing(pTextFiledEmail_) || editing(pTextFiledCompany_) || editing(pTextFiledSchool_)) {
            userInfoTable_->setContentOffset(Point{0, 160});
        } else {
            // With no field editing there is nothing to lift, so the table keeps its full frame.
            userInfoTable_->setFrame(kTableFrame);
            return;
        }
        Rect frame = kTableFrame;
        // The table loses the keyboard's height plus a 5-point gap, so a 216-point keyboard
        // shortens it by 221 points.
        frame.size.height -= keyboardEndFrame_.size.height + 5;
        userInfoTable_->setFrame(frame);
    });
}
