#pragma once
// Draws one manifest entry as a bitmap at a given scale (1 or 2 pixels per point).
#include "tools/ui_images/ImageManifest.h"

#include <QImage>

class ImagePainter {
public:
    // The CJK-capable family, so that every Chinese title of the screens draws.
    static constexpr const char* kFontFamily = "Noto Sans CJK SC";

    QImage draw(const ImageEntry& entry, int scale) const;
};
