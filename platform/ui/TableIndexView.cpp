#include "platform/ui/TableIndexView.h"

#include "platform/ui/TableViewDataSource.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
// The titles sit between these margins and take at most this much height each.
constexpr double kVerticalMargin = 7;
constexpr double kMaximumLineHeight = 16;
// An edge this close to the line between two titles already falls between them.
constexpr double kEdgeTolerance = 0.01;
const QColor kTableIndexViewTitleColor(98, 108, 125);
const QColor kTouchedBackground(0, 0, 0, 60);
}  // namespace

TableIndexView::TableIndexView(std::function<void(int)> onTitle) : onTitle_(std::move(onTitle)) {}

void TableIndexView::setTitles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    current_ = -1;
    update();
}

double TableIndexView::lineHeight() const {
    if (titles_.empty()) return 0;
    const double room = frame().height() - 2 * kVerticalMargin;
    return std::min(kMaximumLineHeight, room / double(titles_.size()));
}

void TableIndexView::setClearLine(double y) {
    if (y == clearLine_) return;
    clearLine_ = y;
    update();
}

double TableIndexView::firstLineTop() const {
    // The titles stand together in the middle when they do not need the whole height.
    const double line = lineHeight();
    const double block = line * double(titles_.size());
    const double middle = (frame().height() - block) / 2;
    if (line <= 0 || clearLine_ <= middle || clearLine_ >= middle + block) return middle;
    // A title across the header's bottom edge is drawn over its border line: the titles move
    // the shorter way, up or down, until the edge falls between two of them.
    const double into = std::fmod(clearLine_ - middle, line);
    if (into < kEdgeTolerance || line - into < kEdgeTolerance) return middle;
    const double up = line - into;  // the title then ends at the edge, beside the header
    const double top = up <= into ? middle - up : middle + into;
    return std::clamp(top, 0.0, std::max(0.0, frame().height() - block));
}

Point TableIndexView::centerOfTitle(int index) const {
    return {frame().width() / 2, firstLineTop() + (index + 0.5) * lineHeight()};
}

int TableIndexView::titleIndexAt(double y) const {
    if (titles_.empty() || lineHeight() <= 0) return -1;
    // Above the first or below the last title still means that title, as the finger slides.
    const int index = static_cast<int>(std::floor((y - firstLineTop()) / lineHeight()));
    return std::clamp(index, 0, static_cast<int>(titles_.size()) - 1);
}

void TableIndexView::drawMagnifier(QPainter& painter, const QRectF& box) const {
    const double r = std::min(box.width(), box.height()) * 0.22;
    const QPointF centre = box.center() - QPointF(r * 0.4, r * 0.4);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(painter.pen().color(), 1.4));
    painter.drawEllipse(centre, r, r);
    painter.drawLine(centre + QPointF(r * 0.7, r * 0.7), centre + QPointF(r * 1.6, r * 1.6));
    painter.restore();
}

void TableIndexView::drawContent(QPainter& painter) {
    if (touched_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTouchedBackground);
        const double radius = frame().width() / 2 - 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), radius, radius);
    }
    painter.setFont(font_.toQFont());
    painter.setPen(touched_ ? QColor(Qt::white) : kTableIndexViewTitleColor);
    const double line = lineHeight();
    const double top = firstLineTop();
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        const QRectF box(0, top + double(i) * line, frame().width(), line);
        if (titles_[i] == kTableViewIndexSearch) {
            drawMagnifier(painter, box);
            continue;
        }
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(titles_[i]));
    }
}

void TableIndexView::touchAt(double y) {
    const int index = titleIndexAt(y);
    if (index < 0 || index == current_) return;
    current_ = index;
    if (onTitle_) onTitle_(index);
}

bool TableIndexView::touchesBegan(Point point) {
    if (titles_.empty()) return false;
    touched_ = true;
    current_ = -1;
    update();
    touchAt(point.y);
    return true;
}

void TableIndexView::touchesMoved(Point point) { touchAt(point.y); }

void TableIndexView::touchesEnded(Point) { touchesCancelled(); }

void TableIndexView::touchesCancelled() {
    touched_ = false;
    current_ = -1;
    update();
}

}  // namespace platform::ui
