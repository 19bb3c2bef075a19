#pragma once
// The five-tab shell as the screen tests of the More tab's stack need it: placeholder tabs,
// the More tab's navigation stack selected, in a window of its own made key.
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>

namespace netphone::test {

class UiDriver;

struct TabShellStandIn {
    static constexpr int kMoreTab = 4;

    std::shared_ptr<platform::ui::TabBarController> tabs;
    std::shared_ptr<platform::ui::NavigationController> more;
    platform::ui::Window* window = nullptr;
};

// `root` at the bottom of the More tab's stack (a placeholder titled "更多" when none).
TabShellStandIn showTabShell(UiDriver& ui, std::shared_ptr<platform::ui::ViewController> root = nullptr);

}  // namespace netphone::test
