// The earn-credit screen's share sheet in the running shell, reached through the More tab's
// 赚话费: the SMS item's invite page opens the SMS picker (or the no-SMS box), the two
// messaging-app items go through the application delegate to the messaging kit (or its
// not-installed alerts), and the three network items push the social composer with the
// built-in text, which is then bound and posted against the local social service.
#include "tests/app/AppTestFixture.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "app/BuiltScreens.h"
#include "dial/call/CallWrapper.h"
#include "more/MoreViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/kits/sms/MessageComposeViewController.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/kits/social/Renren.h"
#include "platform/kits/social/RenrenAuthorizeViewController.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "recharge/KYAuthorizeController.h"
#include "recharge/KYShareViewController.h"
#include "recharge/SendSMSViewController.h"
#include "recharge/WaitView.h"
#include "recharge/WalletDetailViewController.h"
#include "recharge/WalletViewController.h"
#include "tests/recharge/AuthorisationPage.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/RowNames.h"
#include "tools/operator_sim/social/SocialService.h"

#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using operator_sim::SocialService;

// Upper bound in milliseconds for every wait on asynchronous work. Both waitFor and the
// authorisation-link follow use it, and each returns false on timeout, which the callers ASSERT.
constexpr int kEngineWaitMs = 30000;
// The account id stored in SetUp. Every expected share text and link ends in it: for example, the
// timeline text ends in "/q10001" and the chat link in "/x10001".
constexpr char kUserId[] = "10001";
// Site prefix the built-in texts carry. The expected texts place it after the item's marker, then
// a one-letter path (q, w, t or r) and kUserId.
constexpr char kEarnCreditShareTestSite[] = "http://m.tuvo.cn";
// Built-in text that the timeline item and every composer expectation start with. Each case
// appends its own marker and link to it.
constexpr char kT[] =
    "强力推荐#Tuvo网络电话#，打长途可便宜了！国内通话低至0.05元/分钟，现在注册就送话费，还送显号和夜间免费哦！"
    "想家的时候给爸妈打个电话，睡前给心爱的TA讲段情话，说多久也不怕被停机了";
// The only phone number of the one contact added in SetUp. The SMS case expects it as the sole
// recipient.
const std::string kZhang = "13800138000";

// Fixture shared by the three item tables. SetUp builds a stored-account state with one contact
// and a running local social service. TearDown resets each shared singleton the tests touch, so no
// case leaks into the next.
class EarnCreditShareTest : public AppTest {
protected:
    void SetUp() override {
        // The program's message boxes are shown as alerts, as main() sets them up.
        platform::AlertPresenter::setShared(std::make_shared<AlertViewPresenter>());
        // The outbox and social kit start empty, so the single message and request counts asserted
        // later only see this test's sends.
        platform::SmsOutbox::reset();
        platform::social::Renren::resetShared();
        // Person built from family name 张 and given name 三. The SMS picker is later searched for
        // the full name 张三.
        book_.add(netphone::test::FakeAddressBook::person("三", "张", {kZhang}));
        // The social service must be listening before openEarnCredit reads its addresses. An
        // ASSERT in SetUp ends the test here if it fails to start.
        ASSERT_TRUE(social_.start());
        installBuiltScreens();
        markFirstRunDone();
        // The stored user id is the one the expected links end in.
        storeCredentials(std::string(kUserId), std::string("123456"));
        // A stored code together with a stored name is kept as the account country, as the launch
        // settings table shows.
        CommonFunc::SetLocalDataString(std::string("+86"), "countrycode");
        CommonFunc::SetLocalDataString(std::string("中国"), "countryname");
    }
    void TearDown() override {
        // Releases the More screen's shared instance and resets the call, social, SMS, HTTP and
        // alert singletons that SetUp and the screens set.
        MoreViewController::resetShare();
        CallWrapper::setShared(nullptr);
        platform::social::Renren::resetShared();
        platform::SmsOutbox::reset();
        platform::HttpClient::resetShared();
        platform::AlertPresenter::setShared(nullptr);
    }

