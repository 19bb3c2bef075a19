/*
 * Lays out one announcement in a scroll view: a cream panel, the text measured at 280 points wide,
 * and the time label just below the text. The panel, the labels and the content size all take
 * their heights from that measured height.
 */
#include "more/MessageDetailViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

void MessageDetailViewController::viewDidLoad() {
    setTitle("消息详情");
    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    // Only a text that contains 继续邀请 gets the bar item, and the item acts only while the
    // controller exists.
    if (messageDetail_.find("继续邀请") != std::string::npos) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>("继续邀请", BarButtonItemStyle::Plain, [weak] {
                if (auto self = std::static_pointer_cast<MessageDetailViewController>(weak.lock())) {
                    self->getMoneyAction();
                }
            }));
    }

    const Font textFont = Font::systemFontOfSize(16);
    // Example: with h = 100 the panel is 150 high, the text is 110 high, the time label sits at y
    // 127 and the content is 300 high. Scrolling begins once the content is taller than the 474 or
    // 386 point view.
    const double h = textFont.measure(messageDetail_, 280).height;

    contentView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, Screen::main().isTall() ? 474.0 : 386.0});
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setPagingEnabled(false);
    contentView_->setContentSize(Size{320, h + 200});

    auto* panel = contentView_->makeSubview<View>(Rect{10, 10, 300, h + 50});
    panel->setBackgroundColor(Color::rgb(255, 250, 238));

    auto* text = contentView_->makeSubview<Label>(Rect{20, 20, 280, h + 10}, messageDetail_);
    text->setNumberOfLines(0);
    text->setFont(textFont);
    text->setTextColor(Color::blackColor());
    text->setBackgroundColor(Color::clearColor());
    text->setShadow(Color::whiteColor(), Point{0, 1});

    auto* time = contentView_->makeSubview<Label>(Rect{20, h + 27, 50, 20}, time_);
    time->setFont(Font::systemFontOfSize(14));
    time->setTextColor(Color::grayColor());
    time->setBackgroundColor(Color::clearColor());
    time->setShadow(Color::whiteColor(), Point{0, 1});
}
