/*
 * Renders text through the demonstration recipe into a kept label, this object's link handler as
 * delegate.
 */
#include "screens/markup/CoreText.h"

#include "screens/markup/MarkupLabelRecipe.h"

namespace markup {

using platform::ui::AttributedLabel;
using platform::ui::Rect;

CoreText::CoreText() { initWithFrameText(kDemoText); }

CoreText::~CoreText() = default;

void CoreText::initWithFrameText(const std::string& text) {
    descriptionLabel_ = std::make_unique<AttributedLabel>(Rect{20, 20, 280, 43});
    descriptionLabel_->setNumberOfLines(0);
    creatDemoAttributedLabel(text, *descriptionLabel_, links_);
}

void CoreText::creatLabelArr() {
    // A local label: it and the picture view drawImage attaches are destroyed on return.
    AttributedLabel label(Rect{0, 0, 0, 0});
    creatDemoAttributedLabel("", label, links_);
}

}  // namespace markup
