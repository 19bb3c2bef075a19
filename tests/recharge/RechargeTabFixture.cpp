/*
 * Sets up and drives the recharge tab fixture. SetUp clears the tab and purchase singletons, then
 * stores the test account, its 0086 phone and the +86 country, and marks the first run done before
 * any launch. TearDown destroys the app first and only then resets both singletons. waitFor drains
 * the UI queue on each poll of QTest::qWaitFor, so the conditions see posted work. launchWithGoods
 * goes through requestGoods, which counts goods requests with goodsRequests before and after it
 * asks.
 */
#include "tests/recharge/RechargeTabFixture.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "app/BuiltScreens.h"
#include "app/ServerConfigure.h"
#include "recharge/RechargeConfigStore.h"
#include "recharge/RechargePurchase.h"

#include <QTest>

#include <string>

void RechargeTabFixture::SetUp() {
    RechargeMoneyListViewController::resetShareInstance();
    RechargePurchase::resetShared();
    storeCredentials("10001", "123456");
    CommonFunc::SetLocalDataString(std::string("008613800138000"), "phone");
    PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
    markFirstRunDone();
    installBuiltScreens();
}

void RechargeTabFixture::TearDown() {
    DalmoClientAppDelegate::destroy();
    ui.drain();
    RechargePurchase::resetShared();
    RechargeMoneyListViewController::resetShareInstance();
}

bool RechargeTabFixture::waitFor(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(
        [&] {
            ui.drain();
            return condition();
        },
        milliseconds);
}

DalmoClientAppDelegate& RechargeTabFixture::launchWithGoods(std::size_t others) {
    auto& app = launch();
    tab()->view();  // built with the shell
    requestGoods(app, others);
    app.setSelectedTab(kRechargeTab);
    ui.drain();
    return app;
}

void RechargeTabFixture::requestGoods(DalmoClientAppDelegate& app, std::size_t others) {
    const std::size_t before = goodsRequests();
    app.serverConfigure().getRecharegeListData();
    // First waits for a new goods request to reach the server, then for the store to hold two
    // sections with `others` cells in the second. Both waits together keep an earlier stored list
    // from ending the wait too soon.
    EXPECT_TRUE(waitFor([&] { return goodsRequests() > before; }));
    EXPECT_TRUE(waitFor([&] {
        const auto sections = recharge_config::storedGoodsSections();
        return sections.size() == 2 && sections[1].getAllCell().size() == others;
    }));
    ui.drain();
}

std::size_t RechargeTabFixture::goodsRequests() const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.route == kGoodsRoute;
    return count;
}
