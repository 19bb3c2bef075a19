/*
 * Declares the profile screen's controller, which is its own table, text field, action sheet,
 * picker and image picker delegate, so every callback of the screen lands in this one object. Rows
 * are built by cellForRowAtIndexPath and chosen through didSelectRowAtIndexPath. Choices from the
 * sex and photo sheets come back through clickedButtonAtIndex. The birthday and location pickers
 * end in pickerDoneAction or pickerCancelAction. nCurrentActionSheetID_ holds one of the k…Sheet
 * tags, and keyboard notifications arrive through keyboardObservers_ for keyboardWillShow and
 * keyboardWillHide.
 */
#pragma once
// The personal profile ("个人资料"): photo, name and signature in the header; sex, birthday,
// e-mail, school, company, location and job in a table. Sex comes from a sheet, birthday and
// location from pickers on a sheet. The values live only in the screen's views: nothing is
// stored or sent. Nothing in the running system opens it.
#include "platform/foundation/Value.h"
#include "platform/kits/imagepicker/ImagePickerController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <string>

namespace platform::ui {
class TableView;
}

class AccountShell;
class UserInfoHeadView;

class UserInfoViewController : public platform::ui::ViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::TextFieldDelegate,
                               public platform::ui::ActionSheetDelegate,
                               public platform::ui::PickerViewDataSource,
                               public platform::ui::PickerViewDelegate,
                               public platform::ImagePickerControllerDelegate {
public:
    // Sheet tags (and `nCurrentActionSheetID` values).
    static constexpr int kSexSheet = 1000;
    static constexpr int kBirthdaySheet = 1001;
    static constexpr int kLocationSheet = 1002;
    static constexpr int kPhotoSheet = 1003;

    // `shell`: where the header finds the main window's More tab (none: the header's tap
    // opens nothing).
    explicit UserInfoViewController(AccountShell* shell);

    // Where the table stands: the header's top part is above the screen.
    static constexpr platform::ui::Rect kTableFrame{0, -390, 320, 816};

    // These accessors return plain pointers. The ones backed by QPointer read null once the widget
    // behind them has been deleted, so callers check before use.
    platform::ui::TableView* userInfoTable() const { return userInfoTable_; }
    UserInfoHeadView* headView() const { return headView_; }
    platform::ui::TextField* pTextFiledEmail() const { return pTextFiledEmail_; }
    platform::ui::TextField* pTextFiledSchool() const { return pTextFiledSchool_; }
    platform::ui::TextField* pTextFiledCompany() const { return pTextFiledCompany_; }
    platform::ui::TextField* pTextFiledProfession() const { return pTextFiledProfession_; }
    platform::ui::Label* pLabelSex() const { return pLabelSex_; }
    platform::ui::Label* pLabelBirthday() const { return pLabelBirthday_; }
    platform::ui::Label* pLabelLocation() const { return pLabelLocation_; }
    // The chosen sex, birthday and location as text, kept beside the labels that show them; empty
    // until something assigns them.
    const std::string& pStrSex() const { return pStrSex_; }
    const std::string& pStrBirthday() const { return pStrBirthday_; }
    const std::string& pStrLocation() const { return pStrLocation_; }
    platform::ui::DatePicker* pDatePicker() const { return pDatePicker_; }
    platform::ui::PickerView* pPickerLocation() const { return pPickerLocation_; }
    platform::ui::ActionSheet* pActionSheetPicker() const { return pActionSheetPicker_; }
    // Zero while no sheet tag has been stored, which no sheet can be confused with, because every
    // tag starts at 1000.
    int nCurrentActionSheetID() const { return nCurrentActionSheetID_; }
    platform::ui::Rect keyboardEndFrame() const { return keyboardEndFrame_; }
    bool keyboardIsShowing() const { return keyboardIsShowing_; }

    void viewDidLoad() override;

    void hiddenKeyBoard();
    void pickerDoneAction();
    void pickerCancelAction();
    void ModifyHeadByCamera();
    void ModifyHeadByChoose();

    // Table.
    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 7; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    // Seven rows of 40 make the section body 280 high, with a 20-high header above it.
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 40; }
    double heightForHeaderInSection(platform::ui::TableView&, int) override { return 20; }
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    bool textFieldShouldReturn(platform::ui::TextField& field) override;

    // The sex sheet and the photo sheet.
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;

    // The location picker: provinces, then the cities of the chosen province.
    int numberOfComponentsInPickerView(platform::ui::PickerView&) override { return 2; }
    // Component 0 lists the provinces and component 1 the cities of selectedProvince(), so the
    // second count changes with the first wheel.
    int numberOfRowsInComponent(platform::ui::PickerView& picker, int component) override;
    std::string titleForRow(platform::ui::PickerView& picker, int row, int component) override;
    // Two components of 160 fill the 320 width that kTableFrame also spans.
    double widthForComponent(platform::ui::PickerView&, int) override { return 160; }
    void didSelectRow(platform::ui::PickerView& picker, int row, int component) override;

private:
    void openSexSheet();
    void openPickerSheet(int sheetID);
    void openImagePicker(platform::ImagePickerSourceType source);
    void keyboardWillShow(const platform::Value& userInfo);
    void keyboardWillHide(const platform::Value& userInfo);
    void slideFrame(bool up, int curve, double duration);
    // Static, so it touches only what it is given: a label and the string member that goes with
    // it, passed by reference.
    static void showValue(platform::ui::Label* label, std::string& member, const std::string& value);
    int selectedProvince() const;

    // Never reseated after construction, since the pointer itself is const.
    AccountShell* const shell_;
    // Plain pointers, null until set. Unlike the QPointer members below, they do not clear
    // themselves if the view is deleted.
    platform::ui::TableView* userInfoTable_ = nullptr;
    UserInfoHeadView* headView_ = nullptr;
    QPointer<platform::ui::TextField> pTextFiledEmail_;
    QPointer<platform::ui::TextField> pTextFiledSchool_;
    QPointer<platform::ui::TextField> pTextFiledCompany_;
    QPointer<platform::ui::TextField> pTextFiledProfession_;
    QPointer<platform::ui::Label> pLabelSex_;
    QPointer<platform::ui::Label> pLabelBirthday_;
    QPointer<platform::ui::Label> pLabelLocation_;
    // Plain strings, not tied to any widget, so they keep their text even if the labels go.
    std::string pStrSex_;
    std::string pStrBirthday_;
    std::string pStrLocation_;
    QPointer<platform::ui::DatePicker> pDatePicker_;
    QPointer<platform::ui::PickerView> pPickerLocation_;
    QPointer<platform::ui::ActionSheet> pActionSheetPicker_;
    int nCurrentActionSheetID_ = 0;
    platform::ui::Rect keyboardEndFrame_;
    bool keyboardIsShowing_ = false;
    platform::ui::KeyboardWillObservers keyboardObservers_;
};
