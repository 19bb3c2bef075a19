#pragma once
// The social share composer as the earn-credit screen opens it: a share type (1 Sina,
// 2 Tencent, 3 Renren) with its title and text. A maker that makes nothing returns nullptr,
// and the screen pushes nothing.
#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

class ShareComposerScreens {
public:
    virtual ~ShareComposerScreens() = default;
    virtual std::shared_ptr<platform::ui::ViewController> makeShareComposer(int shareType, const std::string& title,
                                                                            const std::string& text) = 0;
};
