#pragma once
// The look that alerts, action sheets and the progress overlay share: the 2012 phone's dark
// blue glass box, the sheet's slate background, and the buttons on them. The buttons'
// backgrounds are drawn here once per kind and state (at the screen's scale) rather than
// taken from the bundle, so the boxes look right without any image file.
#include "platform/ui/Geometry.h"

#include <string>

class QPainter;
class QRectF;

namespace platform::ui {

class Button;
class View;

enum class OverlayButtonKind {
    AlertOther,        // light glass
    AlertCancel,       // darker glass
    SheetOther,        // white, dark title
    SheetDestructive,  // red, white title
    SheetCancel,       // dark grey, white title
};

// A button of the kind, titled, as a subview of `parent`; the parent owns it.
Button* makeOverlayButton(View* parent, OverlayButtonKind kind, const std::string& title,
                          const Rect& frame);

// The alert's box: rounded dark blue glass with a white rim and a gloss over its top.
void drawAlertBox(QPainter& painter, const QRectF& box);
// The action sheet's background: slate blue-grey, lighter at the top, a dark line on top;
// the black styles draw it near black.
void drawSheetBackground(QPainter& painter, const QRectF& box, bool black);

}  // namespace platform::ui
