// Journey: a subscriber's More tab. The call settings change the call type (kept when the
// page is opened again); the caller-number display is switched on after its fee question and
// the operator opens the service; and an announcement the operator pushes while the client
// is in the background opens in the message centre with its markup drawn.
#include "tests/e2e/JourneyFixture.h"

#include "Common/DB_SystemMessage.h"
#include "LogicLayer/source/CommonFunc.h"
#include "app/CustomTabBar.h"
#include "more/DisplayPhoneSettingController.h"
#include "more/MessageViewController.h"
#include "more/MoreViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::HttpServerReply;

constexpr int kMoreTab = 4;

platform::Value pushTo(const std::string& target) {
    using platform::Value;
    return Value(Value::Dictionary{
        {"aps", Value(Value::Dictionary{{"alert", Value("您有一条新公告")}, {"badge", Value(1)}})},
        {"redirect", Value(Value::Dictionary{{"type", Value("ui")}, {"target", Value(target)}})}});
}

class MoreJourneyTest : public JourneyTest {
protected:
    // The shell's own stack: the More tab's pages are pushed on it.
    NavigationController* shellStack() const {
        return DalmoClientAppDelegate::shareAppDelegate()->tabBarNavigation().get();
    }
    ViewController* top() const { return shellStack()->topViewController(); }
    ProgressOverlay* overlay() const { return ProgressOverlay::overlayForView(shellStack()->view()); }
    std::string overlayText() const { return overlay() ? overlay()->text() : "<no overlay>"; }
    bool answerShown() {
        return waitFor([&] { return overlay() && overlay()->mode() != ProgressOverlayMode::Indeterminate; });
    }
    std::string checkedCallMode() {
        std::string checked = "<none>";
        for (auto* cell : ui.allOfType<TableViewCell>()) {
            if (cell->accessoryType() == TableViewCellAccessoryType::Checkmark && cell->textLabel() && ui.tappable(cell))
                checked = cell->textLabel()->text();
        }
        return checked;
    }
    // The message centre's bubbles on screen, top to bottom.
    std::vector<AttributedLabel*> bubbles() const {
        auto labels = ui.allOfType<AttributedLabel>();
        std::erase_if(labels, [](AttributedLabel* label) { return !label->isVisible(); });
        std::sort(labels.begin(), labels.end(), [](AttributedLabel* a, AttributedLabel* b) {
            return a->convertPoint({0, 0}, nullptr).y < b->convertPoint({0, 0}, nullptr).y;
        });
        return labels;
    }
    AttributedLabel* bubbleWith(const std::string& text) const {
        for (AttributedLabel* label : bubbles())
            if (label->text() == text) return label;
        return nullptr;
    }
};

TEST_F(MoreJourneyTest, CallTypeCallerDisplayAndAPushedAnnouncement) {
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(kAccount, kPassword));

    // 拨打设置: 默认回拨 chosen, kept when the page is opened again.
    ASSERT_NO_FATAL_FAILURE(openMoreRow("拨打设置"));
    EXPECT_EQ(checkedCallMode(), "智能拨打");
    ASSERT_NO_FATAL_FAILURE(tapRowTitled("默认回拨"));
    EXPECT_EQ(checkedCallMode(), "默认回拨");
    ASSERT_NO_FATAL_FAILURE(tapBack());
    ASSERT_NO_FATAL_FAILURE(openMoreRow("拨打设置"));
    EXPECT_EQ(checkedCallMode(), "默认回拨");
    EXPECT_EQ(CommonFunc::GetLocalDataString("callType"), "2");
    ui.savePng("call_settings");
    ASSERT_NO_FATAL_FAILURE(tapBack());

    // 来电显示: the operator's state asked, the switch turned on, the fee question confirmed,
    // the operator opens the service and charges its fee.
    std::size_t before = server.requestCount();
    ASSERT_NO_FATAL_FAILURE(openMoreRow("来电显示"));
    auto* display = dynamic_cast<DisplayPhoneSettingController*>(top());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() > before; }));
    ASSERT_TRUE(answerShown());
    EXPECT_EQ(overlayText(), "查询来电显示成功");
    ui.advance(1500ms);
    EXPECT_FALSE(display->mainSwitch()->isOn());
    ASSERT_TRUE(ui.tap(display->mainSwitch()));
    ui.advance(400ms);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->tag(), DisplayPhoneSettingController::kOpenConfirmTag);
    ui.savePng("display_fee_question");
    before = server.requestCount();
    ASSERT_TRUE(ui.tap(ui.button("确认")));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() > before; }));
    ASSERT_TRUE(answerShown());
    EXPECT_EQ(overlayText(), "来电显示已开通");
    EXPECT_TRUE(display->mainSwitch()->isOn());
    EXPECT_EQ(server.dataSet().account().showNumberStatus, 1);
    EXPECT_EQ(server.dataSet().account().basicBalance, "6.50");
    ui.savePng("display_opened");
    ui.advance(1500ms);
    ASSERT_NO_FATAL_FAILURE(tapBack());

    // The operator has an announcement; the client is in the background when it is pushed,
    // the person opens the notification: the More tab's message centre, the announcement in it
    // with its markup drawn.
    const std::string announcement =
        "<font color='red'>元旦充值送双倍</font>，详情见 http://127.0.0.1/m";
    nlohmann::json reply = {{"result", 0},
                            {"reason", ""},
                            {"syslist", {{{"id", "901"}, {"title", "元旦公告"}, {"content", announcement}}}}};
    server.scriptAlways("/sysmsg/", HttpServerReply::json(reply.dump()));
    showTab(0);
    auto& application = Application::shared();
    application.setApplicationState(Application::State::Background);
    ui.drain();
    application.setApplicationState(Application::State::Inactive);
    DalmoClientAppDelegate::shareAppDelegate()->didReceiveRemoteNotification(pushTo("501"));
    application.setApplicationState(Application::State::Active);
    ui.advance(500ms);
    EXPECT_EQ(DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->selectedIndex(), kMoreTab);
    ASSERT_NE(dynamic_cast<MessageViewController*>(top()), nullptr) << "the notification opens the message centre";
    ASSERT_TRUE(waitFor([&] { return bubbleWith("元旦充值送双倍，详情见 http://127.0.0.1/m") != nullptr; }))
        << "the pushed announcement is not in the message centre";
    AttributedLabel* bubble = bubbleWith("元旦充值送双倍，详情见 http://127.0.0.1/m");
    EXPECT_EQ(bubble->attributedText().attributesAtIndex(0).foregroundColor, Color::redColor()) << "the markup's colour";
    EXPECT_NE(ui.findLabel("元旦公告"), nullptr);
    ui.savePng("announcement");
    EXPECT_EQ(DB_SystemMessage::instance().unreadMessage(), 0) << "opened: read";
}

}  // namespace
}  // namespace netphone::e2e
