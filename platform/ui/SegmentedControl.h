#pragma once
// A row of segments, each a title or an image, of which one (or none) is selected. A tap
// selects the segment under the finger and sends ValueChanged; tapping the selected segment
// again sends nothing. A momentary control shows the tapped segment only while the finger is
// down: during ValueChanged selectedSegmentIndex() is the tapped segment, afterwards none.
// The phone's plain, bordered, bar and bezeled styles share one look here; the bar style is
// only lower by default.
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <string>
#include <vector>

namespace platform::ui {

enum class SegmentedControlStyle { Plain, Bordered, Bar, Bezeled };

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(const std::vector<std::string>& titles = {}, const Rect& frame = {});
    explicit SegmentedControl(const std::vector<Image>& images, const Rect& frame = {});

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    // An index past the end appends; the selection stays on the segment it was on.
    void insertSegmentWithTitle(const std::string& title, int index, bool animated = false);
    void insertSegmentWithImage(const Image& image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();

    // A segment shows its title or its image; setting one clears the other.
    void setTitle(const std::string& title, int segment);
    std::string titleForSegmentAtIndex(int segment) const;
    void setImage(const Image& image, int segment);
    Image imageForSegmentAtIndex(int segment) const;
    using Control::setEnabled;
    // A disabled segment is drawn faded and a tap on it does nothing.
    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;

    int selectedSegmentIndex() const { return selected_; }
    // An index outside the segments selects none; sends nothing (only a tap does).
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary);
    // The selected segment's colour.
    Color tintColor() const { return tint_; }
    void setTintColor(const Color& color);
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle style);

    // The segments share the width equally.
    Rect rectForSegmentAtIndex(int segment) const;
    // The segment under a point of the control (a point beside it counts for the end segment).
    int segmentAtPoint(Point point) const;

    Size sizeThatFits(Size size) const override;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    bool touchesBegan(Point point) override;
    void touchesMoved(Point point) override;
    void touchesEnded(Point point) override;
    void touchesCancelled() override;
    void tappedInside() override;

private:
    struct Segment {
        std::string title;
        Image image;
        bool enabled = true;
    };
    bool validSegment(int segment) const { return segment >= 0 && segment < numberOfSegments(); }
    void insertSegment(Segment segment, int index);
    void drawSegment(QPainter& painter, int index, bool shownSelected) const;

    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    // The segment under the finger while it is down.
    int pressed_ = kNoSegment;
    bool momentary_ = false;
    Color tint_ = Color::rgb(41, 108, 219);
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
};

}  // namespace platform::ui
