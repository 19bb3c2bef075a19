#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/Screen.h"

#include <QImageReader>
#include <QPainter>
#include <map>
#include <mutex>
#include <set>

namespace platform::ui {

namespace {

constexpr double kMissingSide = 30;

struct ImageCache {
    std::mutex mutex;
    std::map<std::pair<std::string, double>, Image> loaded;
    std::set<std::string> reportedMissing;
};

ImageCache& cache() {
    static ImageCache instance;
    return instance;
}

// "Calling_Background.jpg" -> ("Calling_Background", "jpg"); "tab_1_nor" -> ("tab_1_nor", "png").
std::pair<std::string, std::string> splitName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string ext = name.substr(dot + 1);
        if (ext == "png" || ext == "jpg" || ext == "jpeg") return {name.substr(0, dot), ext};
    }
    return {name, "png"};
}

std::optional<std::filesystem::path> findFile(const std::string& name, double scale,
                                              double& fileScale) {
    const auto [base, ext] = splitName(name);
    if (scale >= 2) {
        if (auto path = Bundle::main().pathForResource("images/" + base + "@2x", ext)) {
            fileScale = 2;
            return path;
        }
    }
    fileScale = 1;
    return Bundle::main().pathForResource("images/" + base, ext);
}

QPixmap missingPixmap(double scale) {
    QPixmap pixmap(static_cast<int>(kMissingSide * scale), static_cast<int>(kMissingSide * scale));
    pixmap.fill(QColor(255, 0, 255));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

}  // namespace

Image Image::named(const std::string& name) {
    if (name.empty()) return {};
    const double scale = Screen::main().scale();
    auto& state = cache();
    std::lock_guard lock(state.mutex);
    const auto key = std::make_pair(name, scale);
    if (auto it = state.loaded.find(key); it != state.loaded.end()) return it->second;

    Image image;
    image.name_ = name;
    double fileScale = 1;
    if (auto path = findFile(name, scale, fileScale); path && image.pixmap_.load(QString::fromStdString(path->string()))) {
        image.pixmap_.setDevicePixelRatio(fileScale);
    } else {
        image.pixmap_ = missingPixmap(scale);
        image.missing_ = true;
        if (state.reportedMissing.insert(name).second) {
            Logger::shared().warning("Image", "no image named \"" + name + "\" in the bundle");
        }
    }
    state.loaded.emplace(key, image);
    return image;
}

Size Image::sizeNamed(const std::string& name) {
    if (name.empty()) return {};
    const double scale = Screen::main().scale();
    {
        auto& state = cache();
        std::lock_guard lock(state.mutex);
        if (auto it = state.loaded.find(std::make_pair(name, scale)); it != state.loaded.end()) return it->second.size();
    }
    double fileScale = 1;
    if (auto path = findFile(name, scale, fileScale)) {
        const QSize pixels = QImageReader(QString::fromStdString(path->string())).size();
        if (pixels.isValid()) return {pixels.width() / fileScale, pixels.height() / fileScale};
    }
    return {kMissingSide, kMissingSide};
}

Image Image::fromPixmap(QPixmap pixmap, std::string name) {
    Image image;
    image.pixmap_ = std::move(pixmap);
    image.name_ = std::move(name);
    return image;
}

Size Image::size() const {
    if (pixmap_.isNull()) return {};
    const double s = pixmap_.devicePixelRatio();
    return {pixmap_.width() / s, pixmap_.height() / s};
}

Image Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    Image copy = *this;
    copy.leftCap_ = std::max(0, leftCapWidth);
    copy.topCap_ = std::max(0, topCapHeight);
    return copy;
}

void Image::clearCache() {
    auto& state = cache();
    std::lock_guard lock(state.mutex);
    state.loaded.clear();
    state.reportedMissing.clear();
}

}  // namespace platform::ui