    // Launches, points the social kits at the local service and opens 赚话费 from the More tab.
    void openEarnCredit() {
        auto& app = launch();
        // Set once launch returns, pointing each network kit at its path on the local social
        // service before any share item reads them.
        CommonFunc::SetLocalDataString(social_.sinaAddress(), "kSinaWeiboAddress");
        CommonFunc::SetLocalDataString(social_.tencentAddress(), "kTencentWeiboAddress");
        CommonFunc::SetLocalDataString(social_.renrenAddress(), "kRenrenAddress");
        // The mobile site setting is pointed at the callback URL. The chat item's expected webpage
        // link is built from the same callbackSite().
        CommonFunc::SetLocalDataString(callbackSite(), "kMobileSiteAddress");
        // The More tab is only opened once the address list data has finished loading.
        ASSERT_TRUE(pumpUntil([&] { return app.bFinishLoadAddressListData(); }));
        // Index 4 is the tab holding the More menu with its 赚话费 row.
        app.setSelectedTab(4);
        ui.advance(500ms);
        TableViewCell* row = moreMenuCell("赚话费");
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(ui.tap(row));
        ui.advance(500ms);
        // The screen is fetched through its shared accessor and kept in wallet_. It must be the
        // top of the shell's stack, which the later "nothing is pushed" and "pushed once" checks
        // compare against.
        wallet_ = WalletViewController::share();
        ASSERT_NE(wallet_, nullptr);
        ASSERT_EQ(shellStack().topViewController(), wallet_.get());
    }
    std::string callbackSite() const { return social_.baseUrl() + SocialService::kCallbackPath; }
    // Dereferences the delegate's tab bar navigation without a null check, so it may only be used
    // after launch.
    NavigationController& shellStack() { return *DalmoClientAppDelegate::shareAppDelegate()->tabBarNavigation(); }
    ViewController* top() { return shellStack().topViewController(); }

    // Opens the share sheet through the first row and taps its item.
    void tapShareItem(int index) {
        // Row 0 of section 0 is the invite row. Tapping it shows the icon sheet, whose items are
        // named "iconSheet.item" plus the index: 0 is SMS, 1 and 2 the messaging app, 3 to 5 the
        // networks.
        TableViewCell* invite = wallet_->tableView()->cellForRowAtIndexPath(IndexPath{0, 0});
        ASSERT_NE(invite, nullptr);
        ASSERT_TRUE(ui.tap(invite));
        ui.advance(500ms);
        ASSERT_TRUE(ui.tap(ui.named("iconSheet.item" + std::to_string(index))));
        ui.advance(500ms);
    }
    // Polls condition until kEngineWaitMs passes, draining pending UI work before each check so
    // timers and network replies are delivered between polls.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                ui.drain();
                return condition();
            },
            kEngineWaitMs);
    }
    // Gives an alert time to fade in, then taps its first button if one is visible. With no alert
    // it does nothing, so it can follow a step that may or may not raise one.
    void dismissAnyAlert() {
        ui.advance(400ms);
        if (AlertView* alert = AlertView::visibleAlert()) {
            EXPECT_TRUE(ui.tap(ui.button(alert->buttonTitleAtIndex(0))));
            ui.advance(400ms);
        }
    }

    netphone::test::FakeAddressBook book_;
    // Local social service: supplies the network addresses and the callback base, and records each
    // post for the composer cases.
    SocialService social_;
    // Null until openEarnCredit sets it.
    std::shared_ptr<WalletViewController> wallet_;
};

