/*
 * Turns bundle image names into ImageSource objects that are shared per name and screen scale. A
 * process-wide cache behind one mutex holds each source only weakly, so images that are still in
 * use share their pixels and those no one holds are freed. Opening a file reads just its header
 * for the pixel size. A name with no usable file gets a magenta placeholder source and one logged
 * warning. sizeNamed answers from the cache or from the header without adding anything to the
 * cache, and Image's accessors pass through to its source.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/ImageSource.h"
#include "platform/ui/Screen.h"

#include <QImageReader>
#include <map>
#include <mutex>
#include <set>

namespace platform::ui {

namespace {

constexpr double kMissingSide = 30;

// The images some Image still holds, so that asking again shares their pixels; an entry
// whose image everyone has let go is dropped on a later miss.
struct HeldImage {
    std::weak_ptr<ImageSource> source;
    // Stored with the entry, so an image that shares a placeholder still reports isMissing.
    bool missing = false;
};

struct ImageCache {
    std::mutex mutex;
    // The key includes the scale, so after a change of screen scale the image is opened again from
    // the @2x or plain file instead of being shared.
    std::map<std::pair<std::string, double>, HeldImage> held;
    // Names already warned about; the set keeps growing until clearCache.
    std::set<std::string> reportedMissing;
};

ImageCache& cache() {
    static ImageCache instance;
    return instance;
}

void dropReleased(std::map<std::pair<std::string, double>, HeldImage>& held) {
    std::erase_if(held, [](const auto& entry) { return entry.second.source.expired(); });
}

// "Calling_Background.jpg" -> ("Calling_Background", "jpg"); "tab_1_nor" -> ("tab_1_nor", "png").
std::pair<std::string, std::string> splitName(const std::string& name) {
    const auto dot = name.rfind('.');
    // A leading dot is not an extension. An unknown extension stays part of the name: "a.gif"
    // gives ("a.gif", "png").
    if (dot != std::string::npos && dot > 0) {
        const std::string ext = name.substr(dot + 1);
        if (ext == "png" || ext == "jpg" || ext == "jpeg") return {name.substr(0, dot), ext};
    }
    return {name, "png"};
}

std::optional<std::filesystem::path> findFile(const std::string& name, double scale,
                                              double& fileScale) {
    const auto [base, ext] = splitName(name);
    // At scale 2 or more, including 3, the @2x file is tried first; without it the plain file is
    // used at scale 1.
    if (scale >= 2) {
        if (auto path = Bundle::main().pathForResource("images/" + base + "@2x", ext)) {
            fileScale = 2;
            return path;
        }
    }
    fileScale = 1;
    return Bundle::main().pathForResource("images/" + base, ext);
}

// The bundle file of that name with its size from the header, or null when there is no
// such file or it is no image.
std::shared_ptr<ImageSource> openFile(const std::string& name, double scale) {
    double fileScale = 1;
    const auto path = findFile(name, scale, fileScale);
    if (!path) return nullptr;
    const QString file = QString::fromStdString(path->string());
    const QSize pixels = QImageReader(file).size();
    // A file whose header cannot be read, or which declares a zero size, is treated like a missing
    // one.
    if (!pixels.isValid() || pixels.isEmpty()) return nullptr;
    return std::make_shared<ImageSource>(name, file, pixels, fileScale);
}

QPixmap missingPixmap(double scale) {
    // 30 points at scale 1.5 give 45 by 45 pixels; the device pixel ratio keeps it 30 points on
    // screen.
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
    // The lock is held while the file's header is read, so concurrent lookups wait for one
    // another.
    std::lock_guard lock(state.mutex);
    Image image;
    image.name_ = name;
    const auto key = std::make_pair(name, scale);
    if (auto it = state.held.find(key); it != state.held.end()) {
        // An entry whose source has been freed falls through and is opened again.
        if (auto source = it->second.source.lock()) {
            image.source_ = std::move(source);
            image.missing_ = it->second.missing;
            return image;
        }
    }
    // Expired entries are swept only on a miss, so the map is trimmed when something new goes in.
    dropReleased(state.held);

    image.source_ = openFile(name, scale);
    if (!image.source_) {
        image.source_ = std::make_shared<ImageSource>(missingPixmap(scale));
        image.missing_ = true;
        // insert's second value is true only the first time, so each name is logged once until
        // clearCache.
        if (state.reportedMissing.insert(name).second) {
            Logger::shared().warning("Image", "no image named \"" + name + "\" in the bundle");
        }
    }
    // Overwrites any stale entry for the same key.
    state.held[key] = {image.source_, image.missing_};
    return image;
}

Size Image::sizeNamed(const std::string& name) {
    if (name.empty()) return {};
    const double scale = Screen::main().scale();
    {
        auto& state = cache();
        std::lock_guard lock(state.mutex);
        if (auto it = state.held.find(std::make_pair(name, scale)); it != state.held.end()) {
            // A held image gives its size without the file being opened.
            if (auto source = it->second.source.lock()) return source->size();
        }
    }
    // Opened for its header only: nothing is decoded, and the cache is left as it was.
    if (const auto source = openFile(name, scale)) return source->size();
    // A name with no file reports the placeholder's 30 by 30.
    return {kMissingSide, kMissingSide};
}

// Not cached and never missing: each call makes its own source.
Image Image::fromPixmap(QPixmap pixmap, std::string name) {
    Image image;
    image.source_ = std::make_shared<ImageSource>(std::move(pixmap));
    image.name_ = std::move(name);
    return image;
}

bool Image::isNull() const { return !source_ || source_->isNull(); }

Size Image::size() const { return source_ ? source_->size() : Size{}; }

// A null image reports scale 1.
double Image::scale() const { return isNull() ? 1.0 : source_->scale(); }

const QPixmap& Image::pixmap() const {
    // A static empty pixmap gives a null image a reference that stays valid.
    static const QPixmap none;
    return source_ ? source_->pixmap() : none;
}

bool Image::isDecoded() const { return source_ && source_->isDecoded(); }

// Negative caps are clamped to 0, and the copy shares the original's source.
Image Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    Image copy = *this;
    copy.leftCap_ = std::max(0, leftCapWidth);
    copy.topCap_ = std::max(0, topCapHeight);
    return copy;
}

// Images still alive keep their sources; the next named() for that name opens a new source.
void Image::clearCache() {
    auto& state = cache();
    std::lock_guard lock(state.mutex);
    state.held.clear();
    state.reportedMissing.clear();
}

}  // namespace platform::ui
