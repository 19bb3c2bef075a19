#pragma once
// The recharge-bonus notice ("充值赠送"): the operator's current offer, a markup text with
// tappable links, in a scroll view, and a "充值" bar button that takes the user to the
// recharge tab. Showing it marks the offer read. The More tab pushes a new one each time.
#include "screens/markup/MarkupLinkHandler.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "screens/TabSwitching.h"

#include <functional>
#include <memory>
#include <string>

class FavourableInfoViewController : public platform::ui::ViewController {
public:
    // tabs: the shell, which the "充值" button and the text's recharge links move to the
    // recharge tab; it outlives the notice.
    explicit FavourableInfoViewController(TabSwitching& tabs);

    // The stored offer, else the localised default, without carriage returns.
    static std::string noticeText();
    // The height the text is given: 20 points a line, a wrap every 280 points.
    static double estimatedHeight(const std::string& text);

    platform::ui::ScrollView* contentView() const { return contentView_; }
    platform::ui::AttributedLabel* label() const { return label_; }
    void creatAttributedLabel(const std::string& text, platform::ui::AttributedLabel& label);
    void jumpChargeView();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    TabSwitching& tabs_;
    platform::ui::ScrollView* contentView_ = nullptr;
    platform::ui::AttributedLabel* label_ = nullptr;
    std::shared_ptr<markup::MarkupLinkHandler> links_ = std::make_shared<markup::MarkupLinkHandler>();
};
