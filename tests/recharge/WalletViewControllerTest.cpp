// The earn-credit screen on the More tab's stack against the local operator: the two rows and
// their cells (the kind table, line breaks removed), the banner's frame, colour and key in both
// screen modes, the share sheet with each item's event before its action and the texts it
// sends, the ad wall with the operator's record of key, type and user, and share() releasing
// with the screen.
#include "recharge/WalletViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/promotion/AdWallViewController.h"
#include "platform/kits/promotion/PromotionKit.h"
#include "platform/ui/IconActionSheet.h"
#include "platform/ui/Screen.h"
#include "recharge/MessagingAppSharing.h"
#include "recharge/ShareComposerScreens.h"
#include "recharge/WalletDetailViewController.h"
#include "recharge/WalletShareTexts.h"
#include "recharge/WalletViewCell.h"
#include "tests/recharge/EarnCreditFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::EarnCreditFixture;

// The shared head of every default share text in ShareTextsByChannelAndStoredUser: each channel's
// expected strings there are kT followed by that channel's own tail and the site address.
constexpr char kT[] =
    "强力推荐#Tuvo网络电话#，打长途可便宜了！国内通话低至0.05元/分钟，现在注册就送话费，还送显号和夜间免费哦！"
    "想家的时候给爸妈打个电话，睡前给心爱的TA讲段情话，说多久也不怕被停机了";

// The fixture stands in for the shell's share routes: it records what the screen hands over.
class WalletTest : public EarnCreditFixture, public MessagingAppSharing, public ShareComposerScreens {
protected:
    // Each test starts with the fixture's shell shown, so open() has a stack to push the screen
    // onto and moreNavigation() has a top to compare against screen_.
    void SetUp() override { showShell(); }

    // Records the text and snapshots the analytics events at the moment of the action. Comparing
    // that snapshot with the expected list shows whether the item's event was counted before the
    // action ran, not after it.
    void sendTextContent(const std::string& text) override {
        sentTexts_.push_back(text);
        eventsAtAction_ = platform::AnalyticsKit::shared().events();
    }
    // Carries no text, so only a count is kept. Of the five items tapped in
    // ShareSheetItemsAndEventsBeforeEachAction, exactly one reaches here (newsSent_ == 1).
    void sendNewsContent() override {
        ++newsSent_;
        eventsAtAction_ = platform::AnalyticsKit::shared().events();
    }
    // Records the type, title and text the screen asks for, and returns a bare titled page so the
    // screen has something to push. The tests pop that page again whenever it is left on top of
    // the More stack.
    std::shared_ptr<ViewController> makeShareComposer(int type, const std::string& title, const std::string& text) override {
        composers_.push_back({type, title, text});
        eventsAtAction_ = platform::AnalyticsKit::shared().events();
        auto page = std::make_shared<ViewController>();
        page->setTitle(title);
        return page;
    }

    // The fixture fills the first two slots because it implements both share routes. The last two
    // are null. screen_ keeps the screen alive and is what cellAt() and the top-of-stack checks
    // compare with.
    std::shared_ptr<WalletViewController> open() {
        screen_ = WalletViewController::make({this, this, nullptr, nullptr});
        screen_->setHidesBottomBarWhenPushed(true);  // pushed over the tab shell, as the More tab does
        push(screen_);
        return screen_;
    }
    // Returns null if the row's cell is not a WalletViewCell, which is why callers assert on the
    // result before using it.
    WalletViewCell* cellAt(int row) {
        return dynamic_cast<WalletViewCell*>(screen_->tableView()->cellForRowAtIndexPath(IndexPath{0, row}));
    }
    // Taps the invite row (row 0), lets 500ms of animation pass on the driver's clock, then looks
    // for the sheet, which is null if none appeared. EXPECT_TRUE is used because gtest's ASSERT_*
    // can only appear in functions returning void.
    IconActionSheet* openSheet() {
        EXPECT_TRUE(ui_.tap(cellAt(0)));
        ui_.advance(500ms);
        return ui_.findType<IconActionSheet>();
    }
    // Opens a fresh sheet for every tap, then taps the item view named after the title's index.
    // For example, "新浪微博" at index 3 becomes "iconSheet.item3". The loop keeps the last match. An
    // ASSERT failing here returns only from this helper, so the calling test carries on.
    void tapShareItem(const std::string& title) {
        IconActionSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        int index = -1;
        for (std::size_t i = 0; i < sheet->items().size(); ++i) {
            if (sheet->items()[i].title == title) index = static_cast<int>(i);
        }
        ASSERT_GE(index, 0) << title;
        ASSERT_TRUE(ui_.tap(ui_.named("iconSheet.item" + std::to_string(index))));
        ui_.advance(500ms);
    }

