#pragma once
// A screen during which the tab shell's bar is out of the way: the application delegate
// hides it before the screen appears and shows it again as the screen goes.
#include "platform/ui/ViewController.h"

class CustomHidViewController : public platform::ui::ViewController {
public:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
