/*
 * Builds the help screen: a read-only text view under the bar, 504 points high on a tall screen
 * and 416 otherwise, showing the bundle text chosen by whether the account is a China account.
 */
#include "more/HelpViewController.h"

#include "Common/PublicFunc.h"
#include "more/MoreTexts.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

void HelpViewController::viewDidLoad() {
    setTitle("帮助中心");
    view()->setBackgroundColor(Color::white(237.0 / 255));
    utv_ = view()->makeSubview<TextView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0});
    utv_->setText(more_texts::bundleText(PublicFunc::isAccountCHN() ? "helpText" : "help2Text"));
    utv_->setBackgroundColor(Color::clearColor());
    utv_->setFont(Font::systemFontOfSize(16));
    utv_->setEditable(false);
    utv_->setObjectName("help.text");
}
