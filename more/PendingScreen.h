#pragma once
// Stands in for a screen another folder does not provide: its title in the bar and the middle
// of the page.
#include "platform/ui/ViewController.h"

#include <string>

class PendingScreen : public platform::ui::ViewController {
public:
    explicit PendingScreen(const std::string& title);

protected:
    void viewDidLoad() override;
};