    // One recorded makeShareComposer call.
    struct Composer {
        int type;
        std::string title;
        std::string text;
    };
    std::shared_ptr<WalletViewController> screen_;
    std::vector<std::string> sentTexts_;
    int newsSent_ = 0;
    std::vector<Composer> composers_;
    // Overwritten by every share action, so it holds only the snapshot of the latest one.
    std::vector<std::string> eventsAtAction_;
};

TEST_F(WalletTest, TwoRowsTitleBannerAndColours) {
    open();
    EXPECT_EQ(screen_->title(), "赚话费");
    ASSERT_EQ(screen_->dataArray().size(), 2u);
    // Starts 10 points down, with a height of 140 for the two rows.
    EXPECT_EQ(screen_->tableView()->frame(), (Rect{0, 10, 320, 140}));
    WalletViewCell* invite = cellAt(0);
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(invite->titleLabel()->text(), "分享有礼");
    EXPECT_EQ(invite->describeLabel()->text(), "每成功邀请1人最高可获5.5元话费！");
    EXPECT_EQ(invite->iconName(), "icon_invite_friend.png");
    EXPECT_EQ(invite->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(cellAt(1)->titleLabel()->text(), "精选应用（每日更新）");
    EXPECT_EQ(cellAt(1)->iconName(), "free_call.png");

    platform::PromotionBannerView* banner = screen_->bannerView();
    // Bottom edge at 366 + 50 = 416 on the normal screen. TheBannerMovesDownOnTheTallScreen puts
    // it 88 points lower.
    EXPECT_EQ(banner->frame(), (Rect{0, 366, 320, 50}));
    EXPECT_EQ(banner->backgroundColor(), Color::rgb(170, 214, 241));
    EXPECT_EQ(banner->appKey(), "7c30a6dd176365d724babccb");
    EXPECT_EQ(banner->slotId(), "");
    // The banner is given no delegate; it is tied to the screen through currentViewController
    // instead.
    EXPECT_EQ(banner->delegate(), nullptr);
    EXPECT_EQ(banner->currentViewController(), screen_);
    // Polls until the banner reports it has loaded. The operator's log must then show a banner
    // request carrying the same key the banner was given.
    ASSERT_TRUE(waitFor([&] { return banner->loaded(); }));
    ASSERT_FALSE(requestsTo("/promo/banner").empty());
    EXPECT_EQ(requestsTo("/promo/banner").front().request.queryValue("key"), "7c30a6dd176365d724babccb");
    ui_.savePng("screen");
}

// The second row's description, 18 characters of 12 points, fits the label's 225 points and is
// drawn whole: the row's content reaches past the label's right edge, where it would be cut.
TEST_F(WalletTest, TheDescriptionsAreDrawnWholePastTheArrowsColumn) {
    open();
    for (int row : {0, 1}) {
        WalletViewCell* cell = cellAt(row);
        ASSERT_NE(cell, nullptr);
        const Label& describe = *cell->describeLabel();
        // Both rows share one description frame, whose right edge is at 65 + 225 = 290.
        EXPECT_EQ(describe.frame(), (Rect{65, 30, 225, 20}));
        EXPECT_LE(describe.font().measure(describe.text()).width, 225) << describe.text();
        // The content view must be at least 290 wide so the label is not clipped, while still
        // fitting inside the cell.
        EXPECT_GE(cell->contentView()->frame().width(), describe.frame().maxX()) << "row " << row << " cut off";
        EXPECT_LE(cell->contentView()->frame().maxX(), cell->frame().width());
    }
    EXPECT_EQ(cellAt(1)->describeLabel()->text(), "奖励分钟数会按回拨资费发放到基本账户");
}

TEST_F(WalletTest, TheBannerMovesDownOnTheTallScreen) {
    // Set before open() so the screen lays out in tall mode. Only EXPECT checks follow, so the
    // reset at the end always runs and later tests see the normal screen.
    Screen::main().setTallMode(true);
    open();
    EXPECT_EQ(screen_->bannerView()->frame(), (Rect{0, 454, 320, 50}));
    ui_.savePng("tall");
    Screen::main().setTallMode(false);
}

TEST_F(WalletTest, CellKindTable) {
    struct Row {
        const char* kind;
        const char* icon;
        bool boldRed;
    };
    const Row rows[] = {
        {"recv_award", "icon_prize.png", true},   {"signin", "sign_icon.png", false},
        {"invite", "icon_invite_friend.png", false}, {"feedback", "icon_prize_feedback.png", false},
        {"weibo_share", "share_listicon.png", false}, {"favourableInfo", "favourableInfo.png", false},
        {"freeCall1", "free_call.png", false},    {"freeCall2", "free_call.png", false},
        {"lottery", "", false},                   {"", "", false},
    };
    // A single cell is reused for every kind, so each setLabelText call must fully reset the icon
    // and the title style. The rows after "recv_award" check that bold and red are cleared again.
    WalletViewCell cell;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // The description mixes "\r\n", a bare "\n" and a trailing bare "\r". Every one of them is
        // removed and the lines are joined with nothing between them.
        cell.setLabelText("标题", "第一行\r\n第二行\n第三行\r", row.kind);
        EXPECT_EQ(cell.iconName(), row.icon);
        // The icon view holds an image exactly when the kind has an icon name. "lottery" and an
        // unlisted kind get none.
        EXPECT_EQ(cell.iconView()->image().name().empty(), std::string(row.icon).empty());
        EXPECT_EQ(cell.describeLabel()->text(), "第一行第二行第三行");
        EXPECT_EQ(cell.titleLabel()->font().isBold(), row.boldRed);
        EXPECT_EQ(cell.titleLabel()->textColor(), row.boldRed ? Color::redColor() : Color::blackColor());
        EXPECT_EQ(cell.titleLabel()->font().pointSize(), 16);
    }
}

