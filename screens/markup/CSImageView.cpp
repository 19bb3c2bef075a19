#include "screens/markup/CSImageView.h"

#include "platform/net/HttpClient.h"

#include <QPainter>
#include <QPixmap>

#include <chrono>
#include <cstdio>

namespace markup {

using platform::ui::Image;
using platform::ui::Rect;

namespace {

constexpr auto kDownloadTimeout = std::chrono::seconds(60);
constexpr const char* kPlaceholderPicture = "test.png";

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A picture of the bundle by its base name; a name that reaches into folders, or one the
// bundle lacks, gives no picture.
Image bundlePicture(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName.find("..") != std::string::npos) {
        return {};
    }
    Image picture = Image::named(fileName);
    return picture.isMissing() ? Image{} : picture;
}

}  // namespace

CSImageView::CSImageView(const Rect& frame) : View(frame) {
    setBackgroundColor(platform::ui::Color::clearColor());
}

CSImageView::~CSImageView() = default;

void CSImageView::setImageInfoArr(std::vector<platform::ui::AttributedLabel::ImagePlacement> placements) {
    imageInfoArr_ = std::move(placements);
}

Rect CSImageView::rectFromPlacementText(const std::string& text) {
    double x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), " {{ %lf , %lf } , { %lf , %lf }%c", &x, &y, &w, &h, &end) != 5 || end != '}') {
        return {};
    }
    return Rect{x, y, w, h};
}

void CSImageView::initImageArr() {
    for (std::size_t i = 0; i < imageInfoArr_.size(); ++i) {
        const auto& placement = imageInfoArr_[i];
        if (placement.type == "url") {
            imageArr_.push_back({bundlePicture(kPlaceholderPicture), placement.rect});
            // Only web addresses are fetched; any other kind keeps the placeholder.
            if (isWebAddress(placement.fileName)) startDownload(i, placement.fileName);
            update();
        } else {
            imageArr_.push_back({bundlePicture(placement.fileName), placement.rect});
        }
    }
}

void CSImageView::startDownload(std::size_t index, const std::string& url) {
    platform::HttpRequest request;
    request.url = url;
    request.timeout = kDownloadTimeout;
    downloads_.push_back(platform::HttpClient::shared().send(
        std::move(request), [this, index](platform::HttpResult result) { downloadFinished(index, result); }));
}

void CSImageView::downloadFinished(std::size_t index, const platform::HttpResult& result) {
    // An error page or a body that is no picture is a failed download: the placeholder stays.
    if (!result.ok() || result.response->status / 100 != 2 || index >= imageArr_.size()) return;
    QPixmap pixmap;
    if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(result.response->body.data()),
                             static_cast<uint>(result.response->body.size()))) {
        return;
    }
    imageArr_[index] = {Image::fromPixmap(std::move(pixmap), imageInfoArr_[index].fileName), imageInfoArr_[index].rect};
    update();
}

void CSImageView::drawContent(QPainter& painter) {
    // The rooms count from the bottom of the label, as its text layout does.
    for (const Entry& entry : imageArr_) {
        if (entry.image.isNull()) continue;
        const Rect room = rectFromPlacementText(entry.rect);
        const QRectF target(room.x(), bounds().height() - room.maxY(), room.width(), room.height());
        painter.drawPixmap(target, entry.image.pixmap(), QRectF(entry.image.pixmap().rect()));
    }
}

}  // namespace markup
