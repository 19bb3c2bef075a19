/*
 * Keeps one TabBarButton subview per tab item, side by side in equal widths, and paints the bar's
 * background behind them. setItems grows or shrinks the button list, reloads each button from its
 * item, then applies the selection and layout again. Each button's TouchUpInside calls the
 * selection handler with the index fixed when the button was made. setSelectedIndex keeps
 * selected_ in range or -1 and marks only the matching button selected.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/TabBarButton.h"
#include "platform/ui/TabBarItem.h"

#include <QLinearGradient>
#include <QPainter>

namespace platform::ui {

TabBar::TabBar(const Rect& frame) : View(frame) { setObjectName(QStringLiteral("tabbar")); }

void TabBar::setItems(const std::vector<const TabBarItem*>& items) {
    // Buttons are kept and set up again, so a tap whose action replaces the items never
    // releases the button under the finger; only surplus ones go, on the run loop.
    while (buttons_.size() > items.size()) {
        (void)buttons_.back()->removeFromSuperview();
        buttons_.pop_back();
    }
    while (buttons_.size() < items.size()) {
        // Buttons are only appended here and only removed from the back above, so the index
        // captured below stays the button's position for as long as it exists.
        auto* button = makeSubview<TabBarButton>();
        const int index = static_cast<int>(buttons_.size());
        button->setObjectName(QStringLiteral("tabbar.item%1").arg(index));
        button->addTarget(TouchUpInside, [this, index](Control&) {
            if (onSelect_) onSelect_(index);
        });
        buttons_.push_back(button);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A null entry leaves its button showing the item it had before; a new button stays empty.
        if (items[i]) buttons_[i]->setItem(*items[i]);
    }
    // Applied again because a shrink can leave selected_ past the end: selected 3 with the items
    // cut to 2 becomes -1.
    setSelectedIndex(selected_);
    layoutButtons();
}

void TabBar::updateItem(int index, const TabBarItem& item) {
    if (TabBarButton* button = buttonAt(index)) button->setItem(item);
}

TabBarButton* TabBar::buttonAt(int index) const {
    return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void TabBar::setSelectedIndex(int index) {
    selected_ = index >= 0 && index < count() ? index : -1;
    for (int i = 0; i < count(); ++i) buttons_[static_cast<std::size_t>(i)]->setSelected(i == selected_);
}

void TabBar::setBackgroundImage(const Image& image) {
    background_ = image;
    update();
}

void TabBar::setFrame(const Rect& frame) {
    View::setFrame(frame);
    layoutButtons();
}

void TabBar::layoutButtons() {
    if (buttons_.empty()) return;
    // Example: a 320-wide bar with 4 buttons gives each 80 points, at x = 0, 80, 160 and 240, all
    // at the bar's full height.
    const double width = frame().width() / static_cast<double>(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({width * static_cast<double>(i), 0, width, frame().height()});
    }
}

void TabBar::drawContent(QPainter& painter) {
    const QRectF box(rect());
    // A background image replaces both the gradient and the dark top line.
    if (!background_.isNull()) {
        drawImage(painter, background_, box);
        return;
    }
    QLinearGradient gradient(0, 0, 0, box.height());
    gradient.setColorAt(0, QColor(0x4a, 0x4a, 0x4a));
    gradient.setColorAt(0.5, QColor(0x2a, 0x2a, 0x2a));
    gradient.setColorAt(1, QColor(0x1a, 0x1a, 0x1a));
    painter.fillRect(box, gradient);
    // A one-point dark line along the top edge, over the gradient.
    painter.fillRect(QRectF(0, 0, box.width(), 1), QColor(0x11, 0x11, 0x11));
}

}  // namespace platform::ui
