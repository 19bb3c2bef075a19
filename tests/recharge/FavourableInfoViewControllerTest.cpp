// The recharge-bonus notice pushed on the More tab's stack: the stored offer or the localised
// default, the height estimate (and a markup text that lays out taller keeps all of it), link
// taps by scheme, the read flag on each appearance and "充值" back to the root with tab 3.
#include "recharge/FavourableInfoViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "tests/more/MoreScreenFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;

// The shell as the notice asks it: the fixture's tab bar selects the tab.
class FixtureTabs : public TabSwitching {
public:
    explicit FixtureTabs(std::function<TabBarController&()> tabs) : tabs_(std::move(tabs)) {}
    void selectTab(int tab) override { tabs_().setSelectedIndex(tab); }
    void selectRechargeTabButton() override {}

private:
    std::function<TabBarController&()> tabs_;
};

class FavourableInfoTest : public MoreScreenFixture {
protected:
    std::shared_ptr<FavourableInfoViewController> open() {
        auto notice = std::make_shared<FavourableInfoViewController>(shell_);
        push(notice);
        return notice;
    }

    void SetUp() override {
        // Something on the device opens every scheme: what a tap opens is the screen's choice.
        for (const char* scheme : {"http", "https", "file"}) {
            Application::shared().setOpenerForScheme(scheme, [](const std::string&) { return true; });
        }
    }

    FixtureTabs shell_{[this]() -> TabBarController& { return tabs(); }};
};

TEST_F(FavourableInfoTest, WithoutAStoredOfferTheDefaultTextIsShown) {
    showShell();
    auto notice = open();
    EXPECT_EQ(notice->title(), "充值赠送");
    const std::string fallback = platform::Bundle::main().localizedStringForKey("default_favourable_info");
    ASSERT_NE(fallback, "default_favourable_info") << "the localisation table has the default";
    EXPECT_NE(notice->label()->text().find("充值即送话费"), std::string::npos) << notice->label()->text();
    EXPECT_EQ(notice->label()->text().find("<font"), std::string::npos) << "rendered, not shown as markup";
    ui_.savePng("default");
}

TEST_F(FavourableInfoTest, HeightEstimate) {
    const std::pair<const char*, double> cases[] = {
        {"", 40},
        {"充值送话费", 40},
        {"一\n二", 40},        // the first line feed only counts from 0 to 20
        {"一\n二\n三", 60},
        {"一\r\n二\r\n三", 60},  // carriage returns go before the estimate
    };
    for (const auto& [text, height] : cases) {
        CommonFunc::SetLocalDataString(std::string(text), setting_key::favourable_info);
        const std::string shown = FavourableInfoViewController::noticeText();
        if (*text) EXPECT_EQ(FavourableInfoViewController::estimatedHeight(shown), height) << text;
    }
    // A long line wraps every 280 points of the estimate.
    const double oneWrap = FavourableInfoViewController::estimatedHeight(std::string(60, 'm'));
    EXPECT_GE(oneWrap, 60);
}

TEST_F(FavourableInfoTest, TheLabelTakesAMarkupTextThatLaysOutTaller) {
    CommonFunc::SetLocalDataString(std::string("<font size='40'>大字</font>\n<font size='40'>再大</font>\n<font "
                                               "size='40'>还大</font>"),
                                   setting_key::favourable_info);
    showShell();
    auto notice = open();
    const double estimate = FavourableInfoViewController::estimatedHeight(FavourableInfoViewController::noticeText());
    const double own = notice->label()->sizeThatFits(Size{300, 0}).height;
    EXPECT_EQ(notice->label()->frame().height(), std::max(estimate, own));
    EXPECT_EQ(notice->contentView()->contentSize().height, notice->label()->frame().height());
    ui_.savePng("tall_markup");
}

TEST_F(FavourableInfoTest, OneShortLineIsFortyHigh) {
    CommonFunc::SetLocalDataString(std::string("充值送话费"), setting_key::favourable_info);
    showShell();
    auto notice = open();
    EXPECT_EQ(notice->label()->frame(), (Rect{10, 20, 300, 40}));
    EXPECT_EQ(notice->contentView()->contentSize(), (Size{320, 40}));
}

TEST_F(FavourableInfoTest, WebLinksOpenAndFileLinksDoNothing) {
    CommonFunc::SetLocalDataString(std::string("活动 http://127.0.0.1/offer 本地 file:///etc/passwd 结束"),
                                   setting_key::favourable_info);
    showShell();
    auto notice = open();
    const std::size_t before = Application::shared().openedURLs().size();
    tapText(*notice->label(), "http://127.0.0.1/offer");
    ASSERT_EQ(Application::shared().openedURLs().size(), before + 1);
    EXPECT_EQ(Application::shared().openedURLs().back(), "http://127.0.0.1/offer");
    tapText(*notice->label(), "file:///etc/passwd");
    EXPECT_EQ(Application::shared().openedURLs().size(), before + 1);
}

TEST_F(FavourableInfoTest, EachAppearanceSetsTheReadFlagAndRechargeShowsTab3) {
    CommonFunc::SetLocalDataBoolen(false, setting_key::favourable_info_read);
    showShell();
    auto notice = open();
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    ui_.savePng("shown");
    ASSERT_TRUE(ui_.tap(ui_.named("favourable.charge")));
    ui_.drain();
    EXPECT_EQ(tabs().selectedIndex(), 3);
    EXPECT_EQ(moreNavigation().viewControllers().size(), 1u) << "More is back at its root";

    CommonFunc::SetLocalDataBoolen(false, setting_key::favourable_info_read);
    tabs().setSelectedIndex(kMoreTab);
    open();
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
}

}  // namespace
