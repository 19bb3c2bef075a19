// The feedback form against the local operator: "发送" from 10 characters, the type picker
// with wrap-around, exactly the escaped bytes on the wire, and the form kept on refusal, a
// reply that is no JSON object, and a stopped server; an acceptance leaves after 2 s.
#include "more/IdeaFeedbackViewController.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressOverlay.h"
#include "tests/more/MoreScreenFixture.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;
using operator_sim::HttpServerReply;

class IdeaFeedbackTest : public MoreScreenFixture {
protected:
    // Every test starts with the credentials stored and the form on top of the More stack.
    void SetUp() override {
        CommonFunc::SetLocalDataString("10001", "zqid");
        CommonFunc::SetLocalDataString("123456", "zqpsw");
        showShell();
        form_ = std::make_shared<IdeaFeedbackViewController>();
        push(form_);
    }

    // Types into the text view as a person would.
    void typeFeedback(const std::string& text) {
        ASSERT_TRUE(ui_.tap(ui_.named("feedback.text")));
        ASSERT_TRUE(ui_.typeText(text));
        ui_.drain();
    }

    // Sends and waits for the answer to arrive and be shown.
    void sendAndWait(std::size_t requestsBefore) {
        form_->sendFeedbackBN();
        ASSERT_TRUE(waitFor([&] { return server_.requestCount() > requestsBefore; }));
        ASSERT_TRUE(waitFor([&] {
            ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
            return overlay && overlay->mode() != ProgressOverlayMode::Indeterminate;
        }));
    }

    // The form counts as shown only while it is the top controller of the More stack.
    bool formShown() { return moreNavigation().topViewController() == form_.get(); }

    std::shared_ptr<IdeaFeedbackViewController> form_;
};

TEST_F(IdeaFeedbackTest, SendIsEnabledFromTheTenthCharacter) {
    EXPECT_FALSE(form_->sendButton()->enabled());
    ui_.savePng("empty");
    // Nine characters (27 UTF-8 bytes) still keep send disabled, so the limit counts characters,
    // not bytes.
    typeFeedback("一二三四五六七八九");
    EXPECT_FALSE(form_->sendButton()->enabled());
    typeFeedback("十");
    EXPECT_TRUE(form_->sendButton()->enabled());
    // The return key ends editing without a line break.
    QTest::keyClick(form_->feebTextView()->editor(), Qt::Key_Return);
    ui_.drain();
    EXPECT_EQ(form_->feebTextView()->text(), "一二三四五六七八九十");
    ui_.savePng("ten_characters");
}

TEST_F(IdeaFeedbackTest, PickerWrapsAroundAndReopensOnTheFirstType) {
    ASSERT_TRUE(ui_.tap(ui_.named("feedback.type")));
    ui_.advance(std::chrono::milliseconds(500));
    ui_.savePng("picker");
    // "前一项" on row 0 wraps to row 3, the last row.
    ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("前一项"))));
    EXPECT_EQ(form_->selectPicker()->selectedRowInComponent(0), 3);
    // "后一项" on row 3 wraps back to row 0.
    ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("后一项"))));
    EXPECT_EQ(form_->selectPicker()->selectedRowInComponent(0), 0);
    // Back to row 3, then done: the label takes that row's text, "其他".
    ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("前一项"))));
    ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("完成"))));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(form_->selectLable()->text(), "其他");

    // The picker reopens on row 0 even though row 3 was chosen before.
    ASSERT_TRUE(ui_.tap(ui_.named("feedback.type")));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(form_->selectPicker()->selectedRowInComponent(0), 0);
}

TEST_F(IdeaFeedbackTest, SendsExactlyTheEscapedContent) {
    // Mixes a space, '&', '=', a curly apostrophe and an ASCII apostrophe, each of which escapes
    // differently.
    typeFeedback("abc def & = ’ ' ok");
    // Reset first, so the recorded events are those of this send alone.
    platform::AnalyticsKit::reset();
    sendAndWait(server_.requestCount());
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ClickSendOnYiJianFanKui"}));
    const auto requests = server_.requests();
    ASSERT_FALSE(requests.empty());
    const auto& sent = requests.back().request;
    EXPECT_EQ(requests.back().route, "/mobile/submit_suggestion");

    // What the test computes: each UTF-8 byte of the Chinese text and the full-width colons as
    // %XX, the space as %20, "&" %26, "=" %3D, "’" %E2%80%99, the ASCII apostrophe as it is.
    auto escaped = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '\'') {
                out += static_cast<char>(c);
            } else {
                // Four bytes hold '%', two hex digits and the terminating NUL.
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", c);
                out += buffer;
            }
        }
        return out;
    };
    // The sent text prefixes the type label and a content label to the typed text.
    const std::string expected = escaped("反馈类型：问题反馈具体反馈内容：abc def & = ’ ' ok");
    EXPECT_NE(expected.find("%20"), std::string::npos);
    EXPECT_NE(expected.find("%26%20%3D%20%E2%80%99%20'%20ok"), std::string::npos);
    // The query is split as in the caller-number test, without decoding, so the escaped form is
    // compared as sent.
    std::map<std::string, std::string> query;
    std::stringstream parts(sent.rawQuery);
    for (std::string part; std::getline(parts, part, '&');) {
        const auto equals = part.find('=');
        query[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
    }
    EXPECT_EQ(query["suggestions"], expected);
    EXPECT_EQ(query["uid"], "10001");
    EXPECT_EQ(query["pwd"], operator_sim::md5Hex("123456"));

    // Accepted: the success text, and the screen leaves 2 s of clock time later.
    EXPECT_TRUE(formShown());
    // Still shown at 1.9 s and gone by 2.5 s, which brackets the 2 s leave.
    ui_.advance(std::chrono::milliseconds(1900));
    EXPECT_TRUE(formShown());
    ui_.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(formShown());
}

