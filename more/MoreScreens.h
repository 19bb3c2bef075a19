#pragma once
// The screens other folders build, as the More tab's menu opens them by class name
// ("QueryTheBalanceViewController", "ContactManagerViewController", ...). app/ makes them.
#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

class MoreScreens {
public:
    virtual ~MoreScreens() = default;
    // A new screen of that class; empty when no folder provides it (the menu then opens a
    // plain page titled with the row's title).
    virtual std::shared_ptr<platform::ui::ViewController> makeScreen(const std::string& className) = 0;
};
