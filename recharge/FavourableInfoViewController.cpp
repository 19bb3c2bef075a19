/*
 * Shows the stored favourable-info notice as markup in a scrolling attributed label. viewDidLoad
 * fetches the text with noticeText and sizes the label first by estimatedHeight, then by the
 * label's own fit. markup::creatAttributedLabel fills the label and records its links in links_.
 * Each appearance marks the notice read and installs a charge button. That button switches tabs
 * through the TabSwitching reference held from construction, which must therefore outlive the
 * screen.
 */
#include "recharge/FavourableInfoViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "screens/markup/ChargeJump.h"
#include "screens/markup/MarkupLabelRecipe.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <QString>

#include <algorithm>
#include <map>

using namespace platform::ui;

namespace {

constexpr char kDefaultTextKey[] = "default_favourable_info";
// Each line break or wrap adds 20 to the estimate; a line wraps once x reaches 280 of the label's
// 300 width.
constexpr double kLineStep = 20;
constexpr double kWrapAt = 280;
constexpr double kFavourableInfoLabelWidth = 300;

}  // namespace

FavourableInfoViewController::FavourableInfoViewController(TabSwitching& tabs) : tabs_(tabs) {}

std::string FavourableInfoViewController::noticeText() {
    std::string text = CommonFunc::GetLocalDataString(setting_key::favourable_info).value_or("");
    if (text.empty()) {
        text = platform::Bundle::main().localizedStringForKey(kDefaultTextKey);
        if (text == kDefaultTextKey) text.clear();  // not in the table: "" as the fallback
    }
    // Carriage returns are stripped so that a "\r\n" ending counts as one line break.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

double FavourableInfoViewController::estimatedHeight(const std::string& rawText) {
    const QString text = QString::fromStdString(rawText);
    const Font font = Font::systemFontOfSize(15);
    std::map<QString, double> widths;  // one measurement per character
    double x = 0, y = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character: measured once.
        QString character = text.mid(i, 1);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            character = text.mid(i, 2);
            ++i;
        }
        if (character == QStringLiteral("\n")) y += kLineStep;
        if (x >= kWrapAt) {
            y += kLineStep;
            x = 0;
        }
        auto known = widths.find(character);
        if (known == widths.end()) {
            // Each character's width is capped at 255.
            known = widths.emplace(character, std::min(255.0, font.measure(character.toStdString(), 255).width)).first;
        }
        x += known->second;
    }
    // Even empty text gets at least two steps. "abc" leaves y at 0 and gives 20 + 20 = 40, while
    // two newlines give 40 + 20 = 60.
    return (y == 0 ? kLineStep : y) + kLineStep;
}

void FavourableInfoViewController::viewDidLoad() {
    setTitle("充值赠送");
    view()->setBackgroundColor(Color::white(237.0 / 255));

    const std::string text = noticeText();
    const double estimate = estimatedHeight(text);

    contentView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0});
    contentView_->setObjectName("favourable.scroll");
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setPagingEnabled(false);

    // The label starts at the estimated height; the markup is applied before the fit is measured.
    label_ = contentView_->makeSubview<AttributedLabel>(Rect{10, 20, kFavourableInfoLabelWidth, estimate});
    label_->setObjectName("favourable.text");
    label_->setNumberOfLines(0);
    creatAttributedLabel(text, *label_);
    // Pictures and larger fonts of the markup can lay out taller than the estimate: the label
    // and the scroll range take whichever is taller, so nothing is cut off.
    const double height = std::max(estimate, label_->sizeThatFits(Size{kFavourableInfoLabelWidth, 0}).height);
    label_->setFrame(Rect{10, 20, kFavourableInfoLabelWidth, height});
    contentView_->setContentSize(Size{320, height});
}

void FavourableInfoViewController::creatAttributedLabel(const std::string& text, AttributedLabel& label) {
    markup::creatAttributedLabel(text, label, links_);
}

void FavourableInfoViewController::viewDidAppear(bool) {
    // The read flag is set on every appearance, not only the first.
    CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);

    std::weak_ptr<ViewController> weak = weak_from_this();
    // The button is rebuilt on each appearance and captures the screen weakly.
    navigationItem().setRightBarButtonItem(markup::makeChargeBarButtonItem("favourable.charge", [weak] {
        if (auto self = std::static_pointer_cast<FavourableInfoViewController>(weak.lock())) self->jumpChargeView();
    }));
}

void FavourableInfoViewController::jumpChargeView() {
    // The tab index chosen by jumpToRechargeTab goes straight to tabs_.selectTab.
    markup::jumpToRechargeTab(*this, [this](int tab) { tabs_.selectTab(tab); });
}
