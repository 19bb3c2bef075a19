/*
 * Builds the award-sharing list: one grouped table of four fixed rows from kRows, with a header
 * and footer whose texts come from locally stored data. Tapping a row pushes a ShareViewController
 * for that row's share type. The header and footer views are made afresh each time the table asks
 * for them.
 */
#include "recharge/WeiboListViewController.h"

#include "recharge/ShareViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

using namespace platform::ui;

namespace {

struct Row {
    const char* label;
    const char* picture;
    int shareType;
};
// Rows are in display order, but their share types are not: the third row, Renren, passes 3, and
// the fourth row, QQ space, passes 2.
const Row kRows[] = {
    {"分享到新浪微博", "share_sinaweibo.png", 0},
    {"分享到腾讯微博", "share_qweibo.png", 1},
    {"分享到人人网", "share_renren.png", 3},
    {"分享到QQ空间", "share_qzone.png", 2},
};
constexpr double kHeaderHeight = 60;
constexpr double kFooterHeight = 100;
constexpr double kFooterTextWidth = 300;

}  // namespace

std::string WeiboListViewController::headerText() {
    const platform::Value list = CommonFunc::GetLocalDataValue("award_list");
    std::string head;
    // A missing or non-array "award_list" gives an empty header, and non-dictionary entries are
    // skipped. Each matching entry overwrites head, so with two "weibo_share" entries the later
    // one's text shows.
    if (const auto* entries = list.array()) {
        for (const auto& entry : *entries)
            if (entry.isDictionary() && entry["type"].asText() == "weibo_share") head = entry["head"].asText();
    }
    return head;
}

std::string WeiboListViewController::footerText() {
    // An absent value gives an empty footer.
    return CommonFunc::GetLocalDataString("weibo_award_text").value_or("");
}

void WeiboListViewController::viewDidLoad() {
    setTitle(kTitle);
    auto self = std::static_pointer_cast<WeiboListViewController>(shared_from_this());
    tableView_ = view()->makeSubview<TableView>(view()->bounds(), TableViewStyle::Grouped);
    tableView_->setObjectName("weibo.table");
    tableView_->setDelegate(self);
    tableView_->setDataSource(self);
    tableView_->setBackgroundColor(Color::clearColor());
    navigationItem().setBackTitle("返回");
}

// The count is fixed at four to match kRows.
int WeiboListViewController::numberOfRowsInSection(TableView&, int) { return 4; }

double WeiboListViewController::heightForHeaderInSection(TableView&, int) { return kHeaderHeight; }

double WeiboListViewController::heightForFooterInSection(TableView&, int) { return kFooterHeight; }

View* WeiboListViewController::viewForHeaderInSection(TableView&, int) {
    auto* header = new View(Rect{0, 0, 320, 100});
    // The label spans 300 points from x 10 and wraps to as many lines as fit its 60-point height.
    auto* label = header->makeSubview<Label>(Rect{10, 0, 300, 60}, headerText());
    label->setObjectName("weibo.header");
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::blackColor());
    label->setNumberOfLines(0);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::systemFontOfSize(17));
    return header;
}

View* WeiboListViewController::viewForFooterInSection(TableView&, int) {
    const std::string text = footerText();
    // The footer is as tall as the text wrapped at 300 points in the 14-point font, plus 5. For
    // example, text measuring 34 points gives a 39-point view, while the table still reserves 100
    // points for the footer.
    const double height = Font::systemFontOfSize(14).measure(text, kFooterTextWidth).height + 5;
    auto* footer = new View(Rect{0, 0, 320, height});
    auto* label = footer->makeSubview<Label>(Rect{10, 5, kFooterTextWidth, height}, text);
    label->setObjectName("weibo.footer");
    label->setShadow(Color::whiteColor(), Point{0, 1});
    label->setTextColor(Color::white(95 / 255.0));
    label->setNumberOfLines(0);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::systemFontOfSize(14));
    return footer;
}

TableViewCell* WeiboListViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const Row& row = kRows[indexPath.row];
    // The picture and label below are added to every cell this returns.
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default, "");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    auto* picture = cell->contentView()->makeSubview<ImageView>(Rect{11, 7, 30, 30}, Image::named(row.picture));
    // The picture has 4-point rounded corners, and clipping keeps its content inside the rounding.
    picture->setCornerRadius(4);
    picture->setClipsToBounds(true);
    auto* label = cell->contentView()->makeSubview<Label>(Rect{50, 9, 260, 24}, row.label);
    label->setTextAlignment(TextAlignment::Left);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::boldSystemFontOfSize(16));
    label->setTextColor(Color::blackColor());
    return cell;
}

void WeiboListViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<ShareViewController>(kRows[indexPath.row].shareType), true);
    // The row is deselected after the push, even when there was no navigation controller to push
    // onto.
    tableView.deselectRowAtIndexPath(indexPath, true);
}
