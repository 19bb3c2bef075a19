#pragma once
// The view of a container controller (navigation stack, tab bar): when its size changes it
// lays its parts out again, so a tab bar that hides or a frame that a screen sets by hand
// reaches the child views inside.
#include "platform/ui/View.h"

#include <functional>

namespace platform::ui {

class ContainerView : public View {
public:
    using View::View;

    void setLayoutHandler(std::function<void()> layout) { layout_ = std::move(layout); }
    void setFrame(const Rect& frame) override;

private:
    std::function<void()> layout_;
};

}  // namespace platform::ui
