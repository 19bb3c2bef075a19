#pragma once
// The recharge tab in the launched shell, logged in as the local operator's test account
// ("10001", a +86 phone): the tab and the run's purchase made afresh for each test, and
// helpers that wait with both loops running, bring the goods in through the shell's request
// and open the tab.
#include "recharge/RechargeMoneyListViewController.h"
#include "tests/app/AppTestFixture.h"

#include <cstddef>
#include <functional>
#include <memory>

class RechargeTabFixture : public AppTest {
protected:
    static constexpr int kRechargeTab = 3;
    static constexpr char kGoodsRoute[] = "/common_interface/term_conf/goods_cfg";

    void SetUp() override;
    void TearDown() override;

    // Runs both loops until the condition holds; false when it does not within the limit.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);
    static std::shared_ptr<RechargeMoneyListViewController> tab() { return RechargeMoneyListViewController::shareInstance(); }

    // Launches, brings the goods in (`others` rows after the featured entry) and opens the tab.
    DalmoClientAppDelegate& launchWithGoods(std::size_t others);
    // Asks for the goods and waits until the answer's `others` entries after the first are stored.
    void requestGoods(DalmoClientAppDelegate& app, std::size_t others);
    std::size_t goodsRequests() const;
};
