#pragma once
// The area-code overlay the call-setting prompt opens: a view filling `frame` that runs `saved`
// once an area code is stored. The More tab makes it; the call entry only shows it.
#include <functional>

#include "platform/ui/Geometry.h"

namespace platform::ui {
class View;
}

class CityCodeOverlays {
public:
    virtual ~CityCodeOverlays() = default;
    // nullptr: nothing opens.
    virtual platform::ui::View* makeCityCodeView(const platform::ui::Rect& frame, std::function<void()> saved) = 0;
};
