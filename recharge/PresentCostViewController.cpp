/*
 * Runs the share-for-credit screen. viewDidLoad fills six rows, builds the table with this
 * controller as its source and delegate, creates the one share composer and shows the reward
 * notice. A tap picks the row's action: rows 1 and 2 go to the messaging application, and rows 3
 * to 5 go through share, which pushes the composer with the stored text or builtInText's. Row
 * numbers tie dataArray_, kSentences and kPresentCostLetters together, so all three must keep the
 * same order.
 */
#include "recharge/PresentCostViewController.h"

#include "recharge/KYShareViewController.h"
#include "recharge/SocialShareSettings.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

#include <algorithm>

using namespace platform::ui;

namespace {

// Indexed by row; rows 0 and 2 have no built-in sentence, and builtInText never reads them.
const char* const kSentences[] = {
    "",
    "自从用了XR网络电话，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了/玫瑰/mg",
    "",
    "自从用了#XR网络电话#，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了[抱抱],",
    "自从用了#XR网络电话#，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了/玫瑰/mg,",
    "自从用了#XR网络电话#，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了/抱抱,",
};
// The letter put between the site and the user id in a row's link, indexed like kSentences.
const char kPresentCostLetters[] = {0, 'q', 0, 'w', 't', 'r'};


}  // namespace

PresentCostViewController::PresentCostViewController(MessagingAppSharing* messaging) : messaging_(messaging) {
    dataArray_.reserve(1);
    setTitle(kTitle);
    setHidesBottomBarWhenPushed(true);
}

PresentCostViewController::~PresentCostViewController() = default;

std::string PresentCostViewController::builtInText(int row, const std::string& userId) {
    // Example: row 3 with user id "123" gives kSentences[3] followed by the site and "/w123"; with
    // no id it gives kSentences[3] followed by the bare site.
    if (row < 1 || row > 5 || row == 2) return {};
    const std::string site = social_share::setting("kShareInviteSite");
    // Without a user id the bare site: no "/q(null)".
    const std::string link = userId.empty() ? site : site + "/" + kPresentCostLetters[row] + userId;
    // Row 1's sentence needs a separator before the link: two spaces with an id, one without.
    if (row == 1) return std::string(kSentences[1]) + (userId.empty() ? " " : "  ") + link;
    return kSentences[row] + link;
}

void PresentCostViewController::viewDidLoad() {
    dataArray_ = {{"短信邀请", "", "share_message.png"},  {"微信朋友圈", "", "share_weixin.png"},
                  {"微信好友", "", "share_weixin.png"},   {"新浪微博", "", "share_sinaweibo.png"},
                  {"腾讯微博", "", "share_qweibo.png"},   {"人人网", "", "share_renren.png"}};
    const bool tall = Screen::main().isTall();
    // The background and table heights follow the tall screen, and the table is 64 points shorter
    // than the background in both sizes.
    view()->makeSubview<ImageView>(Rect{0, 0, 320, tall ? 568.0 : 480.0}, Image::named("background.png"));
    // shared_from_this requires the controller to be owned by a shared_ptr; the table gets that
    // owner as its data source and delegate.
    auto self = std::static_pointer_cast<PresentCostViewController>(shared_from_this());
    mainTableView_ = view()->makeSubview<TableView>(Rect{0, 0, 320, tall ? 504.0 : 416.0}, TableViewStyle::Plain);
    mainTableView_->setObjectName("present.table");
    mainTableView_->setDataSource(self);
    mainTableView_->setDelegate(self);
    mainTableView_->setBackgroundColor(Color::whiteColor());

    // The only composer. share reuses it for every microblog row, which is why share checks the
    // navigation stack first.
    shareVC_ = std::make_shared<KYShareViewController>();
    shareVC_->setTitle("分享");

    (new AlertView("分享xr送话费", "使用指定链接分享xr:\n   每1人注册=0.5元话费!\n每1人充值=5元话费!", {}, "马上分享"))->show();
}

int PresentCostViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(dataArray_.size()); }

double PresentCostViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

TableViewCell* PresentCostViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // A dequeued cell that is not a PresentCellView, or no cell at all, is replaced by a fresh
    // one.
    auto* cell = dynamic_cast<PresentCellView*>(tableView.dequeueReusableCellWithIdentifier(PresentCellView::kReuseIdentifier));
    if (!cell) cell = tableView.makeCell<PresentCellView>();
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(Color::whiteColor());
    cell->show(dataArray_[indexPath.row]);
    return cell;
}

void PresentCostViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.row) {
        case 1: {
            std::string text = CommonFunc::GetLocalDataText("share_text_weixin_quan");
            // The stored text wins; only an empty one falls back to the built-in sentence with the
            // stored user id.
            if (text.empty()) text = builtInText(1, CommonFunc::GetLocalDataText("zqid"));
            if (messaging_) messaging_->sendTextContent(text);
            else platform::Logger::shared().info("PresentCost", "no messaging app to share to");
            break;
        }
        case 2:
            if (messaging_) messaging_->sendNewsContent();
            else platform::Logger::shared().info("PresentCost", "no messaging app to share to");
            break;
        case 3: share(1, "新浪微博分享", "share_text_sina_weibo", 3); break;
        case 4: share(2, "腾讯微博分享", "share_text_tencent_weibo", 4); break;
        case 5: share(3, "人人网分享", "share_text_renren", 5); break;
        default: break;  // the SMS row does nothing
    }
}

// shareType 1 to 3 pairs with rows 3 to 5, as didSelectRowAtIndexPath passes them. Without a
// navigation controller nothing happens.
void PresentCostViewController::share(int shareType, const char* title, const char* settingKey, int row) {
    NavigationController* navigation = navigationController();
    if (!navigation) return;
    // The one composer is on the stack already (a second tap during the push): nothing more.
    const auto stack = navigation->viewControllers();
    if (std::find(stack.begin(), stack.end(), shareVC_) != stack.end()) return;
    shareVC_->setShareType(shareType);
    shareVC_->setTitle(title);
    std::string text = CommonFunc::GetLocalDataText(settingKey);
    if (text.empty()) text = builtInText(row, CommonFunc::GetLocalDataText("zqid"));
    shareVC_->setShareText(text);
    navigation->pushViewController(shareVC_, true);
}