// Opened from the More tab, the screen sits on the shell's own stack: its bar stays shown
// under the status bar and its back button leads back.
TEST_F(EarnCreditShareTest, TheScreenKeepsItsBarUnderTheStatusBarAndItsWayBack) {
    openEarnCredit();
    ui.advance(500ms);
    EXPECT_FALSE(shellStack().isNavigationBarHidden());
    NavigationBar* bar = shellStack().navigationBar();
    ASSERT_NE(bar, nullptr);
    // In window coordinates the bar starts at y 20, below the status bar, and spans the full
    // 320-point width at 44 high.
    EXPECT_EQ(bar->convertRect(bar->bounds(), nullptr), (Rect{0, 20, 320, 44}));
    ui.savePng("earn_credit_bar");
    ASSERT_TRUE(ui.tap(bar->backButton()));
    ui.advance(600ms);
    // After going back, the earn-credit screen is no longer on top and the More menu row can be
    // found again.
    EXPECT_NE(top(), wallet_.get());
    EXPECT_NE(moreMenuCell("赚话费"), nullptr);
}

// --- Item 0: the invite page and the SMS picker ----------------------------------------------

struct SmsCase {
    const char* name;
    bool canSend;
};

class SmsItemTable : public EarnCreditShareTest, public ::testing::WithParamInterface<SmsCase> {};

TEST_P(SmsItemTable, TheInvitePageOpensThePickerOrSaysTheDeviceCannot) {
    const SmsCase& c = GetParam();
    // Set before the screen opens, so the outbox already answers with this capability when the
    // invite page's button is tapped.
    platform::SmsOutbox::shared().setCanSendText(c.canSend);
    openEarnCredit();
    tapShareItem(0);
    auto* page = dynamic_cast<WalletDetailViewController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->typeString(), "invite");
    ASSERT_TRUE(ui.tap(ui.named("walletDetail.button")));
    ui.advance(500ms);
    const std::string box = AlertView::visibleAlert() ? AlertView::visibleAlert()->message() : "<none>";

    if (!c.canSend) {
        EXPECT_EQ(box, platform::Bundle::main().localizedStringForKey("device_cannot_sendmsg"));
        EXPECT_EQ(page->presentedViewController(), nullptr) << "nothing presented";
        return;
    }
    EXPECT_EQ(box, "<none>");
    auto* stack = dynamic_cast<NavigationController*>(page->presentedViewController());
    ASSERT_NE(stack, nullptr) << "the picker comes in a stack of its own";
    auto* picker = dynamic_cast<SendSMSViewController*>(stack->topViewController());
    ASSERT_NE(picker, nullptr);
    // The picker's own bar carries a 320 by 44 background image and a dark grey tint.
    EXPECT_EQ(stack->navigationBar()->backgroundImage().size(), (Size{320, 44}));
    EXPECT_EQ(stack->navigationBar()->tintColor(), Color::rgb(58, 58, 58));
    ui.savePng("sms_picker_from_invite_page");

    // {-1, -1} marks "not found". The loop scans every section's children and keeps the last row
    // whose name is 张三.
    IndexPath zhang{-1, -1};
    const auto& sections = picker->searchPersonArray();
    for (int s = 0; s < static_cast<int>(sections.size()); ++s)
        for (int r = 0; r < static_cast<int>(sections[s].children.size()); ++r)
            if (sections[s].children[r]->personName == "张三") zhang = {s, r};
    ASSERT_GE(zhang.section, 0) << "the address book's person is listed";
    ASSERT_TRUE(ui.tap(picker->tableView()->cellForRowAtIndexPath(zhang)));
    // The picker's send button brings up the message composer. Only tapping the composer's send
    // title puts the message in the outbox.
    ASSERT_TRUE(ui.tap(picker->sendButton()));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button(platform::MessageComposeViewController::kSendTitle)));
    ui.advance(500ms);

    const auto messages = platform::SmsOutbox::shared().messages();
    // Exactly one message, addressed only to kZhang, with the body PublicFunc::getInvitedMessage
    // returns.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, std::vector<std::string>{kZhang});
    EXPECT_EQ(messages[0].body, PublicFunc::getInvitedMessage());
    ASSERT_NE(AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(AlertView::visibleAlert()->message(), platform::Bundle::main().localizedStringForKey("send_msg_success"));
    // Sending closes the composer and the picker together, leaving the invite page on top.
    EXPECT_EQ(page->presentedViewController(), nullptr) << "the picker closes with the composer";
    EXPECT_EQ(top(), page);
}

