#pragma once
// The index strip down a table's right edge: the section index titles ("A", "B", ... "#")
// spread over the table's height. Touching a title, or sliding over the strip, reports the
// title under the finger each time it changes; the strip darkens while touched.
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <QRectF>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

class TableIndexView : public View {
public:
    static constexpr double kWidth = 30;

    explicit TableIndexView(std::function<void(int index)> onTitle);

    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles);
    // The title's centre, in the strip's points (the driver taps it there).
    Point centerOfTitle(int index) const;
    // The title at a height in the strip, -1 for none.
    int titleIndexAt(double y) const;
    // A height in the strip no title should stand across: the bottom edge of the table's
    // header (its search bar) as the table rests. 0 for none.
    void setClearLine(double y);

protected:
    void drawContent(QPainter& painter) override;
    bool touchesBegan(Point point) override;
    void touchesMoved(Point point) override;
    void touchesEnded(Point point) override;
    void touchesCancelled() override;

private:
    void drawMagnifier(QPainter& painter, const QRectF& box) const;
    double lineHeight() const;
    double firstLineTop() const;
    void touchAt(double y);

    std::vector<std::string> titles_;
    std::function<void(int)> onTitle_;
    Font font_ = Font::boldSystemFontOfSize(12);
    int current_ = -1;
    bool touched_ = false;
    double clearLine_ = 0;
};

}  // namespace platform::ui
