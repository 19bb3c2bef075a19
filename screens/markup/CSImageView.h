#pragma once
// Draws a markup text's inline pictures over its label, each in the room the label laid out
// for it: bundle pictures by name at once, "url" pictures downloaded (a grey placeholder
// until the download arrives; a failed download keeps it). The live screens leave the rooms
// empty; the demonstration label attaches this view.
#include "platform/net/HttpTask.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
struct HttpResult;
}

namespace markup {

class CSImageView : public platform::ui::View {
public:
    // One picture and its room, the room as the label recorded it (origin bottom left).
    struct Entry {
        platform::ui::Image image;  // none: draws nothing
        std::string rect;
    };

    explicit CSImageView(const platform::ui::Rect& frame = {});
    ~CSImageView() override;

    const std::vector<platform::ui::AttributedLabel::ImagePlacement>& imageInfoArr() const { return imageInfoArr_; }
    void setImageInfoArr(std::vector<platform::ui::AttributedLabel::ImagePlacement> placements);
    const std::vector<Entry>& imageArr() const { return imageArr_; }

    // Builds the entries from the placements and starts the downloads.
    void initImageArr();

    // "{{x, y}, {w, h}}" as the label writes a room; an empty rectangle for any other text.
    static platform::ui::Rect rectFromPlacementText(const std::string& text);

protected:
    void drawContent(QPainter& painter) override;

private:
    void startDownload(std::size_t index, const std::string& url);
    void downloadFinished(std::size_t index, const platform::HttpResult& result);

    std::vector<platform::ui::AttributedLabel::ImagePlacement> imageInfoArr_;
    std::vector<Entry> imageArr_;
    // Destroying a task cancels it, so no completion reaches a view that is gone.
    std::vector<std::unique_ptr<platform::HttpTask>> downloads_;
};

}  // namespace markup
