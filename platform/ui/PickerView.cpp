/*
 * Draws a picker whose column and row counts come from the data source and whose widths, row
 * heights and titles come from the delegate. Both are asked again on every draw, layout query and
 * tap. selected_ holds one selected row per column, and each column is drawn so its selected row
 * sits in the vertical middle. A tap on another row selects it and tells the delegate.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Gradient.h"

#include <QPainter>

#include <algorithm>

namespace platform::ui {

PickerView::PickerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb(214, 216, 222));
}

void PickerView::setDataSource(DelegatePointer<PickerViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    reloadAllComponents();
}

void PickerView::setDelegate(DelegatePointer<PickerViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    update();
}

void PickerView::setShowsSelectionIndicator(bool shows) {
    showsIndicator_ = shows;
    update();
}

int PickerView::numberOfComponents() const {
    auto source = dataSource_.lock();
    // A missing source and a negative count both give no columns.
    return source ? std::max(0, source->numberOfComponentsInPickerView(const_cast<PickerView&>(*this))) : 0;
}

int PickerView::numberOfRowsInComponent(int component) const {
    auto source = dataSource_.lock();
    // Checking the range first keeps the source from being asked for the rows of a column it does
    // not have.
    if (!source || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0, source->numberOfRowsInComponent(const_cast<PickerView&>(*this), component));
}

int PickerView::selectedRowInComponent(int component) const {
    const int rows = numberOfRowsInComponent(component);
    // Returning here, before the vector is touched, also covers a negative component, which has no
    // rows.
    if (rows == 0) return -1;
    // A column never selected before starts at row 0; the vector grows even from this const
    // getter.
    if (static_cast<int>(selected_.size()) <= component) selected_.resize(static_cast<std::size_t>(component) + 1, 0);
    // The stored row is kept as it is but reported clamped to the current count: a stored 7 with 5
    // rows reads as 4.
    return std::clamp(selected_[static_cast<std::size_t>(component)], 0, rows - 1);
}

void PickerView::selectRow(int row, int component, bool) {
    const int rows = numberOfRowsInComponent(component);
    if (rows == 0) return;
    if (static_cast<int>(selected_.size()) <= component) selected_.resize(static_cast<std::size_t>(component) + 1, 0);
    // Clamped on the way in, so row 10 of 5 stores 4; the delegate is not told.
    selected_[static_cast<std::size_t>(component)] = std::clamp(row, 0, rows - 1);
    update();
}

void PickerView::reloadAllComponents() {
    // Selections of columns that remain are kept, columns beyond the new count are dropped, and
    // new columns start at row 0.
    selected_.resize(static_cast<std::size_t>(numberOfComponents()), 0);
    update();
}

std::vector<PickerView::Column> PickerView::columns() const {
    const int count = numberOfComponents();
    std::vector<Column> out;
    auto delegate = delegate_.lock();
    double x = 0;
    for (int c = 0; c < count; ++c) {
        Column column;
        // Without a delegate the columns share the width; with one, a column is as wide as it says.
        column.width = delegate ? std::max(0.0, delegate->widthForComponent(const_cast<PickerView&>(*this), c))
                                : width() / count;
        column.rowHeight = delegate ? std::max(1.0, delegate->rowHeightForComponent(const_cast<PickerView&>(*this), c)) : 40;
        column.x = x;
        x += column.width;
        out.push_back(column);
    }
    return out;
}

std::string PickerView::titleFor(int row, int component) const {
    auto delegate = delegate_.lock();
    return delegate ? delegate->titleForRow(const_cast<PickerView&>(*this), row, component) : std::string();
}

Rect PickerView::rectForRow(int row, int component) const {
    const auto cols = columns();
    if (component < 0 || component >= static_cast<int>(cols.size())) return {};
    const Column& column = cols[static_cast<std::size_t>(component)];
    const double middle = (height() - column.rowHeight) / 2;
    const int selected = selectedRowInComponent(component);
    // The selected row sits in the middle, and the other rows stack above and below it. A view 216
    // high with 40-point rows puts the middle at 88, so with row 3 selected, row 5 starts at 168.
    return {column.x, middle + (row - selected) * column.rowHeight, column.width, column.rowHeight};
}

void PickerView::drawContent(QPainter& painter) {
    const QRectF box(0, 0, width(), height());
    painter.fillRect(box.adjusted(8, 4, -8, -4), Qt::white);
    const auto cols = columns();
    painter.setFont(Font::boldSystemFontOfSize(20).toQFont());
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        if (cols[static_cast<std::size_t>(c)].width <= 0) continue;
        for (int row = 0; row < numberOfRowsInComponent(c); ++row) {
            const Rect r = rectForRow(row, c);
            if (r.maxY() < 0 || r.y() > height()) continue;
            painter.setPen(QColor(0, 0, 0));
            painter.drawText(QRectF(r.x() + 20, r.y(), r.width() - 40, r.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(titleFor(row, c)));
        }
    }
    if (showsIndicator_ && !cols.empty()) {
        const double rowHeight = cols.front().rowHeight;
        // The band spans every column but takes its height from the first one.
        const QRectF band(4, (height() - rowHeight) / 2, width() - 8, rowHeight);
        painter.setPen(QColor(120, 130, 150));
        painter.setBrush(QBrush(verticalGradient(band, QColor(200, 210, 240, 110), QColor(120, 140, 200, 110))));
        painter.drawRect(band);
    }
    // The wheel's shading towards its top and bottom edges.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(verticalGradient(QRectF(0, 0, width(), height() / 3), QColor(40, 40, 50, 150), QColor(40, 40, 50, 0))));
    painter.drawRect(QRectF(0, 0, width(), height() / 3));
    painter.setBrush(QBrush(verticalGradient(QRectF(0, height() * 2 / 3, width(), height() / 3), QColor(40, 40, 50, 0), QColor(40, 40, 50, 150))));
    painter.drawRect(QRectF(0, height() * 2 / 3, width(), height() / 3));
}

bool PickerView::touchesBegan(Point) { return true; }

void PickerView::touchesEnded(Point point) {
    const auto cols = columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        for (int row = 0; row < numberOfRowsInComponent(c); ++row) {
            // A tap on the row that is already selected does nothing.
            if (!rectForRow(row, c).contains(point) || row == selectedRowInComponent(c)) continue;
            selectRow(row, c, true);
            // Selecting first re-centres the column on the tapped row, so the delegate sees the
            // new selection. Only the first row hit is handled.
            delegate_.tell([&](PickerViewDelegate& d) { d.didSelectRow(*this, row, c); });
            return;
        }
    }
}

std::string PickerView::describe() const {
    std::string out = View::describe();
    // Appends each column's selected title, in brackets, after the view's own description.
    for (int c = 0; c < numberOfComponents(); ++c) out += " [" + titleFor(selectedRowInComponent(c), c) + "]";
    return out;
}

}  // namespace platform::ui
