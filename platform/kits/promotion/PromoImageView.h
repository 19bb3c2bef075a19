#pragma once
// The promotion kit's image view: shows the kit's placeholder until the image at its address
// has been downloaded; an address that fails or is no picture keeps the placeholder.
#include "platform/net/HttpTask.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>

namespace platform {

class PromoImageView : public ui::ImageView {
public:
    explicit PromoImageView(const ui::Rect& frame = {});
    ~PromoImageView() override;

    // The kit's placeholder: a light grey square.
    static ui::Image placeholderImage();

    // Starts the download (only http and https addresses); the placeholder stays until then.
    void setImageWithUrl(const std::string& url);
    const std::string& imageUrl() const { return url_; }
    bool showsPlaceholder() const { return placeholder_; }

private:
    std::string url_;
    bool placeholder_ = true;
    std::unique_ptr<HttpTask> download_;
};

}  // namespace platform
