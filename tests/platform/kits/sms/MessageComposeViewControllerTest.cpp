// The SMS composer: what it shows, what the outbox records for send, failure and cancel, and
// that the delegate hears the result once.
#include "platform/kits/sms/MessageComposeViewController.h"

#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::ui;

// Records every result the composer reports, in call order, so a test can check that the delegate
// heard exactly one result and which one it was.
class Finished : public MessageComposeViewControllerDelegate {
public:
    void messageComposeViewControllerDidFinish(MessageComposeViewController&, MessageComposeResult result) override {
        results.push_back(result);
    }
    std::vector<MessageComposeResult> results;
};

class MessageComposeTest : public ::testing::Test {
protected:
    // SmsOutbox is reached through a static shared(), so it is reset on both sides of each test.
    // Otherwise a failing send result or a recorded message from one test would show up in the
    // next.
    MessageComposeTest() { SmsOutbox::reset(); }
    ~MessageComposeTest() override { SmsOutbox::reset(); }

    // Wires a new composer to finished_, makes it the root of a fresh visible window and drains
    // the driver. After that its named fields exist and show the values before the test looks them
    // up or taps.
    std::shared_ptr<MessageComposeViewController> show(std::vector<std::string> recipients, std::string body) {
        auto composer = std::make_shared<MessageComposeViewController>();
        composer->setMessageComposeDelegate(finished_);
        composer->setRecipients(std::move(recipients));
        composer->setBody(std::move(body));
        Window& window = ui_.makeWindow();
        window.setRootViewController(composer);
        window.makeKeyAndVisible();
        ui_.drain();
        return composer;
    }

    netphone::test::TestSandbox sandbox_{true};
    netphone::test::UiDriver ui_{sandbox_.clock()};
    std::shared_ptr<Finished> finished_ = std::make_shared<Finished>();
};

TEST_F(MessageComposeTest, SendingRecordsTheMessageAsSent) {
    auto composer = show({"13800138000"}, "快来用Tuvo");
    EXPECT_EQ(static_cast<TextField*>(ui_.named("sms.recipients"))->text(), "13800138000");
    EXPECT_EQ(static_cast<TextView*>(ui_.named("sms.body"))->text(), "快来用Tuvo");
    ui_.savePng();
    ASSERT_TRUE(ui_.tap(ui_.button(MessageComposeViewController::kSendTitle)));

    // The tap goes through the outbox, which holds the message as composed with the result it was
    // given; the delegate hears that same result.
    const auto sent = SmsOutbox::shared().messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"13800138000"});
    EXPECT_EQ(sent[0].body, "快来用Tuvo");
    EXPECT_EQ(sent[0].result, MessageComposeResult::Sent);
    EXPECT_EQ(finished_->results, std::vector<MessageComposeResult>{MessageComposeResult::Sent});
}

TEST_F(MessageComposeTest, AFailedSendAndACancelAreReportedAsSuch) {
    struct Case {
        const char* name;
        bool fail;
        const char* button;
        MessageComposeResult expected;
    };
    // The loop reuses one fixture, so each case resets the outbox and the recorded results itself.
    // The failed case sets the outbox's send result before the composer is shown. A cancel is
    // recorded in the outbox too, with Cancelled as its result.
    const Case cases[] = {
        {"failed", true, MessageComposeViewController::kSendTitle, MessageComposeResult::Failed},
        {"cancelled", false, MessageComposeViewController::kCancelTitle, MessageComposeResult::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmsOutbox::reset();
        finished_->results.clear();
        if (c.fail) SmsOutbox::shared().setSendResult(MessageComposeResult::Failed);
        auto composer = show({}, "text");
        ASSERT_TRUE(ui_.tap(ui_.button(c.button)));
        ASSERT_EQ(SmsOutbox::shared().messages().size(), 1u);
        EXPECT_TRUE(SmsOutbox::shared().messages()[0].recipients.empty());
        EXPECT_EQ(SmsOutbox::shared().messages()[0].result, c.expected);
        EXPECT_EQ(finished_->results, std::vector<MessageComposeResult>{c.expected});
    }
}

// Calls send, cancel and send directly. Only the first counts, giving one delegate call and one
// outbox record.
TEST_F(MessageComposeTest, TheDelegateHearsOnlyTheFirstButton) {
    auto composer = show({"10086"}, "x");
    composer->send();
    composer->cancel();
    composer->send();
    EXPECT_EQ(finished_->results.size(), 1u);
    EXPECT_EQ(SmsOutbox::shared().messages().size(), 1u);
}

TEST_F(MessageComposeTest, TheDeviceDecidesWhetherTextsCanBeSent) {
    // After the fixture's reset the outbox allows texts, and canSendText follows whatever the
    // outbox is later set to.
    EXPECT_TRUE(MessageComposeViewController::canSendText());
    SmsOutbox::shared().setCanSendText(false);
    EXPECT_FALSE(MessageComposeViewController::canSendText());
}

}  // namespace
