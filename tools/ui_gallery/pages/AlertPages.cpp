// Alerts, action sheets and the progress overlay as they look when up. On the screen they
// live in an overlay window above everything; here each box is laid into the page over the
// same dim, so a page shows one box at rest and goes with the page.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/IconActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/ProgressOverlay.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace gallery {
namespace {

using namespace platform::ui;

// A settings-like screen under the box, so the dim and the box's translucency show.
void addScreenBelow(View& content) {
    // Five rows 54 apart from y 12: at 12, 66, 120, 174 and 228, each 44 tall with 10 between.
    const char* rows[] = {"账户余额", "话费充值", "通话设置", "联系人备份", "关于我们"};
    double y = 12;
    for (const char* title : rows) {
        addRow(content, y, title);
        y += 54;
    }
}

void addDim(View& content) {
    auto* dim = content.makeSubview<View>(content.bounds());
    // Uses the overlay window's own dim alpha, so the page matches the real overlay's shading.
    dim->setBackgroundColor(Color::blackColor().withAlpha(OverlayWindow::kDimAlpha));
}

AlertView* addAlert(View& content, const std::string& title, const std::string& message,
                    const std::string& cancel, const std::vector<std::string>& others) {
    addScreenBelow(content);
    addDim(content);
    // An empty weak_ptr gives the alert no delegate.
    auto* alert = content.makeSubview<AlertView>(title, message, std::weak_ptr<AlertViewDelegate>(), cancel, others);
    // The page is shorter than the screen the box fits itself to.
    const double height = std::min(alert->frame().height(), content.frame().height() - 20);
    alert->setFrame({0, 0, alert->frame().width(), height});
    // Recentred because setFrame just put it at the origin.
    alert->setCenter({content.frame().width() / 2, content.frame().height() / 2});
    return alert;
}

// Keeps the sheet's own height, widens it to the content and pins it to the bottom: height 200 in
// 400-tall content gives y 200.
template <class Sheet>
Sheet* placeSheet(View& content, Sheet* sheet) {
    const double height = sheet->frame().height();
    sheet->setFrame({0, content.frame().height() - height, content.frame().width(), height});
    return sheet;
}

class ShareItems : public IconActionSheetDelegate {
public:
    // The count here matches the six rows of the table below, which is indexed directly.
    int numberOfItemsInIconActionSheet(IconActionSheet&) override { return 6; }
    IconActionSheetItem iconActionSheetItemAtIndex(IconActionSheet&, int index) override {
        static const char* const kItems[][2] = {
            {"短信邀请", "share_message.png"}, {"微信朋友圈", "share_weixin.png"}, {"微信好友", "share_weixin.png"},
            {"新浪微博", "share_sinaweibo.png"}, {"腾讯微博", "share_qweibo.png"}, {"人人网", "share_renren.png"}};
        return {kItems[index][0], Image::named(kItems[index][1])};
    }
};

void buildProgressOverlay(View& content, const std::string& text, ProgressOverlayMode mode) {
    addScreenBelow(content);
    // The overlay goes into the content view itself, over the rows just added; these pages add no
    // dim layer.
    ProgressOverlay* overlay = ProgressOverlay::showInView(&content, text, false);
    overlay->setMode(mode);
}

// The alert pages differ in title, message and how many extra button titles they pass: none, one
// or two.
const GalleryPageRegistration kOneButton{"Alerts", "one_button", [](View& content) {
    addAlert(content, "", "网络无连接，现在去设置网络吧！", "确定", {});
}};

const GalleryPageRegistration kTwoButtons{"Alerts", "two_buttons", [](View& content) {
    addAlert(content, "备份", "将手机通讯录备份到服务器？", "取消", {"继续"});
}};

const GalleryPageRegistration kThreeButtons{"Alerts", "three_buttons", [](View& content) {
    addAlert(content, "网络检测", "网络已开启，但无法连接到服务器，请您尝试转换网络接入点。", "取消",
             {"立即转换", "立即检测"});
}};

const GalleryPageRegistration kLongMessage{"Alerts", "long_message", [](View& content) {
    std::string message;
    // Builds the long message from twelve copies of one sentence, each ending in a space so copies
    // do not run together.
    for (int i = 0; i < 12; ++i) {
        message += "您的基本账户余额不足以开通此功能，建议您先去充值。Your balance is too low for this service. ";
    }
    addAlert(content, "余额不足", message, "取消", {"充值"});
}};

// The login screens' waiting box: no buttons, 279 x 150, a title and a spinner.
const GalleryPageRegistration kProgress{"Alerts", "progress_box", [](View& content) {
    AlertView* alert = addAlert(content, "正在登录，请稍候...", "", "", {});
    // No message or buttons; the size addAlert chose is replaced by 279 x 150, and the box
    // recentred because setFrame put it at the origin.
    alert->setFrame({0, 0, 279, 150});
    alert->setCenter({content.frame().width() / 2, content.frame().height() / 2});
    auto* spinner = alert->makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    // x 120 plus width 40 puts the spinner's middle at 140, about half of 279.
    spinner->setFrame({120, 60, 40, 40});
    spinner->startAnimating();
}};

const GalleryPageRegistration kDestructive{"ActionSheets", "destructive_cancel", [](View& content) {
    addScreenBelow(content);
    addDim(content);
    placeSheet(content, content.makeSubview<ActionSheet>("", std::weak_ptr<ActionSheetDelegate>(), "取消",
                                                         "清除最近所有通话"));
}};

const GalleryPageRegistration kNumbers{"ActionSheets", "title_numbers_cancel", [](View& content) {
    addScreenBelow(content);
    addDim(content);
    auto* sheet = content.makeSubview<ActionSheet>("拨打电话 张三", std::weak_ptr<ActionSheetDelegate>(), "", "");
    sheet->addButtonWithTitle("手机  13800138000");
    sheet->addButtonWithTitle("住宅  010-62345678");
    // Buttons take indices in the order added; the index returned for the last one is made the
    // cancel index.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("取消"));
    // Placed after the buttons are added, so the height it reads is taken with all of them in.
    placeSheet(content, sheet);
}};

const GalleryPageRegistration kIcons{"ActionSheets", "icons", [](View& content) {
    addScreenBelow(content);
    addDim(content);
    // The sheet copies the items as it loads them; the delegate need not outlive that.
    auto items = std::make_shared<ShareItems>();
    auto* sheet = content.makeSubview<IconActionSheet>(items, "分享到");
    // Items are loaded before placing, so placeSheet reads the height after loading.
    sheet->reloadItems();
    placeSheet(content, sheet);
}};

// The four overlay pages differ only in text and mode.
const GalleryPageRegistration kWaiting{"ProgressOverlay", "waiting", [](View& content) {
    buildProgressOverlay(content, "数据提交中，请稍候", ProgressOverlayMode::Indeterminate);
}};

const GalleryPageRegistration kSuccess{"ProgressOverlay", "success", [](View& content) {
    buildProgressOverlay(content, "设置成功", ProgressOverlayMode::Success);
}};

const GalleryPageRegistration kError{"ProgressOverlay", "error", [](View& content) {
    buildProgressOverlay(content, "请检查您的网络后重试", ProgressOverlayMode::Error);
}};

const GalleryPageRegistration kText{"ProgressOverlay", "text_only", [](View& content) {
    buildProgressOverlay(content, "分享成功!", ProgressOverlayMode::Text);
}};

}  // namespace
}  // namespace gallery
