#pragma once
// What the gallery's pages share, so they read alike: the page colour, a caption over each
// row of widgets, dark panels for white widgets, and white rows like a grouped table's cells.
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <string>

namespace platform::ui {
class Label;
class View;
}  // namespace platform::ui

namespace gallery {

inline constexpr double kTitleBarHeight = 44;
// The left edge of every row; widgets and captions line up on it.
inline constexpr double kMargin = 10;

platform::ui::Color pageBackground();

// A small grey caption, one line, from the margin across the page at height y.
platform::ui::Label* addCaption(platform::ui::View& content, double y, const std::string& text);
// A dark rounded panel, for widgets drawn in white.
platform::ui::View* addDarkPanel(platform::ui::View& content, const platform::ui::Rect& frame);
// A white row with a title on the left, like a settings cell; widgets go on its right.
platform::ui::View* addRow(platform::ui::View& content, double y, const std::string& title,
                           double height = 44);

}  // namespace gallery