TEST_F(IdeaFeedbackTest, RefusalsAndFailuresKeepTheForm) {
    // The overlay shows the server's reason; an answer with no text of its own (an error page,
    // a body that is not JSON) the busy text; no answer at all the network text.
    struct Case {
        const char* name;
        std::optional<HttpServerReply> reply;
        const char* shown;
        // Only the last case stops the server, and it is never restarted, so that case must stay
        // last.
        bool stopServer = false;
    };
    const Case cases[] = {
        {"refused", HttpServerReply::json(R"({"result":1,"reason":"内容不能为空"})"), "内容不能为空"},
        {"no_result", HttpServerReply::json(R"({"reason":"收到"})"), "收到"},
        {"text_refusal", HttpServerReply::json(R"({"result":"1","reason":"内容不能为空"})"), "内容不能为空"},
        {"text_without_a_number", HttpServerReply::json(R"({"result":"ok","reason":"收到"})"), "收到"},
        {"not_json", HttpServerReply::json("<html>busy</html>"), "系统繁忙，请稍后再试"},
        {"server_error", HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html"),
         "系统繁忙，请稍后再试"},
        {"server_stopped", std::nullopt, "请检查您的网络后重试", true},
    };
    // Twelve characters, enough to keep send enabled.
    typeFeedback("这是一条足够长的反馈内容");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) server_.scriptOnce("/mobile/submit_suggestion", *c.reply);
        // A stopped server never counts the request, so this branch waits only for the overlay.
        if (c.stopServer) {
            server_.stop();
            form_->sendFeedbackBN();
            ASSERT_TRUE(waitFor([&] {
                ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
                return overlay && overlay->mode() != ProgressOverlayMode::Indeterminate;
            }));
        } else {
            sendAndWait(server_.requestCount());
        }
        EXPECT_EQ(ProgressOverlay::overlayForView(moreNavigation().view())->text(), c.shown);
        ui_.savePng(c.name);
        // 3000 ms outlasts both the overlay and the 2 s leave, so a form still on top proves that
        // no leave happened.
        ui_.advance(std::chrono::milliseconds(3000));
        EXPECT_TRUE(formShown());
        EXPECT_EQ(form_->feebTextView()->text(), "这是一条足够长的反馈内容");
    }
}

// The text result "0" counts as acceptance: Success mode, and the screen leaves.
TEST_F(IdeaFeedbackTest, AResultWrittenAsATextIsAnAcceptanceToo) {
    typeFeedback("这是一条足够长的反馈内容");
    server_.scriptOnce("/mobile/submit_suggestion", HttpServerReply::json(R"({"result":"0","reason":"收到"})"));
    sendAndWait(server_.requestCount());
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->mode(), ProgressOverlayMode::Success);
    EXPECT_EQ(overlay->text(), "收到");
    ui_.advance(std::chrono::milliseconds(2500));
    EXPECT_FALSE(formShown());
}

TEST_F(IdeaFeedbackTest, ASecondSendLeavesTheFirstInFlightAndBothRepliesAreShown) {
    typeFeedback("这是一条足够长的反馈内容");
    // Replies are used in order: the delayed one answers the first send, the immediate one the
    // second, so the second reply arrives first.
    server_.scriptOnce("/mobile/submit_suggestion",
                       HttpServerReply::json(R"({"result":1,"reason":"第一条未收到"})").after(std::chrono::milliseconds(600)));
    server_.scriptOnce("/mobile/submit_suggestion", HttpServerReply::json(R"({"result":1,"reason":"第二条未收到"})"));
    const std::size_t before = server_.requestCount();
    form_->sendFeedbackBN();
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > before; }));
    form_->sendFeedbackBN();
    std::vector<std::string> shown;
    auto overlayText = [&] {
        ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
        // Empty while the overlay is busy or absent, so only answers are collected.
        return overlay && overlay->mode() != ProgressOverlayMode::Indeterminate ? overlay->text() : std::string();
    };
    // Records each new non-empty overlay text as it changes, until the first send's reply has been
    // seen.
    ASSERT_TRUE(waitFor([&] {
        const std::string text = overlayText();
        if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
        return std::find(shown.begin(), shown.end(), "第一条未收到") != shown.end();
    })) << "the first send's reply was dropped";
    EXPECT_NE(std::find(shown.begin(), shown.end(), "第二条未收到"), shown.end());
    // Two sends give exactly two requests; the second did not replace the first.
    EXPECT_EQ(server_.requestCount(), before + 2);
}

TEST_F(IdeaFeedbackTest, TheDelayedLeaveDoesNothingOnceTheScreenIsGone) {
    typeFeedback("这是一条足够长的反馈内容");
    sendAndWait(server_.requestCount());
    // The screen is popped after the success is shown but before its 2 s leave fires.
    moreNavigation().popViewController(false);
    std::weak_ptr<IdeaFeedbackViewController> gone = form_;
    form_.reset();
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(gone.expired());
    // Past the leave time the stack still holds only its root, so the delayed leave popped nothing
    // more.
    ui_.advance(std::chrono::milliseconds(3000));
    EXPECT_EQ(moreNavigation().viewControllers().size(), 1u);
}

}  // namespace
