#pragma once
// How the recharge screens reach what lies outside their folder: the shell's reload flag and
// tab selection (filled by the application), and the two routes of a chosen goods entry, the
// pay-type screen and the in-app purchase (filled by the purchase side). An unfilled route
// does nothing but say so in the log.
#include "recharge/MoneyInfoNode.h"
#include "recharge/RechargeRecords.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class NavigationController;
class ViewController;
}

// The pay-type screen as the recharge tab hands it a selection.
class PayTypeSelecting {
public:
    virtual ~PayTypeSelecting() = default;
    virtual void setSelectInfo(const MoneyInfoNode& selection) = 0;
};

struct RechargeServices {
    std::function<bool()> isNeedReloadRechargeData;
    std::function<void(bool)> setIsNeedReloadRechargeData;
    std::function<void(int)> selectTab;
    // The pay-type screen (it implements PayTypeSelecting); the tab makes it once and keeps it.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makePayTypeScreen;
    // Starts the in-app purchase of the chosen goods record.
    std::function<void(const RechargeListNode&)> startPurchase;
    // The tariff screen the recharge tab's information entry opens.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeTariffScreen;

    // The earn-credit screens' routes. The application delegate's messaging-app shares: a text
    // to the timeline, and its own web-page message to a chat.
    std::function<void(const std::string& text)> sendTextContent;
    std::function<void()> sendNewsContent;
    // The delegate's bar look (background image, tint) for a navigation stack presented modally.
    std::function<void(platform::ui::NavigationController&)> styleModalNavigation;
    // The SMS invitation picker, and the share composer of a share type (1 Sina, 2 Tencent,
    // 3 Renren) with its title and text.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeSendSmsScreen;
    std::function<std::shared_ptr<platform::ui::ViewController>(int shareType, const std::string& title,
                                                                const std::string& text)>
        makeShareComposer;

    static RechargeServices& shared();
    // Back to nothing filled (tests).
    static void reset();
};
