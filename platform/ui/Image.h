#pragma once
// Images of the bundle, by the name the screens use ("tab_1_nor", "Calling_Background.jpg").
// At scale 2 the "@2x" file is preferred; the size in points comes from the file. A name the
// bundle lacks draws as a magenta box and is logged once, so a missing image is seen.
//
// A named image is decoded when it is first drawn, not when it is made: screens make the
// pictures of every state (pressed keys, other tabs, banners they may switch to) and lay out
// with their sizes, which the file's header gives, long before most of them are shown.
// Copies share one decoded picture, and so do two images of the same name while either is
// held; a picture no one holds any more is freed.
#include "platform/ui/Geometry.h"

#include <QPixmap>
#include <memory>
#include <string>

namespace platform::ui {

class ImageSource;

class Image {
public:
    Image() = default;  // no image: draws nothing
    static Image named(const std::string& name);
    // The size in points the image of that name has, read from the file's header: nothing is
    // decoded or cached, so a screen can lay out for a large picture it may never show.
    static Size sizeNamed(const std::string& name);
    // A drawn image (tests, generated content); its device pixel ratio gives its scale.
    static Image fromPixmap(QPixmap pixmap, std::string name = {});

    bool isNull() const;
    bool isMissing() const { return missing_; }
    const std::string& name() const { return name_; }
    Size size() const;
    double scale() const;
    // The pixels, decoded from the file on the first call (on the thread that draws).
    const QPixmap& pixmap() const;
    // Whether the pixels are in memory: a drawn image's always, a named one's once drawn.
    bool isDecoded() const;

    // A stretchable copy: the caps stay, the middle stretches when drawn larger.
    Image stretchableImage(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    // Forgets the images held for sharing and the names already reported missing (tests).
    static void clearCache();

private:
    std::shared_ptr<ImageSource> source_;
    std::string name_;
    bool missing_ = false;
    int leftCap_ = 0;
    int topCap_ = 0;
};

}  // namespace platform::ui
