/*
 * Computes the scale factor and centred position for drawing an image into a target box.
 */
#include "Common/ImageScaleGeometry.h"

#include <algorithm>

ImageScalePlacement scaleToSizePlacement(double targetWidth, double targetHeight,
                                         double imageWidth, double imageHeight) {
    ImageScalePlacement placement;
    if (imageWidth <= 0 || imageHeight <= 0) return placement;
    const double widthRatio = targetWidth / imageWidth;
    const double heightRatio = targetHeight / imageHeight;
    // If both ratios exceed 1, the smaller is used: a 50x25 image in 100x100 gives 2, so 100x50 at
    // y 25. Otherwise the larger is used: 200x100 gives 1, so x is -50.
    placement.factor = (widthRatio > 1 && heightRatio > 1) ? std::min(widthRatio, heightRatio)
                                                           : std::max(widthRatio, heightRatio);
    placement.x = static_cast<int>((targetWidth - imageWidth * placement.factor) / 2);
    placement.y = static_cast<int>((targetHeight - imageHeight * placement.factor) / 2);
    return placement;
}