TEST_F(WalletTest, ShareSheetItemsAndEventsBeforeEachAction) {
    open();
    IconActionSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Opening the sheet counts exactly one event before any item is tapped.
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ClickShareOnZhuanHuaFei"}));
    std::vector<std::string> titles;
    for (const auto& item : sheet->items()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"短信邀请", "微信朋友圈", "微信好友", "新浪微博", "腾讯微博", "人人网"}));
    EXPECT_EQ(sheet->items()[3].icon.name(), "share_sinaweibo.png");
    ui_.savePng("sheet_open");
    // Cancelling closes the sheet without running any action.
    ASSERT_TRUE(ui_.tap(ui_.button("取消")));
    ui_.advance(500ms);

    struct Item {
        const char* title;
        const char* event;
    };
    // The SMS item is left out here because it pushes the invite page, which
    // SmsItemPushesTheInvitePageWithTheStoredTexts checks.
    const Item items[] = {{"微信朋友圈", "ClickWeiXinQuanOnShare"}, {"微信好友", "ClickWeiXinOnShare"},
                          {"新浪微博", "ClickSinaOnShare"},         {"腾讯微博", "ClickTenXunOnShare"},
                          {"人人网", "ClickRenRenOnShare"}};
    for (const Item& item : items) {
        SCOPED_TRACE(item.title);
        // Clearing both logs on each round leaves exactly the sheet's event followed by the item's
        // event.
        platform::AnalyticsKit::reset();
        eventsAtAction_.clear();
        tapShareItem(item.title);
        EXPECT_EQ(eventsAtAction_, (std::vector<std::string>{"ClickShareOnZhuanHuaFei", item.event}))
            << "the event is counted before the action";
        // An item that pushed a page leaves it on top. Popping it without animation and draining
        // returns to the screen, so the next openSheet can tap row 0.
        if (moreNavigation().topViewController() != screen_.get()) {
            moreNavigation().popViewController(false);
            ui_.drain();
        }
    }
    // The five taps split into one text send, one news send and three composers, with types 1, 2
    // and 3 in tap order.
    EXPECT_EQ(sentTexts_.size(), 1u);
    EXPECT_EQ(newsSent_, 1);
    ASSERT_EQ(composers_.size(), 3u);
    EXPECT_EQ(composers_[0].type, 1);
    EXPECT_EQ(composers_[0].title, "新浪微博分享");
    EXPECT_EQ(composers_[1].type, 2);
    EXPECT_EQ(composers_[1].title, "腾讯微博分享");
    EXPECT_EQ(composers_[2].type, 3);
    EXPECT_EQ(composers_[2].title, "人人网分享");
}

