#pragma once
// The list of bundle images and how each looks, read from resources/images.json.
//
// An entry: "name" as the screens write it (".png"/".jpg" kept where they write one),
// "size" [width, height] in points, and a look: "fill" (a colour, or [top, bottom] for a
// vertical gradient), "border" and "borderWidth", "radius", "inset" (the shape drawn that
// far inside the image, the rest transparent), "glyph" and "glyphColor", "text",
// "textColor", "textSize" (points; fitted to the image when absent) and "bold". Colours are
// Qt colour texts ("#rrggbb", "#aarrggbb", "transparent"). An optional "group" names the
// screen that uses it. "scales" lists the files written, [1, 2] unless given: [1] for a
// picture a screen shows at half its size, whose 1x file already has the pixels of its frame
// on a scale-2 screen (an @2x file would be decoded at four times those pixels for nothing). A pressed state says "pressedOf": <normal state's name> and takes
// that entry's size and look, its fill and border darkened unless it gives its own; any
// other field it gives replaces the normal state's.
#include <QColor>
#include <QSizeF>
#include <QString>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct ImageEntry {
    std::string name;
    std::string group;
    QSizeF size;        // points
    QColor fillTop;     // invalid: no fill
    QColor fillBottom;  // equal to fillTop for a plain fill
    QColor border;
    double borderWidth = 0;
    double radius = 0;
    double inset = 0;
    std::string glyph;  // empty: none
    QColor glyphColor;
    QString text;
    QColor textColor;
    double textSize = 0;  // 0: fitted to the image
    bool bold = false;
    std::vector<int> scales{1, 2};

    bool isJpeg() const;
    // "tab_0_nor" at scale 2 -> "tab_0_nor@2x.png"; "apps.jpg" at 1 -> "apps.jpg".
    std::string fileName(int scale) const;
};

class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImageManifest {
public:
    // Throw ManifestError naming the entry and the field at fault.
    static ImageManifest parse(const std::string& json);
    static ImageManifest load(const std::filesystem::path& file);

    const std::vector<ImageEntry>& entries() const { return entries_; }
    const ImageEntry* find(const std::string& name) const;

private:
    std::vector<ImageEntry> entries_;
};
