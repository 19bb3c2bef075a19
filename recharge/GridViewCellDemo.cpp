/*
 * Lays out a grid cell as a rounded, bordered icon centred at the top with a one-line-high name
 * label below it.
 */
#include "recharge/GridViewCellDemo.h"

using namespace platform::ui;

namespace {
constexpr double kIconSide = 56;
constexpr double kIconTop = 5;
}  // namespace

GridViewCellDemo::GridViewCellDemo(std::string identifier) : platform::PromoGridCell(std::move(identifier)) {
    setBackgroundColor(Color::clearColor());
    imageView_ = makeSubview<platform::PromoImageView>();
    imageView_->setCornerRadius(9);
    imageView_->setClipsToBounds(true);
    imageView_->setBackgroundColor(Color::clearColor());
    imageView_->setBorder(0.8, Color::rgb(51, 51, 51, 0.5));
    // Its subviews ignore touches, so taps reach the cell itself.
    imageView_->setUserInteractionEnabled(false);

    titleLabel_ = makeSubview<Label>();
    titleLabel_->setFont(Font::systemFontOfSize(11));
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    titleLabel_->setUserInteractionEnabled(false);
}

void GridViewCellDemo::layoutSubviews() {
    const double width = frame().size.width;
    // Example: an 80-point-wide cell puts the 56-point icon at x = (80 − 56) / 2 = 12.
    imageView_->setFrame(Rect{(width - kIconSide) / 2, kIconTop, kIconSide, kIconSide});
    // The label starts 5 points under the icon (y = 5 + 56 + 5 = 66) and is inset 20 points on
    // each side, so an 80-wide cell gives it 40 points.
    titleLabel_->setFrame(Rect{20, kIconTop + kIconSide + 5, width - 40, 12});
}
