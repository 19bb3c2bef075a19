// The earn-credit detail pages on the More tab's stack against the local operator: titles and
// buttons by kind, the head label measured in one font and drawn in another, the invite
// button with and without a device that sends texts, the reward request's answers (0, 10, a
// body that is no JSON object, no answer, an address that is no web address), a page released
// while its request runs, and the feedback-for-reward form (a typed line break submits the
// text as the feedback request, the form leaves 1.5 s after the success).
#include "recharge/WalletDetailViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "recharge/FeedbackPrizesViewController.h"
#include "recharge/ModalNavigationStyle.h"
#include "recharge/SmsInviteScreens.h"
#include "tests/recharge/EarnCreditFixture.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::EarnCreditFixture;
using operator_sim::HttpServerReply;

// open() appends this to the server's base URL when no address is given.
constexpr char kRewardPath[] = "/reward/award";
const Color kErrorColour = Color::rgb(168, 51, 3);

// The fixture stands in for the shell's SMS picker maker and modal bar look: it counts them.
class WalletDetailTest : public EarnCreditFixture, public SmsInviteScreens, public ModalNavigationStyle {
protected:
    void SetUp() override { showShell(); }

    // A bare controller is enough, since the test only counts presentations.
    std::shared_ptr<ViewController> makeSendSmsScreen() override {
        ++smsScreensMade_;
        return std::make_shared<ViewController>();
    }
    void styleModalNavigation(NavigationController&) override { ++styled_; }

    std::shared_ptr<WalletDetailViewController> open(const std::string& kind, const std::string& head = "领取您的奖励",
                                                     const std::string& message = "说明文字",
                                                     std::optional<std::string> url = std::nullopt) {
        // Each call replaces page_, so the earlier page is released once it is popped. this is
        // passed for both helper interfaces.
        page_ = std::make_shared<WalletDetailViewController>(this, this);
        page_->setTypeString(kind);
        page_->setHeadString(head);
        page_->setMessageString(message);
        // With no address given, the page points at the local operator's reward path; an explicit
        // address is used exactly as given.
        page_->setUrlString(url ? *url : server_.baseUrl() + kRewardPath);
        page_->setHidesBottomBarWhenPushed(true);  // pushed over the tab shell, as the More tab does
        push(page_);
        return page_;
    }
    // nullptr when no overlay is shown over the More stack.
    ProgressOverlay* overlay() { return ProgressOverlay::overlayForView(moreNavigation().view()); }

    std::shared_ptr<WalletDetailViewController> page_;
    int smsScreensMade_ = 0;
    int styled_ = 0;
};

