#pragma once
// The help text from the bundle: "helpText" for China accounts, "help2Text" for the others.
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class HelpViewController : public platform::ui::ViewController {
public:
    platform::ui::TextView* utv() const { return utv_; }

protected:
    void viewDidLoad() override;

private:
    platform::ui::TextView* utv_ = nullptr;
};
