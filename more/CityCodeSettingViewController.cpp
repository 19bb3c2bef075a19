/*
 * Shows one editable row holding the area code stored under the local key "cityCode" and saves it
 * from the "确定" item. OKToSave refuses codes longer than kMaxLength and otherwise stores the text
 * and shows a brief success overlay. It then pops the screen when the screen sits above others on
 * a stack, and tells the delegate when the screen is hosted by the call overlay. The return key
 * and table dragging set isHiddenKeyBoard_, after which rebuilt cells stop taking focus;
 * shouldChangeCharactersInRange limits edits to ASCII digits.
 */
#include "more/CityCodeSettingViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

#include <QString>

#include <algorithm>

using namespace platform::ui;

namespace {

constexpr char kCityCodeKey[] = "cityCode";

// An empty text passes, so a deletion (an empty replacement) is allowed; full-width and other
// non-ASCII digits fail.
bool onlyDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void CityCodeSettingViewController::viewDidLoad() {
    setTitle("设置区号");
    const Rect full{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0};
    view()->makeSubview<ImageView>(full, Image::named("background.png"));
    table_ = view()->makeSubview<TableView>(full, TableViewStyle::Grouped);
    table_->setObjectName("cityCode.table");
    table_->setSeparatorColor(Color::white(194.0 / 255));
    table_->setBackgroundColor(Color::clearColor());
    table_->setBackgroundView(nullptr);
    table_->setScrollEnabled(false);
    table_->setRowHeight(40);
    // Both registrations need the controller to be owned by a std::shared_ptr, as shared_from_this
    // requires.
    auto self = std::static_pointer_cast<CityCodeSettingViewController>(shared_from_this());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    std::weak_ptr<ViewController> weak = weak_from_this();
    // The item holds only a weak reference, so it never keeps the screen alive; a tap after the
    // screen is gone does nothing.
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("确定", BarButtonItemStyle::Plain, [weak] {
        if (auto screen = std::static_pointer_cast<CityCodeSettingViewController>(weak.lock())) screen->OKToSave();
    }));
}

TableViewCell* CityCodeSettingViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath&) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Value1);
    cell->textLabel()->setText("区号:");
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    if (Label* detail = cell->detailTextLabel()) detail->setFont(Font::systemFontOfSize(17));
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::whiteColor());

    // Each build of the cell makes a new field and points cityCodeField_ at it, so OKToSave reads
    // the newest one; when no code is stored the field starts empty.
    auto* field = cell->contentView()->makeSubview<TextField>(Rect{80, 10, 210, 20});
    field->setObjectName("cityCode.field");
    field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(
        std::static_pointer_cast<CityCodeSettingViewController>(shared_from_this())));
    field->setPlaceholder("");
    field->setText(CommonFunc::GetLocalDataString(kCityCodeKey).value_or(std::string()));
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setReturnKeyType(ReturnKeyType::Done);
    field->setFont(Font::systemFontOfSize(17));
    field->setTextColor(Color::blackColor());
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    cityCodeField_ = field;
    // Focus is taken on every build until the user has dismissed the keyboard once.
    if (!isHiddenKeyBoard_) field->becomeFirstResponder();
    return cell;
}

View* CityCodeSettingViewController::viewForFooterInSection(TableView&, int section) {
    // Only section 0 has a footer, matching heightForFooterInSection.
    if (section != 0) return nullptr;
    auto* footer = new View(Rect{0, 0, 320, kFooterHeight});
    auto* label = footer->makeSubview<Label>(Rect{10, 0, 300, kFooterHeight},
                                             "您可以在此设置默认区号，在呼叫时未加区号的号码会默认自动为您加拨此区号。");
    label->setTextAlignment(TextAlignment::Left);
    label->setNumberOfLines(0);
    label->setFont(Font::systemFontOfSize(14));
    label->setTextColor(Color::rgb(76, 86, 108));
    label->setShadow(Color::whiteColor(), Point{0, 1});
    label->setBackgroundColor(Color::clearColor());
    return footer;
}

View* CityCodeSettingViewController::overlayHost() {
    // The navigation view is preferred so that the overlay covers the bar as well as the table.
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void CityCodeSettingViewController::OKToSave() {
    platform::AnalyticsKit::shared().event("ClickOKOnSetCityCode");
    // With no field the code is taken as empty, and an empty code is stored like any other.
    const std::string code = cityCodeField_ ? cityCodeField_->text() : std::string();
    // Length is counted in UTF-16 units, which equals the digit count because the field accepts
    // only digits. Example: "123456789" is 9 > 8, so the alert shows and nothing is stored.
    if (QString::fromStdString(code).size() > kMaxLength) {
        auto* alert = new AlertView("", platform::localized("city_max_8"), {}, platform::localized("me_know"));
        alert->setTag(kTooLongAlertTag);
        alert->show();
        return;
    }
    ProgressOverlay* overlay = ProgressOverlay::showInView(overlayHost());
    overlay->setDimsBackground(true);
    // The code is stored before the pop and the delegate call, so the call overlay's delegate
    // already reads the new code.
    CommonFunc::SetLocalDataString(code, kCityCodeKey);
    overlay->showSuccess("设置成功", 1);
    Responder::endEditing(view(), true);
    if (NavigationController* navigation = navigationController()) {
        // Pops only when this screen is on top of a deeper stack; as the root of the call
        // overlay's stack it stays, and the overlay closes through the delegate instead.
        if (navigation->viewControllers().size() > 1 && navigation->topViewController() == this) {
            navigation->popViewController(true);
        }
    }
    // Hosted while a call waits: the overlay closes and the call goes on with the new code.
    if (isCallIN_ && delegate_) delegate_->saveAction();
}

bool CityCodeSettingViewController::textFieldShouldReturn(TextField& field) {
    isHiddenKeyBoard_ = true;
    field.resignFirstResponder();
    return true;
}

void CityCodeSettingViewController::scrollViewWillBeginDragging(ScrollView&) {
    isHiddenKeyBoard_ = true;
    if (cityCodeField_ && cityCodeField_->isFirstResponder()) cityCodeField_->resignFirstResponder();
}

bool CityCodeSettingViewController::shouldChangeCharactersInRange(TextField&, TextRange, const std::string& replacement) {
    // A desktop keyboard or a paste can bring what a number pad cannot, and the code is dialled.
    return onlyDigits(replacement);
}
