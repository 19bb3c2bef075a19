/*
 * Builds the recharge bar button and performs the jump: the screen is held alive while its stack
 * pops, then the shell switches tabs.
 */
#include "screens/markup/ChargeJump.h"

#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

#include <QString>

using namespace platform::ui;

namespace markup {

std::shared_ptr<BarButtonItem> makeChargeBarButtonItem(const std::string& objectName, std::function<void()> action) {
    auto* charge = new Button(Rect{0, 0, 48, 30});
    charge->setBackgroundImage(Image::named("uiBarButtonItem.png"));
    charge->setTitle("充值");
    charge->setTitleColor(Color::whiteColor());
    charge->setTitleFont(Font::systemFontOfSize(13));
    charge->setObjectName(QString::fromStdString(objectName));
    // The action moves into the handler, so each button owns its copy and runs it on every tap
    // inside.
    charge->addTarget(TouchUpInside, [action = std::move(action)](Control&) { action(); });
    return std::make_shared<BarButtonItem>(charge);
}

void jumpToRechargeTab(ViewController& screen, const std::function<void(int)>& selectTab) {
    // The screen goes with the pop; what follows must not touch it.
    auto select = selectTab;
    // shared_from_this needs the screen already held by a shared_ptr; this keeps it alive until
    // return.
    auto keepAlive = screen.shared_from_this();
    if (NavigationController* navigation = screen.navigationController()) navigation->popToRootViewController(false);
    if (select) select(kRechargeTabIndex);
}

}  // namespace markup