TEST_F(WalletDetailTest, TitleAndButtonByKind) {
    struct Row {
        const char* kind;
        const char* title;
        const char* button;
    };
    // "recv_award" and "lottery" share a title and a button. Only lottery is tapped below, to show
    // its button has no effect.
    const Row rows[] = {{"signin", "每日签到", "立即签到"},
                        {"invite", "邀请好友", "邀请好友"},
                        {"feedback", "有奖反馈", "立即反馈"},
                        {"recv_award", "领取奖励", "立即领取"},
                        {"lottery", "领取奖励", "立即领取"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        open(row.kind);
        EXPECT_EQ(page_->title(), row.title);
        EXPECT_EQ(page_->actionButton()->currentTitle(), row.button);
        // The button frame is the same for every kind.
        EXPECT_EQ(page_->actionButton()->frame(), (Rect{62, 140, 196, 73}));
        if (std::string(row.kind) == "lottery") {
            const std::size_t before = server_.requestCount();
            ASSERT_TRUE(ui_.tap(page_->actionButton()));
            ui_.advance(500ms);
            EXPECT_EQ(moreNavigation().topViewController(), page_.get()) << "does nothing";
            EXPECT_EQ(overlay(), nullptr);
            // No request, no overlay and no push: the lottery tap changes nothing.
            EXPECT_EQ(server_.requestCount(), before);
        }
        moreNavigation().popViewController(false);
        ui_.drain();
    }
}

TEST_F(WalletDetailTest, HeadLabelMeasuredInSeventeenDrawnInEighteen) {
    const std::string longHead = "每邀请一位好友注册成功，您可获得5分钟通话时长，好友充值后您还可以获得充值金额10%的话费奖励，多邀多得。";
    open("invite", longHead, "短信邀请好友，好友注册后奖励自动发放到您的基本账户。");
    // The page sizes the head label with a 17-point font at width 280, plus 35, but draws it at 18
    // points. A separate Label repeats that measurement.
    Label measure;
    measure.setNumberOfLines(0);
    measure.setFont(Font::systemFontOfSize(17));
    measure.setText(longHead);
    const double expected = measure.sizeThatFits(Size{280, 10000}).height + 35;
    EXPECT_EQ(page_->headLabel()->frame(), (Rect{20, 35, 280, expected}));
    // Makes sure the text wraps, so the height check depends on the measuring font.
    EXPECT_GT(expected, 35 + Font::systemFontOfSize(17).pointSize() * 1.5) << "more than one line";
    EXPECT_EQ(page_->headLabel()->font().pointSize(), 18);
    EXPECT_EQ(page_->messageLabel()->frame().origin, (Point{20, 240}));
    // The scroll content ends at the message label's bottom edge.
    EXPECT_EQ(page_->contentView()->contentSize().height, page_->messageLabel()->frame().maxY());
    ui_.savePng("invite_page");
}

TEST_F(WalletDetailTest, InviteOnADeviceWithoutTextsShowsTheBoxAndPresentsNothing) {
    // The shared outbox decides whether texts can be sent. It is switched inside the test to take
    // both paths on the same page.
    platform::SmsOutbox::shared().setCanSendText(false);
    open("invite");
    ASSERT_TRUE(ui_.tap(page_->actionButton()));
    ui_.advance(500ms);
    EXPECT_EQ(alertMessage(), std::optional<std::string>("您的设备不能发送短信"));
    ASSERT_NE(ui_.findButton("我知道了"), nullptr);
    // Without texts, only the alert appears: no picker is made and no bar is styled.
    EXPECT_EQ(smsScreensMade_, 0);
    EXPECT_EQ(styled_, 0);
    dismissAlert();

    platform::SmsOutbox::shared().setCanSendText(true);
    ASSERT_TRUE(ui_.tap(page_->actionButton()));
    ui_.advance(500ms);
    // With texts, one picker is made and its navigation styled once, and no alert is shown.
    EXPECT_EQ(smsScreensMade_, 1) << "the picker is presented in a stack of its own";
    EXPECT_EQ(styled_, 1);
    EXPECT_EQ(alertMessage(), std::nullopt);
}

struct RewardCase {
    const char* name;
    std::optional<HttpServerReply> reply;  // none: the server is stopped
    std::string url;                       // empty: the operator's reward path
    const char* head;
    // Chooses the failure checks: error colour, an error overlay with the network text, and a 2.5
    // s wait.
    bool failed;
};

TEST_F(WalletDetailTest, RewardRequestAnswers) {
    // result 0 keeps the head text. result 10 shows its content only when the content is a string.
    // A non-object JSON body, a non-JSON body, a closed connection and a file address all fail
    // alike.
    const std::vector<RewardCase> cases = {
        {"result 0", HttpServerReply::json(R"({"result":0,"content":"已领取"})"), "", "领取您的奖励", false},
        {"result 10 shows its content", HttpServerReply::json(R"({"result":10,"content":"今天的奖励已领过了"})"), "",
         "今天的奖励已领过了", false},
        {"result 10 without text", HttpServerReply::json(R"({"result":10,"content":{"a":1}})"), "", "领取您的奖励",
         false},
        {"not a JSON object", HttpServerReply::json(R"([1,2,3])"), "", "请求失败，请稍后再试！", true},
        {"not JSON", HttpServerReply::text(200, "<html>busy</html>"), "", "请求失败，请稍后再试！", true},
        {"no answer", HttpServerReply::closeWithoutAnswer(), "", "请求失败，请稍后再试！", true},
        {"no web address", std::nullopt, "file:///etc/passwd", "请求失败，请稍后再试！", true},
    };
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The client tries a closed kept-alive connection once more: that answer stands.
        if (c.reply) server_.scriptAlways(kRewardPath, *c.reply);
        const std::size_t before = requestsTo(kRewardPath).size();
        // Only the first case opens a "signin" page; the rest open "recv_award". Both kinds send
        // the reward request as a GET.
        open(&c == &cases.front() ? "signin" : "recv_award", "领取您的奖励", "说明",
             c.url.empty() ? std::nullopt : std::optional<std::string>(c.url));
        ASSERT_TRUE(ui_.tap(page_->actionButton()));
        if (c.url.empty()) {
            ASSERT_TRUE(waitFor([&] { return requestsTo(kRewardPath).size() > before; }));
            const auto sent = requestsTo(kRewardPath).back();
            EXPECT_EQ(sent.request.method, "GET");
        }
        // Waits until the page reports its request finished, then drains so the label and overlay
        // show its result.
        ASSERT_TRUE(waitFor([&] { return !page_->requestInFlight(); }));
        ui_.drain();
        EXPECT_EQ(page_->headLabel()->text(), c.head);
        // The head is 20 points after any answer, success or failure.
        EXPECT_EQ(page_->headLabel()->font().pointSize(), 20);
        if (c.failed) {
            EXPECT_EQ(page_->headLabel()->textColor(), kErrorColour);
            ASSERT_NE(overlay(), nullptr);
            EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Error);
            EXPECT_EQ(overlay()->text(), "网络连接失败，请检查网络后重试");
            ui_.advance(2500ms);
        } else {
            EXPECT_EQ(page_->headLabel()->textColor(), Color::blackColor());
            ui_.advance(500ms);
        }
        EXPECT_EQ(overlay(), nullptr) << "the overlay ends, the page is usable";
        // A web address fetched the reward path; the file address fetched nothing.
        if (c.url.empty()) EXPECT_GT(requestsTo(kRewardPath).size(), before);
        else EXPECT_EQ(requestsTo(kRewardPath).size(), before) << "nothing fetched";
        if (&c == &cases[1]) ui_.savePng("reward_10");
        // scriptAlways would otherwise answer the next case too.
        server_.clearScripts();
        moreNavigation().popViewController(false);
        ui_.drain();
    }
}

