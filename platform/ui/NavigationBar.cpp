/*
 * Lays out and draws the bar at the top of a navigation stack. The back, left and right buttons
 * are made once in the constructor, hidden, with their targets bound there; showItem hides what
 * the last item brought, shows the new item's title view and buttons, restyles the bar's own
 * buttons, and ends in layoutItems, which also runs on each setFrame. Colours come from the bar's
 * tint, or from the process-wide flat appearance while one is set; bordered buttons get a
 * stretchable image painted here. Taps are matched to the item shown at tap time.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace platform::ui {

namespace {

constexpr double kNavigationBarMargin = 5;
constexpr double kNavigationBarButtonHeight = 30;
constexpr double kButtonPadding = 8;
// The back button's arrow takes this much of its left end.
constexpr double kArrowWidth = 11;
constexpr double kMaxBackWidth = 100;
constexpr double kMaxButtonWidth = 110;
const Color kDefaultTint = Color::rgb(72, 98, 134);
const Color kDoneFill = Color::rgb(40, 100, 210);

std::optional<NavigationBar::FlatAppearance>& sharedAppearance() {
    // One value for every bar; tintColor and drawContent read it on each call, so a change shows
    // when a bar is next restyled or painted.
    static std::optional<NavigationBar::FlatAppearance> appearance;
    return appearance;
}

Color shade(const Color& c, double factor) {
    // Scales each channel and keeps alpha: (72, 98, 134) at 0.72 gives (51, 70, 96).
    const auto scale = [factor](int v) { return std::clamp(static_cast<int>(v * factor), 0, 255); };
    return Color::rgb(scale(c.red), scale(c.green), scale(c.blue), c.alpha);
}

Color lighten(const Color& c, double amount) {
    // Moves each channel toward 255 by the given fraction: 72 at 0.25 gives 72 + 183 × 0.25 = 117.
    const auto mix = [amount](int v) { return std::clamp(static_cast<int>(v + (255 - v) * amount), 0, 255); };
    return Color::rgb(mix(c.red), mix(c.green), mix(c.blue), c.alpha);
}

// The rounded (or, for the back button, arrow-ended) box behind a bordered bar button,
// drawn at scale 2 and stretched across its middle.
Image barButtonImage(const Color& fill, bool back) {
    const double scale = 2;
    // A plain box is 12 × 30 points (24 × 60 pixels); a back box is 24 × 30 so the 11-point arrow
    // fits.
    const double width = back ? kArrowWidth + 13 : 12;
    const double height = kNavigationBarButtonHeight;
    QPixmap pixmap(static_cast<int>(width * scale), static_cast<int>(height * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the 1-point outline inside the pixmap.
    const QRectF box(0.5, 0.5, width - 1, height - 1);
    const double radius = 5;
    QPainterPath path;
    if (back) {
        // The arrow's point sits at the left middle, its sides meeting the body at the top and
        // bottom, with rounded corners only on the right.
        path.moveTo(box.left(), box.center().y());
        path.lineTo(box.left() + kArrowWidth, box.top());
        path.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
        path.arcTo(QRectF(box.right() - 2 * radius, box.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
        path.lineTo(box.left() + kArrowWidth, box.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(box, radius, radius);
    }
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, lighten(fill, 0.25).toQColor());
    gradient.setColorAt(1, fill.toQColor());
    painter.fillPath(path, gradient);
    painter.setPen(QPen(shade(fill, 0.55).toQColor(), 1));
    painter.drawPath(path);
    painter.end();
    // The caps keep the arrow plus 2 points (13) or the 6-point rounded end, and the top half of
    // the height (15), out of the stretched middle.
    const int leftCap = back ? static_cast<int>(kArrowWidth) + 2 : 6;
    return Image::fromPixmap(pixmap).stretchableImage(leftCap, static_cast<int>(height / 2));
}

}  // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame), tint_(kDefaultTint) {
    setObjectName(QStringLiteral("navbar"));
    title_ = makeSubview<Label>();
    title_->setObjectName(QStringLiteral("navbar.title"));
    title_->setFont(Font::boldSystemFontOfSize(20));
    title_->setTextColor(Color::whiteColor());
    title_->setTextAlignment(TextAlignment::Center);
    title_->setLineBreakMode(LineBreakMode::TailTruncation);
    title_->setShadow(Color::rgb(0, 0, 0, 0.5), {0, -1});
    back_ = makeButton("navbar.back");
    // The back button calls whatever action is set when tapped; none set, the tap does nothing.
    back_->addTarget(TouchUpInside, [this](Control&) {
        if (backAction_) backAction_();
    });
    leftButton_ = makeButton("navbar.left");
    leftButton_->addTarget(TouchUpInside, [this](Control&) { tapped(true); });
    rightButton_ = makeButton("navbar.right");
    rightButton_->addTarget(TouchUpInside, [this](Control&) { tapped(false); });
}

Button* NavigationBar::makeButton(const char* name) {
    auto* button = makeSubview<Button>();
    button->setObjectName(QString::fromLatin1(name));
    button->setVisible(false);
    return button;
}

Color NavigationBar::tintColor() const {
    const auto& appearance = sharedAppearance();
    // While a flat appearance is set, its tint wins over tint_.
    return appearance ? appearance->tint : tint_;
}

void NavigationBar::setFlatAppearance(std::optional<FlatAppearance> appearance) {
    sharedAppearance() = appearance;
}

std::optional<NavigationBar::FlatAppearance> NavigationBar::flatAppearance() { return sharedAppearance(); }

void NavigationBar::setBackgroundImage(const Image& image) {
    backgroundImage_ = image;
    update();
}

void NavigationBar::setTintColor(const Color& tint) {
    tint_ = tint;
    // Showing the current item again restyles bordered buttons with the new tint.
    showItem(item_, backTitle_);
    update();
}

void NavigationBar::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // Every frame change lays the items out again.
    layoutItems();
}

void NavigationBar::showItem(NavigationItem* item, std::optional<std::string> backTitle) {
    // The last item's views are hidden first, so nothing from it stays visible.
    clearItemViews();
    item_ = item;
    backTitle_ = backTitle;
    title_->setText(item ? item->title() : std::string());
    if (item && item->titleView()) {
        titleView_ = item->titleView();
        addSubview(titleView_);
        titleView_->setVisible(true);
    }
    if (item && item->leftBarButtonItem()) {
        left_ = showItemView(*item->leftBarButtonItem(), leftButton_);
    } else if (backTitle && !(item && item->hidesBackButton())) {
        styleBordered(back_, *backTitle, Image(), false, true);
        back_->setEnabled(true);
        back_->setVisible(true);
    }
    if (item && item->rightBarButtonItem()) right_ = showItemView(*item->rightBarButtonItem(), rightButton_);
    layoutItems();
}

void NavigationBar::clearItemViews() {
    // Views the items brought stay with the bar, hidden, for when their item shows again.
    for (View* view : {titleView_.data(), left_.data(), right_.data(), static_cast<View*>(back_)}) {
        if (view) view->setVisible(false);
    }
    // Cleared so layoutItems and the accessors see only what this item brings.
    titleView_ = nullptr;
    left_ = nullptr;
    right_ = nullptr;
}

View* NavigationBar::showItemView(BarButtonItem& item, Button* own) {
    // A custom view wins over the item's style.
    if (View* custom = item.customView()) {
        addSubview(custom);
        custom->setVisible(true);
        return custom;
    }
    if (item.style() == BarButtonItemStyle::Plain) {
        own->setBackgroundImage(Image(), StateNormal);
        own->setBackgroundImage(Image(), StateHighlighted);
        own->setTitleFont(Font::boldSystemFontOfSize(14));
        own->setTitleColor(Color::whiteColor());
        own->setTitleShadowColor(Color::rgb(0, 0, 0, 0.5));
        own->setContentEdgeInsets({});
        own->setImage(item.image());
        own->setTitle(item.title());
        const Size fit = own->sizeThatFits({});
        // Plain width is the fitted size plus 16 points when titled, at most 110; height at least
        // 30 and at most the bar's 44: a 60 × 20 fit with a title gives 76 × 30.
        own->setFrame({0, 0, std::min(fit.width + (item.title().empty() ? 0 : 2 * kButtonPadding), kMaxButtonWidth),
                       std::min(std::max(fit.height, kNavigationBarButtonHeight), kHeight)});
    } else {
        styleBordered(own, item.title(), item.image(), item.style() == BarButtonItemStyle::Done, false);
    }
    own->setEnabled(item.enabled());
    own->setVisible(true);
    return own;
}

void NavigationBar::tapped(bool left) {
    // The item is looked up when tapped, so the action is always the shown item's.
    if (!item_) return;
    if (BarButtonItem* current = left ? item_->leftBarButtonItem() : item_->rightBarButtonItem()) current->trigger();
}

void NavigationBar::styleBordered(Button* button, const std::string& title, const Image& image, bool done, bool back) {
    // Done is always the fixed blue; other styles darken the tint by 0.72, and the highlighted
    // image darkens that fill by a further 0.7.
    const Color fill = done ? kDoneFill : shade(tintColor(), 0.72);
    button->setBackgroundImage(barButtonImage(fill, back), StateNormal);
    button->setBackgroundImage(barButtonImage(shade(fill, 0.7), back), StateHighlighted);
    button->setTitleFont(Font::boldSystemFontOfSize(12));
    button->setTitleColor(Color::whiteColor());
    button->setTitleShadowColor(Color::rgb(0, 0, 0, 0.5));
    button->setTitleLineBreakMode(LineBreakMode::TailTruncation);
    button->setImage(image);
    button->setTitle(title);
    // The back button leaves 15 points on the left for the arrow, others 8.
    const double leftPad = back ? kArrowWidth + 4 : kButtonPadding;
    button->setContentEdgeInsets({0, leftPad, 0, kButtonPadding});
    const double content = (title.empty() ? 0 : Font::boldSystemFontOfSize(12).measure(title).width) +
                           (image.isNull() ? 0 : image.size().width);
    // Width is clamped to 50–100 for back and 40–110 for others: a back title measuring 30 gives
    // 30 + 15 + 8 = 53; one measuring 10 gives 33, raised to 50.
    const double width = std::clamp(content + leftPad + kButtonPadding, back ? 50.0 : 40.0,
                                    back ? kMaxBackWidth : kMaxButtonWidth);
    button->setFrame({0, 0, width, kNavigationBarButtonHeight});
}

void NavigationBar::layoutItems() {
    const double width = frame().width();
    const auto centreY = [](const View* v) { return (kHeight - v->frame().height()) / 2; };
    double leftEdge = kNavigationBarMargin;
    double rightEdge = width - kNavigationBarMargin;
    // A left item's view wins over the back button, which counts only while visible.
    if (View* leftView = left_ ? left_.data() : (back_->hidden() ? nullptr : back_)) {
        // The left view is pinned 5 points in and centred in the 44-point height, keeping its own
        // size.
        leftView->setFrame({kNavigationBarMargin, centreY(leftView), leftView->frame().width(), leftView->frame().height()});
        leftEdge = leftView->frame().maxX() + kNavigationBarMargin;
    }
    if (right_) {
        const Rect r = right_->frame();
        // The right view is pinned 5 points from the right edge, keeping its own size.
        right_->setFrame({width - kNavigationBarMargin - r.width(), centreY(right_), r.width(), r.height()});
        rightEdge = right_->frame().minX() - kNavigationBarMargin;
    }
    // The title stays centred on the bar, as wide as the buttons on both sides allow.
    const double half = std::max(0.0, std::min(width / 2 - leftEdge, rightEdge - width / 2));
    if (titleView_) {
        const Rect r = titleView_->frame();
        // A title view is narrowed to the free width but keeps its height, centred both ways.
        const double w = std::min(r.width(), 2 * half);
        titleView_->setFrame({width / 2 - w / 2, (kHeight - r.height()) / 2, w, r.height()});
    }
    // The label is hidden under a title view but still framed, so it is placed when the title view
    // goes.
    title_->setVisible(!titleView_);
    title_->setFrame({width / 2 - half, 0, 2 * half, kHeight});
}

void NavigationBar::drawContent(QPainter& painter) {
    const QRectF box(rect());
    if (const auto& appearance = sharedAppearance()) {
        // A flat appearance replaces the gradient and edge lines with one colour; the background
        // image is drawn over either.
        painter.fillRect(box, appearance->background.toQColor());
    } else {
        drawGradient(painter, box);
    }
    if (!backgroundImage_.isNull()) painter.drawPixmap(box, backgroundImage_.pixmap(), QRectF(backgroundImage_.pixmap().rect()));
}

void NavigationBar::drawGradient(QPainter& painter, const QRectF& box) const {
    // Reads tint_ directly, since drawContent calls this only when no flat appearance is set; a
    // lighter half-point top line and a darker one-point bottom line edge the bar.
    QLinearGradient gradient(0, 0, 0, box.height());
    gradient.setColorAt(0, lighten(tint_, 0.3).toQColor());
    gradient.setColorAt(1, tint_.toQColor());
    painter.fillRect(box, gradient);
    painter.fillRect(QRectF(0, 0, box.width(), 0.5), lighten(tint_, 0.45).toQColor());
    painter.fillRect(QRectF(0, box.height() - 1, box.width(), 1), shade(tint_, 0.55).toQColor());
}

}  // namespace platform::ui
