#pragma once
// The demonstration label of the markup recipe: it renders a text with the full recipe
// (font tag of its own, telephone and web links, pictures drawn over the text) into an
// attributed label that it keeps but shows nowhere. No screen creates it.
#include "screens/markup/MarkupLinkHandler.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace markup {

class CoreText : public platform::ui::Label {
public:
    static constexpr const char* kDemoText = "adfsfsdf";

    CoreText();  // renders kDemoText
    ~CoreText() override;

    void initWithFrameText(const std::string& text);
    // Renders an empty text into a zero-sized label and lets it go.
    void creatLabelArr();

    platform::ui::AttributedLabel* descriptionLabel() const { return descriptionLabel_.get(); }

private:
    // Never added to a view, so this label owns it.
    std::unique_ptr<platform::ui::AttributedLabel> descriptionLabel_;
    std::shared_ptr<MarkupLinkHandler> links_ = std::make_shared<MarkupLinkHandler>();
};

}  // namespace markup