// Each channel reads a stored text under its settingKey, and the user id under "zqid".
TEST_F(WalletTest, ShareTextsByChannelAndStoredUser) {
    using wallet_share::Channel;
    const std::string site = "http://m.tuvo.cn";
    struct Expected {
        Channel channel;
        const char* sheetTitle;
        std::string withUser;    // uid "10001"
        std::string withoutUser;
        std::string emptyUser;   // uid ""
    };
    // With uid "10001" the address gains a channel letter and the uid, as in site + "/q10001". An
    // empty uid keeps the letter with nothing after it, and no uid drops both. For SinaWeibo,
    // having no uid also drops the space before the comma.
    const std::vector<Expected> channels = {
        {Channel::WeixinTimeline, "微信朋友圈", std::string(kT) + "/得意!  " + site + "/q10001",
         std::string(kT) + "/得意!  " + site, std::string(kT) + "/得意!  " + site + "/q"},
        {Channel::SinaWeibo, "新浪微博", std::string(kT) + "[酷] @Duzozuz ," + site + "/w10001",
         std::string(kT) + "[酷] @Duzozuz," + site, std::string(kT) + "[酷] @Duzozuz ," + site + "/w"},
        {Channel::TencentWeibo, "腾讯微博", std::string(kT) + "/得意," + site + "/t10001",
         std::string(kT) + "/得意," + site, std::string(kT) + "/得意," + site + "/t"},
        {Channel::Renren, "人人网", std::string(kT) + "/得意," + site + "/r10001", std::string(kT) + "/得意," + site,
         std::string(kT) + "/得意," + site + "/r"},
    };
    open();
    for (const Expected& c : channels) {
        SCOPED_TRACE(c.sheetTitle);
        struct Case {
            const char* name;
            std::optional<std::string> stored;
            std::optional<std::string> uid;
            std::string expected;
        };
        // A non-empty stored text replaces the default outright. An empty stored text falls back
        // to the default as if nothing were stored.
        const Case cases[] = {
            {"stored text", "我自己的分享文字", "10001", "我自己的分享文字"},
            {"uid 10001", std::nullopt, "10001", c.withUser},
            {"no uid", std::nullopt, std::nullopt, c.withoutUser},
            {"uid empty", std::nullopt, "", c.emptyUser},
            {"stored empty falls back", "", "10001", c.withUser},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            // Passing nullopt clears the key rather than storing an empty string.
            if (k.stored) CommonFunc::SetLocalDataString(*k.stored, wallet_share::settingKey(c.channel));
            else CommonFunc::SetLocalDataString(std::nullopt, wallet_share::settingKey(c.channel));
            if (k.uid) CommonFunc::SetLocalDataString(*k.uid, "zqid");
            else CommonFunc::SetLocalDataString(std::nullopt, "zqid");
            // The text is checked both from shareText() directly and as actually sent through the
            // sheet, and the two must agree.
            EXPECT_EQ(wallet_share::shareText(c.channel), k.expected);
            // Through the sheet, as the user sends it.
            sentTexts_.clear();
            composers_.clear();
            tapShareItem(c.sheetTitle);
            // WeixinTimeline sends through sendTextContent; the other three go through a
            // composer's text. An empty string stands in when nothing arrived, so the check fails
            // instead of indexing an empty vector.
            const std::string sent = c.channel == Channel::WeixinTimeline
                                         ? (sentTexts_.empty() ? std::string() : sentTexts_.back())
                                         : (composers_.empty() ? std::string() : composers_.back().text);
            EXPECT_EQ(sent, k.expected);
            if (moreNavigation().topViewController() != screen_.get()) {
                moreNavigation().popViewController(false);
                ui_.drain();
            }
        }
        // Clears each channel's stored text so no custom text outlives the test.
        CommonFunc::SetLocalDataString(std::nullopt, wallet_share::settingKey(c.channel));
    }
    // Leaves "zqid" at "10001", the uid that FeaturedAppsOpensTheAdWallAfterItsEvent expects in
    // its request.
    CommonFunc::SetLocalDataString(std::string("10001"), "zqid");
}

TEST_F(WalletTest, SmsItemPushesTheInvitePageWithTheStoredTexts) {
    // Both texts are stored before open(), and the invite page shows them unchanged in its head
    // and message labels.
    CommonFunc::SetLocalDataString(std::string("邀请好友送话费"), "sms_tip_title");
    CommonFunc::SetLocalDataString(std::string("每邀请一位好友注册，您可获得5分钟通话时长。"), "sms_tip_content");
    open();
    tapShareItem("短信邀请");
    EXPECT_EQ(platform::AnalyticsKit::shared().events(),
              (std::vector<std::string>{"ClickShareOnZhuanHuaFei", "ClickSMSOnShare"}));
    // The SMS item pushes a WalletDetailViewController of type "invite" onto the More stack.
    auto* page = dynamic_cast<WalletDetailViewController*>(moreNavigation().topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->typeString(), "invite");
    EXPECT_EQ(page->title(), "邀请好友");
    EXPECT_EQ(page->headLabel()->text(), "邀请好友送话费");
    EXPECT_EQ(page->messageLabel()->text(), "每邀请一位好友注册，您可获得5分钟通话时长。");
    ui_.savePng("invite_page");
}

