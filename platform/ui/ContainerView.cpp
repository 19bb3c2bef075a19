#include "platform/ui/ContainerView.h"

namespace platform::ui {

void ContainerView::setFrame(const Rect& frame) {
    const Size before = this->frame().size;
    View::setFrame(frame);
    // Inside an animation block the parts' new frames are recorded too, so they move along.
    if (layout_ && !(frame.size == before)) layout_();
}

}  // namespace platform::ui
