#pragma once
// What the earn-credit screen tests share: the More tab's fixture with the test account
// logged in, alerts shown as alert views, the promotion kit and analytics records cleared, and
// helpers for the requests the operator recorded and the alert on screen.
#include "tests/more/MoreScreenFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace netphone::test {

class EarnCreditFixture : public MoreScreenFixture {
protected:
    EarnCreditFixture();
    ~EarnCreditFixture() override;

    // Requests recorded on a route ("/promo/adwall", "/common_interface/appserver/checkin").
    std::vector<operator_sim::RecordedRequest> requestsTo(const std::string& route) const;
    // The message of the alert on screen, if any.
    std::optional<std::string> alertMessage() const;
    // Taps the alert's button with that title and lets it go.
    void dismissAlert(const std::string& button = "我知道了");
};

}  // namespace netphone::test