TEST_F(WalletDetailTest, APageReleasedDuringItsRequestGetsNothing) {
    // Its answer comes only once the page is gone, however slow the machine.
    std::promise<void> answer;
    // The reply is held until the promise is set, so the page is gone before its answer comes,
    // whatever the timing.
    server_.scriptOnce(kRewardPath, HttpServerReply::json(R"({"result":10,"content":"晚到的答复"})")
                                        .untilReleased(answer.get_future().share()));
    open("recv_award");
    ASSERT_TRUE(ui_.tap(page_->actionButton()));
    ASSERT_TRUE(waitFor([&] { return !requestsTo(kRewardPath).empty(); }));
    // The overlay is hidden by hand so the pop and the release are not held up by it.
    ProgressOverlay::hideForView(moreNavigation().view(), false);
    moreNavigation().popViewController(false);
    ui_.drain();
    // The weak pointer proves the page object was destroyed while its request was still pending.
    std::weak_ptr<WalletDetailViewController> gone = page_;
    page_.reset();
    ui_.advance(500ms);
    EXPECT_TRUE(gone.expired());
    // The late answer arrives at a page that is no more: nothing runs for it.
    answer.set_value();
    // Runs the event loop for 1.2 s so the released reply can arrive and be handled.
    QTest::qWait(1200);
    ui_.drain();
    // No label with the late text shows it reached no view.
    EXPECT_EQ(ui_.findLabel("晚到的答复"), nullptr);
}

