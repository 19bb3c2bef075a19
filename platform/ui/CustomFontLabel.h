#pragma once
// The custom-font label: a label of (rich) text in a typeface loaded from a font file in the
// bundle, for the screens whose texts use a face the system does not have. When the file is
// missing or not a font, the text stays in the system font, and the name is logged once.
#include "platform/ui/AttributedLabel.h"

#include <string>

namespace platform::ui {

class CustomFontLabel : public AttributedLabel {
public:
    explicit CustomFontLabel(const Rect& frame = {});

    // The face of the bundle's font file at a size; the file is read once per process.
    // `loaded` tells whether the file gave a face (false: the system font).
    static Font fontFromFile(const std::string& fileName, double size, bool* loaded = nullptr);
    void setFontFromFile(const std::string& fileName, double size);
};

}  // namespace platform::ui
