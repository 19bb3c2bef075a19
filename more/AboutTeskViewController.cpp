/*
 * Builds the help-centre screen: a logo, a version label and contact lines read from stored
 * settings, three localized company lines, and a two-row grouped table. The controller serves as
 * its own table delegate and data source. The cell text and the screen pushed on selection both
 * depend only on whether the row is 0: row 0 leads to the help screen, any other row to the terms
 * screen.
 */
#include "more/AboutTeskViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "more/HelpViewController.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "more/ServiceTermsViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

// A missing setting reads as an empty string, so the version shows only its prefix and a contact
// line is skipped.
std::string storedText(const char* key) { return CommonFunc::GetLocalDataString(key).value_or(std::string()); }

}  // namespace

// Every text label on this screen is made here: clear background and a white shadow one point
// below, which reads as an engraved look on the grey background.
Label* AboutTeskViewController::addShadowedLabel(const Rect& frame, const std::string& text) {
    auto* label = view()->makeSubview<Label>(frame, text);
    label->setBackgroundColor(Color::clearColor());
    label->setShadow(Color::whiteColor(), Point{0, 1});
    return label;
}

void AboutTeskViewController::viewDidLoad() {
    setTitle("帮助中心");
    view()->setBackgroundColor(Color::white(237.0 / 255));
    view()->makeSubview<ImageView>(Rect{113, 25, 94, 98}, Image::named("helplogo.png"));

    // The table starts at y 165 and is 456 points tall on a tall screen, 368 otherwise; scrolling
    // is off, so rows past that height cannot be reached.
    auto* table = view()->makeSubview<TableView>(Rect{0, 165, 320, Screen::main().isTall() ? 456.0 : 368.0},
                                                 TableViewStyle::Grouped);
    table->setSeparatorColor(Color::white(194.0 / 255));
    table->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    table->setBackgroundColor(Color::clearColor());
    table->setBackgroundView(nullptr);
    table->setScrollEnabled(false);
    // shared_from_this needs the controller to be owned by a shared_ptr by the time viewDidLoad
    // runs.
    auto self = std::static_pointer_cast<AboutTeskViewController>(shared_from_this());
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    Label* version = addShadowedLabel(Rect{0, 115, 320, 68}, "版本号：" + storedText(setting_key::kVersion));
    version->setTextAlignment(TextAlignment::Center);
    version->setFont(Font::boldSystemFontOfSize(17));

    // The stored phone and chat id are the formats' arguments, never formats themselves.
    const std::pair<const char*, std::pair<const char*, double>> contacts[] = {
        {setting_key::customserver_phone, {"kefu_phone", 280}},
        {setting_key::customserver_qq, {"kefu_qq", 310}},
    };
    // The phone line sits at y 280 and the chat id line at y 310, both from x 70 and 250 wide; an
    // unset one leaves its slot empty.
    for (const auto& [key, line] : contacts) {
        const std::string value = storedText(key);
        if (value.empty()) continue;
        Label* label = addShadowedLabel(Rect{70, line.second, 250, 20},
                                        more_texts::formatWithText(platform::localized(line.first), value));
        label->setFont(Font::systemFontOfSize(14));
    }

    const std::pair<const char*, double> companyLines[] = {
        {"company_name", 355}, {"company_rights_time", 370}, {"rights_company", 385}};
    for (const auto& [key, y] : companyLines) {
        Label* label = addShadowedLabel(Rect{0, y, 320, 21}, platform::localized(key));
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::systemFontOfSize(11));
        label->setTextColor(Color::darkGrayColor());
    }
}

TableViewCell* AboutTeskViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Value1);
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->detailTextLabel()->setFont(Font::systemFontOfSize(17));
    cell->setBackgroundColor(Color::whiteColor());
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    // Any row other than 0 is titled as the terms row, matching the selection branch below.
    cell->textLabel()->setText(indexPath.row == 0 ? "帮助中心" : "隐私及使用条款");
    return cell;
}

void AboutTeskViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // The row is deselected before the check, so a tap without a navigation controller still
    // clears the highlight.
    tableView.deselectRowAtIndexPath(indexPath, true);
    NavigationController* navigation = navigationController();
    if (!navigation) return;
    if (indexPath.row == 0) {
        navigation->pushViewController(std::make_shared<HelpViewController>(), true);
    } else {
        navigation->pushViewController(std::make_shared<ServiceTermsViewController>(), true);
    }
}