INSTANTIATE_TEST_SUITE_P(Devices, SmsItemTable,
                         ::testing::Values(SmsCase{"can_send", true}, SmsCase{"cannot_send", false}),
                         netphone::test::RowName{});

// --- Items 1 and 2: the messaging app ------------------------------------------------------

struct MessagingCase {
    const char* name;
    int item;
    bool installed;
    // Expected tag of the not-installed alert. It is 0 in the installed rows, where no alert is
    // checked.
    int alertTag;  // shown when not installed
};

class MessagingItemTable : public EarnCreditShareTest, public ::testing::WithParamInterface<MessagingCase> {};

TEST_P(MessagingItemTable, TheDelegateSendsThroughTheKitOrOffersTheDownload) {
    const MessagingCase& c = GetParam();
    openEarnCredit();
    // Set after the screen opens and before the tap. The kit's sent requests are read back after
    // the tap.
    platform::MessagingAppKit::shared().setAppInstalled(c.installed);
    tapShareItem(c.item);
    ui.advance(400ms);  // an alert fades in
    const auto sent = platform::MessagingAppKit::shared().sentRequests();
    AlertView* alert = AlertView::visibleAlert();
    EXPECT_EQ(top(), wallet_.get()) << "nothing is pushed";

    if (!c.installed) {
        EXPECT_TRUE(sent.empty());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), c.alertTag);
        EXPECT_EQ(alert->title(), "提示");
        // Both items share this title and message, so only the tag tells which item raised the
        // alert.
        EXPECT_EQ(alert->message(), "您还没有安装微信，请先下载。");
        ui.savePng(std::string("not_installed_") + c.name);
        return;
    }
    EXPECT_EQ(alert, nullptr);
    ASSERT_EQ(sent.size(), 1u);
    // Item 1 sends plain text to scene 1. Item 2 sends a webpage message to scene 0, whose link is
    // callbackSite() plus "/x" and the user id.
    if (c.item == 1) {
        EXPECT_TRUE(sent[0].bText);
        EXPECT_EQ(sent[0].scene, 1) << "the timeline";
        // For user 10001 this is kT, then "/得意!  ", the site, then "/q10001".
        EXPECT_EQ(sent[0].text, std::string(kT) + "/得意!  " + kEarnCreditShareTestSite + "/q" + kUserId);
    } else {
        EXPECT_FALSE(sent[0].bText);
        EXPECT_EQ(sent[0].scene, 0) << "a chat";
        EXPECT_EQ(sent[0].message.title, "Tuvo网络电话");
        EXPECT_EQ(sent[0].message.webpageUrl, callbackSite() + "/x" + kUserId);
    }
}

INSTANTIATE_TEST_SUITE_P(Items, MessagingItemTable,
                         ::testing::Values(MessagingCase{"timeline_installed", 1, true, 0},
                                           MessagingCase{"timeline_not_installed", 1, false, 110},
                                           MessagingCase{"chat_installed", 2, true, 0},
                                           MessagingCase{"chat_not_installed", 2, false, 111}),
                         netphone::test::RowName{});

// --- Items 3-5: the social composer ---------------------------------------------------------

struct ComposerCase {
    const char* name;
    int item;
    int shareType;
    const char* title;
    std::string text;
    SocialService::Network network;
};

class ComposerItemTable : public EarnCreditShareTest, public ::testing::WithParamInterface<ComposerCase> {
protected:
    WebView* authorisationPage() {
        // Returns the web view of whichever authorisation screen is on top, either the KY
        // authorize controller or the kit's Renren one. Otherwise it returns nullptr, which is
        // what followAuthorisationLink then receives.
        if (auto* page = dynamic_cast<KYAuthorizeController*>(top())) return page->webView();
        if (auto* page = dynamic_cast<platform::social::RenrenAuthorizeViewController*>(top())) return page->webView();
        return nullptr;
    }
};

