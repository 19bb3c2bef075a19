#pragma once
// The labels of the call log's cells: a clear background, a font, a colour and an alignment.
#include "platform/ui/Label.h"

#include <string>

inline platform::ui::Label* addCallLogLabel(platform::ui::View& content, const platform::ui::Rect& frame,
                                            const platform::ui::Font& font, const platform::ui::Color& color,
                                            platform::ui::TextAlignment alignment, const std::string& text = {}) {
    auto* label = content.makeSubview<platform::ui::Label>(frame, text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setBackgroundColor(platform::ui::Color::clearColor());
    return label;
}