TEST_F(WalletTest, FeaturedAppsOpensTheAdWallAfterItsEvent) {
    open();
    ASSERT_TRUE(ui_.tap(cellAt(1)));
    ui_.advance(500ms);
    // The ad wall's event is counted when the row is tapped, before the wall sends its request.
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ClickAdWall"}));
    auto wall = screen_->adWall();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/promo/adwall").empty(); }));
    // The first ad wall request carries the key, the type "iphone" and the stored user.
    const auto sent = requestsTo("/promo/adwall").front();
    EXPECT_EQ(sent.request.queryValue("key"), "7E5A31C4F29B8D6E");
    EXPECT_EQ(sent.request.queryValue("type"), "iphone");
    EXPECT_EQ(sent.request.queryValue("uid"), "10001");
    // Waits for the three offers, then advances the clock so the list is drawn before a label is
    // looked for. Closing removes that label again.
    ASSERT_TRUE(waitFor([&] { return wall->offers().size() == 3; }));
    ui_.advance(500ms);
    ASSERT_NE(ui_.findLabel("口袋词典"), nullptr);
    ui_.savePng("ad_wall");
    ASSERT_TRUE(ui_.tap(ui_.button("关闭")));
    ui_.advance(500ms);
    EXPECT_EQ(ui_.findLabel("口袋词典"), nullptr);
}

TEST_F(WalletTest, AFailedAdWallSaysSo) {
    // Only the next ad wall request gets the 500 reply.
    server_.scriptOnce("/promo/adwall", operator_sim::HttpServerReply::json(R"({"result":1})", 500));
    open();
    ASSERT_TRUE(ui_.tap(cellAt(1)));
    ui_.advance(500ms);
    auto wall = screen_->adWall();
    ASSERT_NE(wall, nullptr);
    // The status leaves its loading text once the failed reply has been handled.
    ASSERT_TRUE(waitFor([&] { return wall->statusText() != "加载中…"; }));
    EXPECT_EQ(wall->statusText(), "暂时没有可以推荐的应用，请稍后再来");
    EXPECT_TRUE(wall->offers().empty());
}

TEST_F(WalletTest, AnAdWallOfTooManyOffersIsRefusedWhole) {
    // Builds a reply with count offers, comma-separated and titled by index. For example, 2 gives
    // {"result":0,"offers":[{"title":"应用0","minutes":1},{"title":"应用1","minutes":1}]}.
    const auto offers = [](std::size_t count) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += std::string(i ? "," : "") + R"({"title":"应用)" + std::to_string(i) + R"(","minutes":1})";
        return R"({"result":0,"offers":[)" + list + "]}";
    };
    // Exactly kListBound offers are shown in full. One more is refused whole, so nothing is shown
    // and the empty message appears.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {platform::PromotionKit::kListBound, platform::PromotionKit::kListBound},
        {platform::PromotionKit::kListBound + 1, 0},
    };
    open();
    // Each round scripts one reply, opens a new wall from row 1 and closes it with "关闭" so the
    // next tap starts fresh.
    for (const auto& [sent, shown] : cases) {
        SCOPED_TRACE(sent);
        server_.scriptOnce("/promo/adwall", operator_sim::HttpServerReply::json(offers(sent)));
        ASSERT_TRUE(ui_.tap(cellAt(1)));
        ui_.advance(500ms);
        auto wall = screen_->adWall();
        ASSERT_NE(wall, nullptr);
        ASSERT_TRUE(waitFor([&] { return wall->statusText() != "加载中…"; }));
        EXPECT_EQ(wall->offers().size(), shown);
        if (shown == 0) EXPECT_EQ(wall->statusText(), "暂时没有可以推荐的应用，请稍后再来");
        ASSERT_TRUE(ui_.tap(ui_.button("关闭")));
        ui_.advance(500ms);
    }
}

TEST_F(WalletTest, ShareIsNoneOnceTheScreenIsGone) {
    {
        // All routes are null here. share() returns this screen only while some shared_ptr still
        // owns it.
        auto screen = WalletViewController::make({});
        EXPECT_EQ(WalletViewController::share(), screen);
    }
    // Once the block's last owner is gone, share() returns nullptr.
    EXPECT_EQ(WalletViewController::share(), nullptr);
}

}  // namespace
