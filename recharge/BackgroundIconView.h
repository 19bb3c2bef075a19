#pragma once
// A grey backdrop with the logo at its centre.
#include "platform/ui/View.h"

class BackgroundIconView : public platform::ui::View {
public:
    explicit BackgroundIconView(const platform::ui::Rect& frame);
};
