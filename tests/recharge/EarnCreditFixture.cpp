/*
 * Sets up and tears down what the earn-credit tests share. The constructor stores the test login,
 * makes an alert-view presenter the shared alert presenter and resets the analytics, promotion and
 * SMS kits; the destructor clears the shared presenter. Helpers filter the operator server's
 * recorded requests by route, read the visible alert's message, and tap an alert button between
 * two half-second advances of UI time.
 */
#include "tests/recharge/EarnCreditFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/promotion/PromotionKit.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"

#include <chrono>

namespace netphone::test {

EarnCreditFixture::EarnCreditFixture() {
    CommonFunc::SetLocalDataString(std::string("10001"), "zqid");
    CommonFunc::SetLocalDataString(std::string("123456"), "zqpsw");
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    platform::AnalyticsKit::reset();
    platform::PromotionKit::reset();
    platform::SmsOutbox::reset();
}

EarnCreditFixture::~EarnCreditFixture() {
    platform::AlertPresenter::setShared(nullptr);
}

std::vector<operator_sim::RecordedRequest> EarnCreditFixture::requestsTo(const std::string& route) const {
    std::vector<operator_sim::RecordedRequest> out;
    for (const auto& request : server_.requests()) {
        // Exact route match, in recorded order; empty when nothing matched.
        if (request.route == route) out.push_back(request);
    }
    return out;
}

std::optional<std::string> EarnCreditFixture::alertMessage() const {
    platform::ui::AlertView* alert = platform::ui::AlertView::visibleAlert();
    // nullopt means no alert is visible, which is distinct from an alert whose message is empty.
    if (!alert) return std::nullopt;
    return alert->message();
}

void EarnCreditFixture::dismissAlert(const std::string& button) {
    ui_.advance(std::chrono::milliseconds(500));  // the alert fades in
    // A failed ASSERT here returns only from dismissAlert, not from the calling test; the second
    // advance lets the alert go.
    ASSERT_TRUE(ui_.tap(ui_.button(button)));
    ui_.advance(std::chrono::milliseconds(500));
}

}  // namespace netphone::test
