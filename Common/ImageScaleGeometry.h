#pragma once
// Where a contact photo lands when it is scaled to a fixed size (the image category's
// scaleToSize): a photo smaller than the target both ways grows until it fits; any other
// photo covers the target and its overflow is cut off. The photo is centred.
struct ImageScalePlacement {
    double factor = 1.0;
    int x = 0;  // origin of the scaled photo inside the target, truncated toward zero
    int y = 0;
};

// Target width and height, photo width and height in pixels (photo sizes above zero).
ImageScalePlacement scaleToSizePlacement(double targetWidth, double targetHeight,
                                         double imageWidth, double imageHeight);