class FeedbackPrizesTest : public WalletDetailTest {
protected:
    // The feedback page's button pushes the form. It is returned as a shared pointer so the test
    // can still read it after it is popped; if the top is not a form, nullptr is returned and the
    // caller's ASSERT stops the test.
    std::shared_ptr<FeedbackPrizesViewController> openForm() {
        open("feedback");
        EXPECT_TRUE(ui_.tap(page_->actionButton()));
        ui_.advance(500ms);
        auto* form = dynamic_cast<FeedbackPrizesViewController*>(moreNavigation().topViewController());
        EXPECT_NE(form, nullptr);
        return form ? std::static_pointer_cast<FeedbackPrizesViewController>(form->shared_from_this()) : nullptr;
    }
    // Feedback requests as the operator recorded them.
    std::vector<operator_sim::RecordedRequest> suggestions() const { return requestsTo("/mobile/submit_suggestion"); }
};

TEST_F(FeedbackPrizesTest, ALineBreakSubmitsTheTextAndTheFormLeavesAfterTheSuccess) {
    auto form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "有奖反馈");
    EXPECT_EQ(form->placeholderLabel()->text(), FeedbackPrizesViewController::placeholderText());
    ui_.savePng("feedback_form");
    ASSERT_TRUE(ui_.tap(form->textView()));
    ASSERT_TRUE(ui_.typeText("希望增加夜间免费时段"));
    EXPECT_EQ(form->placeholderLabel()->text(), "") << "typing clears the placeholder";
    ui_.savePng("feedback_typed");
    // Return in the editor submits instead of inserting a line break, so the text stays one line.
    QTest::keyClick(form->textView()->editor(), Qt::Key_Return);
    ui_.drain();
    EXPECT_EQ(form->textView()->text(), "希望增加夜间免费时段") << "no line added";
    ASSERT_TRUE(waitFor([&] { return !suggestions().empty(); }));
    const auto sent = suggestions().back().request;
    // uid and pwd are the stored account and the MD5 hex of its password.
    EXPECT_EQ(sent.queryValue("uid"), "10001");
    EXPECT_EQ(sent.queryValue("pwd"), operator_sim::md5Hex("123456"));
    EXPECT_NE(sent.rawQuery.find("%E5%B8%8C%E6%9C%9B"), std::string::npos) << sent.rawQuery;  // 希望, escaped
    ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->mode() == ProgressOverlayMode::Success; }));
    EXPECT_EQ(overlay()->text(), "提交成功");
    // 1.4 s and then 2.0 s after the success bracket the 1.5 s delay before the form pops.
    ui_.advance(1400ms);
    EXPECT_EQ(moreNavigation().topViewController(), form.get()) << "still there before 1.5 s";
    ui_.advance(600ms);
    EXPECT_EQ(moreNavigation().topViewController(), page_.get()) << "popped after 1.5 s";
}

TEST_F(FeedbackPrizesTest, ABlankTextIsNotSentAndAFailureKeepsTheForm) {
    auto form = openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ui_.tap(form->textView()));
    // Spaces alone count as blank: no request, and no overlay blocks the page.
    ASSERT_TRUE(ui_.typeText("   "));
    form->confirmAction();
    ui_.advance(500ms);
    EXPECT_TRUE(suggestions().empty());
    EXPECT_EQ(overlay(), nullptr) << "nothing blocks the page";

    // Text set directly, then the server stopped, so the submit fails on the network.
    form->textView()->setText("连接失败时的意见");
    server_.stop();
    form->confirmAction();
    ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->mode() == ProgressOverlayMode::Error; }));
    EXPECT_EQ(overlay()->text(), "网络连接失败，请检查网络后重试");
    // The error overlay is gone within 2.5 s, and the form stays with its text kept for another
    // try.
    ui_.advance(2500ms);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(moreNavigation().topViewController(), form.get());
    EXPECT_EQ(form->textView()->text(), "连接失败时的意见");
}

}  // namespace