TEST_P(ComposerItemTable, TheComposerIsPushedOnceWithTheBuiltInTextAndPostsIt) {
    const ComposerCase& c = GetParam();
    openEarnCredit();
    tapShareItem(c.item);

    auto* composer = dynamic_cast<KYShareViewController*>(top());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->shareType(), c.shareType);
    EXPECT_EQ(composer->title(), c.title);
    EXPECT_EQ(composer->shareText().value_or("<none>"), c.text);
    EXPECT_EQ(composer->textView()->text(), c.text);
    // A freshly pushed composer starts unbound.
    EXPECT_EQ(composer->stateLabel()->text(), KYShareViewController::kNotBound);
    const auto& screens = shellStack().viewControllers();
    ASSERT_GE(screens.size(), 2u);
    // The screen just below the composer must be the earn-credit screen, so the composer was
    // pushed exactly once, directly over it.
    EXPECT_EQ(screens[screens.size() - 2].get(), wallet_.get()) << "pushed once, right over the earn-credit screen";
    ui.savePng(std::string("composer_") + c.name);

    // Bound through the network's page, then posted.
    ASSERT_TRUE(ui.tap(ui.button("分享")));
    ui.advance(400ms);
    ASSERT_TRUE(netphone::test::followAuthorisationLink(ui, authorisationPage(), "allow", kEngineWaitMs));
    ASSERT_TRUE(waitFor([&] { return composer->stateLabel()->text() == KYShareViewController::kBound; }));
    // After binding, the authorisation page must leave the stack so the composer is on top again
    // before posting.
    ASSERT_TRUE(waitFor([&] { return top() == composer; }));
    // Any alert raised by binding is cleared, so the second 分享 tap reaches the button.
    dismissAnyAlert();
    ASSERT_TRUE(ui.tap(ui.button("分享")));
    ASSERT_TRUE(waitFor([&] { return !social_.posts().empty(); }));
    // The last recorded post must come from this network and carry the composer's text unchanged.
    const auto post = social_.posts().back();
    EXPECT_EQ(post.network, c.network);
    EXPECT_EQ(post.text, c.text);
    ASSERT_TRUE(waitFor([&] {
        // The result toast is found by kToastTag inside the composer's view. The wait ends once it
        // shows the success text.
        auto* toast = dynamic_cast<WaitView*>(composer->view()->viewWithTag(KYShareViewController::kToastTag));
        return toast && toast->label()->text() == KYShareViewController::kShareSucceeded;
    }));
    // After the success toast the composer pops itself within this interval, leaving the
    // earn-credit screen on top.
    ui.advance(1100ms);
    EXPECT_EQ(top(), wallet_.get()) << "back on the earn-credit screen after the success";
}

// Items 3 to 5 map to share types 1 to 3. Each text is kT plus a network-specific marker, then the
// site with path w, t or r and the user id.
INSTANTIATE_TEST_SUITE_P(
    Networks, ComposerItemTable,
    ::testing::Values(
        ComposerCase{"sina", 3, 1, "新浪微博分享", std::string(kT) + "[酷] @Duzozuz ," + kEarnCreditShareTestSite + "/w" + kUserId,
                     SocialService::Network::Sina},
        ComposerCase{"tencent", 4, 2, "腾讯微博分享", std::string(kT) + "/得意," + kEarnCreditShareTestSite + "/t" + kUserId,
                     SocialService::Network::Tencent},
        ComposerCase{"renren", 5, 3, "人人网分享", std::string(kT) + "/得意," + kEarnCreditShareTestSite + "/r" + kUserId,
                     SocialService::Network::Renren}),
    netphone::test::RowName{});

}  // namespace
