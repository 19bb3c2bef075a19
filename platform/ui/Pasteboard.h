#pragma once
// The general pasteboard: the text that a paste inserts, shared with the desktop's clipboard.
#include <string>

namespace platform::ui {

class Pasteboard {
public:
    static Pasteboard& general();

    void setString(const std::string& text);
    std::string string() const;
};

}  // namespace platform::ui
