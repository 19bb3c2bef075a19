/*
 * Builds the recharge information page: a full-screen background image with a read-only,
 * transparent text view over it, filled from the bundle resource "RechargeInfo" or left empty when
 * that resource is absent.
 */
#include "recharge/RechargeInfoViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

void RechargeInfoViewController::viewDidLoad() {
    const bool tall = Screen::main().isTall();
    setTitle("充值说明");
    view()->makeSubview<ImageView>(Rect{0, 0, 320, tall ? 568.0 : 480.0}, Image::named("background.png"));

    // The text view is 64 points shorter than the background on either screen: 504 against 568 on
    // a tall screen, 416 against 480 otherwise.
    textView_ = view()->makeSubview<TextView>(Rect{0, 0, 320, tall ? 504.0 : 416.0});
    textView_->setObjectName("rechargeInfo.text");
    textView_->setText(platform::Bundle::main().textForResource("RechargeInfo", "").value_or(std::string()));
    textView_->setFont(Font::systemFontOfSize(14));
    textView_->setTextColor(Color::blackColor());
    textView_->setBackgroundColor(Color::clearColor());
    textView_->setEditable(false);
}
